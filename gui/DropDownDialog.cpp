/*
 * Asks the user to pick one of several texts in a modal window. The texts are collected first;
 * OnCreate then builds the native controls, copies the texts into the list, lays everything out
 * and hooks up the buttons. The button handlers store their answer in m_confirmed and m_selected
 * before they destroy the window, and Run reads both after the modal loop returns. Items must be
 * added before the window is created, because the list is filled just once, in OnCreate.
 */
#include "gui/DropDownDialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Command.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"
#include "gui/WidgetLayoutCell.h"
#include "gui/mac/WidgetAdapter.h"

namespace Velto::GUI::Dialogs
{

using Layout::CGroupLayoutCell;
using Layout::CLayoutOptions;

CDropDownDialog::CDropDownDialog() : CWidgetEventsTarget(*CWindow::GetEventsTarget())
{
    GetDefaultButtonManager().AddButton(m_ok);
    GetDefaultButtonManager().AddButton(m_cancel);
    SetCloseOnEscape(true);
}

CDropDownDialog::~CDropDownDialog()
{
    // The manager listens to the buttons' focus: it must let go before they die.
    GetDefaultButtonManager().RemoveButton(m_ok);
    GetDefaultButtonManager().RemoveButton(m_cancel);
    m_ok.GetClickedEvent().RemoveListener(m_okCommand, true);
    m_cancel.GetClickedEvent().RemoveListener(m_cancelCommand, true);
    m_items.clear();
}

void CDropDownDialog::SetMessage(const char* text)
{
    m_message.GetText().SetValue(text);
}

void CDropDownDialog::AddItem(const char* text)
{
    m_items.emplace_back(text != nullptr ? text : "");
    if (text != nullptr)
    {
        // Counts bytes, not characters, and keeps the largest: "Pad" and "Chorus" leave 6, which
        // OnCreate hands to ReserveItems.
        m_longestItem = std::max(m_longestItem, static_cast<int>(std::strlen(text)));
    }
    ++m_itemCount;
}

bool CDropDownDialog::CreateWindow(NSWindow* parent)
{
    return CreateStandardWindow(parent);
}

bool CDropDownDialog::OnCreate(const IWindowCreateEvent&)
{
    CWidgetBase* content = GetContentWidget();
    if (content == nullptr)
    {
        return false;
    }
    auto* parent = dynamic_cast<CWidget*>(content);
    if (parent == nullptr)
    {
        // A bare content view: native controls are made inside a widget of ours, so the window
        // gets a plain one as its content (the window then follows its size).
        m_pane.SetSize(content->GetSize());
        if (!m_pane.Create(*this))
        {
            return false;
        }
        parent = &m_pane;
    }

    m_list.Create(*parent);
    m_list.ReserveItems(m_itemCount, m_longestItem);
    for (const Core::CCharString& item : m_items)
    {
        m_list.AddItem(item.GetString());
    }
    m_list.SelectItem(0);

    m_ok.Create(*parent);
    m_cancel.Create(*parent);
    m_messageHost.Create(*parent);

    GetDefaultButtonManager().SetDefaultButton(&m_ok);
    m_ok.SetText("Ok");
    m_cancel.SetText("Cancel");

    LayOut(*parent);
    // Comes after LayOut, since centring needs the final size.
    CenterWindowOverOwner(*this);

    // The null check keeps a second OnCreate from adding another listener, which would run OnOk
    // twice for one click.
    if (m_okCommand == nullptr)
    {
        m_okCommand = new Core::TCommand<CDropDownDialog>(this, &CDropDownDialog::OnOk);
        m_ok.GetClickedEvent().AddListener(m_okCommand);
    }
    if (m_cancelCommand == nullptr)
    {
        m_cancelCommand = new Core::TCommand<CDropDownDialog>(this, &CDropDownDialog::OnCancel);
        m_cancel.GetClickedEvent().AddListener(m_cancelCommand);
    }
    m_list.SetFocus(true);
    return true;
}

void CDropDownDialog::LayOut(CWidget& content)
{
    // Temporary cells: the dialog's size does not change once it is shown.
    CWidgetLayoutCell root(content, 20, 10, 5, Layout::kLayoutVertical);
    // The cells are handed over as owned, while the widgets they wrap stay members of the dialog.
    root.AddCell(new CWidgetLayoutCell(m_messageHost, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);

    CLayoutOptions spanning;
    // 1.0 asks for the full inner width, so the list is as wide as the content allows, whatever
    // its texts need.
    spanning.SetRelativeWidth(1.0f);
    root.AddCell(new CWidgetLayoutCell(m_list, 0, 0, 0, Layout::kLayoutVertical), spanning, true);

    // An empty group of zero size, standing between the list and the button row as a spacer.
    root.AddCell(new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);

    // The unique_ptr holds the row while it is being filled; release() below passes it to the root
    // cell.
    auto buttons = std::make_unique<CGroupLayoutCell>(0, 0, 0, 0, 10, Layout::kLayoutHorizontal);
    buttons->AddCell(new CWidgetLayoutCell(m_ok, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);
    buttons->AddCell(new CWidgetLayoutCell(m_cancel, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);
    CLayoutOptions right;
    right.SetHAlign(Core::Align::kHAlignRight);
    right.SetVAlign(Core::Align::kVAlignCenter);
    root.AddCell(buttons.release(), right, true);

    root.SetFitWidth(true);
    root.SetFitHeight(true);
    root.UpdateSize();
    root.Place(Core::C2DPoint(0, 0), Core::C2DPoint(0, 0));
}

void CDropDownDialog::OnOk()
{
    m_confirmed = true;
    // Read before Destroy, while the native list still exists.
    m_selected = m_list.GetSelectedItem();
    Destroy();
}

void CDropDownDialog::OnCancel()
{
    m_confirmed = false;
    m_selected = m_list.GetSelectedItem();
    Destroy();
}

bool CDropDownDialog::Run(int& selectedIndex)
{
    // Stays -1 unless a button handler runs. Picking the third item and pressing Ok gives 2 and
    // true.
    m_selected = -1;
    RunModal();
    selectedIndex = m_selected;
    return m_confirmed;
}

} // namespace Velto::GUI::Dialogs
