/*
 * Checks the parameter list that the host builds over an effect: descriptions, value changes,
 * gestures and display texts. Each test loads a fixture, works on its parameters through the
 * processor, and can read what the effect received from the fixture's probe. The host side uses
 * doubles and the effect floats, so values are compared, sent and read back in single precision.
 */
#include "VSTHostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{

using namespace VSTHostTest;
using Velto::DataModel::ICaptureParam;

std::string Text(const Velto::DataModel::Objects::IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(value, text);
    // The converter allocates the text and the caller has to free it with delete[]. A null result
    // becomes a visible word, since a std::string cannot be built from null.
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? text : "(null)";
}

TEST(VSTHostParams, DescribeEveryEffectParameter)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    const auto& params = loaded.Processor().GetParams();
    ASSERT_EQ(params.GetCount(), kFixtureParams);
    const char* names[] = {"Gain", "Mix", "Mode"};
    const char* units[] = {"x", "%", ""};
    for (int i = 0; i < kFixtureParams; ++i)
    {
        const auto& info = params.GetAt(i).GetInfo();
        EXPECT_STREQ(info.GetName(), names[i]);
        EXPECT_STREQ(info.GetUnit(), units[i]);
        EXPECT_STREQ(info.GetComment(), "");
        EXPECT_EQ(info.GetType(), 2);
        EXPECT_EQ(info.GetMin(), 0.0);
        // The default is 0.0 even for Gain, which starts at 0.5: it is not taken from the effect's
        // starting value.
        EXPECT_EQ(info.GetDefault(), 0.0);
        EXPECT_EQ(info.GetMax(), 1.0);
        EXPECT_DOUBLE_EQ(info.GetPositionMapper().ValueToPosition(0.3), 0.3);
    }
    EXPECT_EQ(params.GetAt(0).GetValue(), 0.5);
    EXPECT_EQ(params.GetAt(1).GetValue(), 0.25);
}

TEST(VSTHostParams, AnEffectWithoutParametersGivesAnEmptyList)
{
    // The garbage fixture declares -4 parameters.
    SLoaded loaded = LoadFixture("VST2FixtureGarbage.so");
    ASSERT_TRUE(loaded);
    // A negative count has to be read as no parameters, not used as a size.
    EXPECT_EQ(loaded.Processor().GetParams().GetCount(), 0);
}

TEST(VSTHostParams, SetOnlyChangedValuesAndReportThemThroughTheHost)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    ICaptureParam& mix = loaded.Processor().GetParams().GetAt(1);
    CCounter changed;
    mix.GetValueChangedEvent().AddListener(changed);

    // Mix already stands at 0.25, so nothing is sent and nothing is reported.
    mix.SetValue(0.25);
    EXPECT_EQ(loaded.Probe().setParameterCalls, 0);
    EXPECT_EQ(changed.count, 0);

    mix.SetValue(0.3);
    EXPECT_EQ(loaded.Probe().setParameterCalls, 1);
    EXPECT_EQ(loaded.Probe().params[1], 0.3f);
    EXPECT_EQ(changed.count, 1);
    // The value comes back through the effect's float, so it is about 0.300000012 and not the
    // double 0.3.
    EXPECT_DOUBLE_EQ(mix.GetValue(), static_cast<double>(0.3f));

    // Equal in single precision counts as unchanged.
    mix.SetValue(0.3 + 1e-12);
    EXPECT_EQ(loaded.Probe().setParameterCalls, 1);
    mix.GetValueChangedEvent().DetachListener(&changed);
}

// A NaN keeps the effect's value; everything else reaches it inside 0..1.
TEST(VSTHostParams, ValuesReachTheEffectInsideItsRange)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    ICaptureParam& mix = loaded.Processor().GetParams().GetAt(1);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        float expected;
    };
    // The order matters, as each case starts from the value the one before left. NaN expects 0.5
    // because the first case set it, and the later cases each move the value, so a call that was
    // dropped would show.
    const Case cases[] = {{0.5, 0.5f}, {std::nan(""), 0.5f}, {inf, 1.0f}, {-inf, 0.0f}, {3.0, 1.0f}, {-0.5, 0.0f}};
    for (const Case& c : cases)
    {
        mix.SetValue(c.value);
        EXPECT_EQ(loaded.Probe().params[1], c.expected) << c.value;
    }
}

TEST(VSTHostParams, ReportGesturesOnceEach)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    ICaptureParam& gain = loaded.Processor().GetParams().GetAt(0);
    CCounter started, ended;
    gain.GetCaptureStartedEvent().AddListener(started);
    gain.GetCaptureEndedEvent().AddListener(ended);

    // Stopping without a capture reports nothing.
    gain.StopCapture();
    EXPECT_EQ(ended.count, 0);
    gain.StartCapture();
    // Captures do not nest: the second start is ignored, and a single stop ends the gesture.
    gain.StartCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_TRUE(gain.IsCapturing());
    gain.StopCapture();
    gain.StopCapture();
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(gain.IsCapturing());

    gain.GetCaptureStartedEvent().DetachListener(&started);
    gain.GetCaptureEndedEvent().DetachListener(&ended);
}

// The effect can describe only its current value; anything else is a plain number.
TEST(VSTHostParams, ShowTheEffectsTextForTheCurrentValueOnly)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& params = loaded.Processor().GetParams();
    // The fixture's text shows twice the value, so 0.75 reads x1.50 and 0.5 reads x1.00. The
    // number without the x therefore tells that the plain format was used.
    params.GetAt(0).SetValue(0.75);
    const auto& gain = params.GetAt(0).GetInfo().GetValueToText();
    EXPECT_EQ(Text(gain, 0.5), "0.50");
    EXPECT_EQ(Text(gain, 0.75), "x1.50");
    params.GetAt(0).SetValue(0.5);
    EXPECT_EQ(Text(gain, 0.5), "x1.00");
    // No display text from the effect: formatted.
    EXPECT_EQ(Text(params.GetAt(2).GetInfo().GetValueToText(), 0.0), "0.00");

    // The caller owns the clone, and it still gives the effect's own text for the current value.
    std::unique_ptr<Velto::DataModel::Objects::IParamValueToText> clone(gain.Clone());
    EXPECT_EQ(Text(*clone, 0.5), "x1.00");

    double value = -1.0;
    EXPECT_TRUE(gain.TextToValue("0.42", value));
    EXPECT_DOUBLE_EQ(value, 0.42);
    // A text that is not a number leaves the output as it was, here 0.42 from the call before.
    EXPECT_FALSE(gain.TextToValue("loud", value));
    EXPECT_DOUBLE_EQ(value, 0.42);
}

} // namespace
