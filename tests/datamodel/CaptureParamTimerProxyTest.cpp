/*
 * Checks how a timer proxy republishes a capture parameter that is written elsewhere. A write or
 * gesture on the source only becomes pending; a tick of the fake timer then carries it to the
 * proxy, whose events the log records by name and in order. Writes made through the proxy take the
 * other direction: they reach the source at once. Tests therefore alternate between changing the
 * source and calling Tick, and what the log holds before and after a tick is the behaviour under
 * test. The last test covers the read-only proxy and the state it takes over on construction.
 */
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/MTCaptureParam.h"

#include "Counter.h"
#include "core/FakeTimerProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;
using Velto::Tests::CEventLog;

namespace
{

class CaptureParamTimerProxyTest : public testing::Test
{
protected:
    CaptureParamTimerProxyTest()
    {
        // The maximum of 1.0 is the limit the clamping test relies on: 2.0 and 3.0 written through
        // the proxy both end up as 1.0.
        source.GetParamInfo().SetMax(1.0);
        proxy = std::make_unique<CCaptureParamTimerProxy>(source, timers);
        log.Watch(proxy->GetValueChangedEvent(), "value");
        log.Watch(proxy->GetCaptureStartedEvent(), "started");
        log.Watch(proxy->GetCaptureEndedEvent(), "ended");
    }

    void Tick() { timers.TickAll(); }

    // Timers and source are declared before the proxy, so they outlive it and its destructor can
    // still unregister from both.
    TessellarTest::CFakeTimerProvider timers;
    CMTCaptureParam source;
    std::unique_ptr<CCaptureParamTimerProxy> proxy;
    CEventLog log; // destroyed before the proxy's events are: it only holds commands
};

using Events = std::vector<std::string>;

TEST_F(CaptureParamTimerProxyTest, CoalescesChangesWithinOnePeriod)
{
    EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), 50);
    source.SetValue(0.2);
    source.SetValue(0.4);
    source.SetValue(0.6);
    EXPECT_EQ(proxy->GetValue(), 0.0) << "nothing is published before the tick";
    EXPECT_TRUE(log.events.empty());
    Tick();
    EXPECT_EQ(proxy->GetValue(), 0.6);
    EXPECT_EQ(log.events, Events{"value"});
    Tick();
    EXPECT_EQ(log.events.size(), 1u) << "nothing pending";

    // Away and back within one period: the pending flag was raised, so it still notifies.
    source.SetValue(0.1);
    source.SetValue(0.6);
    Tick();
    EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(CaptureParamTimerProxyTest, PollingReadsTheSourceAndNotifiesOnlyOnADifference)
{
    proxy->SetPollSource(true);
    Tick();
    EXPECT_TRUE(log.events.empty()) << "unchanged";
    // A write whose notification the proxy does not see (listeners switched off).
    dynamic_cast<Velto::System::CMTEventProvider&>(source.GetValueChangedEvent()).SetEnabled(false);
    source.SetValue(0.7);
    dynamic_cast<Velto::System::CMTEventProvider&>(source.GetValueChangedEvent()).SetEnabled(true);
    // No flag was raised for 0.7, so only polling can find it: the tick compares the source's 0.7
    // with the published 0.0 and notifies.
    Tick();
    EXPECT_EQ(proxy->GetValue(), 0.7);
    EXPECT_EQ(log.events, Events{"value"});
}

TEST_F(CaptureParamTimerProxyTest, GesturesArePublishedAroundTheValueOfTheirTick)
{
    source.StartCapture();
    // Start and stop both happen before the tick, so the source is no longer capturing when the
    // proxy looks and only the value is left to publish.
    source.StopCapture();
    source.SetValue(0.3);
    Tick();
    EXPECT_EQ(log.events, Events{"value"}) << "a gesture within one period is not published";

    log.events.clear();
    source.StartCapture();
    source.SetValue(0.4);
    Tick();
    EXPECT_TRUE(proxy->IsCapturing());
    source.SetValue(0.5);
    // The new value and the end of the gesture fall in the same tick. The value must go out first,
    // so that a listener sees 0.5 while the gesture is still open.
    source.StopCapture();
    Tick();
    EXPECT_FALSE(proxy->IsCapturing());
    EXPECT_EQ(log.events, (Events{"started", "value", "value", "ended"}));
}

TEST_F(CaptureParamTimerProxyTest, PausedOrWithUpdatesDisabledPublishesNothingUntilAllowed)
{
    proxy->SetPaused(true);
    source.SetValue(0.5);
    source.StartCapture();
    Tick();
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(proxy->IsCapturing());
    proxy->SetPaused(false);
    // Disabling updates holds back values only, unlike pausing, which holds back gestures too. The
    // start that was pending during the pause is published by the next tick.
    proxy->EnableUpdates(false);
    Tick();
    EXPECT_EQ(log.events, Events{"started"}) << "gestures still, values not";
    EXPECT_EQ(proxy->GetValue(), 0.0);
    proxy->EnableUpdates(true);
    Tick();
    EXPECT_EQ(proxy->GetValue(), 0.5) << "the change stayed pending";
    source.StopCapture();
}

TEST_F(CaptureParamTimerProxyTest, SetValuePublishesTheValueTheTargetHolds)
{
    proxy->SetValue(2.0);
    EXPECT_EQ(source.GetValue(), 1.0);
    EXPECT_EQ(proxy->GetValue(), 1.0) << "the clamped value, not the one asked for";
    // The notification has already arrived although no tick has run: a write through the proxy
    // publishes synchronously.
    EXPECT_EQ(log.events, Events{"value"});
    Tick();
    EXPECT_EQ(log.events.size(), 1u) << "its own write is not published again";
    // 3.0 is clamped to 1.0, which the source already holds.
    proxy->SetValue(3.0);
    EXPECT_EQ(log.events.size(), 1u) << "the target did not change: nothing to tell";
}

TEST_F(CaptureParamTimerProxyTest, WritableGesturesReachTheTargetAndNotifyOnce)
{
    proxy->StartCapture();
    EXPECT_TRUE(source.IsCapturing());
    // The source reports this gesture back to the proxy that began it. The ticks must not turn
    // that echo into a second "started" or "ended".
    Tick();
    proxy->StopCapture();
    EXPECT_FALSE(source.IsCapturing());
    Tick();
    EXPECT_EQ(log.events, (Events{"started", "ended"}));
}

TEST_F(CaptureParamTimerProxyTest, RefreshTimeReRegistersAndDestructionLetsGo)
{
    // Taken as a baseline because the proxy already registered its timer on construction.
    const int adds = timers.GetAdds();
    proxy->SetRefreshTime(50);
    EXPECT_EQ(timers.GetAdds(), adds + 1) << "also for an unchanged period";
    proxy->SetRefreshTime(20);
    EXPECT_EQ(proxy->GetRefreshTime(), 20);
    EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), 20);
    proxy->SetRefreshTime(0); // would spin the GUI thread
    EXPECT_EQ(proxy->GetRefreshTime(), 1);
    // Periods below 1 are raised to 1, so both 0 and -40 give a 1 ms timer.
    proxy->SetRefreshTime(-40);
    EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), 1);
    proxy.reset();
    EXPECT_EQ(timers.GetCount(), 0u);
    source.SetValue(0.9); // no listener of a destroyed proxy may run
    source.StartCapture();
}

TEST(ConstCaptureParamTimerProxyTest, TakesTheSourcesStateAndDescription)
{
    TessellarTest::CFakeTimerProvider timers;
    CCaptureParam source;
    source.GetParamInfo().SetMax(4.0);
    source.SetValue(3.0);
    source.StartCapture();
    CConstCaptureParamTimerProxy proxy(source, timers);
    EXPECT_EQ(proxy.GetValue(), 3.0);
    EXPECT_TRUE(proxy.IsCapturing());
    // Comparing addresses shows that the proxy hands out the source's own description and not a
    // copy, so later changes to it are visible through both.
    EXPECT_EQ(&proxy.GetInfo(), &source.GetInfo());
    source.StopCapture();
}

} // namespace
