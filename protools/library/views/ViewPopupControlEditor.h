#pragma once

// A click opens a pop-up panel holding a whole dialog view; up to four editors inside the panel
// edit the popup's own control while the panel is open. The panel is a custom menu with the
// text popup's arrow strips and scrolling; clicks inside it reach the panel's views as synthetic
// mouse-downs.

#include "platform/carbon/Menus.h"
#include "protools/library/views/ControlView.h"

class CDialogView;

class CViewPopupControlEditor : public CControlEditor
{
public:
    static constexpr MenuID kMenuID = 1000;

    ~CViewPopupControlEditor() override;

    virtual void GetMenuSize(Point& size); // v: height, h: width
    virtual void GetPopupRect(Rect& rect, Point where, SInt16& fit);
    virtual bool AutoScroll(Point point);
    virtual void ScrollMenu(SInt16 dh, SInt16 dv);

    void Open() override;
    void Initialize() override;
    void ReadLayout(LayoutReader& reader) override;
    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void DrawContents(const Rect& rect) override;

    CDialogView* GetPanel() const { return m_panel; }
    CControlEditor* GetLinkedEditor(int i) const { return m_linkedEditors[i]; }
    SInt16 GetDialogID() const { return m_dialogID; }
    void SetDialogID(SInt16 id) { m_dialogID = id; }
    Rect GetFrameRect() const { return m_frameRect; }
    Rect GetContentRect() const { return m_contentRect; }
    SInt16 GetArrows() const { return m_arrows; }

private:
    static void MenuDefinition(SInt16 message, MenuRef menu, Rect* menuRect, Point hitPoint,
                               SInt16* whichItem);
    void PlaceMenu(Rect& menuRect, Point where);
    void DrawMenu(const Rect& area);
    void ComputeArrows();

    SInt16 m_font = kFontIDGeneva;
    SInt16 m_size = 9;
    Rect m_contentRect{};
    Rect m_clipRect{};
    Rect m_frameRect{};
    SInt16 m_arrows = 0;
    RgnHandle m_updateRgn = nullptr;
    CDialogView* m_panel = nullptr;
    CControlEditor* m_linkedEditors[4] = {};
    MenuRef m_menu = nullptr;
    SInt16 m_dialogID = 0;
    OSType m_linkedIDs[4] = {FourCC("NONE"), FourCC("NONE"), FourCC("NONE"), FourCC("NONE")};
};
