#pragma once

// A small modal window that shows a message, a drop-down list of texts and the buttons "Ok" and
// "Cancel", and answers whether the user confirmed and which item was selected. The plug-in slot
// asks with it which plug-in of a shell file to insert.
//
// Use: construct, SetTitle, SetMessage, AddItem for each choice, Create for a parent window, Run,
// then destroy. One object serves one modal run. Main thread only; Run blocks in the modal loop.

#include <vector>

#include "core/CharString.h"
#include "gui/DropDownList.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/mac/Button.h"
#include "gui/mac/Window.h"

namespace Velto::Core
{
class ICommand;
}

namespace Velto::GUI::Dialogs
{

class CDropDownDialog : public CWindow, public CWidgetEventsTarget
{
public:
    CDropDownDialog();
    ~CDropDownDialog() override;

    void SetMessage(const char* text);
    // A copy; null lists as the empty text.
    void AddItem(const char* text);

    // True when the user chose Ok; selectedIndex is then the item shown (-1 for an empty list).
    // Cancel answers false with the item shown; Escape and the close box answer false with -1.
    bool Run(int& selectedIndex);

    IWidgetEventsTarget* GetEventsTarget() override { return static_cast<CWidgetEventsTarget*>(this); }
    // Builds the content once the native window exists; false when the window has no content.
    bool OnCreate(const IWindowCreateEvent& event) override;

    // For callers and tests that look at what is shown.
    Widgets::CDropDownList& GetList() { return m_list; }
    Widgets::CButton& GetOkButton() { return m_ok; }
    Widgets::CButton& GetCancelButton() { return m_cancel; }
    LightWidgets::CTextLightWidget& GetMessage() { return m_message; }

protected:
    bool CreateWindow(NSWindow* parent) override;

private:
    void OnOk();
    void OnCancel();
    void LayOut(CWidget& content);

    Core::ICommand* m_okCommand = nullptr;
    Core::ICommand* m_cancelCommand = nullptr;
    // The window's content when its native content view is not one of our widgets: our controls
    // are made inside a widget of ours.
    CIsolationWidget m_pane;
    LightWidgets::CTextLightWidget m_message{true};
    CLightWidgetAdapter m_messageHost{m_message, false};
    Widgets::CDropDownList m_list;
    Widgets::CButton m_ok;
    Widgets::CButton m_cancel;
    bool m_confirmed = false;
    std::vector<Core::CCharString> m_items;
    int m_itemCount = 0;
    int m_longestItem = 0;
    int m_selected = -1;
};

} // namespace Velto::GUI::Dialogs
