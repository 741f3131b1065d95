// tessellar-host run as a user runs it, on files of the user's own, from a folder of its own (the
// bundles are found beside the program): the usage and the reasons of a refused run, a render run
// once with what its slots hold and what its files hold said, inputs never written over, a pipe
// named where a file is read or written refused at once, an input streamed through a pipe, MIDI
// files whose events all lie at their start, a preset that cannot be saved after a render that
// was, the parameter listing a preset is written from, and the insert's view opened as the host
// opens it, with its picture.

#include "HostTestSettings.h"
#include "host/MIDIFile.h"
#include "host/SoundFile.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CRun;
using HostTest::CScratch;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;
using HostTest::SlotRecord;

// The effect fixture at half gain alone, in the first column.
std::string HalfGainPreset()
{
    return MakePreset("p1=\"1\" p2=\"1\"",
                      SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
}

TEST(HostProgram, SaysWhyARunIsRefused)
{
    CScratch scratch;
    struct SCase
    {
        std::vector<std::string> words;
        int status;
        const char* said;
        bool onStandardOutput;
    };
    const SCase cases[] = {
        {{"--help"}, 0, "usage: tessellar-host", true},
        {{"--quantum", "0"}, 2, "--quantum 0: expected a whole number of frames from 1 to 8192", false},
        {{"--max-tail"}, 2, "--max-tail needs a value: a number of seconds from 0 to 600", false},
        {{"in.wav", "out.wav", "absent.xml"},
         1,
         "cannot read the preset absent.xml: No such file or directory",
         false},
    };
    for (const SCase& c : cases)
    {
        const CRun run = RunHost(c.words, scratch.Path());
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.words);
        EXPECT_TRUE(Says(c.onStandardOutput ? run.out : run.err, c.said))
            << testing::PrintToString(c.words) << "\nout: " << run.out << "\nerr: " << run.err;
        if (c.onStandardOutput)
        {
            EXPECT_EQ(run.err, "");
        }
        // A wrong command line is one line, then where the options are told.
        if (c.status == 2)
        {
            EXPECT_EQ(run.err, std::string("tessellar-host: ") + c.said +
                                   "\nTry 'tessellar-host --help' for more information.\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(HostProgram, AUserRenderRunsOnceAndSaysWhatItsSlotsAndFilesHold)
{
    CScratch scratch;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    CAudioBuffer input = Ramp(3, 0.2);
    input.channels[0][100] = kNaN;
    input.channels[1][200] = kInfinity;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    // Three columns, one row: the effect fixture named with its extension first, the same in row
    // 2 (which the arrangement does not run), a missing plug-in in the middle.
    const std::string withExtension = FixturePath("VST2FixtureEffect") + ".so";
    scratch.Write("preset.xml",
                  MakePreset("p1=\"3\" p2=\"1\"",
                             SlotRecord(0, withExtension, kFixtureEffectID, 0.25) +
                                 SlotRecord(1, withExtension, kFixtureEffectID, 0.25) +
                                 SlotRecord(8, "/nonexistent/folder/Missing", kFixtureEffectID, 0.5)));
    const CRun run = RunHost({"input.wav", "output.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 1) << "a plug-in is missing\n" << run.out << run.err;
    EXPECT_TRUE(Says(run.out,
                     "slot 0 names \"" + withExtension + "\": read as \"" + FixturePath("VST2FixtureEffect")))
        << run.out;
    EXPECT_TRUE(Says(run.out, "insert: 3/3 channels")) << run.out;
    // The stereo plug-in works on the first two of the three channels.
    EXPECT_TRUE(Says(run.out, "slot  0 (first column, row 1): Fixture Effect  [channels 1 and 2 of 3; channel 3 "
                              "passes it unchanged]\n"))
        << run.out;
    EXPECT_TRUE(Says(run.out, "slot  1 (first column, row 2): Fixture Effect  [channels 1 and 2 of 3; channel 3 "
                              "passes it unchanged]  [not in use by the current arrangement]"))
        << run.out;
    EXPECT_TRUE(Says(run.out, "1 plug-in running, 1 missing, 1 not in use by the current arrangement"))
        << run.out;
    EXPECT_TRUE(Says(run.err, "slot 8 (column 2, row 1): plug-in missing: ")) << run.err;
    EXPECT_TRUE(Says(run.err, "looked for /nonexistent/folder/Missing.vst, /nonexistent/folder/Missing.so"))
        << run.err;
    EXPECT_TRUE(Says(run.err, "the input holds 2 NaN or infinite samples")) << run.err;
    EXPECT_TRUE(Says(run.out, "ended once the output had stayed below -120 dBFS")) << run.out;
    EXPECT_FALSE(Says(run.out, "second insert")) << "the demo's checks are not run on a user's render";
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "output.wav", "preset.xml"}));

    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("output.wav").c_str(), output, error)) << error;
    ASSERT_EQ(output.GetChannelCount(), 3);
    ASSERT_GE(output.GetFrameCount(), input.GetFrameCount());
    // No NaN or infinity reaches the host: the slot is muted for each 32-frame block it put one out.
    const auto muted = [](int f) { return f / 32 == 100 / 32 || f / 32 == 200 / 32; };
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < input.GetFrameCount(); ++f)
            {
            ASSERT_FLOAT_EQ(output.channels[c][f], muted(f) ? 0.0f : 0.5f * input.channels[c][f]) << c << " " << f;
            }

    // A file with more channels than any effect type has is refused with the types there are.
    ASSERT_TRUE(WriteSoundFile(scratch.File("nine.wav").c_str(), Ramp(9, 0.01), error)) << error;
    const CRun nine = RunHost({"nine.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(nine.status, 1);
    EXPECT_TRUE(
        Says(nine.err, "no effect type for 9 channels in and 9 out; the plug-in offers 1/1, 1/2, 2/2"))
        << nine.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("out.wav")));
}

TEST(HostProgram, NeverWritesOverItsInputs)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error)) << error;
    const std::string original = HostTest::ReadText(scratch.File("input.wav"));
    scratch.Write("preset.xml", HalfGainPreset());
    // Another name for the input: a hard link, or where the file system refuses one, a symbolic
    // link (a copy would be another file, which the host may write).
    std::error_code linked;
    std::filesystem::create_hard_link(scratch.File("input.wav"), scratch.File("link.wav"), linked);
    if (linked)
        std::filesystem::create_symlink("input.wav", scratch.File("link.wav"));
    struct SCase
    {
        std::vector<std::string> words;
        const char* said;
    };
    const SCase cases[] = {
        {{"input.wav", "input.wav", "preset.xml"}, "refusing to write input.wav: it is the input input.wav"},
        {{"input.wav", "link.wav", "preset.xml"}, "refusing to write link.wav: it is the input input.wav"},
        {{"input.wav", "preset.xml", "preset.xml"},
         "refusing to write preset.xml: it is the input preset.xml"},
        {{"--save-preset", "input.wav", "input.wav", "out.wav", "preset.xml"}, "refusing to write input.wav"},
        {{"--save-preset", "./out.wav", "input.wav", "out.wav", "preset.xml"},
         "the preset and the render to one file"},
        // The picture of the window is written as the render plays, over what it names.
        {{"--gui-png", "input.wav", "input.wav", "out.wav", "preset.xml"},
         "refusing to write input.wav: it is the input input.wav"},
        {{"--gui-png", "link.wav", "input.wav", "out.wav", "preset.xml"},
         "refusing to write link.wav: it is the input input.wav"},
        {{"--gui-png", "preset.xml", "input.wav", "out.wav", "preset.xml"},
         "refusing to write preset.xml: it is the input preset.xml"},
        {{"--gui-png", "./out.wav", "input.wav", "out.wav", "preset.xml"},
         "the picture and the render to one file"},
        {{"--gui-png", "state.png", "--save-preset", "state.png", "input.wav", "out.wav", "preset.xml"},
         "the picture and the preset to one file"},
        {{"input.wav", "no/such/out.wav", "preset.xml"},
         "cannot write no/such/out.wav: No such file or directory"},
    };
    for (const SCase& c : cases)
    {
        const CRun run = RunHost(c.words, scratch.Path());
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.words);
        EXPECT_TRUE(Says(run.err, c.said)) << testing::PrintToString(c.words) << ": " << run.err;
        EXPECT_FALSE(Says(run.out, "render:")) << "refused before rendering: " << run.out;
    }
    EXPECT_EQ(HostTest::ReadText(scratch.File("input.wav")), original);
    EXPECT_EQ(HostTest::ReadText(scratch.File("preset.xml")), HalfGainPreset());
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "link.wav", "preset.xml"}));
}

TEST(HostProgram, APipeNamedWhereAFileIsWrittenOrThePresetIsReadIsRefusedAtOnce)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.05), error)) << error;
    scratch.Write("preset.xml", HalfGainPreset());
    ASSERT_EQ(mkfifo(scratch.File("pipe").c_str(), 0600), 0);
    struct SCase
    {
        std::vector<std::string> words;
        const char* said;
    };
    const SCase cases[] = {
        {{"input.wav", "out.wav", "pipe"}, "cannot read the preset pipe: it is not a regular file"},
        {{"--gui-png", "pipe", "input.wav", "out.wav", "preset.xml"},
         "cannot write the picture pipe: it is not a regular file"},
        {{"--save-preset", "pipe", "input.wav", "out.wav", "preset.xml"},
         "cannot save the preset pipe: it is not a regular file"},
        {{"input.wav", "pipe", "preset.xml"}, "cannot write pipe: it is not a regular file"},
    };
    for (const SCase& c : cases)
    {
        HostTest::CLaunch launch;
        launch.arguments = c.words;
        launch.where = scratch.Path();
        HostTest::CHostProcess host;
        ASSERT_TRUE(host.Start(launch));
        // No one is at the pipe's other end: a run that waits for someone never ends.
        if (!host.Wait(60.0))
        {
            ADD_FAILURE() << testing::PrintToString(c.words) << " waits on the pipe";
            continue;
        }
        const CRun run = host.Result();
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.words);
        EXPECT_TRUE(Says(run.err, c.said)) << testing::PrintToString(c.words) << ": " << run.err;
        EXPECT_FALSE(Says(run.out, "render:")) << "refused before rendering: " << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.File("out.wav")));
}

TEST(HostProgram, RendersAnInputStreamedThroughAPipeAsFarAsItGoes)
{
    CScratch scratch;
    std::string error;
    const CAudioBuffer input = Ramp(2, 1.0);
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    const std::string whole = HostTest::ReadText(scratch.File("input.wav"));
    // No plug-in: the render is the input.
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    struct SCase
    {
        const char* name;
        int frames; // what the writer at the other end sends before it stops
    };
    const SCase cases[] = {{"whole", input.GetFrameCount()}, {"cut short", 4800}};
    for (const SCase& c : cases)
    {
        const std::size_t cut = (input.GetFrameCount() - c.frames) * 2 * sizeof(float);
        HostTest::CPipeFeeder feeder(scratch.File(std::string(c.name) + ".pipe"),
                                     whole.substr(0, whole.size() - cut));
        const CRun run = RunHost({"--max-tail", "0", std::string(c.name) + ".pipe", "out.wav", "preset.xml"},
                                 scratch.Path());
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out << run.err;
        EXPECT_EQ(Says(run.err, "ended early: " + std::to_string(c.frames) + " of the " +
                                    std::to_string(input.GetFrameCount()) + " frames"),
                  c.frames < input.GetFrameCount())
            << c.name << ": " << run.err;
        CAudioBuffer output;
        ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << c.name << ": " << error;
        // What came through the pipe, every frame in its place, and no silence for what did not.
        ASSERT_EQ(output.GetFrameCount(), c.frames) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(std::equal(output.channels[ch].begin(), output.channels[ch].end(),
                                   input.channels[ch].begin()))
                << c.name << ", channel " << ch;
    }
}

TEST(HostProgram, ADiskThatFillsUpLeavesTheOldRenderInPlace)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", HalfGainPreset());
    scratch.Write("out.wav", "the old render");
    // The render (0.5 s of input and 0.5 s of tail, two channels of floats) is some 380 kB.
    const CRun run = RunHost({"input.wav", "out.wav", "preset.xml"}, scratch.Path(), 100 * 1024);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(Says(run.err, "cannot write out.wav")) << run.err;
    EXPECT_FALSE(Says(run.out, "output: out.wav")) << run.out;
    EXPECT_EQ(HostTest::ReadText(scratch.File("out.wav")), "the old render");
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "out.wav", "preset.xml"}));
}

TEST(HostProgram, PlaysAMIDIFileWhoseEventsAllLieAtItsStart)
{
    CScratch scratch;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    // One note at tick 0, the end of the track there too, and a note-off after it.
    const unsigned char file[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,  0,  0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,  12, 0x00, 0x90,
                                  60,   100,  0x00, 0xFF, 0x2F, 0x00, 0x60, 0x80, 60, 0};
    scratch.Write("tick0.mid", std::string(reinterpret_cast<const char*>(file), sizeof(file)));
    const CRun run = RunHost({"--midi", "tick0.mid", "-", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "all notes off at its end on the 1 MIDI channel it uses")) << run.out;
    EXPECT_TRUE(Says(run.out, "output: out.wav, 2 channels")) << run.out;
    EXPECT_TRUE(Says(run.err, "tick0.mid: 1 event after an end-of-track event left out")) << run.err;
}

// A note the MIDI file never releases is released at its end: the demo's instrument ignores the
// all-notes-off message, and the note rang on to the tail's cap.
TEST(HostProgram, ANoteTheMIDIFileLeavesHeldEndsWithIt)
{
    CScratch scratch;
    // One note at tick 0, held to the end of the track a quarter note (0.5 s) later.
    const unsigned char file[] = {'M',  'T',  'h',  'd',  0,    0,    0, 6,
                                  0,    0,    0,    1,    0x01, 0xE0,       // format 0, 480 ticks
                                  'M',  'T',  'r',  'k',  0,    0,    0, 9, //
                                  0x00, 0x90, 60,   100,                    // the note
                                  0x83, 0x60, 0xFF, 0x2F, 0x00};            // the end, 480 ticks on
    scratch.Write("held.mid", std::string(reinterpret_cast<const char*>(file), sizeof(file)));
    const std::string preset = std::string(TESSELLAR_HOST_PRESETS_DIR) + "/DemoSynth.xml";
    const CRun run = RunHost({"--synth", "--max-tail", "10", "--midi", "held.mid", "-", "out.wav", preset},
                             scratch.Path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "midi: held.mid, 1 track, 1 channel message over 0.50 s, 0 tempo changes\n"))
        << run.out;
    EXPECT_TRUE(Says(run.out, "at its end, what it leaves held is released: 1 note, 0 sustain pedals"))
        << run.out;
    EXPECT_TRUE(Says(run.out, "ended once the output had stayed below -120 dBFS for the hold")) << run.out;
    CAudioBuffer output;
    std::string error;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    EXPECT_LT(output.GetFrameCount(), static_cast<int>(5 * output.sampleRate))
        << "the note ends with the file";
    EXPECT_GT(PeakLevel(output), 0.05f) << "the note was played";
}

// Every output's place is taken before anything is rendered: a preset or a picture that cannot be
// written where it is asked for refuses the run at once, and the old output stays.
TEST(HostProgram, AnOutputThatCannotBeWrittenWhereItIsAskedForRefusesTheRunBeforeRendering)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    scratch.Write("preset.xml", HalfGainPreset());
    const struct
    {
        std::vector<std::string> words;
        const char* said;
    } cases[] = {
        {{"--save-preset", "no/such/saved.xml"}, "cannot save the preset no/such/saved.xml: No such file or directory"},
        {{"--gui-png", "no/such/window.png"}, "cannot write the picture no/such/window.png: No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        scratch.Write("out.wav", "the old render");
        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"input.wav", "out.wav", "preset.xml"});
        const CRun run = RunHost(words, scratch.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Says(run.err, c.said)) << run.err;
        EXPECT_FALSE(Says(run.out, "render:")) << "refused before rendering: " << run.out;
        EXPECT_EQ(HostTest::ReadText(scratch.File("out.wav")), "the old render");
        EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "out.wav", "preset.xml"}));
    }
}

// A preset whose save fails as it is written (the disk full) leaves the render written.
TEST(HostProgram, APresetThatCannotBeSavedLeavesTheRenderWritten)
{
    CScratch scratch;
    std::string error;
    const CAudioBuffer input = Ramp(2, 0.01);
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), input, error)) << error;
    scratch.Write("preset.xml", HalfGainPreset());
    // Room for the short render, not for the preset.
    constexpr rlim_t kRoom = 12000;
    const CRun run = RunHost({"--check", "--max-tail", "0", "--save-preset", "saved.xml", "input.wav", "out.wav",
                              "preset.xml"},
                             scratch.Path(), kRoom);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Says(run.err, "cannot save the preset saved.xml: File too large (the render was written)")) << run.err;
    EXPECT_TRUE(Says(run.out, "output: out.wav, 2 channels")) << run.out;
    EXPECT_TRUE(
        Says(run.out, "second insert, restored from the chunk: state compares equal; render identical"))
        << "--check runs the demo's checks: " << run.out;
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("out.wav").c_str(), output, error)) << error;
    EXPECT_FLOAT_EQ(output.channels[1][100], 0.5f * input.channels[1][100]);
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"input.wav", "out.wav", "preset.xml"}))
        << "no preset, nor what was written of it";
}

TEST(HostProgram, ListsASlotsParametersAndReadsATruncatedFile)
{
    CScratch scratch;
    scratch.Write("preset.xml", HalfGainPreset());
    const CRun slot = RunHost({"--params", "0", "preset.xml"}, scratch.Path());
    EXPECT_EQ(slot.status, 0) << slot.err;
    EXPECT_TRUE(Says(slot.out, "slot 0 (first column, row 1): Fixture Effect, 3 parameters")) << slot.out;
    EXPECT_TRUE(Says(slot.out, "  key  name                     value      shown as\n"
                               "  p0   Gain                     0.25       x0.50 x\n"))
        << slot.out;
    const CRun chain = RunHost({"--params", "chain", "preset.xml"}, scratch.Path());
    EXPECT_EQ(chain.status, 0) << chain.err;
    EXPECT_TRUE(Says(chain.out, "  key  name                     value\n")) << chain.out;
    EXPECT_TRUE(Says(chain.out, "  p1   Columns                  1\n")) << chain.out;
    EXPECT_FALSE(Says(chain.out, "OUT:")) << "meters are no preset keys";
    const CRun empty = RunHost({"--params", "5", "preset.xml"}, scratch.Path());
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(Says(empty.err, "slot 5 (first column, row 6) holds no plug-in")) << empty.err;

    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.1), error)) << error;
    std::filesystem::resize_file(scratch.File("input.wav"),
                                 std::filesystem::file_size(scratch.File("input.wav")) - 800);
    const CRun cut = RunHost({"input.wav", "out.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(
        Says(cut.err, "input.wav is truncated: its header announces 4800 frames, the file holds 4700"))
        << cut.err;
}


// The PNG header's size, or (0, 0) for a file that is not a PNG.
std::pair<int, int> PictureSize(const std::string& bytes)
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare(0, signature.size(), signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto word = [&](std::size_t at)
    {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

// The pixels of the picture in the green of a lit level meter (a running slot's mark is green too,
// but small).
int LitMeterPixels(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    int lit = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, data + y * stride + 4 * x, sizeof(pixel));
                const unsigned red = (pixel >> 16) & 0xFF;
                const unsigned green = (pixel >> 8) & 0xFF;
                const unsigned blue = pixel & 0xFF;
                lit += green > 150 && red < 100 && blue < 128 ? 1 : 0;
            }
    }
    cairo_surface_destroy(surface);
    return lit;
}

TEST(HostProgram, OpensTheInsertsViewAsTheHostDoesAndWritesItsPicture)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.2), error)) << error;
    scratch.Write("preset.xml", HalfGainPreset());
    const CRun run = RunHost({"--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"}, scratch.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run.out, "skin: loaded with no error and no warning")) << run.out;
    const auto [width, height] = PictureSize(HostTest::ReadText(scratch.File("window.png")));
    EXPECT_GT(width, 600);
    EXPECT_GT(height, 300);
    EXPECT_TRUE(Says(run.out, "the insert's window, " + std::to_string(width) + " x " + std::to_string(height)))
        << run.out;
    // The meters show the signal: the render outruns the window's timers, which are served first.
    EXPECT_GT(LitMeterPixels(scratch.File("window.png")), 1000);
    // The render is the one the plain run gives: the view changes nothing of the sound.
    CAudioBuffer output;
    ASSERT_TRUE(ReadSoundFile(scratch.File("output.wav").c_str(), output, error)) << error;
    ASSERT_GE(output.GetFrameCount(), 480);
    EXPECT_FLOAT_EQ(output.channels[0][240], 0.5f * 0.5f * 240.0f / 480.0f);
}

} // namespace
