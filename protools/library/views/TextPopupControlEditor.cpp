/*
 * Draws the current step's value text on a plate and runs a pop-up menu listing the text of each
 * step. TrackMouse hands over to PopUpMenuSelect, and during that call the menu code asks this
 * editor to measure, place, draw and track the list. Menu items count from 1 and steps from 0, so
 * the code shifts by one wherever the two meet. GetMenuSize has to run before items are placed,
 * because it sets m_itemHeight; PlaceMenu then fills m_itemsRect and m_frameRect, which drawing,
 * scrolling and hit testing share.
 */
#include "protools/library/views/TextPopupControlEditor.h"

#include <algorithm>

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"

namespace
{

const RGBColor kMenuBack{0xF5F5, 0xF7F7, 0xFBFB};
const RGBColor kMenuText{0, 0, 0};

// PlaceMenu uses this to see that m_screenRect, which starts out all zero, has not been filled
// yet.
bool IsEmptyRect(const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

} // namespace

Rect CTextPopupControlEditor::GetBoxRect()
{
    Rect r = m_rect;
    InsetRect(&r, 1, 1);
    // The bottom gives up one pixel more than the other sides: a view from 0 to 20 gets a box from
    // 1 to 18.
    r.bottom = S16(r.bottom - 1);
    return r;
}

RGBColor CTextPopupControlEditor::GetTextColor()
{
    RGBColor color;
    GetForeColor(color);
    return color;
}

// Fills text with a Pascal string, length byte first, so the buffer must hold maxLength + 1 bytes.
// Without a control view the result is the empty string.
void CTextPopupControlEditor::ItemText(SInt16 index, unsigned char* text, SInt32 maxLength)
{
    text[0] = 0;
    if (m_controlView != nullptr)
    {
        m_controlView->GetValueString(StepToValue(index - 1), text, maxLength);
        // Holds the length byte to the limit even if the control view reports a longer text; a
        // negative limit counts as 0.
        text[0] = static_cast<unsigned char>(std::min<SInt32>(text[0], std::max<SInt32>(maxLength, 0)));
    }
}

// Serves both the plate (inBox) and the menu entries. The port's font, size, face and mode are
// saved first and put back at the end, so the caller's text settings survive.
void CTextPopupControlEditor::DrawItem(SInt16 index, const Rect& rect, bool inBox)
{
    GrafPtr port = nullptr;
    ::GetPort(&port);
    const SInt16 savedSize = GetPortTextSize(port);
    const SInt16 savedFace = GetPortTextFace(port);
    const SInt16 savedFont = GetPortTextFont(port);
    const SInt16 savedMode = GetPortTextMode(port);
    TextSize(m_size);
    TextFont(m_font);
    TextMode(srcOr);
    TextFace(inBox ? m_boxFace : SInt16{0});
    // Leaves three pixels on either side: a rectangle 100 wide has 94 for text.
    const SInt16 available = S16(rect.right - rect.left - 6);
    unsigned char text[256];
    SInt32 maxLength = 255;
    ItemText(index, text, maxLength);
    // Text that is too wide is fetched again with a smaller limit, which lets the control view
    // build a shorter form. The loop ends at a limit of 1 even if that is still too wide.
    while (StringWidth(text) > available && maxLength > 1)
    {
        ItemText(index, text, --maxLength);
    }
    const SInt16 free = S16(available - StringWidth(text));
    SInt16 left = S16(rect.left + 3);
    if (inBox)
    {
        // In the box, 1 aligns right, 2 left and other values centre. With 34 pixels free, the
        // text starts 37, 3 or 20 pixels from the left edge.
        if (m_boxAlignment == 1)
        {
            left = S16(left + free);
        }
        else if (m_boxAlignment != 2)
        {
            left = S16(left + free / 2);
        }
    }
    else
    {
        // Menu entries must clear their old pixels, since highlighting repaints them in place. The
        // box is not erased because DrawContents has just drawn the plate under it.
        EraseRect(&rect);
    }
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 baseline = S16(rect.bottom - info.descent - 1);
    ::MoveTo(left, baseline);
    DrawString(text);
    // Drawing the text again one pixel to the right thickens it, which marks the step last
    // recorded by ValueChanged.
    if (!inBox && index - 1 == m_shownIndex)
    {
        ::MoveTo(S16(left + 1), baseline);
        DrawString(text);
    }
    TextMode(savedMode);
    TextFont(savedFont);
    TextFace(savedFace);
    TextSize(savedSize);
}

void CTextPopupControlEditor::GetItemSize(SInt16 index, SInt16& width, SInt16& height)
{
    TextFont(m_font);
    TextSize(m_size);
    FontInfo info;
    GetFontInfo(&info);
    // Height depends on the font alone, not on the item, and EntryRect relies on this equal
    // spacing. Ascent 9 and descent 2 give 15.
    height = S16(info.ascent + info.descent + 4);
    unsigned char text[256];
    ItemText(index, text, 255);
    // Measured in bold so that the thickened current entry also fits.
    TextFace(bold);
    width = S16(StringWidth(text) + 14);
    TextFace(normal);
}

void CTextPopupControlEditor::GetMenuSize(Point& size)
{
    size = {};
    for (SInt16 i = 1; i <= GetNumSteps(); ++i)
    {
        SInt16 width = 0;
        SInt16 height = 0;
        GetItemSize(i, width, height);
        // Kept as a side effect for GetPopupRect, EntryRect and the hit test in MenuMessage.
        m_itemHeight = height;
        size.v = S16(size.v + height);
        size.h = std::max(size.h, width);
    }
}

void CTextPopupControlEditor::GetPopupRect(Rect& rect, Point where, SInt16& fit)
{
    Point size;
    GetMenuSize(size);
    rect.top = where.v;
    rect.left = S16(where.h + 10);
    // Puts the current entry under the pointer. With entries 15 high and step 2, the top goes 10 +
    // 30 = 40 pixels above the pointer, which is then 10 pixels into the third entry.
    rect.top = S16(rect.top - ((2 * m_itemHeight) / 3 + GetStepIndex() * m_itemHeight));
    rect.bottom = S16(rect.top + size.v);
    rect.right = S16(rect.left + size.h + 2);
    fit = 3;
}

// Swaps the port's two colours around DrawItem, whose erase then fills the entry with the former
// text colour.
void CTextPopupControlEditor::DrawHilitedItem(SInt16 index, const Rect& rect, bool)
{
    RGBColor fore;
    RGBColor back;
    ::GetForeColor(&fore);
    ::GetBackColor(&back);
    RGBForeColor(&back);
    RGBBackColor(&fore);
    DrawItem(index, rect, false);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

// Index counts from 1: with the list's top at 100 and entries 15 high, item 3 spans 130 to 145.
// The result can lie outside the visible frame when the list is scrolled.
Rect CTextPopupControlEditor::EntryRect(SInt16 index) const
{
    const SInt16 top = S16(m_itemsRect.top + (index - 1) * m_itemHeight);
    return {top, m_itemsRect.left, S16(top + m_itemHeight), m_itemsRect.right};
}

void CTextPopupControlEditor::PlaceMenu(Rect& menuRect, Point where)
{
    Rect rect;
    SInt16 fit = 0;
    GetPopupRect(rect, where, fit);
    // The desktop bounds are fetched once and reused for later menus. They enclose all screens
    // together.
    if (IsEmptyRect(m_screenRect))
    {
        GetRegionBounds(GetGrayRgn(), &m_screenRect);
    }
    Rect screen = m_screenRect;
    InsetRect(&screen, 5, 5);
    // Shifts a rectangle back inside the screen, but only along a direction in which it fits; an
    // oversized one keeps its position there. If the right limit is 595, a right edge at 620 moves
    // 25 to the left.
    auto push = [&screen](Rect r)
    {
        if (r.right - r.left <= screen.right - screen.left)
        {
            if (r.left < screen.left)
            {
                OffsetRect(&r, S16(screen.left - r.left), 0);
            }
            else if (r.right > screen.right)
            {
                OffsetRect(&r, S16(screen.right - r.right), 0);
            }
        }
        if (r.bottom - r.top <= screen.bottom - screen.top)
        {
            if (r.top < screen.top)
            {
                OffsetRect(&r, 0, S16(screen.top - r.top));
            }
            else if (r.bottom > screen.bottom)
            {
                OffsetRect(&r, 0, S16(screen.bottom - r.bottom));
            }
        }
        return r;
    };
    rect = push(rect);
    Rect frame;
    if (!SectRect(&rect, &screen, &frame))
    {
        frame = push(rect);
    }
    const SInt16 rectHeight = S16(rect.bottom - rect.top);
    const SInt16 toBottom = S16(screen.bottom - frame.top);
    // After the shift above, only a list taller than the screen can pass this test, when its
    // visible part starts near the bottom. With limits 5 and 595 and a frame top of 500, 95 pixels
    // remain, so list and frame move up by 590 / 4 = 147.
    if (frame.bottom - frame.top <= rectHeight && toBottom < screen.bottom / 4 && toBottom < rectHeight)
    {
        const SInt16 d = std::min(rectHeight, S16((screen.bottom - screen.top) / 4));
        rect.top = S16(rect.top - d);
        rect.bottom = S16(rect.bottom - d);
        frame.top = S16(frame.top - d);
        frame.bottom = std::min(frame.bottom, screen.bottom);
    }
    if (frame.right - frame.left <= rect.right - rect.left)
    {
        const SInt16 width = S16(rect.right - rect.left);
        if (screen.left < frame.left)
        {
            frame.left = S16(frame.right - width);
        }
        else if (screen.right > frame.right)
        {
            frame.right = S16(frame.left + width);
        }
    }
    SectRect(&frame, &screen, &frame);
    if (!PtInRect(where, &frame) && where.v >= frame.bottom)
    {
        const SInt16 e = S16(where.v - frame.bottom);
        OffsetRect(&rect, 0, S16(-(e + 12)));
        if (frame.top - (e + 12) > screen.top)
        {
            OffsetRect(&frame, 0, S16(-(e + 12)));
        }
    }
    // The items rectangle covers the whole list and may reach past the frame, which is the visible
    // window onto it.
    m_itemsRect = rect;
    m_frameRect = frame;
    ComputeArrows(m_itemsRect);
    menuRect = frame;
}

void CTextPopupControlEditor::DrawMenu(const Rect&)
{
    GrafPtr port = nullptr;
    ::GetPort(&port);
    if (port != nullptr)
    {
        Rect overlay{S16(m_frameRect.top - 1), S16(m_frameRect.left - 1), S16(m_frameRect.bottom + 2),
                     S16(m_frameRect.right + 2)};
        SetOverlay(port, &overlay);
    }
    RGBColor fore;
    RGBColor back;
    ::GetForeColor(&fore);
    ::GetBackColor(&back);
    RGBBackColor(&kMenuBack);
    RGBForeColor(&kMenuText);
    DrawArrowStrips();
    // The update region doubles as storage for the old clip, so what ScrollRect left in it is lost
    // from here on.
    GetClip(m_updateRgn);
    // Keeps partly visible entries from painting over the arrow strips.
    ClipRect(&m_clipRect);
    for (SInt16 i = 1; i <= GetNumSteps(); ++i)
    {
        const Rect entry = EntryRect(i);
        if (RectsMeet(entry, m_clipRect))
        {
            DrawItem(i, entry, false);
        }
    }
    SetClip(m_updateRgn);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

// Scrolls one step if the pointer is beyond the entries on a side with hidden ones, and returns
// whether it did.
bool CTextPopupControlEditor::AutoScroll(Point point)
{
    Rect area = m_frameRect;
    // On a side whose arrow bit is set, the area reaches to the screen edge, so dragging past the
    // frame goes on scrolling.
    if ((m_arrows & 2) != 0)
    {
        area.top = m_screenRect.top;
    }
    if ((m_arrows & 1) != 0)
    {
        area.bottom = m_screenRect.bottom;
    }
    if ((m_arrows & 8) != 0)
    {
        area.left = m_screenRect.left;
    }
    if ((m_arrows & 4) != 0)
    {
        area.right = m_screenRect.right;
    }
    if (!PtInRect(point, &area))
    {
        return false;
    }
    SInt16 dv = 0;
    SInt16 dh = 0;
    bool slow = false;
    if (point.v < m_clipRect.top)
    {
        // Moves by what is still hidden, at most 16: with 30 pixels hidden above, successive calls
        // scroll 16, then 14, then 0.
        dv = std::min<SInt16>(S16(m_frameRect.top - m_itemsRect.top), 16);
        // Within the arrow strip's depth scrolling is slowed; farther out it runs without the
        // pause.
        slow = point.v >= m_clipRect.top - kArrowDepth;
    }
    else if (point.v >= m_clipRect.bottom)
    {
        dv = std::max<SInt16>(S16(-(m_itemsRect.bottom - m_frameRect.bottom)), -16);
        slow = point.v < m_clipRect.bottom + kArrowDepth;
    }
    if (point.h < m_clipRect.left)
    {
        dh = std::min<SInt16>(S16(m_frameRect.left - m_itemsRect.left), 16);
        slow = slow || point.h >= m_clipRect.left - kArrowDepth;
    }
    else if (point.h >= m_clipRect.right)
    {
        dh = std::max<SInt16>(S16(-(m_itemsRect.right - m_frameRect.right)), -16);
        slow = slow || point.h < m_clipRect.right + kArrowDepth;
    }
    if (dh <= 0 && dv <= 0 && dh >= 0 && dv >= 0)
    {
        return false;
    }
    ScrollMenu(dh, dv, slow);
    return true;
}

void CTextPopupControlEditor::ScrollMenu(SInt16 dh, SInt16 dv, bool slow)
{
    RGBColor back;
    ::GetBackColor(&back);
    // ScrollRect fills the uncovered part with the background colour, so the menu's must be set
    // first.
    RGBBackColor(&kMenuBack);
    ScrollRect(&m_clipRect, dh, dv, m_updateRgn);
    RGBBackColor(&back);
    // The list must move by the same amount as the pixels, or entries would be drawn and hit in
    // the wrong place.
    OffsetRect(&m_itemsRect, dh, dv);
    ComputeArrows(m_itemsRect);
    Rect bounds;
    GetRegionBounds(m_updateRgn, &bounds);
    DrawMenu(m_frameRect);
    if (slow)
    {
        // Ten ticks, about a sixth of a second.
        Delay(10, nullptr);
    }
}

void CTextPopupControlEditor::MenuMessage(SInt16 message, Point hitPoint, SInt16* whichItem)
{
    switch (message)
    {
    case kMenuThemeSavvyMsg:
        *whichItem = kThemeSavvyMenuResponse;
        break;
    case kMenuFindItemMsg:
    {
        SInt16 found = 0;
        // Scrolling comes first, and while it lasts no item is reported. Otherwise a pointer 31
        // pixels below the list's top, with entries 15 high, gives 31 / 15 + 1 = 3.
        if (!AutoScroll(hitPoint) && PtInRect(hitPoint, &m_itemsRect) &&
            m_itemHeight > 0)
        {
            found = S16((hitPoint.v - m_itemsRect.top) / m_itemHeight + 1);
        }
        *whichItem = found;
        if (m_controlView != nullptr)
        {
            // PopUpMenuSelect does not return until tracking ends, so the control view gets its
            // idle time from here.
            m_controlView->Idle(0);
        }
        break;
    }
    case kMenuHiliteItemMsg:
    {
        // For this message the pointer carries the previous and new item rather than a single
        // result.
        auto* data = reinterpret_cast<HiliteMenuItemData*>(whichItem);
        if (data->previousItem == data->newItem)
        {
            break;
        }
        RGBColor fore;
        RGBColor back;
        ::GetForeColor(&fore);
        ::GetBackColor(&back);
        RGBForeColor(&kMenuText);
        RGBBackColor(&kMenuBack);
        // Only entries wholly inside the clip rectangle are repainted, because no clip is set here
        // as it is in DrawMenu.
        auto inside = [this](const Rect& r) { return RectContains(m_clipRect, r); };
        if (data->previousItem != 0)
        {
            const Rect old = EntryRect(static_cast<SInt16>(data->previousItem));
            if (inside(old))
            {
                DrawItem(static_cast<SInt16>(data->previousItem), old, false);
            }
        }
        if (data->newItem != 0)
        {
            const Rect now = EntryRect(static_cast<SInt16>(data->newItem));
            if (inside(now))
            {
                DrawHilitedItem(static_cast<SInt16>(data->newItem), now, false);
            }
        }
        RGBForeColor(&fore);
        RGBBackColor(&back);
        break;
    }
    default:
        break;
    }
}

void CTextPopupControlEditor::TrackMouse(const EventRecord& event, bool synthetic)
{
    if (!TakesMenuClick(event, synthetic))
    {
        return;
    }
    // The editor can be destroyed while the menu is tracking; the token outlives it and tells
    // whether members may still be touched.
    const LifeToken alive = GetLifeToken();
    SetPressed(true);
    // Position -1 adds the menu to the list used for pop-ups without showing it in the menu bar.
    InsertMenu(m_menu, -1);
    const SSavedMenuFont savedFont = UseMenuFont();
    CalcMenuSize(m_menu);
    Point where = event.where;
    LocalToGlobal(&where);
    const SInt32 result = PopUpMenuSelect(m_menu, where.v, where.h, S16(GetStepIndex() + 1));
    if (!*alive)
    {
        return;
    }
    RestoreMenuFont(savedFont);
    DeleteMenu(kMenuID);
    // The low word holds the chosen item and the high word the menu ID; item 0 means nothing was
    // chosen. Item 3 sets step 2, and choosing the current step again sets nothing.
    const SInt16 entry = S16(result & 0xFFFF);
    if ((result >> 16) == kMenuID && entry != 0 && entry - 1 != GetStepIndex())
    {
        SetStepIndex(entry - 1);
    }
    SetPressed(false);
    SetOverlay(nullptr, nullptr);
}

void CTextPopupControlEditor::DrawContents(const Rect& rect)
{
    RGBColor saved;
    ::GetForeColor(&saved);
    DrawPlate(rect);
    const Rect box = GetBoxRect();
    const RGBColor text = GetTextColor();
    RGBForeColor(&text);
    DrawItem(S16(GetStepIndex() + 1), box, true);
    RGBForeColor(&saved);
}

void CTextPopupControlEditor::ValueChanged()
{
    // A value change that stays within the same step needs no redraw.
    if (m_shownIndex != GetStepIndex())
    {
        Redraw(&m_rect);
    }
    m_shownIndex = S16(GetStepIndex());
}

// Only marks the view for drawing and leaves m_shownIndex alone, so a later ValueChanged still
// sees the difference.
void CTextPopupControlEditor::ValueInvalidated()
{
    if (m_shownIndex != GetStepIndex())
    {
        InvalidateView();
    }
}
