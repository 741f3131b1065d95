#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostPortTestSupport.h"
#include "core/AutoreleasePool.h"
#include "gui/mac/Widget.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/objc/Runtime.h"
#include "protools/adapter/HostWindowSizeToken.h"
#include "protools/adapter/RTASPluginGUI.h"
#include "protools/adapter/RTASViewInstance.h"
#include "protools/adapter/RTASPluginViewHelper.h"
#include "protools/library/HostLibsTestSupport.h"

using namespace VeltoExt::RTASPlugin;
using namespace TessellarTest;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace
{

// Goes into the token the fake instance posts, so the resize test can build the same token and
// compare the bytes.
constexpr SInt32 kHostReference = 0x5A5A0102;

// Stands in for the plug-in's GUI: it records what the helper does to it and lets a test raise the
// size and opacity events. Open succeeds only with a parent, as the real return value would tell
// the helper.
class CFakeGUI final : public IRTASPluginGUI
{
public:
    bool Open(Velto::GUI::IWidget* parent) override
    {
        this->parent = parent;
        open = parent != nullptr;
        ++opens;
        return open;
    }
    void Close() override
    {
        open = false;
        parent = nullptr;
    }
    void SetVisible(bool visible) override { this->visible = visible; }
    C2DSize GetSize() const override { return size; }
    Velto::Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    double GetOpacity() const override { return opacity; }
    Velto::Core::IEventProvider& GetOpacityChangedEvent() override { return opacityChanged; }

    // The new size is stored before the event, so a listener that calls GetSize from its handler
    // already gets it. The event is raised even when the size is the same, which leaves it to the
    // helper to notice that nothing changed.
    void Resize(C2DSize to)
    {
        size = to;
        sizeChanged.Notify();
    }
    void Fade(double to)
    {
        opacity = to;
        opacityChanged.Notify();
    }

    Velto::GUI::IWidget* parent = nullptr;
    bool open = false;
    int opens = 0;
    bool visible = false;
    C2DSize size{300, 200};
    double opacity = 0.75;
    Velto::Core::CEventProvider sizeChanged;
    Velto::Core::CEventProvider opacityChanged;
};

class CFakeInstance final : public IRTASViewInstance
{
public:
    CPlugInView* GetPlugInView() override { return view; }
    SInt32 NotifyHostWindowSizeChanged() override { return PostHostWindowSizeChanged(kHostReference); }
    // Null stands for a host that has not made its view yet; a test that sets it leaves the
    // deletion to TearDown.
    CPlugInView* view = nullptr;
};

// A host document window with a port inside it.
struct HostWindow
{
    // The two pairs have opposite orders: the window takes top before left, the port left before
    // top. The window is 500 wide and 400 high, like the port that is tied to it.
    HostWindow(SInt16 top, SInt16 left, SInt16 portLeft, SInt16 portTop, const char* title)
    {
        const CarbonWindowBounds bounds{top, left, static_cast<SInt16>(top + 400),
                                        static_cast<SInt16>(left + 500)};
        CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window);
        ShowWindow(window);
        CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
        SetWindowTitleWithCFString(window, text);
        CFRelease(text);
        port = NewHostPort(500, 400, portLeft, portTop);
        CarbonStandIn::SetWindowPort(window, AsQuickDrawPort(port));
    }
    ~HostWindow()
    {
        // The window goes first because it still refers to the port.
        DisposeWindow(window);
        DisposeHostPort(port);
    }
    // A copy would dispose of the same window and port a second time.
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    WindowRef window = nullptr;
    OpaqueGrafPtr* port = nullptr;
};

class PluginWindowTest : public HostLibsTest
{
protected:
    void SetUp() override
    {
        m_proTools = &StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        m_helper = std::make_unique<CRTASPluginViewHelper>(m_gui, m_instance);
    }
    void TearDown() override
    {
        // The hook may hold references to a test's local variables, so it is removed before
        // anything else can send an event. The helper then goes before the host view, which it
        // reaches through the instance.
        NSApp->standInSetSendEventHook(nullptr);
        m_helper.reset();
        if (m_instance.view != nullptr)
        {
            DeleteHostView(m_instance.view);
        }
        HostLibsTest::TearDown();
    }

    NSWindow* PluginWindow() { return m_helper->GetWindow().GetHandle(); }
    Velto::GUI::IWidget* Content() { return m_helper->GetWindow().GetContentWidget(); }

    // Declared first, so it exists before the other members and outlasts them.
    Velto::GUI::CAutoreleasePool m_pool;
    ProToolsStandIn::CProToolsHost* m_proTools = nullptr;
    CFakeGUI m_gui;
    CFakeInstance m_instance;
    std::unique_ptr<CRTASPluginViewHelper> m_helper;
    // Host window content at (200, 100) top-down on the screen; the port's origin is moved by
    // (-20, -10) as a host does when the view sits below its own controls.
    HostWindow m_hostWindow{100, 200, -20, -10, "Insert 1"};
};

TEST_F(PluginWindowTest, TheViewRectangleBeforeAnyPortMeasuresTheGUIInAViewOfItsOwn)
{
    // Filled with other numbers first, so each of the four fields has to be written by the call.
    Rect rect{1, 2, 3, 4};
    m_helper->GetViewRect(&rect);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_EQ(rect.right, 300);
    ASSERT_TRUE(m_gui.open);
    // Measuring needs an open GUI, and the GUI needs a parent. It gets one although the plug-in
    // window itself has not been created.
    EXPECT_NE(m_gui.parent, nullptr);
    EXPECT_FALSE(m_helper->GetWindow().IsCreated());
    EXPECT_FALSE(m_helper->IsAttached());
    // A null rectangle has to be accepted.
    m_helper->GetViewRect(nullptr);
}

TEST_F(PluginWindowTest, AttachingPlacesABorderlessChildWindowOverThePortAndOpensTheGUIThere)
{
    m_helper->SetViewPort(m_hostWindow.port);
    ASSERT_TRUE(m_helper->IsAttached());
    NSWindow* wrapper = m_helper->GetHostWindowWrapper();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->standInCarbonWindow(), m_hostWindow.window);
    ASSERT_NE(PluginWindow(), nullptr);
    EXPECT_EQ(PluginWindow()->parentWindow(), wrapper);
    EXPECT_EQ(PluginWindow()->styleMask(), static_cast<NSUInteger>(NSBorderlessWindowMask));
    EXPECT_TRUE(PluginWindow()->isVisible());
    EXPECT_FALSE(PluginWindow()->hasShadow());
    EXPECT_TRUE(PluginWindow()->isExcludedFromWindowsMenu());
    // The class name carries the bundle's image address, so that two bundles never share a class.
    EXPECT_EQ(std::string(class_getName(object_getClass(PluginWindow()))).rfind("__TWACMyRTASWindow", 0), 0u);
    EXPECT_GE(PluginWindow()->level(), wrapper->level());
    // The port's (-20, -10) origin puts the view 20 right and 10 down of the content's corner.
    EXPECT_EQ(m_helper->GetWindow().GetPosition(), C2DPoint(220, 110));
    EXPECT_EQ(m_gui.parent, Content());
    EXPECT_TRUE(m_gui.visible);
    EXPECT_EQ(Content()->GetSize(), C2DSize(300, 200));
    // 0.75 is the opacity the fake GUI starts with. No event was raised, so the helper must read
    // it while attaching.
    EXPECT_FLOAT_EQ(static_cast<float>(wrapper->alphaValue()), 0.75f);
}

TEST_F(PluginWindowTest, APortOriginThatIsNotAboveAndLeftGivesNoOffset)
{
    const struct
    {
        SInt16 left;
        SInt16 top;
        // The offset applies only when neither coordinate is positive, and is then the negated
        // origin: (-1, 0) moves the window from 200 to 201. One positive coordinate cancels both,
        // so (-20, 4) gives no shift to the right either.
        C2DPoint expected;
    } cases[] = {{0, 0, {200, 100}},
                 {5, 3, {200, 100}},
                 {-20, 4, {200, 100}},
                 {7, -10, {200, 100}},
                 {-1, 0, {201, 100}}};
    for (const auto& c : cases)
    {
        HostWindow host(100, 200, c.left, c.top, "Insert 2");
        m_helper->SetViewPort(host.port);
        EXPECT_EQ(m_helper->GetWindow().GetPosition(), c.expected) << c.left << ", " << c.top;
        // Detached before the loop body ends, because the host window and its port are disposed of
        // there.
        m_helper->SetViewPort(nullptr);
    }
}

TEST_F(PluginWindowTest, AGUIResizeSetsTheHostRectangleAndTellsTheHostOnce)
{
    // A Rect lists top, left, bottom and right, so this is a view 300 wide and 200 high, the size
    // the GUI starts with.
    m_instance.view = NewHostView(Rect{0, 0, 200, 300});
    m_helper->SetViewPort(m_hostWindow.port);
    m_gui.Resize(C2DSize(320, 240));
    const Rect rect = HostViewRect(*m_instance.view);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    // The height goes to the bottom and the width to the right, as the corner stays at 0, 0.
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(Content()->GetSize(), C2DSize(320, 240));
    ASSERT_EQ(m_proTools->SentTokens().size(), 1u);
    const CHostWindowSizeToken token = MakeHostWindowSizeChangedToken(kHostReference);
    EXPECT_EQ(m_proTools->SentTokens()[0].bytes, std::vector<std::uint8_t>(token.begin(), token.end()));

    // The same size again: nothing for the host.
    m_gui.Resize(C2DSize(320, 240));
    EXPECT_EQ(m_proTools->SentTokens().size(), 1u);
}

TEST_F(PluginWindowTest, SizeChangesWhileDetachedOrWithoutAHostViewAreIgnored)
{
    m_gui.Resize(C2DSize(310, 210)); // detached, no view
    m_instance.view = NewHostView(Rect{0, 0, 200, 300});
    m_gui.Resize(C2DSize(330, 230)); // detached
    m_helper->SetViewPort(m_hostWindow.port);
    CPlugInView* view = m_instance.view;
    // Taking the view away for one event gives the case of an attached helper whose host has no
    // view.
    m_instance.view = nullptr;
    m_gui.Resize(C2DSize(340, 240)); // attached, no view
    m_instance.view = view;
    // The width is still 300 although the GUI was 330 wide at the attach: attaching alone neither
    // changes the host's rectangle nor sends a token.
    EXPECT_EQ(HostViewRect(*view).right, 300);
    EXPECT_TRUE(m_proTools->SentTokens().empty());
    // The last size is the one taken at the attach (330 x 230), not the ignored ones.
    m_gui.Resize(C2DSize(330, 230));
    EXPECT_TRUE(m_proTools->SentTokens().empty());
}

TEST_F(PluginWindowTest, TheGUIOpacityReachesTheHostWindow)
{
    m_gui.Fade(0.5); // detached: nothing to change
    m_helper->SetViewPort(m_hostWindow.port);
    // The fade made while detached is not lost, since attaching takes the GUI's current opacity.
    EXPECT_FLOAT_EQ(static_cast<float>(m_helper->GetHostWindowWrapper()->alphaValue()), 0.5f);
    m_gui.Fade(0.25);
    EXPECT_FLOAT_EQ(static_cast<float>(m_helper->GetHostWindowWrapper()->alphaValue()), 0.25f);
}

TEST_F(PluginWindowTest, DetachingClosesTheGUIAndTheWindowAndReattachingMakesThemAgain)
{
    m_helper->SetViewPort(m_hostWindow.port);
    m_helper->SetViewPort(nullptr);
    EXPECT_FALSE(m_helper->IsAttached());
    EXPECT_FALSE(m_gui.open);
    EXPECT_FALSE(m_helper->GetWindow().IsCreated());
    EXPECT_EQ(m_helper->GetHostWindowWrapper(), nullptr);
    // The wrapper gave back only its own reference to the host's window.
    EXPECT_TRUE(IsValidWindowPtr(m_hostWindow.window));

    m_helper->SetViewPort(m_hostWindow.port);
    EXPECT_TRUE(m_helper->IsAttached());
    ASSERT_TRUE(m_helper->GetWindow().IsCreated());
    EXPECT_TRUE(m_gui.open);
    EXPECT_EQ(m_gui.parent, Content());
    EXPECT_EQ(PluginWindow()->parentWindow(), m_helper->GetHostWindowWrapper());
    EXPECT_EQ(m_helper->GetWindow().GetPosition(), C2DPoint(220, 110));
}

TEST_F(PluginWindowTest, AnotherHostWindowTakesTheSameWindowOver)
{
    m_helper->SetViewPort(m_hostWindow.port);
    NSWindow* window = PluginWindow();
    HostWindow other(300, 50, 0, 0, "Insert 3");
    m_helper->SetViewPort(other.port);
    // The plug-in window is kept and only moved under a wrapper of the other host window, so the
    // GUI does not lose its parent.
    EXPECT_EQ(PluginWindow(), window);
    ASSERT_NE(m_helper->GetHostWindowWrapper(), nullptr);
    EXPECT_EQ(m_helper->GetHostWindowWrapper()->standInCarbonWindow(), other.window);
    EXPECT_EQ(window->parentWindow(), m_helper->GetHostWindowWrapper());
    // The window was made with top 300 and left 50, and its port has no offset, which gives x 50
    // and y 300.
    EXPECT_EQ(m_helper->GetWindow().GetPosition(), C2DPoint(50, 300));
    EXPECT_TRUE(IsValidWindowPtr(m_hostWindow.window));
}

TEST_F(PluginWindowTest, APortOfNoWindowChangesNothing)
{
    m_helper->SetViewPort(m_hostWindow.port);
    NSWindow* wrapper = m_helper->GetHostWindowWrapper();
    // This port is not tied to a window, so there is nothing to attach to. The helper must keep
    // its present attachment and not treat the port like null.
    OpaqueGrafPtr* stray = NewHostPort(10, 10, 0, 0);
    m_helper->SetViewPort(stray);
    EXPECT_EQ(m_helper->GetHostWindowWrapper(), wrapper);
    EXPECT_TRUE(m_helper->IsAttached());
    EXPECT_EQ(PluginWindow()->parentWindow(), wrapper);
    DisposeHostPort(stray);
}

TEST_F(PluginWindowTest, EndingWhileAttachedClosesTheGUIAndLeavesTheHostWindow)
{
    m_helper->SetViewPort(m_hostWindow.port);
    // The GUI outlives the helper here. A listener left behind would be called on a destroyed
    // helper by the two events below.
    m_helper.reset();
    EXPECT_FALSE(m_gui.open);
    EXPECT_TRUE(IsValidWindowPtr(m_hostWindow.window));
    // The listeners are gone with it.
    m_gui.Resize(C2DSize(1, 1));
    m_gui.Fade(1.0);
}

TEST_F(PluginWindowTest, EndingAfterMeasuringClosesTheGUI)
{
    Rect rect{};
    m_helper->GetViewRect(&rect);
    ASSERT_TRUE(m_gui.open);
    // No port was ever set, so the end of the helper has to close a GUI that only the measuring
    // opened.
    m_helper.reset();
    EXPECT_FALSE(m_gui.open);
}

// Key-downs go to the front-most visible document window that is neither the plug-in window's
// own twin (same title) nor a window at its level or above; Tab stays with the plug-in.
TEST_F(PluginWindowTest, KeyDownsGoToTheHostWindowBehindThePlugInWindow)
{
    m_helper->SetViewPort(m_hostWindow.port);
    m_helper->GetWindow().SetTitle("Plug-in");

    // Three further visible windows are set up, each to be passed over for a reason of its own.
    // This one is a document window, but its level is three above the plug-in window's.
    WindowRef palette = nullptr;
    const CarbonWindowBounds bounds{10, 10, 50, 50};
    CreateNewWindow(kDocumentWindowClass, 0, &bounds, &palette);
    ShowWindow(palette);
    NSWindow* paletteWindow = NSWindow::alloc()->initWithWindowRef(palette);
    paletteWindow->setLevel(PluginWindow()->level() + 3);
    paletteWindow->orderFront();
    // Has the title given to the plug-in window above, which makes it the twin.
    WindowRef twin = nullptr;
    CreateNewWindow(kDocumentWindowClass, 0, &bounds, &twin);
    ShowWindow(twin);
    CFStringRef title = CFStringCreateWithCString(nullptr, "Plug-in", kCFStringEncodingUTF8);
    SetWindowTitleWithCFString(twin, title);
    CFRelease(title);
    // Visible and without a title in common, but not of the document class.
    WindowRef floating = nullptr;
    CreateNewWindow(kFloatingWindowClass, 0, &bounds, &floating);
    ShowWindow(floating);

    std::vector<NSEvent*> delivered;
    // Stands in for the application's event delivery and records each event the helper passes on.
    // Sending the event back from inside the hook would recurse without end if the helper
    // redirected again while a redirection is under way.
    NSApp->standInSetSendEventHook(
        [&](NSEvent* event)
        {
            delivered.push_back(event);
            // A host that hands the key straight back: it must not come round again.
            PluginWindow()->sendEvent(event);
        });
    NSEvent* keyDown = NSEvent::keyEvent(NSKeyDown, 0, PluginWindow(), "a", 0);
    PluginWindow()->sendEvent(keyDown);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], keyDown);
    // The host window was shown before the three others and is still the one made active, so it
    // was chosen by the rules and not by being the newest.
    EXPECT_TRUE(CarbonStandIn::IsWindowActive(m_hostWindow.window));
    EXPECT_FALSE(CarbonStandIn::IsWindowActive(twin));
    EXPECT_FALSE(CarbonStandIn::IsWindowActive(palette));
    EXPECT_FALSE(CarbonStandIn::IsWindowActive(floating));

    // Once the redirection is over, the next key-down goes too; key-ups are not redirected.
    PluginWindow()->sendEvent(NSEvent::keyEvent(NSKeyDown, 0, PluginWindow(), "b", 0));
    EXPECT_EQ(delivered.size(), 2u);
    PluginWindow()->sendEvent(NSEvent::keyEvent(NSKeyUp, 0, PluginWindow(), "b", 0));
    EXPECT_EQ(delivered.size(), 2u);
    // Tab and Shift-Tab stay: they walk the plug-in's own controls.
    PluginWindow()->sendEvent(NSEvent::keyEvent(NSKeyDown, 0, PluginWindow(), "\t", 0));
    PluginWindow()->sendEvent(NSEvent::keyEvent(NSKeyDown, NSShiftKeyMask, PluginWindow(), "\t", 0));
    EXPECT_EQ(delivered.size(), 2u);

    // Removed before the test ends because the hook refers to the local list of delivered events.
    NSApp->standInSetSendEventHook(nullptr);
    paletteWindow->orderOut();
    paletteWindow->release(); // gives back the palette's only reference
    DisposeWindow(twin);
    DisposeWindow(floating);
}

TEST_F(PluginWindowTest, WithoutAnyHostWindowAKeyDownGoesNowhere)
{
    m_helper->SetViewPort(m_hostWindow.port);
    // Hiding it leaves no visible document window of the host, so the key-down has no target and
    // must not reach the application's delivery either.
    HideWindow(m_hostWindow.window);
    int delivered = 0;
    NSApp->standInSetSendEventHook([&](NSEvent*) { ++delivered; });
    PluginWindow()->sendEvent(NSEvent::keyEvent(NSKeyDown, 0, PluginWindow(), "a", 0));
    EXPECT_EQ(delivered, 0);
}

} // namespace
