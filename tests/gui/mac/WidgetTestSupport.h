/*
 * Test widgets and the frame window own their drawing object and recording targets as members and
 * return them from the getters the framework asks. Each target appends lines prefixed with its own
 * name to a vector the test owns, so calls that reach several widgets and their window can be
 * compared as one sequence. That vector is held by reference and must outlive them. The input
 * helpers turn top-down content coordinates into bottom-up Cocoa ones and hand events directly to
 * the window, while the pixel helper indexes top-down without a flip.
 */
#pragma once

// Shared pieces of the native GUI tests: a widget that draws a filled rectangle, targets that
// record what reaches them, a frame window with a recording events target, and event helpers that
// speak top-down content coordinates.

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/DrawSurface.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WidgetGraphics.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace TessellarTest
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

class CFilledGraphics final : public Velto::GUI::IWidgetGraphics
{
public:
    explicit CFilledGraphics(Velto::Graphics::CColor color) : m_color(color) {}
    void Draw(Velto::Graphics::IDrawSurface& surface, const Velto::Graphics::ISimple2DRegion*) override
    {
        ++draws;
        surface.SetFillColor(m_color);
        surface.FillRectangle(C2DRectangle(C2DPoint(0, 0), m_size));
        // A darker band along the top edge shows which way is up in the pictures.
        surface.SetFillColor(Velto::Graphics::CColor(m_color.GetRed() / 2, m_color.GetGreen() / 2, m_color.GetBlue() / 2));
        // Painted after the fill so that it stays on top. Halving (120, 170, 230) gives (60, 85,
        // 115), so a test looking for the plain color must sample below the first three rows.
        surface.FillRectangle(C2DRectangle(C2DPoint(0, 0), C2DSize(m_size.GetWidth(), 3)));
    }
    // With the flag set, only x decides: at width 101 the integer half is 50, so x = 49 hits and x
    // = 50 misses. With it clear, every point hits.
    bool HitTest(const C2DPoint& point) const override { return !hitOnlyLeftHalf || point.GetX() < m_size.GetWidth() / 2; }
    bool UsesAlpha() const override { return usesAlpha; }
    void SetSize(const C2DSize& size) override { m_size = size; }

    int draws = 0;
    bool usesAlpha = false;
    bool hitOnlyLeftHalf = false;

private:
    Velto::Graphics::CColor m_color;
    C2DSize m_size;
};

// Records every call as "name" or "name x,y" into a shared log.
class CRecordingTargets final : public Velto::GUI::IMouseTarget,
                                public Velto::GUI::IKeyboardTarget,
                                public Velto::GUI::IWidgetEventsTarget
{
public:
    CRecordingTargets(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    // Left press, left release, drag and move log a position, as in "window LeftDown 12,7". Click,
    // double-click, right-button, enter and leave lines carry none, so an expected log must leave
    // it out there.
    void OnLeftButtonDown(const Velto::GUI::IMouseEvent& e) override { At("LeftDown", e); }
    void OnLeftButtonUp(const Velto::GUI::IMouseEvent& e) override { At("LeftUp", e); }
    void OnLeftClick(const Velto::GUI::IMouseEvent&) override { Add("LeftClick"); }
    void OnLeftDoubleClick(const Velto::GUI::IMouseEvent&) override { Add("LeftDoubleClick"); }
    void OnRightButtonDown(const Velto::GUI::IMouseEvent&) override { Add("RightDown"); }
    void OnRightButtonUp(const Velto::GUI::IMouseEvent&) override { Add("RightUp"); }
    void OnRightClick(const Velto::GUI::IMouseEvent&) override { Add("RightClick"); }
    void OnRightDoubleClick(const Velto::GUI::IMouseEvent&) override { Add("RightDoubleClick"); }
    void OnMouseDrag(const Velto::GUI::IMouseEvent& e) override { At("Drag", e); }
    void OnMouseWheel(const Velto::GUI::IMouseWheelEvent& e) override { Add("Wheel " + std::to_string(e.GetDelta())); }
    void OnMouseEnter(const Velto::GUI::IEvent&) override { Add("Enter"); }
    void OnMouseMove(const Velto::GUI::IMouseEvent& e) override { At("Move", e); }
    void OnMouseLeave(const Velto::GUI::IEvent&) override { Add("Leave"); }

    bool AcceptsKeyEvent(const Velto::GUI::IKeyEvent&) override { return acceptsKeys; }
    void OnKeyDown(const Velto::GUI::IKeyEvent& e) override { Add("KeyDown " + std::to_string(e.GetKeyCode())); }
    void OnKeyUp(const Velto::GUI::IKeyEvent& e) override { Add("KeyUp " + std::to_string(e.GetKeyCode())); }
    // Focus changes are dropped unless logFocus is set, so a test comparing the whole log need not
    // list them.
    void OnFocusGained(const Velto::GUI::IEvent&) override
    {
        if (logFocus)
        {
            Add("FocusGained");
        }
    }
    void OnFocusLost(const Velto::GUI::IEvent&) override
    {
        if (logFocus)
        {
            Add("FocusLost");
        }
    }

    // The line is written before the answer is given, so a refused creation still leaves "Create"
    // in the log.
    bool OnCreate(const Velto::GUI::IWindowCreateEvent&) override
    {
        Add("Create");
        return acceptsCreate;
    }
    void OnDestroy(const Velto::GUI::IEvent&) override { Add("Destroy"); }
    void OnSize(const Velto::GUI::ISizeEvent& e) override
    {
        Add("Size " + std::to_string(e.GetSize().GetWidth()) + "x" + std::to_string(e.GetSize().GetHeight()));
    }
    // Moves, enabling and window changes leave no trace, so a log comparison says nothing about
    // them.
    void OnMove(const Velto::GUI::IPositionEvent&) override {}
    void OnEnable(const Velto::GUI::IEnableEvent&) override {}
    void OnMovedToWindow(const Velto::GUI::IEvent&) override {}

    bool acceptsKeys = true;
    bool acceptsCreate = true;
    bool logFocus = false;

private:
    void Add(const std::string& what) { m_log.push_back(m_name + " " + what); }
    void At(const std::string& what, const Velto::GUI::IMouseEvent& e)
    {
        Add(what + " " + std::to_string(e.GetPosition().GetX()) + "," + std::to_string(e.GetPosition().GetY()));
    }
    std::vector<std::string>& m_log;
    std::string m_name;
};

// A widget that draws a filled rectangle and reports to recording targets.
class CTestWidget : public Velto::GUI::CWidget
{
public:
    CTestWidget(std::vector<std::string>& log, const std::string& name, Velto::Graphics::CColor color)
        : graphics(color), targets(log, name)
    {
    }
    // These getters return addresses of members, so the objects live exactly as long as the widget
    // and a receiver must not delete them.
    Velto::GUI::IWidgetGraphics* GetGraphics() override { return &graphics; }
    Velto::GUI::IMouseTarget* GetMouseTarget() override { return &targets; }
    Velto::GUI::IKeyboardTarget* GetKeyboardTarget() override { return &targets; }
    Velto::GUI::IWidgetEventsTarget* GetWidgetEventsTarget() override { return &targets; }

    // Position and size are set before Create, so the widget already has its geometry when it is
    // created. The result is Create's own.
    bool Place(Velto::GUI::CWidget& parent, const C2DRectangle& rect)
    {
        SetPosition(C2DPoint(rect.GetX(), rect.GetY()));
        SetSize(C2DSize(rect.GetWidth(), rect.GetHeight()));
        return Create(parent);
    }

    CFilledGraphics graphics;
    CRecordingTargets targets;
};

class CTestFrameWindow : public Velto::GUI::CFrameWindow
{
public:
    explicit CTestFrameWindow(std::vector<std::string>& log) : targets(log, "window") {}
    Velto::GUI::IWidgetEventsTarget* GetEventsTarget() override { return &targets; }
    CRecordingTargets targets;
};

// A pool around each test: events and other autoreleased objects go with it.
class CPoolScope
{
public:
    // Make this the first local of a test: locals are destroyed in reverse order, so the pool then
    // drains after everything declared below it is gone.
    CPoolScope() : m_pool(new NSAutoreleasePool()) {}
    ~CPoolScope() { m_pool->drain(); }

private:
    NSAutoreleasePool* m_pool;
};

// The content pixel (x, y) in the window's base coordinates (row y is y' = H - 1 - y).
inline NSPoint BasePoint(NSWindow* window, int x, int y)
{
    // Taking the content height rather than the frame height leaves the title bar out. For a
    // content height of 200, y = 0 becomes 199 and y = 199 becomes 0.
    const double height = window->contentRectForFrameRect(window->frame()).size.height;
    return NSMakePoint(x, height - 1 - y);
}

inline void SendMouse(NSWindow* window, NSEventType type, int x, int y, NSInteger clicks = 1, NSUInteger flags = 0)
{
    // The event goes straight to sendEvent instead of being posted to a queue, so no event loop
    // has to run for it to be delivered.
    window->sendEvent(NSEvent::mouseEvent(type, BasePoint(window, x, y), flags, window, clicks));
}

inline void SendKey(NSWindow* window, NSEventType type, const char* characters, NSUInteger flags = 0)
{
    window->sendEvent(NSEvent::keyEvent(type, flags, window, characters, 0));
}

// Where a test leaves a picture for a person to look at: the tests' build folder.
inline std::string BuildOutputPath(const char* name)
{
    // For a fixtures folder /b/fixtures and the name a.png this gives /b/a.png. The macro should
    // not end in a slash, because parent_path would then strip only that slash.
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// The pixel (x, y) of the window's content, top-down, as 0xRRGGBB.
inline std::uint32_t PixelAt(NSWindow* window, int x, int y)
{
    int width = 0;
    int height = 0;
    // The rows lie one after another, width values each: at width 260 the pixel (60, 2) is at
    // index 580. The point must lie inside the picture, and the mask drops the top byte so that
    // results compare with plain 0xRRGGBB values.
    const std::uint32_t* pixels = window->standInPixels(&width, &height);
    return pixels[y * width + x] & 0xFFFFFF;
}

} // namespace TessellarTest
