#pragma once

// What a process needs of its plug-in view and of the control views inside it. The view tree
// itself lives with the layer's views; the process reaches it only through these interfaces, so
// that the binding of controls to views does not depend on how views draw.

#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacTypes.h"

class CProcess;
struct OpaqueGrafPtr;

// A view that shows one control of a process.
class IProcessControlView
{
public:
    virtual ~IProcessControlView() = default;

    // Stores the process and the index (null and 0 unbind), reads and shows the control's value
    // through the process's GetControlValue, then redraws when asked.
    virtual void Bind(CProcess* process, SInt32 controlIndex, bool redraw) = 0;
    virtual void RedrawEditors() = 0;
    // True only for views bound to a process's control by index.
    virtual bool IsProcessControlView() const = 0;
    virtual SInt32 GetBoundIndex() const = 0;
    virtual OSType GetID() const = 0;
    virtual UInt8 GetHighlight() const = 0;
    // Switching the highlight redraws the editors when it changes.
    virtual void SetHighlight(UInt8 on) = 0;
    virtual void GetHighlightDetails(SInt16* a, SInt16* b, const char** text) const = 0;
    virtual void SetHighlightDetails(SInt16 a, SInt16 b, const char* text) = 0;
};

// The root of an instance's view tree.
class IProcessView
{
public:
    virtual ~IProcessView() = default;

    virtual void Initialize() = 0;
    // Null detaches the view.
    virtual void SetPort(OpaqueGrafPtr* port) = 0;
    virtual void GetRect(Rect* rect) = 0;
    virtual void Draw(Rect* area) = 0;
    virtual void MouseDown(EventRecord* event) = 0;
    virtual void KeyDown(EventRecord* event, UInt8* handled) = 0;
    virtual void MoveTo(SInt16 vertical, SInt16 horizontal) = 0;
    // Active state of the view and all its subviews.
    virtual void SetActive(bool active) = 0;
    // The first control view in depth-first order with that ID; 'NONE' or no match: null.
    virtual IProcessControlView* FindSubView(OSType id) = 0;
    // Control views in list order; index from 0, null past the end.
    virtual IProcessControlView* GetControlView(SInt32 index) = 0;
    // The control index of the innermost view at the point whose (or whose ancestor's) hit flag is
    // set; 0 when none answers.
    virtual SInt32 GetControlIndexAt(Point where) = 0;
};

// The view every process gets by default: no subviews, nothing to draw.
class CBlankProcessView final : public IProcessView
{
public:
    void Initialize() override {}
    void SetPort(OpaqueGrafPtr* port) override { m_port = port; }
    void GetRect(Rect* rect) override { *rect = Rect{}; }
    void Draw(Rect*) override {}
    void MouseDown(EventRecord*) override {}
    void KeyDown(EventRecord*, UInt8* handled) override { *handled = 0; }
    void MoveTo(SInt16, SInt16) override {}
    void SetActive(bool active) override { m_active = active; }
    IProcessControlView* FindSubView(OSType) override { return nullptr; }
    IProcessControlView* GetControlView(SInt32) override { return nullptr; }
    SInt32 GetControlIndexAt(Point) override { return 0; }

    OpaqueGrafPtr* GetPort() const { return m_port; }
    bool IsActive() const { return m_active; }

private:
    OpaqueGrafPtr* m_port = nullptr;
    bool m_active = false;
};
