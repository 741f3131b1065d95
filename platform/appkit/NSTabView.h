#pragma once

// Tab views of the AppKit stand-in: a strip of labelled tabs over a content area that shows the
// selected item's view. A click on a tab, or Left / Right while focused, selects; the delegate is
// sent "tabView:didSelectTabViewItem:" after each change of the selection.

#include <string>
#include <vector>

#include "platform/appkit/NSView.h"

class NSTabView;

class NSTabViewItem : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    // Retained by the caller (alloc + init).
    static NSTabViewItem* alloc();
    NSTabViewItem* initWithIdentifier(id identifier);

    const std::string& label() const { return m_label; }
    void setLabel(const char* label) { m_label = label != nullptr ? label : ""; }
    NSView* view() const { return m_view; }
    void setView(NSView* view);
    NSTabView* tabView() const { return m_tabView; }
    void standInSetTabView(NSTabView* tabView) { m_tabView = tabView; }

protected:
    NSTabViewItem() = default;
    ~NSTabViewItem() override;

private:
    std::string m_label;
    NSView* m_view = nullptr; // retained
    NSTabView* m_tabView = nullptr;
};

class NSTabView : public NSView
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSTabView* alloc();

    static constexpr CGFloat kStripHeight = 24;

    void setDelegate(id delegate) { m_delegate = delegate; }
    id delegate() const { return m_delegate; }
    void addTabViewItem(NSTabViewItem* item);
    void removeTabViewItem(NSTabViewItem* item);
    NSInteger numberOfTabViewItems() const { return static_cast<NSInteger>(m_items.size()); }
    NSTabViewItem* tabViewItemAtIndex(NSInteger index) const;
    // -1 (NSNotFound here) when the item is not in the view.
    NSInteger indexOfTabViewItem(const NSTabViewItem* item) const;
    void selectTabViewItemAtIndex(NSInteger index);
    NSTabViewItem* selectedTabViewItem() const { return m_selected; }
    // The area the selected item's view fills (the view's coordinates).
    NSRect contentRect() const;

    // The tab's label area, top-down from the view's top-left corner (test side).
    NSRect standInTabRect(NSInteger index) const;

    void standInDrawTabs();
    void standInMouseDown(NSEvent* event);
    bool standInKeyDown(NSEvent* event);

protected:
    NSTabView() = default;
    ~NSTabView() override;

private:
    // The x extent of each tab in the strip.
    std::vector<std::pair<double, double>> TabExtents() const;
    void ShowSelected();

    std::vector<NSTabViewItem*> m_items; // retained
    NSTabViewItem* m_selected = nullptr;
    id m_delegate = nullptr;     // not retained
    NSView* m_content = nullptr; // the subview holding the selected item's view (owned by the tree)
};
