// What counts as the user's own input on the GUI thread: a click or a key a window hands to its
// widgets, and a menu pick, with all they run; not a drag, the wheel, a timer or posted work, even
// while a click is handled (a modal run started by a click lets timers and posted work run).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "gui/UserInput.h"
#include "gui/mac/Menu.h"
#include "gui/mac/OSXThreadInvoker.h"
#include "gui/mac/OSXTimerProvider.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSThread.h"
#include "platform/corefoundation/CoreFoundationTesting.h"

using namespace TessellarTest;
using Velto::GUI::IsHandlingUserInput;

namespace
{

using Log = std::vector<std::string>;

// Asks for the input state at the moment of the call, so it has to run inside the handler being
// tested. A press is logged as "LeftDown by the user", a drag as plain "Drag".
void Note(Log& log, const std::string& what)
{
    log.push_back(what + (IsHandlingUserInput() ? " by the user" : ""));
}

// Notes each mouse and key call, and whether it came as the user's input.
class CProbeTargets final : public Velto::GUI::IMouseTarget, public Velto::GUI::IKeyboardTarget
{
public:
    explicit CProbeTargets(Log& log) : m_log(log) {}
    void OnLeftButtonDown(const Velto::GUI::IMouseEvent&) override { Note(m_log, "LeftDown"); }
    void OnLeftButtonUp(const Velto::GUI::IMouseEvent&) override { Note(m_log, "LeftUp"); }
    void OnLeftClick(const Velto::GUI::IMouseEvent&) override { Note(m_log, "LeftClick"); }
    // The empty handlers keep double-clicks, right buttons, hover and focus out of the log. The
    // tests compare the whole log, so one extra entry would fail them.
    void OnLeftDoubleClick(const Velto::GUI::IMouseEvent&) override {}
    void OnRightButtonDown(const Velto::GUI::IMouseEvent&) override {}
    void OnRightButtonUp(const Velto::GUI::IMouseEvent&) override {}
    void OnRightClick(const Velto::GUI::IMouseEvent&) override {}
    void OnRightDoubleClick(const Velto::GUI::IMouseEvent&) override {}
    void OnMouseDrag(const Velto::GUI::IMouseEvent&) override { Note(m_log, "Drag"); }
    void OnMouseWheel(const Velto::GUI::IMouseWheelEvent&) override { Note(m_log, "Wheel"); }
    void OnMouseEnter(const Velto::GUI::IEvent&) override {}
    void OnMouseMove(const Velto::GUI::IMouseEvent&) override {}
    void OnMouseLeave(const Velto::GUI::IEvent&) override {}
    // Takes whatever key is offered, so the key calls arrive here and are not passed on to another
    // responder.
    bool AcceptsKeyEvent(const Velto::GUI::IKeyEvent&) override { return true; }
    void OnKeyDown(const Velto::GUI::IKeyEvent&) override { Note(m_log, "KeyDown"); }
    void OnKeyUp(const Velto::GUI::IKeyEvent&) override { Note(m_log, "KeyUp"); }
    void OnFocusGained(const Velto::GUI::IEvent&) override {}
    void OnFocusLost(const Velto::GUI::IEvent&) override {}

private:
    // Held by reference: the log has to outlive this object.
    Log& m_log;
};

// One object serves as both mouse and keyboard target, so clicks and keys land in a single log in
// the order they arrive.
class CProbeWidget : public Velto::GUI::CWidget
{
public:
    explicit CProbeWidget(Log& log) : graphics(Velto::Graphics::CColor(90, 90, 90)), targets(log) {}
    Velto::GUI::IWidgetGraphics* GetGraphics() override { return &graphics; }
    Velto::GUI::IMouseTarget* GetMouseTarget() override { return &targets; }
    Velto::GUI::IKeyboardTarget* GetKeyboardTarget() override { return &targets; }

    // The getters hand out pointers to these two members, which stay valid just as long as the
    // widget does.
    CFilledGraphics graphics;
    CProbeTargets targets;
};

// Notes whether it runs as the user's input.
class CProbeCommand : public Velto::Core::ICommand
{
public:
    CProbeCommand(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Execute() override { Note(m_log, m_name); }

private:
    Log& m_log;
    std::string m_name;
};

// Runs a function when executed.
class CCallCommand : public Velto::Core::ICommand
{
public:
    explicit CCallCommand(std::function<void()> call) : m_call(std::move(call)) {}
    void Execute() override { m_call(); }

private:
    // May hold references to a test's locals, so it has to run before they leave scope.
    std::function<void()> m_call;
};

struct CProbeScene
{
    CProbeScene() : root(log)
    {
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(120, 80 + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(120, 80));
        root.Create(window);
        window.SetVisible(true);
    }
    // The hook belongs to the menu class and not to this scene. Clearing it here keeps one test's
    // automatic pick from answering menus in the next.
    ~CProbeScene() { NSMenu::standInSetTrackingHook(nullptr); }
    NSWindow* Native() { return window.GetHandle(); }

    CPoolScope pool;
    // Comes before the root, which keeps a reference to it, and so is destroyed later.
    Log log;
    CProbeWidget root;
    Velto::GUI::CFrameWindow window;
};

TEST(UserInput, ClicksAndKeysAreTheUsersInputDragsAndTheWheelAreNot)
{
    CProbeScene scene;
    NSWindow* window = scene.Native();
    SendMouse(window, NSLeftMouseDown, 20, 20);
    SendMouse(window, NSLeftMouseDragged, 30, 20);
    SendMouse(window, NSLeftMouseUp, 30, 20);
    // Sent at the point where the drag ended, so the wheel reaches the same widget as the earlier
    // events.
    window->sendEvent(NSEvent::scrollEvent(BasePoint(window, 30, 20), 0, window, -1.0));
    SendKey(window, NSKeyDown, "a");
    SendKey(window, NSKeyUp, "a");
    // The release yields two entries, LeftUp and then LeftClick, and both count as the user's
    // because the click is reported while the release is still being handled.
    EXPECT_EQ(scene.log, (Log{"LeftDown by the user", "Drag", "LeftUp by the user", "LeftClick by the user", "Wheel",
                              "KeyDown by the user", "KeyUp by the user"}));
    EXPECT_FALSE(IsHandlingUserInput());
}

TEST(UserInput, TimersAndPostedWorkAreNotTheUsersInputEvenInAClickAndAMenuPickIs)
{
    // Time stands still from here until the test advances it, so the timer cannot fire early on a
    // slow machine. It is set before the timer is added, so that the due time is counted from
    // 1000.
    CFStandIn::SetManualClock(true, 1000.0);
    CProbeScene scene;
    Velto::GUI::COSXTimerProvider timers;
    timers.SetRunLoop(CFRunLoopGetCurrent());
    CProbeCommand tick(scene.log, "Timer");
    timers.AddTimer(125, &tick);
    Velto::GUI::COSXThreadInvoker invoker;
    // Posted work is bound to this thread, where standInRunPending can run it at a chosen moment.
    invoker.SetThread(NSThread::currentThread());
    {
        // A click that runs the run loop, as a modal run does.
        Velto::GUI::CUserInputScope click;
        invoker.InvokeAsync(new CProbeCommand(scene.log, "Posted"), true);
        // Runs the posted command before the clock moves, which fixes the log order as "Posted",
        // then "Timer".
        NSApp->standInRunPending();
        // The timer's 125 milliseconds given in seconds: exactly one interval passes, so one
        // "Timer" entry is expected.
        CFStandIn::AdvanceManualClock(0.125);
        // A time of 0 makes each pass handle what is due without waiting. The loop repeats while a
        // source was handled and stops at the first pass that reports anything else.
        while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
        {
        }
        // The timer and the posted work hid the click's state just while they ran; it has to be
        // back afterwards, since the scope is still open.
        EXPECT_TRUE(IsHandlingUserInput());
    }
    // The provider was given a plain pointer to tick, and tick, declared later, is destroyed
    // before the provider. It is taken out while it still exists.
    timers.RemoveTimer(&tick, false);
    CFStandIn::SetManualClock(false);

    // A menu opened after the click, as posted work: the pick is the user's.
    CProbeCommand picked(scene.log, "Picked");
    // Borrowed, because the command lives on the stack and must not be deleted by the action.
    Velto::DataModel::CAction action(&picked, Velto::Core::kBorrowed);
    action.GetActionInfo().SetName("Open");
    Velto::GUI::CPopupMenu menu;
    menu.AddItem(&action, false, "");
    // Plays the user's part: as soon as a menu starts tracking, its first item, "Open", is chosen.
    NSMenu::standInSetTrackingHook([](NSMenu& shown, NSWindow&) { return shown.itemAtIndex(0); });
    // The lambda refers to menu and scene by reference, which holds because the pending work is
    // run on the next line, inside their scope.
    invoker.InvokeAsync(new CCallCommand([&] { menu.Popup(scene.root, C2DPoint(120, 120)); }), true);
    NSApp->standInRunPending();
    // The menu was opened by posted work, which is not user input, yet the pick made in it is. The
    // state follows the pick and not whatever opened the menu.
    EXPECT_EQ(scene.log, (Log{"Posted", "Timer", "Picked by the user"}));
    EXPECT_FALSE(IsHandlingUserInput());
}

} // namespace
