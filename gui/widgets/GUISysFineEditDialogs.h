#pragma once

// Small floating panels, opened at the mouse, that hold one native text field through which the
// user types an exact value: of a parameter (through its parameter control) or of a string. The
// panel has a title (the object's name) and the field, no buttons. It closes itself when the user
// presses Return, leaves the field, presses Escape or activates another window.
//
// The object and its native window live apart: closing destroys the native window only, and the
// opener deletes the object later (each opener keeps at most one). Everything typed while the
// panel is open is one gesture: the capture starts when the native window is made and stops when
// it is destroyed.
//
// Threads: GUI thread only.

#include <memory>

#include "core/Command.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/mac/Window.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/ParamKnobControls.h"

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::DataModel::GUIWidgets
{

// What both panels share: the floating panel, the field's placement and the three ways to close.
class CGUISysFineEditDialogBase : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    ~CGUISysFineEditDialogBase() override;

    // Keeps the field's height (openers with longer texts widen it).
    void SetEditWidth(int width);

    GUI::IWidgetEventsTarget* GetEventsTarget() override
    {
        return static_cast<GUI::CWidgetEventsTarget*>(this);
    }
    bool OnCreate(const GUI::IWindowCreateEvent& event) override;

    GUI::Widgets::CTextEditBoxBase& GetField() { return m_field; }

    // Hides, creates the native window owned by the light widget's host, puts its top-left corner
    // at a screen point, makes it the key window and shows it. False when the widget is not hosted.
    bool Open(GUI::CLightWidget& opener, const Core::C2DPoint& screenPoint);

protected:
    explicit CGUISysFineEditDialogBase(GUI::Widgets::CTextEditBoxBase& field);
    bool CreateWindow(NSWindow* parent) override { return CreateFloatingPanel(parent); }

    virtual void StartObjectCapture() = 0;
    virtual void StopObjectCapture() = 0;
    virtual const char* GetObjectName() = 0;
    // Each concrete dialog's destructor, while its field still exists: lets go of the field and
    // closes the native window, so that the capture ends through OnDestroy.
    void Teardown();

private:
    void DetachCommands();
    void OnClose();
    void CloseNow();
    void OnDeactivation();
    // The native window is gone: the gesture that OnCreate started ends.
    void OnNativeDestroyed();

    GUI::Widgets::CTextEditBoxBase& m_field;
    Core::TCommand<CGUISysFineEditDialogBase> m_deactivation{this,
                                                             &CGUISysFineEditDialogBase::OnDeactivation};
    Core::TCommand<CGUISysFineEditDialogBase> m_close{this, &CGUISysFineEditDialogBase::OnClose};
    Core::TCommand<CGUISysFineEditDialogBase> m_destroyed{this,
                                                          &CGUISysFineEditDialogBase::OnNativeDestroyed};
    // The window's content when its native content view is not one of our widgets.
    GUI::CIsolationWidget m_pane;
    bool m_capturing = false;
};

class CGUISysParamFineEditDialog final : public CGUISysFineEditDialogBase
{
public:
    explicit CGUISysParamFineEditDialog(Controls::IParamControl& control);
    ~CGUISysParamFineEditDialog() override;

    CGUISysParamTextEditBox& GetEditBox() { return m_box; }

protected:
    void StartObjectCapture() override;
    void StopObjectCapture() override;
    const char* GetObjectName() override;

private:
    // The control now edits another parameter: the field follows it.
    void OnRebind();

    CGUISysParamTextEditBox m_box;
    Core::TCommand<CGUISysParamFineEditDialog> m_rebind{this, &CGUISysParamFineEditDialog::OnRebind};
    Controls::IParamControl& m_control; // borrowed
};

class CGUISysStringFineEditDialog final : public CGUISysFineEditDialogBase
{
public:
    explicit CGUISysStringFineEditDialog(ICaptureString& string);
    ~CGUISysStringFineEditDialog() override;

    CGUISysStringEditBox& GetEditBox() { return m_box; }

protected:
    void StartObjectCapture() override;
    void StopObjectCapture() override;
    const char* GetObjectName() override;

private:
    CGUISysStringEditBox m_box;
    ICaptureString& m_string; // borrowed
};

// The maker the knob and scratch-pad controls use (see SetParamFineEditDialogMaker).
std::unique_ptr<IParamFineEditDialog> MakeSysParamFineEditDialog(Controls::IParamControl& control,
                                                                 GUI::CLightWidget& widget,
                                                                 const Core::C2DPoint& screenPoint);

} // namespace Velto::DataModel::GUIWidgets
