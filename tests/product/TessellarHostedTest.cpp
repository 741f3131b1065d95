// The chain with real VST 2 plug-ins of our own that misbehave or change while they run: latencies
// beyond the delay lines' first size and beyond any that is aligned, channel counts that change at
// run time, samples that are not finite, and MIDI sent where no route takes it.

#include "ChainTestSupport.h"
#include "PageFaults.h"

#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/AudioPluginTestSupport.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/vsthost/VSTAudioProcessor.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/Bundle.h"
#include "core/MessageLog.h"
#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "product/ProductIdentity.h"
#include "serialization/XmlDataObject.h"
#include "support/HostingTestRig.h"
#include "support/RealTimeRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace PluginsFilters::Tests::Hosted
{
namespace
{

using namespace TessellarParams;

class CStereoChain : public CTessellar
{
public:
    CStereoChain() : CTessellar(2, 2) {}
};

constexpr int kStereo = 1;
constexpr double kRate = 48000.0;

std::string FixturePath(const char* file)
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/" + file;
}

// A slot value holding a fixture, set up as the chain's values are (rate, block, stereo).
VSTHost::CVSTPluginPropertyValue* LoadFixture(const char* file, int block)
{
    auto* value = new VSTHost::CVSTPluginPropertyValue();
    DSP::AudioInitInfo info;
    info.sampleRate = kRate;
    info.maxBlockSize = block;
    info.connectedInputsCount = 2;
    info.connectedOutputsCount = 2;
    info.inputBussesCount = 1;
    info.outputBussesCount = 1;
    value->Init(info);
    EXPECT_TRUE(value->LoadPlugin(FixturePath(file).c_str(), 0)) << file;
    return value;
}

SVST2FixtureProbe& ProbeOf(VSTHost::CVSTPluginPropertyValue& value)
{
    auto& adapter = dynamic_cast<VSTHost::CVSTPluginAdapter&>(value.GetPlugin()->Get());
    return *GetFixtureProbe(adapter.GetEffect());
}

// The exact-delay fixture declares (and delays by) the latency set before it is made.
void SetNextLatency(VstInt32 latency)
{
    CFBundleRef bundle = Velto::System::LoadBundle(FixturePath("VST2FixtureExactDelay.so").c_str());
    ASSERT_NE(bundle, nullptr);
    auto set = reinterpret_cast<VST2FixtureSetNextLatencyProc>(
        Velto::System::GetBundleFunction(bundle, "VST2FixtureSetNextLatency"));
    ASSERT_NE(set, nullptr);
    set(latency);
    Velto::System::ReleaseBundle(bundle);
}

// Drives a stereo chain with a signal that never repeats within a test, keeping what went in and
// what came out, sample by sample.
class CHostedChain
{
public:
    explicit CHostedChain(int block) { rig.Init(kStereo, block); }

    // The slot's value as the core stores it: the upkeep learns of it before a block does.
    VSTHost::CVSTPluginPropertyValue& Load(int slot, const char* file)
    {
        VSTHost::CVSTPluginPropertyValue* value = LoadFixture(file, rig.block);
        rig.SetProperty(slot, MakeItem(value));
        Upkeep();
        return *value;
    }
    void Upkeep() { rig.filter.Upkeep(rig.variations.GetEnd().GetCustomPropertyValues()); }
    // The grid, its rows powered.
    void Arrange(int rows, int columns)
    {
        rig.SetParam(kRows, rows);
        rig.SetParam(kColumns, columns);
        for (int r = 0; r < rows; ++r)
            rig.SetParam(kFirstPower + r, 1.0);
    }

    // With `region`, only the blocks themselves are counted.
    void Run(int blocks, Velto::Tests::CRealTimeRegion* region = nullptr)
    {
        if (region != nullptr)
            region->Pause();
        for (int b = 0; b < blocks; ++b)
        {
            for (int f = 0; f < rig.block; ++f)
            {
                const float x = Signal(m_frames + f);
                rig.inputs.GetVector()[0].GetSamples()[f] =
                    m_frames + f == nanInputFrame ? std::numeric_limits<float>::quiet_NaN() : x;
                rig.inputs.GetVector()[1].GetSamples()[f] = -0.5f * x;
            }
            rig.inputs.GetVector()[0].SetSilent(false);
            rig.inputs.GetVector()[1].SetSilent(false);
            if (region != nullptr)
                region->Resume();
            rig.Process();
            if (region != nullptr)
                region->Pause();
            for (int f = 0; f < rig.block; ++f)
            {
                left.push_back(rig.Out(0, f));
                right.push_back(rig.Out(1, f));
            }
            m_frames += rig.block;
        }
    }

    // Distinct at every frame, never 0.
    static float Signal(long frame)
    {
        return 0.25f + 0.5f * static_cast<float>((frame * 7919) % 10007) / 10007.0f;
    }

    TChainRig<CStereoChain> rig;
    std::vector<float> left;
    std::vector<float> right;
    // The frame whose left input is a NaN (-1: none).
    long nanInputFrame = -1;

private:
    long m_frames = 0;
};

// ---- Latency --------------------------------------------------------------------------------------

enum class EPlace
{
    kSeries,      // the first column, alone
    kParallelRow, // row 1 of two powered rows, row 2 empty, averaged
    kHalfMix,     // the first column, Mix 50 %: the dry signal meets the delayed one
};

struct SLatencyCase
{
    int latency;
    EPlace place;
};

class TessellarLatency : public testing::TestWithParam<SLatencyCase>
{
};

// The output is the input delayed by the latency the chain reports, however long it is: the delay
// lines are grown off the audio thread as the plug-in is stored, and taken at the first block.
TEST_P(TessellarLatency, TheOutputIsTheInputDelayedByTheReportedLatency)
{
    const SLatencyCase c = GetParam();
    constexpr int kBlock = 256;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    if (c.place == EPlace::kParallelRow)
        chain.Arrange(2, 3);
    else
        chain.Arrange(1, 1);
    rig.SetParam(kMix, c.place == EPlace::kHalfMix ? 50.0 : 100.0);
    SetNextLatency(c.latency);
    chain.Load(c.place == EPlace::kParallelRow ? 8 : 0, "VST2FixtureExactDelay.so");
    rig.Apply();

    const int blocks = (c.latency + 3 * kBlock) / kBlock + 1;
    chain.Run(blocks);
    EXPECT_EQ(rig.filter.GetLatency(), c.latency);
    const int latency = rig.filter.GetLatency();
    const int frames = blocks * kBlock;
    int wrong = 0;
    int first = -1;
    for (int t = 0; t < frames; ++t)
    {
        const float expected = t >= latency ? CHostedChain::Signal(t - latency) : 0.0f;
        const bool same = std::fabs(chain.left[static_cast<std::size_t>(t)] - expected) <= 1e-6f &&
                          std::fabs(chain.right[static_cast<std::size_t>(t)] + 0.5f * expected) <= 1e-6f;
        if (!same && wrong++ == 0)
            first = t;
    }
    EXPECT_EQ(wrong, 0) << "first wrong frame " << first << ": "
                        << chain.left[static_cast<std::size_t>(first)];
}

std::vector<SLatencyCase> LatencyCases()
{
    std::vector<SLatencyCase> cases;
    for (const int latency : {0, 511, 512, 513, 1025, 4096, 48000})
        for (const EPlace place : {EPlace::kSeries, EPlace::kParallelRow, EPlace::kHalfMix})
            cases.push_back({latency, place});
    return cases;
}

std::string LatencyCaseName(const testing::TestParamInfo<SLatencyCase>& info)
{
    static const char* const kPlaces[] = {"Series", "ParallelRow", "HalfMix"};
    return std::string(kPlaces[static_cast<int>(info.param.place)]) + "_" +
           std::to_string(info.param.latency);
}

INSTANTIATE_TEST_SUITE_P(LatenciesAndPlaces, TessellarLatency, testing::ValuesIn(LatencyCases()),
                         LatencyCaseName);

// A latency a plug-in announces while it runs, beyond the rings it has: the chain keeps running on
// those (clamped) without allocating, and takes the larger rings the upkeep makes at the next
// block, from which on it is aligned again.
TEST(TessellarLatencyAnnounced, LargerRingsTakeEffectAtABlockBoundaryAfterTheUpkeep)
{
    constexpr int kBlock = 128;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(2, 3);
    auto& late = chain.Load(8, "VST2FixtureLateLatency.so");
    rig.Apply();
    SVST2FixtureProbe& probe = ProbeOf(late);
    probe.params[0] = 0.5f; // unity gain
    chain.Run(2);
    EXPECT_EQ(rig.filter.GetLatency(), 0);

    probe.latencyInBlock = 900; // beyond the 512 the lines start with, within the fixture's ring
    {
        Velto::Tests::CRealTimeRegion region;
        chain.Run(3, &region);
        EXPECT_EQ(region.Allocations(), 0);
    }
    EXPECT_EQ(rig.filter.GetLatency(), 900);
    chain.Upkeep();
    const std::size_t aligned = chain.left.size();
    chain.Run(12);
    // Once aligned, every frame past the new rings' first 900 holds the input 900 frames late.
    for (std::size_t t = aligned + 900; t < chain.left.size(); ++t)
        ASSERT_NEAR(chain.left[t], CHostedChain::Signal(static_cast<long>(t) - 900), 1e-6f) << "frame " << t;
}

// A plug-in reporting a latency no host could align (2^31 - 1: a stereo delay line of 16 GiB)
// runs without compensation, named in the log once; the other slots load and are aligned.
TEST(TessellarLatencyBound, ABogusLatencyIsRefusedForItsSlotAlone)
{
    CHostingLog log;
    constexpr int kBlock = 256;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(2, 3);
    SetNextLatency(700);
    auto& bogus = chain.Load(8, "VST2FixtureBogusLatency.so");
    auto& exact = chain.Load(9, "VST2FixtureExactDelay.so");
    rig.Apply();
    ASSERT_NE(bogus.GetPlugin(), nullptr);
    ASSERT_NE(exact.GetPlugin(), nullptr);
    chain.Run(8);
    EXPECT_EQ(bogus.GetPlugin()->Get().GetAudioProcessor()->GetLatency(), 0);
    EXPECT_EQ(rig.filter.GetLatency(), 700) << "only the other slot's latency";
    // Row 1 (no delay of its own) waits 700 frames for row 2: both carry the input 700 late.
    for (int t = 700; t < 8 * kBlock; ++t)
        ASSERT_NEAR(chain.left[static_cast<std::size_t>(t)], CHostedChain::Signal(t - 700), 1e-6f)
            << "frame " << t;
    chain.Upkeep();
    const std::vector<std::string> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "Fixture Bogus Latency: reports a latency of 2147483647 samples, beyond the " +
                              std::to_string(Velto::Audio::Plugin::kMaxAlignedLatency) +
                              " (10 s at 192 kHz) that are aligned; it runs without latency compensation");
}

// As a host restores a session: the preset's plug-ins are stored in the core's slots, and the
// chain's upkeep learns their latencies as they are stored, before any block: the first block
// already finds room for them. A plug-in with a bogus latency does not make the preset fail.
TEST(TessellarLatencyBound, ARestoredPresetLoadsWholeAndFindsItsRoomBeforeItsFirstBlock)
{
    CHostingLog log;
    Plugin::Test::CTestStaticSettings settings;
    Plugin::CPluginInternalsParams params;
    FillPluginInternalsParams(EProductVariant::kFx, params);
    Plugin::CAudioPluginInternalsBase core(params, settings);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 256;
    setup.variationCapacity = 1;
    setup.inputChannelCount = 2;
    setup.outputChannelCount = 2;
    core.SetProcessingInfo(kRate, setup);
    auto* chain = dynamic_cast<CTessellar*>(core.GetFilter());
    ASSERT_NE(chain, nullptr);
    ASSERT_LT(chain->GetDelayLine(CTessellar::kDryDelay).GetChannelCapacity(0), 5000);

    SetNextLatency(5000);
    const auto record = [](int slot, const char* file, VstInt32 id)
    {
        std::string path = FixturePath(file);
        path.erase(path.rfind(".so"));
        return "<obj" + std::to_string(slot) +
               " isNull=\"0\" type=\"{37B3E375-2258-4189-8507-350088B68F4C}\">"
               "<Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9 type=\"vst\" path=\"" +
               path + "\" pluginID=\"" + std::to_string(id) + "\" savedState=\"0\"/></obj" +
               std::to_string(slot) + ">";
    };
    const std::string preset =
        "<Preset version=\"4\"><inputParams count=\"88\" p1=\"2\" p2=\"1\"/>"
        "<inputCustomProperties count=\"66\">" +
        record(0, "VST2FixtureExactDelay.so", kFixtureExactDelayID) +
        record(8 * CTessellar::kLastColumn, "VST2FixtureBogusLatency.so", kFixtureBogusLatencyID) +
        "</inputCustomProperties></Preset>";
    Velto::Serialization::CXmlDataObject document("Preset");
    ASSERT_TRUE(document.Parse(preset.c_str(), preset.size()));
    EXPECT_TRUE(core.DeSerializePresetState(document));

    for (const int slot : {0, 8 * CTessellar::kLastColumn})
    {
        auto* item = core.GetInputCustomProperties().GetFactory(kFirstSlotProperty + slot).GetCurrentItem();
        ASSERT_NE(item, nullptr) << slot;
        EXPECT_NE(item->Get().GetInterface(Velto::Runtime::TTypeInfo<Plugin::IAudioPlugin>::TypeId), nullptr)
            << "slot " << slot << " runs";
    }
    const auto& dry = chain->GetDelayLine(CTessellar::kDryDelay);
    EXPECT_TRUE(dry.HasPrepared() || dry.GetChannelCapacity(0) >= 5000 + 256)
        << "room made as the plug-in was stored";
    const std::vector<std::string> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("Fixture Bogus Latency: reports a latency of 2147483647 samples", 0), 0u)
        << entries[0];
}

// ---- Channel counts that change while the plug-in runs ---------------------------------------------

// A plug-in in the first column changes its counts in block 20 and announces it: no block
// allocates, and once the upkeep has set it up anew (off the audio thread) the chain follows the
// new counts from the next block on.
TEST(TessellarIOChange, AnnouncedCountsAreFollowedFromTheNextBlockAfterTheUpkeep)
{
    struct SCase
    {
        const char* name;
        VstInt32 inputs;
        VstInt32 outputs;
    };
    for (const SCase c : {SCase{"mono", 1, 1}, SCase{"eight outputs", 2, 8}})
    {
        SCOPED_TRACE(c.name);
        constexpr int kBlock = 64;
        CHostedChain chain(kBlock);
        auto& rig = chain.rig;
        rig.SetParam(kRows, 1);
        rig.SetParam(kColumns, 1);
        auto& value = chain.Load(0, "VST2FixtureIOChange.so");
        rig.Apply();
        SVST2FixtureProbe& probe = ProbeOf(value);
        probe.ioChangeBlock = 20;
        probe.ioChangeInputs = c.inputs;
        probe.ioChangeOutputs = c.outputs;
        {
            Velto::Tests::CRealTimeRegion region;
            chain.Run(22, &region);
            EXPECT_EQ(region.Allocations(), 0) << "the blocks around the change";
        }
        EXPECT_EQ(probe.ioChangedAnswer, 1);
        // What the message loop does a moment later: the plug-in is set up for its new counts.
        chain.Upkeep();
        auto* processor = value.GetPlugin()->Get().GetAudioProcessor();
        EXPECT_EQ(processor->GetProcessInfo().GetInputs().GetCount(), c.inputs);
        EXPECT_EQ(processor->GetProcessInfo().GetOutputs().GetCount(), c.outputs);
        const std::size_t switched = chain.left.size();
        {
            Velto::Tests::CRealTimeRegion region;
            chain.Run(4, &region);
            EXPECT_EQ(region.Allocations(), 0) << "the blocks after the new set-up";
        }
        for (std::size_t t = switched; t < chain.left.size(); ++t)
        {
            const float x = CHostedChain::Signal(static_cast<long>(t));
            ASSERT_NEAR(chain.left[t], x, 1e-6f) << "frame " << t;
            // Mono: its one output spread over both channels, not the untouched right input.
            // Eight outputs: the chain's two channels are its first two (out 2 = in 2 * 2).
            const float right = c.outputs == 1 ? x : 2.0f * -0.5f * x;
            ASSERT_NEAR(chain.right[t], right, 1e-6f) << "frame " << t;
        }
    }
}

// ---- Samples that are not finite ---------------------------------------------------------------

// A slot putting out NaN or infinity is muted for each block that holds them: the plug-ins after
// it and the host see none. The log names it once per episode, written by the upkeep, not the
// audio thread.
TEST(TessellarNonFinite, ASlotThatPutsOutNaNIsMutedAndNamedOncePerEpisode)
{
    CHostingLog log;
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 2);
    SetNextLatency(0);
    auto& spoiler = chain.Load(0, "VST2FixtureNonFinite.so");
    chain.Load(8 * CTessellar::kLastColumn, "VST2FixtureExactDelay.so");
    rig.Apply();
    SVST2FixtureProbe& probe = ProbeOf(spoiler);
    chain.Run(2);
    probe.nonFiniteBlocks = 3;
    {
        Velto::Tests::CRealTimeRegion region;
        chain.Run(5, &region);
        EXPECT_EQ(region.Allocations(), 0);
        EXPECT_EQ(region.Locks(), 0);
    }
    EXPECT_TRUE(log.Entries().empty()) << "nothing is logged on the audio thread";
    for (std::size_t t = 0; t < chain.left.size(); ++t)
    {
        const bool muted = t >= 2 * kBlock && t < 5 * kBlock;
        const float x = muted ? 0.0f : CHostedChain::Signal(static_cast<long>(t));
        ASSERT_EQ(chain.left[t], x) << "frame " << t;
        ASSERT_EQ(chain.right[t], -0.5f * x) << "frame " << t;
    }
    chain.Upkeep();
    chain.Upkeep();
    // A second episode is a second report.
    probe.nonFiniteBlocks = 1;
    chain.Run(2);
    chain.Upkeep();
    // An episode that an upkeep falls in the middle of is still one.
    probe.nonFiniteBlocks = 4;
    chain.Run(2);
    chain.Upkeep();
    chain.Run(3);
    chain.Upkeep();
    const std::vector<std::string> entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const std::string& entry : entries)
        EXPECT_EQ(entry,
                  "Fixture Non Finite (slot 0): its output held NaN or infinite samples; the slot is muted "
                  "for every block that does");
    EXPECT_EQ(rig.filter.GetMutedBlocks(0), 3 + 1 + 4) << "every block muted is counted";
    EXPECT_EQ(rig.filter.GetMutedBlocks(8 * CTessellar::kLastColumn), 0);
}

// A NaN the chain's input brings reaches the first slot, which passes it on: its output is muted
// for that block all the same, but the slot is neither named nor counted (the host sees its input
// itself). A NaN of the slot's own later is.
TEST(TessellarNonFinite, ANaNFromTheInputIsNotLaidOnTheSlotThatPassesItOn)
{
    CHostingLog log;
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    chain.Arrange(1, 1);
    auto& passer = chain.Load(0, "VST2FixtureNonFinite.so");
    chain.rig.Apply();
    chain.nanInputFrame = kBlock + 5;
    chain.Run(3);
    chain.Upkeep();
    for (std::size_t t = kBlock; t < 2 * kBlock; ++t)
        ASSERT_EQ(chain.left[t], 0.0f) << "muted, frame " << t;
    EXPECT_EQ(chain.left[2 * kBlock], CHostedChain::Signal(2 * kBlock));
    EXPECT_EQ(chain.rig.filter.GetMutedBlocks(0), 0);
    EXPECT_TRUE(log.Entries().empty());
    ProbeOf(passer).nonFiniteBlocks = 1;
    chain.Run(1);
    chain.Upkeep();
    EXPECT_EQ(chain.rig.filter.GetMutedBlocks(0), 1);
    EXPECT_EQ(log.Entries().size(), 1u);
}

// The slot's output is checked in steps of several samples with a remainder: a bad sample is
// found wherever it falls. The slot passes its input on, so a NaN on the left input is in its left
// output; the right channel, finite, is silent too only when the slot's check muted the slot (the
// host's own last check zeroes just the channel that holds it).
TEST(TessellarNonFinite, ABadSampleAnywhereInABlockMutesTheSlot)
{
    const float bad[] = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY};
    for (const int n : {5, 8, 13, 16, 24, 37, 512})
        for (const int at : {0, 3, 7, 8, 15, 16, 23, 24, 31, 36, 500, 511})
        {
            if (at >= n)
                continue;
            const float value = bad[(n + at) % 4];
            SCOPED_TRACE(testing::Message() << n << " samples, " << value << " at " << at);
            TChainRig<CStereoChain> rig;
            rig.Init(kStereo, n);
            CFakeSettings pass;
            pass.channels = 2;
            rig.Load(0, pass);
            rig.Apply();
            rig.Fill(0, 0.5f);
            rig.Fill(1, 0.25f);
            rig.inputs.GetVector()[0].GetSamples()[at] = value;
            rig.Process();
            for (int f = 0; f < n; ++f)
                ASSERT_EQ(rig.Out(1, f), 0.0f) << f;
            rig.Fill(0, 0.5f);
            rig.Fill(1, 0.25f);
            rig.Process();
            ASSERT_EQ(rig.Out(1, n - 1), 0.25f) << "the next block passes";
        }
}

// Whatever else would bring them (here a NaN in the host's input, through an empty chain and its
// dry path), the host gets no NaN: the channel is zeroed for the block.
TEST(TessellarNonFinite, TheHostGetsNoNonFiniteSample)
{
    // Bad samples within the mix's whole registers and among the last few samples past them.
    const struct
    {
        int n;
        int left;
        int right;
    } blocks[] = {{32, 7, 9}, {37, 35, 36}};
    for (const auto& b : blocks)
        for (const double mix : {100.0, 50.0})
        {
            SCOPED_TRACE(testing::Message() << b.n << " samples, mix " << mix);
            TChainRig<CStereoChain> rig;
            rig.Init(kStereo, b.n);
            rig.SetParam(kMix, mix);
            rig.Apply();
            rig.Fill(0, 0.5f);
            rig.Fill(1, 0.5f);
            rig.inputs.GetVector()[0].GetSamples()[b.left] = std::nanf("");
            rig.inputs.GetVector()[1].GetSamples()[b.right] = -INFINITY;
            rig.Process();
            for (int f = 0; f < b.n; ++f)
            {
                ASSERT_TRUE(std::isfinite(rig.Out(0, f))) << f;
                ASSERT_TRUE(std::isfinite(rig.Out(1, f))) << f;
            }
            rig.Fill(0, 0.5f);
            rig.Fill(1, 0.5f);
            rig.Process();
            EXPECT_EQ(rig.Out(0, b.n - 1), 0.5f) << "the next block passes";
        }

    // A last slot whose output is finite, but so loud that the output gain takes it past the float
    // range.
    TChainRig<CStereoChain> rig;
    rig.Init(kStereo, 32);
    CFakeSettings loud;
    loud.offset = 1e36f;
    loud.channels = 2;
    rig.Load(8 * CTessellar::kLastColumn, loud);
    rig.SetParam(kOutGain, 60.0);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    rig.Process();
    for (int f = 0; f < 32; ++f)
        ASSERT_EQ(rig.Out(0, f), 0.0f) << f;
}

// ---- MIDI a slot sends -------------------------------------------------------------------------

using Velto::Tests::CEventList;

// Routes the host's MIDI to the slot and the slot's to the host.
template <class Rig> void RouteSlotAndHost(Rig& rig, int slot)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(CMIDIRoutingTable::kMIDIPort, 0, CMIDIRoutingTable::kPluginSlot, slot, 0));
    table->AddConnection(Connection(CMIDIRoutingTable::kPluginSlot, slot, CMIDIRoutingTable::kMIDIPort, 0, 0));
    rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    rig.Apply();
}

// What a plug-in sends while its slot's MIDI output is routed nowhere (the default routing) is
// lost: once the user routes it to the host, the host hears what the plug-in sends from then on,
// not a burst of every note it played before, all at once in the first block.
TEST(TessellarHostedMIDI, WhatASlotSentWhileRoutedNowhereNeverReachesALaterRoute)
{
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 1);
    auto& echo = chain.Load(0, "VST2FixtureEffect.so");
    rig.Apply();
    ProbeOf(echo).echoMIDI = true;
    CEventList note;
    note.Add(3.0, 0x90, 60, 100);
    CEventSink host;
    for (int b = 0; b < 10; ++b)
        rig.Process(false, &note, &host);
    EXPECT_EQ(ProbeOf(echo).echoAnswer, 1);
    EXPECT_TRUE(host.events.empty()) << "no route from the slot";

    RouteSlotAndHost(rig, 0);
    const CEventList nothing;
    rig.Process(false, &nothing, &host);
    EXPECT_TRUE(host.events.empty()) << host.events.size() << " notes from before the route";
    rig.Process(false, &note, &host);
    ASSERT_EQ(host.events.size(), 1u) << "the note of this block, echoed";
    EXPECT_EQ(host.events[0].GetTime(), 3.0);
}

// A MIDI effect that passes program changes and channel pressure on: the host gets each as the two
// bytes it is, not with a third that a MIDI line reads as another message.
TEST(TessellarHostedMIDI, WhatAVST2SlotPassesOnKeepsItsLength)
{
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 1);
    auto& echo = chain.Load(0, "VST2FixtureEffect.so");
    RouteSlotAndHost(rig, 0);
    ProbeOf(echo).echoMIDI = true;

    CEventList input;
    input.Add(3.0, 0xC2, 5, 0, 2);  // program change
    input.Add(9.0, 0xD2, 40, 0, 2); // channel pressure
    input.Add(20.0, 0x92, 60, 100);
    CEventSink host;
    rig.Process(false, &input, &host);
    ASSERT_EQ(host.events.size(), 3u);
    const int sizes[] = {2, 2, 3};
    const int statuses[] = {0xC2, 0xD2, 0x92};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(host.events[i].GetSize(), sizes[i]) << i;
        EXPECT_EQ(host.events[i].GetData()[0], statuses[i]) << i;
    }
}

// A slot the chain leaves out hears nothing meanwhile, also not the release of the note it was
// playing. When it runs again its plug-in first gets the releases of what it still holds (keys and
// sustain pedals, at frame 0, ahead of that block's own events); otherwise the note would sound
// for good once the user turned the row back on. A key released while the slot still ran is not
// released again, and a slot that never stopped running gets nothing extra.
TEST(TessellarHostedMIDI, ASlotLeftOutWhileItPlaysIsReleasedWhenItRunsAgain)
{
    using Change = std::vector<std::pair<int, double>>;
    const struct
    {
        const char* how;
        int slot;
        int rows;
        Change leaveOut;
        Change restore;
    } cases[] = {
        {"its row switched off", 8, 1, {{kFirstPower, 0.0}}, {{kFirstPower, 1.0}}},
        {"another row soloed", 9, 2, {{kFirstSolo, 1.0}}, {{kFirstSolo, 0.0}}},
        {"Rows below its row", 9, 2, {{kRows, 1.0}}, {{kRows, 2.0}}},
        {"Columns without its column", 8, 1, {{kColumns, 2.0}}, {{kColumns, 3.0}}},
    };
    constexpr int kBlock = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        CHostedChain chain(kBlock);
        auto& rig = chain.rig;
        chain.Arrange(c.rows, 3);
        auto& player = chain.Load(c.slot, "VST2FixtureEffect.so");
        auto& steady = chain.Load(0, "VST2FixtureEffect.so");
        rig.Apply();

        CEventList played;
        played.Add(2.0, 0x90, 60, 100);
        played.Add(3.0, 0xB2, 64, 127); // sustain pedal down, channel 3
        played.Add(4.0, 0x91, 62, 90);
        played.Add(9.0, 0x81, 62, 0);
        rig.Process(false, &played);
        ASSERT_EQ(ProbeOf(player).lastEventCount, 4);

        for (const auto& [param, value] : c.leaveOut)
            rig.SetParam(param, value);
        rig.Apply();
        CEventList released;
        released.Add(1.0, 0x80, 60, 0);
        released.Add(2.0, 0xB2, 64, 0);
        rig.Process(false, &released);
        ASSERT_EQ(ProbeOf(player).lastEventCount, 4) << "the slot was not left out";
        EXPECT_EQ(ProbeOf(steady).lastEventCount, 2);

        for (const auto& [param, value] : c.restore)
            rig.SetParam(param, value);
        rig.Apply();
        CEventList next;
        next.Add(0.0, 0x90, 60, 80);
        const int steadyCalls = ProbeOf(steady).eventCalls;
        rig.Process(false, &next);

        const SVST2FixtureProbe& heard = ProbeOf(player);
        ASSERT_EQ(heard.lastEventCount, 3);
        const int expected[3][4] = {{0x80, 60, 0, 0}, {0xB2, 64, 0, 0}, {0x90, 60, 80, 0}};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard.lastEvents[i].deltaFrames, 0);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[i].midiData[b]), expected[i][b]);
        }
        EXPECT_EQ(ProbeOf(steady).eventCalls, steadyCalls + 1);
        EXPECT_EQ(ProbeOf(steady).lastEventCount, 1) << "the slot that kept running owes nothing";

        // Released once: leaving it out again now owes only the note it has since been sent.
        for (const auto& [param, value] : c.leaveOut)
            rig.SetParam(param, value);
        rig.Apply();
        rig.Process(false, &released);
        for (const auto& [param, value] : c.restore)
            rig.SetParam(param, value);
        rig.Apply();
        const CEventList nothing;
        rig.Process(false, &nothing);
        ASSERT_EQ(heard.lastEventCount, 1);
        EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[0]), 0x80);
        EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[1]), 60);
    }
}


// Three blocks without input after a slot stopped sending to the host: the first brings nothing
// (the slot's own release may still come), the second the note-off of `key` at its start, the
// third nothing more.
template <class Rig> void ExpectHostReleasedOnce(Rig& rig, CEventSink& host, int key)
{
    const CEventList nothing;
    rig.Process(false, &nothing, &host);
    EXPECT_TRUE(host.events.empty());
    rig.Process(false, &nothing, &host);
    ASSERT_EQ(host.events.size(), 1u) << "the note still sounding in the host is released, once";
    EXPECT_EQ(host.events[0].GetTime(), 0.0);
    EXPECT_EQ(host.events[0].GetData()[0], 0x80);
    EXPECT_EQ(host.events[0].GetData()[1], key);
    rig.Process(false, &nothing, &host);
    EXPECT_EQ(host.events.size(), 1u);
}

// A slot that sends notes out (to the host, or to a bus other slots read) and is left out while
// one sounds never sends its note-off: the ports it sent to get the release at the start of the
// block after the first one without it, so that nothing reading them holds the note for good.
// Notes it already ended are not released again.
TEST(TessellarHostedMIDI, WhatASlotLeftOutSentIsReleasedWhereItWent)
{
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 3);
    auto& echo = chain.Load(8, "VST2FixtureEffect.so");
    RouteSlotAndHost(rig, 8);
    ProbeOf(echo).echoMIDI = true;

    CEventList played;
    played.Add(2.0, 0x90, 60, 100);
    played.Add(3.0, 0x90, 64, 100);
    played.Add(5.0, 0x80, 64, 0);
    CEventSink host;
    rig.Process(false, &played, &host);
    ASSERT_EQ(host.events.size(), 3u) << "the slot sends what it is sent";

    rig.SetParam(kFirstPower, 0.0);
    rig.Apply();
    host.events.clear();
    ExpectHostReleasedOnce(rig, host, 60);
}

// The same through a bus: the slot reading it gets the release.
TEST(TessellarHostedMIDI, WhatASlotLeftOutSentToABusIsReleasedInItsReader)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 3);
    auto& echo = chain.Load(8, "VST2FixtureEffect.so");
    auto& reader = chain.Load(56, "VST2FixtureEffect.so");
    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(CMIDIRoutingTable::kMIDIPort, 0, CMIDIRoutingTable::kPluginSlot, 8, 0));
    table->AddConnection(Connection(CMIDIRoutingTable::kPluginSlot, 8, CMIDIRoutingTable::kMIDIPort, 1, 0));
    table->AddConnection(Connection(CMIDIRoutingTable::kMIDIPort, 1, CMIDIRoutingTable::kPluginSlot, 56, 0));
    rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    rig.Apply();
    ProbeOf(echo).echoMIDI = true;

    CEventList played;
    played.Add(2.0, 0x90, 60, 100);
    rig.Process(false, &played);
    ASSERT_EQ(ProbeOf(reader).lastEventCount, 1) << "the reader hears the note through the bus";

    rig.SetParam(kFirstPower, 0.0);
    rig.Apply();
    const CEventList nothing;
    rig.Process(false, &nothing);
    const int calls = ProbeOf(reader).eventCalls;
    rig.Process(false, &nothing);
    ASSERT_EQ(ProbeOf(reader).eventCalls, calls + 1);
    const SVST2FixtureProbe& heard = ProbeOf(reader);
    ASSERT_EQ(heard.lastEventCount, 1);
    EXPECT_EQ(heard.lastEvents[0].deltaFrames, 0);
    EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[0]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[1]), 60);
}


// Two slots that each read their own part of the host's input (a channel each, merged for them
// in one buffer): the second is followed by what it was sent, not by what the first was, so that
// left out it is still released.
TEST(TessellarHostedMIDI, ASlotReadingAChannelOfTheHostIsReleasedByWhatItWasSent)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(2, 3);
    chain.Load(8, "VST2FixtureEffect.so");
    auto& second = chain.Load(9, "VST2FixtureEffect.so");
    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(CMIDIRoutingTable::kMIDIPort, 0, CMIDIRoutingTable::kPluginSlot, 8, 3));
    table->AddConnection(Connection(CMIDIRoutingTable::kMIDIPort, 0, CMIDIRoutingTable::kPluginSlot, 9, 1));
    rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    rig.Apply();

    CEventList played;
    played.Add(2.0, 0x90, 60, 100); // channel 1: the second slot's
    rig.Process(false, &played);
    ASSERT_EQ(ProbeOf(second).lastEventCount, 1);

    const CEventList nothing;
    rig.SetParam(kFirstPower + 1, 0.0);
    rig.Apply();
    rig.Process(false, &nothing);
    rig.SetParam(kFirstPower + 1, 1.0);
    rig.Apply();
    rig.Process(false, &nothing);
    const SVST2FixtureProbe& heard = ProbeOf(second);
    ASSERT_EQ(heard.lastEventCount, 1);
    EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[0]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[0].midiData[1]), 60);
}

// A new routing table that takes a port (or a channel of it) away from a slot while its notes
// sound: what would end them no longer reaches the slot, so it gets the releases of what it holds
// at the start of its next block, as a slot left out does. A table under which the slot hears as
// much as before (or more) releases nothing.
TEST(TessellarHostedMIDI, ASlotARoutingChangeNoLongerFeedsIsReleased)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kPort = CMIDIRoutingTable::kMIDIPort;
    constexpr int kSlot = CMIDIRoutingTable::kPluginSlot;
    // Port and channel of each input of the slot.
    using Inputs = std::vector<std::pair<int, int>>;
    const struct
    {
        const char* how;
        Inputs inputs;
        bool released;
    } cases[] = {
        {"no input", {}, true},
        {"another channel", {{0, 2}}, true},
        {"the host from a bus", {{1, 0}}, true},
        {"the same input", {{0, 0}}, false},
        {"a bus besides", {{0, 0}, {1, 0}}, false},
    };
    constexpr int kBlock = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        CHostedChain chain(kBlock);
        auto& rig = chain.rig;
        chain.Arrange(1, 3);
        auto& player = chain.Load(8, "VST2FixtureEffect.so");
        auto* table = new CMIDIRoutingTable();
        table->AddConnection(Connection(kPort, 0, kSlot, 8, 0));
        rig.SetProperty(kRoutingTableProperty, MakeItem(table));
        rig.Apply();

        CEventList played;
        played.Add(2.0, 0x90, 60, 100);
        played.Add(3.0, 0xB0, 64, 127); // sustain pedal down
        played.Add(4.0, 0x91, 62, 90);
        rig.Process(false, &played);
        ASSERT_EQ(ProbeOf(player).lastEventCount, 3);

        auto* rerouted = new CMIDIRoutingTable();
        for (const auto& [port, channel] : c.inputs)
            rerouted->AddConnection(Connection(kPort, port, kSlot, 8, channel));
        rig.SetProperty(kRoutingTableProperty, MakeItem(rerouted));
        rig.Apply();
        const int calls = ProbeOf(player).eventCalls;
        const CEventList nothing;
        rig.Process(false, &nothing);
        const SVST2FixtureProbe& heard = ProbeOf(player);
        if (!c.released)
        {
            EXPECT_EQ(heard.eventCalls, calls) << "the slot still hears what ends its notes";
            continue;
        }
        ASSERT_EQ(heard.eventCalls, calls + 1);
        ASSERT_EQ(heard.lastEventCount, 3);
        const int expected[3][3] = {{0x80, 60, 0}, {0xB0, 64, 0}, {0x81, 62, 0}};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard.lastEvents[i].deltaFrames, 0);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[i].midiData[b]), expected[i][b]);
        }
        rig.Process(false, &nothing);
        EXPECT_EQ(heard.eventCalls, calls + 1) << "released once";
    }
}

// A slot whose MIDI output a new table takes off the host while a note it sent sounds there: the
// host gets the release at the start of the block after the first one under the new table, as it
// would from a slot left out; what the slot still feeds is not released.
TEST(TessellarHostedMIDI, WhatASlotSentWhereARoutingChangeNoLongerLetsItGoIsReleased)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kPort = CMIDIRoutingTable::kMIDIPort;
    constexpr int kSlot = CMIDIRoutingTable::kPluginSlot;
    constexpr int kBlock = 64;
    CHostedChain chain(kBlock);
    auto& rig = chain.rig;
    chain.Arrange(1, 3);
    auto& echo = chain.Load(8, "VST2FixtureEffect.so");
    auto& reader = chain.Load(56, "VST2FixtureEffect.so");
    auto* table = new CMIDIRoutingTable();
    table->AddConnection(Connection(kPort, 0, kSlot, 8, 0));
    table->AddConnection(Connection(kSlot, 8, kPort, 0, 0));
    table->AddConnection(Connection(kSlot, 8, kPort, 1, 0));
    table->AddConnection(Connection(kPort, 1, kSlot, 56, 0));
    rig.SetProperty(kRoutingTableProperty, MakeItem(table));
    rig.Apply();
    ProbeOf(echo).echoMIDI = true;

    CEventList played;
    played.Add(2.0, 0x90, 60, 100);
    CEventSink host;
    rig.Process(false, &played, &host);
    ASSERT_EQ(host.events.size(), 1u);
    ASSERT_EQ(ProbeOf(reader).lastEventCount, 1);

    // The host's route goes; the bus and its reader stay.
    auto* rerouted = new CMIDIRoutingTable();
    rerouted->AddConnection(Connection(kPort, 0, kSlot, 8, 0));
    rerouted->AddConnection(Connection(kSlot, 8, kPort, 1, 0));
    rerouted->AddConnection(Connection(kPort, 1, kSlot, 56, 0));
    rig.SetProperty(kRoutingTableProperty, MakeItem(rerouted));
    rig.Apply();
    host.events.clear();
    const int readerCalls = ProbeOf(reader).eventCalls;
    ExpectHostReleasedOnce(rig, host, 60);
    EXPECT_EQ(ProbeOf(reader).eventCalls, readerCalls) << "the bus still carries the slot's own release";
}

// A slot holds room for the releases its plug-in misses while bypassed only while the routing hands
// it MIDI, whatever the plug-in says it takes: with an empty table or one that feeds another slot
// it holds none (nor hears anything). A table that starts handing it MIDI has
// the room made by the upkeep, as the core stores the table, before any block meets the table; the
// first block that hands it MIDI then allocates nothing and touches no fresh page.
// One block as the audio thread runs it: the page faults it took, with no allocation allowed.
template <class Rig> std::int64_t PageFaultsOfABlock(Rig& rig, const CEventList* events)
{
    Velto::Tests::CRealTimeRegion region;
    CRealStackFrames realStack;
    TouchStack();
    const std::int64_t before = ThreadPageFaults();
    rig.Process(false, events);
    const std::int64_t faults = ThreadPageFaults() - before;
    region.Close();
    EXPECT_EQ(region.Allocations(), 0);
    return faults;
}

TEST(TessellarHostedMIDI, ASlotHoldsRoomForMissedReleasesOnlyOnceTheRoutingHandsItMIDI)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kPort = CMIDIRoutingTable::kMIDIPort;
    constexpr int kSlot = CMIDIRoutingTable::kPluginSlot;
    constexpr int kEmptyTable = -1;
    struct SCase
    {
        const char* file;
        int fed; // the slot the first table feeds, or kEmptyTable
    };
    const SCase cases[] = {
        {"VST2FixtureEffect.so", kEmptyTable}, // says it takes MIDI
        {"VST2FixtureEffect.so", 8},
        {"VST2FixtureLateLatency.so", kEmptyTable}, // says nothing
        {"VST2FixtureLateLatency.so", 8},
    };
    CEventList played;
    played.Add(2.0, 0x90, 60, 100);
    played.Add(9.0, 0x80, 60, 0);
    // As the core stores a table: the upkeep learns of it before a block does.
    const auto route = [&](CHostedChain& chain, int fed)
    {
        auto* table = new CMIDIRoutingTable();
        if (fed >= 0)
            table->AddConnection(Connection(kPort, 0, kSlot, fed, 0));
        chain.rig.SetProperty(kRoutingTableProperty, MakeItem(table));
        chain.Upkeep();
        chain.rig.Apply();
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ", first table " + std::to_string(c.fed));
        {
            // The code a slot's first MIDI under a new table runs has run once in the process: its
            // pages are not the chain's to count.
            CHostedChain warm(64);
            warm.Arrange(1, 1);
            route(warm, c.fed);
            warm.Load(0, c.file);
            warm.rig.Process(false, &played);
            route(warm, 0);
            warm.rig.Process(false, &played);
        }
        const auto checked = [&]
        {
            CHostedChain chain(64);
            auto& rig = chain.rig;
            chain.Arrange(1, 1);
            route(chain, c.fed);
            auto& player = chain.Load(0, c.file);
            const auto& vst = dynamic_cast<const VSTHost::CVSTAudioProcessor&>(
                *player.GetPlugin()->Get().GetAudioProcessor());
            for (int b = 0; b < 3; ++b)
                rig.Process(false, &played);
            EXPECT_EQ(ProbeOf(player).eventCalls, 0) << "handed no MIDI";
            EXPECT_EQ(vst.GetMissedReleasesCapacity(), 0) << "handed no MIDI, it holds no room for it";

            auto* table = new CMIDIRoutingTable();
            table->AddConnection(Connection(kPort, 0, kSlot, 0, 0));
            rig.SetProperty(kRoutingTableProperty, MakeItem(table));
            chain.Upkeep();
            EXPECT_EQ(vst.GetMissedReleasesCapacity(), VSTHost::CVSTAudioProcessor::kMaxMIDIEvents)
                << "made before a block meets the table";
            rig.Apply();
            const std::int64_t faults = PageFaultsOfABlock(rig, &played);
            EXPECT_EQ(ProbeOf(player).lastEventCount, 2) << "the first block under the table hands it MIDI";
            return faults;
        };
        EXPECT_EQ(FaultsOfFreshRuns(checked), 0);
    }
}

// A plug-in that plays the MIDI it is handed without saying it takes MIDI (no "receiveVstEvents",
// not an instrument; the late-latency fixture) is bypassed in its slot while a note and the sustain
// pedal are held; their releases come while it is bypassed. The first block it runs again leads
// with them, so that the note does not sound on: the plug-in was given room for them as soon as the
// routing table handed it MIDI, off the audio thread (one the table hands nothing holds none), and
// that block touches no fresh page and allocates nothing.
TEST(TessellarHostedMIDI, APlugInPlayingMIDIItDoesNotDeclareIsReleasedAfterItsBypass)
{
    using PluginHost::CMIDIRoutingTable;
    using Connection = CMIDIRoutingTable::MIDIConnection;
    constexpr int kPort = CMIDIRoutingTable::kMIDIPort;
    constexpr int kSlot = CMIDIRoutingTable::kPluginSlot;
    constexpr int kBlock = 64;
    // One chain's whole cycle, checked when `check` is set. The first block after a bypass runs code
    // that no block ran before, and the first run of code pages faults them in: a chain of its own
    // runs the cycle first, so that the faults counted in the checked one are those of its data.
    const auto cycle = [&](bool check, std::int64_t& faults)
    {
        CHostedChain chain(kBlock);
        auto& rig = chain.rig;
        chain.Arrange(1, 1);
        const auto route = [&](int slot)
        {
            auto* table = new CMIDIRoutingTable();
            table->AddConnection(Connection(kPort, 0, kSlot, slot, 0));
            rig.SetProperty(kRoutingTableProperty, MakeItem(table));
            // As the core stores it: the upkeep learns of it before a block does.
            chain.Upkeep();
            rig.Apply();
        };
        route(8);
        auto& player = chain.Load(0, "VST2FixtureLateLatency.so");
        Plugin::IAudioProcessor& processor = *player.GetPlugin()->Get().GetAudioProcessor();
        const auto& vst = dynamic_cast<const VSTHost::CVSTAudioProcessor&>(processor);
        if (check)
        {
            EXPECT_EQ(vst.GetMissedReleasesCapacity(), 0) << "handed no MIDI, it holds no room for it";
        }
        route(0);
        if (check)
        {
            EXPECT_EQ(vst.GetMissedReleasesCapacity(), VSTHost::CVSTAudioProcessor::kMaxMIDIEvents);
        }

        CEventList held;
        held.Add(2.0, 0x90, 60, 100);
        held.Add(3.0, 0xB0, 64, 127); // sustain pedal down
        rig.Process(false, &held);
        ASSERT_EQ(ProbeOf(player).lastEventCount, 2) << "it is handed MIDI";

        processor.SetBypass(true);
        CEventList released;
        released.Add(1.0, 0x80, 60, 0);
        released.Add(2.0, 0xB0, 64, 0);
        const int calls = ProbeOf(player).eventCalls;
        rig.Process(false, &released);
        ASSERT_EQ(ProbeOf(player).eventCalls, calls) << "bypassed, it hears nothing";
        processor.SetBypass(false);

        CEventList next;
        next.Add(5.0, 0x90, 62, 90);
        if (!check)
        {
            rig.Process(false, &next);
            return;
        }
        faults = PageFaultsOfABlock(rig, &next);
        const SVST2FixtureProbe& heard = ProbeOf(player);
        ASSERT_EQ(heard.lastEventCount, 3);
        const int expected[3][4] = {{0x80, 60, 0, 0}, {0xB0, 64, 0, 0}, {0x90, 62, 90, 5}};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(static_cast<unsigned char>(heard.lastEvents[i].midiData[b]), expected[i][b]);
            EXPECT_EQ(heard.lastEvents[i].deltaFrames, expected[i][3]);
        }
    };
    std::int64_t faults = 0;
    cycle(false, faults);
    EXPECT_EQ(FaultsOfFreshRuns(
                  [&]
                  {
                      cycle(true, faults);
                      return faults;
                  }),
              0);
}

} // namespace
} // namespace PluginsFilters::Tests::Hosted
