/*
 * Checks the link that writes a parameter's value, as text with its unit, into a string object.
 * Value changes pass through only while the link is enabled, whereas changes to the description
 * rewrite the string even when it is disabled, unless the trigger-on-modify mode is set. Gestures
 * on the source are mirrored on the string until the link is disconnected.
 */
#include "datamodel/CaptureParamToStringLink.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"

#include "Counter.h"

#include <gtest/gtest.h>

using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

class ParamToStringLinkTest : public testing::Test
{
protected:
    ParamToStringLinkTest()
    {
        source.GetParamInfo().SetMin(-60.0);
        source.GetParamInfo().SetUnit("dB");
        source.GetParamInfo().SetValueToText(new CParamValueToText("%.1f"), true);
        source.SetValue(-6.0);
    }

    // Both objects belong to the fixture and each test's link is a local, so the link is destroyed
    // before the objects it connects.
    CCaptureParam source;
    CCaptureString target;
};

TEST_F(ParamToStringLinkTest, WritesValueTextAndUnitOnceEnabled)
{
    CCaptureParamToStringLink link(&source, &target);
    link.SetEnabled(true);
    EXPECT_STREQ(target.GetValue(), "-6.0 dB");
    source.SetValue(-12.25);
    // -12.25 lies exactly between two one-decimal results and is rounded to the even digit, giving
    // -12.2 and not -12.3.
    EXPECT_STREQ(target.GetValue(), "-12.2 dB");
}

TEST_F(ParamToStringLinkTest, EmptyUnitLeavesTheSpace)
{
    source.GetParamInfo().SetUnit("");
    CCaptureParamToStringLink link(&source, &target);
    link.SetEnabled(true);
    EXPECT_STREQ(target.GetValue(), "-6.0 ");
}

TEST_F(ParamToStringLinkTest, DescriptionChangesRewriteEvenWhileDisabled)
{
    CCaptureParamToStringLink link(&source, &target);
    link.SetEnabled(true);
    link.SetEnabled(false);
    source.GetParamInfo().SetUnit("Hz");
    EXPECT_STREQ(target.GetValue(), "-6.0 Hz");
    source.SetValue(-3.0);
    EXPECT_STREQ(target.GetValue(), "-6.0 Hz") << "value changes need the link enabled";
}

TEST_F(ParamToStringLinkTest, TriggerOnModify)
{
    CCaptureParamToStringLink link;
    link.m_triggerOnModify = true;
    link.SetSource(&source);
    link.SetTarget(&target);
    link.SetEnabled(true);
    source.GetParamInfo().SetUnit("Hz");
    // In this mode neither enabling the link nor changing the unit writes anything. The next value
    // change does, and it picks up the unit set in the meantime.
    EXPECT_STREQ(target.GetValue(), "");
    source.SetValue(-1.0);
    EXPECT_STREQ(target.GetValue(), "-1.0 Hz");
}

TEST_F(ParamToStringLinkTest, GesturesAreForwardedToTheString)
{
    CCounter ended;
    target.GetCaptureEndedEvent().AddListener(&ended.command);
    {
        CCaptureParamToStringLink link(&source, &target);
        link.SetEnabled(true);
        source.StartCapture();
        EXPECT_TRUE(target.IsCapturing());
        // Disconnecting in the middle of a gesture has to end it on the string, because the
        // source's later stop can no longer reach it.
        link.Disconnect();
        EXPECT_FALSE(target.IsCapturing());
        EXPECT_EQ(ended.count, 1);
        source.GetParamInfo().SetUnit("s");
        EXPECT_STREQ(target.GetValue(), "-6.0 dB") << "a disconnected link writes nothing";
    }
    target.GetCaptureEndedEvent().DetachListener(&ended.command);
}

} // namespace
