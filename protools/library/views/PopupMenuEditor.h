#pragma once

// What the pop-up editors share: a custom menu of their own that they draw themselves, scrolling
// with arrow strips when it does not fit on the screen, opened in the editor's small font. While
// the menu is open the views of the plug-in window keep away from it (the overlay).

#include "platform/carbon/Menus.h"
#include "protools/library/views/ControlView.h"

class CPopupMenuEditor : public CControlEditor
{
public:
    static constexpr MenuID kMenuID = 1000;

    ~CPopupMenuEditor() override;

    virtual void GetMenuSize(Point& size) = 0; // v: height, h: width

    void Open() override;

    MenuRef GetMenu() const { return m_menu; }
    Rect GetFrameRect() const { return m_frameRect; }
    Rect GetClipRect() const { return m_clipRect; }
    SInt16 GetArrows() const { return m_arrows; }

protected:
    static constexpr SInt16 kArrowDepth = 12;

    // The font the system menus used before the editor's own took over.
    struct SSavedMenuFont
    {
        SInt16 family;
        SInt16 size;
        bool changed;
    };

    virtual void PlaceMenu(Rect& menuRect, Point where) = 0;
    virtual void DrawMenu(const Rect& area) = 0;
    // Menu messages beyond drawing, sizing and placing.
    virtual void MenuMessage(SInt16 message, Point hitPoint, SInt16* whichItem) = 0;

    // True when a click should open the menu; a synthetic click goes to the views as usual instead.
    bool TakesMenuClick(const EventRecord& event, bool synthetic);
    // The arrow strips and the clip rectangle for content scrolled to `content` inside the frame.
    void ComputeArrows(const Rect& content);
    // A filled triangle pointing out of each vertical strip that is shown.
    void DrawArrowStrips() const;
    SSavedMenuFont UseMenuFont() const;
    static void RestoreMenuFont(const SSavedMenuFont& saved);

    SInt16 m_font = kFontIDGeneva;
    SInt16 m_size = 9;
    Rect m_clipRect{};
    Rect m_frameRect{};
    SInt16 m_arrows = 0;
    RgnHandle m_updateRgn = nullptr;
    MenuRef m_menu = nullptr;

private:
    static void MenuDefinition(SInt16 message, MenuRef menu, Rect* menuRect, Point hitPoint,
                               SInt16* whichItem);
};
