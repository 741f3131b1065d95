#pragma once

// The mouse and keyboard behaviour of one-parameter widgets (knobs, sliders, parameter texts):
// drags, wheel turns, modifier clicks and keys become positions, resets and the fine-edit dialog
// of a parameter control. A widget owns one of each and answers them as its mouse and keyboard
// targets; the light widget's own handling (hover, focus) runs around them.
//
// Fine mode follows Shift at every event (and is switched off after each wheel turn). Every
// gesture is bracketed by the control's capture: a drag from press to release, a reset, a wheel
// step, and a key from its first press to its release (a held arrow keeps one capture open).
//
// A pixel range or step count of 0 makes dragging, scrolling or stepping of a continuous control
// do nothing. A control with positions moves one position per wheel unit or key step.
//
// The fine-edit dialog is made by the maker registered with SetParamFineEditDialogMaker (none:
// no dialog opens). Each control keeps at most one and deletes it when it opens another or is
// destroyed.
//
// Threads: GUI thread only.

#include "core/Geometry.h"
#include "gui/InputTargets.h"

#include <memory>

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::DataModel::Controls
{
class IParamControl;
}

namespace Velto::DataModel::GUIWidgets
{

class CPushableWidgetState;

// What a control holds of an open fine-edit dialog: deleting it closes the dialog.
class IParamFineEditDialog
{
public:
    virtual ~IParamFineEditDialog() = default;
};

// Makes and shows a dialog for the control with its top-left corner at a screen point.
using ParamFineEditDialogMaker = std::unique_ptr<IParamFineEditDialog> (*)(Controls::IParamControl& control,
                                                                           GUI::CLightWidget& widget,
                                                                           const Core::C2DPoint& screenPoint);
void SetParamFineEditDialogMaker(ParamFineEditDialogMaker maker);
ParamFineEditDialogMaker GetParamFineEditDialogMaker();

// 1, or 1 / fine ratio while the control is in fine mode.
double ParamFineFactor(const Controls::IParamControl& control);
// One wheel unit or key step in positions: one position of a control with positions (the fine
// ratio is already in their count), else the fine factor over the range of pixels or steps; 0
// for a range of 0.
double ParamStepSize(const Controls::IParamControl& control, double range);
// A key step of `steps` step sizes; the capture it opens stays open while the key is held.
void StepParam(Controls::IParamControl& control, double steps, double stepsCount);
// A wheel turn over a range of pixels, in one gesture, in fine mode while Shift is held.
void TurnParamByWheel(Controls::IParamControl& control, const GUI::IMouseWheelEvent& event, double pixelRange);
// The registered maker's dialog at a point of the widget (converted to the screen); none without
// a maker.
std::unique_ptr<IParamFineEditDialog> OpenParamFineEditDialog(Controls::IParamControl& control,
                                                              GUI::CLightWidget& widget,
                                                              const Core::C2DPoint& widgetPoint);

// Modifier ids of the input events.
enum EModifierKey
{
    kModifierOption = 0,
    kModifierShift = 1,
    kModifierControl = 2,
};

class CParamKnobMouseControl : public GUI::CMouseTarget
{
public:
    // Everything borrowed; the pushable state may be null (nothing shows the press). The delegate,
    // when given, receives every event after the control handled it.
    CParamKnobMouseControl(GUI::IMouseTarget* delegate, GUI::CLightWidget& widget,
                           CPushableWidgetState* pushState, Controls::IParamControl& control);
    ~CParamKnobMouseControl() override;

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    bool IsHorizontal() const { return m_horizontal; }
    void SetPixelRange(int pixels) { m_pixelRange = pixels; }
    double GetPixelRange() const { return m_pixelRange; }
    // A modifier id (EModifierKey).
    void SetResetModifierKey(int modifier) { m_resetModifier = modifier; }
    int GetResetModifierKey() const { return m_resetModifier; }
    bool IsDragging() const { return m_dragging; }
    bool HasDialog() const { return m_dialog != nullptr; }

    // Opens the fine-edit dialog at a point of the widget (what a double click does).
    void OpenFineEditDialog(const Core::C2DPoint& widgetPoint);

protected:
    Controls::IParamControl& GetControl() const { return m_control; }
    GUI::CLightWidget& GetWidget() const { return m_widget; }
    // 1, or 1 / fine ratio in fine mode.
    double GetFineFactor() const;

private:
    GUI::IMouseTarget* m_delegate;
    GUI::CLightWidget& m_widget;
    Controls::IParamControl& m_control;
    CPushableWidgetState* m_pushState;
    bool m_dragging = false;
    bool m_fine = false;
    int m_resetModifier = kModifierOption;
    Core::C2DPoint m_startPoint;
    Core::C2DPoint m_lastPoint;
    double m_startPosition = 0.0;
    double m_pixelRange = 60.0;
    bool m_horizontal = false;
    std::unique_ptr<IParamFineEditDialog> m_dialog;
};

// The keys a stepping control takes ("+", "-", "d", "D", "e", "E", Shift, the arrows and the page
// keys), shared by the knob and the scratch pad.
bool IsParamStepKey(const GUI::IKeyEvent& event);

class CParamKnobKeyboardControl : public GUI::CKeyboardTarget
{
public:
    // Borrowed; the delegate, when given, receives every event after the control.
    CParamKnobKeyboardControl(GUI::IKeyboardTarget* delegate, GUI::CLightWidget& widget,
                              Controls::IParamControl& control);
    ~CParamKnobKeyboardControl() override;

    // "+", "-", "d", "D", "e", "E", Shift, the arrows and the page keys.
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    // The key-up of a held key goes to the widget that took the focus: the key's gesture ends here.
    void OnFocusLost(const GUI::IEvent& event) override;

    void SetStepsCount(int steps) { m_stepsCount = steps; }
    double GetStepsCount() const { return m_stepsCount; }
    bool HasDialog() const { return m_dialog != nullptr; }

private:
    GUI::IKeyboardTarget* m_delegate;
    GUI::CLightWidget& m_widget;
    Controls::IParamControl& m_control;
    double m_stepsCount = 60.0;
    // A key's step opened the control's capture and its key-up has not come yet.
    bool m_keyGesture = false;
    std::unique_ptr<IParamFineEditDialog> m_dialog;
};

} // namespace Velto::DataModel::GUIWidgets
