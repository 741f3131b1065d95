// The state a user's tessellar-host restores and saves: what a plug-in held comes back as it was
// saved, however the preset names the plug-in, and the run plays the preset it was given from its
// first block.

#include "HostTestSettings.h"
#include "core/Encodings.h"
#include "host/PluginListing.h"
#include "host/ProToolsSession.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace HostStateTests
{

using HostTest::CRun;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;
using namespace Velto::OfflineHost;

// Slot 0 holding the program-chunk fixture: with the state given (a chunk text and the program it
// was saved in), or, when `chunk` is null, with none.
std::string ProgramChunkRecord(const char* chunk, int program)
{
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9";
    const std::string id = std::to_string(kFixtureProgramChunkID);
    std::string state;
    if (chunk != nullptr)
    {
        const std::unique_ptr<char[]> encoded(
            Velto::Core::Base64Encode(chunk, static_cast<std::uint32_t>(std::strlen(chunk))));
        state = "<plugin" + id + " version=\"2\" bypassed=\"0\" uniqueID=\"" + id + "\" chunk=\"" + encoded.get() +
                "\" programNumber=\"" + std::to_string(program) + "\" programName=\"mine\"/>";
    }
    return "<obj0 isNull=\"0\" type=\"" + std::string(HostTest::kVSTValueClass) + "\"><" + key +
           " type=\"vst\" path=\"" + FixturePath("VST2FixtureProgramChunk") + "\" pluginID=\"" + id +
           "\" savedState=\"" + (chunk != nullptr ? "1" : "0") + "\"><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>" +
           state + "</" + key + "></obj0>";
}

// A plug-in that keeps its sound in a chunk and has programs, as amsynth does, comes back as it
// was saved, whichever program it was saved in: the preset saved, read and saved again is the same
// file, and both render the same sound sample for sample, the one saved (not its program's).
TEST(HostState, AChunkPlugInsSoundComesBackAsSaved)
{
    struct SCase
    {
        const char* what;
        const char* chunk;
        int program;
        float attack;
        float release;
    };
    const SCase cases[] = {
        {"a sound of its first program", "attack 0.5\nrelease 0.25\n", 0, 0.5f, 0.25f},
        {"a sound of its third program", "attack 0.5\nrelease 0.25\n", 2, 0.5f, 0.25f},
        {"the sound it starts with", nullptr, 0, kFixtureProgramChunkStart[0], kFixtureProgramChunkStart[1]},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CScratch scratch;
        std::string error;
        const CAudioBuffer input = Ramp(2, 0.05);
        ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ProgramChunkRecord(c.chunk, c.program)));
        const CRun first =
            RunHost({"--save-preset", "saved.xml", "input.wav", "first.wav", "preset.xml"}, scratch.Path());
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const CRun second =
            RunHost({"--save-preset", "again.xml", "input.wav", "second.wav", "saved.xml"}, scratch.Path());
        ASSERT_EQ(second.status, 0) << second.out << second.err;
        const std::string saved = HostTest::ReadText(scratch.File("saved.xml"));
        EXPECT_EQ(HostTest::ReadText(scratch.File("again.xml")), saved);
        EXPECT_TRUE(Says(saved, "programNumber=\"" + std::to_string(c.program) + "\"")) << saved;

        CAudioBuffer one;
        CAudioBuffer two;
        ASSERT_TRUE(ReadSoundFile(scratch.File("first.wav").c_str(), one, error)) << error;
        ASSERT_TRUE(ReadSoundFile(scratch.File("second.wav").c_str(), two, error)) << error;
        EXPECT_EQ(one.channels, two.channels) << "the reloaded sound renders otherwise";
        ASSERT_GE(one.GetFrameCount(), input.GetFrameCount());
        for (int f = 0; f < input.GetFrameCount(); ++f)
        {
            ASSERT_FLOAT_EQ(one.channels[0][f], input.channels[0][f] * 2.0f * c.attack) << f;
            ASSERT_FLOAT_EQ(one.channels[1][f], input.channels[1][f] * 2.0f * c.release) << f;
        }
    }
}

// The user's default preset names its plug-ins in any form a preset may (the stored form, a file
// name with its extension, a whole path, a VST 3 module folder by its name): the insert it opens
// runs each of them.
TEST(HostState, TheDefaultPresetsPlugInsAreFoundInEveryFormAPresetMayNameThem)
{
    namespace fs = std::filesystem;
    const char* home = std::getenv("CFFIXED_USER_HOME");
    ASSERT_NE(home, nullptr) << "the test program has a home of its own";
    const fs::path vst2 = fs::path(home) / ".vst";
    const fs::path vst3 = fs::path(home) / ".vst3";
    fs::create_directories(vst2);
    fs::create_directories(vst3);
    fs::create_symlink(FixturePath("VST2FixtureEffect.so"), vst2 / "Effect.so");
    fs::create_symlink(std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureEffect.vst3",
                       vst3 / "Effect3.vst3");
    const std::string vst3Class = "54465833454646010000000000000001";
    struct SCase
    {
        const char* kind;
        std::string path;
    };
    const SCase cases[] = {
        {"VST 2", "Effect"},
        {"VST 2", "Effect.so"},
        {"VST 2", (vst2 / "Effect.so").string()},
        {"VST 3", "Effect3"},
        {"VST 3", "Effect3.vst3"},
        {"VST 3", (vst3 / "Effect3.vst3").string()},
    };
    std::string records;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        records += FormatSlotRecord(cases[i].kind, static_cast<int>(i), cases[i].path,
                                    std::string(cases[i].kind) == "VST 2" ? std::to_string(kFixtureEffectID)
                                                                          : vst3Class);
    const fs::path presets = fs::path(home) / "Documents/Tarnwick Audio/Tarnwick's Tessellar/Presets";
    fs::create_directories(presets);
    std::ofstream(presets / "Default.preset", std::ios::binary)
        << MakePreset("p1=\"1\" p2=\"" + std::to_string(std::size(cases)) + "\"", records);
    {
        CProToolsSession session;
        std::string error;
        ASSERT_TRUE(session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", HostTest::kRate, 32, error))
            << error;
        const int insert = session.Insert(2, 2, error);
        ASSERT_GE(insert, 0) << error;
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            std::string name;
            EXPECT_EQ(session.DescribeSlot(insert, static_cast<int>(i), name), ESlot::kLoaded)
                << cases[i].kind << " " << cases[i].path << ": " << name;
        }
    }
    fs::remove(presets / "Default.preset");
    fs::remove_all(vst2);
    fs::remove_all(vst3);
}

} // namespace HostStateTests
