/*
 * Moves audio between sound files, memory and a generated signal, a block of frames at a time,
 * through sources that are read and sinks that are written. Reading goes through libsndfile, with
 * a small WAV header parser beside it that supplies what libsndfile does not tell: truncation, a
 * missing length, the reason for a refusal. Writing builds 32-bit float WAV files by hand: a
 * header with zero sizes first, then the samples, then the same header again with the final sizes.
 * A writer therefore needs Create, Write and Commit in that order, and a failed Write is reported
 * by Commit. The level and comparison classes at the end keep running totals over the blocks they
 * are given.
 */
#include "host/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace Velto::OfflineHost
{

namespace
{

// Frames moved per libsndfile call at most.
constexpr int kChunkFrames = 4096;
// Both the reader and the writer refuse more channels than this, which also bounds their
// interleaving buffers to 4096 * 64 samples.
constexpr int kMaxChannels = 64;
// Chunks looked at before a WAV file's data chunk, at most.
constexpr int kMaxWaveChunks = 256;

// Does not check for null or for a closed file, so the reader's methods test their handle before
// they come here.
SNDFILE* File(void* file)
{
    return static_cast<SNDFILE*>(file);
}

// Starts at the last byte, so the first one ends up lowest whatever the host's byte order. The
// bytes 44 AC 00 00 give 0, 0, 0xAC and then 0xAC44, which is 44100. At most 4 bytes fit the
// result.
std::uint32_t LittleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// What a RIFF WAVE file's header says, read without libsndfile: its format chunk's fields and its
// data chunk's announced size against the bytes that follow it.
struct CWaveHeader
{
    // The three fields below mean something only when this is set; a file can be a WAVE file and
    // still have no usable format chunk.
    bool hasFormat = false;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t blockAlign = 0;
    bool hasData = false;
    // As announced, not checked against the file; compare it with dataAvailable before relying on
    // it.
    std::uint32_t dataSize = 0;
    // Where the data chunk's size is in the file.
    std::int64_t dataSizeAt = 0;
    // What follows the data chunk's header reads as the header of a chunk that fits in the file.
    bool chunkAfterData = false;
    // Counted from the end of the data chunk's header to the end of the file, so it includes any
    // chunks that follow the samples.
    std::int64_t dataAvailable = 0;
};

// False for a file that is not a RIFF WAVE file, and for anything but a regular file: a second
// reader of a pipe would take audio from the one libsndfile reads (or, once its writer is gone,
// wait for another), and its length is not known.
bool ReadWaveHeader(const char* path, CWaveHeader& header)
{
    // O_NONBLOCK keeps the open itself from waiting when the path is a pipe without a writer; the
    // check for a regular file can only come after it.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat info
    {
    };
    std::FILE* file = nullptr;
    // fdopen comes last because the stream owns the descriptor once it succeeds. In this branch it
    // has not, so the descriptor is closed directly; further down fclose closes both.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        (file = fdopen(descriptor, "rb")) == nullptr)
    {
        close(descriptor);
        return false;
    }
    unsigned char riff[12];
    bool wave = false;
    if (std::fread(riff, 1, sizeof(riff), file) == sizeof(riff) &&
        std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0)
    {
        wave = true;
        const auto fileSize = static_cast<std::int64_t>(info.st_size);
        std::int64_t position = 12;
        // A chunk is looked at only if its 8-byte header fits in the file. The limit on the count
        // ends the walk early in a file made of very many tiny chunks.
        for (int chunk = 0; chunk < kMaxWaveChunks && position + 8 <= fileSize; ++chunk)
        {
            unsigned char chunkHeader[8];
            // Seeks for each chunk, since reading a format chunk's fields leaves the stream in the
            // middle of that chunk.
            if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0 ||
                std::fread(chunkHeader, 1, sizeof(chunkHeader), file) != sizeof(chunkHeader))
                break;
            const std::uint32_t size = LittleEndian(chunkHeader + 4, 4);
            // A format chunk under 16 bytes does not hold the fields read here, so it is stepped
            // over like an unknown chunk and hasFormat stays false.
            if (std::memcmp(chunkHeader, "fmt ", 4) == 0 && size >= 16)
            {
                unsigned char format[16];
                if (std::fread(format, 1, sizeof(format), file) != sizeof(format))
                    break;
                header.hasFormat = true;
                // Offsets within the format chunk: 2 for the channel count, 4 for the sample rate,
                // 12 for the bytes per frame.
                header.channels = LittleEndian(format + 2, 2);
                header.sampleRate = LittleEndian(format + 4, 4);
                header.blockAlign = LittleEndian(format + 12, 2);
            }
            else if (std::memcmp(chunkHeader, "data", 4) == 0)
            {
                header.hasData = true;
                header.dataSize = size;
                header.dataSizeAt = position + 4;
                // With the data chunk at 36 in a file of 1044 bytes, 1044 - 36 - 8 leaves 1000
                // bytes.
                header.dataAvailable = fileSize - position - 8;
                // An empty data chunk may be followed by others (a LIST chunk of tags).
                unsigned char next[8];
                // Takes the next 8 bytes as a chunk header if they start with four printable
                // characters and a size that fits: with 34 bytes available, a LIST chunk of up to
                // 26 bytes does. This has a meaning only when the data size is 0; otherwise these
                // bytes are samples. Open uses it to tell a chunk that is really empty from one
                // whose length was not filled in.
                header.chunkAfterData =
                    std::fread(next, 1, sizeof(next), file) == sizeof(next) &&
                    std::all_of(next, next + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; }) &&
                    LittleEndian(next + 4, 4) <= header.dataAvailable - 8;
                // The walk ends at the first data chunk, so a format chunk placed behind it is not
                // seen.
                break;
            }
            // Chunks are padded to an even length, so one of 5 bytes moves the position by 8 + 5 +
            // 1 = 14. The 64-bit sum keeps a size near 4 GiB from wrapping back to an earlier
            // chunk.
            position += 8 + static_cast<std::int64_t>(size) + (size & 1u);
        }
    }
    std::fclose(file);
    return wave;
}

// For a RIFF WAVE file whose data chunk announces more bytes than the file holds after it: the
// frames announced and the frames there. libsndfile reads such a file as far as it goes and
// says nothing.
bool FindWaveShortfall(const char* path, std::int64_t& announced, std::int64_t& held)
{
    CWaveHeader header;
    // 0 and all ones are what writers that could not come back leave: no length.
    if (!ReadWaveHeader(path, header) || !header.hasData || header.blockAlign == 0 || header.dataSize == 0 ||
        header.dataSize == 0xFFFFFFFFu || header.dataSize <= header.dataAvailable)
        return false;
    // Whole frames only. With 8 bytes per frame, 4000 bytes announced and 1003 there, this gives
    // 500 and 125. Both results are left untouched when the function returns false.
    announced = header.dataSize / header.blockAlign;
    held = header.dataAvailable / header.blockAlign;
    return true;
}

// Why libsndfile refused a file, in the host's words where its header shows it (libsndfile's own
// message for a WAV file with a sample rate of 0 is "SF_INFO struct incomplete").
std::string WhyUnreadable(const char* path)
{
    CWaveHeader header;
    // A file that is no WAVE file, or has no format chunk, gets libsndfile's message instead.
    if (ReadWaveHeader(path, header) && header.hasFormat)
    {
        if (header.sampleRate == 0)
            return "its header gives a sample rate of 0 Hz";
        if (header.channels == 0)
            return "its header gives 0 channels";
        if (header.blockAlign == 0)
            return "its header gives 0 bytes per frame";
    }
    // With no handle, libsndfile gives the error of its last failed open, so this has to run
    // before another libsndfile call replaces it. The header parser above makes none.
    return sf_strerror(nullptr);
}

std::string Channels(int count)
{
    return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

// The speaker positions other tools assume for a count of channels without a layout of their own.
std::vector<int> UsualPositions(int channels)
{
    constexpr int L = SF_CHANNEL_MAP_LEFT;
    constexpr int R = SF_CHANNEL_MAP_RIGHT;
    constexpr int C = SF_CHANNEL_MAP_CENTER;
    constexpr int LFE = SF_CHANNEL_MAP_LFE;
    constexpr int BL = SF_CHANNEL_MAP_REAR_LEFT;
    constexpr int BR = SF_CHANNEL_MAP_REAR_RIGHT;
    constexpr int BC = SF_CHANNEL_MAP_REAR_CENTER;
    constexpr int SL = SF_CHANNEL_MAP_SIDE_LEFT;
    constexpr int SR = SF_CHANNEL_MAP_SIDE_RIGHT;
    // Each list follows rising speaker bits, which SpeakerMask needs to give a mask at all: six
    // channels give 0x3F and eight give 0x63F. Keep that order when changing a list.
    switch (channels)
    {
    case 1:
        return {C};
    case 2:
        return {L, R};
    case 3:
        return {L, R, C};
    case 4:
        return {L, R, BL, BR};
    case 5:
        return {L, R, C, BL, BR};
    case 6:
        return {L, R, C, LFE, BL, BR};
    case 7:
        return {L, R, C, LFE, BC, SL, SR};
    case 8:
        return {L, R, C, LFE, BL, BR, SL, SR};
    // The empty list becomes a mask of 0, speakers not given.
    default:
        return {};
    }
}

// The WAVE speaker bit of a channel position; 0 for a position no speaker bit names.
std::uint32_t SpeakerBit(int position)
{
    switch (position)
    {
    // libsndfile has more than one name for some places, and they share a bit here. A layout that
    // used two such names would repeat the bit, and SpeakerMask would return 0 for it.
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return 0x1;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return 0x2;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
        return 0x4;
    case SF_CHANNEL_MAP_LFE:
        return 0x8;
    case SF_CHANNEL_MAP_REAR_LEFT:
        return 0x10;
    case SF_CHANNEL_MAP_REAR_RIGHT:
        return 0x20;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return 0x40;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return 0x80;
    case SF_CHANNEL_MAP_REAR_CENTER:
        return 0x100;
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return 0x200;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return 0x400;
    case SF_CHANNEL_MAP_TOP_CENTER:
        return 0x800;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        return 0x1000;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
        return 0x2000;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        return 0x4000;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return 0x8000;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return 0x10000;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return 0x20000;
    default:
        return 0;
    }
}

// The speaker mask of the positions. A mask lists its channels in the order of its bits, so
// positions that are not named by rising bits have none: 0, speakers not given.
std::uint32_t SpeakerMask(const std::vector<int>& positions)
{
    std::uint32_t mask = 0;
    std::uint32_t last = 0;
    for (const int position : positions)
    {
        const std::uint32_t bit = SpeakerBit(position);
        // One test covers three cases: a position without a bit, a repeated one and one out of
        // order. Left, right, centre gives 1, 2, 4 and the mask 7; centre, left, right fails at
        // the second step because 1 is below 4.
        if (bit <= last)
            return 0;
        mask |= bit;
        last = bit;
    }
    return mask;
}

// Bytes of the format chunks. The plain one is WAVEFORMATEX with an extension of 0 bytes, as
// common tools write float files. The extensible one carries 2 bytes past the 22 of its extension
// (and says so in its size): a reader that takes a float sub-format for a plain float format then
// finds the extension size it looks for after the 22 bytes instead of warning that it is missing.
constexpr std::uint32_t kPlainFormatBytes = 18;
// 18 bytes of the plain format, 22 of the extension and the 2 extra ones.
constexpr std::uint32_t kExtensibleFormatBytes = 42;
constexpr std::uint16_t kWaveFormatFloat = 3;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
// Copied into the header byte for byte, so the array is in file order and needs no swapping.
constexpr unsigned char kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned char kAmbisonicFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                                        0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

// Has to agree with what WaveHeader writes: 58 bytes for the plain format, 82 for the extensible
// one. The RIFF size and the limit on the data are both worked out from it.
std::uint32_t HeaderBytes(const CWaveFormat& format)
{
    // RIFF header, format chunk, fact chunk, data chunk header.
    return 12 + 8 + (format.extensible ? kExtensibleFormatBytes : kPlainFormatBytes) + 12 + 8;
}

// The most sample bytes a WAV file's 32-bit sizes can count behind the header.
std::uint64_t MaxDataBytes(const CWaveFormat& format)
{
    // The RIFF size counts the samples plus the header less its first 8 bytes, so it reaches the
    // 32-bit limit before the data size does. In the plain format that leaves 0xFFFFFFFF - 50
    // bytes.
    return 0xFFFFFFFFull - (HeaderBytes(format) - 8);
}

// Everything before the samples: RIFF and WAVE, the format, the frame count (fact), the data
// chunk's header. Nothing in it depends on when or where it was written.
std::vector<unsigned char> WaveHeader(const CWaveFormat& format, std::uint64_t frames)
{
    // The length depends on the format alone, not on the frame count. That lets Commit write the
    // final header exactly over the one Create wrote.
    std::vector<unsigned char> header;
    header.reserve(HeaderBytes(format));
    // Appends the lowest byte first and drops whatever lies above the given number of bytes: 44100
    // in 4 bytes becomes 44 AC 00 00.
    const auto put = [&header](std::uint64_t value, int bytes)
    {
        for (int b = 0; b < bytes; ++b)
            header.push_back(static_cast<unsigned char>(value >> (8 * b)));
    };
    // Copies exactly four characters, so a name must have at least that many.
    const auto tag = [&header](const char* name) { header.insert(header.end(), name, name + 4); };
    // Each sample is a 4-byte float, so a stereo frame takes 8 bytes.
    const std::uint32_t blockAlign = 4u * static_cast<std::uint32_t>(format.channels);
    const std::uint64_t dataBytes = frames * blockAlign;
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, hence the 8. For 1000 stereo frames in
    // the plain format it is 58 - 8 + 8000 = 8050.
    put(HeaderBytes(format) - 8 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(format.extensible ? kExtensibleFormatBytes : kPlainFormatBytes, 4);
    put(format.extensible ? kWaveFormatExtensible : kWaveFormatFloat, 2);
    put(static_cast<std::uint64_t>(format.channels), 2);
    put(format.sampleRate, 4);
    // Bytes per second: stereo at 48000 Hz gives 48000 * 8 = 384000.
    put(static_cast<std::uint64_t>(format.sampleRate) * blockAlign, 4);
    put(blockAlign, 2);
    put(32, 2);
    if (format.extensible)
    {
        // The size of the extension, 42 - 18 = 24: the usual 22 bytes and the 2 written at its
        // end.
        put(kExtensibleFormatBytes - kPlainFormatBytes, 2);
        put(32, 2); // valid bits
        put(format.mask, 4);
        const unsigned char* guid = format.ambisonic ? kAmbisonicFloatSubFormat : kFloatSubFormat;
        header.insert(header.end(), guid, guid + 16);
        put(0, 2);
    }
    else
    {
        put(0, 2);
    }
    tag("fact");
    put(4, 4);
    // Fits in 32 bits for files made by the writer, because Write refuses blocks that would pass
    // MaxDataBytes and a frame has at least 4 bytes.
    put(frames, 4);
    tag("data");
    put(dataBytes, 4);
    return header;
}

} // namespace

// Samples already there are kept up to the new length and added ones are silent. Neither count may
// be negative, as the casts would turn it into a huge size.
void CAudioBuffer::Resize(int channelCount, int frames)
{
    channels.resize(static_cast<std::size_t>(channelCount));
    for (auto& channel : channels)
        channel.resize(static_cast<std::size_t>(frames), 0.0f);
}

int CBufferSource::Read(float* const* channels, int frames)
{
    // Limiting the request to 0 or more keeps the clamp's bounds in order. With 1000 frames in the
    // buffer and the position at 900, a request for 256 gives 100, and the next gives 0, the end.
    const int count = std::clamp(m_audio.GetFrameCount() - m_position, 0, std::max(frames, 0));
    // Copies every channel of the buffer, so the caller must supply that many pointers.
    for (int c = 0; c < m_audio.GetChannelCount(); ++c)
        std::copy_n(m_audio.channels[static_cast<std::size_t>(c)].data() + m_position, count, channels[c]);
    m_position += count;
    return count;
}

bool CBufferSource::Rewind()
{
    m_position = 0;
    return true;
}

// An empty buffer takes its channel count from the first block; after that the count is fixed.
// Extra channels in a block are dropped and absent ones filled with silence, so channels of equal
// length stay equal.
bool CBufferSink::Write(const float* const* channels, int count, int frames)
{
    if (m_audio.GetChannelCount() == 0)
        m_audio.channels.resize(static_cast<std::size_t>(count));
    for (int c = 0; c < m_audio.GetChannelCount(); ++c)
    {
        auto& channel = m_audio.channels[static_cast<std::size_t>(c)];
        if (c < count)
            channel.insert(channel.end(), channels[c], channels[c] + frames);
        else
            channel.resize(channel.size() + static_cast<std::size_t>(frames), 0.0f);
    }
    return true;
}

// Half a second at 48000 Hz gives 24000 frames; a negative length gives none. Rewind sets the
// position and the noise state that Read starts from.
CTestSignal::CTestSignal(double sampleRate, double seconds)
    : m_sampleRate(sampleRate), m_frames(std::max<std::int64_t>(std::llround(sampleRate * seconds), 0))
{
    Rewind();
}

bool CTestSignal::Rewind()
{
    m_position = 0;
    // The noise generator's state must go back together with the position, or a second pass would
    // carry other noise than the first.
    m_noise = 0x12345678u;
    return true;
}

int CTestSignal::Read(float* const* channels, int frames)
{
    const auto count =
        static_cast<int>(std::clamp<std::int64_t>(m_frames - m_position, 0, std::max(frames, 0)));
    // Two noise bursts a second, each a fiftieth of a second long: at 48000 Hz, 960 frames out of
    // every 24000.
    const auto burstPeriod = static_cast<std::int64_t>(m_sampleRate / 2.0);
    const auto burstLength = static_cast<std::int64_t>(m_sampleRate / 50.0);
    for (int i = 0; i < count; ++i)
    {
        // Everything below depends on the frame's place in the whole signal, and the noise
        // advances once per burst frame, so the signal is the same whatever block sizes it is read
        // in.
        const std::int64_t f = m_position + i;
        const double t = static_cast<double>(f) / m_sampleRate;
        // Rises from 0 at the start to 1 after two seconds and is back at 0 after four.
        const double swell = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 0.25 * t);
        float left = static_cast<float>(0.35 * swell * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        float right = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * t));
        // The first test also guards the remainder: a sample rate below 2 Hz makes the period 0.
        if (burstPeriod > 0 && f % burstPeriod < burstLength)
        {
            // Relies on unsigned arithmetic wrapping at 32 bits. Read as signed and scaled, the
            // state gives noise within 0.15 either way, added to the left and subtracted from the
            // right, so it cancels in a mono sum.
            m_noise = m_noise * 1664525u + 1013904223u;
            const float n = static_cast<float>(static_cast<std::int32_t>(m_noise) / 2147483648.0 * 0.15);
            left += n;
            right -= n;
        }
        channels[0][i] = left;
        channels[1][i] = right;
    }
    m_position += count;
    return count;
}

// A WAV file as libsndfile reads it, but for its data chunk's size, read as all ones: libsndfile
// reads such a chunk up to the end of the file, and one giving 0, as writers that could not come
// back to the header leave it (a recording cut off, a stream), as holding no audio at all.
struct CSoundFileReader::CUnsizedWave
{
    // Owned by this object and closed by its destructor, also when Open fails halfway.
    int descriptor = -1;
    sf_count_t length = 0;
    sf_count_t position = 0;
    // Where the four bytes to be replaced start in the file.
    sf_count_t sizeAt = 0;
    SF_VIRTUAL_IO io{};

    CUnsizedWave() = default;
    CUnsizedWave(const CUnsizedWave&) = delete;
    CUnsizedWave& operator=(const CUnsizedWave&) = delete;
    ~CUnsizedWave()
    {
        if (descriptor >= 0)
            close(descriptor);
    }

    // libsndfile gets the address of this object for its callbacks, so the object must stay in
    // place and outlive the returned handle. Null means the file could not be opened or is not a
    // regular one.
    SNDFILE* Open(const char* path, std::int64_t dataSizeAt, SF_INFO& info)
    {
        descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat status
        {
        };
        if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            return nullptr;
        length = status.st_size;
        sizeAt = dataSizeAt;
        io.get_filelen = [](void* self) { return static_cast<CUnsizedWave*>(self)->length; };
        io.seek = [](sf_count_t offset, int whence, void* self)
        {
            auto& file = *static_cast<CUnsizedWave*>(self);
            const sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.length : 0;
            // A seek to before the start stops at 0. One past the end is allowed, and the next
            // read there finds nothing.
            file.position = std::max<sf_count_t>(base + offset, 0);
            return file.position;
        };
        io.read = [](void* bytes, sf_count_t count, void* self) -> sf_count_t
        {
            auto& file = *static_cast<CUnsizedWave*>(self);
            // pread takes the position kept here and leaves the descriptor's own offset alone.
            const ssize_t got =
                count > 0 ? pread(file.descriptor, bytes, static_cast<std::size_t>(count), file.position) : 0;
            if (got <= 0)
                return 0;
            const sf_count_t end = file.position + got;
            // Overwrites only the part of the size field that this read covers. With the field at
            // 40, a read of 16 bytes from 32 sets bytes 8 to 11 of the buffer; a read starting at
            // 42 sets its first two; one that misses the field sets none.
            const sf_count_t last = std::min(file.sizeAt + 4, end);
            for (sf_count_t at = std::max(file.sizeAt, file.position); at < last; ++at)
                static_cast<unsigned char*>(bytes)[at - file.position] = 0xFF;
            file.position = end;
            return got;
        };
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* self) { return static_cast<CUnsizedWave*>(self)->position; };
        return sf_open_virtual(&io, SFM_READ, &info, this);
    }
};

CSoundFileReader::CSoundFileReader() = default;

CSoundFileReader::~CSoundFileReader()
{
    // Runs before the members are destroyed, so the object behind the callbacks still exists while
    // libsndfile closes its handle.
    if (m_file != nullptr)
        sf_close(File(m_file));
}

bool CSoundFileReader::Open(const char* path, std::string& error)
{
    // A null path becomes an empty one, which stat below rejects with the system's message.
    m_path = path != nullptr ? path : "";
    struct stat status
    {
    };
    // Asked before libsndfile so that a missing file or a folder gets a plain reason.
    if (stat(m_path.c_str(), &status) != 0)
    {
        error = "cannot read " + m_path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode))
    {
        error = "cannot read " + m_path + ": it is a folder";
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(m_path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        error = "cannot read " + m_path + ": " + WhyUnreadable(m_path.c_str());
        return false;
    }
    // A data chunk that gives no length is read to the end of the file whichever way it says so.
    CWaveHeader header;
    // Reopens only when libsndfile found no frames, the data size is 0, at least one whole frame
    // follows and those bytes do not look like another chunk. Otherwise the file counts as empty
    // and is refused below.
    if (info.frames <= 0 && ReadWaveHeader(m_path.c_str(), header) && header.hasData &&
        header.dataSize == 0 && header.blockAlign > 0 && header.dataAvailable >= header.blockAlign &&
        !header.chunkAfterData)
    {
        auto unsized = std::make_unique<CUnsizedWave>();
        SF_INFO sized{};
        // The first handle is closed only once the second exists. If reopening fails, the first
        // goes on to the checks below and is refused there as holding no audio.
        if (SNDFILE* reopened = unsized->Open(m_path.c_str(), header.dataSizeAt, sized))
        {
            sf_close(file);
            file = reopened;
            info = sized;
            // Moving the pointer leaves the object where it is, so the address libsndfile holds
            // stays valid.
            m_unsized = std::move(unsized);
        }
    }
    if (info.channels <= 0 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames <= 0)
    {
        // The handle is closed here and not yet stored in m_file, so the destructor does not close
        // it again.
        sf_close(file);
        error = m_path + ": " +
                (info.frames <= 0 ? std::string("holds no audio")
                                  : "has " + Channels(info.channels) + " (at most " +
                                        std::to_string(kMaxChannels) + " are read)");
        return false;
    }
    m_file = file;
    m_channels = info.channels;
    m_sampleRate = info.samplerate;
    m_layout = CChannelLayout();
    std::vector<int> positions(static_cast<std::size_t>(m_channels), SF_CHANNEL_MAP_INVALID);
    // The file's channel map is taken whole or not at all: one channel without a known position is
    // enough to leave it out.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                   static_cast<int>(positions.size() * sizeof(int))) == SF_TRUE &&
        std::none_of(positions.begin(), positions.end(), [](int p) { return p == SF_CHANNEL_MAP_INVALID; }))
        m_layout.positions = std::move(positions);
    m_layout.ambisonic = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX &&
                         sf_command(file, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;
    m_frames = info.frames;
    m_interleaved.assign(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(m_channels), 0.0f);
    std::int64_t announced = 0;
    std::int64_t held = 0;
    // Truncation is a warning, not a failure: the file opens and the frames that are there can be
    // read.
    if (FindWaveShortfall(m_path.c_str(), announced, held))
        m_warning = m_path + " is truncated: its header announces " + std::to_string(announced) +
                    " frames, the file holds " + std::to_string(held) + "; reading what is there";
    return true;
}

int CSoundFileReader::Read(float* const* channels, int frames)
{
    int done = 0;
    while (m_file != nullptr && done < frames && m_position < m_frames)
    {
        // The smallest of what the caller still wants, what the interleaving buffer holds and what
        // the file has left. A request for 10000 frames of a long file goes as 4096, 4096 and
        // 1808.
        const auto want = static_cast<sf_count_t>(
            std::min<std::int64_t>({frames - done, kChunkFrames, m_frames - m_position}));
        const sf_count_t got = sf_readf_float(File(m_file), m_interleaved.data(), want);
        if (got <= 0)
        {
            // A truncation warning from Open stays, since it already explains the early end.
            if (m_warning.empty())
                m_warning = m_path + " ended early: " + std::to_string(m_position) + " of the " +
                            std::to_string(m_frames) + " frames its header announces were read";
            // Lowers the length to what was really read, so later calls return 0 at once and a
            // pass after Rewind stops at the same frame.
            m_frames = m_position;
            break;
        }
        // Frame f starts at f * m_channels: in stereo, the right sample of frame 3 is at index 7.
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < m_channels; ++c)
                channels[c][done + f] = m_interleaved[static_cast<std::size_t>(f * m_channels + c)];
        done += static_cast<int>(got);
        m_position += got;
    }
    return done;
}

bool CSoundFileReader::Rewind()
{
    // The position changes only if the seek worked, so after a failure it still matches the place
    // the reader had reached.
    if (m_file == nullptr || sf_seek(File(m_file), 0, SEEK_SET) != 0)
        return false;
    m_position = 0;
    return true;
}

CSoundFileWriter::~CSoundFileWriter() = default;

void CSoundFileWriter::Abandon()
{
    m_open = false;
    m_file.Abandon();
}

bool CSoundFileWriter::Create(const char* path, int channels, double sampleRate, std::string& error,
                              const CChannelLayout& layout)
{
    // A writer used again first drops a file it had not committed.
    Abandon();
    const std::string named = path != nullptr ? path : "";
    const auto fail = [&](const std::string& why)
    {
        error = "cannot write " + named + ": " + why;
        Abandon();
        return false;
    };
    if (named.empty())
        return fail("no file name");
    if (channels <= 0 || channels > kMaxChannels)
        return fail(Channels(channels) + " (from 1 to " + std::to_string(kMaxChannels) + " are written)");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // message shows NaN and infinity as 0, because lround has no defined result for them.
    if (!(sampleRate >= 1.0 && sampleRate <= static_cast<double>(INT_MAX)))
        return fail("a sample rate of " + std::to_string(std::lround(std::isfinite(sampleRate) ? sampleRate : 0.0)) +
                    " Hz");
    std::string why;
    if (!m_file.Create(named, why))
        return fail(why);
    // As common tools write them: mono and stereo on their usual speakers in the plain float
    // format; the extensible format where it says more (other speakers, more channels, Ambisonic
    // channels, which are no speakers).
    const std::vector<int> positions = layout.positions.size() == static_cast<std::size_t>(channels)
                                           ? layout.positions
                                           : UsualPositions(channels);
    m_format = CWaveFormat{};
    m_format.channels = channels;
    m_format.sampleRate = static_cast<std::uint32_t>(std::lround(sampleRate));
    m_format.ambisonic = layout.ambisonic;
    m_format.mask = layout.ambisonic ? 0 : SpeakerMask(positions);
    // Stereo on left and right has the usual mask 3 and stays plain. A mono file placed on the
    // left speaker has mask 1 instead of 4, so it needs the extensible format to say so.
    m_format.extensible =
        channels > 2 || layout.ambisonic || m_format.mask != SpeakerMask(UsualPositions(channels));
    // A placeholder with 0 frames that reserves the exact room of the final header; the samples
    // are written after it.
    const std::vector<unsigned char> header = WaveHeader(m_format, 0);
    if (!m_file.Write(header.data(), header.size()))
        return fail(std::strerror(errno));
    m_frames = 0;
    m_open = true;
    m_channels = channels;
    m_interleaved.assign(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels), 0.0f);
    m_bytes.assign(m_interleaved.size() * sizeof(float), 0);
    m_error.clear();
    return true;
}

bool CSoundFileWriter::Write(const float* const* channels, int count, int frames)
{
    // After a failed write the writer stays closed, and m_error keeps the reason until Commit
    // reports it.
    if (!m_open)
        return false;
    const std::uint64_t blockAlign = 4u * static_cast<std::uint64_t>(m_channels);
    for (int done = 0; done < frames;)
    {
        const int chunk = std::min(frames - done, kChunkFrames);
        // Checked before the chunk is written, so the sizes in the final header cannot overflow. A
        // plain stereo file can hold 536870905 frames of 8 bytes.
        if ((m_frames + static_cast<std::uint64_t>(chunk)) * blockAlign > MaxDataBytes(m_format))
        {
            m_error = "the render is longer than the 4 GiB a WAV file can hold";
            m_open = false;
            return false;
        }
        // The file keeps the channel count given to Create: missing input channels are written as
        // silence and extra ones ignored.
        for (int f = 0; f < chunk; ++f)
            for (int c = 0; c < m_channels; ++c)
                m_interleaved[static_cast<std::size_t>(f * m_channels + c)] =
                    c < count ? channels[c][done + f] : 0.0f;
        const std::size_t samples = static_cast<std::size_t>(chunk) * static_cast<std::size_t>(m_channels);
        for (std::size_t i = 0; i < samples; ++i)
        {
            std::uint32_t bits = 0;
            // Copies the float's bit pattern into an integer, whose shifts then give the file's
            // byte order on any host: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
            std::memcpy(&bits, &m_interleaved[i], sizeof(bits));
            for (std::size_t b = 0; b < 4; ++b)
                m_bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
        if (!m_file.Write(m_bytes.data(), 4 * samples))
        {
            m_error = std::strerror(errno);
            m_open = false;
            return false;
        }
        // Counted only after the chunk is written, because Commit puts this number into the
        // header.
        m_frames += static_cast<std::uint64_t>(chunk);
        done += chunk;
    }
    return true;
}

bool CSoundFileWriter::Commit(std::string& error)
{
    // Reached after a failed Write, with its reason in m_error, or when no file was open.
    if (!m_open)
    {
        error = "cannot write " + m_file.GetPath() + ": " + (m_error.empty() ? std::string("no file open") : m_error);
        Abandon();
        return false;
    }
    // Cleared before finishing, so a second Commit, or a Write after this one, fails instead of
    // touching the finished file.
    m_open = false;
    // The sizes the header could not know before the last frame.
    const std::vector<unsigned char> header = WaveHeader(m_format, m_frames);
    // Goes over the placeholder at the start of the file and has the same length, so no sample is
    // overwritten.
    if (!m_file.WriteAt(header.data(), header.size(), 0))
    {
        error = "cannot finish " + m_file.GetPath() + ": " + std::strerror(errno);
        Abandon();
        return false;
    }
    return m_file.Commit(error);
}

bool ReadSoundFile(const char* path, CAudioBuffer& audio, std::string& error)
{
    CSoundFileReader reader;
    if (!reader.Open(path, error))
        return false;
    // Filled apart from the caller's buffer, which stays unchanged if the file cannot be opened.
    CAudioBuffer result;
    result.sampleRate = reader.GetSampleRate();
    result.Resize(reader.GetChannelCount(), 0);
    CBufferSink sink(result);
    std::vector<std::vector<float>> block(static_cast<std::size_t>(reader.GetChannelCount()),
                                          std::vector<float>(kChunkFrames));
    std::vector<float*> pointers;
    for (auto& channel : block)
        pointers.push_back(channel.data());
    // Ends when the reader returns 0. A file that stops early still counts as read, with the
    // frames it had.
    while (const int got = reader.Read(pointers.data(), kChunkFrames))
        sink.Write(pointers.data(), reader.GetChannelCount(), got);
    audio = std::move(result);
    return true;
}

bool WriteSoundFile(const char* path, const CAudioBuffer& audio, std::string& error)
{
    CSoundFileWriter writer;
    if (!writer.Create(path, audio.GetChannelCount(), audio.sampleRate, error))
        return false;
    std::vector<const float*> pointers;
    for (const auto& channel : audio.channels)
        pointers.push_back(channel.data());
    if (!writer.Write(pointers.data(), audio.GetChannelCount(), audio.GetFrameCount()))
    {
        // Called for its message: the failed Write has closed the writer, so Commit fills in the
        // error and abandons the file.
        writer.Commit(error);
        return false;
    }
    return writer.Commit(error);
}

CAudioBuffer MakeTestSignal(double sampleRate, double seconds)
{
    CTestSignal signal(sampleRate, seconds);
    CAudioBuffer audio;
    audio.sampleRate = sampleRate;
    // Two channels, because the test signal's Read writes exactly two. The buffer has the signal's
    // full length, so one Read fills it.
    audio.Resize(2, static_cast<int>(signal.GetFrameCount()));
    float* channels[2] = {audio.channels[0].data(), audio.channels[1].data()};
    signal.Read(channels, audio.GetFrameCount());
    return audio;
}

float PeakLevel(const CAudioBuffer& audio)
{
    CSignalLevels levels;
    for (const auto& channel : audio.channels)
    {
        const float* samples = channel.data();
        // Each channel goes in as a block of its own, so the channels need not be equally long.
        levels.Add(&samples, 1, static_cast<int>(channel.size()));
    }
    return levels.peak;
}

double ToDecibels(double level)
{
    // 0.5 gives about -6.02 dB. Zero, negative levels and NaN fail the test and give minus
    // infinity.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

void CSignalLevels::Add(const float* const* channels, int count, int frames)
{
    for (int c = 0; c < count; ++c)
        for (int f = 0; f < frames; ++f)
        {
            const float sample = channels[c][f];
            // Infinities and NaN are counted apart so that one of them cannot hide the real peak;
            // they still count in the number of samples.
            if (std::isfinite(sample))
                peak = std::max(peak, std::fabs(sample));
            else
                ++nonFinite;
        }
    samples += static_cast<std::int64_t>(count) * std::max(frames, 0);
}

void CRenderComparison::Add(const float* a, const float* b, int frames)
{
    for (int f = 0; f < frames; ++f)
    {
        const float x = a[f];
        const float y = b[f];
        // Equal infinities match, and so do 0 and -0. NaN never equals itself, so two NaNs need
        // their own test to count as a match.
        if (x == y || (std::isnan(x) && std::isnan(y)))
            continue;
        ++differing;
        // A difference involving an infinity or a NaN has no useful size and counts as infinite.
        // For 0.5 against 0.25, the largest difference becomes at least 0.25.
        largest = std::isfinite(x) && std::isfinite(y)
                      ? std::max(largest, static_cast<double>(std::fabs(x - y)))
                      : std::numeric_limits<double>::infinity();
    }
    compared += std::max(frames, 0);
}

// There is a buffer for every channel of the reference, even those not compared, because its Read
// fills them all. The pointers stay valid as long as the buffers are not resized.
CComparingSink::CComparingSink(IAudioSource& reference, int channels)
    : m_reference(reference), m_channels(std::max(channels, 0)),
      m_buffers(static_cast<std::size_t>(std::max(reference.GetChannelCount(), 0)),
                std::vector<float>(kChunkFrames))
{
    for (auto& buffer : m_buffers)
        m_pointers.push_back(buffer.data());
}

bool CComparingSink::Write(const float* const* channels, int count, int frames)
{
    const int compared = std::min({m_channels, count, m_reference.GetChannelCount()});
    // Measures the whole block before comparing, so the levels also cover frames past the end of
    // the reference.
    m_levels.Add(channels, compared, frames);
    for (int done = 0; done < frames;)
    {
        const int want = std::min(frames - done, kChunkFrames);
        const int got = m_reference.Read(m_pointers.data(), want);
        for (int c = 0; c < compared; ++c)
            m_comparison.Add(channels[c] + done, m_pointers[static_cast<std::size_t>(c)], got);
        // A short read is taken as the end of the reference. If it gives 600 of a last 1000 frames
        // with two channels compared, 400 * 2 = 800 samples are unmatched. Returning true lets the
        // render go on in spite of the difference.
        if (got < want)
        {
            m_comparison.unmatched += static_cast<std::int64_t>(frames - done - got) * compared;
            return true;
        }
        done += got;
    }
    return true;
}

// Belongs after the last Write: it reads the reference to its end and counts what is left as
// unmatched. Without it, a render shorter than its reference would show no missing samples.
void CComparingSink::Finish()
{
    const int compared = std::min(m_channels, m_reference.GetChannelCount());
    while (const int got = m_reference.Read(m_pointers.data(), kChunkFrames))
        m_comparison.unmatched += static_cast<std::int64_t>(got) * compared;
}

} // namespace Velto::OfflineHost
