#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/CustomWidgetParser.h"
#include "appengine/ui/CustomWidgetWrapper.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUILoader.h"
#include "core/MessageLog.h"
#include "gui/CustomWidget.h"
#include "gui/GenericWindow.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CCustomWidgetGraphics;
using Velto::AppEngine::CCustomWidgetKeyboardHandler;
using Velto::AppEngine::CCustomWidgetMouseHandler;
using Velto::AppEngine::CCustomWidgetWrapper;
using Velto::AppEngine::IAppGuiConnect;
using Velto::AppEngine::IAppGuiNotifier;
using Velto::AppEngine::ICustomWidget;

namespace
{

// A mouse event that carries nothing but a position: it has no native event behind it, and every
// modifier and button query answers false.
class CPointEvent final : public Velto::GUI::IMouseEvent
{
public:
    explicit CPointEvent(C2DPoint point) : m_point(point) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    C2DPoint GetPosition() const override { return m_point; }
    bool IsModifierKeyPressed(int) const override { return false; }
    bool IsButtonPressed(int) const override { return false; }
    bool IsAnyButtonPressed() const override { return false; }

private:
    C2DPoint m_point;
};

// A key event that carries nothing but a key code. It reports -1 as its character, so code that
// looks at the character instead of the code gets no usable value from it.
class CCodeEvent final : public Velto::GUI::IKeyEvent
{
public:
    explicit CCodeEvent(int code) : m_code(code) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetKeyCode() const override { return m_code; }
    int GetCharacter() const override { return -1; }
    bool IsModifierKeyPressed(int) const override { return false; }
    int GetRepeatCount() const override { return 0; }

private:
    int m_code;
};

// An application's widget: a red square of a preferred size that hits only its left half, claims
// the events it is told to claim and records what it is asked.
class CDotWidget final : public ICustomWidget,
                         public Velto::AppEngine::ICustomWidgetGraphics,
                         public Velto::AppEngine::ICustomWidgetMouseHandler,
                         public Velto::AppEngine::ICustomWidgetKeyboardHandler
{
public:
    // Takes the preferred size only; the actual size stays at its start value until SetWidth and
    // SetHeight are called. The log is kept by reference.
    CDotWidget(std::vector<std::string>& log, int width, int height)
        : preferredWidth(width), preferredHeight(height), m_log(log)
    {
    }
    ~CDotWidget() override { m_log.push_back("deleted"); }

    // Hands back the previous log so that a caller can put it back after a temporary change.
    Velto::Core::IMessageLog* SetContext(Velto::Core::IMessageLog* log) override
    {
        Velto::Core::IMessageLog* previous = context;
        context = log;
        return previous;
    }
    // Looks up "gain" and records two facts in one entry: whether a message log was set beforehand
    // and whether the object was found. A missing object makes the result false, but an error is
    // written only when there is a log to take it, so "connect silent missing" leaves no message.
    bool Connect(IAppGuiConnect& connection) override
    {
        gain = connection.FindObject("gain");
        m_log.push_back(std::string("connect ") + (context != nullptr ? "with log" : "silent") +
                        (gain != nullptr ? " found" : " missing"));
        // Kept beyond this call, even when "gain" is missing, so that a test can ask for a repaint
        // later. Disconnect clears it.
        notifier = &connection.GetGuiNotifier();
        if (gain == nullptr && context != nullptr)
            context->Log(Velto::Core::kSeverityError, "dot: no gain", 0);
        return gain != nullptr;
    }
    // Drops both pointers obtained in Connect, since the widget does not own what they point to.
    void Disconnect() override
    {
        m_log.push_back("disconnect");
        gain = nullptr;
        notifier = nullptr;
    }
    ICustomWidgetGraphics* GetGraphics() override { return this; }
    ICustomWidgetKeyboardHandler* GetKeyboardHandler() override { return this; }
    ICustomWidgetMouseHandler* GetMouseHandler() override { return withMouse ? this : nullptr; }

    int GetWidth() override { return preferredWidth; }
    int GetHeight() override { return preferredHeight; }
    // Stores the value unchanged, so a test sees exactly what the caller passed, including any
    // clamping done before the call.
    void SetWidth(int value) override { width = value; }
    void SetHeight(int value) override { height = value; }
    void Draw(CGContextRef context) override
    {
        CGContextSetRGBFillColor(context, 1.0, 0.0, 0.0, 1.0);
        CGContextFillRect(context, CGRectMake(0, 0, width, height));
    }
    bool UsesAlpha() override { return false; }
    // Covers the left half, with the right and bottom edges excluded. At 20 by 10 the limit is 20
    // / 2 = 10, so x = 9 hits and x = 10 does not.
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width / 2 && y < height; }

    bool AcceptsKey(const Velto::GUI::IKeyEvent&) override { return true; }
    bool OnKeyDown(const Velto::GUI::IKeyEvent&) override { return Claim("KeyDown"); }
    bool OnKeyUp(const Velto::GUI::IKeyEvent&) override { return Claim("KeyUp"); }
    void OnFocusGained(const Velto::GUI::IEvent&) override { m_log.push_back("dot FocusGained"); }
    void OnFocusLost(const Velto::GUI::IEvent&) override { m_log.push_back("dot FocusLost"); }

    bool OnLeftButtonDown(const Velto::GUI::IMouseEvent&) override { return Claim("LeftDown"); }
    bool OnLeftButtonUp(const Velto::GUI::IMouseEvent&) override { return Claim("LeftUp"); }
    bool OnLeftClick(const Velto::GUI::IMouseEvent&) override { return Claim("LeftClick"); }
    bool OnLeftDoubleClick(const Velto::GUI::IMouseEvent&) override { return Claim("LeftDoubleClick"); }
    bool OnRightButtonDown(const Velto::GUI::IMouseEvent&) override { return Claim("RightDown"); }
    bool OnRightButtonUp(const Velto::GUI::IMouseEvent&) override { return Claim("RightUp"); }
    bool OnRightClick(const Velto::GUI::IMouseEvent&) override { return Claim("RightClick"); }
    bool OnRightDoubleClick(const Velto::GUI::IMouseEvent&) override { return Claim("RightDoubleClick"); }
    bool OnMouseDrag(const Velto::GUI::IMouseEvent&) override { return Claim("Drag"); }
    bool OnMouseWheel(const Velto::GUI::IMouseWheelEvent&) override { return Claim("Wheel"); }
    bool OnMouseEnter(const Velto::GUI::IEvent&) override { return Claim("Enter"); }
    bool OnMouseMove(const Velto::GUI::IMouseEvent&) override { return Claim("Move"); }
    bool OnMouseLeave(const Velto::GUI::IEvent&) override { return Claim("Leave"); }

    bool withMouse = true;
    bool claims = false;
    int preferredWidth;
    int preferredHeight;
    // A negative start value that no test passes in as a size: reading 0, 30 or 120 afterwards
    // proves that the setter was called.
    int width = -7;
    int height = -7;
    Velto::Core::IMessageLog* context = nullptr;
    Velto::Runtime::IDynamicObject* gain = nullptr;
    IAppGuiNotifier* notifier = nullptr;

private:
    // Writes the entry before answering, so the log shows that an event was offered even when the
    // widget refuses it. The one flag decides for all mouse events and for both key events; the
    // focus callbacks return nothing and do not come through here.
    bool Claim(const char* what)
    {
        m_log.push_back(std::string("dot ") + what);
        return claims;
    }

    std::vector<std::string>& m_log;
};

// Makes dots of the element's "preferred_width" and "preferred_height" (default 120 by 40);
// "nothing" makes none. Every dot it made stays listed, the live one last.
class CDotFactory final : public Velto::AppEngine::ICustomWidgetFactory
{
public:
    explicit CDotFactory(std::vector<std::string>& log) : m_log(log) {}
    // The factory never deletes what it makes; the caller gets the ownership. The pointer in the
    // list therefore dangles once the caller has deleted the dot, and only entries known to be
    // alive may be followed.
    ICustomWidget* Create(const Velto::Containers::IConstNamedAttributes& attributes) const override
    {
        // Returns before anything is listed, so a refused element does not count in the size of
        // the list.
        if (Velto::Containers::AttributeEquals(attributes, "nothing", "true"))
            return nullptr;
        auto* dot =
            new CDotWidget(m_log, Velto::Containers::GetIntAttribute(attributes, "preferred_width", 120),
                           Velto::Containers::GetIntAttribute(attributes, "preferred_height", 40));
        made.push_back(dot);
        return dot;
    }
    // Mutable because Create is const yet has to add to the list.
    mutable std::vector<CDotWidget*> made;

private:
    std::vector<std::string>& m_log;
};

} // namespace

// Sends one button press, one key press and one focus change through the two handlers for each
// row. A claimed press or key stops at the dot and an unclaimed one goes on to the delegate, while
// focus reaches both whatever the dot claims. Without a dot, the delegate gets everything
// directly.
TEST(CustomWidgetWrapper, TheWidgetSeesInputFirstAndWhatItLeavesReachesTheLightWidget)
{
    struct Row
    {
        bool withWidget;
        bool claims;
        std::vector<std::string> log;
    };
    // The order inside each list matters: where both act, the dot's entry comes before the
    // delegate's.
    const Row rows[] = {
        {true, true, {"dot LeftDown", "dot KeyDown", "dot FocusGained", "FocusGained"}},
        {true,
         false,
         {"dot LeftDown", "LeftDown 3,4", "dot KeyDown", "KeyDown 12", "dot FocusGained", "FocusGained"}},
        {false, false, {"LeftDown 3,4", "KeyDown 12", "FocusGained"}},
    };
    for (const Row& row : rows)
    {
        std::vector<std::string> log;
        CRecordingTargets delegate(log, "light");
        // The name given here heads the delegate's entries as "light ", six characters that are
        // cut off below: "light KeyDown 12" becomes "KeyDown 12". The dot's entries keep their own
        // "dot " prefix, so the two stay distinguishable.
        delegate.logFocus = true;
        CDotWidget* dot = row.withWidget ? new CDotWidget(log, 10, 10) : nullptr;
        // The handlers get a plain pointer, so the test owns the dot. An empty owner is fine for
        // the row without one.
        std::unique_ptr<CDotWidget> owner(dot);
        if (dot != nullptr)
            dot->claims = row.claims;
        CCustomWidgetMouseHandler mouse(dot, delegate);
        CCustomWidgetKeyboardHandler keyboard(dot, delegate);
        mouse.OnLeftButtonDown(CPointEvent(C2DPoint(3, 4)));
        keyboard.OnKeyDown(CCodeEvent(12));
        keyboard.OnFocusGained(Velto::GUI::CEvent());
        const std::vector<std::string>& expected = row.log;
        // The recording delegate names itself in its entries; keep only what tells who acted.
        for (std::string& entry : log)
            if (entry.rfind("light ", 0) == 0)
                entry.erase(0, 6);
        // Deleting the dot adds "deleted" to the log. Doing it before the comparison lets the next
        // line remove that entry, so the expected lists hold input events only.
        if (dot != nullptr)
            owner.reset();
        std::erase(log, std::string("deleted"));
        EXPECT_EQ(log, expected) << row.withWidget << row.claims;
    }
}

// Covers the wrapper's graphics side and its ownership of the widget, then repeats the calls on a
// wrapper around null.
TEST(CustomWidgetWrapper, GraphicsForwardSizeHitsAndTransparencyAndAnEmptyWrapperIsInert)
{
    std::vector<std::string> log;
    // Not deleted here: the wrapper takes it over, which the "deleted" entry after the inner scope
    // proves.
    auto* dot = new CDotWidget(log, 120, 40);
    {
        CCustomWidgetWrapper wrapper(dot);
        // A negative extent reaches the widget as 0, while the valid height of 30 passes
        // unchanged.
        wrapper.GetGraphics().SetSize(C2DSize(-5, 30));
        EXPECT_EQ(dot->width, 0);
        EXPECT_EQ(dot->height, 30);
        wrapper.GetGraphics().SetSize(C2DSize(20, 10));
        EXPECT_TRUE(wrapper.GetGraphics().HitTest(C2DPoint(9, 5)));
        EXPECT_FALSE(wrapper.GetGraphics().HitTest(C2DPoint(10, 5)));
        EXPECT_FALSE(wrapper.GetGraphics().UsesAlpha());
        // The log checked below holds a single "disconnect", so the wrapper's destructor must not
        // add a second one after this call.
        wrapper.Disconnect();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"disconnect", "deleted"}));

    // With no widget there is nothing to hit, and the answer to UsesAlpha turns to true, the
    // opposite of the dot's. The sizing, disconnecting and invalidating calls have to return
    // without touching a widget.
    CCustomWidgetWrapper empty(nullptr);
    empty.GetGraphics().SetSize(C2DSize(20, 10));
    EXPECT_FALSE(empty.GetGraphics().HitTest(C2DPoint(1, 1)));
    EXPECT_TRUE(empty.GetGraphics().UsesAlpha());
    empty.Disconnect();
    empty.InvalidateRect(0, 0, 5, 5);
}

namespace
{

// The name becomes part of the file name, so two skins used at the same time need different names.
// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the path is returned.
std::string WriteDotSkin(const std::string& name, const std::string& text)
{
    const auto path = TessellarTest::ProcessTempPath("custom-" + name + ".xml");
    std::ofstream(path) << text;
    return path.string();
}

// A visible window with a content widget and a skin widget that knows the tag DOT. The members are
// destroyed from the bottom up, so the skin goes before the content, the window and the log that
// its dots write to.
struct DotScene
{
    DotScene()
    {
        RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetPosition(C2DPoint(100, 100));
        // The window is 22 higher than its content. The content starts below those rows, so tests
        // add 22 to a y position inside the skin before they read a pixel.
        window.SetSize(C2DSize(400, 160 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(400, 160));
        content.Create(window);
        window.SetVisible(true);
        // Has to happen before a skin with a DOT element is loaded. The scene still owns the
        // factory and deletes it in its destructor.
        skin.GetLoader().RegisterCustomWidgetFactory("DOT", factory, false);
    }
    // The skin is unloaded first, while the factory and the log still exist, because the dots
    // write to the log as they go. A test may already have called Destroy, so this can be the
    // second call.
    ~DotScene()
    {
        skin.Destroy();
        delete factory;
        pool->drain();
    }

    // Draws what is pending, then reads one pixel, row by row from the top, with the highest byte
    // masked off to leave 0xRRGGBB. The position is not checked, so it has to lie inside the
    // window.
    std::uint32_t Pixel(int x, int y)
    {
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return pixels[y * width + x] & 0xFFFFFF;
    }

    // Declared first so that a pool exists before the window and the widgets are constructed.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    std::vector<std::string> log;
    CDotFactory* factory = new CDotFactory(log);
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

} // namespace

// Follows two elements through pre-parse, build, connection and unload. The first has no size of
// its own and takes the dot's 120 by 40; the second overrides the width with 200 and keeps the
// preferred height.
TEST(CustomWidgets, AnElementIsSizedFromItsWidgetConnectedAfterTheBuildAndDisconnectedAtUnload)
{
    DotScene scene;
    const std::string path = WriteDotSkin("sizes", R"(<SKIN background_color="#000000">
  <MODEL><PARAM id="gain" min="0" max="1" default="0"/></MODEL>
  <ROW>
    <DOT/>
    <DOT width="200"/>
  </ROW>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));

    // One short-lived dot per element in the pre-parse, then the two that stay.
    ASSERT_EQ(scene.factory->made.size(), 4u);
    // Entries 0 and 1 are already deleted at this point and must not be followed.
    CDotWidget* first = scene.factory->made[2];
    CDotWidget* second = scene.factory->made[3];
    EXPECT_EQ(C2DSize(first->width, first->height), C2DSize(120, 40));
    EXPECT_EQ(C2DSize(second->width, second->height), C2DSize(200, 40));
    // In the pre-parse each dot is connected, disconnected and deleted before the next one is
    // made. It has no log and finds no "gain" there, and that failure does not stop the load. The
    // two final connections come after the build, with the log set and the parameter present.
    const std::vector<std::string> expectedStart = {"connect silent missing",
                                                    "disconnect",
                                                    "deleted",
                                                    "connect silent missing",
                                                    "disconnect",
                                                    "deleted",
                                                    "connect with log found",
                                                    "connect with log found"};
    EXPECT_EQ(scene.log, expectedStart);
    // The log is lent for the connection only and has been taken away again by the time Open
    // returns.
    EXPECT_EQ(first->context, nullptr);
    ASSERT_NE(first->notifier, nullptr);
    first->notifier->InvalidateRect(0, 0, 10, 10);

    // The dot draws itself red where the layout put it.
    EXPECT_EQ(scene.Pixel(5, 22 + 5), 0xFF0000u);
    // The first dot covers x from 0 to 119, so a red pixel at 125 belongs to the second one.
    EXPECT_EQ(scene.Pixel(125, 22 + 5), 0xFF0000u);

    // Unloading disconnects and deletes the two remaining dots, which with the two from the
    // pre-parse makes four of each entry.
    scene.skin.Destroy();
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "disconnect"), 4);
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "deleted"), 4);
}

// The first element yields a dot and the second yields null, which fails the load during the
// pre-parse.
TEST(CustomWidgets, AnElementWhoseFactoryMakesNothingFailsTheLoad)
{
    DotScene scene;
    const std::string path =
        WriteDotSkin("nothing", R"(<SKIN><ROW><DOT/><DOT nothing="true"/></ROW></SKIN>)");
    // With the report switched off, the messages stay in the widget's log, where the loop below
    // reads them.
    scene.skin.SetShowLoadingReport(false);
    EXPECT_FALSE(scene.skin.GetLoader().LoadFile(path.c_str(), nullptr));
    std::vector<std::string> seen;
    for (int i = 0; i < scene.skin.GetLog().GetEntryCount(); ++i)
        seen.emplace_back(scene.skin.GetLog().GetEntry(i)->GetText());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Fatal error: skin loading failed"), seen.end());
    // Only the pre-parse ran, and its dot is gone again.
    EXPECT_EQ(scene.factory->made.size(), 1u);
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "deleted"), 1);
    // The loader was called directly instead of through Open, so the test itself resets it and
    // releases the skin data.
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
}
