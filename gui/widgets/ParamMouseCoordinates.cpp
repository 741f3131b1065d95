/*
 * Turns a hover position inside the pad into two normalised parameter writes, one per axis. The
 * widget passes its own graphics as the size source, so each move is measured against the current
 * size. Both captures overlap, and the delegate gets the move even when nothing was written.
 */
#include "gui/widgets/ParamMouseCoordinates.h"

namespace Velto::DataModel::GUIWidgets
{

CMouseCoordinatesMouseControl::CMouseCoordinatesMouseControl(GUI::IMouseTarget* delegate,
                                                             const Graphics::I2DSize& size,
                                                             Controls::IParamControl& x,
                                                             Controls::IParamControl& y)
    : m_delegate(delegate), m_size(size), m_x(x), m_y(y)
{
}

void CMouseCoordinatesMouseControl::OnMouseMove(const GUI::IMouseEvent& event)
{
    const Core::C2DSize size = m_size.GetSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    const Core::C2DPoint p = event.GetPosition();
    if (p.GetX() >= 0 && p.GetY() >= 0 && p.GetX() < w && p.GetY() < h)
    {
        // An axis one pixel long would divide by zero below, so it is left unwritten.
        const bool writeX = w > 1;
        const bool writeY = h > 1;
        if (writeX)
        {
            m_x.StartCapture();
            m_x.SetPosition(static_cast<double>(p.GetX()) / (w - 1));
        }
        if (writeY)
        {
            m_y.StartCapture();
            // Flips y and reaches both ends: with h = 101, row 100 gives 0, row 50 gives 0.5 and
            // row 0 gives 1.
            m_y.SetPosition(static_cast<double>(h - p.GetY() - 1) / (h - 1));
        }
        if (writeX)
            m_x.StopCapture();
        if (writeY)
            m_y.StopCapture();
    }
    if (m_delegate != nullptr)
        m_delegate->OnMouseMove(event);
}

CGUIParamMouseCoordinates::CGUIParamMouseCoordinates(ICaptureParam& x, ICaptureParam& y)
    : m_xControl(x), m_yControl(y), m_mouse(nullptr, m_graphics, m_xControl, m_yControl)
{
}

CGUIParamMouseCoordinates::~CGUIParamMouseCoordinates() = default;

} // namespace Velto::DataModel::GUIWidgets
