/*
 * Checks how a plug-in parameter appears as a Pro Tools control: its number, step count, default,
 * shortened names, value texts and stored value. The fixture fills one table of input and one of
 * output adapters from hand-made parameter infos, and each test wraps single adapters in controls.
 * Control values span the signed 32-bit range, so a parameter's minimum is -2147483648 and its
 * maximum 2147483647.
 */
#include <gtest/gtest.h>

#include "protools/adapter/RTASPluginControl.h"
#include "protools/adapter/RTASTestSupport.h"
#include "protools/library/util/DAEError.h"

#include <string>
#include <vector>

using namespace RTASTests;
using VeltoExt::RTASPlugin::CConstRTASParamsAdapter;
using VeltoExt::RTASPlugin::CRTASParamsAdapter;
using VeltoExt::RTASPlugin::CRTASPluginControl;

namespace RTASPluginControlTests
{
namespace
{

// The extra byte is for the terminator, and the '#' fill makes a character the control skipped
// show up in the compared text.
std::string Name(CRTASPluginControl& control, SInt32 length)
{
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '#');
    control.GetName(text.data(), length, 0);
    return text.data();
}

std::string ValueText(CRTASPluginControl& control, SInt32 length, SInt32 value)
{
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '#');
    control.GetValueString(text.data(), length, value);
    return text.data();
}

class RTASPluginControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_inputInfos.Add(MakeParam("Bypass", 0, 0.0, 1.0, 0.0));
        m_inputInfos.Add(MakeParam("Switch", 0, 0.0, 1.0, 1.0));
        m_inputInfos.Add(MakeParam("Transpose", 1, -12.0, 12.0, 0.0));
        m_inputInfos.Add(MakeParam("Post Gain 8", 2, -24.0, 24.0, 0.0, "dB"));
        m_inputInfos.Add(MakeParam("Choice", 3, 0.0, 3.0, 0.0));
        m_inputInfos.Add(MakeParam("Odd", 7, 0.0, 1.0, 0.0));
        m_outputInfos.Add(MakeParam("Level", 2, 0.0, 1.0, 0.0));
        m_inputs.Fill(nullptr, m_inputInfos, nullptr, 1);
        // Control numbers start at 1 and the outputs follow the inputs: the six inputs take 1 to
        // 6, so the output begins at 7.
        m_outputs.Fill(nullptr, m_outputInfos, nullptr, m_inputInfos.GetCount() + 1);
    }

    CParamInfos m_inputInfos;
    CParamInfos m_outputInfos;
    CRTASParamsAdapter m_inputs;
    CConstRTASParamsAdapter m_outputs;
};


TEST_F(RTASPluginControlTest, IdentityStepsAndKind)
{
    struct SCase
    {
        int parameter;
        SInt32 steps;
        SInt32 continuous;
    };
    // Transpose runs over whole numbers from -12 to 12, which makes 25 steps. The parameter of
    // kind 7 expects the same 1024 steps and orientation as the gain.
    for (const SCase& c : std::vector<SCase>{{1, 2, 0}, {2, 25, 0}, {3, 1024, 1}, {4, 2, 0}, {5, 1024, 1}})
    {
        CRTASPluginControl control(m_inputs.Adapter(c.parameter), false);
        EXPECT_EQ(control.GetID(), static_cast<OSType>(c.parameter + 1)) << c.parameter;
        EXPECT_EQ(control.GetNumSteps(), c.steps) << c.parameter;
        EXPECT_EQ(control.GetOrientation(), c.continuous) << c.parameter;
        EXPECT_EQ(control.GetValue(), control.GetDefaultValue()) << c.parameter;
        EXPECT_TRUE(control.IsValidCharacter('x'));
        EXPECT_EQ(control.GetFlag(), 1);
    }
    CRTASPluginControl on(m_inputs.Adapter(1), false);
    EXPECT_EQ(on.GetDefaultValue(), 2147483647); // default 1 of 0..1
}

TEST_F(RTASPluginControlTest, NamesAtTheHostsLengths)
{
    CRTASPluginControl level(m_outputs.Adapter(0), true);
    EXPECT_EQ(Name(level, 31), "OUT:Level");
    EXPECT_EQ(Name(level, 13), "OUT:Level");
    // The prefix depends on the length asked for, not on whether it fits: "OUT:Level" has nine
    // characters, yet at 12 it is gone.
    EXPECT_EQ(Name(level, 12), "Level");
    EXPECT_EQ(Name(level, 4), "Levl");
    CRTASPluginControl gain(m_inputs.Adapter(3), false);
    EXPECT_EQ(Name(gain, 31), "Post Gain 8");
    // Shortening drops the spaces and then inner letters, while the final digit stays, so numbered
    // parameters remain distinguishable.
    EXPECT_EQ(Name(gain, 8), "PostGan8");
    EXPECT_EQ(Name(gain, 4), "PtG8");
    // A length of 0 gives the empty text: the host's one byte holds the terminator.
    char empty[2] = {'#', '#'};
    gain.GetName(empty, 0, 0);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(empty[1], '#');
}

TEST_F(RTASPluginControlTest, ValueTextsCarryTheUnitAndReadBack)
{
    CRTASPluginControl gain(m_inputs.Adapter(3), false);
    const SInt32 top = gain.TextToValue("24");
    EXPECT_EQ(top, 2147483647);
    EXPECT_EQ(ValueText(gain, 31, top), "24.00 dB");
    EXPECT_EQ(ValueText(gain, 5, top), "24.00");
    // The full text needs eight characters. At 6 the space gives way and the unit is cut to one
    // letter; at 5 only the number is left.
    EXPECT_EQ(ValueText(gain, 6, top), "24.00d");
    EXPECT_NEAR(m_inputs.Adapter(3).ControlToValue(gain.TextToValue("-6.5 dB")), -6.5, 1e-6);
    SInt32 code = 0;
    try
    {
        gain.TextToValue("loud");
    }
    catch (const CDAEError& error)
    {
        code = error.GetCode();
    }
    EXPECT_EQ(code, kDAEErrUnexpected);

    CRTASPluginControl transpose(m_inputs.Adapter(2), false);
    EXPECT_EQ(ValueText(transpose, 31, transpose.TextToValue("-12")), "-12");
}

TEST_F(RTASPluginControlTest, SetFromParameterValueStoresTheControlValue)
{
    CRTASPluginControl gain(m_inputs.Adapter(3), false);
    gain.SetFromParameterValue(-24.0);
    // Written as a subtraction because 2147483648 does not fit an int before it is negated.
    EXPECT_EQ(gain.GetValue(), -2147483647 - 1);
    gain.SetFromParameterValue(0.0);
    EXPECT_EQ(gain.GetValue(), m_inputs.Adapter(3).ValueToControl(0.0));
}

} // namespace
} // namespace RTASPluginControlTests
