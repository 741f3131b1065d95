// Timer proxies of curves and strings over the plug-in core's capture object factories, ticked by
// hand: coalescing, gesture order, pause and update switches, writes through the proxy, and the
// lifetime of the values they hand out.

#include "datamodel/CaptureObjectTimerProxy.h"
#include "NumberProperty.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/MTCaptureObjectFactory.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "datamodel/wrappers/ProxyValueWrappers.h"
#include "math/Constant.h"

#include "core/FakeTimerProvider.h"
#include "support/CountingCommand.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;

namespace
{

using CTimerCurveSource =
    Audio::Plugin::TMTCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;
using CTimerStringSource = Audio::Plugin::TMTCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;

// Records the proxy's events in order.
class CTimerEventLog
{
public:
    // Takes proxies of different types, read-only or writable, because it needs just the three
    // event getters they share.
    template <class Proxy> explicit CTimerEventLog(Proxy& proxy)
    {
        proxy.GetValueChangedEvent().AddListener(&m_value);
        proxy.GetCaptureStartedEvent().AddListener(&m_started);
        proxy.GetCaptureEndedEvent().AddListener(&m_ended);
    }
    // Hands over the recorded letters and empties the log in one swap, so each check sees only
    // what fired since the previous Take.
    std::string Take()
    {
        std::string result;
        result.swap(events);
        return result;
    }

    // One letter per event in firing order: v for a value change, s for a gesture start, e for its
    // end. Tests read it directly when the record has to stay.
    std::string events;

private:
    void OnValue() { events += 'v'; }
    void OnStarted() { events += 's'; }
    void OnEnded() { events += 'e'; }
    Core::TCommand<CTimerEventLog> m_value{this, &CTimerEventLog::OnValue};
    Core::TCommand<CTimerEventLog> m_started{this, &CTimerEventLog::OnStarted};
    Core::TCommand<CTimerEventLog> m_ended{this, &CTimerEventLog::OnEnded};
};

// The curves here are constant, so the value at one point tells which curve was handed out.
double CurveAt0(const Math::IFunction& f)
{
    return f.GetValue(0.0);
}

class CurveTimerProxyTest : public testing::Test
{
protected:
    // Runs after the members are built, so 1.0 reaches the source with the proxy and the log
    // already listening. The change is still pending when a test begins, which is why many tests
    // first tick and then discard the log.
    CurveTimerProxyTest() { source.SetValue(Math::CConstantFunction(1.0)); }

    // The order of these members matters: the proxy is built from the timers and the source and
    // has to be destroyed before them, because its destructor takes its timer out and leaves the
    // source.
    TessellarTest::CFakeTimerProvider timers;
    CTimerCurveSource source;
    CCurveTimerProxy proxy{source, timers};
    CTimerEventLog log{proxy};
};

TEST_F(CurveTimerProxyTest, ChangesWithinOnePeriodGiveOneNotificationAndTheLatestValue)
{
    proxy.OnTimer();
    log.Take();
    source.SetValue(Math::CConstantFunction(2.0));
    source.SetValue(Math::CConstantFunction(3.0));
    source.SetValue(Math::CConstantFunction(4.0));
    // A source change only becomes pending; no listener of the proxy runs until the tick.
    EXPECT_EQ(log.events, "");
    proxy.OnTimer();
    EXPECT_EQ(log.Take(), "v");
    // 2.0 and 3.0 are never published, since the tick takes the source's value as it is by then.
    EXPECT_EQ(CurveAt0(proxy.GetValue()), 4.0);
    // The copy is kept until the next publishing tick: the second read makes none.
    EXPECT_EQ(proxy.GetSnapshot(), proxy.GetSnapshot());
    proxy.OnTimer();
    EXPECT_EQ(log.Take(), "");
}

struct STimerGestureCase
{
    const char* label;
    // Any other character, the '|' in the cases below, ticks the proxy in between. One more tick
    // follows the last step.
    const char* steps; // s: source starts a gesture, e: ends it, v: source value changes
    const char* published;
    bool capturingAfter;
};

class TimerProxyGestureTest : public testing::TestWithParam<STimerGestureCase>
{
};

// The order within a tick is fixed and doesn't depend on the order in which the source changed:
// start, then value, then end. A listener therefore sees a value that belongs to a gesture inside
// that gesture.
TEST_P(TimerProxyGestureTest, GestureStartPrecedesTheValueAndEndFollowsIt)
{
    TessellarTest::CFakeTimerProvider timers;
    CTimerCurveSource source;
    CConstCurveTimerProxy proxy(source, timers);
    // Clears whatever is pending from construction before the log is attached, so the record holds
    // the case's own events only.
    proxy.OnTimer();
    CTimerEventLog log(proxy);
    for (const char* step = GetParam().steps; *step != '\0'; ++step)
    {
        if (*step == 's')
            source.StartCapture();
        else if (*step == 'e')
            source.StopCapture();
        else if (*step == 'v')
            source.SetValue(Math::CConstantFunction(5.0));
        else
            proxy.OnTimer();
    }
    proxy.OnTimer();
    EXPECT_EQ(log.events, GetParam().published);
    EXPECT_EQ(proxy.IsCapturing(), GetParam().capturingAfter);
}

// In "vs" the value came first, yet the start is published first. In "s|ve" the first tick gives s
// and the second gives v, then e. In "sev" the gesture state is the same at both ticks, so the
// gesture vanishes and v alone remains. In "ses" the state went from idle to capturing, which
// gives a single s.
INSTANTIATE_TEST_SUITE_P(TimerProxies, TimerProxyGestureTest,
                         testing::Values(STimerGestureCase{"startAndChange", "vs", "sv", true},
                                         STimerGestureCase{"changeAndEnd", "s|ve", "sve", false},
                                         STimerGestureCase{"startAndEndWithin", "sev", "v", false},
                                         STimerGestureCase{"startEndStart", "ses", "s", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CurveTimerProxyTest, PauseHoldsChangesPendingThroughItsParameter)
{
    proxy.OnTimer();
    log.Take();
    // The wrapper comes back as a raw pointer that the test owns. As a local it goes before the
    // fixture's proxy, to which it is bound.
    std::unique_ptr<TTimerProxyPauseWrapper<const Math::IFunction&, IConstCurveInfo>> paused(
        CreatePauseWrapper<CConstCurveTimerProxy>(proxy, "dsp.input_curve0.paused"));
    EXPECT_STREQ(paused->GetInfo().GetName(), "dsp.input_curve0.paused");
    EXPECT_EQ(paused->GetInfo().GetMax(), 1.0);
    TessellarTest::CCounter pauseChanged;
    paused->GetValueChangedEvent().AddListener(pauseChanged);

    // The parameter is a switch: 0.5 pauses, and reading it back gives the full 1.0 rather than
    // 0.5.
    paused->SetValue(0.5);
    EXPECT_TRUE(proxy.IsPaused());
    EXPECT_EQ(paused->GetValue(), 1.0);
    source.SetValue(Math::CConstantFunction(7.0));
    source.StartCapture();
    proxy.OnTimer();
    proxy.OnTimer();
    // A pause holds back gestures as well as values, however many ticks pass.
    EXPECT_EQ(log.events, "");
    EXPECT_FALSE(proxy.IsCapturing());

    paused->SetValue(TessellarTest::kNaN); // NaN resumes
    EXPECT_FALSE(proxy.IsPaused());
    proxy.OnTimer();
    // Everything held during the pause comes out in one tick, in the usual order.
    EXPECT_EQ(log.Take(), "sv");
    EXPECT_EQ(CurveAt0(proxy.GetValue()), 7.0);
    paused->SetValue(0.0); // the same state again still notifies
    // The three are 0.5, NaN and 0.0.
    EXPECT_EQ(pauseChanged.count, 3);
}

// Unlike a pause, switching updates off stops only the values; the gesture start still passes at
// the next tick.
TEST_F(CurveTimerProxyTest, DisabledUpdatesPublishGesturesAndHoldValues)
{
    proxy.OnTimer();
    log.Take();
    proxy.EnableUpdates(false);
    source.StartCapture();
    source.SetValue(Math::CConstantFunction(8.0));
    proxy.OnTimer();
    EXPECT_EQ(log.Take(), "s");
    proxy.EnableUpdates(true);
    proxy.OnTimer();
    // The held 8.0 was not dropped: the first tick after switching on publishes it, without
    // another change of the source.
    EXPECT_EQ(log.Take(), "v");
}

// The proxy's own write also raises the source's change event. If that were left pending, the next
// tick would announce the same value a second time.
TEST_F(CurveTimerProxyTest, WriteNotifiesAtOnceAndItsEchoIsNotPublishedAgain)
{
    proxy.OnTimer();
    log.Take();
    proxy.SetValue(Math::CConstantFunction(9.0));
    EXPECT_EQ(log.Take(), "v");
    EXPECT_EQ(CurveAt0(proxy.GetValue()), 9.0);
    proxy.OnTimer();
    EXPECT_EQ(log.Take(), "");
    // CreateValue returns a copy that the caller must delete. Reading it shows that the write
    // reached the source and not just the proxy.
    std::unique_ptr<Math::IFunction> held(source.CreateValue());
    EXPECT_EQ(CurveAt0(*held), 9.0);
}

// Another writer's change that lands while the proxy writes must not be taken for the echo of the
// proxy's own write: the proxy would keep its own value for good.
TEST_F(CurveTimerProxyTest, ChangeLandingDuringAWriteStaysPending)
{
    proxy.OnTimer();
    // Listens to the source, so its write runs inside the proxy's SetValue, nested in the change
    // event that the write raises.
    class CInterloper : public Core::ICommand
    {
    public:
        explicit CInterloper(CTimerCurveSource& source) : m_source(source) {}
        void Execute() override
        {
            if (armed)
            {
                // Must be cleared before the write below, which raises the same event and would
                // otherwise call Execute again without end.
                armed = false;
                m_source.SetValue(Math::CConstantFunction(-1.0));
            }
        }
        bool armed = true;

    private:
        CTimerCurveSource& m_source;
    } interloper(source);
    source.GetValueChangedEvent().AddListener(&interloper);
    proxy.SetValue(Math::CConstantFunction(9.0));
    // The source already holds -1.0, but the proxy shows its own write until the next tick.
    EXPECT_EQ(CurveAt0(proxy.GetValue()), 9.0);
    log.Take();
    proxy.OnTimer();
    EXPECT_EQ(log.Take(), "v");
    EXPECT_EQ(CurveAt0(proxy.GetValue()), -1.0);
    // The listener is a local, while the source belongs to the fixture and outlives it.
    source.GetValueChangedEvent().DetachListener(&interloper);
}

TEST_F(CurveTimerProxyTest, SnapshotOutlivesThePublishingTick)
{
    // No tick has run yet; this first read copies the source's current 1.0.
    CCurveTimerProxy::Snapshot kept = proxy.GetSnapshot();
    ASSERT_NE(kept, nullptr);
    source.SetValue(Math::CConstantFunction(2.0));
    proxy.OnTimer();
    EXPECT_EQ(CurveAt0(proxy.GetValue()), 2.0);
    EXPECT_EQ(CurveAt0(*kept), 1.0); // still the caller's
}

// Periods in milliseconds: the one requested and the one that must take effect.
struct SRefreshCase
{
    int asked, used;
};

class TimerProxyRefreshTest : public testing::TestWithParam<SRefreshCase>
{
};

// A new proxy starts at 50 ms. Zero and negative requests are raised to 1, so -20 gives 1, and
// both the proxy and its timer report the raised value.
TEST_P(TimerProxyRefreshTest, PeriodIsAtLeastOneMillisecond)
{
    TessellarTest::CFakeTimerProvider timers;
    CTimerStringSource source;
    CConstStringTimerProxy proxy(source, timers);
    EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), 50);
    proxy.SetRefreshTime(GetParam().asked);
    EXPECT_EQ(proxy.GetRefreshTime(), GetParam().used);
    EXPECT_EQ(timers.GetPeriod(timers.GetOnly()), GetParam().used);
    // The old timer is removed exactly once, even when 50 is asked for over 50.
    EXPECT_EQ(timers.GetRemoves(), 1);
}

INSTANTIATE_TEST_SUITE_P(TimerProxies, TimerProxyRefreshTest,
                         testing::Values(SRefreshCase{100, 100}, SRefreshCase{50, 50}, SRefreshCase{0, 1},
                                         SRefreshCase{-20, 1}, SRefreshCase{1, 1}));

TEST(StringTimerProxy, EqualTextKeepsTheCopyAndStillNotifies)
{
    TessellarTest::CFakeTimerProvider timers;
    CTimerStringSource source;
    CStringTimerProxy proxy(source, timers);
    EXPECT_EQ(proxy.GetValue(), nullptr); // nothing held yet
    CTimerEventLog log(proxy);
    proxy.SetValue("abc");
    const char* first = proxy.GetValue();
    proxy.SetValue("abc");
    // Compares addresses, not text: writing equal text keeps the buffer, so a pointer read earlier
    // still holds.
    EXPECT_EQ(proxy.GetValue(), first);
    EXPECT_EQ(log.Take(), "vv");
    proxy.SetValue(nullptr);
    EXPECT_EQ(proxy.GetValue(), nullptr);
}

TEST(StringTimerProxy, DestroyedWithAChangePendingFiresNothingAndLeavesTheSource)
{
    TessellarTest::CFakeTimerProvider timers;
    CTimerStringSource source;
    auto proxy = std::make_unique<CConstStringTimerProxy>(source, timers);
    // Outlives the proxy here, so it would record anything fired during or after the destruction.
    CTimerEventLog log(*proxy);
    source.SetValue("pending");
    EXPECT_TRUE(proxy->HasPendingChange());
    proxy.reset();
    // The destructor took its timer out of the provider.
    EXPECT_EQ(timers.GetCount(), 0u);
    source.SetValue("after"); // would reach a freed proxy if a listener stayed
    EXPECT_EQ(log.events, "");
}

// ---------------------------------------------------------------------------------------------
// The same behaviour for every object kind: a write through the writable proxy reaches the source
// and is announced once; a read-only proxy on the same source publishes it at its next tick.

struct STimerSurfaceKind
{
    using Value = const Math::IBinaryFunction&;
    using Info = IConstSurfaceInfo;
    using Source = Audio::Plugin::TMTCaptureObjectFactory<Value, IConstSurfaceInfo, CSurfaceInfo>;
    using Object = Math::CConstantBinaryFunction;
    static double Read(const Math::IBinaryFunction& f) { return f.GetValue(0.0, 0.0); }
};

struct STimerPropertyKind
{
    using Value = const IDynamicPropertyValue&;
    using Info = IConstCustomPropertyInfo;
    using Source =
        Audio::Plugin::TMTCaptureObjectFactory<Value, IConstCustomPropertyInfo, CCustomPropertyInfo>;
    using Object = Tests::CNumberProperty;
    static double Read(const IDynamicPropertyValue& v)
    {
        // The cast to a reference throws if the proxy hands out another type, which fails the
        // test.
        return dynamic_cast<const Tests::CNumberProperty&>(v).value;
    }
};

struct STimerCurveKind
{
    using Value = const Math::IFunction&;
    using Info = IConstCurveInfo;
    using Source = CTimerCurveSource;
    using Object = Math::CConstantFunction;
    static double Read(const Math::IFunction& f) { return f.GetValue(0.0); }
};

// Each kind supplies the value and info types, the source, a constructible Object and a Read that
// turns a value back into a number.
template <class TKind> class TimerProxyKindsTest : public testing::Test
{
};

using TimerProxyKinds = testing::Types<STimerSurfaceKind, STimerPropertyKind, STimerCurveKind>;
TYPED_TEST_SUITE(TimerProxyKindsTest, TimerProxyKinds);

TYPED_TEST(TimerProxyKindsTest, WriteReachesTheSourceAndTheReadOnlyProxyFollows)
{
    TessellarTest::CFakeTimerProvider timers;
    typename TypeParam::Source source;
    TCaptureObjectTimerProxy<typename TypeParam::Value, typename TypeParam::Info> writable(source, timers);
    TConstCaptureObjectTimerProxy<typename TypeParam::Value, typename TypeParam::Info> reader(source, timers);
    CTimerEventLog writes(writable), reads(reader);
    // The object is a temporary that is gone after this statement, so the reads below depend on
    // copies.
    writable.SetValue(typename TypeParam::Object(6.0));
    EXPECT_EQ(writes.Take(), "v");
    EXPECT_EQ(TypeParam::Read(writable.GetValue()), 6.0);
    // Ticks both proxies: the writer stays silent because it has already announced 6.0, and the
    // reader announces it now.
    timers.TickAll();
    EXPECT_EQ(writes.Take(), "");
    EXPECT_EQ(reads.Take(), "v");
    EXPECT_EQ(TypeParam::Read(reader.GetValue()), 6.0);
}

} // namespace
