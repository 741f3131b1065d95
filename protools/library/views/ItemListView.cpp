/*
 * Builds a tree of views from the bytes of a dialog's item list and scrolls that tree.
 * CDialogView::Initialize takes the size and the item list ID from the dialog record, then
 * CItemListView::Initialize loads the list and BuildItemViews walks it item by item. Control and
 * text items are first tried as layout descriptions and become standard views if that fails.
 * Attach connects the list to scroll controls found by ID, and Detach breaks those links again.
 */
#include "protools/library/views/ItemListView.h"

#include <string>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/MacControlViews.h"
#include "protools/library/views/PictureView.h"
#include "protools/library/views/StaticTextView.h"
#include "protools/library/views/ViewServices.h"

namespace
{

// Four bytes that are not read here, the rectangle at 4, the type byte at 12 and the data length
// at 13; the data follows.
constexpr std::size_t kItemHeader = 14;

SInt16 Big16(const std::uint8_t* at)
{
    // Resource data is big-endian, so the value is built from bytes whatever the host's order:
    // 0xFF, 0xFE gives -2.
    return static_cast<SInt16>((at[0] << 8) | at[1]);
}

Rect ItemRect(const std::uint8_t* item)
{
    return {Big16(item + 4), Big16(item + 6), Big16(item + 8), Big16(item + 10)};
}

std::string ItemText(const std::uint8_t* item)
{
    // The length byte allows up to 255 characters; BuildItemViews has checked that they lie within
    // the list before an item gets here.
    return std::string(reinterpret_cast<const char*>(item + kItemHeader), item[13]);
}

// The 16-bit resource ID that starts the item's data; -1 when the data is too short for one.
SInt16 ItemResourceID(const std::uint8_t* item)
{
    return item[13] >= 2 ? Big16(item + kItemHeader) : SInt16{-1};
}

// A resource loaded and detached with the plug-in's resource file current; null when missing.
Handle LoadDetached(ResType type, SInt16 id)
{
    CViewResourceScope resources;
    Handle h = Get1Resource(type, id);
    if (h != nullptr)
    {
        // Once detached, the handle belongs to the caller, who must release it with DisposeHandle.
        DetachResource(h);
    }
    return h;
}

} // namespace

CPlugInView* CreateViewFromItem(const std::uint8_t* item, bool& handled)
{
    ThrowIfNull(item);
    LayoutReader reader;
    reader.item = item;
    handled = ReadLayoutDescription(reader);
    if (!handled)
    {
        return nullptr;
    }
    const LayoutToken* viewClass = reader.current->next;
    LayoutViewCreator creator = viewClass->Creator();
    // An unknown class throws outside the try below, so it reaches the caller; a view that refuses
    // its arguments merely sets handled to false.
    ThrowIfNil(reinterpret_cast<const void*>(creator));
    CCustomView* view = ThrowIfNull(creator());
    // State and rectangle are set before ReadLayout, so a view can rely on them while it reads its
    // arguments. The top bit of the type byte means disabled.
    view->SetEnabled((item[12] & 0x80) == 0);
    view->SetRect(ItemRect(item));
    view->SetDialogItem(item);
    reader.current = viewClass->next->List();
    try
    {
        view->ReadLayout(reader);
    }
    catch (const CDAEError&)
    {
        delete view;
        // Tells the caller to fall back to the standard view for the item.
        handled = false;
        return nullptr;
    }
    return view;
}

CPlugInView* MakeControlItemView(const std::uint8_t* item)
{
    bool handled = false;
    if (CPlugInView* view = CreateViewFromItem(item, handled))
    {
        return view;
    }
    const std::string title = ItemText(item);
    // The two low bits of the type byte choose the kind of control. For the last kind, 3, the data
    // holds a resource ID instead of a title.
    switch (item[12] & 3)
    {
    case 0:
    {
        auto* view = new CButtonView;
        view->SetTitle(title);
        return view;
    }
    case 1:
    {
        auto* view = new CCheckBoxView;
        view->SetTitle(title);
        return view;
    }
    case 2:
    {
        auto* view = new CRadioButtonView;
        view->SetTitle(title);
        return view;
    }
    default:
    {
        auto* view = new CResControlView;
        view->SetTitle(std::string());
        view->SetResourceID(ItemResourceID(item));
        return view;
    }
    }
}

CPlugInView* MakeTextItemView(const std::uint8_t* item)
{
    bool handled = false;
    if (CPlugInView* view = CreateViewFromItem(item, handled))
    {
        return view;
    }
    auto* view = new CStaticTextView;
    view->SetText(ItemText(item));
    return view;
}

void BuildItemViews(CItemListView& list, const std::uint8_t* items, std::size_t size)
{
    ThrowIfFalse(items != nullptr && size >= 2);
    // The list stores its item count less one, so a stored 4 means five items. The detour through
    // UInt16 keeps large counts from turning negative.
    const std::size_t count = static_cast<std::size_t>(static_cast<UInt16>(Big16(items))) + 1;
    std::size_t at = 2;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The item's header and its data must lie within the list.
        ThrowIfFalse(at + kItemHeader <= size);
        const std::uint8_t* item = items + at;
        // Needs the check above first, because the length byte is itself part of the header.
        ThrowIfFalse(at + kItemHeader + item[13] <= size);
        CPlugInView* view = nullptr;
        // Bits 2 to 6 hold the item type, between the control kind and the disabled flag. The byte
        // 0x84 is thus type 1, a control, of kind 0, a button, and disabled.
        switch ((item[12] >> 2) & 0x1F)
        {
        case 0:
            view = new CPlugInView;
            break;
        case 1:
            view = MakeControlItemView(item);
            break;
        // Static and editable text items both end up as static text unless a layout description
        // names another view.
        case 2:
        case 4:
            view = MakeTextItemView(item);
            break;
        case 8:
        {
            auto* icon = new CIconView;
            icon->SetIconID(ItemResourceID(item));
            view = icon;
            break;
        }
        case 16:
        {
            auto* picture = new CPictureView;
            try
            {
                picture->SetPicture(0, ItemResourceID(item));
            }
            catch (...)
            {
                // The picture is not in the list yet, so nothing else would free it.
                delete picture;
                throw;
            }
            view = picture;
            break;
        }
        default:
            ThrowIfFalse(false);
        }
        ThrowIfNull(view);
        view->SetEnabled((item[12] & 0x80) == 0);
        // Also applies to views made from layout descriptions, so the item's flag and rectangle
        // have the last word over what ReadLayout set.
        view->SetRect(ItemRect(item));
        list.AddSubView(view, true);
        view->Open();
        // Items start at even offsets, so odd data is followed by a pad byte: 5 bytes of data
        // advance by 14 + 5 + 1 = 20.
        at += kItemHeader + item[13] + (item[13] & 1);
    }
    const Rect r = list.GetRect();
    for (CPlugInView* sub = list.GetFirstSubView(); sub != nullptr; sub = sub->GetNextSibling())
    {
        // Item rectangles are relative to the dialog's corner. With the list at left 10 and top
        // 20, an item at 5, 5 is moved to 15, 25.
        sub->MoveBy(r.left, r.top);
    }
}

// ---- CItemListView ----

void CItemListView::ScrollBy(SInt16 dh, SInt16 dv)
{
    Rect visible;
    GetVisibleRect(visible);
    RgnHandle update = ThrowIfNull(NewRgn());
    RGBColor saved;
    ::GetBackColor(&saved);
    RGBColor back;
    GetBackColor(back);
    RGBBackColor(&back);
    BeginBackPattern();
    // Moves the pixels and fills the uncovered area with the port's background, which is why
    // colour and pattern are set beforehand.
    ScrollRect(&visible, dh, dv, update);
    for (CPlugInView* sub = GetFirstSubView(); sub != nullptr; sub = sub->GetNextSibling())
    {
        // The pixels have already moved; the coordinates must follow before the uncovered part is
        // drawn, or the items would appear in their old places.
        sub->OffsetBy(dh, dv);
    }
    Rect bounds;
    GetRegionBounds(update, &bounds);
    if (!EmptyRect(&bounds))
    {
        Draw(bounds);
    }
    DisposeRgn(update);
    EndBackPattern();
    RGBBackColor(&saved);
}

void CItemListView::GetContentBounds(Rect& bounds)
{
    bounds = {};
    CPlugInView* sub = GetFirstSubView();
    if (sub == nullptr)
    {
        return;
    }
    // Starts from the first item so that the zero rectangle, the result for an empty list, does
    // not pull the origin into the union.
    bounds = sub->GetRect();
    for (sub = sub->GetNextSibling(); sub != nullptr; sub = sub->GetNextSibling())
    {
        const Rect r = sub->GetRect();
        UnionRect(&bounds, &r, &bounds);
    }
}

void CItemListView::Draw(const Rect& rect)
{
    CFocusScope focus(*this, &rect);
    CCustomView::Draw(rect);
}

void CItemListView::Initialize()
{
    Handle items = m_itemListID != -1 ? LoadDetached(FourCC("DITL"), m_itemListID) : nullptr;
    // An ID of -1 means that no list was set, and it fails here just as a missing resource does.
    ThrowIfNull(items);
    // BuildItemViews keeps raw pointers into the block while it allocates views, and an unlocked
    // block could move meanwhile.
    HLock(items);
    try
    {
        BuildItemViews(*this, reinterpret_cast<const std::uint8_t*>(*items),
                       static_cast<std::size_t>(GetHandleSize(items)));
    }
    catch (...)
    {
        HUnlock(items);
        DisposeHandle(items);
        throw;
    }
    HUnlock(items);
    DisposeHandle(items);
    CCustomView::Initialize();
}

namespace
{

CScrollControlView* FindScroll(CPlugInView& from, OSType id)
{
    // Searches outward, so the nearest ancestor that holds the ID wins. The search ends at that
    // first match even if its class is wrong, and the result is then null.
    for (CPlugInView* ancestor = from.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        if (CPlugInView* found = ancestor->FindSubView(id))
        {
            // Another class under that ID cannot scroll the list.
            return dynamic_cast<CScrollControlView*>(found);
        }
    }
    return nullptr;
}

} // namespace

void CItemListView::Attach()
{
    m_hScroll = FindScroll(*this, m_hScrollID);
    if (m_hScroll != nullptr)
    {
        // Axis 1 is horizontal and axis 2 vertical. A control that was not found stays null, and
        // the list just goes unconnected on that axis.
        m_hScroll->SetTarget(this, 1);
    }
    m_vScroll = FindScroll(*this, m_vScrollID);
    if (m_vScroll != nullptr)
    {
        m_vScroll->SetTarget(this, 2);
    }
    CCustomView::Attach();
}

void CItemListView::Detach()
{
    if (m_hScroll != nullptr)
    {
        // Leaves the scroll control without a pointer to a list that may soon be gone.
        m_hScroll->SetTarget(nullptr, 1);
    }
    if (m_vScroll != nullptr)
    {
        m_vScroll->SetTarget(nullptr, 2);
    }
    CCustomView::Detach();
}

void CItemListView::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    const LayoutToken* element = ThrowIfNull(TakeLayoutArguments(reader));
    ThrowIfFalse(element->kind == kLayoutInteger);
    m_itemListID = static_cast<SInt16>(element->Integer());
    element = element->next;
    // The scroll control IDs are optional but come as a pair, horizontal first; a single one or a
    // third element is rejected.
    if (element != nullptr)
    {
        ThrowIfFalse(element->kind == kLayoutFourCharCode);
        const LayoutToken* vertical = ThrowIfNull(element->next);
        ThrowIfFalse(vertical->kind == kLayoutFourCharCode && vertical->next == nullptr);
        m_hScrollID = element->FourCharCode();
        m_vScrollID = vertical->FourCharCode();
    }
}

// ---- CDialogView ----

CDialogView::~CDialogView()
{
    if (m_backPattern != nullptr)
    {
        DisposePixPat(m_backPattern);
    }
}

void CDialogView::SetPort(GrafPtr port)
{
    if (port != nullptr)
    {
        GrafPtr saved;
        ::GetPort(&saved);
        ::SetPort(port);
        // Loaded once, with the new port current, and kept across later port changes.
        // SetBackPatternID therefore has to be called before the first port is set.
        if (m_backPattern == nullptr)
        {
            CViewResourceScope resources;
            m_backPattern = LoadPixPat(m_backPatternID);
        }
        ::SetPort(saved);
    }
    CItemListView::SetPort(port);
}

PixPatHandle CDialogView::GetBackPattern()
{
    return m_backPattern;
}

void CDialogView::Initialize()
{
    Handle dialog = ThrowIfNull(LoadDetached(FourCC("DLOG"), m_dialogID));
    // The record holds the window rectangle and, at offset 18, the item list's ID.
    if (GetHandleSize(dialog) < 20)
    {
        DisposeHandle(dialog);
        ThrowIfFalse(false);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*dialog);
    const Rect window{Big16(bytes), Big16(bytes + 2), Big16(bytes + 4), Big16(bytes + 6)};
    // The record's rectangle places the window on the screen, while the view starts at its own
    // origin: top 40, left 60, bottom 240, right 360 becomes 200 high and 300 wide.
    m_rect = {0, 0, static_cast<SInt16>(window.bottom - window.top),
              static_cast<SInt16>(window.right - window.left)};
    SetEnabled(false);
    // Has to be read before the handle is disposed, since bytes points into it, and set before the
    // base Initialize, which loads the list by this ID.
    m_itemListID = Big16(bytes + 18);
    DisposeHandle(dialog);
    CItemListView::Initialize();
}
