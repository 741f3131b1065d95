/*
 * Checks how a link combines several source parameters and writes the result to its targets. The
 * fixture gives each test three sources and two targets on an enabled link, so a source change
 * runs through the mux function, the optional normalisation and the response function before the
 * targets show it. The same link forwards capture gestures, which the fixture counts through
 * listeners on the targets. A link holds raw pointers to its parameters, so tests that add locals
 * to the fixture's link disconnect it before those locals go out of scope.
 */
#include "datamodel/MultipleCaptureParamLink.h"

#include "datamodel/CaptureParam.h"
#include "math/Constant.h"
#include "math/LibraryFunction.h"

#include "Counter.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;
using TessellarTest::kNaN;

namespace
{

using Graphics::GetAggregateByName;

// A source that holds whatever it is given, NaN included (a plain parameter clamps a NaN). Its
// value is read when the link is enabled.
class CRawSource final : public CCaptureParam
{
public:
    // Returns the field as it stands. Set raises no change event, so a new value stays unknown to
    // an enabled link until something else makes it refresh.
    double GetValue() const override { return m_raw; }
    void Set(double value) { m_raw = value; }

private:
    double m_raw = 0.0;
};

void Range(CCaptureParam& param, double min, double max)
{
    // The maximum goes first, so with the ranges used here the minimum does not pass the maximum
    // between the two calls.
    param.GetParamInfo().SetMax(max);
    param.GetParamInfo().SetMin(min);
}

// Three sources and two targets over [-1, 1], linked and enabled.
class MultipleCaptureParamLinkTest : public testing::Test
{
protected:
    // The values are set before the link is enabled, so the refresh on enabling writes the maximum
    // of 0.2, 0.7 and 0.5. Tests rely on both targets starting at 0.7.
    MultipleCaptureParamLinkTest()
    {
        for (CCaptureParam& param : sources)
            Range(param, -1.0, 1.0);
        for (CCaptureParam& param : targets)
        {
            Range(param, -1.0, 1.0);
            param.GetCaptureStartedEvent().AddListener(&targetStarted.command);
            param.GetCaptureEndedEvent().AddListener(&targetEnded.command);
        }
        Set(0.2, 0.7, 0.5);
        for (CCaptureParam& param : sources)
            link.AddSource(&param);
        for (CCaptureParam& param : targets)
            link.AddTarget(&param);
        link.SetEnabled(true);
    }
    // Members die in reverse order of declaration, so the counters go before the targets that call
    // them. The listeners must therefore be detached here, after Disconnect has ended any gesture
    // the link still holds.
    ~MultipleCaptureParamLinkTest() override
    {
        link.Disconnect();
        for (CCaptureParam& param : targets)
        {
            param.GetCaptureStartedEvent().DetachListener(&targetStarted.command);
            param.GetCaptureEndedEvent().DetachListener(&targetEnded.command);
        }
    }

    // Makes up to three separate changes, and an enabled link reacts to each one. The targets pass
    // through intermediate results, and only the state after the last call reflects all three
    // values.
    void Set(double a, double b, double c)
    {
        sources[0].SetValue(a);
        sources[1].SetValue(b);
        sources[2].SetValue(c);
    }

    CCaptureParam sources[3];
    CCaptureParam targets[2];
    CCounter targetStarted, targetEnded;
    CMultipleCaptureParamLink link;
};

TEST_F(MultipleCaptureParamLinkTest, MuxFunctionsCombineTheSources)
{
    struct Case
    {
        double values[3];
        const char* keyword;
        double expected;
    };
    // The comparisons look at neighbouring pairs and give 1 only if each pair holds: 0.2 < 0.7
    // passes but 0.7 < 0.5 fails, so the first "<" row gives 0. The mean is (0.2 + 0.7 + 0.5) / 3
    // = 1.4 / 3.
    const Case cases[] = {
        {{0.2, 0.7, 0.5}, "max", 0.7},      {{0.2, 0.7, 0.5}, "min", 0.2},
        {{0.2, 0.7, 0.5}, "mean", 1.4 / 3}, {{0.2, 0.7, 0.5}, "-max", -0.7},
        {{0.2, 0.7, 0.5}, "-min", -0.2},    {{0.2, 0.7, 0.5}, "-mean", -1.4 / 3},
        {{0.2, 0.7, 0.5}, "<", 0.0},        {{0.1, 0.2, 0.3}, "<", 1.0},
        {{0.1, 0.1, 0.3}, "<", 0.0},        {{0.1, 0.1, 0.3}, "<=", 1.0},
        {{0.3, 0.2, 0.1}, ">", 1.0},        {{0.3, 0.3, 0.1}, ">", 0.0},
        {{0.3, 0.3, 0.1}, ">=", 1.0},       {{0.4, 0.4, 0.4}, "=", 1.0},
        {{0.4, 0.4, 0.5}, "=", 0.0},
    };
    for (const Case& c : cases)
    {
        // Consecutive rows can share their values, as the first seven do. Set then changes
        // nothing, so the new function shows in the targets only because of this refresh.
        link.SetMuxFunction(GetAggregateByName(c.keyword)); // refreshes the targets
        Set(c.values[0], c.values[1], c.values[2]);
        EXPECT_NEAR(targets[0].GetValue(), c.expected, 1e-12) << c.keyword;
        EXPECT_NEAR(targets[1].GetValue(), c.expected, 1e-12) << c.keyword;
    }
}

// The link combines through the graphics library's aggregates, NaN rows included: a NaN source
// neither wins the maximum nor reaches the targets, and a pair holding one passes "<".
TEST(MultipleCaptureParamLinkAggregates, NaNSources)
{
    struct Case
    {
        const char* keyword;
        std::vector<double> values;
        bool normalized;
        double expected;
    };
    // In "<" over {1, NaN, 0} both neighbouring pairs hold the NaN and pass, and 1 is not compared
    // with 0, so the result is 1. A lone NaN under ">=" forms no pair at all and gives 1 as well.
    // In the last normalised row the result 1 lands at the top of [-10, 10], which is 10.
    const Case cases[] = {
        {"max", {kNaN, 4}, false, 4.0},   {"max", {3, kNaN, 2}, false, 3.0}, {"max", {3, 2, kNaN}, false, 3.0},
        {"-max", {3, kNaN, 2}, false, -3.0}, {"min", {kNaN, 4}, false, 4.0},  {"min", {4, kNaN, 6}, false, 4.0},
        {"<", {1, kNaN, 0}, false, 1.0},  {"<=", {1, kNaN, 0}, false, 1.0}, {">", {2, kNaN}, false, 0.0},
        {">=", {kNaN}, false, 1.0},       {"=", {5, kNaN, 7}, false, 1.0},   {"<", {1, 2, 3}, false, 1.0},
        // Sources over [0, 10], the target over [-10, 10]: the maximum 0.5 lands mid-range.
        {"max", {kNaN, 5}, true, 0.0},    {"<", {1, kNaN, 0}, true, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keyword) + " over " + std::to_string(c.values.size()) +
                     (c.normalized ? " normalized" : ""));
        // The link keeps plain pointers, so each source lives in its own allocation and stays in
        // place when the vector grows.
        std::vector<std::unique_ptr<CRawSource>> sources;
        CCaptureParam target;
        Range(target, -10.0, 10.0);
        CMultipleCaptureParamLink link;
        for (double value : c.values)
        {
            sources.push_back(std::make_unique<CRawSource>());
            Range(*sources.back(), 0.0, 10.0);
            // The value has to be in place before the link is enabled, because Set does not
            // notify.
            sources.back()->Set(value);
            link.AddSource(sources.back().get());
        }
        link.AddTarget(&target);
        link.SetNormalized(c.normalized);
        link.SetMuxFunction(GetAggregateByName(c.keyword));
        link.SetEnabled(true);
        // An exact comparison also catches a NaN that reached the target, since a NaN equals
        // nothing.
        EXPECT_EQ(target.GetValue(), c.expected);
        link.Disconnect();
    }
}

TEST(MultipleCaptureParamLinkAggregates, AnUnsetFunctionIsTheMaximum)
{
    // The fixture depends on this default: it sets no mux function and still expects 0.7, the
    // largest source.
    EXPECT_EQ(CMultipleCaptureParamLink().GetMuxFunction(), &Graphics::MaxAggregate);
}

TEST_F(MultipleCaptureParamLinkTest, NormalizedSourcesAndTargetsUseTheirOwnRanges)
{
    // Only the first source and the first target get a new range, so one refresh covers two source
    // scales and two target scales. The range is widened before 5.0 is set, so that the value lies
    // inside it.
    Range(sources[0], 0.0, 10.0);
    Range(targets[0], 0.0, 100.0);
    Set(5.0, 0.2, -1.0); // normalised: 0.5, 0.6, 0
    link.SetNormalized(true);
    // The largest normalised source is (0.2 + 1) / 2 = 0.6. That is 60 on [0, 100], and -1 + 0.6 *
    // 2 = 0.2 on [-1, 1].
    EXPECT_NEAR(targets[0].GetValue(), 60.0, 1e-9);
    EXPECT_NEAR(targets[1].GetValue(), 0.2, 1e-9) << "0.6 of [-1, 1]";

    // The link takes ownership of the function, so the test does not delete it. The constant
    // replaces the combined 0.6, and 1 is the top of the target's range.
    link.SetResponseFunction(new Math::CConstantFunction(3.0), Core::kOwned); // clamped to 1
    EXPECT_NEAR(targets[0].GetValue(), 100.0, 1e-9);
}

TEST_F(MultipleCaptureParamLinkTest, ReverseWithoutNormalisationTakesOneMinusTheRawValue)
{
    CCounter reversed;
    link.GetReverseChangedEvent().AddListener(&reversed.command);
    link.SetReverse(true);
    // Setting the same state again raises no second event, which the count of 1 below confirms.
    link.SetReverse(true);
    EXPECT_EQ(reversed.count, 1);
    EXPECT_NEAR(targets[0].GetValue(), 1.0 - 0.7, 1e-12);
    sources[2].SetValue(-0.4);
    EXPECT_NEAR(targets[0].GetValue(), 0.3, 1e-12) << "the max is still 0.7";
    link.GetReverseChangedEvent().DetachListener(&reversed.command);
}

TEST_F(MultipleCaptureParamLinkTest, ChangesOutsideTheTriggerRangeWriteNothing)
{
    link.SetTriggerMinEnabled(true);
    link.SetTriggerMin(0.3);
    link.SetTriggerMaxEnabled(true);
    link.SetTriggerMax(0.8);
    // Source 0 would now be the maximum. The target staying at 0.7 shows that the write is
    // skipped, as clamping to the range would have given 0.8.
    sources[0].SetValue(0.9);
    EXPECT_EQ(targets[0].GetValue(), 0.7) << "0.9 is above the range";
    sources[0].SetValue(0.8); // inclusive bound
    EXPECT_EQ(targets[0].GetValue(), 0.8);
    sources[1].SetValue(0.1);
    EXPECT_EQ(targets[0].GetValue(), 0.8);
}

TEST_F(MultipleCaptureParamLinkTest, ASourceThatIsATargetIsWrittenOnlyByTheOthers)
{
    CCaptureParam both;
    Range(both, -1.0, 1.0);
    both.SetValue(0.1);
    link.AddSource(&both);
    link.AddTarget(&both);
    // The four sources are 0.2, 0.7, 0.5 and 0.1, so adding the target to the enabled link
    // replaces its 0.1 with 0.7.
    EXPECT_EQ(both.GetValue(), 0.7) << "a refresh writes every target";
    both.SetValue(0.9); // its own change: the others follow, it keeps its value
    EXPECT_EQ(both.GetValue(), 0.9);
    EXPECT_EQ(targets[0].GetValue(), 0.9);
    sources[0].SetValue(0.95);
    EXPECT_EQ(both.GetValue(), 0.95);
    // The parameter is a local and dies before the fixture's link, so the link has to let go of it
    // here.
    link.Disconnect();
}

TEST_F(MultipleCaptureParamLinkTest, AddingATargetWritesAtOnceUnlessTriggeredOnModify)
{
    CCaptureParam late, quiet;
    Range(late, -1.0, 1.0);
    Range(quiet, -1.0, 1.0);
    link.AddTarget(&late);
    EXPECT_EQ(late.GetValue(), 0.7);

    CMultipleCaptureParamLink modifyOnly;
    // Set before the link is enabled and before the target is added, since either step could
    // otherwise write the target.
    modifyOnly.SetTriggerOnModify(true);
    modifyOnly.AddSource(&sources[1]);
    modifyOnly.SetEnabled(true);
    modifyOnly.AddTarget(&quiet);
    // Source 1 holds 0.7 at this point, so 0.0 means that neither enabling nor adding has written.
    EXPECT_EQ(quiet.GetValue(), 0.0);
    sources[1].SetValue(0.6);
    EXPECT_EQ(quiet.GetValue(), 0.6) << "the first change of a source writes";
    modifyOnly.Disconnect();
    // The fixture's link still has the local target added above and would outlive it.
    link.Disconnect();
}

// With no sources there is nothing to combine, so enabling the link leaves the target at 0.4. The
// string link behaves differently and writes an empty text in that case.
TEST(MultipleCaptureParamLinkNoSourceTest, WritesNothingWithoutSources)
{
    CCaptureParam target;
    target.GetParamInfo().SetMax(1.0);
    target.SetValue(0.4);
    CMultipleCaptureParamLink link;
    link.AddTarget(&target);
    link.SetEnabled(true);
    link.SetResponseCurve(2);
    EXPECT_EQ(target.GetValue(), 0.4);
}

TEST_F(MultipleCaptureParamLinkTest, SettersRefreshAsConfigured)
{
    link.SetEnabled(false);
    link.SetMuxFunction(&Graphics::MinAggregate);
    EXPECT_EQ(targets[0].GetValue(), 0.7) << "disabled: the mux change waits";
    // The identity leaves the combined value as it is, so the 0.2 shows both that a refresh ran
    // and that it used the minimum function set while disabled.
    link.SetResponseFunction(Math::GetIdentityFunction(), Core::kBorrowed);
    EXPECT_EQ(targets[0].GetValue(), 0.2) << "a response function refreshes even while disabled";
}

TEST_F(MultipleCaptureParamLinkTest, ResumingRefreshesAndNotifiesTwice)
{
    CCounter enabledChanged;
    link.GetEventProvider().AddListener(&enabledChanged.command);
    link.Pause(true);
    // The link does not follow this change while paused, but the source keeps the value and the
    // refresh on resuming picks it up.
    sources[1].SetValue(0.9);
    EXPECT_EQ(targets[0].GetValue(), 0.7) << "paused";
    link.Pause(false);
    EXPECT_EQ(targets[0].GetValue(), 0.9);
    // The counter is attached before the pause and read after the resume, so 2 is the total over
    // both calls.
    EXPECT_EQ(enabledChanged.count, 2);
    EXPECT_TRUE(link.IsEnabled());
    link.GetEventProvider().DetachListener(&enabledChanged.command);
}

TEST_F(MultipleCaptureParamLinkTest, GesturesAreForwardedAndEndedByTheLink)
{
    sources[0].StartCapture();
    EXPECT_TRUE(targets[0].IsCapturing());
    EXPECT_TRUE(targets[1].IsCapturing());
    sources[1].StartCapture(); // targets already capturing
    EXPECT_EQ(targetStarted.count, 2);
    // Source 1 is still capturing, yet the stop of source 0 ends the capture on both targets. The
    // link does not wait for the last source to finish.
    sources[0].StopCapture();
    EXPECT_FALSE(targets[0].IsCapturing());
    EXPECT_EQ(targetEnded.count, 2);

    // Disabling ends the gestures the link started; enabling while a source captures starts them
    // again.
    sources[0].StartCapture();
    link.SetEnabled(false);
    EXPECT_FALSE(targets[0].IsCapturing());
    EXPECT_FALSE(targets[1].IsCapturing());
    // Source 0 began its gesture before this call, so the link must look at the sources' present
    // state and not only wait for start events.
    link.SetEnabled(true);
    EXPECT_TRUE(targets[1].IsCapturing());

    // A target the user holds is not the link's to release.
    link.SetEnabled(false);
    // The link is disabled, so this gesture comes from the target itself and Disconnect must leave
    // it running.
    targets[1].StartCapture();
    link.Disconnect();
    EXPECT_TRUE(targets[1].IsCapturing());
    targets[1].StopCapture();
    sources[0].StopCapture();
    sources[1].StopCapture();
}

TEST_F(MultipleCaptureParamLinkTest, DisconnectingEndsGesturesAndStopsFollowing)
{
    sources[2].StartCapture();
    // Source 2 is still capturing, so Disconnect itself has to end the gesture it forwarded, and
    // the source's later stop no longer concerns the targets.
    link.Disconnect();
    EXPECT_FALSE(targets[0].IsCapturing());
    EXPECT_EQ(link.GetSourceCount(), 0);
    EXPECT_EQ(link.GetTargetCount(), 0);
    sources[1].SetValue(0.95);
    // The target keeps the last value the link wrote and is not reset.
    EXPECT_EQ(targets[0].GetValue(), 0.7);
    sources[2].StopCapture();
}

} // namespace
