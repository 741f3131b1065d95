/*
 * One window with a button, a text field, a pop-up and tabs is shown on a private X server,
 * checked by its screen pixels and then driven by X events. Events travel through the server, so
 * after each action the test waits with Settle until the framework's state shows the effect. The
 * steps run in a fixed order and build on each other, as when the copied text depends on what was
 * typed before. The pop-up's menu is clicked from a second thread with its own X connection while
 * the main thread waits for the choice.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "WidgetTestSupport.h"
#include "datamodel/CaptureString.h"
#include "gui/mac/Button.h"
#include "gui/mac/DropDownListWidget.h"
#include "gui/mac/TabWidget.h"
#include "gui/mac/TextEditBox.h"
#include "platform/appkit/X11Bridge.h"
#include "support/XvfbFixture.h"
#include "support/CountingCommand.h"

using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;
using Velto::Graphics::CColor;

// Each test runs with a private Xvfb server and the X11 bridge on it.
class X11Controls : public CXvfbFixture
{
};

namespace
{

class CListRecorder : public Velto::GUI::Widgets::CDropDownListWidgetBase, public IDropDownListEventsHandler
{
public:
    // The widget is its own events handler, so a choice made in the menu ends up in chosen.
    IDropDownListEventsHandler& GetEventsHandler() override { return *this; }
    void OnSelectionStart() override {}
    void OnItemSelected(int index) override { chosen = index; }
    void OnSelectionEnd() override {}
    // Item indexes start at 0, so -1 means that nothing has been chosen yet.
    int chosen = -1;
};

// Clicks into the first new top-level window that shows up (the pop-up menu), from a connection
// of its own: it touches only the X server, never the stand-in's objects.
void ClickIntoNextNewWindow(const std::string& displayName, std::vector<Window> before, int x, int y,
                            bool& clicked)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
    {
        return;
    }
    // The limit makes the thread end even if no menu ever opens, so the caller's join cannot block
    // for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!clicked && std::chrono::steady_clock::now() < deadline)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // Top-level windows are children of the root window, so asking for its children finds the
        // menu without knowing its handle.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count && !clicked; ++i)
        {
            XWindowAttributes attributes;
            // A window counts only when it is absent from the earlier list and already viewable.
            // One that is created but not yet mapped is picked up on a later pass.
            if (std::find(before.begin(), before.end(), children[i]) == before.end() &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            {
                for (int type : {ButtonPress, ButtonRelease})
                {
                    XEvent event{};
                    event.xbutton.type = type;
                    event.xbutton.display = display;
                    event.xbutton.window = children[i];
                    event.xbutton.x = x;
                    event.xbutton.y = y;
                    event.xbutton.button = Button1;
                    event.xbutton.same_screen = True;
                    // The event is sent to the menu window itself, so the pointer need not be over
                    // it. The mask has to match the event type, since it selects which clients
                    // receive it.
                    XSendEvent(display, children[i], False,
                               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
                }
                // Xlib buffers requests, so without the flush the click could stay in this
                // process.
                XFlush(display);
                clicked = true;
            }
        }
        if (children != nullptr)
        {
            // XQueryTree allocates a new list on each pass, and leaves the pointer null when there
            // are no children.
            XFree(children);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
}

std::vector<Window> TopLevelWindows(Display* display)
{
    return CXvfbDisplay::TopLevelWindows(display);
}

} // namespace

TEST_F(X11Controls, AButtonATextFieldAPopUpAndTabsShowAndTakeClicksTypedTextAndAMenuChoice)
{
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root(log, "root", CColor(236, 236, 236));
    CTestFrameWindow window(log);
    window.SetPosition(C2DPoint(100, 100));
    // 220 of content plus 22 of title bar, so the root widget fills the content exactly.
    window.SetSize(C2DSize(260, 220 + 22));
    window.SetTitle("Native controls");
    window.Create(nullptr);
    root.SetSize(C2DSize(260, 220));
    root.Create(window);

    Velto::GUI::Widgets::CButton button;
    button.SetText("Apply");
    button.SetPosition(C2DPoint(150, 80));
    button.SetSize(C2DSize(90, 25));
    ASSERT_TRUE(button.Create(root));
    Velto::DataModel::Objects::CCaptureString text;
    // The field edits this string object, so the test reads typed text from it. It is declared
    // first and outlives the field.
    Velto::GUI::Widgets::CTextEditBoxBase field(text);
    field.SetPosition(C2DPoint(20, 20));
    field.SetSize(C2DSize(220, 24));
    ASSERT_TRUE(field.Create(root));
    CListRecorder list;
    list.SetPosition(C2DPoint(20, 80));
    list.SetSize(C2DSize(110, 25));
    ASSERT_TRUE(list.Create(root));
    list.AddItem("Stereo");
    list.AddItem("Mono");
    Velto::GUI::Widgets::CTabWidget tabs;
    tabs.SetPosition(C2DPoint(20, 115));
    tabs.SetSize(C2DSize(220, 95));
    ASSERT_TRUE(tabs.Create(root));
    CTestWidget general(log, "general", CColor(120, 170, 230));
    general.SetSize(C2DSize(212, 63));
    CTestWidget output(log, "output", CColor(230, 160, 90));
    output.SetSize(C2DSize(212, 63));
    tabs.AddTab(general, "General");
    tabs.AddTab(output, "Control Output");
    window.SetVisible(true);
    window.GetHandle()->displayIfNeeded();

    const Window xWindow = CX11Bridge::GetXWindow(window.GetHandle());
    ASSERT_NE(xWindow, 0u);
    // The button's face, the field's white inside and the pop-up's face, on the screen.
    ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 30, 122 + 32) == 0xFFFFFFu; })) << "the text field";
    // The light face of the controls (the display's visual may round a channel by one).
    auto isFace = [](std::uint32_t pixel)
    {
        // Checks blue, green and red in turn: 0xF7F7F7 passes, while the text field's 0xFFFFFF
        // fails because 0xFF is above 0xF9.
        for (int shift : {0, 8, 16})
        {
            const int channel = static_cast<int>((pixel >> shift) & 0xFF);
            if (channel < 0xF5 || channel > 0xF9)
            {
                return false;
            }
        }
        return true;
    };
    // Screen coordinates add the window's 100 and, vertically, the title bar: content starts at
    // (100, 122). Content point (160, 84) lies 10 right of and 4 below the button's corner.
    EXPECT_TRUE(isFace(ScreenPixel(100 + 160, 122 + 84))) << "the button";
    EXPECT_TRUE(isFace(ScreenPixel(100 + 30, 122 + 84))) << "the pop-up";
    // 0x78AAE6 is the first page's (120, 170, 230).
    EXPECT_EQ(ScreenPixel(100 + 60, 122 + 115 + 50), 0x78AAE6u) << "the tab view's first page";
    SaveScreenshot(BuildOutputPath("x11_native_controls.png").c_str());

    TessellarTest::CCounter clicked;
    button.GetClickedEvent().AddListener(&clicked);
    // Events sent to the X window use content coordinates, with no screen offset: (195, 92) is the
    // middle of the button at (150, 80).
    SendButton(xWindow, ButtonPress, Button1, 195, 92);
    SendButton(xWindow, ButtonRelease, Button1, 195, 92);
    ASSERT_TRUE(Settle([&] { return clicked.count == 1; }));

    // The click gives the field the focus, which it needs before the keys arrive.
    SendButton(xWindow, ButtonPress, Button1, 100, 32);
    SendButton(xWindow, ButtonRelease, Button1, 100, 32);
    for (KeySym key : {XK_h, XK_i})
    {
        SendKey(xWindow, KeyPress, key);
        SendKey(xWindow, KeyRelease, key);
    }
    ASSERT_TRUE(Settle([&] { return std::string(text.GetValue()) == "hi"; })) << text.GetValue();
    // Control stands for the Mac's Command key: select all, copy, then a paste over the selection
    // and the pasted text again.
    const auto type = [&](KeySym key, unsigned int state)
    {
        SendKey(xWindow, KeyPress, key, state);
        SendKey(xWindow, KeyRelease, key, state);
    };
    type(XK_a, ControlMask);
    type(XK_c, ControlMask);
    type(XK_o, 0);
    // Traced through: "hi" is selected and copied, "o" replaces the selection, and the paste then
    // adds "hi" after it, giving "ohi".
    type(XK_v, ControlMask);
    ASSERT_TRUE(Settle([&] { return std::string(text.GetValue()) == "ohi"; })) << text.GetValue();

    // The pop-up's menu opens as a window of its own; a click on its second item chooses it.
    bool menuClicked = false;
    // The list of existing windows is taken before the pop-up is pressed, so the menu counts as
    // new. std::thread copies its arguments, so the flag needs std::ref, and it may be read only
    // after the join.
    std::thread clicker(ClickIntoNextNewWindow, m_name, TopLevelWindows(GetDisplay()), 40, 2 + 20 + 10,
                        std::ref(menuClicked));
    SendButton(xWindow, ButtonPress, Button1, 60, 92);
    SendButton(xWindow, ButtonRelease, Button1, 60, 92);
    // The result is stored rather than asserted here: a failed ASSERT would return from the test
    // with the thread unjoined, and destroying it would end the program.
    const bool chosen = Settle([&] { return list.chosen == 1; });
    clicker.join();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(list.GetSelectedItem(), 1);

    // A click on the second tab shows its page.
    auto* tabView = static_cast<NSTabView*>(tabs.GetHandle());
    const NSRect second = tabView->standInTabRect(1);
    // The tab's rectangle is relative to the tab view, so the view's x of 20 is added: a tab at 70
    // with width 100 would be clicked at 140.
    const int tabX = 20 + static_cast<int>(second.origin.x + second.size.width / 2);
    SendButton(xWindow, ButtonPress, Button1, tabX, 115 + 12);
    SendButton(xWindow, ButtonRelease, Button1, tabX, 115 + 12);
    ASSERT_TRUE(Settle([&] { return tabs.GetCurrentTab() == 1; }));
    EXPECT_TRUE(Settle([] { return ScreenPixel(100 + 60, 122 + 115 + 50) == 0xE6A05Au; })) << "the second page";
    // The counter is destroyed before the button, so it is detached while both still exist.
    button.GetClickedEvent().DetachListener(&clicked);
}
