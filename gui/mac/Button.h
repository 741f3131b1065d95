#pragma once

// The native push controls: a push button with a title and a clicked event, and a check box (or
// on/off push button) whose clicks go to a handler the derived class supplies. Both are Cocoa
// widgets over an NSButton. No key equivalent is set: Return reaches the window's default button
// through its default button cell, Escape is the window's.
//
// Main thread only.

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/Widget.h"

class NSButton;

namespace Velto::GUI
{

class IButtonEventsHandler
{
public:
    virtual void OnClicked() = 0;
    virtual ~IButtonEventsHandler() = default;
};

namespace Widgets
{

class CButton : public CWidget, public IButton
{
public:
    CButton();
    ~CButton() override;

    void SetText(const char* text);
    // The native button's current title when it exists, else the stored one.
    const char* GetText();
    Core::IEventProvider& GetClickedEvent() { return m_clicked; }

    // Return clicks the default button of a window; the flag survives until the view exists.
    void SetDefault(bool isDefault) override;
    // The same path as a click of the user.
    void PerformClick() override;
    // Runs before the clicked event is notified.
    virtual void OnClicked() {}

protected:
    bool CreateNative(IWidget& parent) override;

private:
    NSButton* GetButton() const;
    void OnNativeClick();

    Core::CEventProvider m_clicked;
    Core::TCommand<CButton> m_clickCommand{this, &CButton::OnNativeClick};
    NSObject* m_actionTarget = nullptr;
    Core::CCharString m_title;
    bool m_default = false;
};

class CCheckBoxBase : public CWidget
{
public:
    CCheckBoxBase();
    ~CCheckBoxBase() override;

    // True: an on/off push button; false: a check box. The bezel of an earlier true stays.
    void SetPushButtonStyle(bool pushButton);
    // Applied to an existing native button only (creation does not apply it).
    void SetText(const char* text);
    const char* GetText();
    bool IsChecked() const;
    void SetChecked(bool checked);
    void PerformClick();
    Core::IEventProvider& GetClickedEvent() { return m_clicked; }

    virtual IButtonEventsHandler& GetEventsHandler() = 0;

protected:
    bool CreateNative(IWidget& parent) override;

private:
    NSButton* GetButton() const;
    void ApplyStyle();
    void OnNativeClick();

    Core::CEventProvider m_clicked;
    Core::TCommand<CCheckBoxBase> m_clickCommand{this, &CCheckBoxBase::OnNativeClick};
    NSObject* m_actionTarget = nullptr;
    bool m_pushButtonStyle = false;
    Core::CCharString m_title;
};

} // namespace Widgets

} // namespace Velto::GUI
