/*
 * Runs a custom menu whose definition procedure is a static function that finds its editor through
 * the menu's reference constant and passes each message on to it. Open creates the menu and must
 * run before a click can open it. Derived editors place and draw the content, using the shared
 * frame, clip and arrow bits, which ComputeArrows derives from m_frameRect.
 */
#include "protools/library/views/PopupMenuEditor.h"

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"

// Both may still be null if Open never ran or threw partway.
CPopupMenuEditor::~CPopupMenuEditor()
{
    if (m_menu != nullptr)
    {
        DisposeMenu(m_menu);
    }
    if (m_updateRgn != nullptr)
    {
        DisposeRgn(m_updateRgn);
    }
}

void CPopupMenuEditor::Open()
{
    CControlEditor::Open();
    m_updateRgn = ThrowIfNull(NewRgn());
    MenuRef menu = nullptr;
    ThrowIfFalse(CreateCustomMenu(MenuDefinition, kMenuID, 0, &menu) == noErr);
    m_menu = ThrowIfNull(menu);
    // Item 0 stands for the menu itself. Until this is set, MenuDefinition finds no editor and
    // ignores its messages.
    SetMenuItemRefCon(m_menu, 0, reinterpret_cast<std::uintptr_t>(this));
}

bool CPopupMenuEditor::TakesMenuClick(const EventRecord& event, bool synthetic)
{
    if (synthetic)
    {
        // Naming the base class bypasses an overriding TrackMouse, which would call itself without
        // end if it is the caller.
        CPlugInView::TrackMouse(event, synthetic);
        return false;
    }
    // A button already released opens no menu.
    return StillDown() && m_menu != nullptr;
}

// Needs m_frameRect to be set. Bits: 1 bottom, 2 top, 4 right, 8 left. With a frame from 20 to 220
// and content from 0 to 300 vertically, the arrows are 3 and the clip runs from 32 to 208.
void CPopupMenuEditor::ComputeArrows(const Rect& content)
{
    m_arrows = 0;
    m_clipRect = m_frameRect;
    if (content.top < m_frameRect.top)
    {
        m_arrows |= 2;
        m_clipRect.top = S16(m_clipRect.top + kArrowDepth);
    }
    if (content.bottom > m_frameRect.bottom)
    {
        m_arrows |= 1;
        m_clipRect.bottom = S16(m_clipRect.bottom - kArrowDepth);
    }
    if (content.left < m_frameRect.left)
    {
        m_arrows |= 8;
        m_clipRect.left = S16(m_clipRect.left + kArrowDepth);
    }
    if (content.right > m_frameRect.right)
    {
        m_arrows |= 4;
        m_clipRect.right = S16(m_clipRect.right - kArrowDepth);
    }
}

void CPopupMenuEditor::DrawArrowStrips() const
{
    const Rect& frame = m_frameRect;
    for (int i = 0; i < 2; ++i) // the menus are never wider than the screen
    {
        if ((m_arrows & (1 << i)) == 0)
        {
            continue;
        }
        const bool bottom = i == 0;
        const Rect strip = bottom
                               ? Rect{S16(frame.bottom - kArrowDepth), frame.left, frame.bottom, frame.right}
                               : Rect{frame.top, frame.left, S16(frame.top + kArrowDepth), frame.right};
        EraseRect(&strip);
        const SInt16 middle = S16((strip.left + strip.right) / 2);
        // For a frame bottom of 220 the tip is at 217 and the base at 211; for a frame top of 20
        // they are at 23 and 29.
        const SInt16 tip = bottom ? S16(strip.bottom - 3) : S16(strip.top + 3);
        const SInt16 base = bottom ? S16(tip - 6) : S16(tip + 6);
        // While the polygon is open, the lines are recorded and not drawn; PaintPoly then fills
        // the shape.
        PolyHandle triangle = OpenPoly();
        ::MoveTo(middle, tip);
        LineTo(S16(middle - 6), base);
        LineTo(S16(middle + 6), base);
        LineTo(middle, tip);
        ClosePoly();
        PaintPoly(triangle);
        KillPoly(triangle);
    }
}

// Changes the system font for the whole process, so the result must go to RestoreMenuFont once the
// menu is done.
CPopupMenuEditor::SSavedMenuFont CPopupMenuEditor::UseMenuFont() const
{
    const SInt16 family = LMGetSysFontFam();
    const SInt16 size = LMGetSysFontSize();
    const SSavedMenuFont saved{family, size, m_font != family || m_size != size};
    if (saved.changed)
    {
        LMSetSysFontFam(m_font);
        LMSetSysFontSize(m_size);
        // Setting this to -1 makes QuickDraw discard its cached font data, so the new system font
        // takes effect.
        LMSetLastSPExtra(-1);
    }
    return saved;
}

void CPopupMenuEditor::RestoreMenuFont(const SSavedMenuFont& saved)
{
    if (saved.changed)
    {
        LMSetSysFontFam(saved.family);
        LMSetSysFontSize(saved.size);
        LMSetLastSPExtra(-1);
    }
}

void CPopupMenuEditor::MenuDefinition(SInt16 message, MenuRef menu, Rect* menuRect, Point hitPoint,
                                      SInt16* whichItem)
{
    std::uintptr_t refCon = 0;
    GetMenuItemRefCon(menu, 0, &refCon);
    auto* editor = reinterpret_cast<CPopupMenuEditor*>(refCon);
    if (editor == nullptr)
    {
        return;
    }
    switch (message)
    {
    case kMenuDrawMsg:
        editor->DrawMenu(*menuRect);
        break;
    case kMenuSizeMsg:
    {
        Point size;
        editor->GetMenuSize(size);
        SetMenuWidth(menu, size.h);
        SetMenuHeight(menu, size.v);
        break;
    }
    case kMenuPopUpMsg:
        // The two coordinates are exchanged, as Point lists v first: an incoming h of 40 and v of
        // 100 reach PlaceMenu as v 40 and h 100.
        editor->PlaceMenu(*menuRect, Point{hitPoint.h, hitPoint.v});
        break;
    default:
        editor->MenuMessage(message, hitPoint, whichItem);
        break;
    }
}
