// Sound files as the host streams them: the output written through a temporary file and put in
// place only whole, an unwritable place known before anything is written, a truncated WAV read
// with a warning; and the levels and comparisons of renders holding NaN or infinities.

#include "host/SoundFile.h"
#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::CScratch;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Streams a buffer into a writer in pieces of `piece` frames.
bool WriteInPieces(CSoundFileWriter& writer, const CAudioBuffer& audio, int piece)
{
    for (int done = 0; done < audio.GetFrameCount(); done += piece)
    {
        const int frames = std::min(piece, audio.GetFrameCount() - done);
        std::vector<const float*> channels;
        for (const auto& channel : audio.channels)
            channels.push_back(channel.data() + done);
        if (!writer.Write(channels.data(), audio.GetChannelCount(), frames))
            return false;
    }
    return true;
}

TEST(SoundFileWriter, PutsTheFileInPlaceOnlyWhole)
{
    CScratch scratch;
    const std::string path = scratch.Write("render.wav", "the old render");
    chmod(path.c_str(), 0640);
    const CAudioBuffer signal = MakeTestSignal(44100.0, 0.5);
    std::string error;
    {
        // Abandoned half way: the old file stays, and nothing else is left.
        CSoundFileWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), 2, 44100.0, error)) << error;
        EXPECT_EQ(scratch.Names().size(), 2u) << "the temporary file sits beside the output";
        CAudioBuffer half = signal;
        for (auto& channel : half.channels)
            channel.resize(channel.size() / 2);
        ASSERT_TRUE(WriteInPieces(writer, half, 1000));
        EXPECT_EQ(HostTest::ReadText(path), "the old render");
    }
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"render.wav"});
    EXPECT_EQ(HostTest::ReadText(path), "the old render");

    CSoundFileWriter writer;
    ASSERT_TRUE(writer.Create(path.c_str(), 2, 44100.0, error)) << error;
    ASSERT_TRUE(WriteInPieces(writer, signal, 777));
    ASSERT_TRUE(writer.Commit(error)) << error;
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"render.wav"});
    struct stat status
    {
    };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
    CAudioBuffer read;
    ASSERT_TRUE(ReadSoundFile(path.c_str(), read, error)) << error;
    EXPECT_EQ(read.channels, signal.channels);
    EXPECT_EQ(read.sampleRate, 44100.0);
}

TEST(SoundFileWriter, AnUnwritablePlaceIsKnownBeforeAnythingIsWritten)
{
    CScratch scratch;
    std::filesystem::create_directory(scratch.File("folder"));
    struct SCase
    {
        std::string path;
        const char* said;
    };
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
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"folder"});
}

TEST(SoundFileReader, ReadsATruncatedWaveAsFarAsItGoesWithAWarning)
{
    CScratch scratch;
    const std::string path = scratch.File("cut.wav");
    const CAudioBuffer signal = MakeTestSignal(48000.0, 0.25);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(path.c_str(), signal, error)) << error;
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
    ASSERT_EQ(read.GetFrameCount(), signal.GetFrameCount() - 1000);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(read.channels[c].begin(), read.channels[c].end(), signal.channels[c].begin()))
            << c;

    // Streaming from the start again reads the same.
    std::vector<float> left(300), right(300);
    float* channels[] = {left.data(), right.data()};
    ASSERT_EQ(reader.Read(channels, 300), 300);
    ASSERT_TRUE(reader.Rewind());
    ASSERT_EQ(reader.Read(channels, 300), 300);
    EXPECT_EQ(left[299], signal.channels[0][299]);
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
        CRenderComparison comparison;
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
    EXPECT_EQ(levels.peak, 0.5f);
    EXPECT_EQ(levels.nonFinite, 3);
    EXPECT_EQ(levels.samples, 6);

    // Every sample NaN: no peak, and no claim of silence either.
    const std::vector<float> noise = {kNaN, kNaN};
    const float* only[] = {noise.data()};
    CSignalLevels none;
    none.Add(only, 1, 2);
    EXPECT_EQ(none.peak, 0.0f);
    EXPECT_EQ(none.nonFinite, 2);
}

TEST(ComparingSink, ComparesWithTheReferenceAsItGoes)
{
    CAudioBuffer reference;
    reference.Resize(2, 6);
    reference.channels[0] = {0.0f, 0.5f, kNaN, 0.0f, 0.0f, 0.0f};
    CAudioBuffer written = reference;
    written.channels[0][1] = 0.25f;
    written.channels[1].resize(4);
    written.channels[0].resize(4);
    CBufferSource source(reference);
    CComparingSink sink(source, 2);
    const float* channels[] = {written.channels[0].data(), written.channels[1].data()};
    sink.Write(channels, 2, 4);
    sink.Finish();
    const CRenderComparison& comparison = sink.GetComparison();
    EXPECT_EQ(comparison.differing, 1);
    EXPECT_EQ(comparison.largest, 0.25);
    EXPECT_EQ(comparison.unmatched, 4) << "two frames of two channels the render lacked";
    EXPECT_EQ(sink.GetLevels().nonFinite, 1);
}

} // namespace
