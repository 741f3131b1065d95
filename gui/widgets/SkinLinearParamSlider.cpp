/*
 * Joins a parameter control, a pushable state, track and thumb graphics and two input targets into
 * one slider. A press beside the thumb is turned into a position before the knob handling takes
 * over. A size change of the track runs UpdatePixelRange, which gives drags and keys the same
 * scale. The graphics and the targets hold references to members declared before them, so the
 * order of declaration matters.
 */
#include "gui/widgets/SkinLinearParamSlider.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

CParamSliderMouseTarget::CParamSliderMouseTarget(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                                                 Controls::IParamControl& control,
                                                 CPushableWidgetState* pushState,
                                                 CSkinParamLinearMeterGraphicsBase& graphics)
    : CParamKnobMouseControl(delegate, widget, pushState, control), m_graphics(graphics)
{
}

void CParamSliderMouseTarget::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    const Core::C2DPoint p = event.GetPosition();
    const bool onThumb = m_graphics.GetThumb().HitTest(p - m_graphics.ThumbPosition());
    if (!onThumb && !event.IsModifierKeyPressed(GetResetModifierKey()))
    {
        // Measured from the start of the thumb centre's travel.
        const CMultiBitmapLinearDrawer& track = m_graphics.GetTrack();
        const Core::C2DSize size = track.GetSize();
        const Core::C2DPoint o = m_graphics.Origin();
        const int mb = track.GetMarginBefore();
        const int ma = track.GetMarginAfter();
        // Stays 0 when the margins leave no length. For a track 110 long with margins of 5 and its
        // origin at 0, a press at 30 gives (30 - 5) / 100 = 0.25 when horizontal and 1 - 0.25 =
        // 0.75 when vertical.
        double position = 0.0;
        if (track.IsHorizontal())
        {
            const int length = size.GetWidth() - mb - ma;
            if (length > 0)
                position = static_cast<double>(p.GetX() - mb - o.GetX()) / length;
        }
        else
        {
            const int length = size.GetHeight() - mb - ma;
            if (length > 0)
                position = 1.0 - static_cast<double>(p.GetY() - ma - o.GetY()) / length;
        }
        // The jump precedes the base handler, which then meets the control at its new position.
        GetControl().StartCapture();
        GetControl().SetPosition(position);
    }
    CParamKnobMouseControl::OnLeftButtonDown(event);
}

CSkinLinearParamSlider::CSkinLinearParamSlider(ICaptureParam& param)
    : m_control(param), m_state(*this), m_graphics(m_control, *this),
      m_mouse(nullptr, *this, m_control, &m_state, m_graphics), m_keyboard(nullptr, *this, m_control)
{
    SetFocusable(true);
    ConnectGraphics();
    m_graphics.GetTrack().GetSizeChangedEvent().AddListener(m_rangeCommand);
}

CSkinLinearParamSlider::~CSkinLinearParamSlider()
{
    DisconnectGraphics();
    // m_rangeCommand is destroyed before m_graphics, so the track must let go of it here.
    m_graphics.GetTrack().GetSizeChangedEvent().DetachListener(&m_rangeCommand);
}

void CSkinLinearParamSlider::SetHorizontal(bool horizontal)
{
    m_graphics.SetHorizontal(horizontal);
    m_mouse.SetHorizontal(horizontal);
}

void CSkinLinearParamSlider::SetPixelRange(int pixels)
{
    m_mouse.SetPixelRange(pixels);
    m_keyboard.SetStepsCount(pixels);
}

void CSkinLinearParamSlider::UpdatePixelRange()
{
    const CMultiBitmapLinearDrawer& track = m_graphics.GetTrack();
    const Core::C2DSize size = track.GetSize();
    const int length = (track.IsHorizontal() ? size.GetWidth() : size.GetHeight()) - track.GetMarginBefore() -
                       track.GetMarginAfter();
    SetPixelRange(length);
}

} // namespace Velto::DataModel::GUIWidgets
