// What a window shows of a light-widget tree through the adapter's kept picture: a redraw after
// changes draws only what changed and shows what a full redraw from scratch shows (see-through
// widgets, overlapping changes, a buffered group, changes made while the tree could not be shown),
// and a window drawn again without a change draws no widget at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LightWidgetTestSupport.h"
#include "graphics/2DGraphicsBase.h"
#include "gui/LightWidgetAdapter.h"

using namespace TessellarTest;
using Velto::GUI::CLightWidgetAdapter;

namespace
{

// A rectangle in a colour that may be see-through and may change.
class CShadeGraphics final : public Velto::Graphics::C2DGraphicsBase
{
public:
    CShadeGraphics(double r, double g, double b, double a) : m_rgba{r, g, b, a} {}
    void Draw(Velto::Graphics::IDrawSurface& surface, const Velto::Graphics::ISimple2DRegion*) override
    {
        ++draws;
        CGContextRef context = surface.GetNativeContext();
        CGContextSetRGBFillColor(context, m_rgba[0], m_rgba[1], m_rgba[2], m_rgba[3]);
        CGContextFillRect(context, CGRectMake(0, 0, GetSize().GetWidth(), GetSize().GetHeight()));
    }
    bool HitTest(const C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return m_rgba[3] < 1.0; }
    void SetColor(double r, double g, double b, double a)
    {
        m_rgba[0] = r, m_rgba[1] = g, m_rgba[2] = b, m_rgba[3] = a;
        Invalidate();
    }

    int draws = 0;

private:
    double m_rgba[4];
};

class CShade final : public Velto::GUI::CLightWidget
{
public:
    CShade(const C2DRectangle& rect, double r, double g, double b, double a) : graphics(r, g, b, a)
    {
        graphics.SetSize(rect.GetSize());
        SetPosition(rect.GetOrigin());
        ConnectGraphics();
    }
    ~CShade() override { DisconnectGraphics(); }
    Velto::Graphics::I2DGraphics& GetGraphics() override { return graphics; }
    CShadeGraphics graphics;
};

// A half see-through root with two see-through widgets that overlap, an opaque one, and a
// buffered group holding one more, in a window whose content is the adapter.
struct CKeptPictureScene
{
    CKeptPictureScene()
        : root(new CShade(C2DRectangle(0, 0, 160, 120), 0.9, 0.9, 0.8, 0.5)),
          a(new CShade(C2DRectangle(10, 10, 60, 40), 0.9, 0.1, 0.1, 0.6)),
          b(new CShade(C2DRectangle(40, 30, 60, 40), 0.1, 0.2, 0.9, 0.5)),
          c(new CShade(C2DRectangle(100, 60, 40, 40), 0.1, 0.7, 0.2, 1.0)),
          group(new CShade(C2DRectangle(10, 80, 80, 30), 0.5, 0.5, 0.5, 0.3)),
          d(new CShade(C2DRectangle(5, 5, 30, 20), 0.8, 0.6, 0.1, 0.7)), adapter(*root, true), window(log)
    {
        root->AddChild(*a, true);
        root->AddChild(*b, true);
        root->AddChild(*c, true);
        root->AddChild(*group, true);
        group->AddChild(*d, true);
        group->SetBuffered(true);
        window.SetSize(C2DSize(160, 120 + 22));
        window.Create(nullptr);
        adapter.Create(window);
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
    }

    std::vector<std::uint32_t> Pixels()
    {
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return {pixels, pixels + width * height};
    }

    // What the window shows once the whole tree is drawn again from scratch.
    std::vector<std::uint32_t> FullRedraw()
    {
        adapter.MarkPictureStale();
        window.GetHandle()->display();
        return Pixels();
    }

    int Draws() const
    {
        int draws = 0;
        for (const CShade* shade : {root, a, b, c, group, d})
            draws += shade->graphics.draws;
        return draws;
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CShade* root;
    CShade* a;
    CShade* b;
    CShade* c;
    CShade* group;
    CShade* d;
    CLightWidgetAdapter adapter;
    CTestFrameWindow window;
};

TEST(LightWidgetDrawing, ARedrawAfterChangesShowsWhatAFullRedrawShows)
{
    struct SStep
    {
        const char* name;
        void (*change)(CKeptPictureScene&);
    };
    const SStep steps[] = {
        {"one see-through widget", [](CKeptPictureScene& s) { s.a->graphics.SetColor(0.2, 0.8, 0.3, 0.4); }},
        {"two that overlap, in one frame",
         [](CKeptPictureScene& s)
         {
             s.a->graphics.SetColor(0.7, 0.7, 0.1, 0.5);
             s.b->graphics.SetColor(0.3, 0.1, 0.6, 0.7);
             s.a->InvalidateRect(C2DRectangle(20, 15, 30, 20));
         }},
        {"a widget inside the buffered group", [](CKeptPictureScene& s) { s.d->graphics.SetColor(0.1, 0.9, 0.9, 0.5); }},
        {"a move", [](CKeptPictureScene& s) { s.c->SetPosition(C2DPoint(90, 50)); }},
        {"a hide", [](CKeptPictureScene& s) { s.b->SetVisible(false); }},
        {"a show and a move under it", [](CKeptPictureScene& s)
         {
             s.b->SetVisible(true);
             s.a->SetPosition(C2DPoint(30, 20));
         }},
        // Siblings that leave from the front or the middle and come back on top: those after them
        // stand one place lower, and what lies above a widget is still known.
        {"one taken out and put back on top, one changed under it", [](CKeptPictureScene& s)
         {
             s.root->RemoveChild(*s.b);
             s.root->AddChild(*s.b, true);
             s.a->graphics.SetColor(0.6, 0.2, 0.2, 0.8);
         }},
        {"the opaque one and the first one taken out and put back, a move under them", [](CKeptPictureScene& s)
         {
             s.root->RemoveChild(*s.c);
             s.root->RemoveChild(*s.a);
             s.root->AddChild(*s.c, true);
             s.root->AddChild(*s.a, true);
             s.b->SetPosition(C2DPoint(80, 50));
             s.group->graphics.SetColor(0.2, 0.3, 0.4, 0.6);
         }},
    };
    CKeptPictureScene scene;
    for (const SStep& step : steps)
    {
        const int before = scene.Draws();
        step.change(scene);
        scene.window.GetHandle()->displayIfNeeded();
        const std::vector<std::uint32_t> partial = scene.Pixels();
        EXPECT_GT(scene.Draws(), before) << step.name;
        EXPECT_TRUE(partial == scene.FullRedraw()) << step.name;
    }
    EXPECT_TRUE(scene.window.GetHandle()->standInWritePNG(BuildOutputPath("light_widgets_kept_picture.png").c_str()));
}

TEST(LightWidgetDrawing, AWindowDrawnAgainWithoutAChangeDrawsNoWidget)
{
    CKeptPictureScene scene;
    const std::vector<std::uint32_t> shown = scene.Pixels();
    const int draws = scene.Draws();
    scene.window.GetHandle()->displayIfNeeded();
    EXPECT_EQ(scene.Draws(), draws) << "nothing is dirty";
    scene.window.GetHandle()->display();
    EXPECT_EQ(scene.Draws(), draws) << "the whole window again: the kept picture is copied";
    EXPECT_TRUE(scene.Pixels() == shown);
    // A change draws the widgets under it, not the others.
    scene.c->graphics.SetColor(0.9, 0.4, 0.1, 1.0);
    const int aDraws = scene.a->graphics.draws;
    const int cDraws = scene.c->graphics.draws;
    scene.window.GetHandle()->displayIfNeeded();
    EXPECT_EQ(scene.c->graphics.draws, cDraws + 1);
    EXPECT_EQ(scene.a->graphics.draws, aDraws) << "far from the change";
}

TEST(LightWidgetDrawing, ChangesMadeWhileTheTreeCannotBeShownShowOnceItIs)
{
    const auto change = [](CKeptPictureScene& s)
    {
        s.a->graphics.SetColor(0.1, 0.1, 0.1, 0.9);
        s.d->graphics.SetColor(0.9, 0.1, 0.9, 0.9);
    };
    CKeptPictureScene hidden;
    hidden.adapter.SetVisible(false);
    change(hidden); // the tree is not shown: these invalidations reach nobody
    hidden.adapter.SetVisible(true);
    hidden.window.GetHandle()->displayIfNeeded();
    CKeptPictureScene shown;
    change(shown);
    shown.window.GetHandle()->displayIfNeeded();
    EXPECT_TRUE(hidden.Pixels() == shown.Pixels()) << "the widget and the buffered group's child show their change";
    EXPECT_TRUE(hidden.Pixels() == hidden.FullRedraw());
}

// A plain widget drawing through its bitmap draws its content only where it was invalidated, and
// all of it again once the bitmap cannot be trusted: a new drawing mode, a new view.
TEST(LightWidgetDrawing, DrawingModeTwoDrawsTheContentOnlyWhereItWasInvalidated)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root(log, "root", Velto::Graphics::CColor(20, 20, 20));
    CTestWidget widget(log, "w", Velto::Graphics::CColor(200, 100, 50));
    CTestFrameWindow window(log);
    window.SetSize(C2DSize(100, 80 + 22));
    window.Create(nullptr);
    root.SetSize(C2DSize(100, 80));
    root.Create(window);
    widget.SetDrawingMode(2);
    widget.Place(root, C2DRectangle(0, 0, 100, 80));
    window.SetVisible(true);
    NSWindow* native = window.GetHandle();
    native->displayIfNeeded();
    const int first = widget.graphics.draws;
    EXPECT_GE(first, 1);

    struct SCase
    {
        const char* name;
        void (*act)(CTestWidget&, CTestWidget&, CTestFrameWindow&);
        int draws;
    };
    const SCase cases[] = {
        {"the whole window again", [](CTestWidget&, CTestWidget&, CTestFrameWindow& w) { w.GetHandle()->display(); }, 0},
        {"a part invalidated", [](CTestWidget& t, CTestWidget&, CTestFrameWindow&) { t.InvalidateRect(C2DRectangle(5, 5, 10, 10)); }, 1},
        {"all of it invalidated", [](CTestWidget& t, CTestWidget&, CTestFrameWindow&) { t.Invalidate(); }, 1},
        {"another drawing mode and back", [](CTestWidget& t, CTestWidget&, CTestFrameWindow& w)
         {
             t.SetDrawingMode(1);
             t.SetDrawingMode(2);
             w.GetHandle()->display();
         }, 1},
        {"a new view", [](CTestWidget& t, CTestWidget& r, CTestFrameWindow& w)
         {
             t.Create(r);
             w.GetHandle()->display();
         }, 1},
        {"the picture marked stale", [](CTestWidget& t, CTestWidget&, CTestFrameWindow& w)
         {
             t.MarkPictureStale();
             w.GetHandle()->display();
         }, 1},
    };
    for (const SCase& c : cases)
    {
        const int before = widget.graphics.draws;
        c.act(widget, root, window);
        native->displayIfNeeded();
        EXPECT_EQ(widget.graphics.draws - before, c.draws) << c.name;
        EXPECT_EQ(PixelAt(native, 50, 50), 0xC86432u) << c.name;
        EXPECT_EQ(PixelAt(native, 50, 1), 0x643219u) << c.name << ": the top band";
    }
}

} // namespace
