/*
 * Turns mouse and key events into moves of three borrowed parameter controls, then hands the event
 * on to an optional delegate. A drag runs from press to release: the press records the pointer and
 * two positions, and later drag events set positions from that start. Key steps go through
 * StepParam, with a flag that tells whether the keys have a gesture to close. Captures are opened
 * in one handler and often closed in another, so a change to one must be checked against its
 * partner.
 */
#include "gui/widgets/ScratchPadControls.h"

#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"

namespace Velto::DataModel::GUIWidgets
{

using Controls::IParamControl;

namespace
{

// Leaves the capture open: the caller must stop it, at once after a modifier click or on the
// release after a right press.
void Reset(IParamControl& control)
{
    control.StartCapture();
    control.ResetToDefault();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Mouse

CScratchPadMouseControl::CScratchPadMouseControl(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                                                 IParamControl& x, IParamControl& y, IParamControl& z)
    : m_delegate(delegate), m_widget(widget), m_x(x), m_y(y), m_z(z)
{
}

CScratchPadMouseControl::~CScratchPadMouseControl() = default;

void CScratchPadMouseControl::SetFine(bool fine)
{
    m_x.SetFineMode(fine);
    m_y.SetFineMode(fine);
}

// One control in fine mode is enough. The mode is read back from the controls, not from Shift, and
// OnMouseDrag compares it with m_fine to notice a change.
bool CScratchPadMouseControl::IsFine() const
{
    return m_x.IsFineMode() || m_y.IsFineMode();
}

void CScratchPadMouseControl::ResetAll()
{
    for (IParamControl* control : {&m_x, &m_y, &m_z})
        Reset(*control);
}

void CScratchPadMouseControl::OnLeftButtonDown(const GUI::IMouseEvent& event)
{
    if (event.IsModifierKeyPressed(m_resetModifier))
    {
        // This reset opens and closes its captures within the press. It does not set m_dragging,
        // so the drag and release that follow leave the controls alone.
        ResetAll();
        for (IParamControl* control : {&m_x, &m_y, &m_z})
            control->StopCapture();
    }
    else
    {
        SetFine(event.IsModifierKeyPressed(kModifierShift));
        m_dragging = true;
        m_fine = IsFine();
        m_startPoint = m_lastPoint = event.GetPosition();
        m_startX = m_x.GetPosition();
        m_startY = m_y.GetPosition();
        m_x.StartCapture();
        m_y.StartCapture();
    }
    if (m_delegate != nullptr)
        m_delegate->OnLeftButtonDown(event);
}

void CScratchPadMouseControl::OnMouseDrag(const GUI::IMouseEvent& event)
{
    if (m_dragging)
    {
        SetFine(event.IsModifierKeyPressed(kModifierShift));
        const bool fine = IsFine();
        if (fine != m_fine)
        {
            // Continue from where the drag is, at the new speed.
            m_startPoint = m_lastPoint;
            // The positions are read again together with the start point, or the whole distance
            // from the press would be rescaled by the new factor. With a range of 40 and a factor
            // of 1, a drag of 20 pixels from 0.2 stands at 0.7; a new factor of 0.1 would
            // otherwise throw it back to 0.25.
            m_startX = m_x.GetPosition();
            m_startY = m_y.GetPosition();
        }
        const Core::C2DPoint point = event.GetPosition();
        // The distance is taken from the start, not from the last event. With a factor of 1 and a
        // range of 40, 10 pixels to the right of a start at 0.5 give 0.5 + 10 / 40 = 0.75. A range
        // of 0 leaves the axis still instead of dividing by it.
        if (m_xRange != 0.0)
            m_x.SetPosition(m_startX +
                            ParamFineFactor(m_x) * (point.GetX() - m_startPoint.GetX()) / m_xRange);
        // Screen Y grows downwards, so the difference is turned round: moving up raises the
        // position.
        if (m_yRange != 0.0)
            m_y.SetPosition(m_startY +
                            ParamFineFactor(m_y) * (m_startPoint.GetY() - point.GetY()) / m_yRange);
        // Kept after the positions are set, so that a later change of fine mode restarts from the
        // point they belong to.
        m_lastPoint = point;
        m_fine = fine;
    }
    if (m_delegate != nullptr)
        m_delegate->OnMouseDrag(event);
}

void CScratchPadMouseControl::OnLeftButtonUp(const GUI::IMouseEvent& event)
{
    if (m_dragging)
    {
        m_dragging = false;
        m_x.StopCapture();
        m_y.StopCapture();
    }
    if (m_delegate != nullptr)
        m_delegate->OnLeftButtonUp(event);
}

void CScratchPadMouseControl::OnRightButtonDown(const GUI::IMouseEvent& event)
{
    // The captures stay open until OnRightButtonUp stops them.
    ResetAll();
    if (m_delegate != nullptr)
        m_delegate->OnRightButtonDown(event);
}

void CScratchPadMouseControl::OnRightButtonUp(const GUI::IMouseEvent& event)
{
    for (IParamControl* control : {&m_x, &m_y, &m_z})
        control->StopCapture();
    if (m_delegate != nullptr)
        m_delegate->OnRightButtonUp(event);
}

void CScratchPadMouseControl::OnMouseWheel(const GUI::IMouseWheelEvent& event)
{
    TurnParamByWheel(m_z, event, m_zRange);
    if (m_delegate != nullptr)
        m_delegate->OnMouseWheel(event);
}

void CScratchPadMouseControl::OnLeftDoubleClick(const GUI::IMouseEvent& event)
{
    if (m_fineEdit)
    {
        // The old dialog is destroyed before the new one is opened; the assignment alone would
        // keep it until the new one exists.
        m_dialog.reset();
        m_dialog = OpenParamFineEditDialog(m_z, m_widget, event.GetPosition());
    }
    if (m_delegate != nullptr)
        m_delegate->OnLeftDoubleClick(event);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

CScratchPadKeyboardControl::CScratchPadKeyboardControl(GUI::IKeyboardTarget* delegate,
                                                       GUI::CLightWidget& widget, IParamControl& x,
                                                       IParamControl& y, IParamControl& z)
    : m_delegate(delegate), m_widget(widget), m_x(x), m_y(y), m_z(z)
{
}

CScratchPadKeyboardControl::~CScratchPadKeyboardControl() = default;

bool CScratchPadKeyboardControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    // Step keys are claimed without asking the delegate, which decides only about the rest.
    if (IsParamStepKey(event))
        return true;
    return m_delegate != nullptr && m_delegate->AcceptsKeyEvent(event);
}

void CScratchPadKeyboardControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    const bool fine = event.IsModifierKeyPressed(kModifierShift);
    for (IParamControl* control : {&m_x, &m_y, &m_z})
        control->SetFineMode(fine);
    const double n = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    // "+" raises Z's value whatever its direction on screen.
    const double plus = m_z.IsReverse() ? -n : n;
    // The flag is set by steps alone, so Shift or opening the dialog leaves OnKeyUp nothing to
    // end. With a repeat count of 3 and a reversed Z, plus is -3: "+" steps by -3 and "-" by 3.
    const auto step = [this](IParamControl& control, double steps, double stepsCount)
    {
        StepParam(control, steps, stepsCount);
        m_keyGesture = true;
    };
    switch (event.GetKeyCode())
    {
    case GUI::kKeyRight:
        step(m_x, n, m_xSteps);
        break;
    case GUI::kKeyLeft:
        step(m_x, -n, m_xSteps);
        break;
    case GUI::kKeyUp:
        step(m_y, n, m_ySteps);
        break;
    case GUI::kKeyDown:
        step(m_y, -n, m_ySteps);
        break;
    case GUI::kKeyPageUp:
        // A page is GetStepSize() arrow steps: a step size of 4 with a repeat count of 2 asks for
        // 8.
        step(m_y, n * m_y.GetStepSize(), m_ySteps);
        break;
    case GUI::kKeyPageDown:
        step(m_y, -n * m_y.GetStepSize(), m_ySteps);
        break;
    case GUI::kKeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            step(m_z, plus, m_zSteps);
            break;
        case '-':
            step(m_z, -plus, m_zSteps);
            break;
        case 'd':
        case 'D':
        case 'e':
        case 'E':
            if (m_fineEdit)
            {
                m_dialog.reset();
                // A key has no pointer position, so the middle of the widget is used.
                const Core::C2DSize size = m_widget.GetSize();
                m_dialog = OpenParamFineEditDialog(m_z, m_widget,
                                                   Core::C2DPoint(size.GetWidth() / 2, size.GetHeight() / 2));
            }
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

void CScratchPadKeyboardControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    const bool fine = event.IsModifierKeyPressed(kModifierShift);
    for (IParamControl* control : {&m_x, &m_y, &m_z})
        control->SetFineMode(fine);
    // Only a gesture the keys opened ends here: Shift, pressed and released for a fine drag,
    // reaches the pad as a key too, and must not end the drag's captures.
    if (IsParamStepKey(event) && m_keyGesture)
    {
        // The flag does not say which control was stepped, so all three are stopped. With two step
        // keys held, the first release ends the gesture, and a further step sets the flag again.
        for (IParamControl* control : {&m_x, &m_y, &m_z})
            control->StopCapture();
        m_keyGesture = false;
    }
    if (m_delegate != nullptr)
        m_delegate->OnKeyUp(event);
}

void CScratchPadKeyboardControl::OnFocusLost(const GUI::IEvent& event)
{
    // Only a gesture of the keys: a drag keeps its own to the release, and the fine-edit dialog
    // (which takes the focus as it opens) holds its parameter while it is open.
    if (m_keyGesture)
    {
        // With the flag cleared, a key-up that still arrives stops nothing.
        m_keyGesture = false;
        for (IParamControl* control : {&m_x, &m_y, &m_z})
            control->StopCapture();
    }
    if (m_delegate != nullptr)
        m_delegate->OnFocusLost(event);
}

} // namespace Velto::DataModel::GUIWidgets
