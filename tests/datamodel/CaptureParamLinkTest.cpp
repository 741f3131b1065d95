/*
 * Checks the one-way link that drives a target parameter from a source, and the string variant of
 * it. A source change passes through the optional response curve, normalizing and reversing, and
 * the target then clamps the result; capture gestures are forwarded alongside. Value tests compare
 * the target before and after enabling, pausing and reconfiguring, while gesture tests run an
 * action during a forwarded capture and count the target's start and end events. Counters attached
 * to events are detached before they are destroyed.
 */
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "math/Constant.h"
#include "math/LibraryFunction.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

class CaptureParamLinkTest : public testing::Test
{
protected:
    CaptureParamLinkTest()
    {
        // The ranges are set before the counters are attached, so setup cannot add to the counts.
        Range(source, 0.0, 1.0);
        Range(target, 0.0, 1.0);
        target.GetCaptureStartedEvent().AddListener(&targetStarted.command);
        target.GetCaptureEndedEvent().AddListener(&targetEnded.command);
        target.GetValueChangedEvent().AddListener(&targetChanged.command);
    }

    ~CaptureParamLinkTest() override
    {
        // The counters are declared after the target and so are destroyed before it; without
        // detaching, the target would be left with pointers to dead listeners.
        target.GetCaptureStartedEvent().DetachListener(&targetStarted.command);
        target.GetCaptureEndedEvent().DetachListener(&targetEnded.command);
        target.GetValueChangedEvent().DetachListener(&targetChanged.command);
    }

    static void Range(CCaptureParam& param, double min, double max)
    {
        param.GetParamInfo().SetMax(max);
        param.GetParamInfo().SetMin(min);
    }

    CCaptureParam source;
    CCaptureParam target;
    CCounter targetStarted, targetEnded, targetChanged;
};

TEST_F(CaptureParamLinkTest, WritesOnlyOnceEnabled)
{
    source.SetValue(0.3);
    CCaptureParamLink link(&source, &target);
    EXPECT_EQ(target.GetValue(), 0.0);
    // This change goes unseen by the disabled link, yet it is the value that enabling copies a few
    // lines below: enabling reads the source as it is then.
    source.SetValue(0.4);
    EXPECT_EQ(target.GetValue(), 0.0) << "disabled links ignore the source";

    CCounter enabledChanged;
    link.GetEventProvider().AddListener(&enabledChanged.command);
    link.SetEnabled(true);
    link.SetEnabled(true);
    EXPECT_EQ(enabledChanged.count, 1);
    EXPECT_EQ(target.GetValue(), 0.4);
    source.SetValue(0.6);
    EXPECT_EQ(target.GetValue(), 0.6);

    link.Pause(true);
    source.SetValue(0.7);
    EXPECT_EQ(target.GetValue(), 0.6) << "paused";
    link.Pause(false);
    EXPECT_EQ(target.GetValue(), 0.7) << "resuming writes the current value";
    EXPECT_EQ(enabledChanged.count, 1) << "resuming does not notify";
    link.GetEventProvider().DetachListener(&enabledChanged.command);
}

// With this flag the link writes only in answer to a real change of the source value; enabling and
// the configuration setters leave the target alone.
TEST_F(CaptureParamLinkTest, TriggerOnModify)
{
    source.SetValue(0.3);
    CCaptureParamLink link(nullptr, nullptr);
    // Set while the link has no source or target, so the flag is already in force when they are
    // attached.
    link.m_triggerOnModify = true;
    link.SetSource(&source);
    link.SetTarget(&target);
    link.SetEnabled(true);
    EXPECT_EQ(target.GetValue(), 0.0) << "enabling writes nothing";
    link.SetReverse(true);
    link.SetNormalized(true);
    EXPECT_EQ(targetChanged.count, 0) << "reconfiguring writes nothing";

    source.SetValue(0.25);
    // 0.25 normalized in 0..1 and reversed gives 0.75.
    EXPECT_EQ(target.GetValue(), 0.75);
    EXPECT_EQ(targetChanged.count, 1);
    // Moves the target off 0.75, so that a repeated write of the mapped value would show up below.
    target.SetValue(0.1);
    // A notification with an unchanged source value writes nothing.
    dynamic_cast<Velto::Core::INotify&>(source.GetValueChangedEvent()).Notify();
    EXPECT_EQ(target.GetValue(), 0.1);
}

struct SMapCase
{
    const char* name;
    // Source range, then target range. They differ in several rows to tell normalized mapping from
    // plain copying.
    double smin, smax, tmin, tmax;
    bool normalized, reverse;
    // A negative number skips SetResponseCurve and leaves the link's default function in place.
    int curve; // -1: identity
    double source, expected;
};

class LinkMappingTest : public testing::TestWithParam<SMapCase>
{
};

TEST_P(LinkMappingTest, Maps)
{
    const SMapCase& c = GetParam();
    CCaptureParam source, target;
    source.GetParamInfo().SetMax(c.smax);
    source.GetParamInfo().SetMin(c.smin);
    target.GetParamInfo().SetMax(c.tmax);
    target.GetParamInfo().SetMin(c.tmin);
    CCaptureParamLink link(&source, &target);
    link.SetNormalized(c.normalized);
    link.SetReverse(c.reverse);
    if (c.curve >= 0)
        link.SetResponseCurve(static_cast<unsigned int>(c.curve));
    // Enabled before the source is written, so a row whose write changes the source goes through
    // the change notification and not just through the copy made on enabling.
    link.SetEnabled(true);
    source.SetValue(c.source);
    EXPECT_NEAR(target.GetValue(), c.expected, 1e-9) << c.name;
}

// Normalized and reversed, 2 in 0..10 is 0.2, then 0.8, which is 180 in 100..200; the middle value
// 5 gives 150 with or without reversing. The "reversed range" row mirrors in the target's range, 2
// + 4 - 3 = 3; mirroring in the source's range would give 7, clamped to 4. An empty source range
// gives the target's minimum, 10. A curve number the link does not know acts as the identity.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkMappingTest,
    testing::Values(SMapCase{"plain", 0, 10, 0, 10, false, false, -1, 4, 4},
                    SMapCase{"plain clamps in target", 0, 10, 0, 1, false, false, -1, 4, 1},
                    SMapCase{"normalized", 0, 10, 100, 200, true, false, -1, 5, 150},
                    SMapCase{"normalized reversed middle", 0, 10, 100, 200, true, true, -1, 5, 150},
                    SMapCase{"normalized reversed", 0, 10, 100, 200, true, true, -1, 2, 180},
                    SMapCase{"reversed", 0, 1, 0, 1, false, true, -1, 0.25, 0.75},
                    SMapCase{"reversed range", 0, 10, 2, 4, false, true, -1, 3, 3},
                    SMapCase{"empty source range", 3, 3, 10, 20, true, false, -1, 3, 10},
                    SMapCase{"square curve", 0, 1, 0, 1, true, false, 8, 0.5, 0.25},
                    SMapCase{"square root curve", 0, 1, 0, 1, true, false, 4, 0.25, 0.5},
                    SMapCase{"linear curve", 0, 1, 0, 1, true, false, 6, 0.3, 0.3},
                    SMapCase{"unknown curve is linear", 0, 1, 0, 1, true, false, 99, 0.3, 0.3},
                    SMapCase{"log curve ends", 0, 1, 0, 1, true, false, 5, 1.0, 1.0}));

// Each source step is added to the target: +0.2 takes 0.5 to 0.7, then -0.1 takes it to 0.6.
// Leaving diff mode drops the offset and copies the source value, 0.1.
TEST_F(CaptureParamLinkTest, DiffModeMovesByTheChange)
{
    CCaptureParamLink link(&source, &target);
    link.SetDiffMode(true);
    target.SetValue(0.5);
    link.SetEnabled(true);
    EXPECT_EQ(target.GetValue(), 0.5) << "source unchanged since enabling";
    source.SetValue(0.2);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.7);
    source.SetValue(0.1);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.6);
    link.SetDiffMode(false);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.1);
}

TEST_F(CaptureParamLinkTest, FunctionsAndTargetDescription)
{
    CCaptureParamLink link(&source, &target);
    Range(target, 0.0, 10.0);
    // True hands the new function over to the link; the test itself does not delete it.
    link.SetFunction(new Velto::Math::CConstantFunction(3.0), true);
    EXPECT_EQ(target.GetValue(), 3.0) << "configuration setters write at once, even disabled";
    // Null stands for the identity, so GetFunction still returns a usable function.
    link.SetFunction(nullptr, false);
    EXPECT_EQ(link.GetFunction().GetValue(0.25), 0.25);

    link.SetReverse(true);
    link.SetEnabled(true);
    source.SetValue(0.5);
    // Reversing without normalizing mirrors in the target's range: 0 + 10 - 0.5 = 9.5. With a
    // maximum of 20 the same source value gives 19.5.
    EXPECT_EQ(target.GetValue(), 9.5);
    target.GetParamInfo().SetMax(20.0); // the link follows the target's range
    EXPECT_EQ(target.GetValue(), 19.5);

    CCounter reversed;
    link.GetReverseChangedEvent().AddListener(&reversed.command);
    // Reverse is already on, so this call is silent; the one notification counted comes from
    // switching it off.
    link.SetReverse(true);
    link.SetReverse(false);
    EXPECT_EQ(reversed.count, 1);
    EXPECT_FALSE(link.IsReverse());
    link.GetReverseChangedEvent().DetachListener(&reversed.command);
}

// ---------------------------------------------------------------------------------------------
// Gestures: forwarded while enabled, ended whenever the link stops following.

struct SGestureCase
{
    const char* name;
    // Runs while the link is enabled and the gesture has already been forwarded to the target.
    std::function<void(CCaptureParamLink&, CCaptureParam& source, CCaptureParam& other)> action;
    bool targetCapturing;
    // Totals for the whole case, including the one start made before the action.
    int started, ended;
};

// Takes the parameter through WithParamInterface because the base fixture is already a
// testing::Test; TestWithParam would bring in that base a second time.
class LinkGestureTest : public CaptureParamLinkTest, public testing::WithParamInterface<SGestureCase>
{
};

TEST_P(LinkGestureTest, ForwardsAndEnds)
{
    const SGestureCase& c = GetParam();
    // Declared outside the inner block so that it outlives the link, which targets it in the
    // "retargeted" case.
    CCaptureParam other;
    {
        CCaptureParamLink link(&source, &target);
        link.SetEnabled(true);
        // In most cases the source goes on capturing to the end, so the final check shows that
        // destroying the link releases the target without any stop from the source.
        source.StartCapture();
        EXPECT_TRUE(target.IsCapturing());
        c.action(link, source, other);
        EXPECT_EQ(target.IsCapturing(), c.targetCapturing) << c.name;
        EXPECT_EQ(targetStarted.count, c.started) << c.name;
        EXPECT_EQ(targetEnded.count, c.ended) << c.name;
    }
    EXPECT_FALSE(target.IsCapturing()) << c.name << ": destroying the link ends its gesture";
}

// Pausing alone keeps the target's gesture, with one start and no end. Setting the same target
// again must not interrupt it either, whereas disabling, disconnecting or changing an endpoint
// ends it exactly once.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkGestureTest,
    testing::Values(
        SGestureCase{"source ends", [](auto&, auto& s, auto&) { s.StopCapture(); }, false, 1, 1},
        SGestureCase{"disabled", [](auto& l, auto&, auto&) { l.SetEnabled(false); }, false, 1, 1},
        SGestureCase{"paused", [](auto& l, auto&, auto&) { l.Pause(true); }, true, 1, 0},
        SGestureCase{"paused, source ends, resumed",
                     [](auto& l, auto& s, auto&)
                     {
                         // The source stops during the pause; after resuming, the target must not
                         // be left capturing.
                         l.Pause(true);
                         s.StopCapture();
                         l.Pause(false);
                     },
                     false, 1, 1},
        SGestureCase{"resumed while capturing",
                     [](auto& l, auto&, auto&)
                     {
                         // Resuming ends the forwarded gesture and starts it anew, hence two
                         // starts and one end although the source never stopped.
                         l.Pause(true);
                         l.Pause(false);
                     },
                     true, 2, 1},
        SGestureCase{"disconnected", [](auto& l, auto&, auto&) { l.Disconnect(); }, false, 1, 1},
        SGestureCase{"source removed", [](auto& l, auto&, auto&) { l.SetSource(nullptr); }, false, 1, 1},
        SGestureCase{"retargeted", [](auto& l, auto&, auto& o) { l.SetTarget(&o); }, false, 1, 1},
        SGestureCase{"same target again", [](auto& l, auto&, auto&) { l.SetTarget(l.GetTarget()); }, true, 1,
                     0},
        SGestureCase{"target removed", [](auto& l, auto&, auto&) { l.SetTarget(nullptr); }, false, 1, 1}));

TEST_F(CaptureParamLinkTest, EnablingWhileTheSourceCapturesStartsAGesture)
{
    CCaptureParam other; // outlives the link, which ends up targeting it
    CCaptureParamLink link(&source, &target);
    // Starts while the link is disabled, so enabling has to pick up the running gesture from the
    // source's state.
    source.StartCapture();
    EXPECT_FALSE(target.IsCapturing());
    link.SetEnabled(true);
    EXPECT_TRUE(target.IsCapturing());

    link.SetTarget(&other);
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_TRUE(other.IsCapturing()) << "the new target takes over the gesture";
    source.StopCapture();
    EXPECT_FALSE(other.IsCapturing());
}

TEST_F(CaptureParamLinkTest, DisconnectDetachesEverything)
{
    CCaptureParamLink link(&source, &target);
    link.SetEnabled(true);
    link.Disconnect();
    EXPECT_EQ(link.GetSource(), nullptr);
    EXPECT_EQ(link.GetTarget(), nullptr);
    EXPECT_TRUE(link.IsEnabled()) << "the enabled state survives";
    source.SetValue(0.9);
    // An attached link follows the target's description as well as the source, so both are changed
    // here to show that neither has an effect.
    target.GetParamInfo().SetMax(0.5);
    EXPECT_EQ(target.GetValue(), 0.0);
    // The casts reach HasListeners on the concrete provider, which shows that the link has really
    // detached and is not merely ignoring the calls.
    EXPECT_FALSE(dynamic_cast<Velto::Core::CEventProvider&>(source.GetValueChangedEvent()).HasListeners());
    EXPECT_FALSE(dynamic_cast<Velto::Core::CEventProvider&>(source.GetCaptureStartedEvent()).HasListeners());
}

// ---------------------------------------------------------------------------------------------

TEST(CaptureStringTest, NotifiesOnlyWhenTheTextChanges)
{
    CCaptureString text;
    EXPECT_STREQ(text.GetValue(), "");
    CCounter changed;
    text.GetValueChangedEvent().AddListener(&changed.command);
    // Null is treated as empty text, so on an empty string it changes nothing and stays silent;
    // after "abc" it counts as a change.
    text.SetValue(nullptr);
    text.SetValue("");
    EXPECT_EQ(changed.count, 0);
    char buffer[] = "abc";
    text.SetValue(buffer);
    // Overwriting the caller's buffer shows that the string keeps its own copy.
    buffer[0] = 'x';
    EXPECT_STREQ(text.GetValue(), "abc");
    text.SetValue("abc");
    EXPECT_EQ(changed.count, 1);
    text.SetValue(nullptr);
    EXPECT_STREQ(text.GetValue(), "");
    EXPECT_EQ(changed.count, 2);
    text.GetValueChangedEvent().DetachListener(&changed.command);

    // A string link whose source repeats its text leaves the target silent.
    CCaptureString source, target;
    CCounter targetChanged;
    target.GetValueChangedEvent().AddListener(&targetChanged.command);
    CCaptureStringLink link(&source, &target);
    source.SetValue("one");
    // Enabling makes the one counted change; the notification repeated by hand offers the target
    // the same text, which it does not report.
    link.SetEnabled(true);
    EXPECT_STREQ(target.GetValue(), "one");
    dynamic_cast<Velto::Core::INotify&>(source.GetValueChangedEvent()).Notify();
    EXPECT_EQ(targetChanged.count, 1);
    target.GetValueChangedEvent().DetachListener(&targetChanged.command);
}

} // namespace
