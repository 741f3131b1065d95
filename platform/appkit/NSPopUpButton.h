#pragma once

// Pop-up buttons of the AppKit stand-in: a button showing the selected item of its menu; a click,
// Space or an arrow key opens the menu over the button (NSMenu::standInTrack), and a chosen item
// becomes the selected one before its action goes to its target. NSPopUpButtonCell shows any menu
// that way over a rectangle of a view (pop-up menus of the toolkit).

#include "platform/appkit/NSButton.h"
#include "platform/appkit/NSWindow.h"
#include "platform/coretext/CoreText.h"

class NSMenu;
class NSMenuItem;
class NSNumber;

class NSPopUpButton : public NSButton
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSPopUpButton* alloc();

    NSMenu* menu() const { return m_menu; }
    void setMenu(NSMenu* menu);
    void setPullsDown(bool pullsDown) { m_pullsDown = pullsDown; }
    bool pullsDown() const { return m_pullsDown; }
    void setAutoenablesItems(bool on);
    void setFont(CTFontRef font);
    CTFontRef font() const { return m_font; }

    NSInteger numberOfItems() const;
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();
    void selectItemAtIndex(NSInteger index);
    NSInteger indexOfSelectedItem() const;
    NSMenuItem* selectedItem() const;
    // An NSNumber selects the item at its value.
    void setObjectValue(NSObject* value);
    // The title shows the selected item (the stand-in draws it from the selection anyway).
    void synchronizeTitleAndSelectedItem();

    // Opens the menu over the button (what a click does).
    void standInOpenMenu();
    void standInDrawPopUp();

protected:
    NSPopUpButton();
    ~NSPopUpButton() override;

private:
    NSMenu* m_menu = nullptr;         // retained
    NSMenuItem* m_selected = nullptr; // an item of the menu, not retained
    bool m_pullsDown = false;
    CTFontRef m_font = nullptr;
};

class NSPopUpButtonCell : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSPopUpButtonCell* alloc();
    NSPopUpButtonCell* initTextCell(const char* title, bool pullsDown);

    void setAltersStateOfSelectedItem(bool alters) { m_altersState = alters; }
    void setAutoenablesItems(bool on) { m_autoenables = on; }
    void setMenu(NSMenu* menu);
    NSMenu* menu() const { return m_menu; }
    void selectItemAtIndex(NSInteger index) { m_selected = index; }
    NSInteger indexOfSelectedItem() const { return m_selected; }
    // Shows the menu modally over the rectangle (in the view's coordinates) with the selected
    // item lit; returns when the menu has closed.
    void performClickWithFrame(NSRect frame, NSView* view);
    // What the menu is to a desktop (a pop-up menu unless told it drops down from a control).
    void standInSetMenuRole(EStandInWindowRole role) { m_role = role; }

protected:
    NSPopUpButtonCell() = default;
    ~NSPopUpButtonCell() override;

private:
    NSMenu* m_menu = nullptr; // retained
    NSInteger m_selected = -1;
    bool m_altersState = true;
    bool m_autoenables = true;
    EStandInWindowRole m_role = EStandInWindowRole::kPopUpMenu;
};
