#pragma once

// The base of every view of the Pro Tools layer: a node of a tree of rectangles drawn with
// QuickDraw into the port the host lends to a process. A view owns its sub-views; deleting the
// top view deletes the tree. The top view holds the editing focus and routes mouse and keys.
//
// Drawing always happens between BeginFocus and EndFocus, which make the view's port current,
// set its origin and clip, and restore all three afterwards. While a pop-up menu is shown (the
// class-wide overlay), drawing leaves the menu's area alone and the views are redrawn once the
// menu has gone.
//
// Mouse loops yield the process group's lock so the host can serve events, and the host may
// destroy the tree meanwhile: every loop holds the view's life token and stops as soon as the
// view has gone.
//
// Threads: the GUI thread only; the class-wide state takes no lock.

#include <memory>

#include "platform/carbon/MacEvents.h"
#include "platform/carbon/QuickDraw.h"

struct LayoutReader;

class CPlugInView
{
public:
    CPlugInView();
    virtual ~CPlugInView();
    CPlugInView(const CPlugInView&) = delete;
    CPlugInView& operator=(const CPlugInView&) = delete;

    virtual void Open();
    virtual void SetDialogItem(const std::uint8_t* item);
    virtual void AddSubView(CPlugInView* view, bool nest);
    virtual void AddSibling(CPlugInView* view);
    virtual void SetParent(CPlugInView* view);
    virtual CPlugInView* FindViewAt(Point point);
    virtual void SubViewMoved(CPlugInView* view);
    virtual void Deactivate();
    virtual void Activate();
    virtual void SetPort(GrafPtr port);
    virtual Rect GetRect() const;
    virtual void Show();
    virtual void Hide();
    virtual SInt32 HandleKey(char character, bool& handled);
    virtual void EndEditing(bool commit);
    virtual void BeginEditing();
    virtual bool CanEdit();
    virtual SInt32 KeyDown(const EventRecord& event, bool& handled);
    virtual SInt32 MouseDown(const EventRecord& event);
    virtual void TrackMouse(const EventRecord& event, bool synthetic);
    virtual void DragSubView(const EventRecord& event, CPlugInView* view);
    virtual void Draw(const Rect& rect);
    virtual void Redraw(const Rect* rect);
    virtual void Idle(std::intptr_t argument);
    virtual void SetPressed(bool pressed);
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual void OffsetBy(SInt16 dh, SInt16 dv);
    virtual void GetForeColor(RGBColor& color);
    virtual void GetBackColor(RGBColor& color);
    virtual void SetForeColor(const RGBColor& color);
    virtual void SetBackColor(const RGBColor& color);
    virtual PixPatHandle GetBackPattern();
    virtual void BeginBackPattern();
    virtual void EndBackPattern();
    virtual void GetControlIndex(SInt32& index);
    virtual bool IsProcessControl();
    virtual bool IsHighlighted();
    virtual void GetHighlightInfo(SInt16& color, SInt16& aux, char* text);
    virtual PixPatHandle LoadPixPat(SInt16 id);
    virtual void Initialize();
    virtual void Attach();
    virtual void Detach();
    virtual void EraseBackground(const Rect& rect);
    virtual void DrawContents(const Rect& rect);
    virtual void Click(const EventRecord& event);

    void GetRect(Rect& rect) const { rect = m_rect; }
    void SetRect(const Rect& rect) { m_rect = rect; }
    void SetLimitRect(const Rect& rect) { m_limitRect = rect; }
    CPlugInView* GetParent() const { return m_parent; }
    CPlugInView* GetFirstSubView() const { return m_firstSubView; }
    CPlugInView* GetNextSibling() const { return m_nextSibling; }
    GrafPtr GetPort() const { return m_port; }
    OSType GetID() const { return m_id; }
    void SetID(OSType id) { m_id = id; }
    bool IsPressed() const { return m_pressed; }
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    bool IsDragging() const { return m_dragging; }
    bool IsActive() const { return m_active; }
    CPlugInView* GetFocus() const { return m_focus; }
    int GetFocusDepth() const { return m_focusDepth; }
    void BeginFocus(const Rect* rect);
    void EndFocus();
    void GetVisibleRect(Rect& rect) const;
    void InvalidateView();
    void MoveTo(SInt16 h, SInt16 v);
    void MoveBy(SInt16 dh, SInt16 dv);
    void MoveAndRedraw(SInt16 dh, SInt16 dv);
    void RemoveSubView(CPlugInView* view);
    CPlugInView* FindSubView(OSType id);
    bool IsHidden() const { return m_rect.left >= 8192; }

    // The overlay: set by the pop-up editors with their menu's port and rectangle (local to the
    // current port) before the menu shows, and cleared with a null port after it has gone.
    static void SetOverlay(GrafPtr port, const Rect* rect);

    static SInt16 UsePlugInResFile();
    static void RestoreResFile(SInt16 file);

    // False once the view has been destroyed; mouse loops hold one across yields.
    using LifeToken = std::shared_ptr<const bool>;
    LifeToken GetLifeToken() const { return m_alive; }

protected:
    static const RGBColor kPressedColor;

    RGBColor m_foreColor{0x0000, 0x0000, 0x2222};
    RGBColor m_backColor{0x8888, 0x8888, 0x8888};
    GrafPtr m_port = nullptr;
    CPlugInView* m_parent = nullptr;
    CPlugInView* m_focus = nullptr;
    bool m_active = false;
    Point m_portOrigin{};
    Rect m_rect{};
    Rect m_limitRect{-32000, -32000, 32000, 32000};
    bool m_enabled = false;
    bool m_pressed = false;
    bool m_draggable = false;
    bool m_dragging = false;
    OSType m_id;
    CPlugInView* m_firstSubView = nullptr;
    CPlugInView* m_nextSibling = nullptr;

private:
    struct FocusEntry
    {
        GrafPtr port;
        Point origin;
        RgnHandle clip;
    };
    void Invalidate(const Rect& rect);
    void ChangeFocusByTab(bool backwards);

    FocusEntry m_focusStack[4]{};
    SInt16 m_focusDepth = 0;
    std::shared_ptr<bool> m_alive;
};

// Makes the view's port current with its origin and clip for the lifetime of the object.
class CFocusScope
{
public:
    CFocusScope(CPlugInView& view, const Rect* rect) : m_view(view) { m_view.BeginFocus(rect); }
    ~CFocusScope() { m_view.EndFocus(); }
    CFocusScope(const CFocusScope&) = delete;
    CFocusScope& operator=(const CFocusScope&) = delete;

private:
    CPlugInView& m_view;
};

// Rectangle helpers shared by the views.
Rect IntersectRect(const Rect& a, const Rect& b);
bool RectsMeet(const Rect& a, const Rect& b);
bool RectContains(const Rect& outer, const Rect& inner);
