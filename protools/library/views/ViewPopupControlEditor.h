#pragma once

// A click opens a pop-up panel holding a whole dialog view; up to four editors inside the panel
// edit the popup's own control while the panel is open. The panel scrolls like the text popup's
// menu; clicks inside it reach the panel's views as synthetic mouse-downs.

#include "protools/library/views/PopupMenuEditor.h"

class CDialogView;

class CViewPopupControlEditor : public CPopupMenuEditor
{
public:
    ~CViewPopupControlEditor() override;

    void GetMenuSize(Point& size) override;
    virtual void GetPopupRect(Rect& rect, Point where, SInt16& fit);
    virtual bool AutoScroll(Point point);
    virtual void ScrollMenu(SInt16 dh, SInt16 dv);

    void Initialize() override;
    void ReadLayout(LayoutReader& reader) override;
    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void DrawContents(const Rect& rect) override;

    CDialogView* GetPanel() const { return m_panel; }
    CControlEditor* GetLinkedEditor(int i) const { return m_linkedEditors[i]; }
    SInt16 GetDialogID() const { return m_dialogID; }
    void SetDialogID(SInt16 id) { m_dialogID = id; }
    Rect GetContentRect() const { return m_contentRect; }

protected:
    void PlaceMenu(Rect& menuRect, Point where) override;
    void DrawMenu(const Rect& area) override;
    void MenuMessage(SInt16 message, Point hitPoint, SInt16* whichItem) override;

private:
    Rect m_contentRect{};
    CDialogView* m_panel = nullptr;
    CControlEditor* m_linkedEditors[4] = {};
    SInt16 m_dialogID = 0;
    OSType m_linkedIDs[4] = {FourCC("NONE"), FourCC("NONE"), FourCC("NONE"), FourCC("NONE")};
};
