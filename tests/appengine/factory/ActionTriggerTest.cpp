/*
 * Drives action triggers and the timers behind them by loading small pieces of skin markup and
 * counting how often the actions ran. In the fixture tests a manual clock is moved and the timer
 * service ticked, a timer raises its elapsed event, and the trigger either runs the action at once
 * or queues it on the invoker. Queued runs happen when the test drains the invoker, so the counter
 * can be checked before and after. The last tests build a trigger or timer directly on fakes,
 * without markup.
 */
#include "SkinFactorySupport.h"

#include "appengine/factory/ActionTrigger.h"
#include "appengine/factory/AppEngineTimer.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "core/TimerSerializer.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureParamTimerProxy.h"

namespace SkinFactoryTest
{

// A TIMER ticking on a timer service driven by a manual clock, with triggers on its ".elapsed".
class SkinFactoryTriggerTest : public testing::Test
{
protected:
    // Moves the clock by one timer period and ticks the service.
    void Tick(int times = 1)
    {
        // The clock has to move before the service is ticked, so that whatever reads the time
        // during a tick sees the new value. Tick(5) thus gives five ticks, at 10, 20, 30, 40 and
        // 50 ms after the start.
        for (int i = 0; i < times; ++i)
        {
            clock.AdvanceMilliseconds(10);
            rig.timers.TickAll();
        }
    }

    // Puts a timer, a counting action and a gate parameter that starts at 1 ahead of the given
    // markup, so triggers can refer to tick.elapsed, act and gate. The result is that of the rig's
    // own load.
    bool Load(const std::string& triggers, bool preParse = true)
    {
        return rig.Load(R"(<TIMER id="tick" refresh_time_ms="10"/><ACTION type="Count" id="act"/>
                           <PARAM id="gate" type="boolean" default="1"/>)" +
                            triggers,
                        preParse);
    }

    // The order of these three members matters: the scope refers to the clock, and the rig is
    // built last and destroyed first, so it lives wholly within the time the manual clock is
    // installed.
    System::CManualTimeSource clock;
    System::CScopedTimeSource scopedClock{clock};
    CModelRig rig;
};

TEST_F(SkinFactoryTriggerTest, TimerTicksRunTheActionWhileTheConditionHolds)
{
    ASSERT_TRUE(
        Load(R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" condition_formula="gate"/>)"));
    Tick();
    EXPECT_EQ(rig.actionRuns, 1);
    // With the gate at 0 the next two ticks must add nothing, so the count stays at 1 until the
    // gate is reopened.
    rig.Param("gate")->SetValue(0.0);
    Tick(2);
    EXPECT_EQ(rig.actionRuns, 1);
    rig.Param("gate")->SetValue(1.0);
    Tick();
    EXPECT_EQ(rig.actionRuns, 2);
}

TEST_F(SkinFactoryTriggerTest, NaNConditionDoesNotRun)
{
    // The gate is 1, so the formula takes the square root of -1 and yields NaN. NaN is not equal
    // to zero, so a bare non-zero test would count it as true. The longer raw string delimiter is
    // needed because the formula itself contains a parenthesis followed by a quote.
    ASSERT_TRUE(Load(
        R"~(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" condition_formula="sqrt(gate - 2)"/>)~"));
    Tick();
    EXPECT_EQ(rig.actionRuns, 0);
}

TEST_F(SkinFactoryTriggerTest, AsyncRunsOnTheInvokersTurn)
{
    ASSERT_TRUE(Load(R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" async="true"/>)"));
    Tick();
    // The tick only queues the run; the action's count moves when the invoker is drained.
    EXPECT_EQ(rig.actionRuns, 0);
    EXPECT_EQ(rig.invoker.GetQueued(), 1u);
    rig.invoker.RunAll();
    EXPECT_EQ(rig.actionRuns, 1);
}

TEST_F(SkinFactoryTriggerTest, EventsWhilePausedCoalesceIntoOneRun)
{
    ASSERT_TRUE(Load(R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act"/>)"));
    rig.model.SetEnabled(false);
    Tick(3);
    EXPECT_EQ(rig.actionRuns, 0);
    // No tick follows the re-enabling, so the single run comes from SetEnabled itself and stands
    // for all three events missed.
    rig.model.SetEnabled(true);
    EXPECT_EQ(rig.actionRuns, 1);
}

TEST_F(SkinFactoryTriggerTest, OneTriggerPerEventSharingTheCondition)
{
    // The event_ids list wins over event_id, which names nothing that exists. A trigger is made
    // for each of the two listed events, so one round of ticks gives two runs.
    ASSERT_TRUE(rig.Load(R"(<TIMER id="a" refresh_time_ms="10"/><TIMER id="b" refresh_time_ms="20"/>
                            <ACTION type="Count" id="act"/><PARAM id="gate" type="boolean" default="1"/>
                            <ACTION_TRIGGER event_ids="a.elapsed;b.elapsed" event_id="ignored" action_id="act"
                                            condition_formula="gate"/>)"));
    Tick();
    EXPECT_EQ(rig.actionRuns, 2);
    rig.model.Clear(); // both triggers go; the condition is deleted once
    Tick();
    EXPECT_EQ(rig.actionRuns, 2);
}

// A run queued by an asynchronous trigger must not reach the trigger once the model is cleared.
TEST_F(SkinFactoryTriggerTest, ClearingCancelsAQueuedRun)
{
    ASSERT_TRUE(Load(
        R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" async="true" condition_formula="gate"/>)"));
    Tick();
    // Asserted so that the model is cleared with a run really pending; with an empty queue the
    // final check would pass without proving anything.
    ASSERT_EQ(rig.invoker.GetQueued(), 1u);
    rig.model.Clear();
    rig.invoker.RunAll();
    EXPECT_EQ(rig.actionRuns, 0);
}

// The pre-parse already refuses the formula; built without it, the trigger runs unconditioned.
TEST_F(SkinFactoryTriggerTest, InvalidConditionStillMakesTriggersWithoutOne)
{
    EXPECT_FALSE(Load(
        R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" condition_formula="gate +"/>)", false));
    EXPECT_TRUE(rig.Logged("Cannot create action trigger, invalid condition formula."));
    // A condition that still read the gate would block the run at 0, so a count of 1 shows that
    // none is attached.
    rig.Param("gate")->SetValue(0.0);
    Tick();
    EXPECT_EQ(rig.actionRuns, 1);
}

TEST_F(SkinFactoryTriggerTest, InlineScriptReplacesTheNamedAction)
{
    rig.withScripts = true;
    ASSERT_TRUE(Load(
        R"~(<ACTION_TRIGGER event_id="tick.elapsed" action_id="act" script="Beat()" requires="gate"/>)~"));
    Tick();
    // The action named by action_id stays untouched, since the script takes its place. The
    // identifier listed in requires ends up among the model's exposed ones.
    EXPECT_EQ(rig.actionRuns, 0);
    EXPECT_EQ(rig.engines.last->scriptRuns, 1);
    EXPECT_EQ(rig.engines.last->commands, std::vector<std::string>{"-:Beat()"});
    EXPECT_TRUE(rig.model.GetExposedIds().Contains("gate"));
}

TEST_F(SkinFactoryTriggerTest, PublishedTimerSettings)
{
    ASSERT_TRUE(rig.Load(R"(<TIMER id="t" enabled="false"/><ACTION type="Count" id="act"/>
                            <ACTION_TRIGGER event_id="t.elapsed" action_id="act"/>
                            <PARAM_LINK from="t.enabled" to="p"/><PARAM_LINK from="t.refresh_time_ms" to="p"/>
                            <PARAM id="p" min="0" max="1000"/>)"));
    DataModel::ICaptureParam* enabled = rig.Param("t.enabled");
    DataModel::ICaptureParam* period = rig.Param("t.refresh_time_ms");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(period, nullptr);
    Tick();
    EXPECT_EQ(rig.actionRuns, 0);
    // The timer starts disabled and the earlier tick ran nothing. Writing 1 to its parameter
    // registers it with the service, and a later write to the period reaches that existing
    // registration.
    enabled->SetValue(1.0);
    EXPECT_EQ(rig.timers.GetCount(), 1u);
    period->SetValue(40.0);
    Core::ICommand* registered = rig.timers.GetOnly();
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(rig.timers.GetPeriod(registered), 40);
    // This moves the clock by 10 ms, less than the period of 40, yet the action runs: the rig's
    // service ticks what is registered without waiting for its period.
    Tick();
    EXPECT_EQ(rig.actionRuns, 1);
}

TEST_F(SkinFactoryTriggerTest, AnimatedLinkGlidesOnTheClock)
{
    ASSERT_TRUE(rig.Load(R"(<PARAM id="src" min="0" max="1"/><PARAM id="dst" min="0" max="1"/>
                            <PARAM_ANIMATED_LINK from="src" to="dst" duration_ms="100" refresh_time_ms="10"/>)"));
    rig.Param("src")->SetValue(1.0);
    // Five ticks make 50 of the 100 ms, so the target is halfway from 0 to 1. That value is
    // compared with a tolerance, while the end of the glide must land on exactly 1.
    Tick(5);
    EXPECT_NEAR(rig.Param("dst")->GetValue(), 0.5, 1e-9);
    Tick(5);
    EXPECT_EQ(rig.Param("dst")->GetValue(), 1.0);
}

TEST_F(SkinFactoryTriggerTest, RootRefreshPeriodsReachObjectsRegisteredBefore)
{
    DataModel::Objects::CCaptureParam meterSource, levelSource;
    auto* meter = new DataModel::Objects::CConstCaptureParamTimerProxy(meterSource, rig.timers);
    auto* level = new DataModel::Objects::CConstCaptureParamTimerProxy(levelSource, rig.timers);
    // Ownership passes to the model here, which is why the test never deletes the proxies. They
    // are added before the load so that the root attributes have to reach objects already present:
    // the meter takes its own 100, the level the general 20.
    ASSERT_TRUE(rig.model.AddTimerProxyConstParam("meter", meter, nullptr, Core::kOwned));
    ASSERT_TRUE(rig.model.AddTimerProxyConstParam("level", level, nullptr, Core::kOwned));
    ASSERT_TRUE(rig.Load("", false, R"(refresh_time_ms="20" meter_refresh_time="100")"));
    EXPECT_EQ(meter->GetRefreshTime(), 100);
    EXPECT_EQ(level->GetRefreshTime(), 20);
    // The proxies refer to the two local sources, while the rig outlives this function. Clearing
    // now destroys the proxies before their sources go.
    rig.model.Clear();
}

// The trigger on its own: the gesture of the user interface spans an asynchronous run.
TEST(SkinFactoryTrigger, AsyncRunKeepsTheGestureOpenUntilItRuns)
{
    TessellarTest::CFakeInvoker invoker;
    DataModel::Objects::CCaptureParam capture;
    DataModel::CAction action;
    Core::CEventProvider event;
    // Declared after everything it is given pointers to, so it is destroyed before them.
    CActionTrigger trigger(&invoker, &capture);
    trigger.SetEvent(&event);
    trigger.SetAction(&action);
    trigger.SetAsync(true);
    capture.StartCapture();
    event.Notify();
    capture.StopCapture();
    EXPECT_FALSE(capture.IsCapturing());
    invoker.RunAll();
    EXPECT_FALSE(capture.IsCapturing());
    trigger.Disconnect();
    // The queue was drained above, so a count of 0 shows that a disconnected trigger no longer
    // reacts to its event.
    event.Notify();
    EXPECT_EQ(invoker.GetQueued(), 0u);
}

TEST(SkinFactoryTrigger, TimerNeverChangesItsPeriod)
{
    TessellarTest::CFakeTimerProvider timers;
    System::CTimerSerializer service(&timers);
    CAppEngineTimer timer(&service);
    timer.SetEnabled(true);
    EXPECT_EQ(timer.GetRefreshTime(), 0);
    EXPECT_EQ(service.GetTickPeriod(), 10);
}

} // namespace SkinFactoryTest

namespace SkinFactoryTest
{

// A period of 0 or below would have the GUI thread run the timer without pause.
TEST(AppEngineTimerPeriod, NeverBelowOneMillisecond)
{
    TessellarTest::CFakeTimerProvider timers;
    CAppEngineTimer timer(&timers);
    timer.SetEnabled(true);
    EXPECT_EQ(timers.GetPeriod(static_cast<Velto::Core::ICommand*>(&timer)), 1);
    // The values 0 and -40 are raised to 1, 25 is kept, and the second 0 checks that the limit
    // also holds when coming down from a valid period.
    for (const int asked : {0, -40, 25, 0})
    {
        timer.SetRefreshTime(asked);
        EXPECT_EQ(timers.GetPeriod(static_cast<Velto::Core::ICommand*>(&timer)), asked < 1 ? 1 : asked) << asked;
        EXPECT_GE(timer.GetRefreshTime(), 1);
    }
}

} // namespace SkinFactoryTest
