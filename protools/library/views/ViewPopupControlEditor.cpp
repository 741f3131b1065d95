/*
 * Pops up a whole panel of views in place of a list of menu items. ReadLayout supplies the panel's
 * dialog ID and the IDs of up to four editors in it, and Initialize then opens the panel and finds
 * them. While TrackMouse has the menu open, those editors are attached to this editor's control
 * view, and the pointer is passed to the panel as synthetic clicks. The value therefore changes
 * through the linked editors and not through a menu choice. The panel has a port only while it is
 * shown, and the drawing and click code tests for that.
 */
#include "protools/library/views/ViewPopupControlEditor.h"

#include <algorithm>

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/LayoutReader.h"

namespace
{

const RGBColor kDefaultFore{0x0000, 0x0000, 0x2222};

} // namespace

// The panel is owned here; the linked editors are its sub-views and are not deleted separately.
CViewPopupControlEditor::~CViewPopupControlEditor()
{
    delete m_panel;
}

// Must follow ReadLayout, whose IDs it uses. If opening the panel throws, the panel is deleted and
// m_panel stays unset.
void CViewPopupControlEditor::Initialize()
{
    auto* panel = ThrowIfNull(new CDialogView);
    panel->SetDialogID(m_dialogID);
    try
    {
        panel->Open();
    }
    catch (...)
    {
        delete panel;
        throw;
    }
    m_panel = panel;
    for (int i = 0; i < 4; ++i)
    {
        // The entry becomes null if the panel has no such view or the view is not a control
        // editor.
        m_linkedEditors[i] = dynamic_cast<CControlEditor*>(m_panel->FindSubView(m_linkedIDs[i]));
        if (m_linkedEditors[i] != nullptr && m_linkedEditors[i]->GetControlView() != nullptr)
        {
            // Takes the editor off the control view it was opened with; TrackMouse attaches it to
            // this one's while the menu is up.
            m_linkedEditors[i]->GetControlView()->RemoveEditor(m_linkedEditors[i]);
        }
    }
    CPlugInView::Initialize();
}

// Expects an integer dialog ID followed by at most four four-character codes. A fifth code or
// another kind of token throws before anything is stored for it.
void CViewPopupControlEditor::ReadLayout(LayoutReader& reader)
{
    CControlEditor::ReadLayout(reader);
    const LayoutToken* element = ThrowIfNull(TakeLayoutArguments(reader));
    ThrowIfFalse(element->kind == kLayoutInteger);
    m_dialogID = static_cast<SInt16>(element->Integer());
    int count = 0;
    for (element = element->next; element != nullptr; element = element->next)
    {
        ThrowIfFalse(count < 4 && element->kind == kLayoutFourCharCode);
        m_linkedIDs[count++] = element->FourCharCode();
    }
}

void CViewPopupControlEditor::GetMenuSize(Point& size)
{
    const Rect r = m_panel != nullptr ? m_panel->GetRect() : Rect{};
    // A Point takes the vertical part first, so the height leads.
    size = {S16(r.bottom - r.top), S16(r.right - r.left)};
}

void CViewPopupControlEditor::GetPopupRect(Rect& rect, Point where, SInt16& fit)
{
    rect.top = where.v;
    rect.left = where.h;
    if (m_linkedEditors[0] != nullptr && m_panel != nullptr)
    {
        const Point value = m_linkedEditors[0]->GetValuePoint();
        const Rect panel = m_panel->GetRect();
        // Places the panel so that the first linked editor's value point lies under the pointer.
        // With the pointer at 300, the panel's top at 0 and the value point at 40, the top becomes
        // 260.
        rect.top = S16(rect.top + panel.top - value.v);
        rect.left = S16(rect.left + panel.left - value.h);
    }
    Point size;
    GetMenuSize(size);
    rect.bottom = S16(rect.top + size.v);
    rect.right = S16(rect.left + size.h);
    // No fit bits, so PlaceMenu does not shift the panel away from the pointer just because part
    // of it is off the screen.
    fit = 0;
}

void CViewPopupControlEditor::PlaceMenu(Rect& menuRect, Point where)
{
    Rect rect;
    SInt16 fit = 0;
    GetPopupRect(rect, where, fit);
    Rect screen{};
    bool found = false;
    // Uses the one screen that holds the pointer, so the panel is not split between two; a pointer
    // on no screen throws.
    for (GDHandle device = GetDeviceList(); device != nullptr && !found; device = GetNextDevice(device))
    {
        if (PtInRect(where, &(*device)->gdRect))
        {
            screen = (*device)->gdRect;
            found = true;
        }
    }
    ThrowIfFalse(found);
    InsetRect(&screen, 5, 5);
    auto push = [&screen](Rect r, bool horizontal, bool vertical)
    {
        if (horizontal && r.right - r.left <= screen.right - screen.left)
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
        if (vertical && r.bottom - r.top <= screen.bottom - screen.top)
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
    // Bit 1 of fit allows horizontal shifting and bit 2 vertical.
    rect = push(rect, (fit & 1) != 0, (fit & 2) != 0);
    Rect frame;
    // A panel wholly off the screen is moved in both directions, whatever fit says.
    if (!SectRect(&rect, &screen, &frame))
    {
        rect = push(rect, true, true);
        SectRect(&rect, &screen, &frame);
    }
    // Grows a cut-off frame back to the panel's height, or the screen's if that is less, downwards
    // if there is room and otherwise upwards. For a panel from 500 to 700 and a lower limit of
    // 595, only 95 of 200 pixels fit below, so the frame's top moves to 395.
    if (rect.bottom - rect.top > frame.bottom - frame.top)
    {
        const SInt16 height = S16(std::min(rect.bottom - rect.top, screen.bottom - screen.top));
        if (screen.bottom - frame.top >= height)
        {
            frame.bottom = S16(frame.top + height);
        }
        else
        {
            frame.top = S16(frame.bottom - height);
        }
    }
    if (rect.right - rect.left > frame.right - frame.left)
    {
        const SInt16 width = S16(std::min(rect.right - rect.left, screen.right - screen.left));
        if (screen.right - frame.left >= width)
        {
            frame.right = S16(frame.left + width);
        }
        else
        {
            frame.left = S16(frame.right - width);
        }
    }
    m_contentRect = rect;
    m_frameRect = frame;
    ComputeArrows(m_contentRect);
    menuRect = frame;
}

void CViewPopupControlEditor::DrawMenu(const Rect& area)
{
    GrafPtr port = nullptr;
    ::GetPort(&port);
    if (m_panel == nullptr || port == nullptr)
    {
        return;
    }
    // The first drawing after the menu opens positions the panel and gives it the menu's port;
    // later moves come from ScrollMenu.
    if (m_panel->GetPort() == nullptr)
    {
        m_panel->MoveTo(m_contentRect.left, m_contentRect.top);
        m_panel->SetLimitRect(m_clipRect);
        m_panel->SetPort(port);
    }
    Rect overlay{S16(m_frameRect.top - 1), S16(m_frameRect.left - 1), S16(m_frameRect.bottom + 2),
                 S16(m_frameRect.right + 2)};
    SetOverlay(port, &overlay);
    DrawArrowStrips();
    RGBColor saved;
    ::GetForeColor(&saved);
    RGBForeColor(&kDefaultFore);
    m_panel->Redraw(&area);
    RGBForeColor(&saved);
}

bool CViewPopupControlEditor::AutoScroll(Point point)
{
    // Scrolling needs the pointer inside the frame, beyond the clip rectangle's edge.
    if (!PtInRect(point, &m_frameRect))
    {
        return false;
    }
    SInt16 dv = 0;
    SInt16 dh = 0;
    if (point.v < m_clipRect.top)
    {
        // At most 16 pixels, and less for the last step: content starting 6 pixels above the frame
        // scrolls by 6.
        dv = std::min<SInt16>(S16(m_frameRect.top - m_contentRect.top), 16);
    }
    else if (point.v >= m_clipRect.bottom)
    {
        dv = std::max<SInt16>(S16(-(m_contentRect.bottom - m_frameRect.bottom)), -16);
    }
    if (point.h < m_clipRect.left)
    {
        dh = std::min<SInt16>(S16(m_frameRect.left - m_contentRect.left), 16);
    }
    else if (point.h >= m_clipRect.right)
    {
        dh = std::max<SInt16>(S16(-(m_contentRect.right - m_frameRect.right)), -16);
    }
    if (dh == 0 && dv == 0)
    {
        return false;
    }
    ScrollMenu(dh, dv);
    return true;
}

void CViewPopupControlEditor::ScrollMenu(SInt16 dh, SInt16 dv)
{
    ScrollRect(&m_clipRect, dh, dv, m_updateRgn);
    OffsetRect(&m_contentRect, dh, dv);
    if (m_panel != nullptr)
    {
        // The panel's views must follow the moved pixels, or drawing and clicks would miss them.
        m_panel->OffsetBy(dh, dv);
    }
    const SInt16 oldArrows = m_arrows;
    ComputeArrows(m_contentRect);
    if (m_panel != nullptr)
    {
        m_panel->SetLimitRect(m_clipRect);
    }
    Rect bounds;
    // Read before DrawMenu, which redraws just this uncovered part unless the set of arrows has
    // changed; then the whole frame is redrawn.
    GetRegionBounds(m_updateRgn, &bounds);
    DrawMenu(oldArrows != m_arrows ? m_frameRect : bounds);
    // Four ticks, about a fifteenth of a second, limit the scrolling speed.
    Delay(4, nullptr);
}

void CViewPopupControlEditor::MenuMessage(SInt16 message, Point hitPoint, SInt16* whichItem)
{
    switch (message)
    {
    case kMenuFindItemMsg:
    {
        // The click below is sent whether or not this scrolled. Item 0 is reported in every case,
        // so the menu has nothing to highlight or choose.
        AutoScroll(hitPoint);
        *whichItem = 0;
        // Without a port the panel has not been placed yet and cannot take clicks.
        if (m_panel != nullptr && m_panel->GetPort() != nullptr)
        {
            EventRecord click{};
            click.what = 1;
            // Marks the event as made here and not by a real press. Each find message sends one,
            // so the linked editors follow the pointer.
            click.message = kSyntheticClickMark;
            click.when = TickCount();
            click.where = hitPoint;
            click.modifiers = 0x0080;
            RGBColor saved;
            ::GetForeColor(&saved);
            RGBForeColor(&kDefaultFore);
            m_panel->MouseDown(click);
            RGBForeColor(&saved);
        }
        if (m_controlView != nullptr)
        {
            m_controlView->Idle(0);
        }
        break;
    }
    default:
        break;
    }
}

void CViewPopupControlEditor::TrackMouse(const EventRecord& event, bool synthetic)
{
    if (!TakesMenuClick(event, synthetic))
    {
        return;
    }
    // As in the text pop-up, the editor may be gone when tracking returns, and then no member may
    // be used.
    const LifeToken alive = GetLifeToken();
    InsertMenu(m_menu, -1);
    const SSavedMenuFont savedFont = UseMenuFont();
    CalcMenuSize(m_menu);
    CControlView* control = m_controlView;
    if (control != nullptr)
    {
        // Attached before the menu opens, so that the panel's editors work on this control while
        // it is shown.
        for (CControlEditor* linked : m_linkedEditors)
        {
            control->AddEditor(linked);
        }
    }
    Point where = event.where;
    LocalToGlobal(&where);
    // The result is ignored, since the linked editors have already set the value.
    PopUpMenuSelect(m_menu, where.v, where.h, 0);
    if (!*alive)
    {
        return;
    }
    if (control != nullptr)
    {
        for (CControlEditor* linked : m_linkedEditors)
        {
            control->RemoveEditor(linked);
        }
    }
    RestoreMenuFont(savedFont);
    DeleteMenu(kMenuID);
    if (m_panel != nullptr)
    {
        // Clearing the port makes the next DrawMenu place the panel afresh.
        m_panel->SetPort(nullptr);
    }
    SetOverlay(nullptr, nullptr);
}

// Only the background is drawn in the view itself; the panel appears solely in the menu.
void CViewPopupControlEditor::DrawContents(const Rect& rect)
{
    EraseBackground(rect);
}
