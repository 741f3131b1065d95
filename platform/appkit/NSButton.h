#pragma once

// Buttons of the AppKit stand-in: push buttons, on/off buttons and check boxes, drawn in the
// stand-in's plain look. A click (press and release inside), Space while focused or performClick:
// toggles the state of the on/off kinds and then sends the action to the target.

#include <string>

#include "platform/appkit/NSView.h"

class NSButton;
namespace AppKitStandIn
{
class CPictureCache;
}

enum : NSInteger
{
    NSMomentaryLightButton = 0,
    NSPushOnPushOffButton = 1,
    NSToggleButton = 2,
    NSSwitchButton = 3
};

enum : NSInteger
{
    NSRoundedBezelStyle = 1
};

// The cell of a button, as the window's default button cell knows it.
class NSButtonCell : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    explicit NSButtonCell(NSButton* button) : m_button(button) {}
    NSButton* controlView() const { return m_button; }
    void standInForget() { m_button = nullptr; }

private:
    NSButton* m_button; // not retained: the button owns the cell
};

class NSButton : public NSControl
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSButton* alloc();

    void setTarget(id target) { m_target = target; }
    id target() const { return m_target; }
    void setAction(SEL action) { m_action = action; }
    SEL action() const { return m_action; }

    void setTitle(const char* title);
    const std::string& title() const { return m_title; }
    // The key that clicks the button wherever the keyboard is in its window ("\x1b": Escape).
    void setKeyEquivalent(const char* key) { m_keyEquivalent = key != nullptr ? key : ""; }
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setButtonType(NSInteger type);
    NSInteger buttonType() const { return m_type; }
    void setBezelStyle(NSInteger style);
    NSInteger bezelStyle() const { return m_bezel; }
    void setAllowsMixedState(bool allows) { m_allowsMixedState = allows; }
    bool allowsMixedState() const { return m_allowsMixedState; }
    NSInteger state() const { return m_state; }
    void setState(NSInteger state);
    NSButtonCell* cell();

    // The same path as a click of the user.
    void performClick(id sender);
    int standInClickCount() const { return m_clicks; }
    void nativeClick();

    // Drawing and input of the built-in class (run-time subclasses reach them through super).
    void standInDraw();
    bool standInDrawsInsideBounds() const override;
    void standInMouseDown();
    void standInMouseUp(NSEvent* event);
    bool standInKeyDown(NSEvent* event);

protected:
    NSButton() = default;
    ~NSButton() override;
    static void RegisterMethods(Class cls);

private:
    id m_target = nullptr; // not retained
    SEL m_action = nullptr;
    int m_clicks = 0;
    std::string m_title;
    std::string m_keyEquivalent;
    NSInteger m_type = NSMomentaryLightButton;
    NSInteger m_bezel = 0;
    NSInteger m_state = 0;
    bool m_allowsMixedState = false;
    bool m_pressed = false;
    NSButtonCell* m_cell = nullptr; // owned
    AppKitStandIn::CPictureCache* m_picture = nullptr; // owned, made on the first draw
};
