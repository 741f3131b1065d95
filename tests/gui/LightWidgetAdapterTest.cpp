#include <gtest/gtest.h>

#include <memory>

#include "LightWidgetTestSupport.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "support/GoldenImage.h"
#include "gui/Cursor.h"
#include "gui/LightWidgetAdapter.h"

using namespace TessellarTest;
using Velto::Graphics::CColor;
using Velto::GUI::CLightWidget;
using Velto::GUI::CLightWidgetAdapter;

namespace
{

// A window whose content is an adapter over this tree (adapter coordinates):
//   root 160 x 120
//   a    (10, 10)  40 x 30
//   b    (40, 20)  40 x 30, above a where they overlap
//   c    (100, 60) 40 x 40, disabled, with d at (10, 10) 20 x 20 inside it
struct AdapterScene
{
    AdapterScene()
        : root(new CPanel(log, "root", C2DRectangle(0, 0, 160, 120), CColor(200, 200, 200))),
          a(new CPanel(log, "a", C2DRectangle(10, 10, 40, 30), CColor(220, 40, 40))),
          b(new CPanel(log, "b", C2DRectangle(40, 20, 40, 30), CColor(40, 60, 220))),
          c(new CPanel(log, "c", C2DRectangle(100, 60, 40, 40))),
          d(new CPanel(log, "d", C2DRectangle(10, 10, 20, 20))), adapter(*root, true), window(log)
    {
        root->AddChild(*a, true);
        root->AddChild(*b, true);
        root->AddChild(*c, true);
        c->AddChild(*d, true);
        c->SetEnabled(false);
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(160, 120 + 22));
        window.Create(nullptr);
        adapter.Create(window);
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
        log.clear();
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CPanel* root;
    CPanel* a;
    CPanel* b;
    CPanel* c;
    CPanel* d;
    CLightWidgetAdapter adapter;
    CTestFrameWindow window;
};

} // namespace

TEST(LightWidgetAdapter, HitSearchFindsTheTopmostShownWidgetWithHalfOpenEdges)
{
    AdapterScene scene;
    struct Case
    {
        C2DPoint point;
        const char* expected;
    };
    const Case cases[] = {
        {{10, 10}, "a"},    // the first row and column belong to the child
        {{9, 10}, "root"},  // just left of it
        {{49, 15}, "a"},    // its last column
        {{50, 15}, "root"}, // one past it
        {{45, 25}, "b"},    // where b lies above a
        {{79, 49}, "b"},
        {{80, 50}, "root"},
        {{105, 65}, "root"}, // the disabled c never answers itself...
        {{110, 70}, "d"},    // ...but its enabled child does
        {{0, 0}, "root"},
        {{160, 10}, nullptr}, // outside the root
    };
    const std::pair<CLightWidget*, const char*> names[] = {
        {scene.root, "root"}, {scene.a, "a"}, {scene.b, "b"}, {scene.c, "c"}, {scene.d, "d"}};
    for (const Case& c : cases)
    {
        CLightWidget* found = CLightWidgetAdapter::FindWidgetAt(*scene.root, c.point);
        const char* name = nullptr;
        for (const auto& [widget, widgetName] : names)
            if (widget == found)
                name = widgetName;
        EXPECT_STREQ(name, c.expected) << c.point.GetX() << "," << c.point.GetY();
    }

    scene.b->SetVisible(false);
    EXPECT_EQ(CLightWidgetAdapter::FindWidgetAt(*scene.root, C2DPoint(45, 25)), scene.a);
    scene.root->SetAcceptsMouse(false);
    EXPECT_EQ(CLightWidgetAdapter::FindWidgetAt(*scene.root, C2DPoint(5, 5)), nullptr);
    EXPECT_EQ(CLightWidgetAdapter::FindWidgetAt(*scene.root, C2DPoint(15, 15)), scene.a);
}

TEST(LightWidgetAdapter, ScriptedEventsReachTheLightWidgetsInTheirOwnCoordinates)
{
    struct Step
    {
        NSEventType type;
        int x;
        int y;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"moving from a onto b",
         {{NSMouseMoved, 15, 15}, {NSMouseMoved, 16, 15}, {NSMouseMoved, 45, 25}, {NSMouseMoved, 46, 25}},
         {"a Enter", "a Move 6,5", "a Leave", "b Enter", "b Move 6,5"}},
        {"pressing on a and releasing over b clicks a only",
         {{NSLeftMouseDown, 15, 15}, {NSLeftMouseUp, 60, 30}},
         {"a LeftDown 5,5", "a FocusGained", "a LeftUp 50,20", "a LeftClick"}},
        {"dragging out of a pressed widget and back",
         {{NSMouseMoved, 15, 15},
          {NSLeftMouseDown, 15, 15},
          {NSLeftMouseDragged, 20, 15},
          {NSLeftMouseDragged, 5, 5},
          {NSLeftMouseDragged, 12, 12},
          {NSLeftMouseUp, 12, 12}},
         // The pointer's own moves reach the captured widget as moves, inside it or not.
         {"a Enter", "a LeftDown 5,5", "a FocusGained", "a Drag 10,5", "a Move 10,5", "a Drag -5,-5", "a Leave",
          "a Move -5,-5", "a Enter", "a Drag 2,2", "a Move 2,2", "a LeftUp 2,2", "a LeftClick"}},
        {"a press on the disabled widget goes to the root",
         {{NSLeftMouseDown, 105, 65}, {NSLeftMouseUp, 105, 65}},
         {"root LeftDown 105,65", "root FocusGained", "root LeftUp 105,65", "root LeftClick"}},
        {"clicking b after a moves the focus",
         {{NSLeftMouseDown, 15, 15}, {NSLeftMouseUp, 15, 15}, {NSLeftMouseDown, 70, 40}, {NSLeftMouseUp, 70, 40}},
         {"a LeftDown 5,5", "a FocusGained", "a LeftUp 5,5", "a LeftClick", "b LeftDown 30,20", "a FocusLost",
          "b FocusGained", "b LeftUp 30,20", "b LeftClick"}},
    };
    for (const Case& c : cases)
    {
        AdapterScene scene;
        for (const Step& step : c.steps)
            SendMouse(scene.window.GetHandle(), step.type, step.x, step.y, step.type == NSMouseMoved ? 0 : 1);
        // Tracking-area moves during drags reach the widget too; the light widgets' own log is what counts.
        std::vector<std::string> light;
        for (const std::string& entry : scene.log)
            if (entry.rfind("window", 0) != 0)
                light.push_back(entry);
        EXPECT_EQ(light, c.expected) << c.name;
    }
}

TEST(LightWidgetAdapter, LosingTheNativeFocusTakesFocusAndCaptureFromTheLightWidgets)
{
    AdapterScene scene;
    SendMouse(scene.window.GetHandle(), NSLeftMouseDown, 15, 15);
    ASSERT_EQ(scene.adapter.GetInputManager().GetFocus(), scene.a);
    ASSERT_EQ(scene.adapter.GetInputManager().GetCapture(), scene.a);
    EXPECT_EQ(scene.a->GetState(), CLightWidget::MouseOver);
    scene.log.clear();

    scene.window.GetHandle()->makeFirstResponder(nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetCapture(), nullptr);
    EXPECT_EQ(scene.log, std::vector<std::string>{"a FocusLost"});
}

TEST(LightWidgetAdapter, ClearingTheContentLeavesNothingNamingTheRemovedWidgets)
{
    AdapterScene scene;
    // A borrowed widget survives the clearing and must not still name the root as its parent.
    std::vector<std::string> log;
    CPanel borrowed(log, "borrowed", C2DRectangle(0, 90, 20, 20));
    scene.root->AddChild(borrowed, false);

    SendMouse(scene.window.GetHandle(), NSMouseMoved, 112, 72, 0);
    SendMouse(scene.window.GetHandle(), NSLeftMouseDown, 112, 72);
    ASSERT_EQ(scene.adapter.GetHoveredWidget(), scene.d);
    ASSERT_EQ(scene.adapter.GetInputManager().GetCapture(), scene.d);

    scene.adapter.ClearContent();
    EXPECT_EQ(scene.root->GetChildCount(), 0U);
    EXPECT_EQ(borrowed.GetParent(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetCapture(), nullptr);
    EXPECT_EQ(scene.adapter.GetHoveredWidget(), nullptr);
    // Events after the clearing find nothing deleted (ASan would see it).
    SendMouse(scene.window.GetHandle(), NSLeftMouseDragged, 113, 73);
    SendMouse(scene.window.GetHandle(), NSLeftMouseUp, 113, 73);
    SendMouse(scene.window.GetHandle(), NSMouseMoved, 20, 20, 0);
}

TEST(LightWidgetAdapter, RemovingAllChildrenForgetsCaptureFocusAndHover)
{
    AdapterScene scene;
    SendMouse(scene.window.GetHandle(), NSMouseMoved, 112, 72, 0);
    SendMouse(scene.window.GetHandle(), NSLeftMouseDown, 112, 72);
    ASSERT_EQ(scene.adapter.GetInputManager().GetFocus(), scene.d);

    scene.c->RemoveAllChildren();
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetCapture(), nullptr);
    EXPECT_EQ(scene.adapter.GetHoveredWidget(), nullptr);
    SendMouse(scene.window.GetHandle(), NSLeftMouseUp, 112, 72);
    SendMouse(scene.window.GetHandle(), NSMouseMoved, 20, 20, 0);
}

TEST(LightWidgetAdapter, HidingTheFocusedWidgetOrOneAboveItTakesTheFocus)
{
    // A control hidden by the skin (a page switched by a preset, a script) must not go on taking
    // the keys the user types: arrows would turn a parameter nobody sees.
    struct
    {
        const char* name;
        int x, y;
        CPanel* AdapterScene::*hidden;
        const char* lost;
    } const cases[] = {
        {"the focused widget", 15, 15, &AdapterScene::a, "a FocusLost"},
        {"its parent", 112, 72, &AdapterScene::c, "d FocusLost"},
    };
    for (const auto& c : cases)
    {
        AdapterScene scene;
        NSWindow* window = scene.window.GetHandle();
        SendMouse(window, NSLeftMouseDown, c.x, c.y);
        SendMouse(window, NSLeftMouseUp, c.x, c.y);
        scene.log.clear();
        (scene.*c.hidden)->SetVisible(false);
        EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr) << c.name;
        SendKey(window, NSKeyDown, "x");
        SendKey(window, NSKeyUp, "x");
        EXPECT_EQ(scene.log, std::vector<std::string>{c.lost}) << c.name;
    }

    // Hiding another widget leaves the focus where it is.
    AdapterScene scene;
    NSWindow* window = scene.window.GetHandle();
    SendMouse(window, NSLeftMouseDown, 15, 15);
    SendMouse(window, NSLeftMouseUp, 15, 15);
    scene.b->SetVisible(false);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), scene.a);
}

TEST(LightWidgetAdapter, DisablingTheFocusedWidgetTakesTheFocus)
{
    // A control greyed out (by the skin or a script) must not go on taking keys and wheel turns:
    // the wheel over it goes to what lies behind it.
    AdapterScene scene;
    NSWindow* window = scene.window.GetHandle();
    SendMouse(window, NSLeftMouseDown, 15, 15);
    SendMouse(window, NSLeftMouseUp, 15, 15);
    scene.log.clear();
    scene.a->SetEnabled(false);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr);
    window->sendEvent(NSEvent::scrollEvent(BasePoint(window, 15, 15), 0, window, 1.0));
    SendKey(window, NSKeyDown, "x");
    SendKey(window, NSKeyUp, "x");
    EXPECT_EQ(scene.log, (std::vector<std::string>{"a FocusLost", "root Wheel 1"}));

    // Enabling is not inherited here (d takes clicks inside the disabled c): a disabled parent
    // leaves its child the focus.
    SendMouse(window, NSLeftMouseDown, 112, 72);
    SendMouse(window, NSLeftMouseUp, 112, 72);
    ASSERT_EQ(scene.adapter.GetInputManager().GetFocus(), scene.d);
    scene.c->SetEnabled(true);
    scene.c->SetEnabled(false);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), scene.d);
}

TEST(LightWidgetAdapter, HidingTheAdapterTakesTheKeyboardFromIt)
{
    // As on the Mac, a view hidden while it has the keyboard gives it up: keys typed after a page
    // of controls was hidden must not reach the control focused on it.
    AdapterScene scene;
    NSWindow* window = scene.window.GetHandle();
    SendMouse(window, NSLeftMouseDown, 15, 15);
    SendMouse(window, NSLeftMouseUp, 15, 15);
    ASSERT_TRUE(scene.adapter.HasFocus());
    scene.log.clear();
    scene.adapter.SetVisible(false);
    EXPECT_FALSE(scene.adapter.HasFocus());
    SendKey(window, NSKeyDown, "x");
    SendKey(window, NSKeyUp, "x");
    EXPECT_EQ(scene.log, std::vector<std::string>{"a FocusLost"});
}

TEST(LightWidgetAdapter, OpacityCompositesChildrenAsOneGroup)
{
    // Red and blue overlap inside a half-transparent group over a white root: the group is drawn
    // whole and then blended, so the red does not show through the blue.
    std::vector<std::string> log;
    CPoolScope pool;
    auto* root = new CPanel(log, "root", C2DRectangle(0, 0, 48, 32), CColor(255, 255, 255));
    auto* group = new CPanel(log, "group", C2DRectangle(4, 4, 40, 24), CColor(0, 0, 0));
    auto* red = new CPanel(log, "red", C2DRectangle(2, 2, 20, 20), CColor(255, 0, 0));
    auto* blue = new CPanel(log, "blue", C2DRectangle(14, 6, 20, 14), CColor(0, 0, 255));
    root->AddChild(*group, true);
    group->AddChild(*red, true);
    group->AddChild(*blue, true);
    group->SetOpacity(0.5f);
    CLightWidgetAdapter adapter(*root, true);

    Velto::Graphics::CDIBBitmap bitmap(C2DSize(48, 32), 32);
    bitmap.Clear();
    {
        std::unique_ptr<Velto::Graphics::IDrawSurface> surface(bitmap.CreateDrawSurface(0));
        adapter.GetGraphics()->Draw(*surface, nullptr);
    }
    const auto pixels = TessellarTest::CopyPixels(bitmap.GetBits(), 48, 32, 48);
    // Half of the black group over white, and half of blue over white where blue covers red.
    EXPECT_EQ(pixels.argb[2 * 48 + 2] & 0xFFFFFF, 0xFFFFFFU);
    EXPECT_NEAR(static_cast<int>(pixels.argb[5 * 48 + 5] & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>((pixels.argb[12 * 48 + 20] >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>(pixels.argb[12 * 48 + 20] & 0xFF), 255, 2);
    EXPECT_TRUE(TessellarTest::MatchesGolden(pixels, "gui/group-opacity", 2));
}

TEST(LightWidgetAdapter, KeysGoToTheLastClickedLightWidgetAndTheWheelToTheOneUnderThePointer)
{
    AdapterScene scene;
    NSWindow* window = scene.window.GetHandle();
    SendMouse(window, NSLeftMouseDown, 15, 15);
    SendMouse(window, NSLeftMouseUp, 15, 15);
    scene.log.clear();
    window->sendEvent(NSEvent::scrollEvent(BasePoint(window, 70, 40), 0, window, -1.7));
    SendKey(window, NSKeyDown, "x");
    SendKey(window, NSKeyUp, "x");
    const std::vector<std::string> expected = {"b Wheel -1", "a KeyDown 0", "a KeyUp 0"};
    EXPECT_EQ(scene.log, expected);
}

TEST(LightWidgetAdapter, TheCursorShownIsTheHoveredWidgets)
{
    AdapterScene scene;
    EXPECT_EQ(scene.adapter.GetCursor(), nullptr);
    Velto::GUI::CCursor hand(static_cast<NSCursor*>(NSCursor::pointingHandCursor()->retain()));
    scene.b->SetCursor(&hand);
    SendMouse(scene.window.GetHandle(), NSMouseMoved, 70, 40, 0);
    ASSERT_NE(scene.adapter.GetCursor(), nullptr);
    EXPECT_EQ(scene.adapter.GetCursor()->GetNativeCursor(), NSCursor::pointingHandCursor());
}

TEST(LightWidgetAdapter, ALightWidgetDeletedWhileHoveredCapturedAndFocusedIsForgotten)
{
    AdapterScene scene;
    {
        std::vector<std::string> log;
        CPanel borrowed(log, "borrowed", C2DRectangle(0, 90, 20, 20));
        scene.root->AddChild(borrowed, false);
        SendMouse(scene.window.GetHandle(), NSMouseMoved, 5, 95, 0);
        SendMouse(scene.window.GetHandle(), NSLeftMouseDown, 5, 95);
        ASSERT_EQ(scene.adapter.GetHoveredWidget(), &borrowed);
        ASSERT_EQ(scene.adapter.GetInputManager().GetFocus(), &borrowed);
    }
    EXPECT_EQ(scene.root->GetChildCount(), 3U);
    EXPECT_EQ(scene.adapter.GetHoveredWidget(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(scene.adapter.GetInputManager().GetCapture(), nullptr);
    SendMouse(scene.window.GetHandle(), NSLeftMouseDragged, 6, 96);
    SendMouse(scene.window.GetHandle(), NSLeftMouseUp, 6, 96);
    scene.window.GetHandle()->sendEvent(NSEvent::scrollEvent(BasePoint(scene.window.GetHandle(), 6, 96), 0,
                                                             scene.window.GetHandle(), 1.0));
}

TEST(LightWidgetAdapter, ScreenPositionsAddTheWindowsContentOrigin)
{
    AdapterScene scene;
    const C2DPoint content = scene.window.GetClientRect().GetOrigin();
    EXPECT_EQ(scene.d->GetScreenPosition(), content + C2DPoint(110, 70));
    C2DPoint point(3, 4);
    Velto::GUI::ConvertToScreenPoint(*scene.d, point);
    EXPECT_EQ(point, content + C2DPoint(113, 74));

    std::vector<std::string> log;
    CPanel unhosted(log, "unhosted", C2DRectangle(7, 7, 5, 5));
    EXPECT_EQ(unhosted.GetScreenPosition(), C2DPoint());
    point = C2DPoint(3, 4);
    Velto::GUI::ConvertToScreenPoint(unhosted, point);
    EXPECT_EQ(point, C2DPoint(3, 4));
}

namespace
{

// A window whose content is an adapter over controls of its own and a native button among them:
//   line 1: a (10, 10), the button (100, 10), b (200, 10)
//   line 2: c (10, 60) disabled, f (60, 60) not a stop, d (100, 60) hidden, e (200, 60)
// Every panel but f is focusable.
struct KeyboardScene
{
    KeyboardScene()
        : root(new CPanel(log, "root", C2DRectangle(0, 0, 300, 120), CColor(200, 200, 200))), adapter(*root, true),
          window(log)
    {
        for (CPanel*& panel : panels)
        {
            const char name = static_cast<char>('a' + (&panel - panels));
            const int x[] = {10, 200, 10, 100, 200, 60};
            const int y[] = {10, 10, 60, 60, 60, 60};
            const int i = static_cast<int>(&panel - panels);
            panel = new CPanel(log, std::string(1, name), C2DRectangle(x[i], y[i], 40, 30), CColor(220, 40, 40));
            panel->SetFocusable(name != 'f');
            // As the controls of the widget library, none of them takes Tab.
            panel->targets.acceptsKeys = false;
            root->AddChild(*panel, true);
        }
        panels[2]->SetEnabled(false);
        panels[3]->SetVisible(false);
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(300, 120 + 22));
        window.Create(nullptr);
        adapter.Create(window);
        button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(100, 120 - 10 - 25, 60, 25)));
        static_cast<NSView*>(adapter.GetHandle())->addSubview(button);
        button->release();
        window.SetVisible(true);
        window.GetHandle()->makeKeyWindow();
        window.GetHandle()->displayIfNeeded();
    }
    NSWindow* Native() { return window.GetHandle(); }
    // The name of the stop the keys are on: a light widget's, "button", or "" for none.
    std::string Focused()
    {
        const id responder = Native()->firstResponder();
        if (responder == button)
            return "button";
        if (responder != adapter.GetHandle())
            return "";
        for (int i = 0; i < 6; ++i)
            if (adapter.GetInputManager().GetFocus() == panels[i])
                return std::string(1, static_cast<char>('a' + i));
        return "?";
    }
    void Tab(bool back = false)
    {
        SendKey(Native(), NSKeyDown, "\t", back ? static_cast<NSUInteger>(NSShiftKeyMask) : 0u);
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CPanel* root;
    CPanel* panels[6] = {};
    CLightWidgetAdapter adapter;
    CTestFrameWindow window;
    NSButton* button = nullptr;
};

} // namespace

// Tab goes through the light widgets that take the keyboard and the native controls among them
// in reading order, passing over what is disabled, hidden or no stop, round the end and back.
TEST(LightWidgetAdapter, TabReachesTheFocusableLightWidgetsInReadingOrderAmongTheNativeControls)
{
    KeyboardScene scene;
    ASSERT_EQ(scene.Focused(), "");
    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i)
    {
        scene.Tab();
        forward.push_back(scene.Focused());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "button", "b", "e", "a"})) << "from nothing, the first";
    std::vector<std::string> back;
    for (int i = 0; i < 4; ++i)
    {
        scene.Tab(true);
        back.push_back(scene.Focused());
    }
    EXPECT_EQ(back, (std::vector<std::string>{"e", "b", "button", "a"}));

    // A click on what Tab passes over takes the keyboard there; Tab goes on from that place.
    SendMouse(scene.Native(), NSLeftMouseDown, 70, 70);
    SendMouse(scene.Native(), NSLeftMouseUp, 70, 70);
    ASSERT_EQ(scene.Focused(), "f");
    scene.Tab();
    EXPECT_EQ(scene.Focused(), "e");
    SendMouse(scene.Native(), NSLeftMouseDown, 70, 70);
    SendMouse(scene.Native(), NSLeftMouseUp, 70, 70);
    scene.Tab(true);
    EXPECT_EQ(scene.Focused(), "b");
}

// A light widget given the keyboard by Tab shows a ring inside its edge; a press of the mouse
// takes the ring away (the focus it leaves shows none); the ring drawn in part equals it drawn
// whole.
TEST(LightWidgetAdapter, TheFocusTabGaveShowsARingUntilAPress)
{
    KeyboardScene scene;
    const std::uint32_t ring = 0x4080F3;
    const std::uint32_t face = 0xDC2828;
    scene.Tab();
    ASSERT_EQ(scene.Focused(), "a");
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(PixelAt(scene.Native(), 10, 25), ring) << "its left edge";
    EXPECT_EQ(PixelAt(scene.Native(), 30, 38), ring) << "its bottom edge";
    EXPECT_EQ(PixelAt(scene.Native(), 30, 25), face) << "inside it";
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    const std::vector<std::uint32_t> partial(pixels, pixels + width * height);
    scene.Native()->display();
    pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_EQ(partial, std::vector<std::uint32_t>(pixels, pixels + width * height)) << "drawn in part as whole";

    scene.Tab();
    scene.Tab();
    ASSERT_EQ(scene.Focused(), "b");
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(PixelAt(scene.Native(), 10, 25), face) << "the ring left a";
    EXPECT_EQ(PixelAt(scene.Native(), 200, 25), ring);

    SendMouse(scene.Native(), NSLeftMouseDown, 215, 25);
    SendMouse(scene.Native(), NSLeftMouseUp, 215, 25);
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(scene.Focused(), "b") << "the click keeps the keys on b";
    EXPECT_EQ(PixelAt(scene.Native(), 200, 25), face) << "without a ring";
}
