// The offline host end to end: the product bundle loaded as a host loads it, a preset putting our
// VST 2 fixture plug-ins into the chain, renders checked sample by sample, the state carried into
// a second instance; and the sound files the host reads and writes.

#include "audio/plugin/AudioPlugin.h"
#include "platform/host/OfflineRenderer.h"
#include "platform/host/ProductBundle.h"
#include "platform/host/SoundFile.h"
#include "platform/vst2/VST2.h"
#include "serialization/XmlDataObject.h"
#include "../../fixtures/vst2_plugins/VST2FixtureProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using namespace Velto::OfflineHost;
using Velto::Serialization::CXmlDataObject;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// A tail that is not a whole number of blocks, so the last block is short.
constexpr int kTail = 1000;
constexpr const char* kVSTValueClass = "{37B3E375-2258-4189-8507-350088B68F4C}";
constexpr const char* kMissingPath = "/nonexistent/folder/Missing";

std::string FixturePath(const char* name)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + name;
}

// One slot record of a VST 2 plug-in; `gain` is the fixture's first parameter (its gain is twice it).
std::string SlotRecord(int slot, const std::string& path, VstInt32 id, double gain)
{
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9"; // content{class}
    const std::string idText = std::to_string(id);
    return "<obj" + std::to_string(slot) + " isNull=\"0\" type=\"" + kVSTValueClass + "\"><" + key +
           " type=\"vst\" path=\"" + path + "\" pluginID=\"" + idText + "\" savedState=\"1\" pluginName=\"Fixture\">" +
           "<ioMap inputsCount=\"-1\" outputsCount=\"-1\"/><plugin" + idText + " version=\"2\" bypassed=\"0\" uniqueID=\"" +
           idText + "\" p0=\"" + std::to_string(gain) + "\" p1=\"0\" p2=\"0\" programNumber=\"0\" programName=\"A\"/></" +
           key + "></obj" + std::to_string(slot) + ">";
}

// Three columns, two rows: the effect fixture at half gain first, a missing plug-in in the middle
// of row 1, the latent fixture at unity gain last.
std::string ChainPreset()
{
    return "<Preset version=\"4\" progName=\"Test\"><inputParams count=\"88\" p1=\"3\" p2=\"2\"/>"
           "<inputCustomProperties count=\"66\">" +
           SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
           SlotRecord(8, kMissingPath, kFixtureEffectID, 0.5) +
           SlotRecord(56, FixturePath("VST2FixtureLatent"), kFixtureLatentID, 0.5) +
           "</inputCustomProperties></Preset>";
}

class OfflineHost : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        const std::string path = std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm";
        ASSERT_TRUE(bundle.Load(path.c_str(), error)) << error;
    }

    CProductBundle::PluginPtr Restore(const std::string& state)
    {
        CProductBundle::PluginPtr plugin = bundle.CreatePlugin();
        EXPECT_NE(plugin, nullptr);
        if (plugin == nullptr)
            return plugin;
        renderers.push_back(std::make_unique<COfflineRenderer>(*plugin->GetAudioProcessor(), kRate, kBlock, 2));
        CXmlDataObject xml("Preset");
        EXPECT_TRUE(xml.Parse(state.c_str(), state.size()));
        EXPECT_TRUE(plugin->DeSerializeFrom(xml));
        return plugin;
    }

    static std::string Save(Velto::Audio::Plugin::IAudioPlugin& plugin)
    {
        CXmlDataObject xml("Preset");
        EXPECT_TRUE(plugin.SerializeTo(xml));
        char* text = nullptr;
        EXPECT_TRUE(xml.SaveToString(text));
        std::unique_ptr<char[]> owned(text);
        return owned != nullptr ? owned.get() : "";
    }

    CProductBundle bundle;
    std::vector<std::unique_ptr<COfflineRenderer>> renderers;
};

TEST_F(OfflineHost, ChainRunsTheFixturesAndASecondInstanceRendersTheSame)
{
    CProductBundle::PluginPtr first = Restore(ChainPreset());
    ASSERT_NE(first, nullptr);

    struct SSlotCase
    {
        int slot;
        CProductBundle::ESlot state;
    };
    for (const SSlotCase& c : {SSlotCase{0, CProductBundle::ESlot::kLoaded}, SSlotCase{8, CProductBundle::ESlot::kMissing},
                               SSlotCase{56, CProductBundle::ESlot::kLoaded}, SSlotCase{1, CProductBundle::ESlot::kEmpty},
                               SSlotCase{64, CProductBundle::ESlot::kEmpty}})
    {
        std::string name;
        EXPECT_EQ(bundle.DescribeSlot(*first, c.slot, name), c.state) << "slot " << c.slot;
    }

    const CAudioBuffer input = MakeTestSignal(kRate, 0.25);
    CAudioBuffer output;
    const CRenderReport report = renderers[0]->Render(input, kTail, output);
    ASSERT_EQ(output.GetFrameCount(), input.GetFrameCount() + kTail);
    EXPECT_EQ(report.blocks, (output.GetFrameCount() + kBlock - 1) / kBlock);
    EXPECT_EQ(report.latency, kFixtureLatency);
    // Half gain first, unity gain last (the latent fixture reports its latency but does not delay);
    // both rows of the middle pass the signal on (one empty, one missing) and are averaged. The
    // dry path is delayed by the reported latency but the mix is all wet.
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < output.GetFrameCount(); ++f)
        {
            const float expected = f < input.GetFrameCount() ? 0.5f * input.channels[c][f] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::fabs(output.channels[c][f] - expected)));
        }
    EXPECT_LT(worst, 1e-6);

    const std::string state = Save(*first);
    EXPECT_NE(state.find(kMissingPath), std::string::npos) << "the missing plug-in's record is kept";
    CProductBundle::PluginPtr second = Restore(state);
    ASSERT_NE(second, nullptr);
    CAudioBuffer again;
    renderers[1]->Render(input, kTail, again);
    ASSERT_EQ(again.GetFrameCount(), output.GetFrameCount());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(again.channels[c], output.channels[c]) << "channel " << c;
    EXPECT_EQ(Save(*second), state);
}

TEST_F(OfflineHost, NonPluginPathsInAPresetAreNotLoaded)
{
    // Files that exist but are not plug-ins of the expected kind, and a path stepping out of its
    // folder, count as missing.
    const std::string escaping = std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/../vst2_plugins/VST2FixtureEffect";
    const std::string preset = "<Preset version=\"4\"><inputCustomProperties count=\"66\">" +
                               SlotRecord(0, "/etc/passwd", kFixtureEffectID, 0.5) +
                               SlotRecord(1, escaping, kFixtureEffectID, 0.5) + "</inputCustomProperties></Preset>";
    CProductBundle::PluginPtr plugin = Restore(preset);
    ASSERT_NE(plugin, nullptr);
    const char* const reasons[] = {"(no such file)", "(refused path)"};
    for (int slot : {0, 1})
    {
        std::string name;
        EXPECT_EQ(bundle.DescribeSlot(*plugin, slot, name), CProductBundle::ESlot::kMissing) << slot;
        EXPECT_NE(name.find(reasons[slot]), std::string::npos) << "the report says why: " << name;
    }
}

TEST(SoundFile, RoundTripsFloatWavAndRefusesWhatIsNotAudio)
{
    char folder[] = "/tmp/tessellar-host-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string wav = std::string(folder) + "/signal.wav";
    const std::string text = std::string(folder) + "/not-audio.wav";

    const CAudioBuffer signal = MakeTestSignal(44100.0, 0.3);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(wav.c_str(), signal, error)) << error;
    CAudioBuffer read;
    ASSERT_TRUE(ReadSoundFile(wav.c_str(), read, error)) << error;
    EXPECT_EQ(read.sampleRate, 44100.0);
    ASSERT_EQ(read.GetChannelCount(), 2);
    EXPECT_EQ(read.channels, signal.channels);
    EXPECT_GT(PeakLevel(signal), 0.1f);
    EXPECT_LT(PeakLevel(signal), 0.5f);

    std::FILE* file = std::fopen(text.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("RIFF but not really a wave file", file);
    std::fclose(file);
    for (const std::string& path : {text, std::string(folder) + "/absent.wav"})
    {
        error.clear();
        EXPECT_FALSE(ReadSoundFile(path.c_str(), read, error)) << path;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(WriteSoundFile((std::string(folder) + "/no/such/folder.wav").c_str(), signal, error));
    std::remove(wav.c_str());
    std::remove(text.c_str());
    rmdir(folder);
}

} // namespace
