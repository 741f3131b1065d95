// A session's rate change as the insert applies it (new processing settings for the plug-in core,
// nothing stopped before), seen by a VST 2 effect in a slot of the product's chain: the effect is
// suspended, hears the new rate and is resumed, in that order, and is never resumed at the old
// rate on the way. Effects that work out their coefficients when resumed would otherwise run at a
// rate they were not set up for.

#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/AudioPluginTestSupport.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "product/ProductIdentity.h"
#include "product/TessellarParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace Velto::Audio;

Plugin::CPluginInternalsParams ProductParams()
{
    Plugin::CPluginInternalsParams params;
    PluginsFilters::FillPluginInternalsParams(PluginsFilters::EProductVariant::kFx, params);
    return params;
}

DSP::CProcessSetup StereoSetup(bool reset)
{
    DSP::CProcessSetup setup;
    setup.resetToDefaults = reset;
    setup.maxBlockSize = 64;
    setup.variationCapacity = 1;
    setup.inputChannelCount = 2;
    setup.outputChannelCount = 2;
    return setup;
}

TEST(TessellarRateChange, ASlotsEffectIsSuspendedWhileItHearsTheNewRate)
{
    Plugin::Test::CTestStaticSettings settings;
    const Plugin::CPluginInternalsParams params = ProductParams();
    Plugin::CAudioPluginInternalsBase core(params, settings);

    auto* value = new VSTHost::CVSTPluginPropertyValue();
    const std::string path = std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect.so";
    ASSERT_TRUE(value->LoadPlugin(path.c_str(), 0));
    auto* adapter = dynamic_cast<VSTHost::CVSTPluginAdapter*>(&value->GetPlugin()->Get());
    ASSERT_NE(adapter, nullptr);
    const SVST2FixtureProbe& probe = *GetFixtureProbe(adapter->GetEffect());
    core.GetInputCustomProperties().GetFactory(PluginsFilters::TessellarParams::kFirstSlotProperty).AdoptValue(*value);
    core.SetProcessingInfo(44100.0, StereoSetup(false));
    ASSERT_LT(probe.callCount, SVST2FixtureProbe::kMaxCalls);

    // The rate change once the effect runs, then set-up again at the rate it already has (whatever
    // it is sent then, it is not resumed before it hears its rate).
    struct SChange
    {
        double rate;
        bool hearsIt;
    };
    for (const SChange change : {SChange{48000.0, true}, SChange{48000.0, false}})
    {
        SCOPED_TRACE(::testing::Message() << change.rate << (change.hearsIt ? " (new)" : " (same)"));
        const int mark = probe.callCount;
        core.SetProcessingInfo(change.rate, StereoSetup(false));
        ASSERT_LT(probe.callCount, SVST2FixtureProbe::kMaxCalls);
        bool running = true;
        bool heard = false;
        for (int i = mark; i < probe.callCount; ++i)
        {
            const SVST2FixtureCall& call = probe.calls[i];
            if (call.opcode == effMainsChanged)
            {
                EXPECT_TRUE(call.value == 0 || heard || !change.hearsIt)
                    << "resumed before it heard the new rate (call " << i - mark << ")";
                running = call.value != 0;
            }
            else if (call.opcode == effSetSampleRate)
            {
                EXPECT_FALSE(running) << "the rate arrived while the effect ran (call " << i - mark << ")";
                EXPECT_EQ(call.opt, static_cast<float>(change.rate));
                heard = true;
            }
        }
        EXPECT_TRUE(running) << "the effect was left suspended";
        if (change.hearsIt)
        {
            EXPECT_TRUE(heard) << "the effect never heard the new rate";
        }
    }
}

} // namespace
