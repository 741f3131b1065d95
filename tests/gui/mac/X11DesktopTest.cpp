// Windows as an X11 desktop expects them, on a private Xvfb server with the X11 bridge on it (and
// openbox on it where a test asks for a window manager): what a window tells the manager (type,
// UTF-8 title, owner, fixed size, the close protocol), pop-ups left where the toolkit put them,
// windows opened inside the work area, the close box going through the window's own close path,
// the keyboard focus without a manager, modal runs that wait on the display, long menus that
// scroll, and what lies under a closed sub-menu drawn again at once.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DesktopTestSupport.h"
#include "WidgetTestSupport.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/appkit/NSToolTip.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/carbon/CarbonWindows.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/NSString.h"
#include "platform/objc/Runtime.h"
#include "support/CountingCommand.h"
#include "support/ScopedEnvironment.h"
#include "support/X11User.h"
#include "support/XvfbFixture.h"

using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;

namespace X11DesktopTests
{
namespace
{

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Each test runs with a private Xvfb server (640 x 480) and the X11 bridge on it.
class X11Desktop : public CXvfbFixture
{
protected:
    void TearDown() override
    {
        m_manager.Stop();
        NSMenu::standInSetTrackingHook(nullptr);
        CXvfbFixture::TearDown();
    }
    // Starts openbox on the display; false (the test skips) where it is not installed.
    bool StartWindowManager()
    {
        const std::string why = m_manager.Start(m_name);
        if (why == "openbox is not installed")
            return false;
        EXPECT_TRUE(why.empty()) << why;
        return why.empty();
    }

    // A button with a tooltip and a tracking area in a window; the pointer (the server's, moved
    // as a hand moves it) rests on it until the tooltip shows, then leaves the window.
    void TooltipAndHoverEndWhenThePointerLeavesTheWindow();

    CWindowManager m_manager;
};

NSWindow* MakeWindow(NSRect content, NSUInteger style, const char* title)
{
    NSWindow* window = NSWindow::alloc()->initWithContentRect(content, style, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setTitle(title);
    return window;
}

// A text field in the window, the window made key and the field editing (held by the window).
NSTextField* AddEditingField(NSWindow* window, NSRect frame)
{
    auto* field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(frame));
    window->contentView()->addSubview(field);
    field->release();
    window->makeKeyAndOrderFront();
    field->selectText(nullptr);
    return field;
}

// A menu of the titles, the one at `withSubmenu` opening a sub-menu of `subTitles`.
NSMenu* MakeMenu(const std::vector<std::string>& titles, std::size_t withSubmenu,
                 const std::vector<std::string>& subTitles)
{
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    NSMenu* submenu = NSMenu::alloc()->initWithTitle("");
    for (const std::string& title : subTitles)
        submenu->addItemWithTitle(title.c_str(), nullptr, "");
    for (std::size_t i = 0; i < titles.size(); ++i)
    {
        NSMenuItem* item = menu->addItemWithTitle(titles[i].c_str(), nullptr, "");
        if (i == withSubmenu)
            menu->setSubmenu(submenu, item);
    }
    submenu->release();
    return menu;
}

// "Input 1" to "Input n" and the like.
std::vector<std::string> Numbered(const std::string& name, int count)
{
    std::vector<std::string> titles;
    for (int i = 1; i <= count; ++i)
        titles.push_back(name + " " + std::to_string(i));
    return titles;
}

// A menu still open two seconds after the user's last move is closed, so that the test ends.
// True once the window is off the screen, within `waits` looks 20 ms apart.
bool WentAway(CX11User& user, Window window, int waits = 500)
{
    for (int wait = 0; wait < waits && user.IsMapped(window); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !user.IsMapped(window);
}

void CloseIfStillOpen(CX11User& user, Window menu)
{
    if (!WentAway(user, menu, 100))
        user.Type(XK_Escape);
}

// The first menu shown (none of `before`), waited for, with its place on the screen; `known`
// holds it and the windows before it.
struct SShownMenu
{
    SShownMenu(CX11User& user, const std::vector<Window>& before) : window(user.NewWindow(before)), known(before)
    {
        if (window == 0)
            return;
        user.Geometry(window, left, top, width, height);
        known.push_back(window);
    }
    Window window;
    std::vector<Window> known;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

std::string FirstType(CX11User& user, Window window)
{
    const std::vector<std::string> types = user.AtomNames(window, "_NET_WM_WINDOW_TYPE");
    return types.empty() ? std::string() : types.front();
}

// ---------------------------------------------------------------------------------------------

TEST_F(X11Desktop, WindowsTellTheirKindTitleOwnerAndSizeAndPopUpsAreLeftWhereAsked)
{
    CPoolScope pool;
    CX11User user(m_name);
    const char* const title = "Tessellar \u2014 Insert 1 \u00B7 \u00DCbung";
    NSWindow* owner = MakeWindow(NSMakeRect(40, 200, 300, 150), NSTitledWindowMask | NSClosableWindowMask, title);
    NSWindow* resizable =
        MakeWindow(NSMakeRect(360, 200, 200, 100), NSTitledWindowMask | NSResizableWindowMask, "Resizable");
    NSWindow* dialog = MakeWindow(NSMakeRect(60, 40, 200, 80), NSTitledWindowMask, "Settings");
    dialog->standInSetRole(EStandInWindowRole::kDialog);
    dialog->standInSetOwner(owner);
    NSWindow* panel = MakeWindow(NSMakeRect(300, 40, 120, 60), NSTitledWindowMask | NSUtilityWindowMask, "Value");
    panel->standInSetOwner(owner);
    for (NSWindow* window : {owner, resizable, dialog, panel})
        window->orderFront();
    CX11Bridge::Sync();
    const Window ownerX = CX11Bridge::GetXWindow(owner);
    struct SCase
    {
        NSWindow* window;
        const char* type;
        Window transientFor;
        bool fixed;
    } const cases[] = {
        {owner, "_NET_WM_WINDOW_TYPE_NORMAL", 0, true},
        {resizable, "_NET_WM_WINDOW_TYPE_NORMAL", 0, false},
        {dialog, "_NET_WM_WINDOW_TYPE_DIALOG", ownerX, true},
        {panel, "_NET_WM_WINDOW_TYPE_UTILITY", ownerX, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.window->title());
        const Window x = CX11Bridge::GetXWindow(c.window);
        ASSERT_NE(x, 0u);
        EXPECT_EQ(FirstType(user, x), c.type);
        std::string type;
        EXPECT_EQ(user.Text(x, "_NET_WM_NAME", &type), c.window->title());
        EXPECT_EQ(type, "UTF8_STRING");
        EXPECT_EQ(user.Text(x, "WM_NAME", &type), c.window->title());
        // Latin-1 where it can be, as its readers expect.
        EXPECT_EQ(type, c.window == owner ? "UTF8_STRING" : "STRING");
        if (c.window == resizable)
        {
            char* fetched = nullptr;
            EXPECT_TRUE(XFetchName(user.Get(), x, &fetched) != 0 && fetched != nullptr &&
                        std::string(fetched) == "Resizable");
            if (fetched != nullptr)
                XFree(fetched);
        }
        EXPECT_EQ(user.TransientFor(x), c.transientFor);
        EXPECT_FALSE(user.OverrideRedirect(x));
        const std::vector<std::string> protocols = user.AtomNames(x, "WM_PROTOCOLS");
        EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
        user.SizeLimits(x, minWidth, minHeight, maxWidth, maxHeight);
        const NSRect content = c.window->contentRectForFrameRect(c.window->frame());
        if (c.fixed)
        {
            EXPECT_EQ(minWidth, content.size.width);
            EXPECT_EQ(maxWidth, content.size.width);
            EXPECT_EQ(minHeight, content.size.height);
            EXPECT_EQ(maxHeight, content.size.height);
        }
        else
        {
            EXPECT_EQ(maxWidth, 0);
            EXPECT_EQ(maxHeight, 0);
        }
    }
    // A new title reaches the display at once.
    owner->setTitle("Renamed");
    CX11Bridge::Sync();
    EXPECT_EQ(user.Text(ownerX, "_NET_WM_NAME"), "Renamed");

    // Pop-ups: override-redirect, of their kind, where the toolkit put them.
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    menu->addItemWithTitle("Stereo", nullptr, "");
    menu->addItemWithTitle("Mono", nullptr, "");
    std::vector<std::string> seen;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown) -> NSMenuItem*
        {
            CX11Bridge::Sync();
            const Window x = CX11Bridge::GetXWindow(&shown);
            int left = 0;
            int top = 0;
            int width = 0;
            int height = 0;
            user.Geometry(x, left, top, width, height);
            seen.push_back(FirstType(user, x) + (user.OverrideRedirect(x) ? " override" : " managed") + " at " +
                           std::to_string(left) + "," + std::to_string(top));
            return nullptr;
        });
    menu->standInTrack(NSMakePoint(150, kScreenHeight - 120), -1);
    menu->standInTrack(NSMakePoint(200, kScreenHeight - 140), 1, EStandInWindowRole::kDropDownMenu);
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU override at 150,120",
                                              "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU override at 200,140"}));
    menu->release();

    NSWindow* tip = AppKitStandIn::ShowToolTip(nullptr, NSMakePoint(0, 0));
    EXPECT_EQ(tip, nullptr) << "no view, no tooltip";
    NSView* view = owner->contentView();
    Class tipOwner = objc_allocateClassPair(NSObject::classObject(), "X11DesktopToolTipOwner", 0);
    class_addMethod(tipOwner, sel_registerName("view:stringForToolTip:point:userData:"),
                    objc_imp(+[](id, SEL, NSView*, NSInteger, NSPoint, void*)
                             { return NSString::stringWithUTF8String("Gain"); }),
                    "@@:@q{CGPoint=dd}^v");
    objc_registerClassPair(tipOwner);
    id tipOwnerObject = class_createInstance(tipOwner, 0);
    const NSInteger tipTag = view->addToolTipRect(view->bounds(), tipOwnerObject, nullptr);
    tip = AppKitStandIn::ShowToolTip(view, NSMakePoint(20, 20));
    ASSERT_NE(tip, nullptr);
    CX11Bridge::Sync();
    EXPECT_EQ(FirstType(user, CX11Bridge::GetXWindow(tip)), "_NET_WM_WINDOW_TYPE_TOOLTIP");
    EXPECT_TRUE(user.OverrideRedirect(CX11Bridge::GetXWindow(tip)));
    tip->orderOut();
    tip->release();
    view->removeToolTip(tipTag);
    static_cast<NSObject*>(tipOwnerObject)->release();
    objc_disposeClassPair(tipOwner);

    for (NSWindow* window : {panel, dialog, resizable, owner})
        window->release();
}

TEST_F(X11Desktop, WithAWindowManagerPopUpsStayWhereAskedUndecoratedAndWindowsKeepOutOfItsPanels)
{
    CPoolScope pool;
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox is not installed: no window manager to try";
    CX11User user(m_name);
    // A panel along the top of the screen, as a desktop has: the work area begins below it.
    const Window dock = XCreateSimpleWindow(user.Get(), DefaultRootWindow(user.Get()), 0, 0, kScreenWidth, 40, 0, 0, 0);
    const Atom typeDock = XInternAtom(user.Get(), "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(user.Get(), dock, XInternAtom(user.Get(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&typeDock), 1);
    const long strut[12] = {0, 0, 40, 0, 0, 0, 0, 0, 0, kScreenWidth - 1, 0, 0};
    XChangeProperty(user.Get(), dock, XInternAtom(user.Get(), "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(user.Get(), dock, XInternAtom(user.Get(), "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(user.Get(), dock);
    XFlush(user.Get());
    ASSERT_TRUE(Settle([] { return NSScreen::mainScreen()->visibleFrame().size.height == kScreenHeight - 40; }))
        << "the bridge reads the work area the manager offers";

    // A window asked at the very top of the screen opens below the panel, framed by the manager.
    NSWindow* window = MakeWindow(NSMakeRect(100, kScreenHeight - 150, 300, 150),
                                  NSTitledWindowMask | NSClosableWindowMask, "Framed");
    window->orderFront();
    const Window x = CX11Bridge::GetXWindow(window);
    ASSERT_TRUE(Settle([&] { return user.Parent(x) != DefaultRootWindow(user.Get()); })) << "the manager frames it";
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(Settle(
        [&]
        {
            user.Geometry(x, left, top, width, height);
            return top >= 40;
        }))
        << "the content lies at " << left << "," << top;

    // A borderless child window over it (a hosted editor's) lies on it, not framed on its own.
    const NSRect content = window->contentRectForFrameRect(window->frame());
    NSWindow* child = MakeWindow(NSMakeRect(content.origin.x + 20, NSMaxY(content) - 20 - 50, 100, 50),
                                 NSBorderlessWindowMask, "");
    window->addChildWindow(child, NSWindowAbove);
    child->orderFront();
    CX11Bridge::Sync();
    const Window childX = CX11Bridge::GetXWindow(child);
    EXPECT_EQ(user.Parent(childX), x) << "inside the window, where the manager does not reach";
    int childLeft = 0;
    int childTop = 0;
    user.Geometry(childX, childLeft, childTop, width, height);
    user.Geometry(x, left, top, width, height);
    EXPECT_EQ(childLeft, left + 20);
    EXPECT_EQ(childTop, top + 20);

    // A pop-up lands where asked, undecorated, whatever the manager thinks of it.
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    menu->addItemWithTitle("Bypass", nullptr, "");
    Window popUpParent = 0;
    int popUpLeft = -1;
    int popUpTop = -1;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu&, NSWindow& shown) -> NSMenuItem*
        {
            const Window popUp = CX11Bridge::GetXWindow(&shown);
            // Time for the manager to act, were it to.
            int turns = 0;
            Settle([&] { return ++turns > 40; });
            popUpParent = user.Parent(popUp);
            int w = 0;
            int h = 0;
            user.Geometry(popUp, popUpLeft, popUpTop, w, h);
            SaveScreenshot(BuildOutputPath("x11_desktop_openbox_popup.png").c_str());
            return nullptr;
        });
    menu->standInTrack(NSMakePoint(250, kScreenHeight - 300), -1);
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_EQ(popUpParent, DefaultRootWindow(user.Get())) << "no frame around the pop-up";
    EXPECT_EQ(popUpLeft, 250);
    EXPECT_EQ(popUpTop, 300);
    menu->release();
    window->removeChildWindow(child);
    child->release();
    window->release();
    XDestroyWindow(user.Get(), dock);
    XFlush(user.Get());
}

// What the product's window is on a desktop: a borderless window of the plug-in's over the host's
// Carbon window, which the plug-in's view wraps without showing it.
struct SHostedView
{
    explicit SHostedView(const CarbonWindowBounds& bounds, const char* title)
    {
        CreateNewWindow(kDocumentWindowClass, 0, &bounds, &carbon);
        CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
        SetWindowTitleWithCFString(carbon, text);
        CFRelease(text);
        ShowWindow(carbon);
        host = NSWindow::alloc()->initWithWindowRef(carbon);
        const NSRect content = host->contentRectForFrameRect(host->frame());
        plugin = NSWindow::alloc()->initWithContentRect(content, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        plugin->setReleasedWhenClosed(false);
        host->addChildWindow(plugin, NSWindowAbove);
        plugin->orderFront();
    }
    ~SHostedView()
    {
        host->removeChildWindow(plugin);
        plugin->release();
        host->release();
        DisposeWindow(carbon);
    }
    WindowRef carbon = nullptr;
    NSWindow* host = nullptr;
    NSWindow* plugin = nullptr;
};

TEST_F(X11Desktop, TheProductsWindowOpensInsideTheWorkAreaWithTheHostsTitleAndItsCloseBoxClosesTheHostWindow)
{
    CPoolScope pool;
    CX11User user(m_name);
    // What a manager would offer: the screen less 30 pixels at the top and 20 at the bottom.
    const long area[4] = {0, 30, kScreenWidth, kScreenHeight - 50};
    XChangeProperty(user.Get(), DefaultRootWindow(user.Get()), XInternAtom(user.Get(), "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XFlush(user.Get());
    ASSERT_TRUE(Settle([] { return NSScreen::mainScreen()->visibleFrame().size.height == kScreenHeight - 50; }));

    // Asked for at 500,10 with 300 x 150: off the right edge and above the work area.
    SHostedView view(CarbonWindowBounds{10, 500, 160, 800}, "Tarnwick's Tessellar \u2014 insert 1");
    CX11Bridge::Sync();
    const Window x = CX11Bridge::GetXWindow(view.plugin);
    ASSERT_NE(x, 0u);
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    user.Geometry(x, left, top, width, height);
    EXPECT_EQ(left, kScreenWidth - 300);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    // The host's window moved with it: the host knows where its window is.
    const CarbonWindowBounds bounds = CarbonStandIn::GetWindowBounds(view.carbon);
    EXPECT_EQ(bounds.left, kScreenWidth - 300);
    EXPECT_EQ(bounds.top, 30);
    EXPECT_EQ(user.Text(x, "_NET_WM_NAME"), "Tarnwick's Tessellar \u2014 insert 1");
    EXPECT_EQ(FirstType(user, x), "_NET_WM_WINDOW_TYPE_NORMAL");
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    user.SizeLimits(x, minWidth, minHeight, maxWidth, maxHeight);
    EXPECT_EQ(maxWidth, 300) << "no room to grow into";
    EXPECT_EQ(minHeight, 150);

    // Bigger than the work area: its top-left corner at the area's.
    SHostedView wide(CarbonWindowBounds{100, 100, 200, 900}, "Wide");
    CX11Bridge::Sync();
    user.Geometry(CX11Bridge::GetXWindow(wide.plugin), left, top, width, height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 100);

    // The manager's close box is the host window's: the host sees its window hidden (and disposes
    // of it), and what lies on it leaves the screen; nothing is released under its owners.
    user.AskToClose(x);
    ASSERT_TRUE(Settle([&] { return !CarbonStandIn::IsWindowShown(view.carbon); })) << "the host sees its window closed";
    EXPECT_FALSE(view.host->isVisible());
    EXPECT_FALSE(view.plugin->isVisible());
    EXPECT_TRUE(Settle([&] { return !user.IsMapped(x); }));
    EXPECT_TRUE(CarbonStandIn::IsWindowShown(wide.carbon)) << "the other window stays";
}

// A frame window as a slot's plug-in editor is one, shown at `at`.
void ShowEditorWindow(CTestFrameWindow& window, C2DPoint at)
{
    window.SetPosition(at);
    window.SetSize(C2DSize(200, 100 + 22));
    window.SetTitle("Plug-in Editor");
    window.Create(nullptr);
    window.SetVisible(true);
}

TEST_F(X11Desktop, TheCloseBoxOfAFrameWindowGoesThroughItsClosePathAndItsOwnerIsTold)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    ShowEditorWindow(window, C2DPoint(50, 50));
    TessellarTest::CCounter closed;
    window.GetClosedEvent().AddListener(&closed);
    CX11Bridge::Sync();
    const Window x = CX11Bridge::GetXWindow(window.GetHandle());
    ASSERT_NE(x, 0u);
    CX11User user(m_name);
    user.AskToClose(x);
    ASSERT_TRUE(Settle([&] { return closed.count > 0; })) << "the close reached the window's owner";
    EXPECT_EQ(window.GetHandle(), nullptr) << "the native window went";
    EXPECT_TRUE(Settle([&] { return CX11User::MappedTopLevels(user.Get()).empty(); }));
    window.GetClosedEvent().DetachListener(&closed);
}

TEST_F(X11Desktop, WithAWindowManagerAWindowShownAgainWhereItWasStaysThere)
{
    // A slot's editor window is hidden and shown again at the place it kept from the window
    // itself: under a manager it must not move down by the manager's title bar each time.
    CPoolScope pool;
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox is not installed: no window manager to try";
    std::vector<std::string> log;
    CTestFrameWindow window(log);
    ShowEditorWindow(window, C2DPoint(120, 100));
    CX11Bridge::Sync();
    const Window x = CX11Bridge::GetXWindow(window.GetHandle());
    ASSERT_NE(x, 0u);
    CX11User user(m_name);
    // Framed and shown by the manager (it maps the window only after framing it).
    ASSERT_TRUE(Settle([&] { return user.Parent(x) != DefaultRootWindow(user.Get()) && user.IsMapped(x); }))
        << "the manager frames and shows it";
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    user.Geometry(x, left, top, width, height);
    const C2DPoint kept = window.GetPosition();
    for (int time = 1; time <= 3; ++time)
    {
        SCOPED_TRACE("shown again, time " + std::to_string(time));
        window.SetVisible(false);
        ASSERT_TRUE(Settle([&] { return !user.IsMapped(x); }));
        window.SetPosition(kept);
        window.SetVisible(true);
        ASSERT_TRUE(Settle([&] { return user.IsMapped(x) && user.Parent(x) != DefaultRootWindow(user.Get()); }));
        int againLeft = 0;
        int againTop = 0;
        EXPECT_TRUE(Settle(
            [&]
            {
                user.Geometry(x, againLeft, againTop, width, height);
                return againLeft == left && againTop == top;
            }))
            << "the content lies at " << againLeft << "," << againTop << ", first at " << left << "," << top;
        EXPECT_EQ(window.GetPosition(), kept);
    }
}

TEST_F(X11Desktop, WithoutAWindowManagerTheKeyWindowTakesTheKeyboardWhereverThePointerIs)
{
    CPoolScope pool;
    CX11User user(m_name);
    user.MoveTo(5, 5); // over nothing of ours
    NSWindow* main = MakeWindow(NSMakeRect(40, 100, 300, 200), NSTitledWindowMask, "Main");
    main->orderFront();
    // A small panel with an editing field, as a double click on a value opens.
    NSWindow* panel =
        MakeWindow(NSMakeRect(100, 200, 120, 30), NSTitledWindowMask | NSUtilityWindowMask, "Value");
    panel->standInSetOwner(main);
    NSTextField* field = AddEditingField(panel, NSMakeRect(5, 5, 110, 20));
    const Window x = CX11Bridge::GetXWindow(panel);
    ASSERT_TRUE(Settle(
        [&]
        {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(user.Get(), &focus, &revert);
            return focus == x;
        }))
        << "the panel has the keyboard focus";
    user.Type(XK_4);
    user.Type(XK_2);
    EXPECT_TRUE(Settle([&] { return std::string(field->stringValue()) == "42"; }))
        << "typed: '" << field->stringValue() << "'";
    panel->release();
    main->release();
}

// A file panel is another program's window (zenity): without a window manager nothing would move
// the focus to it, and the key window holds it. While the panel runs the keyboard goes where the
// pointer is; afterwards the key window has it again.
TEST_F(X11Desktop, WithoutAWindowManagerAFilePanelOfAnotherProgramCanTakeTheKeyboard)
{
    CPoolScope pool;
    NSWindow* main = MakeWindow(NSMakeRect(40, 100, 300, 200), NSTitledWindowMask, "Main");
    main->makeKeyAndOrderFront();
    const Window x = CX11Bridge::GetXWindow(main);
    const auto focusOf = [](Display* display)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    };
    CX11User user(m_name);
    ASSERT_TRUE(Settle([&] { return focusOf(user.Get()) == x; })) << "the key window has the keyboard";

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessellar-panel-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream script(folder / "zenity");
        script << "#!/bin/sh\nsleep 0.5\necho /chosen/by/the/user.preset\n";
    }
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const TessellarTest::CScopedEnvironment pathVariable(
        "PATH", folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    const TessellarTest::CScopedEnvironment displayVariable("DISPLAY", m_name);

    // Watched from a connection of its own while this thread waits for the panel.
    std::atomic<bool> running{true};
    std::atomic<bool> pointerRoot{false};
    std::thread watcher(
        [&]
        {
            CX11User watching(m_name);
            while (running.load())
            {
                if (focusOf(watching.Get()) == PointerRoot)
                    pointerRoot.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    NSSavePanel* panel = NSSavePanel::alloc()->init();
    const NSInteger answer = panel->runModalForDirectory("/chosen", "user.preset");
    running.store(false);
    watcher.join();
    EXPECT_EQ(answer, NSOKButton);
    EXPECT_STREQ(panel->filename(), "/chosen/by/the/user.preset");
    panel->release();
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(pointerRoot.load()) << "the keyboard followed the pointer while the panel ran";
    EXPECT_TRUE(Settle([&] { return focusOf(user.Get()) == x; })) << "the key window has the keyboard again";
    main->release();
}

// A file panel of another program is application-modal, as the Mac's panels are: while it runs our
// windows go on drawing (a window uncovered meanwhile shows its content again, not a hole) and
// take no input (keys typed over them go nowhere).
TEST_F(X11Desktop, WhileAFilePanelOfAnotherProgramRunsOurWindowsDrawButTakeNoInput)
{
    CPoolScope pool;
    NSWindow* main = MakeWindow(NSMakeRect(40, 100, 300, 200), NSTitledWindowMask, "Main");
    NSTextField* field = AddEditingField(main, NSMakeRect(20, 20, 200, 24));
    const Window x = CX11Bridge::GetXWindow(main);
    CX11User user(m_name);
    ASSERT_TRUE(Settle([&] { return user.IsMapped(x); }));
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    user.Geometry(x, left, top, width, height);
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<std::uint32_t> before;
    ASSERT_TRUE(Settle(
        [&]
        {
            before = CXvfbServer::Screen(user.Get(), screenWidth, screenHeight);
            return screenWidth > left + width && before[static_cast<std::size_t>(top * screenWidth + left + 10)] != 0;
        }))
        << "the window shows";

    // The panel: a program that waits until the user (the watcher below) is done.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessellar-outside-panel-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path started = folder / "started";
    const std::filesystem::path finish = folder / "finish";
    {
        std::ofstream script(folder / "zenity");
        script << "#!/bin/sh\ntouch '" << started.string() << "'\nwhile [ ! -e '" << finish.string()
               << "' ]; do sleep 0.02; done\necho /chosen/file.preset\n";
    }
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const TessellarTest::CScopedEnvironment pathVariable(
        "PATH", folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    const TessellarTest::CScopedEnvironment displayVariable("DISPLAY", m_name);

    std::atomic<int> changedPixels{-1};
    std::thread watcher(
        [&]
        {
            CX11User watching(m_name);
            for (int i = 0; i < 1000 && !std::filesystem::exists(started); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Another window over ours for a moment, then gone: ours must draw that part again.
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.background_pixel = 0xFF0000;
            const Window cover = XCreateWindow(watching.Get(), DefaultRootWindow(watching.Get()), left, top,
                                               static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                               CopyFromParent, InputOutput, CopyFromParent,
                                               CWOverrideRedirect | CWBackPixel, &attributes);
            // The pixels of our window's place that differ from what it showed before the panel.
            const auto changed = [&]
            {
                int w = 0;
                int h = 0;
                const std::vector<std::uint32_t> now = CXvfbServer::Screen(watching.Get(), w, h);
                int count = 0;
                for (int y = top; y < top + height; ++y)
                    for (int column = left; column < left + width; ++column)
                        count += now[static_cast<std::size_t>(y * w + column)] !=
                                 before[static_cast<std::size_t>(y * w + column)];
                return count;
            };
            XMapRaised(watching.Get(), cover);
            XSync(watching.Get(), False);
            for (int i = 0; i < 400 && changed() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            XDestroyWindow(watching.Get(), cover);
            XSync(watching.Get(), False);
            int differing = changed();
            for (int i = 0; i < 1000 && differing != 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                differing = changed();
            }
            changedPixels.store(differing);
            // Keys typed over our window while the panel holds the user.
            watching.MoveTo(left + 60, top + 30);
            watching.Type(XK_7);
            XSync(watching.Get(), False);
            // Time for the key to reach us while the panel still runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream{finish};
        });
    NSSavePanel* panel = NSSavePanel::alloc()->init();
    const NSInteger answer = panel->runModalForDirectory("/chosen", "file.preset");
    watcher.join();
    EXPECT_EQ(answer, NSOKButton);
    EXPECT_STREQ(panel->filename(), "/chosen/file.preset");
    panel->release();
    std::filesystem::remove_all(folder);

    EXPECT_EQ(changedPixels.load(), 0) << "the uncovered window was drawn again while the panel ran";
    for (int round = 0; round < 20; ++round) // whatever the display still holds arrives now
    {
        CX11Bridge::Sync();
        CX11Bridge::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_STREQ(field->stringValue(), "") << "a key typed over the window while the panel ran";
    main->release();
}

TEST_F(X11Desktop, AModalRunWaitsOnTheDisplayWithoutSpinningUntilAButtonOrTheCloseBoxEndsIt)
{
    CPoolScope pool;
    CX11User user(m_name);
    struct SCase
    {
        const char* answer; // a button's title; empty: the window manager's close box
        NSInteger code;
    } const cases[] = {{"Keep", NSAlertFirstButtonReturn}, {"Discard", NSAlertFirstButtonReturn + 1}, {"", NSModalResponseAbort}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.answer);
        NSAlert* alert = NSAlert::alloc();
        alert->setMessageText("The preset has changed");
        alert->setInformativeText("Keep the changes, or discard them and load the next preset?");
        alert->addButtonWithTitle("Keep");
        alert->addButtonWithTitle("Discard");
        bool mapped = false;
        std::size_t idlePasses = std::numeric_limits<std::size_t>::max();
        const std::size_t passesBefore = NSApp->standInModalPasses();
        // One look after half a second of the real clock, then the user's answer.
        CTimerScript user_(NSModalPanelRunLoopMode, 0.5,
                           [&](double)
                           {
                               NSWindow* modal = NSApp->modalWindow();
                               if (modal == nullptr)
                                   return false;
                               idlePasses = NSApp->standInModalPasses() - passesBefore;
                               const Window x = CX11Bridge::GetXWindow(modal);
                               mapped = user.IsMapped(x);
                               SaveScreenshot(BuildOutputPath("x11_desktop_alert.png").c_str());
                               if (*c.answer == 0)
                               {
                                   user.AskToClose(x);
                                   return false;
                               }
                               NSButton* button = FindButton(modal->contentView(), c.answer);
                               if (button == nullptr)
                               {
                                   ADD_FAILURE() << "no button " << c.answer;
                                   NSApp->abortModal();
                                   return false;
                               }
                               int bx = 0;
                               int by = 0;
                               ScreenCentre(button, bx, by);
                               user.ClickAt(bx, by);
                               return false;
                           });
        const NSInteger code = alert->runModal();
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(mapped) << "the alert was still shown after half a second";
        // Waking for the display's own events (map, expose) is fine; spinning is thousands.
        EXPECT_LT(idlePasses, 40u);
        alert->release();
    }
}

// Ended from another thread (the host ending its windows), what holds the user ends as cancelled
// and what starts meanwhile ends at once: an alert, a menu, a save panel. A close request of the
// window behind an alert ends the alert the same way, and the window closes once the run has
// returned, not under it.
TEST_F(X11Desktop, WhatHoldsTheUserEndsAsCancelledWhenEndedOrWhenTheWindowBehindItIsClosed)
{
    CPoolScope pool;
    CX11User user(m_name);
    NSWindow* window = MakeWindow(NSMakeRect(40, 40, 300, 200), NSTitledWindowMask | NSClosableWindowMask, "Behind");
    window->makeKeyAndOrderFront();
    CX11Bridge::Sync();
    const Window behind = CX11Bridge::GetXWindow(window);
    ASSERT_NE(behind, 0u);
    for (const bool closed : {false, true})
    {
        SCOPED_TRACE(closed ? "the window behind closed" : "ended from another thread");
        NSAlert* alert = NSAlert::alloc();
        alert->setMessageText("Replace the preset?");
        std::thread ender;
        bool visibleInside = false;
        bool asked = false;
        CTimerScript script(NSModalPanelRunLoopMode, 0.2,
                            [&](double seconds)
                            {
                                if (NSApp->modalWindow() == nullptr)
                                    return true;
                                if (asked)
                                {
                                    // Still there long after: the test ends it, and fails.
                                    if (seconds < 20)
                                        return true;
                                    ADD_FAILURE() << "the alert was not ended";
                                    NSApp->stopModal();
                                    return false;
                                }
                                asked = true;
                                if (closed)
                                    user.AskToClose(behind);
                                else
                                    ender = std::thread([] { NSApp->standInSetModalRunsEnded(true); });
                                visibleInside = window->isVisible();
                                return true;
                            });
        EXPECT_EQ(alert->runModal(), NSModalResponseAbort);
        if (ender.joinable())
            ender.join();
        alert->release();
        EXPECT_TRUE(visibleInside) << "closed under the run";
        if (!closed)
        {
            // Started while the runs are ended: nothing shows, nothing is chosen.
            NSAlert* next = NSAlert::alloc();
            EXPECT_EQ(next->runModal(), NSModalResponseAbort);
            next->release();
            NSMenu* menu = MakeMenu({"Load...", "Save As..."}, 9, {});
            EXPECT_EQ(menu->standInTrack(NSMakePoint(100, 300), 0), nullptr);
            menu->release();
            NSSavePanel* panel = NSSavePanel::alloc();
            EXPECT_EQ(panel->runModalForDirectory(nullptr, "Preset.xml"), NSCancelButton);
            panel->release();
            NSApp->standInSetModalRunsEnded(false);
            EXPECT_FALSE(NSApp->standInEndsModalRuns());
            EXPECT_TRUE(window->isVisible());
            continue;
        }
        EXPECT_TRUE(NSApp->standInEndsModalRuns()) << "until the close is done";
        NSApp->standInRunPending();
        EXPECT_FALSE(window->isVisible()) << "the close request was dropped";
        EXPECT_FALSE(NSApp->standInEndsModalRuns());
    }
    window->release();
}

// The window manager gives the keyboard to the window the user clicks. While a modal run goes
// on, a click on another of our windows does nothing there, and the keyboard stays with the modal
// window, as on the Mac: Return and Escape still answer the dialog.
TEST_F(X11Desktop, WithAWindowManagerAClickBehindAModalRunLeavesItTheKeyboard)
{
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    CPoolScope pool;
    CX11User user(m_name);
    NSWindow* main = MakeWindow(NSMakeRect(20, 40, 400, 300), NSTitledWindowMask | NSClosableWindowMask, "Main");
    main->makeKeyAndOrderFront();
    NSWindow* dialog = MakeWindow(NSMakeRect(300, 200, 240, 120), NSTitledWindowMask, "Audio I/O");
    dialog->standInSetOwner(main);
    const auto focused = [&]
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(user.Get(), &focus, &revert);
        return focus;
    };
    // The main window's content, left of the dialog; its title bar, which the manager draws.
    for (const int y : {480 - 40 - 60, 480 - 40 - 300 - 8})
    {
        SCOPED_TRACE(y);
        Window afterClick = 0;
        int stage = 0;
        CTimerScript hand(NSModalPanelRunLoopMode, 0.1,
                          [&](double)
                          {
                              switch (stage++)
                              {
                              case 0: return true;
                              case 1: user.ClickAt(60, y); return true;
                              case 2:
                              case 3:
                              case 4: return true;
                              default:
                                  afterClick = focused();
                                  NSApp->stopModal();
                                  return false;
                              }
                          });
        NSApp->runModalForWindow(dialog);
        EXPECT_EQ(afterClick, CX11Bridge::GetXWindow(dialog)) << "the keyboard went to the window behind";
    }
    dialog->orderOut();
    dialog->release();
    main->release();
}

TEST_F(X11Desktop, AMenuTallerThanTheScreenScrollsDrawsOnlyWhatShowsAndReachesItsLastItem)
{
    CPoolScope pool;
    CX11User user(m_name);
    constexpr int kItems = 60000;
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    for (int i = 1; i <= kItems; ++i)
        menu->addItemWithTitle(("Preset " + std::to_string(i)).c_str(), nullptr, "");
    const std::size_t drawnBefore = NSMenu::standInRowsDrawn();
    int width = 0;
    int height = 0;
    std::size_t drawnOpening = 0;
    int stage = 0;
    // The user, from the menu's own loop: End, then a look, then Return.
    CTimerScript script(NSEventTrackingRunLoopMode, 0.05,
                        [&](double) -> bool
                        {
                            NSMenu* tracked = NSMenu::standInTrackedMenu();
                            if (tracked == nullptr)
                                return true;
                            NSWindow* shown = NSWindow::standInOrderedWindows().back();
                            switch (stage++)
                            {
                            case 0:
                                shown->standInPixels(&width, &height);
                                drawnOpening = NSMenu::standInRowsDrawn() - drawnBefore;
                                user.Type(XK_End);
                                return true;
                            case 1: return true; // the key reaches the menu
                            case 2:
                                SaveScreenshot(BuildOutputPath("x11_desktop_long_menu_end.png").c_str());
                                user.Type(XK_Return);
                                return false;
                            default: return false;
                            }
                        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(100, kScreenHeight - 10), -1);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), "Preset 60000");
    EXPECT_LE(height, kScreenHeight) << "the menu's window keeps to the screen";
    EXPECT_GT(height, kScreenHeight / 2);
    // A screen of 20-pixel rows, drawn once or twice, not sixty thousand.
    EXPECT_LT(drawnOpening, 2u * kScreenHeight / 20 + 4);
    EXPECT_GT(drawnOpening, 0u);
    menu->release();
}

TEST_F(X11Desktop, TheWheelScrollsALongMenuAndAClickChoosesTheRowUnderThePointer)
{
    CPoolScope pool;
    CX11User user(m_name);
    NSMenu* menu = NSMenu::alloc()->initWithTitle("");
    for (int i = 1; i <= 200; ++i)
        menu->addItemWithTitle(("Row " + std::to_string(i)).c_str(), nullptr, "");
    int stage = 0;
    CTimerScript script(NSEventTrackingRunLoopMode, 0.05,
                        [&](double) -> bool
                        {
                            if (NSMenu::standInTrackedMenu() == nullptr)
                                return true;
                            NSWindow* shown = NSWindow::standInOrderedWindows().back();
                            const NSRect frame = shown->frame();
                            const int left = static_cast<int>(frame.origin.x) + 40;
                            const int top = static_cast<int>(kScreenHeight - NSMaxY(frame));
                            switch (stage++)
                            {
                            case 0:
                                // Two notches down: six rows.
                                user.ClickAt(left, top + 100, Button5);
                                user.ClickAt(left, top + 100, Button5);
                                return true;
                            case 1: return true;
                            case 2:
                                // Below the 14-pixel strip, the first row showing is row 7.
                                user.ClickAt(left, top + 14 + 10);
                                return false;
                            default: return false;
                            }
                        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(100, kScreenHeight), -1);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), "Row 7");
    menu->release();
}

// A window drawn by somebody else (a hosted plug-in's editor on its own connection) that draws
// what the server exposes when its owner's timer runs, as editors do when the host idles them.
class CForeignEditor
{
public:
    CForeignEditor(const std::string& name, Window parent, int width, int height)
        : m_display(XOpenDisplay(name.c_str()))
    {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None; // what lay there stays until the editor draws
        attributes.event_mask = ExposureMask;
        m_window = XCreateWindow(m_display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask,
                                 &attributes);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, m_gc, 0x20C040);
        m_idle = std::make_unique<CTimerScript>(kCFRunLoopCommonModes, 0.02,
                                                [this](double)
                                                {
                                                    Idle();
                                                    return true;
                                                });
    }
    ~CForeignEditor()
    {
        m_idle.reset();
        XFreeGC(m_display, m_gc);
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    Window Get() const { return m_window; }

private:
    void Idle()
    {
        while (XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == Expose)
                XFillRectangle(m_display, m_window, m_gc, event.xexpose.x, event.xexpose.y,
                               static_cast<unsigned>(event.xexpose.width), static_cast<unsigned>(event.xexpose.height));
        }
        XFlush(m_display);
    }

    Display* m_display;
    Window m_window = 0;
    GC m_gc = nullptr;
    std::unique_ptr<CTimerScript> m_idle;
};

TEST_F(X11Desktop, WhatLiesUnderAClosedSubmenuIsDrawnAgainWhileTheMenuStaysOpen)
{
    CPoolScope pool;
    CX11User user(m_name);
    // The product's window with an editor filling it.
    NSWindow* window = MakeWindow(NSMakeRect(0, 0, kScreenWidth, kScreenHeight - 22), NSTitledWindowMask, "Product");
    window->orderFront();
    CX11Bridge::Sync();
    const Window embed = CX11Bridge::CreateEmbedWindow(window, 0, 0, kScreenWidth, kScreenHeight - 22);
    auto editorOwner = std::make_unique<CForeignEditor>(m_name, embed, kScreenWidth, kScreenHeight - 22);
    ASSERT_TRUE(CXvfbDisplay::Settle([] { return ScreenPixel(400, 300) == 0x20C040u; },
                                     [] { CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false); }))
        << "the editor drew";

    NSMenu* menu = MakeMenu({"Bypass", "Routing"}, 1, Numbered("Input", 8));
    // The user, from a connection of their own: into the sub-menu, back out of it, a look at
    // where it was while the first menu stays open, then away.
    std::atomic<bool> underDrawn{false};
    std::atomic<std::uint32_t> seenUnder{0};
    const std::vector<Window> before = CX11User::MappedTopLevels(GetDisplay());
    std::thread hand(
        [&, name = m_name]
        {
            CX11User keys(name);
            const Window first = keys.NewWindow(before);
            if (first == 0)
                return;
            std::vector<Window> withFirst = before;
            withFirst.push_back(first);
            keys.Key(first, XK_Down);
            keys.Key(first, XK_Down);
            keys.Key(first, XK_Right);
            const Window sub = keys.NewWindow(withFirst);
            int left = 0;
            int top = 0;
            int width = 0;
            int height = 0;
            if (sub != 0)
            {
                keys.Geometry(sub, left, top, width, height);
                keys.Key(sub, XK_Left); // back to the first menu, which stays open
                // Gone from the screen (and soon for good: asked no more about).
                CX11User::Within(
                    [&]
                    {
                        const std::vector<Window> shown = CX11User::MappedTopLevels(keys.Get());
                        return std::find(shown.begin(), shown.end(), sub) == shown.end();
                    });
                underDrawn = CX11User::Within(
                    [&]
                    {
                        seenUnder = keys.Pixel(DefaultRootWindow(keys.Get()), left + 40, top + 60);
                        return seenUnder == 0x20C040u && keys.IsMapped(first);
                    });
                CXvfbServer::SaveScreenshot(keys.Get(), BuildOutputPath("x11_desktop_submenu_closed.png").c_str());
            }
            keys.Key(first, XK_Escape);
        });
    menu->standInTrack(NSMakePoint(200, kScreenHeight - 100), -1);
    hand.join();
    EXPECT_TRUE(underDrawn) << "under the closed sub-menu: " << std::hex << seenUnder.load();
    menu->release();
    editorOwner.reset();
    CX11Bridge::DestroyEmbedWindow(embed);
    window->release();
}

// A menu at the screen's right edge opens its sub-menu on its left, as on the Mac: over it, the
// sub-menu would hide its items and lie under the pointer.
TEST_F(X11Desktop, ASubmenuWithNoRoomOnTheRightOpensOnTheLeftOfItsMenu)
{
    CPoolScope pool;
    NSMenu* menu = MakeMenu({"Params Map", "Audio I/O..."}, 0, {"Reset All Assignments", "Early/Late Mix"});
    int menuLeft = 0;
    int subLeft = -1;
    int subWidth = 0;
    const std::vector<Window> before = CX11User::MappedTopLevels(GetDisplay());
    std::thread hand(
        [&, name = m_name]
        {
            CX11User keys(name);
            const SShownMenu first(keys, before);
            if (first.window == 0)
                return;
            menuLeft = first.left;
            keys.Key(first.window, XK_Down);
            keys.Key(first.window, XK_Right);
            if (const SShownMenu sub(keys, first.known); sub.window != 0)
            {
                subLeft = sub.left;
                subWidth = sub.width;
                keys.Key(sub.window, XK_Escape);
            }
            keys.Key(first.window, XK_Escape);
        });
    menu->standInTrack(NSMakePoint(kScreenWidth - 120, kScreenHeight - 100), -1);
    hand.join();
    ASSERT_GE(subLeft, 0) << "the sub-menu did not open";
    EXPECT_LE(subLeft + subWidth, menuLeft + 2) << "the sub-menu lies over its menu";
    menu->release();
}

// Escape in an open sub-menu closes that sub-menu only: the menu it came from stays open, and the
// user goes on choosing there.
TEST_F(X11Desktop, OneEscapeClosesOnlyTheOpenSubmenu)
{
    CPoolScope pool;
    NSMenu* menu = MakeMenu({"Params Map", "Audio I/O...", "Bypass"}, 0, {"Reset All Assignments", "Early/Late Mix"});
    bool subClosed = false;
    bool menuStayed = false;
    const std::vector<Window> before = CX11User::MappedTopLevels(GetDisplay());
    std::thread hand(
        [&, name = m_name]
        {
            CX11User keys(name);
            const SShownMenu first(keys, before);
            if (first.window == 0)
                return;
            keys.Key(first.window, XK_Down);
            keys.Key(first.window, XK_Right);
            const SShownMenu sub(keys, first.known);
            if (sub.window == 0)
                return;
            keys.Key(sub.window, XK_Escape);
            subClosed = WentAway(keys, sub.window);
            // Given the time a second menu would take to close.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            menuStayed = keys.IsMapped(first.window);
            keys.Key(first.window, XK_Down);
            keys.Key(first.window, XK_Return);
            CloseIfStillOpen(keys, first.window);
        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(100, kScreenHeight - 100), -1);
    hand.join();
    EXPECT_TRUE(subClosed);
    EXPECT_TRUE(menuStayed) << "the Escape closed the menu the sub-menu came from too";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), "Audio I/O...");
    menu->release();
}

NSString* GainToolTip(id, SEL, NSView*, NSInteger, NSPoint, void*)
{
    return NSString::stringWithUTF8String("Output gain, in dB");
}

int g_exits = 0;
void IgnoreEvent(id, SEL, NSEvent*) {}
void CountExit(id, SEL, NSEvent*)
{
    ++g_exits;
}

void X11Desktop::TooltipAndHoverEndWhenThePointerLeavesTheWindow()
{
    CPoolScope pool;
    Class ownerClass = objc_allocateClassPair(NSObject::classObject(), "X11DesktopLeaveOwner", 0);
    class_addMethod(ownerClass, sel_registerName("view:stringForToolTip:point:userData:"), objc_imp(&GainToolTip),
                    "@@:@q{CGPoint=dd}^v");
    for (const char* name : {"mouseEntered:", "mouseMoved:"})
        class_addMethod(ownerClass, sel_registerName(name), objc_imp(&IgnoreEvent), "v@:@");
    class_addMethod(ownerClass, sel_registerName("mouseExited:"), objc_imp(&CountExit), "v@:@");
    objc_registerClassPair(ownerClass);
    id owner = class_createInstance(ownerClass, 0);
    g_exits = 0;

    NSWindow* window = MakeWindow(NSMakeRect(100, 480 - 100 - 120, 240, 120), NSTitledWindowMask, "Gains");
    NSButton* gain = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(20, 40, 100, 25)));
    gain->setTitle("Gain");
    gain->addToolTipRect(gain->bounds(), owner, nullptr);
    auto* area = new NSTrackingArea(gain->bounds(), NSTrackingMouseEnteredAndExited, owner);
    gain->addTrackingArea(area);
    area->release();
    window->contentView()->addSubview(gain);
    gain->release();
    window->makeKeyAndOrderFront();
    CX11User user(m_name);
    const Window xWindow = CX11Bridge::GetXWindow(window);
    ASSERT_TRUE(Settle([&] { return user.IsMapped(xWindow); }));
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    user.Geometry(xWindow, left, top, width, height);
    user.MoveTo(left + 10, top + 10);
    user.MoveTo(left + 70, top + height - 52);
    CFStandIn::SetManualClock(true, 1000);
    ASSERT_TRUE(CXvfbDisplay::Settle([] { return AppKitStandIn::ShownToolTip() != nullptr; },
                                     [] { CFStandIn::AdvanceManualClock(0.1); }))
        << "the tooltip shows once the pointer rests";
    ASSERT_EQ(g_exits, 0);

    // Straight out of the window, on to the desktop: no move inside tells, the leaving does.
    user.MoveTo(left + width + 40, top + height + 40);
    EXPECT_TRUE(Settle([] { return AppKitStandIn::ShownToolTip() == nullptr; })) << "the tooltip stays up";
    EXPECT_TRUE(Settle([] { return g_exits == 1; })) << "the tracking area was not exited";
    // Resting out there shows nothing again.
    CFStandIn::AdvanceManualClock(5);
    for (int round = 0; round < 20; ++round)
    {
        CX11Bridge::Sync();
        CX11Bridge::Pump();
    }
    EXPECT_EQ(AppKitStandIn::ShownToolTip(), nullptr);
    CFStandIn::SetManualClock(false);
    window->orderOut();
    window->release();
    static_cast<NSObject*>(owner)->release();
    objc_disposeClassPair(ownerClass);
}

TEST_F(X11Desktop, WithoutAWindowManagerATooltipGoesWhenThePointerLeavesTheWindow)
{
    TooltipAndHoverEndWhenThePointerLeavesTheWindow();
}

TEST_F(X11Desktop, WithAWindowManagerATooltipGoesWhenThePointerLeavesTheWindow)
{
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    TooltipAndHoverEndWhenThePointerLeavesTheWindow();
}

// A menu open over a window the user minimises closes: it would float over nothing.
TEST_F(X11Desktop, WithAWindowManagerAMenuClosesWhenItsWindowIsMinimised)
{
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    CPoolScope pool;
    NSWindow* window = MakeWindow(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask | NSMiniaturizableWindowMask,
                                  "Main");
    window->makeKeyAndOrderFront();
    CX11User user(m_name);
    const Window xWindow = CX11Bridge::GetXWindow(window);
    ASSERT_TRUE(Settle([&] { return user.IsMapped(xWindow); }));
    NSMenu* menu = MakeMenu({"Load VST...", "Load VST3...", "Load AU..."}, 0, {"Recent"});
    bool menuWent = false;
    const std::vector<Window> before = CX11User::MappedTopLevels(GetDisplay());
    std::thread hand(
        [&, name = m_name]
        {
            CX11User desk(name);
            const SShownMenu shown(desk, before);
            if (shown.window == 0)
                return;
            desk.Minimise(xWindow);
            menuWent = WentAway(desk, shown.window);
            CloseIfStillOpen(desk, shown.window);
        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(150, 400), -1);
    hand.join();
    EXPECT_TRUE(menuWent) << "the menu stayed on the screen";
    EXPECT_EQ(chosen, nullptr);
    EXPECT_TRUE(window->isMiniaturized());
    menu->release();
    window->release();
}

// A sub-menu is open, and the user clicks an item of the menu it came from at once, as a quick
// hand does: the pointer leaving the sub-menu closes it, and the click, which reached the server
// while the sub-menu still held the pointer (it does while a window behind the menus draws, as
// the product's meters do), must choose that item all the same.
TEST_F(X11Desktop, AQuickClickOnTheMenuASubmenuCameFromChoosesItsItem)
{
    CPoolScope pool;
    // Behind the menus, a window slow to draw, kept in need of it all the time.
    objc_class* slowClass = objc_allocateClassPair(NSView::classObject(), "X11DesktopSlowView", 0);
    class_addMethod(slowClass, sel_registerName("drawRect:"),
                    objc_imp(+[](id, SEL, NSRect) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }),
                    "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
    auto* slow = static_cast<NSView*>(class_createInstance(slowClass, 0));
    slow->initWithFrame(NSMakeRect(0, 0, 400, 300));
    NSWindow* behind = MakeWindow(NSMakeRect(500, 100, 400, 300), NSTitledWindowMask, "Behind");
    behind->setContentView(slow);
    slow->release();
    behind->orderFront();
    CTimerScript meters(NSEventTrackingRunLoopMode, 0.01,
                        [&](double)
                        {
                            slow->setNeedsDisplay(true);
                            return true;
                        });
    NSMenu* menu = MakeMenu({"MIDI Program Change", "Load...", "Save As..."}, 0, Numbered("Channel", 16));
    const std::vector<Window> before = CX11User::MappedTopLevels(GetDisplay());
    std::thread hand(
        [&, name = m_name]
        {
            CX11User user(name);
            const SShownMenu first(user, before);
            if (first.window == 0)
                return;
            // Onto the first item: its sub-menu opens.
            user.MoveTo(first.left + 30, first.top + first.height / 6);
            if (const SShownMenu sub(user, first.known); sub.window != 0)
            {
                // Into the sub-menu, which holds the pointer once it is up; then the last item of
                // the first menu, pressed and released just after the pointer gets there.
                user.MoveTo(sub.left + 30, sub.top + 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const int lastY = first.top + first.height - first.height / 6;
                user.MoveTo(first.left + 30, lastY);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                user.ClickAt(first.left + 30, lastY);
            }
            CloseIfStillOpen(user, first.window);
        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(200, kScreenHeight - 100), -1);
    hand.join();
    EXPECT_TRUE(chosen != nullptr && chosen->title() == std::string("Save As...")) << "the click chose nothing";
    menu->release();
    behind->orderOut();
    behind->setContentView(nullptr);
    behind->release();
    objc_disposeClassPair(slowClass);
}

// What a sub-menu item's action saw of the screen: the menus still up when it ran.
struct SSubmenuAction
{
    Display* display = nullptr;
    std::vector<Window> before;
    int runs = 0;
    int menusUp = -1;
};
SSubmenuAction* g_submenuAction = nullptr;

TEST_F(X11Desktop, ASubmenuItemsActionRunsOnceEveryMenuHasClosed)
{
    // As on the Mac, an item's action runs after the menus have gone. Run from the sub-menu, it
    // ran with the menu that opened the sub-menu still up, above the file chooser or alert the
    // action showed ("Menu", "Preset Skin", "Load...").
    CPoolScope pool;
    NSMenu* menu = MakeMenu({"Presets", "Preset Skin", "About"}, 1, {"default", "Load..."});
    SSubmenuAction seen;
    seen.display = GetDisplay();
    seen.before = CX11User::MappedTopLevels(GetDisplay());
    g_submenuAction = &seen;
    Class targetClass = objc_allocateClassPair(NSObject::classObject(), "X11DesktopSubmenuTarget", 0);
    class_addMethod(targetClass, sel_registerName("chosen:"),
                    objc_imp(+[](id, SEL, id)
                             {
                                 CX11Bridge::Sync();
                                 SSubmenuAction& action = *g_submenuAction;
                                 ++action.runs;
                                 action.menusUp = 0;
                                 for (Window window : CX11User::MappedTopLevels(action.display))
                                     if (std::find(action.before.begin(), action.before.end(), window) ==
                                         action.before.end())
                                         ++action.menusUp;
                             }),
                    "v@:@");
    objc_registerClassPair(targetClass);
    id target = class_createInstance(targetClass, 0);
    NSMenuItem* load = menu->itemAtIndex(1)->submenu()->itemAtIndex(1);
    load->setTarget(target);
    load->setAction(sel_registerName("chosen:"));
    std::thread hand(
        [&, name = m_name]
        {
            CX11User user(name);
            const SShownMenu first(user, seen.before);
            if (first.window == 0)
                return;
            user.MoveTo(first.left + 30, first.top + first.height / 2);
            if (const SShownMenu sub(user, first.known); sub.window != 0)
            {
                user.MoveTo(sub.left + 30, sub.top + sub.height / 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                user.MoveTo(sub.left + 30, sub.top + sub.height * 3 / 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                user.ClickAt(sub.left + 30, sub.top + sub.height * 3 / 4);
            }
            CloseIfStillOpen(user, first.window);
        });
    NSMenuItem* chosen = menu->standInTrack(NSMakePoint(200, kScreenHeight - 100), -1);
    hand.join();
    EXPECT_EQ(chosen, load);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.menusUp, 0) << "no menu is up while the action runs";
    g_submenuAction = nullptr;
    menu->release();
    static_cast<NSObject*>(target)->release();
    objc_disposeClassPair(targetClass);
}

} // namespace
} // namespace X11DesktopTests
