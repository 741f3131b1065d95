#pragma once

// The mouse and keyboard behaviour of three-parameter widgets (the joystick, scratch pads): a
// drag moves X (left to right) and Y (bottom to top) together, the wheel and "+" / "-" move Z,
// the arrows step X and Y, a modifier click or a right press resets all three, and a double click
// or "d" / "e" open the fine-edit dialog of Z. Fine mode of each control follows Shift.
//
// An axis whose control is disabled ignores all of it (the control refuses positions and resets).
// Ranges and step counts are pixels and steps for a whole range; 40 after construction.
//
// Threads: GUI thread only.

#include "gui/widgets/ParamKnobControls.h"

namespace Velto::DataModel::GUIWidgets
{

class CScratchPadMouseControl : public GUI::CMouseTarget
{
public:
    // Everything borrowed; the delegate, when given, receives every event after the control.
    CScratchPadMouseControl(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                            Controls::IParamControl& x, Controls::IParamControl& y,
                            Controls::IParamControl& z);
    ~CScratchPadMouseControl() override;

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    void SetXPixelRange(int pixels) { m_xRange = pixels; }
    void SetYPixelRange(int pixels) { m_yRange = pixels; }
    void SetZPixelRange(int pixels) { m_zRange = pixels; }
    double GetXPixelRange() const { return m_xRange; }
    double GetYPixelRange() const { return m_yRange; }
    double GetZPixelRange() const { return m_zRange; }
    void SetFineEditEnabled(bool enabled) { m_fineEdit = enabled; }
    bool IsFineEditEnabled() const { return m_fineEdit; }
    void SetResetModifierKey(int modifier) { m_resetModifier = modifier; }
    int GetResetModifierKey() const { return m_resetModifier; }
    bool IsDragging() const { return m_dragging; }
    bool HasDialog() const { return m_dialog != nullptr; }

private:
    void ResetAll();
    void SetFine(bool fine);
    bool IsFine() const;

    GUI::IMouseTarget* m_delegate;
    GUI::CLightWidget& m_widget;
    Controls::IParamControl& m_x;
    Controls::IParamControl& m_y;
    Controls::IParamControl& m_z;
    double m_xRange = 40.0;
    double m_yRange = 40.0;
    double m_zRange = 40.0;
    bool m_fineEdit = true;
    int m_resetModifier = kModifierOption;
    bool m_dragging = false;
    bool m_fine = false;
    Core::C2DPoint m_startPoint;
    Core::C2DPoint m_lastPoint;
    double m_startX = 0.0;
    double m_startY = 0.0;
    std::unique_ptr<IParamFineEditDialog> m_dialog;
};

class CScratchPadKeyboardControl : public GUI::CKeyboardTarget
{
public:
    CScratchPadKeyboardControl(GUI::IKeyboardTarget* delegate, GUI::CLightWidget& widget,
                               Controls::IParamControl& x, Controls::IParamControl& y,
                               Controls::IParamControl& z);
    ~CScratchPadKeyboardControl() override;

    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    // Ends the gesture of a held key: its key-up will go to whichever widget has the focus now.
    void OnFocusLost(const GUI::IEvent& event) override;

    void SetXStepsCount(int steps) { m_xSteps = steps; }
    void SetYStepsCount(int steps) { m_ySteps = steps; }
    void SetZStepsCount(int steps) { m_zSteps = steps; }
    double GetXStepsCount() const { return m_xSteps; }
    double GetYStepsCount() const { return m_ySteps; }
    double GetZStepsCount() const { return m_zSteps; }
    void SetFineEditEnabled(bool enabled) { m_fineEdit = enabled; }
    bool HasDialog() const { return m_dialog != nullptr; }

private:
    GUI::IKeyboardTarget* m_delegate;
    GUI::CLightWidget& m_widget;
    Controls::IParamControl& m_x;
    Controls::IParamControl& m_y;
    Controls::IParamControl& m_z;
    double m_xSteps = 40.0;
    double m_ySteps = 40.0;
    double m_zSteps = 40.0;
    // A key's step opened a capture and its key-up has not come yet.
    bool m_keyGesture = false;
    bool m_fineEdit = true;
    std::unique_ptr<IParamFineEditDialog> m_dialog;
};

} // namespace Velto::DataModel::GUIWidgets
