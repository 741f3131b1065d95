#pragma once

// Views built from classic dialog resources: a 'DLOG' gives the dialog's size and the ID of its
// 'DITL' item list; each item becomes a view, or the view its layout description names. Item
// lists are untrusted: every item is read within the bounds of the list's handle.

#include <cstddef>

#include "protools/library/views/CustomView.h"

class CScrollControlView;

class CItemListView : public CCustomView
{
public:
    virtual void ScrollBy(SInt16 dh, SInt16 dv);
    virtual void GetContentBounds(Rect& bounds);

    void Draw(const Rect& rect) override;
    void Initialize() override;
    void Attach() override;
    void Detach() override;
    void ReadLayout(LayoutReader& reader) override;

    SInt16 GetItemListID() const { return m_itemListID; }
    void SetItemListID(SInt16 id) { m_itemListID = id; }

protected:
    SInt16 m_itemListID = -1;
    OSType m_hScrollID = FourCC("NONE");
    OSType m_vScrollID = FourCC("NONE");
    CScrollControlView* m_hScroll = nullptr;
    CScrollControlView* m_vScroll = nullptr;
};

class CDialogView : public CItemListView
{
public:
    ~CDialogView() override;

    virtual SInt16 GetDialogID() { return m_dialogID; }
    virtual void SetDialogID(SInt16 id) { m_dialogID = id; }
    virtual SInt16 GetBackPatternID() { return m_backPatternID; }
    virtual void SetBackPatternID(SInt16 id) { m_backPatternID = id; }

    void SetPort(GrafPtr port) override;
    PixPatHandle GetBackPattern() override;
    void Initialize() override;

private:
    SInt16 m_dialogID = 1;
    SInt16 m_backPatternID = 1000;
    PixPatHandle m_backPattern = nullptr;
};

// The view a layout description in the item's text names, configured from it; null (handled
// false) when the text is no description or the view refuses it.
CPlugInView* CreateViewFromItem(const std::uint8_t* item, bool& handled);
CPlugInView* MakeControlItemView(const std::uint8_t* item);
CPlugInView* MakeTextItemView(const std::uint8_t* item);
// Builds the views of a 'DITL' of `size` bytes into the list view.
void BuildItemViews(CItemListView& list, const std::uint8_t* items, std::size_t size);
