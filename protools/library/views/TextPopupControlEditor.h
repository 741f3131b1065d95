#pragma once

// A stepped control shown as a plate with the current value's text; a click opens a pop-up menu
// of the value texts of all steps, drawn by the editor's own menu definition in a small font,
// scrolling with arrow strips when it does not fit on the screen.

#include "protools/library/views/PopupMenuEditor.h"

class CTextPopupControlEditor : public CPopupMenuEditor
{
public:
    virtual Rect GetBoxRect();
    virtual RGBColor GetTextColor();
    virtual void DrawItem(SInt16 index, const Rect& rect, bool inBox);
    void GetMenuSize(Point& size) override;
    virtual void GetPopupRect(Rect& rect, Point where, SInt16& fit);
    virtual void DrawHilitedItem(SInt16 index, const Rect& rect, bool inBox);
    virtual void GetItemSize(SInt16 index, SInt16& width, SInt16& height);
    virtual bool AutoScroll(Point point);
    virtual void ScrollMenu(SInt16 dh, SInt16 dv, bool slow);

    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void DrawContents(const Rect& rect) override;
    void ValueChanged() override;
    void ValueInvalidated() override;

    SInt16 GetItemHeight() const { return m_itemHeight; }
    Rect GetItemsRect() const { return m_itemsRect; }

protected:
    void PlaceMenu(Rect& menuRect, Point where) override;
    void DrawMenu(const Rect& area) override;
    void MenuMessage(SInt16 message, Point hitPoint, SInt16* whichItem) override;

private:
    void ItemText(SInt16 index, unsigned char* text, SInt32 maxLength);
    Rect EntryRect(SInt16 index) const;

    SInt16 m_shownIndex = -1;
    SInt16 m_boxFace = 0;
    SInt16 m_boxAlignment = 0;
    SInt16 m_itemHeight = 0;
    Rect m_itemsRect{};
    Rect m_screenRect{};
};
