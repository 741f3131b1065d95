#include "host/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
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
constexpr int kMaxChannels = 64;
// Chunks looked at before a WAV file's data chunk, at most.
constexpr int kMaxWaveChunks = 256;

SNDFILE* File(void* file)
{
    return static_cast<SNDFILE*>(file);
}

std::uint32_t LittleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// For a RIFF WAVE file whose data chunk announces more bytes than the file holds after it: the
// frames announced and the frames there. libsndfile reads such a file as far as it goes and
// says nothing.
bool FindWaveShortfall(const char* path, std::int64_t& announced, std::int64_t& held)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat info
    {
    };
    unsigned char header[12];
    bool found = false;
    if (fstat(fileno(file), &info) == 0 && std::fread(header, 1, sizeof(header), file) == sizeof(header) &&
        std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0)
    {
        const auto fileSize = static_cast<std::int64_t>(info.st_size);
        std::int64_t position = 12;
        std::uint32_t blockAlign = 0;
        for (int chunk = 0; chunk < kMaxWaveChunks && position + 8 <= fileSize; ++chunk)
        {
            unsigned char chunkHeader[8];
            if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0 ||
                std::fread(chunkHeader, 1, sizeof(chunkHeader), file) != sizeof(chunkHeader))
                break;
            const std::uint32_t size = LittleEndian(chunkHeader + 4, 4);
            if (std::memcmp(chunkHeader, "fmt ", 4) == 0 && size >= 16)
            {
                unsigned char format[16];
                if (std::fread(format, 1, sizeof(format), file) != sizeof(format))
                    break;
                blockAlign = LittleEndian(format + 12, 2);
            }
            else if (std::memcmp(chunkHeader, "data", 4) == 0)
            {
                // 0 and all ones are what writers that could not come back leave: no length.
                const std::int64_t available = fileSize - position - 8;
                if (blockAlign > 0 && size != 0 && size != 0xFFFFFFFFu && size > available)
                {
                    announced = size / blockAlign;
                    held = available / blockAlign;
                    found = true;
                }
                break;
            }
            position += 8 + static_cast<std::int64_t>(size) + (size & 1u);
        }
    }
    std::fclose(file);
    return found;
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

} // namespace

void CAudioBuffer::Resize(int channelCount, int frames)
{
    channels.resize(static_cast<std::size_t>(channelCount));
    for (auto& channel : channels)
        channel.resize(static_cast<std::size_t>(frames), 0.0f);
}

int CBufferSource::Read(float* const* channels, int frames)
{
    const int count = std::clamp(m_audio.GetFrameCount() - m_position, 0, std::max(frames, 0));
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

CTestSignal::CTestSignal(double sampleRate, double seconds)
    : m_sampleRate(sampleRate), m_frames(std::max<std::int64_t>(std::llround(sampleRate * seconds), 0))
{
    Rewind();
}

bool CTestSignal::Rewind()
{
    m_position = 0;
    m_noise = 0x12345678u;
    return true;
}

int CTestSignal::Read(float* const* channels, int frames)
{
    const auto count =
        static_cast<int>(std::clamp<std::int64_t>(m_frames - m_position, 0, std::max(frames, 0)));
    const auto burstPeriod = static_cast<std::int64_t>(m_sampleRate / 2.0);
    const auto burstLength = static_cast<std::int64_t>(m_sampleRate / 50.0);
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t f = m_position + i;
        const double t = static_cast<double>(f) / m_sampleRate;
        const double swell = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 0.25 * t);
        float left = static_cast<float>(0.35 * swell * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        float right = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * t));
        if (burstPeriod > 0 && f % burstPeriod < burstLength)
        {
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

CSoundFileReader::~CSoundFileReader()
{
    if (m_file != nullptr)
        sf_close(File(m_file));
}

bool CSoundFileReader::Open(const char* path, std::string& error)
{
    m_path = path != nullptr ? path : "";
    struct stat status
    {
    };
    if (stat(m_path.c_str(), &status) != 0)
    {
        error = "cannot read " + m_path + ": " + ErrorText(errno);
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
        error = "cannot read " + m_path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames <= 0)
    {
        sf_close(file);
        error = m_path + ": " +
                (info.frames <= 0 ? std::string("holds no audio")
                                  : "has " + std::to_string(info.channels) + " channels (at most " +
                                        std::to_string(kMaxChannels) + " are read)");
        return false;
    }
    m_file = file;
    m_channels = info.channels;
    m_sampleRate = info.samplerate;
    m_frames = info.frames;
    m_interleaved.assign(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(m_channels), 0.0f);
    std::int64_t announced = 0;
    std::int64_t held = 0;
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
        const auto want = static_cast<sf_count_t>(
            std::min<std::int64_t>({frames - done, kChunkFrames, m_frames - m_position}));
        const sf_count_t got = sf_readf_float(File(m_file), m_interleaved.data(), want);
        if (got <= 0)
        {
            if (m_warning.empty())
                m_warning = m_path + " ended early: " + std::to_string(m_position) + " of the " +
                            std::to_string(m_frames) + " frames its header announces were read";
            m_frames = m_position;
            break;
        }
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
    if (m_file == nullptr || sf_seek(File(m_file), 0, SEEK_SET) != 0)
        return false;
    m_position = 0;
    return true;
}

CSoundFileWriter::~CSoundFileWriter()
{
    Abandon();
}

void CSoundFileWriter::Abandon()
{
    if (m_file != nullptr)
        sf_close(File(m_file));
    m_file = nullptr;
    if (m_descriptor >= 0)
        close(m_descriptor);
    m_descriptor = -1;
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool CSoundFileWriter::Create(const char* path, int channels, double sampleRate, std::string& error)
{
    Abandon();
    m_path = path != nullptr ? path : "";
    if (m_path.empty() || channels <= 0 || channels > kMaxChannels || !(sampleRate > 0.0))
    {
        error = "cannot write " + m_path + ": nothing to write";
        return false;
    }
    struct stat existing
    {
    };
    const bool exists = stat(m_path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
    {
        // Renaming over a folder, a device or a pipe would replace it rather than write into it.
        error = "cannot write " + m_path + ": it is not a regular file";
        return false;
    }
    std::string temporary = m_path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
    {
        error = "cannot write " + m_path + ": " + ErrorText(errno);
        return false;
    }
    m_descriptor = descriptor;
    m_temporary = temporary;
    // Keep the rights of the file being replaced; a new file gets rw-r--r--.
    fchmod(descriptor, exists ? (existing.st_mode & 07777) : 0644);
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
    {
        error = "cannot write " + m_path + ": " + sf_strerror(nullptr);
        Abandon();
        return false;
    }
    m_file = file;
    m_channels = channels;
    m_interleaved.assign(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels), 0.0f);
    m_error.clear();
    return true;
}

bool CSoundFileWriter::Write(const float* const* channels, int count, int frames)
{
    if (m_file == nullptr)
        return false;
    for (int done = 0; done < frames;)
    {
        const int chunk = std::min(frames - done, kChunkFrames);
        for (int f = 0; f < chunk; ++f)
            for (int c = 0; c < m_channels; ++c)
                m_interleaved[static_cast<std::size_t>(f * m_channels + c)] =
                    c < count ? channels[c][done + f] : 0.0f;
        if (sf_writef_float(File(m_file), m_interleaved.data(), chunk) != chunk)
        {
            m_error = sf_strerror(File(m_file));
            sf_close(File(m_file));
            m_file = nullptr;
            return false;
        }
        done += chunk;
    }
    return true;
}

bool CSoundFileWriter::Commit(std::string& error)
{
    if (m_file == nullptr)
    {
        error = "cannot write " + m_path + ": " + (m_error.empty() ? std::string("no file open") : m_error);
        Abandon();
        return false;
    }
    const int closed = sf_close(File(m_file));
    m_file = nullptr;
    const bool synced = closed == 0 && fsync(m_descriptor) == 0;
    const int syncError = errno;
    const bool ok = close(m_descriptor) == 0 && synced;
    m_descriptor = -1;
    if (!ok)
    {
        error =
            "cannot finish " + m_path + ": " + (closed != 0 ? sf_error_number(closed) : ErrorText(syncError));
        Abandon();
        return false;
    }
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
    {
        error = "cannot put " + m_path + " in place: " + ErrorText(errno);
        Abandon();
        return false;
    }
    m_temporary.clear();
    return true;
}

bool ReadSoundFile(const char* path, CAudioBuffer& audio, std::string& error)
{
    CSoundFileReader reader;
    if (!reader.Open(path, error))
        return false;
    CAudioBuffer result;
    result.sampleRate = reader.GetSampleRate();
    result.Resize(reader.GetChannelCount(), 0);
    CBufferSink sink(result);
    std::vector<std::vector<float>> block(static_cast<std::size_t>(reader.GetChannelCount()),
                                          std::vector<float>(kChunkFrames));
    std::vector<float*> pointers;
    for (auto& channel : block)
        pointers.push_back(channel.data());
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
        levels.Add(&samples, 1, static_cast<int>(channel.size()));
    }
    return levels.peak;
}

double ToDecibels(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

void CSignalLevels::Add(const float* const* channels, int count, int frames)
{
    for (int c = 0; c < count; ++c)
        for (int f = 0; f < frames; ++f)
        {
            const float sample = channels[c][f];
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
        if (x == y || (std::isnan(x) && std::isnan(y)))
            continue;
        ++differing;
        largest = std::isfinite(x) && std::isfinite(y)
                      ? std::max(largest, static_cast<double>(std::fabs(x - y)))
                      : std::numeric_limits<double>::infinity();
    }
    compared += std::max(frames, 0);
}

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
    m_levels.Add(channels, compared, frames);
    for (int done = 0; done < frames;)
    {
        const int want = std::min(frames - done, kChunkFrames);
        const int got = m_reference.Read(m_pointers.data(), want);
        for (int c = 0; c < compared; ++c)
            m_comparison.Add(channels[c] + done, m_pointers[static_cast<std::size_t>(c)], got);
        if (got < want)
        {
            m_comparison.unmatched += static_cast<std::int64_t>(frames - done - got) * compared;
            return true;
        }
        done += got;
    }
    return true;
}

void CComparingSink::Finish()
{
    const int compared = std::min(m_channels, m_reference.GetChannelCount());
    while (const int got = m_reference.Read(m_pointers.data(), kChunkFrames))
        m_comparison.unmatched += static_cast<std::int64_t>(got) * compared;
}

} // namespace Velto::OfflineHost
