#pragma once

// The native drop-down list: a Cocoa widget over an NSPopUpButton holding text items, one
// selected. Only a choice of the user reaches the events handler the derived class supplies; the
// items live in the pop-up button's menu alone.
//
// Main thread only.

#include <memory>

#include "core/Command.h"
#include "gui/mac/Widget.h"

class NSPopUpButton;

namespace Velto::Graphics
{
class IFont;
}

class IDropDownListEventsHandler
{
public:
    virtual void OnSelectionStart() = 0;
    virtual void OnItemSelected(int index) = 0;
    virtual void OnSelectionEnd() = 0;
    virtual ~IDropDownListEventsHandler() = default;
};

namespace Velto::GUI::Widgets
{

class CDropDownListWidgetBase : public CWidget
{
public:
    CDropDownListWidgetBase();
    ~CDropDownListWidgetBase() override;

    int ReserveItems(int count, int longestTextLength);
    // The index of the new item, -1 when the list did not grow (no view yet).
    int AddItem(const char* text);
    int InsertItem(int index, const char* text);
    int GetItemsCount() const;
    void RemoveItem(int index);
    void RemoveAllItems();
    // Shows the item as selected without telling the handler.
    void SelectItem(int index);
    int GetSelectedItem() const;
    // Keeps a copy of the font.
    void SetFont(const Graphics::IFont& font);
    Graphics::IFont* GetFont() { return m_font.get(); }
    const Graphics::IFont* GetFont() const { return m_font.get(); }

    virtual IDropDownListEventsHandler& GetEventsHandler() = 0;

protected:
    bool CreateNative(IWidget& parent) override;

private:
    NSPopUpButton* GetPopUp() const;
    void OnSelection(int index);

    Core::TArgCommand<CDropDownListWidgetBase, int> m_selectionCommand{this,
                                                                       &CDropDownListWidgetBase::OnSelection};
    NSObject* m_itemTarget = nullptr;
    std::unique_ptr<Graphics::IFont> m_font;
};

} // namespace Velto::GUI::Widgets
