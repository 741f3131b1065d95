// A module whose VST 3 side we did not write: the gain example built with DPF from Debian's
// dpf-source. It meets our declarations of the interface from the other side.

#include "VST3HostTestSupport.h"

#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

using namespace VST3HostTest;

int FindParam(CVST3AudioProcessor& processor, const char* name)
{
    for (int i = 0; i < processor.GetParams().GetCount(); ++i)
    {
        if (std::strcmp(processor.GetParams().GetAt(i).GetInfo().GetName(), name) == 0)
            return i;
    }
    return -1;
}

TEST(VST3ThirdPartyModule, LoadsProcessesAndRestoresItsState)
{
    SKIP_WITHOUT_DPF_MODULE();
    CManualTimers timers;
    const auto list = Velto::Audio::VST3Host::ListVST3AudioModuleClasses(DPFModulePath().c_str());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].name.GetString(), "TessellarDPFGain");

    Velto::Audio::VST3Host::CVST3PluginPropertyValue value;
    value.Init(StereoInitInfo());
    ASSERT_TRUE(value.LoadPlugin(DPFModulePath().c_str(), list[0].classId));
    auto& adapter = dynamic_cast<CVST3PluginAdapter&>(value.GetPlugin()->Get());
    EXPECT_STREQ(adapter.GetProductInfo()->GetName(), "TessellarDPFGain");
    EXPECT_STREQ(adapter.GetProductInfo()->GetVendor(), "Tessellar Tests");
    EXPECT_EQ(adapter.GetProductInfo()->GetCategory(), 1); // "Fx|Dynamics|Stereo"
    auto& processor = adapter.GetProcessor();
    const int gain = FindParam(processor, "Gain");
    ASSERT_GE(gain, 0);
    EXPECT_DOUBLE_EQ(processor.GetParams().GetAt(gain).GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(processor.GetParams().GetAt(gain).GetInfo().GetMax(), 2.0);

    // Default gain 0.5, then 1.5 (set through the framework parameter).
    CBlock block(2, 2, 600);
    block.FillRamp();
    processor.Process(block.data);
    EXPECT_FLOAT_EQ(block.Out(0)[10], 0.5f * 11.0f);
    EXPECT_FLOAT_EQ(block.Out(1)[599], 0.5f * 1600.0f);
    processor.GetParams().GetAt(gain).SetValue(1.5);
    processor.Process(block.data);
    EXPECT_NEAR(block.Out(0)[10], 1.5f * 11.0f, 1e-4);

    // Its state restores the gain in a new instance.
    Velto::Serialization::CMemDataObject state;
    ASSERT_TRUE(adapter.SerializeTo(state));
    EXPECT_TRUE(state.HasValue("chunk"));
    std::unique_ptr<CVST3PluginAdapter> other(
        Velto::Audio::VST3Host::CreateVST3PluginAdapter(DPFModulePath().c_str(), list[0].classId));
    ASSERT_NE(other, nullptr);
    other->GetProcessor().Init(48000.0, MakeSetup(256, 2, 2, 0));
    EXPECT_TRUE(other->DeSerializeFrom(state));
    EXPECT_NEAR(other->GetProcessor().GetParams().GetAt(gain).GetValue(), 1.5, 1e-6);
    CBlock again(2, 2, 64);
    again.FillRamp();
    other->GetProcessor().Process(again.data);
    EXPECT_NEAR(again.Out(1)[3], 1.5f * 1004.0f, 1e-3);
}

// An edit made before the first block reaches the component through the call that flushes it
// without samples; the framework the module is built with skips a call without output lists.
TEST(VST3ThirdPartyModule, AValueSetBeforeAnyBlockIsInTheSavedState)
{
    SKIP_WITHOUT_DPF_MODULE();
    CManualTimers timers;
    const auto list = Velto::Audio::VST3Host::ListVST3AudioModuleClasses(DPFModulePath().c_str());
    ASSERT_EQ(list.GetCount(), 1);
    std::unique_ptr<CVST3PluginAdapter> adapter(
        Velto::Audio::VST3Host::CreateVST3PluginAdapter(DPFModulePath().c_str(), list[0].classId));
    ASSERT_NE(adapter, nullptr);
    adapter->GetProcessor().Init(48000.0, MakeSetup(256, 2, 2, 0));
    const int gain = FindParam(adapter->GetProcessor(), "Gain");
    ASSERT_GE(gain, 0);
    adapter->GetProcessor().GetParams().GetAt(gain).SetValue(1.5);

    Velto::Serialization::CMemDataObject state;
    ASSERT_TRUE(adapter->SerializeTo(state));
    std::unique_ptr<CVST3PluginAdapter> other(
        Velto::Audio::VST3Host::CreateVST3PluginAdapter(DPFModulePath().c_str(), list[0].classId));
    ASSERT_NE(other, nullptr);
    other->GetProcessor().Init(48000.0, MakeSetup(256, 2, 2, 0));
    EXPECT_TRUE(other->DeSerializeFrom(state));
    EXPECT_NEAR(other->GetProcessor().GetParams().GetAt(gain).GetValue(), 1.5, 1e-6);
    CBlock block(2, 2, 64);
    block.FillRamp();
    other->GetProcessor().Process(block.data);
    EXPECT_NEAR(block.Out(0)[3], 1.5f * 4.0f, 1e-4) << "the restored component runs at the edited gain";
}

// The module's component answers for a controller object of its own: the controller is initialised
// before use and terminated once, as the module checks (it reports a breach on its error output).
TEST(VST3ThirdPartyModule, ItsControllerIsInitialisedBeforeItIsTerminated)
{
    SKIP_WITHOUT_DPF_MODULE();
    CManualTimers timers;
    const auto list = Velto::Audio::VST3Host::ListVST3AudioModuleClasses(DPFModulePath().c_str());
    ASSERT_EQ(list.GetCount(), 1);
    testing::internal::CaptureStderr();
    {
        std::unique_ptr<CVST3PluginAdapter> adapter(
            Velto::Audio::VST3Host::CreateVST3PluginAdapter(DPFModulePath().c_str(), list[0].classId));
        ASSERT_NE(adapter, nullptr);
        EXPECT_FALSE(adapter->IsSingleObject());
        adapter->GetProcessor().Init(48000.0, MakeSetup(256, 2, 2, 0));
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported.find("assertion failure"), std::string::npos) << reported;
}

} // namespace
