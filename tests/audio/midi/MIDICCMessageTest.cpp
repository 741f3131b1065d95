/*
 * Checks a CC message that keeps writing apart from notifying, and a timer proxy that repeats a
 * message's events on its ticks. Writes to the message only advance its changed and received
 * counts; a later NotifyPending, or a tick of the proxy, fires each event at most once however
 * many writes came before. The getters do not wait and show new values at once. CEventLog listens
 * to both events, and the timer is stepped by hand, so the tests need no real time.
 */
#include "audio/midi/MIDICCMessage.h"
#include "MIDITestSupport.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TessellarTest::CLoggingListener;
using TessellarTest::CManualTimerProvider;
using Velto::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Velto::Audio::Plugin::CMIDICCMessage;
using Velto::Audio::Plugin::IConstMIDICCMessage;

namespace
{

using Log = std::vector<std::string>;

// Logs "changed" and "received" for one message's two events.
class CEventLog
{
public:
    explicit CEventLog(const IConstMIDICCMessage& message) : m_message(message)
    {
        m_message.GetChangedEvent().AddListener(m_changed);
        m_message.GetReceivedEvent().AddListener(m_received);
    }
    // The listeners are members, so they leave the events before they are destroyed. The message
    // must therefore outlive its log.
    ~CEventLog()
    {
        m_message.GetChangedEvent().DetachListener(&m_changed);
        m_message.GetReceivedEvent().DetachListener(&m_received);
    }
    Log Take()
    {
        Log taken;
        taken.swap(m_log);
        return taken;
    }

private:
    const IConstMIDICCMessage& m_message;
    Log m_log;
    // Both listeners write into the same log, which is what makes the order of the two events
    // visible. They refer to m_log and are declared after it.
    CLoggingListener m_changed{m_log, "changed"};
    CLoggingListener m_received{m_log, "received"};
};

const Log kNothing;
const Log kReceived{"received"};
// The order in which NotifyPending of the message itself tells its listeners.
const Log kChangedThenReceived{"changed", "received"};
// The order in which a proxy tells its listeners on a tick.
const Log kReceivedThenChanged{"received", "changed"};

TEST(MIDICCMessage, WritesOnlyCountAndNotifyPendingTellsListeners)
{
    CMIDICCMessage message;
    CEventLog log(message);
    EXPECT_EQ(message.GetChannel(), 0);

    // The cases share one message and build on each other: "channel equal" is equal only because
    // the case before it set 3, and "value equal" relies on the initial 0.
    struct
    {
        const char* what;
        void (*write)(CMIDICCMessage&);
        Log expected;
    } const cases[] = {
        {"channel differs", [](CMIDICCMessage& m) { m.SetChannel(3); }, kChangedThenReceived},
        {"channel equal", [](CMIDICCMessage& m) { m.SetChannel(3); }, kReceived},
        {"number differs", [](CMIDICCMessage& m) { m.SetControllerNumber(74); }, kChangedThenReceived},
        {"value equal", [](CMIDICCMessage& m) { m.SetValue(0); }, kReceived},
        {"no range test", [](CMIDICCMessage& m) { m.SetValue(1000); }, kChangedThenReceived},
        {"several writes fold",
         [](CMIDICCMessage& m)
         {
             // The value goes from 1000 to 1 to 2 and is then written again: three writes and two
             // changes, but one notification of each kind.
             m.SetValue(1);
             m.SetValue(2);
             m.SetValue(2);
         },
         kChangedThenReceived},
    };
    for (const auto& c : cases)
    {
        c.write(message);
        EXPECT_EQ(log.Take(), kNothing) << c.what << ": writers never notify";
        message.NotifyPending();
        EXPECT_EQ(log.Take(), c.expected) << c.what;
        // The first call used up what was pending, so a second one stays silent.
        message.NotifyPending();
        EXPECT_EQ(log.Take(), kNothing) << c.what;
    }
    EXPECT_EQ(message.GetChannel(), 3);
    EXPECT_EQ(message.GetControllerNumber(), 74);
    EXPECT_EQ(message.GetValue(), 2);
}

TEST(MIDICCMessage, SetTakesAllThreeValuesAndHonoursForce)
{
    CMIDICCMessage local;
    local.SetChannel(5);
    local.SetControllerNumber(7);
    local.SetValue(99);

    // The first Set differs from a new message, the second is equal, and the third is equal but
    // forced to count as a change. The last one shows that force applies to its own call only.
    struct
    {
        bool force;
        std::uint32_t changedStep;
    } const cases[] = {{false, 1}, {false, 0}, {true, 1}, {false, 0}};
    CMIDICCMessage message;
    for (const auto& c : cases)
    {
        const std::uint32_t changed = message.GetChangedCount();
        const std::uint32_t received = message.GetReceivedCount();
        message.Set(local, c.force);
        EXPECT_EQ(message.GetChangedCount() - changed, c.changedStep) << "force " << c.force;
        // One Set counts as one receipt, although it hands over three values.
        EXPECT_EQ(message.GetReceivedCount() - received, 1u);
        EXPECT_EQ(message.GetChannel(), 5);
        EXPECT_EQ(message.GetControllerNumber(), 7);
        EXPECT_EQ(message.GetValue(), 99);
    }
}

class TimerProxyTest : public testing::Test
{
protected:
    // The proxies are locals of the tests, so they are gone before the source and timer they refer
    // to.
    CMIDICCMessage m_source;
    CManualTimerProvider m_timer;
};

TEST_F(TimerProxyTest, RepeatsNotificationsOncePerTickReceivedFirst)
{
    m_source.SetValue(4); // before the proxy: not reported
    CConstMIDICCMessageTimerProxy proxy(m_source, m_timer);
    CEventLog log(proxy);
    // 50 is the period a proxy uses until SetRefreshTime is called.
    EXPECT_EQ(m_timer.GetOnlyPeriod(), 50);
    EXPECT_EQ(proxy.GetRefreshTime(), 50);

    m_timer.Tick();
    EXPECT_EQ(log.Take(), kNothing);

    CMIDICCMessage local;
    local.SetChannel(2);
    local.SetControllerNumber(10);
    // Three forced Sets make three changes and three receipts, which the next tick folds into one
    // of each. The getters end at value 2, from the last round.
    for (int i = 0; i < 3; ++i)
    {
        local.SetValue(i);
        m_source.Set(local, true);
    }
    // The getters read the source now; the events wait for the tick.
    EXPECT_EQ(proxy.GetChannel(), 2);
    EXPECT_EQ(proxy.GetControllerNumber(), 10);
    EXPECT_EQ(proxy.GetValue(), 2);
    EXPECT_EQ(log.Take(), kNothing);

    m_timer.Tick();
    EXPECT_EQ(log.Take(), kReceivedThenChanged);
    m_timer.Tick();
    EXPECT_EQ(log.Take(), kNothing);

    m_source.Set(local, false); // equal values: received only
    m_timer.Tick();
    EXPECT_EQ(log.Take(), kReceived);
}

TEST_F(TimerProxyTest, EveryProxyOfOneMessageIsTold)
{
    CConstMIDICCMessageTimerProxy dialogs(m_source, m_timer);
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto skin = std::make_unique<CConstMIDICCMessageTimerProxy>(m_source, m_timer);
    CEventLog dialogsLog(dialogs);
    {
        // Lives in an inner block because it must detach from the proxy before skin.reset()
        // destroys it.
        CEventLog skinLog(*skin);
        m_source.SetChannel(9);
        m_timer.Tick();
        EXPECT_EQ(dialogsLog.Take(), kReceivedThenChanged);
        EXPECT_EQ(skinLog.Take(), kReceivedThenChanged);
    }
    skin.reset();
    // The destroyed proxy took its own timer with it and left the other one running.
    EXPECT_EQ(m_timer.GetCount(), 1u);
    m_source.SetChannel(10);
    m_timer.Tick();
    EXPECT_EQ(dialogsLog.Take(), kReceivedThenChanged);
}

TEST_F(TimerProxyTest, RefreshTimeRestartsTheOneTimer)
{
    {
        // The inner block ends the proxy's life early, so that the timer count can be checked
        // afterwards.
        CConstMIDICCMessageTimerProxy proxy(m_source, m_timer);
        struct
        {
            int set;
            int period;
        } const cases[] = {{100, 100}, {20, 20}, {0, 1}, {-7, 1}};
        for (const auto& c : cases)
        {
            proxy.SetRefreshTime(c.set);
            // A count of one shows that the old timer was removed when the new one started.
            EXPECT_EQ(m_timer.GetCount(), 1u);
            EXPECT_EQ(m_timer.GetOnlyPeriod(), c.period);
            EXPECT_EQ(proxy.GetRefreshTime(), c.period);
        }
        CEventLog log(proxy);
        m_source.SetValue(3);
        m_timer.Tick();
        EXPECT_EQ(log.Take(), kReceivedThenChanged);
    }
    EXPECT_EQ(m_timer.GetCount(), 0u);
}

TEST(TimerProxyOverListenedSource, FoldsNotificationsAndLeavesTheSourceWhenDestroyed)
{
    // This source fires its events itself, where CMIDICCMessage waits for NotifyPending.
    TessellarTest::CFakeCCMessage source;
    CManualTimerProvider timer;
    {
        CConstMIDICCMessageTimerProxy proxy(source, timer);
        // The proxy itself is the listener here; the log below attaches to the proxy and not to
        // the source.
        EXPECT_TRUE(source.m_changed.HasListeners());
        EXPECT_TRUE(source.m_received.HasListeners());
        CEventLog log(proxy);

        source.Send(1, 2);
        source.Send(1, 3);
        // Two sends and one bare receipt come before the tick, which still reports each event
        // once.
        source.m_received.Notify();
        EXPECT_EQ(proxy.GetControllerNumber(), 3);
        EXPECT_EQ(log.Take(), kNothing);
        timer.Tick();
        EXPECT_EQ(log.Take(), kReceivedThenChanged);
        timer.Tick();
        EXPECT_EQ(log.Take(), kNothing);
        // A receipt alone must not be reported as a change.
        source.m_received.Notify();
        timer.Tick();
        EXPECT_EQ(log.Take(), kReceived);
    }
    // The source lives longer than the proxy, so listeners left behind would be called after their
    // owner is gone.
    EXPECT_FALSE(source.m_changed.HasListeners());
    EXPECT_FALSE(source.m_received.HasListeners());
    EXPECT_EQ(timer.GetCount(), 0u);
}

} // namespace
