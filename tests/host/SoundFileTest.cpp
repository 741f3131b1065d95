// Sound files as the host streams them: the output written through a temporary file and put in
// place only whole, an unwritable place known before anything is written, a truncated WAV read
// with a warning, a WAV read from a pipe; and the levels and comparisons of renders holding NaN
// or infinities.

#include "host/SoundFile.h"
#include "HostTestSettings.h"
#include "support/NoUnnamedTemporaryFiles.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CScratch;

// A NaN is unequal even to itself, so a plain comparison of samples would count two equal renders
// holding one as different; the comparison cases further down depend on this.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Streams a buffer into a writer in pieces of `piece` frames.
bool WriteInPieces(CSoundFileWriter& writer, const CAudioBuffer& audio, int piece)
{
    // The last piece is shorter when the length is no multiple of `piece`: 100 frames in pieces of
    // 60 go out as 60 and 40. `piece` must be above zero, or `done` never advances.
    for (int done = 0; done < audio.GetFrameCount(); done += piece)
    {
        const int frames = std::min(piece, audio.GetFrameCount() - done);
        std::vector<const float*> channels;
        for (const auto& channel : audio.channels)
            channels.push_back(channel.data() + done);
        // Stops at the first piece the writer refuses. Nothing is committed here, so a caller that
        // wants the file must still call Commit.
        if (!writer.Write(channels.data(), audio.GetChannelCount(), frames))
            return false;
    }
    return true;
}

// Runs `body` as on a file system without O_TMPFILE, where the writer's temporary file is named,
// beside the output: in a child process, since the system call filter that makes it so stays with
// the process. A failure in the child fails the test.
void WithNamedTemporaries(const std::function<void()>& body)
{
    // In this style the child starts the test program afresh and runs the same test from its
    // beginning up to the statement below, so whatever a test does before calling this function
    // happens in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status alone carries the result back: 0 when the body ran without a failure, 1 when
    // a check in it failed, 2 when the filter could not be set up. An ASSERT that fails inside
    // `body` only returns from `body`, which is why HasFailure is asked afterwards.
    EXPECT_EXIT(
        {
            if (!TessellarTest::RefuseUnnamedTemporaryFiles())
            {
                std::fprintf(stderr, "no system call filter here\n");
                // A system that cannot install the filter fails the test rather than skipping it,
                // since only status 0 is accepted.
                std::exit(2);
            }
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Runs the same sequence for both kinds of temporary file: a writer dropped without Commit, then
// one that commits over the same old file.
TEST(SoundFileWriter, PutsTheFileInPlaceOnlyWhole)
{
    // `named` changes only the number of directory entries expected while a writer is open: two
    // with a named temporary file, one without. An ASSERT that fails here leaves the lambda, not
    // the test.
    const auto check = [](bool named)
    {
        CScratch scratch;
        const std::string path = scratch.Write("render.wav", "the old render");
        // Neither 0600 nor 0644, the usual modes of temporary and newly made files, so finding
        // 0640 after the commit shows that it was taken over from the old file.
        chmod(path.c_str(), 0640);
        const CAudioBuffer signal = MakeTestSignal(44100.0, 0.5);
        std::string error;
        {
            // Abandoned half way: the old file stays, and nothing else is left.
            CSoundFileWriter writer;
            // The writer lives only to the end of this block; being destroyed without a Commit is
            // what abandons the render.
            ASSERT_TRUE(writer.Create(path.c_str(), 2, 44100.0, error)) << error;
            EXPECT_EQ(scratch.Names().size(), named ? 2u : 1u)
                << "a named temporary file sits beside the output, an unnamed one has no name yet";
            CAudioBuffer half = signal;
            for (auto& channel : half.channels)
                channel.resize(channel.size() / 2);
            ASSERT_TRUE(WriteInPieces(writer, half, 1000));
            // Read while the writer is still open, so this covers the time during a render; the
            // same check after the block covers what its destruction leaves behind.
            EXPECT_EQ(HostTest::ReadText(path), "the old render");
        }
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"render.wav"});
        EXPECT_EQ(HostTest::ReadText(path), "the old render");

        CSoundFileWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), 2, 44100.0, error)) << error;
        // Pieces of another size than before, so the samples read back must not depend on where
        // the pieces were divided.
        ASSERT_TRUE(WriteInPieces(writer, signal, 777));
        ASSERT_TRUE(writer.Commit(error)) << error;
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"render.wav"});
        struct stat status
        {
        };
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also holds, leaving the permissions
        // alone.
        EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
        CAudioBuffer read;
        ASSERT_TRUE(ReadSoundFile(path.c_str(), read, error)) << error;
        // Exact equality is right here: the samples are stored as 32-bit floats, so nothing is
        // rounded on the way out or back.
        EXPECT_EQ(read.channels, signal.channels);
        EXPECT_EQ(read.sampleRate, 44100.0);
    };
    // The plain run expects the scratch folder's file system to offer unnamed temporary files. It
    // stays outside the child's filter, which could not be taken off again.
    check(false);
    WithNamedTemporaries([&] { check(true); });
}

// A leftover is removed only when its name is the output's name, the tag and six letters or
// digits, it is a regular file, and no living writer holds it. Each file laid out below breaks one
// of these conditions, except the stale one.
TEST(SoundFileWriter, RemovesOnlyTheTemporaryFilesOfWritersThatAreGone)
{
    WithNamedTemporaries(
        []
        {
            CScratch scratch;
            scratch.Write("render.wav", "the old render");
            // A writer at work on the same output holds its file.
            CSoundFileWriter working;
            std::string error;
            // `working` stays open to the end of the body, so its temporary file has the right
            // name and the right kind, and only being held keeps it from removal.
            ASSERT_TRUE(working.Create(scratch.File("render.wav").c_str(), 2, 48000.0, error)) << error;
            std::vector<std::string> kept = scratch.Names();
            // Two names, the output and the file of `working`, also confirm that temporary files
            // really are named in this child.
            ASSERT_EQ(kept.size(), 2u);
            // What a killed writer leaves, and what is not one's own to remove.
            const std::string stale = scratch.Write("render.wav.tessellar-Ab12Cd", "RIFF, cut short");
            // These miss the pattern in turn by four characters instead of six, by seven, by the
            // absent tag, by a dot among the six, and by belonging to another output.
            for (const char* name : {"render.wav.tessellar-Ab12", "render.wav.tessellar-Ab12Cd3", "render.wav.Ab12Cd",
                                     "render.wav.tessellar-Ab.2Cd", "other.wav.tessellar-Ab12Cd"})
                kept.push_back(HostTest::CScratch::NameOf(scratch.Write(name, "someone else's")));
            // "Folder" and "Linked" have six letters each, so these two names fit the pattern and
            // only the kind of entry keeps them.
            std::filesystem::create_directory(scratch.File("render.wav.tessellar-Folder"));
            std::filesystem::create_symlink("render.wav", scratch.File("render.wav.tessellar-Linked"));
            kept.push_back("render.wav.tessellar-Folder");
            kept.push_back("render.wav.tessellar-Linked");
            std::sort(kept.begin(), kept.end());

            CSoundFileWriter writer;
            ASSERT_TRUE(writer.Create(scratch.File("render.wav").c_str(), 2, 48000.0, error)) << error;
            // Compared as a whole list, so removing one file too many fails here as well as
            // removing none.
            EXPECT_EQ(writer.GetRemovedLeftovers(), std::vector<std::string>{stale});
            std::vector<std::string> names = scratch.Names();
            // Nine names are kept: the first two, five odd names, the folder and the link. With
            // the new writer's file that makes ten; a stale file still there would make eleven.
            ASSERT_EQ(names.size(), kept.size() + 1) << "the new writer's own file";
            // The count alone could hide one file lost and another gained, so each name is looked
            // for.
            for (const std::string& name : kept)
                EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is kept";
            EXPECT_EQ(HostTest::ReadText(scratch.File("render.wav")), "the old render");
        });
}

// The output is reached through two links in a row. The writer has to settle on the file at the
// end of the chain, because renaming a finished file onto a link's own name would replace the
// link.
TEST(SoundFileWriter, WritesThroughSymbolicLinksAndRefusesThoseLeadingNowhere)
{
    CScratch scratch;
    std::filesystem::create_directory(scratch.File("renders"));
    scratch.Write("renders/take.wav", "the old render");
    // A relative target is read from the folder the link lies in, not from the working directory,
    // so the writer has to resolve it that way too.
    std::filesystem::create_symlink("renders/take.wav", scratch.File("take.wav"));
    std::filesystem::create_symlink(scratch.File("take.wav"), scratch.File("latest.wav"));
    const CAudioBuffer signal = MakeTestSignal(48000.0, 0.1);
    std::string error;
    CSoundFileWriter writer;
    ASSERT_TRUE(writer.Create(scratch.File("latest.wav").c_str(), 2, 48000.0, error)) << error;
    EXPECT_EQ(writer.GetTarget(), scratch.File("renders/take.wav"));
    ASSERT_TRUE(WriteInPieces(writer, signal, 1000));
    ASSERT_TRUE(writer.Commit(error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("latest.wav")));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("take.wav")));
    CAudioBuffer read;
    ASSERT_TRUE(ReadSoundFile(scratch.File("renders/take.wav").c_str(), read, error)) << error;
    EXPECT_EQ(read.channels, signal.channels);
    // Lists the top folder only: both links and the folder are there, and no temporary file was
    // left beside the links.
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"latest.wav", "renders", "take.wav"}));

    std::filesystem::create_symlink("renders/none.wav", scratch.File("dangling.wav"));
    // This link names itself, so following it never arrives at a file.
    std::filesystem::create_symlink("loop.wav", scratch.File("loop.wav"));
    const struct
    {
        const char* name;
        const char* said;
    } refused[] = {{"dangling.wav", "which does not exist"}, {"loop.wav", "round in a loop"}};
    for (const auto& c : refused)
    {
        CSoundFileWriter refusing;
        EXPECT_FALSE(refusing.Create(scratch.File(c.name).c_str(), 2, 48000.0, error)) << c.name;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    // Opening a dangling link for creation would make the file it points to, so the refusal has to
    // come before such an open.
    EXPECT_FALSE(std::filesystem::exists(scratch.File("renders/none.wav")));
}

// The bytes of the first chunk of a RIFF file with that id ("" when none).
std::string FindChunk(const std::string& file, const char* id)
{
    // The first 12 bytes are the RIFF id, its size and the form type; chunks follow, each with an
    // id and a size of four bytes. The condition makes sure those eight bytes are there before
    // they are read.
    for (std::size_t at = 12; at + 8 <= file.size();)
    {
        // Sizes are stored lowest byte first. The casts matter where char is signed: a byte of
        // 0x80 or more would otherwise spread ones over the higher bits.
        const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 4]) |
                                                     static_cast<unsigned char>(file[at + 5]) << 8 |
                                                     static_cast<unsigned char>(file[at + 6]) << 16 |
                                                     static_cast<unsigned char>(file[at + 7]) << 24);
        if (file.compare(at, 4, id) == 0)
            return file.substr(at + 8, size);
        // A chunk of odd size is followed by a padding byte its size does not count. A format
        // chunk of 18 bytes at 12 puts the next chunk at 12 + 8 + 18 = 38; one of 17 bytes would
        // put it there too.
        at += 8 + size + (size & 1u);
    }
    return "";
}

// Reads `count` bytes at `at` as a number stored lowest byte first, going from the last byte to
// the first: 80 BB 00 00 gives 0xBB80, which is 48000. `count` may be at most 4, and the caller
// must know that the bytes exist, since the index is not checked.
std::uint32_t Word(const std::string& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The ids of a RIFF file's chunks, in order.
std::vector<std::string> ChunkIds(const std::string& file)
{
    std::vector<std::string> ids;
    for (std::size_t at = 12; at + 8 <= file.size();)
    {
        const std::uint32_t size = Word(file, at + 4, 4);
        ids.push_back(file.substr(at, 4));
        // The same step as in FindChunk, padding included; a wrong step would read sample data as
        // chunk ids.
        at += 8 + size + (size & 1u);
    }
    return ids;
}

// As common tools write float files: mono and stereo on their usual speakers in the plain float
// format (format tag 3, an extension of 0 bytes), anything else WAVE_FORMAT_EXTENSIBLE with its
// speaker mask (none for positions a mask cannot say in their order, or Ambisonic channels); a
// fact chunk with the frame count, and no other chunk (no PEAK chunk with the time it was made).
TEST(SoundFileWriter, WritesTheHeaderOtherToolsExpect)
{
    CScratch scratch;
    constexpr int L = SF_CHANNEL_MAP_LEFT;
    constexpr int R = SF_CHANNEL_MAP_RIGHT;
    constexpr int C = SF_CHANNEL_MAP_CENTER;
    constexpr int LFE = SF_CHANNEL_MAP_LFE;
    struct SCase
    {
        int channels;
        bool extensible;
        std::uint32_t mask;
        CChannelLayout layout;
    };
    // In the mask left is 1, right 2, centre 4 and LFE 8, so centre with LFE gives 0xC; four
    // channels by default add the two back speakers, 0x10 and 0x20, to left and right for 0x33. An
    // empty layout asks for the usual speakers of the channel count, which nine channels do not
    // have.
    const SCase cases[] = {
        {1, false, 0, {}},
        {2, false, 0, {}},
        {1, false, 0, {{SF_CHANNEL_MAP_MONO}, false}},
        {2, false, 0, {{L, R}, false}},
        {3, true, 0x7, {}},
        {4, true, 0x33, {}},
        {5, true, 0x37, {}},
        {6, true, 0x3F, {}},
        {7, true, 0x70F, {}},
        {8, true, 0x63F, {}},
        {9, true, 0x0, {}},
        // An input's own positions are kept: a left channel alone, centre and LFE, and left,
        // right, centre and LFE; right before left is no order a mask can say.
        {1, true, 0x1, {{L}, false}},
        {2, true, 0xC, {{C, LFE}, false}},
        {4, true, 0xF, {{L, R, C, LFE}, false}},
        {2, true, 0x0, {{R, L}, false}},
        // Two channels on one speaker, by one name or two: a mask has one bit for it, and would
        // leave the second channel without a speaker.
        {2, true, 0x0, {{L, L}, false}},
        {2, true, 0x0, {{L, SF_CHANNEL_MAP_FRONT_LEFT}, false}},
        {3, true, 0x0, {{L, SF_CHANNEL_MAP_MONO, C}, false}},
        {4, true, 0x0, {{}, true}},
        {2, true, 0x0, {{}, true}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, mask " + std::to_string(c.mask));
        const std::string path = scratch.File("layout.wav");
        CAudioBuffer audio;
        audio.sampleRate = 48000.0;
        audio.Resize(c.channels, 100);
        // One sample other than zero, in the first channel alone, so swapped channels or shifted
        // frames show when the file is read back.
        audio.channels[0][7] = 0.5f;
        std::string error;
        {
            CSoundFileWriter writer;
            ASSERT_TRUE(writer.Create(path.c_str(), c.channels, 48000.0, error, c.layout)) << error;
            // Written as 60 and 40 frames, so the sizes and the frame count in the header must
            // cover all the pieces and not just one.
            ASSERT_TRUE(WriteInPieces(writer, audio, 60));
            ASSERT_TRUE(writer.Commit(error)) << error;
        }
        const std::string file = HostTest::ReadText(path);
        EXPECT_EQ(ChunkIds(file), (std::vector<std::string>{"fmt ", "fact", "data"}));
        // The RIFF size leaves out its own id and size field, eight bytes. Plain mono takes 12 +
        // 26 + 12 + 8 + 400 = 458 bytes in all, and the field says 450.
        EXPECT_EQ(Word(file, 4, 4), file.size() - 8) << "the RIFF size";
        const std::string format = FindChunk(file, "fmt ");
        ASSERT_EQ(format.size(), c.extensible ? 42u : 18u);
        // The extensible tag does not tell the sample type; the first two bytes of the sub-format
        // do, and hold the same 3 that the plain float header has as its tag.
        EXPECT_EQ(Word(format, 0, 2), c.extensible ? 0xFFFEu : 3u);
        EXPECT_EQ(Word(format, 2, 2), static_cast<std::uint32_t>(c.channels));
        EXPECT_EQ(Word(format, 4, 4), 48000u);
        // For two channels this is 384000 bytes a second, and a frame takes 8 bytes.
        EXPECT_EQ(Word(format, 8, 4), 48000u * 4u * static_cast<std::uint32_t>(c.channels)) << "bytes a second";
        EXPECT_EQ(Word(format, 12, 2), 4u * static_cast<std::uint32_t>(c.channels)) << "bytes a frame";
        EXPECT_EQ(Word(format, 14, 2), 32u) << "bits per sample";
        EXPECT_EQ(Word(format, 16, 2), format.size() - 18) << "the extension's size";
        if (c.extensible)
        {
            EXPECT_EQ(Word(format, 18, 2), 32u) << "valid bits";
            EXPECT_EQ(Word(format, 20, 4), c.mask);
            EXPECT_EQ(Word(format, 24, 2), 3u) << "a float sub-format";
            EXPECT_EQ(Word(format, 40, 2), 0u);
        }
        const std::string fact = FindChunk(file, "fact");
        ASSERT_EQ(fact.size(), 4u);
        // Counts frames, not samples: 100 whatever the number of channels.
        EXPECT_EQ(Word(fact, 0, 4), 100u);
        EXPECT_EQ(FindChunk(file, "data").size(), 100u * 4u * static_cast<std::size_t>(c.channels));

        // Read back as it was written, samples and positions.
        CSoundFileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str(), error)) << error;
        EXPECT_EQ(reader.GetWarning(), "");
        EXPECT_EQ(reader.GetChannelLayout().ambisonic, c.layout.ambisonic);
        // Positions can come back only when the mask held them, and there is something to compare
        // only when the case asked for some.
        if (c.mask != 0 && !c.layout.positions.empty())
        {
            EXPECT_EQ(reader.GetChannelLayout().positions, c.layout.positions);
        }
        CAudioBuffer back;
        ASSERT_TRUE(ReadSoundFile(path.c_str(), back, error)) << error;
        EXPECT_EQ(back.channels, audio.channels);
    }
}

// Damages one field at a time in a header that is otherwise valid, so the message has to come from
// that field.
TEST(SoundFileReader, SaysWhyAHeaderCannotBeRead)
{
    CScratch scratch;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("good.wav").c_str(), MakeTestSignal(48000.0, 0.01), error)) << error;
    const std::string good = HostTest::ReadText(scratch.File("good.wav"));
    const std::string format = FindChunk(good, "fmt ");
    // Finds the format chunk's content by its own bytes; the offsets of the cases count from
    // there, past the chunk's id and size.
    const std::size_t at = good.find(format);
    struct SCase
    {
        std::size_t offset; // within the format chunk
        int bytes;
        const char* said;
    };
    // The sample rate lies in bytes 4 to 7 of the format chunk and the channel count in bytes 2
    // and 3, where the header test above reads them.
    const SCase cases[] = {
        {4, 4, "its header gives a sample rate of 0 Hz"},
        {2, 2, "its header gives 0 channels"},
    };
    for (const SCase& c : cases)
    {
        std::string bad = good;
        // Overwrites with as many zero bytes as it takes out, so no later chunk moves and the
        // sizes stay true.
        bad.replace(at + c.offset, static_cast<std::size_t>(c.bytes), static_cast<std::size_t>(c.bytes), '\0');
        const std::string path = scratch.Write("bad.wav", bad);
        CSoundFileReader reader;
        EXPECT_FALSE(reader.Open(path.c_str(), error));
        EXPECT_EQ(error, "cannot read " + path + ": " + c.said);
    }
}

// Create itself has to fail, before a single frame is rendered into the writer, and its message
// has to carry both the reason and the path as it was given.
TEST(SoundFileWriter, AnUnwritablePlaceIsKnownBeforeAnythingIsWritten)
{
    CScratch scratch;
    std::filesystem::create_directory(scratch.File("folder"));
    struct SCase
    {
        std::string path;
        const char* said;
    };
    // A missing parent folder, a folder in the output's place, and a device. Putting a finished
    // file in place over a device would replace the device's entry, so it is refused like the
    // folder.
    const SCase cases[] = {
        {scratch.File("no/such/folder.wav"), "No such file or directory"},
        {scratch.File("folder"), "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const SCase& c : cases)
    {
        CSoundFileWriter writer;
        std::string error;
        EXPECT_FALSE(writer.Create(c.path.c_str(), 2, 48000.0, error)) << c.path;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // The refused writers left no temporary file behind.
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"folder"});
}

TEST(SoundFileReader, ReadsATruncatedWaveAsFarAsItGoesWithAWarning)
{
    CScratch scratch;
    const std::string path = scratch.File("cut.wav");
    const CAudioBuffer signal = MakeTestSignal(48000.0, 0.25);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(path.c_str(), signal, error)) << error;
    // Reading the complete file first without a warning shows that the later warning comes from
    // the cut alone.
    CSoundFileReader whole;
    ASSERT_TRUE(whole.Open(path.c_str(), error)) << error;
    EXPECT_TRUE(whole.GetWarning().empty()) << whole.GetWarning();

    // A thousand frames of two floats cut from the end.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1000 * 8);
    CSoundFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str(), error)) << error;
    EXPECT_NE(reader.GetWarning().find("truncated"), std::string::npos) << reader.GetWarning();
    EXPECT_NE(reader.GetWarning().find(std::to_string(signal.GetFrameCount())), std::string::npos)
        << "says how much the header announces: " << reader.GetWarning();
    CAudioBuffer read;
    ASSERT_TRUE(ReadSoundFile(path.c_str(), read, error)) << error;
    // Also guards the comparison below, which walks as many samples of the signal as were read and
    // relies on the signal having at least that many.
    ASSERT_EQ(read.GetFrameCount(), signal.GetFrameCount() - 1000);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(read.channels[c].begin(), read.channels[c].end(), signal.channels[c].begin()))
            << c;

    // Streaming from the start again reads the same.
    std::vector<float> left(300), right(300);
    float* channels[] = {left.data(), right.data()};
    ASSERT_EQ(reader.Read(channels, 300), 300);
    // Both reads fill the same buffers. Without a working Rewind the second would bring frames 300
    // to 599, and left[299] would hold frame 599 instead of 299.
    ASSERT_TRUE(reader.Rewind());
    ASSERT_EQ(reader.Read(channels, 300), 300);
    EXPECT_EQ(left[299], signal.channels[0][299]);
}

// The length has to come from the bytes actually present when the size fields say nothing useful,
// yet a data chunk that really is empty must not turn what follows it into samples.
TEST(SoundFileReader, ReadsAWaveWhoseDataChunkGivesNoLengthToItsEnd)
{
    CScratch scratch;
    const CAudioBuffer signal = MakeTestSignal(48000.0, 0.25);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("whole.wav").c_str(), signal, error)) << error;
    const std::string whole = HostTest::ReadText(scratch.File("whole.wav"));
    // The position of the data chunk's size, right after its four-letter id; the format and fact
    // chunks before it do not contain that word.
    const std::size_t dataSize = whole.find("data") + 4;
    // What writers that could not come back to the header leave in its sizes.
    struct SCase
    {
        const char* name;
        char sizeByte; // each byte of the sizes
        bool riffToo;  // the RIFF chunk's size as well as the data chunk's
    };
    const SCase cases[] = {
        {"data 0", '\0', false},
        {"data and RIFF 0", '\0', true},
        {"data and RIFF all ones", '\xFF', true},
    };
    for (const SCase& c : cases)
    {
        std::string bytes = whole;
        // The same byte four times makes the size 0 or 0xFFFFFFFF, whichever order the bytes are
        // read in.
        bytes.replace(dataSize, 4, 4, c.sizeByte);
        if (c.riffToo)
            bytes.replace(4, 4, 4, c.sizeByte);
        const std::string path = scratch.Write("unsized.wav", bytes);
        CSoundFileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str(), error)) << c.name << ": " << error;
        EXPECT_EQ(reader.GetFrameCount(), signal.GetFrameCount()) << c.name;
        CAudioBuffer read;
        ASSERT_TRUE(ReadSoundFile(path.c_str(), read, error)) << c.name << ": " << error;
        ASSERT_EQ(read.GetFrameCount(), signal.GetFrameCount()) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(
                std::equal(read.channels[ch].begin(), read.channels[ch].end(), signal.channels[ch].begin()))
                << c.name << ", channel " << ch;
        // From the start again, as the checks read it.
        std::vector<float> left(300), right(300);
        float* channels[] = {left.data(), right.data()};
        ASSERT_EQ(reader.Read(channels, 300), 300) << c.name;
        // Rewind has to return to the first sample, a place the reader worked out without the help
        // of the header's size.
        ASSERT_TRUE(reader.Rewind()) << c.name;
        ASSERT_EQ(reader.Read(channels, 300), 300) << c.name;
        EXPECT_EQ(right[299], signal.channels[1][299]) << c.name;
    }

    // An empty data chunk with tags after it holds no audio.
    std::string tagged = whole.substr(0, dataSize + 4);
    tagged.replace(dataSize, 4, 4, '\0');
    // The list chunk holds 12 bytes, two ids and a size of zero, and with its own header makes 20.
    // The length is given because the text contains zero bytes, at the first of which the string
    // would otherwise end.
    tagged += std::string("LIST\x0C\0\0\0INFOISFT\0\0\0\0", 20);
    const std::string path = scratch.Write("tagged.wav", tagged);
    CSoundFileReader reader;
    EXPECT_FALSE(reader.Open(path.c_str(), error));
    EXPECT_EQ(error, path + ": holds no audio");
}

// A pipe cannot be sought in and gives each byte once, so header and samples have to be read in a
// single pass.
TEST(SoundFileReader, ReadsAWaveFromAPipeAsItComes)
{
    CScratch scratch;
    const CAudioBuffer signal = MakeTestSignal(48000.0, 0.25);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(scratch.File("whole.wav").c_str(), signal, error)) << error;
    const std::string whole = HostTest::ReadText(scratch.File("whole.wav"));
    struct SCase
    {
        const char* name;
        int framesCut; // from the end of what the writer at the other end writes
    };
    const SCase cases[] = {{"whole", 0}, {"cut short", 5000}};
    for (const SCase& c : cases)
    {
        const std::string pipe = scratch.File(std::string(c.name) + ".pipe");
        // Eight bytes a frame, two floats: 5000 frames take 40000 bytes off the end, while the
        // header still announces them all. The read must succeed with what arrived.
        const std::size_t cut = 8 * static_cast<std::size_t>(c.framesCut);
        HostTest::CPipeFeeder feeder(pipe, whole.substr(0, whole.size() - cut));
        CAudioBuffer read;
        ASSERT_TRUE(ReadSoundFile(pipe.c_str(), read, error)) << c.name << ": " << error;
        // Every frame the pipe brought, in order: none taken from it by another reader.
        ASSERT_EQ(read.GetChannelCount(), 2) << c.name;
        const int held = signal.GetFrameCount() - c.framesCut;
        ASSERT_EQ(read.GetFrameCount(), held) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(
                std::equal(read.channels[ch].begin(), read.channels[ch].end(), signal.channels[ch].begin()))
                << c.name << ", channel " << ch;
    }
}

TEST(RenderComparison, NaNEqualsNaNAndNothingElse)
{
    struct SCase
    {
        const char* name;
        std::vector<float> a;
        std::vector<float> b;
        std::int64_t differing;
        double largest;
    };
    // Subtracting alone cannot settle these cases: infinity minus infinity is NaN, as is anything
    // with a NaN in it. Equal infinities and paired NaNs count as no difference, while a NaN
    // against a number counts as an infinite one. The finite case differs by 0.25 and 0.125, so
    // two samples differ and the largest is 0.25.
    const SCase cases[] = {
        {"equal finite samples", {0.5f, -0.25f}, {0.5f, -0.25f}, 0, 0.0},
        {"NaN against NaN", {kNaN, 0.0f}, {kNaN, 0.0f}, 0, 0.0},
        {"infinities of one sign", {kInfinity, -kInfinity}, {kInfinity, -kInfinity}, 0, 0.0},
        {"finite differences", {0.5f, 0.0f}, {0.25f, 0.125f}, 2, 0.25},
        {"NaN against a number", {kNaN, 0.0f}, {0.0f, 0.0f}, 1, kInfinity},
        {"a number against NaN", {0.0f}, {kNaN}, 1, kInfinity},
        {"infinities of both signs", {kInfinity}, {-kInfinity}, 1, kInfinity},
    };
    for (const SCase& c : cases)
    {
        // The comparison adds up over calls, so each case needs a fresh one.
        CRenderComparison comparison;
        // The length of `a` serves for both, so the two lists of a case must be equally long.
        comparison.Add(c.a.data(), c.b.data(), static_cast<int>(c.a.size()));
        EXPECT_EQ(comparison.differing, c.differing) << c.name;
        EXPECT_EQ(comparison.largest, c.largest) << c.name;
        EXPECT_EQ(comparison.Identical(), c.differing == 0) << c.name;
    }
}

TEST(SignalLevels, CountsWhatIsNotFiniteApartFromThePeak)
{
    const std::vector<float> left = {0.25f, kNaN, -0.5f};
    const std::vector<float> right = {kInfinity, -kInfinity, 0.125f};
    const float* channels[] = {left.data(), right.data()};
    CSignalLevels levels;
    levels.Add(channels, 2, 3);
    // The peak is a magnitude, here that of -0.5. An infinity let into it would hide every finite
    // sample.
    EXPECT_EQ(levels.peak, 0.5f);
    // One NaN on the left and two infinities on the right; they still count among the six samples.
    EXPECT_EQ(levels.nonFinite, 3);
    EXPECT_EQ(levels.samples, 6);

    // Every sample NaN: no peak, and no claim of silence either.
    const std::vector<float> noise = {kNaN, kNaN};
    const float* only[] = {noise.data()};
    CSignalLevels none;
    none.Add(only, 1, 2);
    EXPECT_EQ(none.peak, 0.0f);
    // A peak of 0 is also what silence gives, so this count is what tells the two apart.
    EXPECT_EQ(none.nonFinite, 2);
}

// The render differs from the reference in one sample, shares a NaN with it and ends two frames
// early, so each figure of the comparison has one known cause.
TEST(ComparingSink, ComparesWithTheReferenceAsItGoes)
{
    CAudioBuffer reference;
    reference.Resize(2, 6);
    reference.channels[0] = {0.0f, 0.5f, kNaN, 0.0f, 0.0f, 0.0f};
    CAudioBuffer written = reference;
    written.channels[0][1] = 0.25f;
    // Both channels are cut to four frames, the number handed to Write below; the reference keeps
    // six.
    written.channels[1].resize(4);
    written.channels[0].resize(4);
    CBufferSource source(reference);
    CComparingSink sink(source, 2);
    const float* channels[] = {written.channels[0].data(), written.channels[1].data()};
    sink.Write(channels, 2, 4);
    // What the reference has left over can count as unmatched only once the render is known to
    // have ended, so this comes before the results are read.
    sink.Finish();
    const CRenderComparison& comparison = sink.GetComparison();
    // Only frame 1 of the first channel differs, 0.5 against 0.25; the NaN at frame 2 stands in
    // both and counts as equal.
    EXPECT_EQ(comparison.differing, 1);
    EXPECT_EQ(comparison.largest, 0.25);
    EXPECT_EQ(comparison.unmatched, 4) << "two frames of two channels the render lacked";
    // The levels still count that NaN, though the comparison passes over it.
    EXPECT_EQ(sink.GetLevels().nonFinite, 1);
}

} // namespace
