/*
 * Binds three parameters to one mouse and one keyboard control, and keeps the two in step: every
 * range or enable change goes to both. Ranges are read back from the mouse side.
 */
#include "gui/widgets/ParamScratchPad.h"

namespace Velto::DataModel::GUIWidgets
{

namespace
{

int Rounded(double range)
{
    // The cast truncates, so adding a half first rounds ranges of zero or more: 59.9999 gives 60,
    // not 59.
    return static_cast<int>(range + 0.5);
}

} // namespace

CParamScratchPad::CParamScratchPad(ICaptureParam& x, ICaptureParam& y, ICaptureParam& z)
    : m_xControl(x), m_yControl(y), m_zControl(z),
      m_mouse(nullptr, *this, m_xControl, m_yControl, m_zControl),
      m_keyboard(nullptr, *this, m_xControl, m_yControl, m_zControl)
{
    SetFocusable(true);
}

CParamScratchPad::~CParamScratchPad() = default;

void CParamScratchPad::SetXPixelRange(int pixels)
{
    // One number serves as pixels and as key steps: with 200, a normal key step is 1/200 of the
    // range, like one dragged pixel.
    m_mouse.SetXPixelRange(pixels);
    m_keyboard.SetXStepsCount(pixels);
}

void CParamScratchPad::SetYPixelRange(int pixels)
{
    m_mouse.SetYPixelRange(pixels);
    m_keyboard.SetYStepsCount(pixels);
}

void CParamScratchPad::SetZPixelRange(int pixels)
{
    m_mouse.SetZPixelRange(pixels);
    m_keyboard.SetZStepsCount(pixels);
}

int CParamScratchPad::GetXPixelRange() const
{
    return Rounded(m_mouse.GetXPixelRange());
}

int CParamScratchPad::GetYPixelRange() const
{
    return Rounded(m_mouse.GetYPixelRange());
}

int CParamScratchPad::GetZPixelRange() const
{
    return Rounded(m_mouse.GetZPixelRange());
}

void CParamScratchPad::SetZEnabled(bool enabled)
{
    // Only the fine-edit switch of both controls changes; the z binding stays.
    m_mouse.SetFineEditEnabled(enabled);
    m_keyboard.SetFineEditEnabled(enabled);
}

} // namespace Velto::DataModel::GUIWidgets
