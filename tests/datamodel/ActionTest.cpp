/*
 * Tests how an action runs its command and who deletes the objects it holds. Execute marks the
 * action as running, notifies, runs the command and notifies again, and listeners may change the
 * action in the middle of that sequence. The flag passed along with a command or a picture decides
 * whether replacing it deletes it. The wrapper sends the same run to a custom action, while the
 * control relays the enabled and info events of the action it is connected to.
 */
#include "datamodel/Action.h"
#include "datamodel/ActionControl.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/CustomActionWrapper.h"

#include "core/DynamicObject.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using Velto::Tests::CCounter;
using Velto::Tests::CEventLog;

namespace
{

// A command that runs a hook and counts its runs and deletions.
class CProbeCommand : public Core::ICommand
{
public:
    explicit CProbeCommand(int* deleted = nullptr) : m_deleted(deleted) {}
    // Reports the deletion through a counter outside the object, because the object cannot be
    // asked once it is gone.
    ~CProbeCommand() override
    {
        if (m_deleted != nullptr)
            ++*m_deleted;
    }
    void Execute() override
    {
        ++runs;
        if (hook)
            hook();
    }

    int runs = 0;
    std::function<void()> hook;

private:
    int* m_deleted;
};

// A picture that draws nothing; the tests use it only to count deletions.
class CGraphics : public Graphics::I2DGraphics
{
public:
    explicit CGraphics(int* deleted) : m_deleted(deleted) {}
    ~CGraphics() override { ++*m_deleted; }

    void Draw(Graphics::IDrawSurface&, const Graphics::ISimple2DRegion*) override {}
    bool HitTest(const Core::C2DPoint&) override { return false; }
    Graphics::IRedrawEvent& GetRedrawEvent() override { return m_redraw; }
    bool UsesAlpha() const override { return false; }
    Core::C2DSize GetSize() const override { return {}; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    void SetSize(const Core::C2DSize&) override {}

private:
    int* m_deleted;
    Graphics::CRedrawEvent m_redraw;
    Core::CEventProvider m_sizeChanged;
};

class ActionTest : public testing::Test
{
protected:
    ActionTest()
    {
        action.GetRunningChangedEvent().AddListener(&running.command);
        action.GetEventProvider().AddListener(&enabled.command);
    }
    ~ActionTest() override
    {
        // The counters are declared after the action and so are destroyed before it. Without
        // detaching, the action would be left holding pointers to dead listeners.
        action.GetRunningChangedEvent().DetachListener(&running.command);
        action.GetEventProvider().DetachListener(&enabled.command);
    }

    CProbeCommand command;
    // The command is a fixture member, so the action only borrows it and must not delete it.
    CAction action{&command, Core::kBorrowed};
    CCounter running, enabled;
};

TEST_F(ActionTest, ExecuteRunsTheCommandBetweenTwoRunningNotifications)
{
    std::vector<bool> runningSeen;
    running.hook = [&] { runningSeen.push_back(action.IsRunning()); };
    command.hook = [&] { EXPECT_TRUE(action.IsRunning()); };
    action.Execute();
    EXPECT_EQ(command.runs, 1);
    EXPECT_EQ(runningSeen, (std::vector<bool>{true, false}))
        << "running for the first listeners, not the last";
    EXPECT_FALSE(action.IsRunning());
}

TEST_F(ActionTest, NestedExecutionNotifiesOnlyTheOutermostRun)
{
    command.hook = [&]
    {
        // Only the first run starts another one; without this condition the recursion would not
        // end.
        if (command.runs == 1)
            action.Execute();
        EXPECT_GE(action.GetRunningDepth(), 1);
    };
    action.Execute();
    EXPECT_EQ(command.runs, 2);
    // Two runs give two notifications, not four: one when the depth leaves 0 and one when it
    // returns to 0.
    EXPECT_EQ(running.count, 2);
    EXPECT_EQ(action.GetRunningDepth(), 0);
}

TEST_F(ActionTest, DisabledOrDisconnectedActionsRunNothing)
{
    action.SetEnabled(true);
    EXPECT_EQ(enabled.count, 0) << "enabling an enabled action";
    action.SetEnabled(false);
    action.SetEnabled(false);
    EXPECT_EQ(enabled.count, 1);
    action.Execute();
    EXPECT_EQ(command.runs, 0);

    // Enabled again, so that the missing command is the only reason why the next Execute does
    // nothing.
    action.SetEnabled(true);
    action.Disconnect();
    action.Execute();
    EXPECT_EQ(command.runs, 0);
    EXPECT_EQ(running.count, 0);
    EXPECT_FALSE(action.IsRunning());
    EXPECT_EQ(action.GetCommand(), nullptr);
}

TEST_F(ActionTest, AListenerThatDropsTheCommandStopsTheRun)
{
    // The first running notification disconnects the action: the command is read again and is
    // gone, and the run still ends with its notification.
    running.hook = [&]
    {
        if (action.IsRunning())
            action.Disconnect();
    };
    action.Execute();
    EXPECT_EQ(command.runs, 0);
    // The start was announced before the command was lost, so listeners must also hear the end or
    // they would take the action for running.
    EXPECT_EQ(running.count, 2);
}

TEST(ActionOwnershipTest, SetCommandDeletesOnlyAnotherOwnedCommand)
{
    int deleted = 0;
    auto* first = new CProbeCommand(&deleted);
    CAction action(first, Core::kOwned);
    // Deleting the old command before comparing the pointers would leave the action with a
    // dangling one.
    action.SetCommand(first, Core::kOwned); // the command already held
    EXPECT_EQ(deleted, 0);
    action.SetCommand(first, Core::kBorrowed); // the new flag replaces the old
    action.SetCommand(nullptr, Core::kBorrowed);
    EXPECT_EQ(deleted, 0) << "no longer owned";
    // The action last held this command as borrowed, so the test deletes it. That raises the
    // counter, hence the reset below.
    delete first;

    deleted = 0;
    auto* second = new CProbeCommand(&deleted);
    action.SetCommand(second, Core::kOwned);
    action.SetCommand(new CProbeCommand(&deleted), Core::kOwned);
    // Replacing deleted the second command; the one passed in its place goes with Disconnect,
    // which makes 2.
    EXPECT_EQ(deleted, 1);
    action.Disconnect();
    EXPECT_EQ(deleted, 2);
}

TEST(ActionOwnershipTest, ACommandMayDisconnectTheActionThatRunsIt)
{
    int deleted = 0;
    auto* command = new CProbeCommand(&deleted);
    CAction action(command, Core::kOwned);
    command->hook = [&]
    {
        // Drops the owned command from inside its own Execute. Deleting it at once would destroy
        // the hook that is running now, so the deletion has to wait until the run returns.
        action.Disconnect();
        EXPECT_EQ(deleted, 0) << "still running: deleted after the run";
        ++command->runs; // the command is still alive here
    };
    action.Execute();
    EXPECT_EQ(deleted, 1);
}

TEST(ActionInfoTest, GraphicsFollowTheOwnershipRule)
{
    int deleted = 0;
    {
        auto* owned = new CGraphics(&deleted);
        CActionInfo info("Save", nullptr, owned, Core::kOwned);
        EXPECT_STREQ(info.GetName(), "Save");
        EXPECT_STREQ(info.GetComment(), "");
        CCounter changed;
        info.GetEventProvider().AddListener(&changed.command);
        // The same picture is set again with the same flag: it must be neither deleted nor
        // replaced.
        info.SetGraphics(owned, Core::kOwned);
        EXPECT_EQ(deleted, 0);
        // Declared after info and so destroyed before it. The info ends its life with a pointer to
        // a dead borrowed picture, which it must not delete.
        CGraphics borrowed(&deleted);
        info.SetGraphics(&borrowed, Core::kBorrowed);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(info.GetGraphics(), &borrowed);
        EXPECT_EQ(changed.count, 0) << "pictures change silently";
        info.GetEventProvider().DetachListener(&changed.command);
    }
    EXPECT_EQ(deleted, 2) << "only the stack object, at the end of its scope";
}

// Writes its calls, its deletion included, to a list that outlives it, so that the test can
// compare the whole sequence.
class CCustomProbe : public AppEngine::ICustomAction
{
public:
    explicit CCustomProbe(std::vector<std::string>* calls) : m_calls(calls) {}
    ~CCustomProbe() override { m_calls->push_back("deleted"); }
    Core::IMessageLog* SetContext(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = m_log;
        m_log = log;
        return previous;
    }
    bool Connect(AppEngine::IAppModelConnect&) override { return true; }
    void Disconnect() override { m_calls->push_back("disconnect"); }
    void Execute() override { m_calls->push_back("execute"); }

private:
    std::vector<std::string>* m_calls;
    Core::IMessageLog* m_log = nullptr;
};

TEST(CustomActionWrapperTest, RunsTheCustomActionThroughTheAction)
{
    std::vector<std::string> calls;
    {
        // The wrapper takes over the probe; the test never deletes it, yet the list ends with
        // "deleted".
        CCustomActionWrapper wrapper(new CCustomProbe(&calls));
        CCounter running;
        wrapper.GetRunningChangedEvent().AddListener(&running.command);
        wrapper.Execute();
        EXPECT_EQ(running.count, 2);
        wrapper.SetEnabled(false);
        // Leaves no entry in the list, because a disabled wrapper does not pass the run on.
        wrapper.Execute();
        wrapper.SetEnabled(true);
        wrapper.Disconnect(); // disconnects the custom action, keeps the command
        wrapper.Execute();
        wrapper.GetRunningChangedEvent().DetachListener(&running.command);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"execute", "disconnect", "execute", "deleted"}));

    // Without a custom action, running and disconnecting must simply do nothing.
    CCustomActionWrapper empty(nullptr);
    empty.Execute();
    empty.Disconnect();
}

TEST(ActionControlTest, ConnectNotifiesActionEnabledAndInfo)
{
    CAction enabledAction;
    CAction disabledAction;
    disabledAction.SetEnabled(false);

    struct Case
    {
        CAction* first;
        std::vector<std::string> events;
    };
    // The control starts on an enabled action. Connecting a disabled one changes the enabled state
    // and adds that event, while connecting another enabled one leaves it out.
    const Case cases[] = {
        {&disabledAction, {"action", "enabled", "info"}},
        {&enabledAction, {"action", "info"}},
    };
    for (const Case& c : cases)
    {
        // The constructor connects before anyone listens: connect again from a fresh state.
        CAction start;
        CActionControl control(start);
        CEventLog log;
        log.Watch(control.GetActionChangedEvent(), "action");
        log.Watch(control.GetEventProvider(), "enabled");
        log.Watch(control.GetInfoChangedEvent(), "info");
        control.Connect(*c.first);
        EXPECT_EQ(log.events, c.events);
        EXPECT_EQ(control.GetAction(), c.first);
        EXPECT_EQ(control.IsEnabled(), c.first->IsEnabled());
    }
}

TEST(ActionControlTest, RelaysTheConnectedActionOnly)
{
    CAction first;
    CAction second;
    CActionControl control(first);
    CCounter enabled, info;
    control.GetEventProvider().AddListener(&enabled.command);
    control.GetInfoChangedEvent().AddListener(&info.command);

    // Changes of the connected action come out of the control's own events: one for the enabled
    // state and one for the name.
    first.SetEnabled(false);
    first.GetActionInfo().SetName("Open");
    EXPECT_EQ(enabled.count, 1);
    EXPECT_EQ(info.count, 1);
    EXPECT_FALSE(control.IsEnabled());

    control.Connect(second); // enabled again: one notification, and one for the info
    EXPECT_EQ(enabled.count, 2);
    EXPECT_EQ(info.count, 2);
    // Now that the control has moved to the second action, changes of the first must leave both
    // counters at 2.
    first.SetEnabled(true);
    first.GetActionInfo().SetComment("ignored");
    EXPECT_EQ(enabled.count, 2) << "the old action is no longer heard";
    EXPECT_EQ(info.count, 2);

    // The control carries the user's gesture around an execution.
    control.StartCapture();
    EXPECT_TRUE(control.IsCapturing());
    control.StopCapture();
    control.GetEventProvider().DetachListener(&enabled.command);
    control.GetInfoChangedEvent().DetachListener(&info.command);
}

} // namespace
