#pragma once

// A modal alert of the AppKit stand-in. Headless, a responder hook answers it (the index of a
// button as 1000 + index, or any code); without one it runs modally on its own panel, which shows
// the message, the informative text and the buttons (the first is the default: Return clicks it),
// until a button answers (1000 + its index) or something else stops the run (a time-out, the idle
// hook of the application, the panel's close, Escape: NSModalResponseAbort). A button titled
// "Cancel" takes Escape instead, as AppKit's does.

#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/AppKitTypes.h"

class NSButton;
class NSPanel;

enum : NSUInteger
{
    NSWarningAlertStyle = 0,
    NSInformationalAlertStyle = 1,
    NSCriticalAlertStyle = 2
};

enum : NSInteger
{
    NSAlertFirstButtonReturn = 1000
};

class NSAlert : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSAlert* alloc();

    void setMessageText(const char* text) { m_message = text != nullptr ? text : ""; }
    void setInformativeText(const char* text) { m_informative = text != nullptr ? text : ""; }
    void setAlertStyle(NSUInteger style) { m_style = style; }
    void addButtonWithTitle(const char* title) { m_buttons.emplace_back(title != nullptr ? title : ""); }
    const std::string& messageText() const { return m_message; }
    const std::string& informativeText() const { return m_informative; }
    NSUInteger alertStyle() const { return m_style; }
    // With no button added the alert shows its default "OK".
    std::vector<std::string> buttonTitles() const;
    NSPanel* window();

    NSInteger runModal();
    // The action of the panel's buttons.
    void standInButtonClicked(NSButton* button);

    using Responder = std::function<NSInteger(NSAlert&)>;
    static void standInSetResponder(Responder responder);

protected:
    NSAlert() = default;
    ~NSAlert() override;

private:
    std::string m_message;
    std::string m_informative;
    NSUInteger m_style = NSWarningAlertStyle;
    std::vector<std::string> m_buttons;
    NSPanel* m_window = nullptr;
    std::vector<NSButton*> m_buttonViews; // held by the panel's content

    void layOut();
};
