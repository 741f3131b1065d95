#pragma once

// A native tab view whose pages are widgets: each page's view becomes the view of one tab item.
// The widget remembers the selected tab's index (following the user through a delegate made at
// run time) and lets its owner select a tab by index; an index set before the view exists is
// applied when it is made, provided that tab exists by then.
//
// Main thread only.

#include "core/Command.h"
#include "gui/mac/Widget.h"

class NSTabView;

namespace Velto::GUI::Widgets
{

class CTabWidget : public CWidget
{
public:
    CTabWidget();
    ~CTabWidget() override;

    // The tab widget must be created first; a page not created yet is created inside it.
    void AddTab(ICreatableWidget& page, const char* label);
    void SetCurrentTab(int index);
    int GetCurrentTab();
    void RemoveAllTabs();

protected:
    bool CreateNative(IWidget& parent) override;

private:
    NSTabView* GetTabView() const;
    void OnTabSelected(int index) { m_currentTab = index; }

    int m_currentTab = -1;
    Core::TArgCommand<CTabWidget, int> m_selectionCommand{this, &CTabWidget::OnTabSelected};
    NSObject* m_delegate = nullptr;
};

} // namespace Velto::GUI::Widgets
