/*
 * Supplies both ends of a light-widget test: a panel widget and the host above it. The panel takes
 * its size and origin from one rectangle, counts its draws, and passes its input to targets that
 * are given the caller's log and the panel's name. The host keeps the invalidated rectangles in
 * order of arrival, so a test can drive a widget and then read plain fields.
 */
#pragma once

// Light widgets for the toolkit tests: a panel that fills its rectangle in one colour and reports
// its input to a shared log, and a host that records what reaches it.

#include <string>
#include <vector>

#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "graphics/DrawSurface.h"
#include "gui/LightWidget.h"
#include "gui/mac/WidgetTestSupport.h"

namespace TessellarTest
{

class CPanelGraphics final : public Velto::Graphics::C2DGraphicsBase
{
public:
    explicit CPanelGraphics(Velto::Graphics::CColor color) : m_color(color) {}
    void Draw(Velto::Graphics::IDrawSurface& surface, const Velto::Graphics::ISimple2DRegion*) override
    {
        ++draws;
        surface.SetFillColor(m_color);
        surface.FillRectangle(C2DRectangle(C2DPoint(0, 0), GetSize()));
    }
    bool HitTest(const C2DPoint& p) const
    {
        // Zero is inside and the full width or height is outside: a panel 10 wide is hit at x 0
        // and 9, not at 10.
        return p.GetX() >= 0 && p.GetY() >= 0 && p.GetX() < GetSize().GetWidth() && p.GetY() < GetSize().GetHeight();
    }
    // The const cast picks the overload above; without it this one would call itself without end.
    bool HitTest(const C2DPoint& p) override { return static_cast<const CPanelGraphics*>(this)->HitTest(p); }
    bool UsesAlpha() const override { return usesAlpha; }

    bool usesAlpha = false;
    int draws = 0;

private:
    Velto::Graphics::CColor m_color;
};

class CPanel : public Velto::GUI::CLightWidget
{
public:
    CPanel(std::vector<std::string>& log, const std::string& name, const C2DRectangle& rect,
           Velto::Graphics::CColor color = Velto::Graphics::CColor(128, 128, 128))
        : graphics(color), targets(log, name)
    {
        targets.logFocus = true;
        graphics.SetSize(rect.GetSize());
        SetPosition(rect.GetOrigin());
        // Comes after size and position are set; the destructor disconnects in its body, while
        // graphics is still alive.
        ConnectGraphics();
    }
    ~CPanel() override { DisconnectGraphics(); }
    Velto::Graphics::I2DGraphics& GetGraphics() override { return graphics; }
    Velto::GUI::IMouseTarget& GetMouseTarget() override { return targets; }
    Velto::GUI::IKeyboardTarget& GetKeyboardTarget() override { return targets; }

    CPanelGraphics graphics;
    CRecordingTargets targets;
};

class CRecordingHost final : public Velto::GUI::ILightWidgetHost
{
public:
    bool IsShown() const override { return shown; }
    void InvalidateRect(const C2DRectangle& rectangle) override { rectangles.push_back(rectangle); }
    bool IsInKeyWindow() const override { return false; }
    void ConvertToScreen(C2DPoint& point) const override { point += C2DPoint(1000, 2000); }

    bool shown = true;
    std::vector<C2DRectangle> rectangles;
};

} // namespace TessellarTest
