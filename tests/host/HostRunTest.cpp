// tessellar-host run as a user runs it, where a command-line tool has to be careful: a render
// interrupted by a signal, outputs that are write-protected or symbolic links, a preset naming a
// plug-in that is missing, the state saved as the render leaves it, the latency and block times
// reported, samples that are not numbers, the channels each plug-in works on, the plug-in listing
// that survives plug-ins crashing, exiting or hanging as they open, and the live window on a
// display of the test's own.

#include "HostFixture.h"
#include "HostTestSettings.h"
#include "HostWindowLive.h"
#include "host/SoundFile.h"
#include "support/X11User.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CHostProcess;
using HostTest::CLaunch;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::HostFixturePath;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;
using HostTest::SlotRecord;
using HostWindowTest::FindTitled;
using HostWindowTest::HostWindowLive;
using HostWindowTest::Picture;
using HostWindowTest::SendClose;

// One plug-in in the first column.
std::string OneSlotPreset(const std::string& path, VstInt32 id, double gain)
{
    return MakePreset("p1=\"1\" p2=\"1\"", SlotRecord(0, path, id, gain));
}

// The names in the folder but the program's captured output (.stdout, .stderr).
std::vector<std::string> ShownNames(const CScratch& scratch)
{
    std::vector<std::string> names;
    for (const std::string& name : scratch.Names())
        if (name[0] != '.')
            names.push_back(name);
    return names;
}

// How far the unfinished output of a running render has come, in bytes: the named temporary file
// beside the output, or the largest unnamed one the process holds open in that folder (the
// preset's waits there too, empty until the render is over).
std::uintmax_t PartialBytes(const CHostProcess& host, const CScratch& scratch, bool named)
{
    std::error_code ignored;
    if (named)
    {
        for (const std::string& name : scratch.Names())
            if (name.rfind(std::string("out.wav") + CSoundFileWriter::kTemporaryTag, 0) == 0)
                return std::filesystem::file_size(scratch.File(name), ignored);
        return 0;
    }
    const std::string unnamed = scratch.Path() + "/#";
    std::uintmax_t largest = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(host.GetPid()) + "/fd", ignored))
    {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind(unnamed, 0) == 0)
            largest = std::max(largest, std::filesystem::file_size(entry.path(), ignored));
    }
    return largest;
}

// Waits (bounded) until the render has written a good part of its output, but far from all of it.
bool WaitUntilRendering(CHostProcess& host, const CScratch& scratch, bool named)
{
    constexpr std::uintmax_t kUnderWay = 256 * 1024;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && !host.HasEnded())
    {
        if (PartialBytes(host, scratch, named) > kUnderWay)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The preset saved after the render has its file from before the render on: the same holds for it.
TEST(HostInterrupted, ASignalMidRenderLeavesTheOldOutputAndNoPartialFile)
{
    CScratch scratch;
    std::string error;
    // Some 7 MB of output, at a small quantum: the render is under way long before it could end.
    ASSERT_TRUE(WriteSoundFile(scratch.File("long.wav").c_str(), Ramp(2, 20.0), error)) << error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("short.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const std::vector<std::string> files = {"long.wav", "out.wav", "preset.xml", "saved.xml", "short.wav"};
    struct SCase
    {
        bool named; // the temporary file named beside the output, where the file system lacks O_TMPFILE
        int signal;
    };
    const SCase cases[] = {{false, SIGINT}, {false, SIGTERM}, {false, SIGKILL}, {true, SIGINT},
                           {true, SIGTERM}, {true, SIGHUP},   {true, SIGKILL}};
    for (const SCase& c : cases)
    {
        const std::string which = std::string(c.named ? "named" : "unnamed") + " temporary file, " + sigabbrev_np(c.signal);
        scratch.Write("out.wav", "the old render");
        scratch.Write("saved.xml", "the old preset");
        CLaunch launch;
        launch.arguments = {"--quantum", "8", "--save-preset", "saved.xml", "long.wav", "out.wav", "preset.xml"};
        launch.where = scratch.Path();
        launch.namedTemporaries = c.named;
        CRun run;
        {
            CHostProcess host;
            ASSERT_TRUE(host.Start(launch));
            ASSERT_TRUE(WaitUntilRendering(host, scratch, c.named)) << which << "\n" << host.Result().err;
            if (c.named)
            {
                const std::vector<std::string> names = scratch.Names();
                EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) {
                    return name.rfind(std::string("saved.xml") + CSoundFileWriter::kTemporaryTag, 0) == 0;
                })) << which << ": the preset's file is made before the render";
            }
            host.Signal(c.signal);
            ASSERT_TRUE(host.Wait(60.0)) << which;
            run = host.Result();
        }
        EXPECT_EQ(run.signal, c.signal) << which << ": ends with the signal's status\n" << run.err;
        EXPECT_EQ(HostTest::ReadText(scratch.File("out.wav")), "the old render") << which;
        EXPECT_EQ(HostTest::ReadText(scratch.File("saved.xml")), "the old preset") << which;
        if (!(c.named && c.signal == SIGKILL))
        {
            EXPECT_EQ(ShownNames(scratch), files) << which << ": nothing left beside the outputs";
            continue;
        }
        // Nothing runs at a SIGKILL: the next render of the same outputs removes what it left.
        std::vector<std::string> names = ShownNames(scratch);
        ASSERT_EQ(names.size(), files.size() + 2) << which;
        const CRun next = RunHost({"--save-preset", "saved.xml", "short.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(Says(next.out, "removed ./out.wav.tessellar-")) << next.out;
        EXPECT_TRUE(Says(next.out, ", the unfinished file of a render that was killed")) << next.out;
        EXPECT_TRUE(Says(next.out, "removed ./saved.xml.tessellar-")) << next.out;
        EXPECT_TRUE(Says(next.out, ", the unfinished file of a preset save that was killed")) << next.out;
        EXPECT_EQ(ShownNames(scratch), files);
    }
}

TEST(HostProgram, AProtectedOutputIsNotReplacedAndALinkIsWrittenThrough)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const std::string kept = scratch.Write("protected.wav", "the old render");
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    CLaunch launch;
    launch.arguments = {"input.wav", "protected.wav", "preset.xml"};
    launch.where = scratch.Path();
    // The superuser may write any file, as cp then replaces it too: the run is an ordinary user's.
    if (geteuid() == 0)
    {
        std::filesystem::create_directory(scratch.File("home"));
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(scratch.File("home").c_str(), 0777), 0);
        launch.user = 65534;
        launch.group = 65534;
        launch.environment = {"HOME=" + scratch.File("home"), "CFFIXED_USER_HOME=" + scratch.File("home")};
    }
    const CRun refused = HostTest::Run(launch);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_TRUE(Says(refused.err, "cannot write protected.wav: Permission denied (the file is write-protected)"))
        << refused.err;
    EXPECT_FALSE(Says(refused.out, "render:")) << "refused before rendering";
    EXPECT_EQ(HostTest::ReadText(kept), "the old render");
    for (const std::string& name : scratch.Names())
        EXPECT_EQ(name.find(CSoundFileWriter::kTemporaryTag), std::string::npos) << name;

    // A link is written through: the file it leads to gets the render, and it stays a link.
    std::filesystem::create_directory(scratch.File("renders"));
    scratch.Write("renders/take.wav", "the old render");
    std::filesystem::create_symlink("renders/take.wav", scratch.File("take.wav"));
    const CRun linked = RunHost({"input.wav", "take.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("take.wav")));
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("renders/take.wav").c_str(), output, error)) << error;
    EXPECT_EQ(output.GetChannelCount(), 2);
    EXPECT_EQ(std::filesystem::directory_iterator(scratch.File("renders"))->path().filename(), "take.wav");
}

TEST(HostProgram, AMissingPlugInFailsTheRunAndStrictWritesNothing)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"3\" p2=\"1\"",
                                           SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
                                               SlotRecord(8, "/nonexistent/Missing", kFixtureEffectID, 0.5)));
    struct SCase
    {
        bool strict;
        const char* outSays;
        const char* errSays;
    };
    const SCase cases[] = {
        {false, "(the insert's render, without the plug-in missing from slot 8)",
         "the render was written without the missing plug-in (--strict writes nothing then)"},
        {true, "slot  8 (column 2, row 1): ", "--strict: nothing written to out.wav, as 1 plug-in of the preset is missing"},
    };
    for (const SCase& c : cases)
    {
        scratch.Write("out.wav", "the old render");
        std::vector<std::string> words = {"input.wav", "out.wav", "preset.xml"};
        if (c.strict)
            words.insert(words.begin(), "--strict");
        const CRun run = RunHost(words, scratch.Path());
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(Says(run.out, c.outSays)) << run.out;
        EXPECT_TRUE(Says(run.err, c.errSays)) << run.err;
        EXPECT_EQ(HostTest::ReadText(scratch.File("out.wav")) == "the old render", c.strict);
        EXPECT_EQ(Says(run.out, "render:"), !c.strict) << run.out;
        EXPECT_EQ(ShownNames(scratch), (std::vector<std::string>{"input.wav", "out.wav", "preset.xml"}));
    }
}

// A home of the run's own whose user has a default preset: every insert opens with it, before the
// preset the run names replaces it. The environment entry that names the home.
std::string HomeWithDefaultPreset(const CScratch& scratch, const std::string& preset)
{
    const std::string presets = scratch.File("home/Documents/Tarnwick Audio/Tarnwick's Tessellar/Presets");
    std::filesystem::create_directories(presets);
    std::ofstream(presets + "/Default.preset", std::ios::binary) << preset;
    return "CFFIXED_USER_HOME=" + scratch.File("home");
}

// A short render of `preset` by a user whose Default.preset is `defaults`: how it ended.
CRun RunWithDefaultPreset(const CScratch& scratch, const std::string& defaults, const std::string& preset)
{
    std::string error;
    EXPECT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.01), error)) << error;
    scratch.Write("preset.xml", preset);
    CLaunch launch;
    launch.arguments = {"--max-tail", "0", "input.wav", "out.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {HomeWithDefaultPreset(scratch, defaults)};
    return HostTest::Run(launch);
}

const std::string kNoSlot = MakePreset("p1=\"1\" p2=\"1\"", "");

// The plug-ins of the default preset, let go of as the preset replaces them, are closed while the
// inserts close: not at the program's exit, after the plug-ins' own exit handlers have run, where
// closing Debian's MVerb crashed the host after a short render in most runs.
TEST(HostProgram, TheDefaultPresetsPlugInsAreClosedBeforeTheProgramEnds)
{
    CScratch scratch;
    const std::string demo = HostTest::ReadText(std::string(TESSELLAR_HOST_PRESETS_DIR) + "/DemoChain.xml");
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run)
    {
        const CRun ended = RunWithDefaultPreset(scratch, demo, kNoSlot);
        ASSERT_EQ(ended.signal, 0) << "run " << run << "\n" << ended.err;
        ASSERT_EQ(ended.status, 0) << "run " << run << "\n" << ended.out << ended.err.substr(0, 4000);
        EXPECT_TRUE(Says(ended.out, "0 plug-ins running, 0 missing")) << ended.out;
    }
}

// The run's preset is the insert's before any block runs: a plug-in of the default preset that
// crashes in every block it plays never plays, and the render ends well.
TEST(HostProgram, TheRunsPresetPlaysFromTheFirstBlockNotTheDefaultPresets)
{
    CScratch scratch;
    const CRun ended = RunWithDefaultPreset(
        scratch,
        MakePreset("p1=\"1\" p2=\"1\"",
                   SlotRecord(0, HostFixturePath("HostFixtureCrashInProcess"), kHostFixtureCrashInProcessID, 0.5)),
        kNoSlot);
    EXPECT_EQ(ended.signal, 0) << ended.err.substr(0, 4000);
    EXPECT_EQ(ended.status, 0) << ended.out << ended.err.substr(0, 4000);
    EXPECT_TRUE(Says(ended.out, "0 plug-ins running, 0 missing")) << ended.out;
}

// A plug-in of the default preset that faults is named with its slot and file whenever that comes:
// as the insert opens with it (with the preset it came from), as the run's preset loads (in the code
// of a file both presets name: the slots of both), and as it is released.
TEST(HostProgram, AFaultInTheDefaultPresetsPlugInNamesItsSlotAndFileWheneverItComes)
{
    const std::string crash = HostFixturePath("HostFixtureCrash");
    const std::string onState = HostFixturePath("HostFixtureCrashOnState");
    const std::string onClose = HostFixturePath("HostFixtureCrashOnClose");
    const std::string rows4 = "p1=\"1\" p2=\"4\"";
    const struct
    {
        const char* when;
        std::string defaults;
        std::string preset;
        std::string said; // "%" stands for the default preset's path
    } cases[] = {
        {"as the insert opens", MakePreset(rows4, SlotRecord(3, crash, 1, 0.5)), kNoSlot,
         "tessellar-host: SIGSEGV while the insert opened with its default preset %: slot 3 (first column, row 4) " +
             crash + ".so"},
        {"as the preset loads", MakePreset(rows4, SlotRecord(3, onState, kHostFixtureCrashOnStateID, 0.5)),
         MakePreset("p1=\"1\" p2=\"6\"", SlotRecord(5, onState, kHostFixtureCrashOnStateID, 0.95)),
         "tessellar-host: SIGSEGV in the code of " + onState +
             ".so, the plug-in of slot 5 (first column, row 6) and of slot 3 (first column, row 4) of the default "
             "preset the insert opened with, while the insert loaded the preset's plug-ins"},
        {"as it is released", MakePreset(rows4, SlotRecord(3, onClose, kHostFixtureCrashOnCloseID, 0.5)), kNoSlot,
         "tessellar-host: SIGSEGV in the code of " + onClose +
             ".so, the plug-in of slot 3 (first column, row 4) of the default preset the insert opened with, while "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.when);
        CScratch scratch;
        const CRun ended = RunWithDefaultPreset(scratch, c.defaults, c.preset);
        EXPECT_NE(ended.status, 0);
        std::string said = c.said;
        if (const std::size_t at = said.find('%'); at != std::string::npos)
            said.replace(at, 1,
                         scratch.File("home/Documents/Tarnwick Audio/Tarnwick's Tessellar/Presets/Default.preset"));
        EXPECT_TRUE(Says(ended.err, said)) << ended.err.substr(0, 4000);
    }
}

// The value of a key of the first element of that name in a saved preset.
double SavedValue(const std::string& preset, const std::string& element, const std::string& key)
{
    const std::size_t at = preset.find("<" + element + " ");
    const std::size_t end = preset.find('>', at);
    const std::size_t value = preset.find(" " + key + "=\"", at);
    if (at == std::string::npos || value == std::string::npos || value > end)
        return std::numeric_limits<double>::quiet_NaN();
    return std::stod(preset.substr(value + key.size() + 3));
}

TEST(HostProgram, ThePresetSavedIsTheStateAsTheRenderLeavesIt)
{
    CScratch scratch;
    std::string error;
    const CAudioBuffer input = Ramp(2, 0.2);
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    scratch.Write("preset.xml",
                  OneSlotPreset(HostFixturePath("HostFixtureMoving"), kHostFixtureMovingID, kHostFixtureGainBefore));
    const CRun run = RunHost({"--save-preset", "saved.xml", "input.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "preset: saved the insert's state chunk, as the render left it, to saved.xml"))
        << run.out;
    const std::string element = "plugin" + std::to_string(kHostFixtureMovingID);
    EXPECT_NEAR(SavedValue(HostTest::ReadText(scratch.File("saved.xml")), element, "p0"), kHostFixtureGainAfter, 1e-6)
        << HostTest::ReadText(scratch.File("saved.xml"));
    // The move is heard in the render too.
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    ASSERT_GT(output.GetFrameCount(), 9000);
    EXPECT_FLOAT_EQ(output.channels[0][100], 2.0f * kHostFixtureGainBefore * input.channels[0][100]);
    EXPECT_FLOAT_EQ(output.channels[0][9000], 2.0f * kHostFixtureGainAfter * input.channels[0][9000]);
}

// The plug-ins hear the MIDI file's tempo and meter maps as the transport's: the tempo and the
// meter where each block starts, the quarter notes played before it and where its bar started.
// The transport said 120 quarter notes a minute in 4/4 whatever the file played, so a plug-in
// keeping time with the notes drifted from them at the first change.
TEST(HostProgram, ThePlugInsKeepTimeWithTheMIDIFilesTempoAndMeter)
{
    CScratch scratch;
    scratch.Write("preset.xml", OneSlotPreset(HostFixturePath("HostFixtureTempo"), kHostFixtureTempoID, 0.5));
    // Format 1, 480 ticks a quarter note. The first track: 3/4 at 120 quarter notes a minute; 6/8
    // and 60 from tick 960 (1 s, within the first bar: a new bar starts there); 240 from tick 1440
    // (2 s). The other: a note to tick 3360 (3 s).
    const unsigned char file[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    //
                                  0,    1,    0,    2,    0x01, 0xE0,             // format 1, 2 tracks
                                  'M',  'T',  'r',  'k',  0,    0,    0,    43,   //
                                  0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, // 3/4
                                  0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500000 us
                                  0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // 1000000 us
                                  0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08, // 6/8
                                  0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // 250000 us
                                  0x00, 0xFF, 0x2F, 0x00,                         //
                                  'M',  'T',  'r',  'k',  0,    0,    0,    13,   //
                                  0x00, 0x90, 60,   100,  0x9A, 0x20, 0x80, 60,   0, 0x00, 0xFF, 0x2F, 0x00};
    scratch.Write("tempo.mid", std::string(reinterpret_cast<const char*>(file), sizeof(file)));
    const CRun run =
        RunHost({"--quantum", "480", "--max-tail", "0", "--midi", "tempo.mid", "-", "out.wav", "preset.xml"},
                scratch.Path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string error;
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    ASSERT_GE(output.GetFrameCount(), 144000);
    struct SCase
    {
        int frame;
        double tempo;
        double quarters;
        int numerator;
        int denominator;
        double barStart;
    };
    // The first block too: the hosted plug-in asks for the time there without having said it
    // would, and is answered at once.
    const SCase cases[] = {{0, 120.0, 0.0, 3, 4, 0.0},       {480, 120.0, 0.02, 3, 4, 0.0},
                           {24000, 120.0, 1.0, 3, 4, 0.0},
                           {48000, 60.0, 2.0, 6, 8, 2.0},    {72000, 60.0, 2.5, 6, 8, 2.0},
                           {96000, 240.0, 3.0, 6, 8, 2.0},   {108000, 240.0, 4.0, 6, 8, 2.0},
                           {119520, 240.0, 4.96, 6, 8, 2.0}, {132000, 240.0, 6.0, 6, 8, 5.0}};
    const auto at = [&](int channel, int frame)
    { return output.channels[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)]; };
    for (const SCase& c : cases)
    {
        EXPECT_NEAR(at(0, c.frame), c.tempo * kHostFixtureTempoScale, 1e-6)
            << "the tempo at frame " << c.frame;
        EXPECT_NEAR(at(1, c.frame), c.quarters * kHostFixtureTempoScale, 1e-6)
            << "the quarter notes before frame " << c.frame;
        EXPECT_NEAR(at(0, c.frame + 1), c.numerator * kHostFixtureTempoScale, 1e-6)
            << "the meter at " << c.frame;
        EXPECT_NEAR(at(0, c.frame + 2), c.denominator * kHostFixtureTempoScale, 1e-6)
            << "the meter at " << c.frame;
        EXPECT_NEAR(at(0, c.frame + 3), c.barStart * kHostFixtureTempoScale, 1e-6)
            << "the bar at " << c.frame;
    }
}

TEST(HostProgram, ReportsTheInsertsLatencyAndTheFirstBlockApart)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureLatent"), kFixtureLatentID, 0.25));
    for (const char* tail : {"0", "30"})
    {
        const CRun run = RunHost({"--max-tail", tail, "input.wav", "out.wav", "preset.xml"}, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Says(run.out, "latency " + std::to_string(kFixtureLatency) + " samples")) << tail << ": " << run.out;
        EXPECT_TRUE(Says(run.out, "time per block (budget 0.667 ms): the first ")) << run.out;
        EXPECT_TRUE(Says(run.out, " after it mean ")) << run.out;
    }
}

TEST(HostProgram, SamplesThatAreNotNumbersFailTheRun)
{
    CScratch scratch;
    std::string error;
    CAudioBuffer input = Ramp(2, 0.1);
    input.channels[0][100] = std::numeric_limits<float>::quiet_NaN();
    input.channels[1][200] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const CRun run = RunHost({"input.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "  in: peak -6.0 dBFS over its finite samples, 2 of 9600 samples NaN or infinite"))
        << run.out;
    EXPECT_TRUE(Says(run.err, "the input holds 2 NaN or infinite samples")) << run.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.File("out.wav"))) << "the render is written all the same";
}

TEST(HostProgram, SaysWhichChannelsEachPlugInWorksOn)
{
    CScratch scratch;
    std::string error;
    const CAudioBuffer input = Ramp(6, 0.1);
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const CRun run = RunHost({"input.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Says(run.out, "input: input.wav, 6 channels,")) << run.out;
    EXPECT_TRUE(Says(run.out, "slot  0 (first column, row 1): Fixture Effect  [channels 1 and 2 of 6; channels 3 "
                              "to 6 pass it unchanged]\n"))
        << run.out;
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    ASSERT_EQ(output.GetChannelCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(output.channels[c][240], (c < 2 ? 0.5f : 1.0f) * input.channels[c][240]) << c;

    // A mono file is one channel.
    ASSERT_TRUE(WriteSoundFile(scratch.File("mono.wav").c_str(), Ramp(1, 0.05), error)) << error;
    const CRun mono = RunHost({"mono.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(mono.status, 0) << mono.err;
    EXPECT_TRUE(Says(mono.out, "input: mono.wav, 1 channel,")) << mono.out;
    EXPECT_TRUE(Says(mono.out, "output: out.wav, 1 channel,")) << mono.out;
}

TEST(HostProgram, ListsEachPlugInFromAProcessOfItsOwn)
{
    CScratch scratch;
    std::filesystem::create_directory(scratch.File("plugins"));
    for (const std::string& file : {FixturePath("VST2FixtureEffect.so"), FixturePath("VST2FixtureNoEntry.so"),
                                    HostFixturePath("HostFixtureChatty.so"), HostFixturePath("HostFixtureCrash.so"),
                                    HostFixturePath("HostFixtureExit.so")})
        std::filesystem::create_symlink(file, scratch.File("plugins/" + CScratch::NameOf(file)));
    scratch.Write("plugins/notes.so", "not a shared object");
    const CRun run = RunHost({"--list", "plugins"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Folders given are listed by their whole path, as a preset names a plug-in outside the
    // plug-in folders.
    const std::string folder = scratch.File("plugins");
    EXPECT_TRUE(Says(run.out, "VST 2 folders: " + folder + "\n")) << run.out;
    EXPECT_TRUE(Says(run.out, "2 plug-ins found")) << run.out;
    EXPECT_TRUE(Says(run.out, "Fixture Effect         VST 2  type=\"vst\" path=\"" + scratch.File("plugins/VST2FixtureEffect") +
                                  "\" pluginID=\"" + std::to_string(kFixtureEffectID) + "\""))
        << run.out;
    EXPECT_TRUE(Says(run.out, "Fixture Chatty")) << run.out;
    // What a plug-in that lists prints is kept out of the listing.
    EXPECT_FALSE(Says(run.out + run.err, "chatty line")) << run.out << run.err;
    const std::string unlisted = "tessellar-host: warning: " + folder + "/";
    EXPECT_TRUE(Says(run.err, unlisted + "HostFixtureExit.so did not list as a plug-in: it ended the scan with exit "
                                         "status 3 before it was listed; the last lines it printed:\n  | fixture: "
                                         "giving up on this host\n"))
        << run.err;
    EXPECT_TRUE(Says(run.err, unlisted + "VST2FixtureNoEntry.so did not list as a plug-in: no entry point (of a VST 2 "
                                         "plug-in or a VST 3 module)\n"))
        << run.err;
    EXPECT_TRUE(Says(run.err, unlisted + "notes.so did not list as a plug-in: ")) << run.err;
    EXPECT_TRUE(Says(run.err, unlisted + "HostFixtureCrash.so did not list as a plug-in: it crashed the scan (SIGSEGV)"))
        << run.err;

    // A plug-in that never returns is stopped at the limit, and the listing goes on.
    std::filesystem::create_directory(scratch.File("hanging"));
    std::filesystem::create_symlink(HostFixturePath("HostFixtureHang.so"), scratch.File("hanging/HostFixtureHang.so"));
    std::filesystem::create_symlink(FixturePath("VST2FixtureEffect.so"), scratch.File("hanging/VST2FixtureEffect.so"));
    const CRun hanging = RunHost({"--list", "--scan-limit", "1", "hanging"}, scratch.Path());
    EXPECT_EQ(hanging.status, 0) << hanging.err;
    EXPECT_TRUE(Says(hanging.out, "1 plug-in found")) << hanging.out;
    EXPECT_TRUE(Says(hanging.err, "tessellar-host: warning: " + scratch.File("hanging/HostFixtureHang.so") +
                                      " did not list as a plug-in: its scan did not end within 1 s: stopped\n"))
        << hanging.err;

    const CRun missing = RunHost({"--list", "no-such-folder"}, scratch.Path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Says(missing.err, "cannot list no-such-folder: No such file or directory")) << missing.err;
}

// A display number no server answers at.
std::string AbsentDisplay()
{
    for (int number = 9900; number < 10000; ++number)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            return ":" + std::to_string(number);
    return ":9999";
}

TEST(HostWindow, ADisplayThatIsNotThereIsSaidBeforeRendering)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", OneSlotPreset(FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const std::string display = AbsentDisplay();
    CLaunch launch;
    launch.arguments = {"--gui", "input.wav", "out.wav", "preset.xml"};
    launch.where = scratch.Path();
    launch.environment = {"DISPLAY=" + display, "TESSELLAR_HEADLESS"};
    const CRun run = HostTest::Run(launch);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Says(run.err, "tessellar-host: --gui: cannot open the display \"" + display +
                                  "\": no X server answers there, or it refused the connection"))
        << run.err;
    EXPECT_FALSE(Says(run.out, "render:")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("out.wav")));
}


TEST_F(HostWindowLive, TheRenderIsWrittenAtOnceAndClosingTheWindowEndsTheRun)
{
    std::string error;
    const CAudioBuffer input = Ramp(2, 0.2);
    WriteInput(input);
    for (const bool closed : {true, false})
    {
        m_scratch.Write("out.wav", "the old render");
        CHostProcess host;
        ASSERT_TRUE(Start(host));
        ASSERT_TRUE(WaitForLine(host, "gui: the window stays open")) << host.Result().out << host.Result().err;
        // Written as soon as it was whole, while the window is still there.
        CAudioBuffer output;
        ASSERT_TRUE(ReadSoundFile(m_scratch.File("out.wav").c_str(), output, error)) << error;
        EXPECT_GE(output.GetFrameCount(), input.GetFrameCount());
        const std::vector<Window> shown = TessellarTest::CXvfbServer::TopLevelWindows(m_display, true);
        ASSERT_FALSE(shown.empty()) << "the insert's window shows";
        if (closed)
            SendClose(m_display, shown.front());
        else
            host.Signal(SIGTERM);
        ASSERT_TRUE(host.Wait(30.0)) << (closed ? "closing the window ends the run" : "SIGTERM ends the run");
        const CRun run = host.Result();
        if (closed)
            EXPECT_EQ(run.status, 0) << run.out << run.err;
        else
            EXPECT_EQ(run.signal, SIGTERM) << run.err;
        ASSERT_TRUE(ReadSoundFile(m_scratch.File("out.wav").c_str(), output, error)) << error;
        EXPECT_FLOAT_EQ(output.channels[0][240], 0.5f * input.channels[0][240]) << "the render is kept";
    }
}

// Closed while the render plays, the window no longer shows the sound as it plays: the rest is
// rendered at once and written whole, and the run ends with it rather than minutes later. Enter at
// the terminal ends the live window the same way.
TEST_F(HostWindowLive, ClosingTheWindowOrEnterWhileTheRenderPlaysEndsTheRunWithTheWholeRender)
{
    std::string error;
    constexpr double kSeconds = 120.0;
    const CAudioBuffer input = Ramp(2, kSeconds);
    WriteInput(input);
    for (const bool enter : {false, true})
    {
        SCOPED_TRACE(enter ? "Enter pressed" : "the window closed");
        m_scratch.Write("out.wav", "the old render");
        CHostProcess host;
        // Large blocks, so that what is left is rendered in a small part of its length.
        ASSERT_TRUE(Start(host, {"--quantum", "4096"}));
        const std::vector<Window> shown = WaitForPlaying(host);
        ASSERT_FALSE(shown.empty()) << host.Result().out << host.Result().err;
        if (enter)
            ASSERT_TRUE(host.PressEnter());
        else
            SendClose(m_display, shown.front());
        // Three quarters of the input's length: played to its end in real time, the run would
        // last it all; rendered at once it takes a fraction of that, even on a slow, loaded
        // machine.
        ASSERT_TRUE(host.Wait(kSeconds * 0.75)) << "the run went on in real time";
        const CRun run = host.Result();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(Says(run.out, "output: out.wav, 2 channels, 120.")) << run.out;
        EXPECT_FALSE(Says(run.out, "gui: the window stays open")) << run.out;
        CAudioBuffer output;
        ASSERT_TRUE(ReadSoundFile(m_scratch.File("out.wav").c_str(), output, error)) << error;
        ASSERT_GE(output.GetFrameCount(), input.GetFrameCount());
        const int last = input.GetFrameCount() - 1;
        EXPECT_FLOAT_EQ(output.channels[0][last], 0.5f * input.channels[0][last]) << "rendered to its end";
    }
}

// As in a host, the sound does not wait for the window: a menu the user holds open runs modally on
// the main thread, and the render goes on and is written meanwhile, in real time.
TEST_F(HostWindowLive, TheRenderGoesOnAndIsWrittenWhileAMenuIsOpen)
{
    std::string error;
    constexpr double kSeconds = 4.0;
    const CAudioBuffer input = Ramp(2, kSeconds);
    WriteInput(input);
    m_scratch.Write("out.wav", "the old render");
    CHostProcess host;
    ASSERT_TRUE(Start(host));
    const std::vector<Window> shown = WaitForPlaying(host);
    ASSERT_FALSE(shown.empty()) << host.Result().out << host.Result().err;
    const auto start = std::chrono::steady_clock::now();
    // The empty slot of the first column, row 2: its menu.
    TessellarTest::CXvfbServer::Click(m_display, shown.front(), 398, 245);
    const Window menu = WaitForMenu(host, shown);
    ASSERT_NE(menu, 0u) << "the slot's menu did not show";
    ASSERT_EQ(HostTest::ReadText(m_scratch.File("out.wav")), "the old render") << "the menu came after the render";

    CAudioBuffer output;
    const auto written = [&] { return ReadSoundFile(m_scratch.File("out.wav").c_str(), output, error); };
    // Bounded far beyond the render's length: a loaded machine may render slower than it plays.
    EXPECT_TRUE(WaitFor(host, written, 60.0)) << "the render was not written while the menu was open\n"
                                              << host.Result().out << host.Result().err;
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9 * kSeconds)
        << "played in real time";
    const std::vector<Window> now = TessellarTest::CXvfbServer::TopLevelWindows(m_display, true);
    EXPECT_NE(std::find(now.begin(), now.end(), menu), now.end()) << "the menu is still open";
    EXPECT_FALSE(Says(host.Result().out, "gui: the window stays open")) << "the main thread is in the menu";

    // A press outside the menu closes it, and the run goes on as after any render.
    TessellarTest::CXvfbServer::Click(m_display, menu, -20, -20);
    EXPECT_TRUE(WaitForLine(host, "gui: the window stays open", 30.0)) << host.Result().out << host.Result().err;
    EXPECT_TRUE(Says(host.Result().out, "output: out.wav, 2 channels, 4.")) << host.Result().out;
    SendClose(m_display, shown.front());
    ASSERT_TRUE(host.Wait(30.0));
    EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
    ASSERT_TRUE(written()) << error;
    EXPECT_GE(output.GetFrameCount(), input.GetFrameCount());
}

// The checks render again from the state the insert started with, which a user who changes the
// chain in the window while it plays has left: then they are left out, and the run does not fail.
TEST_F(HostWindowLive, TheChecksOfALiveRenderAreLeftOutWhenTheUserChangedTheChain)
{
    WriteInput(Ramp(2, 3.0));
    for (const bool changed : {false, true})
    {
        SCOPED_TRACE(changed ? "In Gain moved" : "nothing touched");
        CHostProcess host;
        ASSERT_TRUE(Start(host, {"--check"}));
        const std::vector<Window> shown = WaitForPlaying(host);
        ASSERT_FALSE(shown.empty()) << host.Result().out << host.Result().err;
        // Near the top of the In Gain slider: the render that follows is louder.
        if (changed)
            TessellarTest::CXvfbServer::Click(m_display, shown.front(), 954, 88);
        WaitForLine(host, "gui: the window stays open");
        SendClose(m_display, shown.front());
        ASSERT_TRUE(host.Wait(60.0));
        const CRun run = host.Result();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Says(run.out, "checks: left out, as the insert's state changed during the render"), changed)
            << run.out;
        EXPECT_EQ(Says(run.out, "second insert, restored from the chunk: state compares equal; render identical, "
                                "sample for sample"),
                  !changed)
            << run.out;
    }
}


// A plug-in the preset names but that is missing, relocated by the user in the window while the
// render plays, runs from then on: the run says so and does not fail as though it were still
// missing (it said the render was written without it and ended with status 1).
TEST_F(HostWindowLive, APlugInRelocatedWhileTheRenderPlaysIsNoLongerMissing)
{
    WriteInput(Ramp(2, 4.0));
    m_scratch.Write("preset.xml", OneSlotPreset(m_scratch.File("gone/VST2FixtureEffect"), kFixtureEffectID, 0.25));
    // The file dialog the slot's "Relocate..." opens answers with the fixture's real place.
    std::filesystem::create_directory(m_scratch.File("bin"));
    m_scratch.Write("bin/zenity", "#!/bin/sh\necho '" + FixturePath("VST2FixtureEffect.so") + "'\n");
    std::filesystem::permissions(m_scratch.File("bin/zenity"), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    CHostProcess host;
    ASSERT_TRUE(Start(host, {}, {"PATH=" + m_scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
    const std::vector<Window> shown = WaitForPlaying(host);
    ASSERT_FALSE(shown.empty()) << host.Result().out << host.Result().err;
    ASSERT_TRUE(Says(host.Result().out, ", 1 missing")) << host.Result().out;
    // The first column's slot of row 1, then its menu's second entry, "Relocate...".
    TessellarTest::CXvfbServer::Click(m_display, shown.front(), 398, 212);
    const Window menu = WaitForMenu(host, shown);
    ASSERT_NE(menu, 0u) << "the slot's menu did not show";
    TessellarTest::CXvfbServer::Click(m_display, menu, 50, 31);
    ASSERT_TRUE(WaitForLine(host, "gui: the window stays open", 60.0)) << host.Result().out << host.Result().err;
    SendClose(m_display, shown.front());
    ASSERT_TRUE(host.Wait(30.0));
    const CRun run = host.Result();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.err, "the plug-in missing from slot 0 was relocated or removed in the window while the "
                              "render played: the render is without it up to then"))
        << run.err;
    EXPECT_FALSE(Says(run.err, "the render was written without the missing plug-in")) << run.err;
    EXPECT_FALSE(Says(run.out, "without the plug-in missing from slot")) << run.out;
}

// A CARDINAL list property of a window (at most `most` values; empty when it has none).
std::vector<long> Cardinals(Display* display, Window window, const char* property, long most)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, most, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return values;
}

// What a window covers on the screen: its content, with the frame a window manager put round it.
struct SCovered
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
SCovered CoveredBy(TessellarTest::CX11User& user, Window window)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    user.Geometry(window, x, y, width, height);
    std::vector<long> frame =
        Cardinals(user.Get(), window, "_NET_FRAME_EXTENTS", 4); // left, right, top, bottom
    frame.resize(4, 0);
    return {x - static_cast<int>(frame[0]), y - static_cast<int>(frame[2]),
            x + width + static_cast<int>(frame[1]), y + height + static_cast<int>(frame[3])};
}

// The insert's window and the file panels it opens on a screen of 1024 x 768, where the factory
// skin is wider than the screen.
class HostWindowOnSmallScreen : public HostWindowLive
{
protected:
    HostWindowOnSmallScreen() { m_screen = "1024x768x24"; }

    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;

    // A right click at the screen's (x, y) opens the main menu; its "Preset Skin" opens the
    // skins' menu, whose item `item` rows below its top edge the click chooses. Rows are 20 pixels
    // high and separators 9, below a 2-pixel edge: "Preset Skin" follows "Presets" and a
    // separator; the skins' menu lists the factory skin ("default"), a separator, "Use Global
    // Skin" and "Load...". Empty when the item was clicked, else what did not show.
    static std::string ChooseFromSkinMenu(TessellarTest::CX11User& user, int x, int y, int item)
    {
        std::vector<Window> known = TessellarTest::CX11User::MappedTopLevels(user.Get());
        user.ClickAt(x, y, Button3);
        const Window menu = user.NewWindow(known);
        if (menu == 0)
            return "the main menu did not show";
        known.push_back(menu);
        if (!PointAt(user, menu, 41))
            return "\"Preset Skin\" was not lit";
        const Window skins = user.NewWindow(known);
        if (skins == 0)
            return "the skins' menu did not show";
        // Across into it first, level with the item that opened it, as a hand goes.
        if (!PointAt(user, skins, kDefaultSkin) || !PointAt(user, skins, item))
        {
            TessellarTest::CXvfbServer::SaveScreenshot(user.Get(), Picture("host_menu_unlit.png").c_str());
            return "the skins' menu did not light the item (host_menu_unlit.png)";
        }
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        user.Geometry(skins, left, top, width, height);
        user.ClickAt(left + 40, top + item);
        return {};
    }
    // Moves the pointer onto the row of the menu until the menu lights it: the menu has seen the
    // pointer there. A hand that rests still moves a little; a menu that has just come may not
    // yet follow the pointer's first move.
    static bool PointAt(TessellarTest::CX11User& user, Window menu, int row)
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        user.Geometry(menu, left, top, width, height);
        int rounds = 0;
        return TessellarTest::CX11User::Within(
            [&]
            {
                if (rounds++ % 20 == 0)
                    user.MoveTo(left + 40 + rounds / 20 % 2, top + row);
                const std::uint32_t pixel = user.Pixel(menu, 8, row);
                return (pixel & 0xFF) > ((pixel >> 16) & 0xFF) + 60; // the highlight's blue
            });
    }
    static constexpr int kDefaultSkin = 12;
    static constexpr int kLoadSkin = 61;
};

TEST_F(HostWindowOnSmallScreen, ThePanelStaysOverTheWindowAndFitsAndTheWindowKeepsItsTitleBarWhateverTheSkin)
{
    // A skin larger than the screen both ways, and one taller than ten screens.
    const auto skin = [&](const std::string& name, int height)
    {
        const std::string rest = std::to_string(height - 30);
        return m_scratch.Write(name, "<SKIN background_color=\"#334455\" layout_type=\"column\" margin=\"0\">\n"
                                     "  <TEXT value=\"A skin larger than the screen\" width=\"1100\" height=\"30\"/>\n"
                                     "  <CELL width=\"1100\" height=\"" +
                                         rest + "\"/>\n</SKIN>\n");
    };
    const std::string large = skin("large.xml", 900);
    const std::string tall = skin("tall.xml", 8000);
    // The file panel: zenity itself, unless an answer lies ready; what it was asked is kept.
    std::filesystem::create_directories(m_scratch.File("bin"));
    std::filesystem::create_directories(m_scratch.File("home"));
    m_scratch.Write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + m_scratch.File("zenity.log") +
                                      "'\nif [ -f '" + m_scratch.File("answer") + "' ]; then cat '" +
                                      m_scratch.File("answer") + "'; rm -f '" + m_scratch.File("answer") +
                                      "'; exit 0; fi\nexec /usr/bin/zenity \"$@\"\n");
    std::filesystem::permissions(m_scratch.File("bin/zenity"), std::filesystem::perms::owner_all);
    const bool zenity = access("/usr/bin/zenity", X_OK) == 0;
    WriteInput(Ramp(2, 0.2));
    // The panel's windows come and go while the test looks at the screen: one gone in between is
    // no failure (Xlib's own handler would end the test's process).
    struct SForgiving
    {
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ~SForgiving() { XSetErrorHandler(previous); }
    } forgiving;
    for (const bool managed : {false, true})
    {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        TessellarTest::CWindowManager manager;
        if (managed)
        {
            const std::string why = manager.Start(m_server.GetName());
            if (why == "openbox is not installed")
                continue;
            ASSERT_TRUE(why.empty()) << why;
        }
        std::filesystem::remove(m_scratch.File("zenity.log"));
        const char* path = std::getenv("PATH");
        CHostProcess host;
        // zenity's toolkit keeps to the scratch home, and to no bus of the machine's.
        ASSERT_TRUE(Start(host, {},
                          {"PATH=" + m_scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                           "HOME=" + m_scratch.File("home"), "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                           "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                           "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}));
        ASSERT_TRUE(WaitForLine(host, "gui: the window stays open"))
            << host.Result().out << host.Result().err;
        TessellarTest::CX11User user(m_server.GetName());
        Window window = 0;
        ASSERT_TRUE(WaitFor(
            host, [&] { return (window = FindTitled(user.Get(), "Tarnwick's Tessellar - Insert 1")) != 0; },
            30.0));
        const auto onScreen = [&](int x, int y, int& screenX, int& screenY)
        {
            int width = 0;
            int height = 0;
            user.Geometry(window, screenX, screenY, width, height);
            screenX += x;
            screenY += y;
        };
        int x = 0;
        int y = 0;

        if (zenity)
        {
            // The skin chooser's panel: over the window that asked, buttons and all on the screen.
            onScreen(640, 30, x, y);
            ASSERT_EQ(ChooseFromSkinMenu(user, x, y, kLoadSkin), "");
            Window panel = 0;
            ASSERT_TRUE(WaitFor(
                host, [&] { return (panel = FindTitled(user.Get(), "Choose skin for current preset")) != 0; },
                60.0))
                << host.Result().err << HostTest::ReadText(m_scratch.File("zenity.log"));
            EXPECT_TRUE(WaitFor(
                host, [&] { return user.TransientFor(panel) == window; }, 10.0))
                << "the panel is not the window's";
            SCovered covered;
            EXPECT_TRUE(WaitFor(
                host,
                [&]
                {
                    covered = CoveredBy(user, panel);
                    return covered.left >= 0 && covered.top >= 0 && covered.right <= kScreenWidth &&
                           covered.bottom <= kScreenHeight;
                },
                10.0))
                << "the panel covers " << covered.left << "," << covered.top << " to " << covered.right << ","
                << covered.bottom;
            TessellarTest::CXvfbServer::SaveScreenshot(
                user.Get(), Picture(managed ? "host_panel_managed.png" : "host_panel.png").c_str());
            // Closed, the panel goes with its program, which the host reaps as it takes input again.
            const std::vector<long> process = Cardinals(user.Get(), panel, "_NET_WM_PID", 1);
            ASSERT_EQ(process.size(), 1u) << "the panel names no process";
            user.AskToClose(panel);
            EXPECT_TRUE(WaitFor(
                host, [&] { return kill(static_cast<pid_t>(process[0]), 0) != 0 && errno == ESRCH; }, 30.0))
                << "the panel did not close";
            // zenity was told too, for those of its versions that take an owner and a size.
            const std::string asked = HostTest::ReadText(m_scratch.File("zenity.log"));
            EXPECT_TRUE(Says(asked, "--attach=" + std::to_string(window) + "\n--width=921\n--height=691\n"))
                << asked;
        }

        struct SChoice
        {
            const char* name;
            std::string file; // "": the factory skin
            bool placedByUs;  // a manager moves a window taller than ten screens as it sees fit
        };
        const SChoice choices[] = {{"a skin larger than the screen", large, true},
                                   {"a skin taller than ten screens", tall, !managed},
                                   {"the factory skin again", "", true}};
        int width = 0;
        int height = 0;
        for (const SChoice& choice : choices)
        {
            SCOPED_TRACE(choice.name);
            user.Geometry(window, x, y, width, height);
            const int wasWidth = width;
            const int wasHeight = height;
            onScreen(choice.file.empty() ? 50 : 640, 30, x, y);
            if (!choice.file.empty())
                m_scratch.Write("answer", choice.file + "\n");
            ASSERT_EQ(ChooseFromSkinMenu(user, x, y, choice.file.empty() ? kDefaultSkin : kLoadSkin), "");
            ASSERT_TRUE(WaitFor(
                host,
                [&]
                {
                    user.Geometry(window, x, y, width, height);
                    return width != wasWidth || height != wasHeight;
                },
                60.0))
                << "the window kept its size";
            if (!choice.placedByUs)
                continue;
            // Wider and taller than the screen: its top-left corner (its frame's, with the title
            // bar) at the screen's.
            SCovered covered;
            EXPECT_TRUE(WaitFor(
                host,
                [&]
                {
                    covered = CoveredBy(user, window);
                    return covered.left == 0 && covered.top == 0;
                },
                10.0))
                << "the window's top-left corner lies at " << covered.left << "," << covered.top;
        }
        TessellarTest::CXvfbServer::SaveScreenshot(
            user.Get(), Picture(managed ? "host_window_managed.png" : "host_window.png").c_str());
        SendClose(user.Get(), window);
        ASSERT_TRUE(host.Wait(60.0)) << "closing the window ends the run";
        EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
    }
}

// A skin with a 3D view loaded at run time (Menu > Preset Skin > Load...): the view shows the
// renderer's picture in the window like any view, over the skin's background (not black), and a
// window that passed over it leaves nothing behind once it has gone: the view has no window of its
// own whose pixels would keep what covered it.
TEST_F(HostWindowOnSmallScreen, A3DViewLoadedAtRunTimeKeepsNothingOfWhatCoveredIt)
{
    const std::string skin = m_scratch.Write(
        "gl.xml", "<SKIN width=\"300\" height=\"200\" background_color=\"#336699\" margin=\"0\">\n"
                  "  <VIEW_3D width=\"300\" height=\"200\"><GL_OBJECT_3D render_script=\"glColor3f(1, 0, 0); "
                  "glRectf(-0.3f, -0.3f, 0.3f, 0.3f);\"/></VIEW_3D>\n</SKIN>\n");
    std::filesystem::create_directories(m_scratch.File("bin"));
    m_scratch.Write("bin/zenity", "#!/bin/sh\nif [ -f '" + m_scratch.File("answer") + "' ]; then cat '" +
                                      m_scratch.File("answer") + "'; rm -f '" + m_scratch.File("answer") +
                                      "'; exit 0; fi\nexit 1\n");
    std::filesystem::permissions(m_scratch.File("bin/zenity"), std::filesystem::perms::owner_all);
    WriteInput(Ramp(2, 0.2));
    for (const bool managed : {false, true})
    {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        TessellarTest::CWindowManager manager;
        if (managed)
        {
            const std::string why = manager.Start(m_server.GetName());
            if (why == "openbox is not installed")
                continue;
            ASSERT_TRUE(why.empty()) << why;
        }
        const char* path = std::getenv("PATH");
        CHostProcess host;
        ASSERT_TRUE(Start(host, {}, {"PATH=" + m_scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
        ASSERT_TRUE(WaitForLine(host, "gui: the window stays open")) << host.Result().out << host.Result().err;
        TessellarTest::CX11User user(m_server.GetName());
        Window window = 0;
        ASSERT_TRUE(WaitFor(
            host, [&] { return (window = FindTitled(user.Get(), "Tarnwick's Tessellar - Insert 1")) != 0; }, 30.0));
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        user.Geometry(window, x, y, width, height);
        m_scratch.Write("answer", skin + "\n");
        ASSERT_EQ(ChooseFromSkinMenu(user, x + 640, y + 30, kLoadSkin), "");
        ASSERT_TRUE(WaitFor(
            host,
            [&]
            {
                user.Geometry(window, x, y, width, height);
                return width == 300 && height == 200;
            },
            60.0))
            << "the skin was not loaded: the window is " << width << " x " << height;
        // What the screen shows of the window: the square in the middle, the skin's background at
        // the edges, nothing black.
        const Window screen = DefaultRootWindow(user.Get());
        const auto shows = [&]
        { return user.Pixel(screen, x + 150, y + 100) == 0xFF0000u && user.Pixel(screen, x + 10, y + 10) == 0x336699u; };
        ASSERT_TRUE(WaitFor(host, shows, 30.0))
            << std::hex << user.Pixel(screen, x + 150, y + 100) << " in the middle, " << user.Pixel(screen, x + 10, y + 10)
            << " at the edge";
        // A window over it, as a menu or a tooltip passes, then gone.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00FF00;
        const Window cover = XCreateWindow(user.Get(), DefaultRootWindow(user.Get()), x, y, 300, 200, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(user.Get(), cover);
        XSync(user.Get(), False);
        EXPECT_TRUE(WaitFor(host, [&] { return user.Pixel(screen, x + 150, y + 100) == 0x00FF00u; }, 10.0))
            << "not covered";
        XDestroyWindow(user.Get(), cover);
        XSync(user.Get(), False);
        EXPECT_TRUE(WaitFor(host, shows, 10.0))
            << std::hex << user.Pixel(screen, x + 150, y + 100) << " in the middle, " << user.Pixel(screen, x + 10, y + 10)
            << " at the edge, after the cover went";
        TessellarTest::CXvfbServer::SaveScreenshot(
            user.Get(), Picture(managed ? "host_3d_view_managed.png" : "host_3d_view.png").c_str());
        SendClose(user.Get(), window);
        ASSERT_TRUE(host.Wait(60.0)) << "closing the window ends the run";
        EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
    }
}

} // namespace
