// The offline host end to end: the product bundle loaded as a host loads it, a preset putting our
// VST 2 fixture plug-ins into the chain, renders checked sample by sample, powered rows heard in
// the output, the state carried into a second instance and through a preset file; and the sound
// files the host reads and writes.

#include "HostTestSettings.h"
#include "audio/plugin/AudioPlugin.h"
#include "host/ChainLayout.h"
#include "host/MIDIFile.h"
#include "host/OfflineRenderer.h"
#include "host/PresetFile.h"
#include "host/ProToolsSession.h"
#include "host/SoundFile.h"
#include "platform/vst2/VST2.h"
#include "serialization/XMLPresetFile.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using namespace Velto::OfflineHost;
using Velto::Serialization::CXmlDataObject;

using HostTest::FixturePath;
using HostTest::kBlock;
using HostTest::kRate;
using HostTest::OpenInsertWithState;
using HostTest::SlotRecord;
// A tail that is not a whole number of blocks, so the last block is short.
constexpr int kTail = 1000;
constexpr const char* kMissingPath = "/nonexistent/folder/Missing";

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

// Three columns, two rows, the effect fixture alone in each middle row: gain 0.5 in row 1, 0.25 in
// row 2; the rows' power as given; `more` adds parameter attributes (p7 is "Summing", p80 "Solo 1").
std::string RowsPreset(bool firstPowered, bool secondPowered, const std::string& more = "")
{
    return std::string(
               "<Preset version=\"4\" progName=\"Rows\"><inputParams count=\"88\" p1=\"3\" p2=\"2\" p8=\"") +
           (firstPowered ? "1" : "0") + "\" p9=\"" + (secondPowered ? "1" : "0") + "\" " + more +
           "/><inputCustomProperties count=\"66\">" +
           SlotRecord(8, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
           SlotRecord(9, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.125) +
           "</inputCustomProperties></Preset>";
}

// The largest difference between the output and the input scaled by `gain`, over the input's length.
double WorstAgainstGain(const CAudioBuffer& input, const CAudioBuffer& output, float gain)
{
    double worst = output.GetFrameCount() >= input.GetFrameCount() ? 0.0 : INFINITY;
    for (int c = 0; c < input.GetChannelCount(); ++c)
        for (int f = 0; f < std::min(input.GetFrameCount(), output.GetFrameCount()); ++f)
            worst = std::max(
                worst, static_cast<double>(std::fabs(output.channels[c][f] - gain * input.channels[c][f])));
    return worst;
}

// The effect bundle opened as the host opens it; each restore is a new insert holding a state.
class OfflineHost : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        const std::string path = std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm";
        ASSERT_TRUE(session.Open(path, kRate, 32, error)) << error;
    }

    // The new insert, or -1 after a reported failure.
    int Restore(const std::string& state)
    {
        std::string error;
        const int insert = session.Insert(2, 2, error);
        EXPECT_GE(insert, 0) << error;
        if (insert < 0 || !session.SetState(insert, state))
        {
            ADD_FAILURE() << "the insert refused the state";
            return -1;
        }
        return insert;
    }

    std::string Save(int insert)
    {
        std::string text;
        int chunkSize = 0;
        EXPECT_TRUE(session.GetState(insert, text, chunkSize));
        return text;
    }

    // The main channels of the input and `tail` frames after it, rendered as the host renders.
    CAudioBuffer Render(int insert, const CAudioBuffer& input, int tail,
                        CProToolsRenderReport* report = nullptr)
    {
        CAudioBuffer output;
        const CProToolsRenderReport made =
            session.Render(insert, input, nullptr, CTailPolicy::Fixed(tail), output);
        if (report != nullptr)
            *report = made;
        EXPECT_GE(output.GetChannelCount(), 2);
        output.channels.resize(2);
        return output;
    }

    CProToolsSession session;
};

TEST_F(OfflineHost, ChainRunsTheFixturesAndASecondInstanceRendersTheSame)
{
    const int first = Restore(ChainPreset());
    ASSERT_GE(first, 0);

    struct SSlotCase
    {
        int slot;
        ESlot state;
    };
    for (const SSlotCase& c :
         {SSlotCase{0, ESlot::kLoaded}, SSlotCase{8, ESlot::kMissing}, SSlotCase{56, ESlot::kLoaded},
          SSlotCase{1, ESlot::kEmpty}, SSlotCase{64, ESlot::kEmpty}})
    {
        std::string name;
        EXPECT_EQ(session.DescribeSlot(first, c.slot, name), c.state) << "slot " << c.slot;
    }

    const CAudioBuffer input = MakeTestSignal(kRate, 0.25);
    CProToolsRenderReport report;
    const CAudioBuffer output = Render(first, input, kTail, &report);
    ASSERT_EQ(output.GetFrameCount(), input.GetFrameCount() + kTail);
    EXPECT_EQ(report.blocks, (output.GetFrameCount() + 31) / 32);
    EXPECT_EQ(report.latency, kFixtureLatency) << "the render report gives the insert's latency";
    EXPECT_EQ(session.GetLatency(first), kFixtureLatency) << "the latent fixture's latency reaches the host";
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

    const std::string state = Save(first);
    EXPECT_NE(state.find(kMissingPath), std::string::npos) << "the missing plug-in's record is kept";
    const int second = Restore(state);
    ASSERT_GE(second, 0);
    const CAudioBuffer again = Render(second, input, kTail);
    ASSERT_EQ(again.GetFrameCount(), output.GetFrameCount());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(again.channels[c], output.channels[c]) << "channel " << c;
    EXPECT_EQ(Save(second), state);
}

// The host's path: a state chunk restored just before playback is heard from the first sample
// played, as in the framework's render (the host's engine has run a block since the restore).
TEST(ProToolsSession, AStateRestoredBeforePlaybackIsHeardFromTheFirstSample)
{
    const std::string preset =
        "<Preset version=\"4\" progName=\"Test\"><inputParams count=\"88\" p1=\"1\" p2=\"1\"/>"
        "<inputCustomProperties count=\"66\">" +
        SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
        SlotRecord(56, FixturePath("VST2FixtureLatent"), kFixtureLatentID, 0.5) +
        "</inputCustomProperties></Preset>";
    CProToolsSession session;
    const int insert = OpenInsertWithState(session, preset);
    ASSERT_GE(insert, 0);
    const CAudioBuffer input = MakeTestSignal(kRate, 0.05);
    CAudioBuffer output;
    session.Render(insert, input, nullptr, input.GetFrameCount(), output);
    ASSERT_GE(output.GetChannelCount(), 2);
    output.channels.resize(2);
    EXPECT_LT(WorstAgainstGain(input, output, 0.5f), 1e-6);
    // The latent fixture's latency reaches the host's delay query.
    EXPECT_EQ(session.GetLatency(insert), kFixtureLatency);
}

// The host's path: the render goes on past the input until the output has stayed quiet for the
// hold (the insert's latency at least), or stops at the cap; a repeat of the same length renders
// the same.
TEST(ProToolsSession, TheTailEndsOnceTheOutputStaysQuietOrAtTheCap)
{
    const std::string preset =
        "<Preset version=\"4\" progName=\"Test\"><inputParams count=\"88\" p1=\"1\" p2=\"1\"/>"
        "<inputCustomProperties count=\"66\">" +
        SlotRecord(56, FixturePath("VST2FixtureLatent"), kFixtureLatentID, 0.5) +
        "</inputCustomProperties></Preset>";
    CProToolsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kRate, 32, error))
        << error;
    const CAudioBuffer input = MakeTestSignal(kRate, 0.05);
    struct SCase
    {
        double holdSeconds;
        double maxSeconds;
        ETailEnd end;
    };
    for (const SCase& c : {SCase{0.01, 1.0, ETailEnd::kQuiet}, SCase{0.5, 0.01, ETailEnd::kCap}})
    {
        const int insert = session.Insert(2, 2, error);
        ASSERT_GE(insert, 0) << error;
        ASSERT_TRUE(session.SetState(insert, preset));
        const CTailPolicy policy = CTailPolicy::FromReport(kRate, c.holdSeconds, c.maxSeconds);
        CAudioBuffer output;
        const CProToolsRenderReport report = session.Render(insert, input, nullptr, policy, output);
        EXPECT_EQ(report.tailEnd, c.end) << c.holdSeconds;
        EXPECT_EQ(report.latency, kFixtureLatency);
        EXPECT_EQ(output.GetFrameCount(), input.GetFrameCount() + report.tailFrames);
        if (c.end == ETailEnd::kCap)
        {
            EXPECT_EQ(report.tailFrames, policy.maxFrames);
        }
        else
        {
            EXPECT_GE(report.tailFrames, std::max(policy.holdFrames, kFixtureLatency));
            EXPECT_LE(report.tailFrames, kFixtureLatency + policy.holdFrames + 64);
            for (int f = output.GetFrameCount() - policy.holdFrames; f < output.GetFrameCount(); ++f)
            {
                ASSERT_LT(std::fabs(output.channels[0][f]), policy.floor) << f;
            }
        }
        CAudioBuffer again;
        ASSERT_TRUE(session.SetState(insert, preset));
        session.Render(insert, input, nullptr, CTailPolicy::Fixed(report.tailFrames), again);
        EXPECT_EQ(again.GetFrameCount(), output.GetFrameCount());
        session.Remove(insert);
    }
}

TEST_F(OfflineHost, NonPluginPathsInAPresetAreNotLoaded)
{
    // Files that exist but are not plug-ins of the expected kind, and a path stepping out of its
    // folder, count as missing.
    const std::string escaping =
        std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/../vst2_plugins/VST2FixtureEffect";
    const std::string preset = "<Preset version=\"4\"><inputCustomProperties count=\"66\">" +
                               SlotRecord(0, "/etc/passwd", kFixtureEffectID, 0.5) +
                               SlotRecord(1, escaping, kFixtureEffectID, 0.5) +
                               "</inputCustomProperties></Preset>";
    const int insert = Restore(preset);
    ASSERT_GE(insert, 0);
    // Something there under the name as written is no plug-in, rather than a missing one.
    const char* const reasons[] = {"(not a plug-in of that format)", "(refused path)"};
    for (int slot : {0, 1})
    {
        std::string name;
        EXPECT_EQ(session.DescribeSlot(insert, slot, name), ESlot::kMissing) << slot;
        EXPECT_NE(name.find(reasons[slot]), std::string::npos) << "the report says why: " << name;
    }
}

// The host reads the rows' arrangement from the insert's host controls, and what it reads is what
// plays; a row switched off through its power control reads as off and goes quiet.
TEST(ProToolsSession, TheRowsArrangementReadFromTheHostControlsIsWhatPlays)
{
    CProToolsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kRate, 32, error))
        << error;
    const CAudioBuffer input = MakeTestSignal(kRate, 0.05);
    // The main channels' largest difference from the input scaled by `gain`.
    const auto RenderAgainstGain = [&](int insert, float gain)
    {
        CAudioBuffer output;
        session.Render(insert, input, nullptr, input.GetFrameCount(), output);
        if (output.GetChannelCount() < 2)
            return static_cast<double>(INFINITY);
        output.channels.resize(2);
        return WorstAgainstGain(input, output, gain);
    };
    // With no row playing the middle passes the signal on.
    struct SCase
    {
        bool first;
        bool second;
        std::string more;
        bool averaged;
        bool firstPlays;
        bool secondPlays;
        float gain;
    };
    const SCase cases[] = {
        {false, false, "", true, false, false, 1.0f},
        {true, false, "", true, true, false, 0.5f},
        {false, true, "", true, false, true, 0.25f},
        {true, true, "", true, true, true, 0.375f},
        {true, true, "p7=\"1\"", false, true, true, 0.75f},
        {true, true, "p80=\"1\"", true, true, false, 0.5f},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << c.second << " " << c.more);
        const int insert = session.Insert(2, 2, error);
        ASSERT_GE(insert, 0) << error;
        ASSERT_TRUE(session.SetState(insert, RowsPreset(c.first, c.second, c.more)));
        CChainLayout layout;
        ASSERT_TRUE(ReadChainLayout(session.GetControls(insert), layout));
        EXPECT_EQ(layout.columns, 3);
        ASSERT_EQ(layout.rows, 2);
        EXPECT_EQ(layout.averaged, c.averaged);
        EXPECT_EQ(layout.Plays(0), c.firstPlays);
        EXPECT_EQ(layout.Plays(1), c.secondPlays);
        EXPECT_LT(RenderAgainstGain(insert, c.gain), 1e-6);
        session.Remove(insert);
    }

    // Each row switched off through the power control the layout names: host control 1 is 'bypa'
    // (parameter 0), so row N's power ("Power N", parameter 7 + N) is control 8 + N.
    const float otherRowGain[] = {0.25f, 0.5f};
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE(testing::Message() << "row " << row + 1 << " off");
        const int insert = session.Insert(2, 2, error);
        ASSERT_GE(insert, 0) << error;
        ASSERT_TRUE(session.SetState(insert, RowsPreset(true, true)));
        CChainLayout layout;
        ASSERT_TRUE(ReadChainLayout(session.GetControls(insert), layout));
        const int control = layout.rowStates[static_cast<std::size_t>(row)].powerControl;
        EXPECT_EQ(control, 9 + row);
        ASSERT_TRUE(session.SetControlValue(insert, control, INT32_MIN));
        ASSERT_TRUE(ReadChainLayout(session.GetControls(insert), layout));
        EXPECT_FALSE(layout.Plays(row));
        EXPECT_TRUE(layout.Plays(1 - row));
        EXPECT_LT(RenderAgainstGain(insert, otherRowGain[row]), 1e-6);
        session.Remove(insert);
    }
}

TEST(ChainLayout, ControlsWithoutTheChainsAreRefused)
{
    const auto control = [](int index, const char* name, std::int32_t value, const char* text) {
        return CProToolsControl{index, name, value, text};
    };
    const std::vector<CProToolsControl> whole = {
        control(2, "Columns", 0, "3"), control(3, "Rows", 0, "1"), control(8, "Summing", INT32_MAX, "Sum"),
        control(9, "Power 1", INT32_MAX, "On"), control(81, "Solo 1", INT32_MIN, "Off")};
    CChainLayout layout;
    ASSERT_TRUE(ReadChainLayout(whole, layout));
    EXPECT_FALSE(layout.averaged);
    ASSERT_EQ(layout.rows, 1);
    EXPECT_EQ(layout.rowStates[0].powerControl, 9);
    EXPECT_TRUE(layout.Plays(0));

    std::vector<CProToolsControl> noSolo = whole;
    noSolo.pop_back();
    std::vector<CProToolsControl> wordyCount = whole;
    wordyCount[0].text = "3 columns";
    std::vector<CProToolsControl> noRows = whole;
    noRows.erase(noRows.begin() + 1);
    for (const auto* controls : {&noSolo, &wordyCount, &noRows})
        EXPECT_FALSE(ReadChainLayout(*controls, layout));
}

TEST_F(OfflineHost, APresetFileSavedFromASessionRestoresTheSameChain)
{
    char folder[] = "/tmp/tessellar-preset-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Rows.preset";

    // The insert's state chunk saved as the host saves a preset: the plug-in's preset files hold the
    // same document.
    const int first = Restore(RowsPreset(true, false));
    ASSERT_GE(first, 0);
    const std::string state = Save(first);
    CXmlDataObject document("Preset");
    ASSERT_TRUE(document.Parse(state.c_str(), state.size()));
    // Saved twice: the second save replaces the first file through a temporary file.
    ASSERT_TRUE(document.SaveFile(path.c_str()));
    ASSERT_TRUE(document.SaveFile(path.c_str()));
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder))
    {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(entry->d_name);
        closedir(dir);
    }
    EXPECT_EQ(files, std::vector<std::string>{"Rows.preset"}) << "no temporary file is left";

    CXmlDataObject read("Preset");
    std::string error;
    ASSERT_TRUE(ReadPresetFile(path, read, error)) << error;
    char* text = nullptr;
    ASSERT_TRUE(read.SaveToString(text));
    const std::unique_ptr<char[]> owned(text);
    const int second = Restore(owned.get());
    ASSERT_GE(second, 0);
    EXPECT_EQ(Save(second), state);
    const CAudioBuffer input = MakeTestSignal(kRate, 0.1);
    EXPECT_LT(WorstAgainstGain(input, Render(second, input, 0), 0.5f), 1e-6) << "row 1 powered, row 2 off";

    EXPECT_FALSE(document.SaveFile((std::string(folder) + "/no/such/folder.preset").c_str()));
    std::remove(path.c_str());
    rmdir(folder);
}

// The demo's presets with the real plug-ins they name (Debian's dpf-plugins-vst).
class DemoPresets : public testing::Test
{
protected:
    // A stereo insert of the bundle holding the preset, or -1 after a reported failure.
    int Restore(const char* bundleName, const char* presetName)
    {
        std::string error;
        if (!session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/" + bundleName, kRate, 32, error))
        {
            ADD_FAILURE() << error;
            return -1;
        }
        CXmlDataObject preset("Preset");
        EXPECT_TRUE(ReadPresetFile(std::string(TESSELLAR_HOST_PRESETS_DIR) + "/" + presetName, preset, error))
            << error;
        char* text = nullptr;
        EXPECT_TRUE(preset.SaveToString(text));
        const std::unique_ptr<char[]> owned(text);
        const int insert = session.Insert(2, 2, error);
        if (insert < 0 || owned == nullptr || !session.SetState(insert, owned.get()))
        {
            ADD_FAILURE() << "the insert refused " << presetName << " " << error;
            return -1;
        }
        return insert;
    }

    CProToolsSession session;
};

TEST_F(DemoPresets, TheEffectChainPowersBothParallelRows)
{
    const int insert = Restore("TessellarFx.dpm", "DemoChain.xml");
    ASSERT_GE(insert, 0);
    for (const int slot : {0, 8, 9, 56})
    {
        std::string name;
        EXPECT_EQ(session.DescribeSlot(insert, slot, name), ESlot::kLoaded) << slot << " " << name;
    }
    CChainLayout layout;
    ASSERT_TRUE(ReadChainLayout(session.GetControls(insert), layout));
    EXPECT_TRUE(layout.HasMiddleColumns());
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.PlayingRowCount(), 2);
}

TEST_F(DemoPresets, TheInstrumentPlaysThePhraseItIsSent)
{
    const int insert = Restore("TessellarSynth.dpm", "DemoSynth.xml");
    ASSERT_GE(insert, 0);
    CMIDISequence phrase;
    std::string error;
    ASSERT_TRUE(ReadMIDIFile((std::string(TESSELLAR_HOST_PRESETS_DIR) + "/DemoPhrase.mid").c_str(), kRate,
                             phrase, error))
        << error;
    CAudioBuffer silence;
    silence.sampleRate = kRate;
    silence.Resize(2, 0);

    // Without MIDI the instrument is silent; with the phrase it sounds from its first note on.
    CAudioBuffer quiet;
    silence.Resize(2, static_cast<int>(kRate));
    session.Render(insert, silence, nullptr, CTailPolicy::Fixed(0), quiet);
    EXPECT_LT(PeakLevel(quiet), 1e-6f);
    silence.Resize(2, 0);
    CAudioBuffer played;
    const CProToolsRenderReport report =
        session.Render(insert, silence, &phrase, CTailPolicy::Fixed(0), played);
    EXPECT_EQ(report.midiMessages, 24);
    ASSERT_EQ(played.GetFrameCount(), phrase.endFrame + 1);
    CAudioBuffer firstNote = played;
    for (auto& channel : firstNote.channels)
        channel.resize(static_cast<std::size_t>(kRate / 4));
    EXPECT_GT(PeakLevel(firstNote), 0.05f);
}

// The host fills the insert's MIDI node in every block, with nothing when it has nothing to send: a
// render without MIDI after one with it on the same insert played the last block's messages again
// in each of its blocks.
TEST_F(DemoPresets, ARenderWithoutMIDIHandsTheInsertNoneOfTheLastOnes)
{
    const int insert = Restore("TessellarSynth.dpm", "DemoSynth.xml");
    ASSERT_GE(insert, 0);
    // A short note in the last block of a render.
    CMIDISequence note;
    for (const std::uint8_t status : {0x90, 0x80})
    {
        CTimedMIDIMessage message;
        message.frame = 40;
        message.bytes[0] = status;
        message.bytes[1] = 60;
        message.bytes[2] = 100;
        message.size = 3;
        note.messages.push_back(message);
    }
    note.endFrame = 41;
    CAudioBuffer silence;
    silence.sampleRate = kRate;
    silence.Resize(2, 0);
    CAudioBuffer played;
    session.Render(insert, silence, &note, CTailPolicy::Fixed(0), played);
    // A second of silence without MIDI: the note and its room die away.
    silence.Resize(2, static_cast<int>(kRate));
    CAudioBuffer after;
    session.Render(insert, silence, nullptr, CTailPolicy::Fixed(0), after);
    ASSERT_EQ(after.GetFrameCount(), static_cast<int>(kRate));
    CAudioBuffer first = after;
    for (auto& channel : first.channels)
        channel.resize(static_cast<std::size_t>(kRate / 4));
    for (auto& channel : after.channels)
        channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(kRate * 3 / 4));
    EXPECT_LT(PeakLevel(after), PeakLevel(first) / 10) << "no note struck again";
}

// A block holding more MIDI messages than the insert's MIDI node has room for sends the earliest
// of them, and the render tells how many were left out: the node refused a block's packets whole,
// and handed the insert the block before's again.
TEST_F(DemoPresets, MIDIBeyondTheNodesRoomIsLeftOutAndCounted)
{
    const int insert = Restore("TessellarSynth.dpm", "DemoSynth.xml");
    ASSERT_GE(insert, 0);
    // Controller changes, all within the first block in time order, as a MIDI file gives them;
    // then one more in the second.
    constexpr int kCrowd = 20000;
    CMIDISequence crowd;
    for (int m = 0; m <= kCrowd; ++m)
    {
        CTimedMIDIMessage message;
        message.frame = m < kCrowd ? m * 32 / kCrowd : 40;
        message.bytes[0] = 0xB0;
        message.bytes[1] = 1;
        message.bytes[2] = static_cast<std::uint8_t>(m % 128);
        message.size = 3;
        crowd.messages.push_back(message);
    }
    crowd.endFrame = 64;
    CAudioBuffer silence;
    silence.sampleRate = kRate;
    silence.Resize(2, 0);
    CAudioBuffer played;
    const CProToolsRenderReport report = session.Render(insert, silence, &crowd, CTailPolicy::Fixed(0), played);
    EXPECT_GT(report.midiDropped, 0);
    EXPECT_LT(report.midiMessages, kCrowd);
    EXPECT_EQ(report.midiMessages + report.midiDropped, kCrowd + 1) << "every message sent or counted out";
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
