#pragma once

// A stepped control shown as a plate with the current value's text; a click opens a pop-up menu
// of the value texts of all steps, drawn by the editor's own menu definition in a small font,
// scrolling with arrow strips when it does not fit on the screen. While the menu is open the
// views of the plug-in window keep away from it (the overlay).

#include "platform/carbon/Menus.h"
#include "protools/library/views/ControlView.h"

class CTextPopupControlEditor : public CControlEditor
{
public:
    static constexpr MenuID kMenuID = 1000;

    ~CTextPopupControlEditor() override;

    virtual Rect GetBoxRect();
    virtual RGBColor GetTextColor();
    virtual void DrawItem(SInt16 index, const Rect& rect, bool inBox);
    virtual void GetMenuSize(Point& size); // v: height, h: width
    virtual void GetPopupRect(Rect& rect, Point where, SInt16& fit);
    virtual void DrawHilitedItem(SInt16 index, const Rect& rect, bool inBox);
    virtual void GetItemSize(SInt16 index, SInt16& width, SInt16& height);
    virtual bool AutoScroll(Point point);
    virtual void ScrollMenu(SInt16 dh, SInt16 dv, bool slow);

    void Open() override;
    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void DrawContents(const Rect& rect) override;
    void ValueChanged() override;
    void ValueInvalidated() override;

    MenuRef GetMenu() const { return m_menu; }
    SInt16 GetItemHeight() const { return m_itemHeight; }
    Rect GetItemsRect() const { return m_itemsRect; }
    Rect GetFrameRect() const { return m_frameRect; }
    Rect GetClipRect() const { return m_clipRect; }
    SInt16 GetArrows() const { return m_arrows; }

private:
    static void MenuDefinition(SInt16 message, MenuRef menu, Rect* menuRect, Point hitPoint,
                               SInt16* whichItem);
    void PlaceMenu(Rect& menuRect, Point where);
    void DrawMenu(const Rect& area);
    void ComputeArrows();
    void ItemText(SInt16 index, unsigned char* text, SInt32 maxLength);
    Rect EntryRect(SInt16 index) const;

    SInt16 m_shownIndex = -1;
    SInt16 m_font = kFontIDGeneva;
    SInt16 m_size = 9;
    SInt16 m_boxFace = 0;
    SInt16 m_boxAlignment = 0;
    SInt16 m_itemHeight = 0;
    Rect m_itemsRect{};
    Rect m_clipRect{};
    Rect m_frameRect{};
    Rect m_screenRect{};
    SInt16 m_arrows = 0;
    RgnHandle m_updateRgn = nullptr;
    MenuRef m_menu = nullptr;
};
