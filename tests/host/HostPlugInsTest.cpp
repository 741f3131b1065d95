// tessellar-host with plug-ins that test the hosting's edges, as a user runs it: a VST 3 plug-in
// refusing the state a preset holds for it, a VST 2 instrument played thousands of notes at once,
// and plug-ins listed from the folders in the plug-in folders.

#include "HostFixture.h"
#include "HostTestSettings.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "host/PluginListing.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;

constexpr const char* kEffectClassId = "54465833454646010000000000000001";

// The state child of a VST 3 record of the effect fixture: its component state and its
// controller state, in base64.
std::string VST3EffectState(const std::string& chunk, const std::string& controllerChunk)
{
    return std::string("<plugin") + kEffectClassId + " version=\"1\" bypassed=\"0\" chunk=\"" + chunk +
           "\" controllerChunk=\"" + controllerChunk + "\"/>";
}

// A slot record of the effect fixture holding `state`.
std::string VST3EffectRecord(int slot, const std::string& state)
{
    std::string record = FormatSlotRecord(
        "VST 3", slot, std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect", kEffectClassId);
    const std::size_t keyAt = record.find("><") + 2;
    const std::string key = record.substr(keyAt, record.find(' ', keyAt) - keyAt);
    const std::size_t end = record.find("/></obj");
    record.replace(end, 2,
                   " savedState=\"1\" pluginName=\"Fixture Effect\"><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>" +
                       state + "</" + key + ">");
    return record;
}

// A plug-in that refuses the state the preset holds for it is there and runs, with its own values
// (the effect fixture's own gain, 0.5, is unity; a component that took the state plays at 0.25,
// half): the run does not fail, the log names the plug-in and what it refused, and the preset
// saved as the render leaves it holds the state it refused, as it came.
TEST(HostPlugIns, APlugInRefusingItsStateRunsAndTheStateIsSavedAsItCame)
{
    struct SCase
    {
        const char* name;
        const char* chunk;
        const char* controllerChunk;
        float gain;
        const char* refusal;
    };
    const SCase cases[] = {
        // "TFX3", version 1, one double of three: cut short.
        {"component", "VEZYMwEAAAAAAAAAAADQPw==", "VEZDMwAAAAAAAPA/", 1.0f,
         "its component refused its saved state (setState answered kResultFalse)"},
        // A whole state at gain 0.25; a controller state of another plug-in ("XXXX").
        {"controller", "VEZYMwEAAAAAAAAAAADQPwAAAAAAAAAAAAAAAAAAAAA=", "WFhYWAAAAAAAAPA/", 0.5f,
         "its controller refused its saved state (setState answered kResultFalse)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratch scratch;
        std::string error;
        const CAudioBuffer input = Ramp(2, 0.1);
        ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
        const std::string state = VST3EffectState(c.chunk, c.controllerChunk);
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", VST3EffectRecord(0, state)));
        const CRun run = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(Says(run.out, "1 plug-in running, 0 missing")) << run.out;
        EXPECT_TRUE(Says(run.err, std::string("Fixture Effect: ") + c.refusal +
                                      "; it runs with its own values, and the slot keeps the state it refused as it "
                                      "came until the plug-in is changed"))
            << run.err;
        EXPECT_TRUE(Says(HostTest::ReadText(scratch.File("saved.xml")), state))
            << HostTest::ReadText(scratch.File("saved.xml"));
        CAudioBuffer output;
        ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
        ASSERT_GT(output.GetFrameCount(), 2000);
        EXPECT_FLOAT_EQ(output.channels[0][2000], c.gain * input.channels[0][2000]);
    }
}

// A MIDI file of 4,096 note-ons at its first tick, as the chain's MIDI bus carries in a block:
// the VST 2 instrument gets every one of them, in order.
TEST(HostPlugIns, AVST2InstrumentGetsEveryNoteOfABlockInOrder)
{
    constexpr int kNotes = 4096;
    CScratch scratch;
    scratch.Write("preset.xml",
                  MakePreset("p1=\"1\" p2=\"1\"",
                             HostTest::SlotRecord(0, std::string(TESSELLAR_HOST_FIXTURES_DIR) + "/HostFixtureMIDICount",
                                                  kHostFixtureMIDICountID, 0.5)));
    // Format 0, 480 ticks a quarter note; note k is k % 128 at velocity 1 + k / 128.
    std::string track;
    for (int k = 0; k < kNotes; ++k)
        track += std::string{'\0', static_cast<char>(0x90), static_cast<char>(k % 128), static_cast<char>(1 + k / 128)};
    track += std::string{'\0', static_cast<char>(0xFF), 0x2F, '\0'};
    const auto word = [](std::uint32_t value, int bytes)
    {
        std::string text;
        for (int b = bytes - 1; b >= 0; --b)
            text += static_cast<char>((value >> (8 * b)) & 0xFF);
        return text;
    };
    scratch.Write("many.mid", "MThd" + word(6, 4) + word(0, 2) + word(1, 2) + word(480, 2) + "MTrk" +
                                  word(static_cast<std::uint32_t>(track.size()), 4) + track);
    const CRun run = RunHost({"--synth", "--quantum", "256", "--max-tail", "0.05", "--midi", "many.mid", "-",
                              "out.wav", "preset.xml"},
                             scratch.Path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string error;
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    ASSERT_GT(output.GetFrameCount(), 1000);
    EXPECT_EQ(output.channels[0][1000], kNotes * kHostFixtureMIDIScale) << "received";
    EXPECT_EQ(output.channels[1][1000], kNotes * kHostFixtureMIDIScale) << "in order";
}

// Plug-ins are listed from the folders in the plug-in folders too (as Debian's packages keep
// theirs in lsp-plugins/ or iem.at/), to kMaxFolderDepth below them, each folder once; what is
// passed over is named with the reason.
TEST(HostPlugIns, ListsThePlugInsInFoldersAndNamesWhatItPassesOver)
{
    namespace fs = std::filesystem;
    CScratch scratch;
    const std::string root = scratch.File("plugins");
    const auto folder = [](const std::string& path) { fs::create_directories(path); };
    const auto link = [](const std::string& target, const std::string& path) { fs::create_symlink(target, path); };
    folder(root + "/lsp/sub");
    folder(root + "/iem.at");
    folder(root + "/x.so");
    link(HostTest::FixturePath("VST2FixtureEffect.so"), root + "/VST2FixtureEffect.so");
    link(HostTest::FixturePath("VST2FixturePassThrough.so"), root + "/lsp/sub/VST2FixturePassThrough.so");
    link(HostTest::FixturePath("VST2FixtureChunk.so"), root + "/iem.at/VST2FixtureChunk.so");
    link(std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect.vst3", root + "/VST3FixtureEffect.vst3");
    scratch.Write("plugins/fake.vst3", "a file");
    link(root, root + "/loop");
    link(root + "/lsp", root + "/twin");
    std::string deep = root;
    for (int d = 1; d <= kMaxFolderDepth + 1; ++d)
        deep += "/d" + std::to_string(d);
    folder(deep);
    const std::string deepest = deep.substr(0, deep.rfind('/'));
    link(HostTest::FixturePath("VST2FixtureEffect.so"), deepest + "/Deep.so");
    link(HostTest::FixturePath("VST2FixtureEffect.so"), deep + "/Deeper.so");

    const CRun run = RunHost({"--list", "plugins"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Says(run.out, "5 plug-ins found")) << run.out;
    for (const std::string& file : {root + "/VST2FixtureEffect.so", root + "/lsp/sub/VST2FixturePassThrough.so",
                                    root + "/iem.at/VST2FixtureChunk.so", root + "/VST3FixtureEffect.vst3",
                                    deepest + "/Deep.so"})
        EXPECT_TRUE(Says(run.out, "      " + file + "\n")) << file << "\n" << run.out;
    const std::string passed = "tessellar-host: warning: ";
    for (const std::string& line :
         {root + "/fake.vst3 was passed over: a file named as a bundle (.vst3), which is a folder",
          root + "/loop was passed over: it leads back to " + root + ", which holds it: a loop",
          root + "/twin was passed over: it is " + root + "/lsp again, whose plug-ins are listed already",
          root + "/x.so was passed over: a folder named as a shared object (.so): only a file is opened as one",
          deep + " was passed over: it lies more than 8 folders below " + root +
              ", deeper than plug-in folders are searched"})
        EXPECT_TRUE(Says(run.err, passed + line + "\n")) << line << "\n" << run.err;

    // Folders taken as the system's are searched alike, each for its own kind.
    CScanOptions options;
    options.scanner = TESSELLAR_HOST_PROGRAM;
    options.vst2Folders = {scratch.File("vst")};
    options.vst3Folders = {scratch.File("vst3")};
    folder(scratch.File("vst/maker"));
    folder(scratch.File("vst3/maker"));
    link(HostTest::FixturePath("VST2FixtureEffect.so"), scratch.File("vst/maker/VST2FixtureEffect.so"));
    link(std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect.vst3",
         scratch.File("vst3/maker/VST3FixtureEffect.vst3"));
    link(std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect.vst3",
         scratch.File("vst/VST3FixtureEffect.vst3"));
    const CPluginListing listing = ListPlugins(options);
    ASSERT_EQ(listing.plugins.size(), 2u);
    EXPECT_EQ(listing.plugins[0].kind, "VST 2");
    EXPECT_EQ(listing.plugins[0].file, scratch.File("vst/maker/VST2FixtureEffect.so"));
    EXPECT_EQ(listing.plugins[1].kind, "VST 3");
    EXPECT_EQ(listing.plugins[1].file, scratch.File("vst3/maker/VST3FixtureEffect.vst3"));
    ASSERT_EQ(listing.passedOver.size(), 1u);
    EXPECT_EQ(listing.passedOver[0].file, scratch.File("vst/VST3FixtureEffect.vst3"));
    EXPECT_EQ(listing.passedOver[0].reason, "a VST 3 bundle in a folder of VST 2 plug-ins");
}

} // namespace
