/*
 * Steps, drags, turns and resets a parameter control from mouse and keyboard events. The free
 * functions work out how far one unit moves the position and open the edit dialog; the mouse and
 * keyboard classes both use them and pass events on to an optional delegate after acting.
 * Left-button, drag, wheel and key-down handlers set the fine mode from Shift before reading
 * positions or step sizes, since it changes both the factor and the positions count. Captures
 * bracket the writes on a control both classes may use, so the keyboard class records whether a
 * gesture is its own.
 */
#include "gui/widgets/ParamKnobControls.h"

#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/PushableWidgetState.h"

namespace Velto::DataModel::GUIWidgets
{

using Controls::IParamControl;

namespace
{
// One maker serves all controls; while it is null, OpenParamFineEditDialog returns no dialog.
ParamFineEditDialogMaker g_dialogMaker = nullptr;
} // namespace

// With a fine ratio of 10 this gives 0.1 in fine mode and 1.0 outside it.
double ParamFineFactor(const IParamControl& control)
{
    if (control.IsFineMode() && control.GetFineRatio() > 0)
        return 1.0 / control.GetFineRatio();
    return 1.0;
}

// One wheel unit or key step: one position of a control with positions (the fine ratio is
// already in the count), else the factor over the range of pixels or steps.
double ParamStepSize(const IParamControl& control, double range)
{
    const int count = control.GetZoomedPositionsCount();
    // 11 positions give a step of 0.1; a single position gives 0, which also avoids dividing by
    // zero. Without positions, a range of 200 gives 0.005, or 0.0005 in fine mode at ratio 10.
    if (count > 0)
        return count > 1 ? 1.0 / (count - 1) : 0.0;
    if (range != 0.0)
        return ParamFineFactor(control) / range;
    return 0.0;
}

// Leaves the capture open on return, so the caller must end it; the keyboard control does so on
// key-up or focus loss.
void StepParam(IParamControl& control, double steps, double stepsCount)
{
    // A capture already open (a held key) stays open until the key is released.
    control.StartCapture();
    control.SetPosition(control.GetPosition() + steps * ParamStepSize(control, stepsCount));
}

void TurnParamByWheel(IParamControl& control, const GUI::IMouseWheelEvent& event, double pixelRange)
{
    // Must precede ParamStepSize: the fine mode decides the count or factor from which the step is
    // computed.
    control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    const double step = event.GetDelta() * ParamStepSize(control, pixelRange);
    // Each wheel event is a complete gesture, as no later event marks the end of the turning.
    control.StartCapture();
    control.SetPosition(control.GetPosition() + step);
    control.StopCapture();
    control.SetFineMode(false);
}

std::unique_ptr<IParamFineEditDialog>
OpenParamFineEditDialog(IParamControl& control, GUI::CLightWidget& widget, const Core::C2DPoint& widgetPoint)
{
    if (g_dialogMaker == nullptr)
        return nullptr;
    // ConvertToScreenPoint changes the point it is given, so it works on a copy of the caller's.
    Core::C2DPoint screen = widgetPoint;
    GUI::ConvertToScreenPoint(widget, screen);
    return g_dialogMaker(control, widget, screen);
}

void SetParamFineEditDialogMaker(ParamFineEditDialogMaker maker)
{
    g_dialogMaker = maker;
}

ParamFineEditDialogMaker GetParamFineEditDialogMaker()
{
    return g_dialogMaker;
}

// ---------------------------------------------------------------------------------------------
// Mouse

CParamKnobMouseControl::CParamKnobMouseControl(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                                               CPushableWidgetState* pushState, IParamControl& control)
    : m_delegate(delegate), m_widget(widget), m_control(control), m_pushState(pushState)
{
}

CParamKnobMouseControl::~CParamKnobMouseControl() = default;

double CParamKnobMouseControl::GetFineFactor() const
{
    return ParamFineFactor(m_control);
}

void CParamKnobMouseControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    // A reset click is a finished gesture of its own: no drag starts, so later mouse moves leave
    // the default in place.
    if (event.IsModifierKeyPressed(m_resetModifier))
    {
        m_control.StartCapture();
        m_control.ResetToDefault();
        m_control.StopCapture();
    }
    else
    {
        m_dragging = true;
        // Position and point are recorded together as the drag's origin; OnMouseDrag measures from
        // this pair.
        m_startPosition = m_control.GetPosition();
        m_startPoint = m_lastPoint = event.GetPosition();
        // Remember the mode the drag starts in, so the first move doesn't take it for a change of
        // Shift.
        m_fine = m_control.IsFineMode();
        m_control.StartCapture();
        if (m_pushState != nullptr)
            m_pushState->SetPushed(true);
    }
    if (m_delegate != nullptr)
        m_delegate->OnLeftButtonDown(event);
}

void CParamKnobMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    if (m_dragging)
    {
        m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
        const bool fine = m_control.IsFineMode();
        if (fine != m_fine)
        {
            // Continue from where the drag is, at the new speed: no jump when Shift changes.
            m_startPoint = m_lastPoint;
            m_startPosition = m_control.GetPosition();
        }
        if (m_pixelRange != 0.0)
        {
            const Core::C2DPoint point = event.GetPosition();
            // Screen y grows downward, so the vertical difference is reversed: moving up raises
            // the position, as moving right does in horizontal mode.
            const double delta =
                m_horizontal ? point.GetX() - m_startPoint.GetX() : m_startPoint.GetY() - point.GetY();
            // Measured from the origin and not from the last event: a control with few positions
            // may round each write, and small moves added to the rounded result would be lost.
            // With a pixel range of 200, 50 pixels up add 0.25, or 0.025 in fine mode at ratio 10.
            m_control.SetPosition(m_startPosition + GetFineFactor() * delta / m_pixelRange);
        }
        m_lastPoint = event.GetPosition();
        m_fine = fine;
    }
    if (m_delegate != nullptr)
        m_delegate->OnMouseDrag(event);
}

void CParamKnobMouseControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    m_dragging = false;
    // Also reached after a reset click, whose capture is already closed; CParamControl ignores a
    // stop with none open.
    m_control.StopCapture();
    if (m_pushState != nullptr)
        m_pushState->SetPushed(false);
    if (m_delegate != nullptr)
        m_delegate->OnLeftButtonUp(event);
}

void CParamKnobMouseControl::OnRightButtonDown(const GUI::IMouseEvent& event)
{
    // The capture stays open until the right button is released, unlike the reset by modifier
    // click.
    m_control.StartCapture();
    m_control.ResetToDefault();
    if (m_delegate != nullptr)
        m_delegate->OnRightButtonDown(event);
}

void CParamKnobMouseControl::OnRightButtonUp(const GUI::IMouseEvent& event)
{
    m_control.StopCapture();
    if (m_delegate != nullptr)
        m_delegate->OnRightButtonUp(event);
}

void CParamKnobMouseControl::OpenFineEditDialog(const Core::C2DPoint& widgetPoint)
{
    // The previous dialog goes first, so two never stand over one control.
    m_dialog.reset();
    m_dialog = OpenParamFineEditDialog(m_control, m_widget, widgetPoint);
}

void CParamKnobMouseControl::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    OpenFineEditDialog(event.GetPosition());
    if (m_delegate != nullptr)
        m_delegate->OnLeftDoubleClick(event);
}

void CParamKnobMouseControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    TurnParamByWheel(m_control, event, m_pixelRange);
    if (m_delegate != nullptr)
        m_delegate->OnMouseWheel(event);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

CParamKnobKeyboardControl::CParamKnobKeyboardControl(GUI::IKeyboardTarget* delegate,
                                                     GUI::CLightWidget& widget, IParamControl& control)
    : m_delegate(delegate), m_widget(widget), m_control(control)
{
}

CParamKnobKeyboardControl::~CParamKnobKeyboardControl() = default;

// Shift is listed though it moves nothing: the knob has to receive it so that its press and
// release can switch the fine mode.
bool IsParamStepKey(const GUI::IKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case GUI::kKeyShift:
    case GUI::kKeyUp:
    case GUI::kKeyDown:
    case GUI::kKeyLeft:
    case GUI::kKeyRight:
    case GUI::kKeyPageUp:
    case GUI::kKeyPageDown:
        return true;
    case GUI::kKeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
        case '-':
        case 'd':
        case 'D':
        case 'e':
        case 'E':
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool CParamKnobKeyboardControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsParamStepKey(event))
        return true;
    return m_delegate != nullptr && m_delegate->AcceptsKeyEvent(event);
}

void CParamKnobKeyboardControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    // A repeat count of zero or less counts as one press. With a count of 2 and a step size of 5,
    // a page key moves 10 steps.
    const double n = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    const double page = m_control.GetStepSize();
    // "+" raises the value whatever the direction on screen; the arrows follow the screen.
    const double plus = m_control.IsReverse() ? -n : n;
    const auto step = [this](double steps)
    {
        StepParam(m_control, steps, m_stepsCount);
        // Marks the capture as the keyboard's, so OnKeyUp and OnFocusLost know they have to close
        // it.
        m_keyGesture = true;
    };
    switch (event.GetKeyCode())
    {
    case GUI::kKeyUp:
    case GUI::kKeyRight:
        step(n);
        break;
    case GUI::kKeyDown:
    case GUI::kKeyLeft:
        step(-n);
        break;
    case GUI::kKeyPageUp:
        step(n * page);
        break;
    case GUI::kKeyPageDown:
        step(-n * page);
        break;
    case GUI::kKeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            step(plus);
            break;
        case '-':
            step(-plus);
            break;
        case 'd':
        case 'D':
            m_control.ResetToDefault();
            break;
        case 'e':
        case 'E':
            // Destroy the old dialog first: assignment alone would drop it only after the new one
            // had been made.
            m_dialog.reset();
            m_dialog = OpenParamFineEditDialog(m_control, m_widget, Core::C2DPoint(0, 0));
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    if (m_delegate != nullptr)
        m_delegate->OnKeyDown(event);
}

void CParamKnobKeyboardControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    m_control.SetFineMode(event.IsModifierKeyPressed(kModifierShift));
    // Only a gesture the keys opened ends here: Shift, pressed and released for a fine drag,
    // reaches the knob as a key too, and must not end the drag's capture.
    if (IsParamStepKey(event) && m_keyGesture)
    {
        // Releasing one of two held keys ends the gesture as well; a further repeat of the other
        // opens a new one through StepParam.
        m_control.StopCapture();
        m_keyGesture = false;
    }
    if (m_delegate != nullptr)
        m_delegate->OnKeyUp(event);
}

void CParamKnobKeyboardControl::OnFocusLost(const GUI::IEvent& event)
{
    // Only a gesture of the keys: a drag of the same control keeps its capture until the release.
    if (m_keyGesture)
    {
        m_keyGesture = false;
        m_control.StopCapture();
        // The release of Shift may now go to another widget, so the fine mode is ended here.
        m_control.SetFineMode(false);
    }
    if (m_delegate != nullptr)
        m_delegate->OnFocusLost(event);
}

} // namespace Velto::DataModel::GUIWidgets
