#pragma once

// Menus of the AppKit stand-in. A menu is shown modally (standInTrack): with a display in a real
// X11 pop-up window, drawn in the stand-in's look, that takes the pointer and the keyboard until
// an item is chosen (click, or Return) or the menu is dismissed (Escape, a click outside);
// headless, a test hook answers for the user. The chosen item's action goes to its target with
// the item as sender, after the menu has closed. A menu taller than the screen gets the screen's
// height and scrolls (the wheel, the arrow strips at its ends, the arrow, page, Home and End keys),
// drawing only the rows that show.

#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/AppKitTypes.h"
#include "platform/appkit/NSWindow.h"
#include "platform/coretext/CoreText.h"

class NSMenu;
class NSWindow;

class NSMenuItem : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Retained by the caller (alloc + init).
    static NSMenuItem* alloc();
    NSMenuItem* initWithTitle(const char* title, SEL action, const char* keyEquivalent);
    // Autoreleased.
    static NSMenuItem* separatorItem();

    bool isSeparatorItem() const { return m_separator; }
    const std::string& title() const { return m_title; }
    void setTitle(const char* title) { m_title = title != nullptr ? title : ""; }
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    SEL action() const { return m_action; }
    void setAction(SEL action) { m_action = action; }
    id target() const { return m_target; }
    void setTarget(id target) { m_target = target; }
    NSInteger state() const { return m_state; }
    void setState(NSInteger state) { m_state = state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    NSMenu* submenu() const { return m_submenu; }
    void setSubmenu(NSMenu* submenu);
    NSMenu* menu() const { return m_menu; }
    void standInSetMenu(NSMenu* menu) { m_menu = menu; }

protected:
    NSMenuItem() = default;
    ~NSMenuItem() override;

private:
    std::string m_title;
    std::string m_keyEquivalent;
    SEL m_action = nullptr;
    id m_target = nullptr; // not retained
    NSInteger m_state = 0;
    bool m_enabled = true;
    bool m_separator = false;
    NSMenu* m_submenu = nullptr; // retained
    NSMenu* m_menu = nullptr;    // the menu holding the item
};

class NSMenu : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Retained by the caller (alloc + init).
    static NSMenu* alloc();
    NSMenu* init() { return this; }
    NSMenu* initWithTitle(const char* title);

    const std::string& title() const { return m_title; }
    void setTitle(const char* title) { m_title = title != nullptr ? title : ""; }
    bool autoenablesItems() const { return m_autoenables; }
    void setAutoenablesItems(bool on) { m_autoenables = on; }

    // The new item (owned by the menu).
    NSMenuItem* addItemWithTitle(const char* title, SEL action, const char* keyEquivalent);
    void addItem(NSMenuItem* item);
    void insertItem(NSMenuItem* item, NSInteger index);
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();
    NSInteger numberOfItems() const { return static_cast<NSInteger>(m_items.size()); }
    NSMenuItem* itemAtIndex(NSInteger index) const;
    // -1 when the item is not in this menu.
    NSInteger indexOfItem(const NSMenuItem* item) const;
    void setSubmenu(NSMenu* submenu, NSMenuItem* item);
    // Drawn with this font (retained; null: the stand-in's face).
    void standInSetFont(CTFontRef font);
    CTFontRef standInFont() const { return m_font; }

    // Shows the menu with its top-left corner at the screen point (bottom-up), the item at
    // `highlighted` lit (and scrolled into sight), and answers the chosen item (of this menu or of
    // a sub-menu; its action has been sent), null when the menu was dismissed. The role tells a
    // desktop what the menu is: a pop-up menu, or the drop-down of a pop-up button.
    NSMenuItem* standInTrack(NSPoint screenTopLeft, NSInteger highlighted,
                             EStandInWindowRole role = EStandInWindowRole::kPopUpMenu);

    // Headless tracking (and tracking under a display while a hook is set): the hook sees the menu
    // and the window it is shown in (drawn; a test can read its pixels) and answers the item the
    // user chooses, or null to dismiss. Without a hook and without a display a menu is dismissed.
    using TrackingHook = std::function<NSMenuItem*(NSMenu& menu, NSWindow& shown)>;
    static void standInSetTrackingHook(TrackingHook hook);
    // The menu being tracked (null when none).
    static NSMenu* standInTrackedMenu();
    // True while `menu` is being tracked (a sub-menu's menus included) and nothing has closed it
    // yet: no choice, no dismissal, and not the menu it came from closing it.
    static bool standInIsOpen(const NSMenu* menu);
    // Menu rows drawn since the process started (a test counts what a menu draws).
    static std::size_t standInRowsDrawn();

protected:
    NSMenu() = default;
    ~NSMenu() override;

private:
    std::string m_title;
    std::vector<NSMenuItem*> m_items; // retained
    bool m_autoenables = true;
    CTFontRef m_font = nullptr;
};
