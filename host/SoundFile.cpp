#include "host/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>

namespace Velto::OfflineHost
{

namespace
{

struct CSoundFileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFilePtr = std::unique_ptr<SNDFILE, CSoundFileCloser>;

// Frames moved per libsndfile call, so that long files never need one interleaved copy whole.
constexpr sf_count_t kChunkFrames = 4096;
// Beyond this a file is refused rather than read into memory (about ten minutes of 8 channels at
// 192 kHz in floats).
constexpr sf_count_t kMaxSamples = sf_count_t{1} << 30;
constexpr int kMaxChannels = 64;

} // namespace

void CAudioBuffer::Resize(int channelCount, int frames)
{
    channels.resize(static_cast<std::size_t>(channelCount));
    for (auto& channel : channels)
        channel.resize(static_cast<std::size_t>(frames), 0.0f);
}

bool ReadSoundFile(const char* path, CAudioBuffer& audio, std::string& error)
{
    SF_INFO info{};
    SoundFilePtr file(sf_open(path, SFM_READ, &info));
    if (file == nullptr)
    {
        error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames <= 0 ||
        info.frames > kMaxSamples / info.channels)
    {
        error = std::string(path) + ": no audio, or more channels or samples than this host takes";
        return false;
    }
    CAudioBuffer result;
    result.sampleRate = info.samplerate;
    result.Resize(info.channels, static_cast<int>(info.frames));
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
    sf_count_t done = 0;
    while (done < info.frames)
    {
        const sf_count_t got = sf_readf_float(file.get(), chunk.data(), std::min(kChunkFrames, info.frames - done));
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < info.channels; ++c)
                result.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(done + f)] =
                    chunk[static_cast<std::size_t>(f * info.channels + c)];
        done += got;
    }
    if (done != info.frames)
    {
        error = std::string(path) + ": the file ended early";
        return false;
    }
    audio = std::move(result);
    return true;
}

bool WriteSoundFile(const char* path, const CAudioBuffer& audio, std::string& error)
{
    const int channels = audio.GetChannelCount();
    if (channels <= 0 || channels > kMaxChannels)
    {
        error = "nothing to write";
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SoundFilePtr file(sf_open(path, SFM_WRITE, &info));
    if (file == nullptr)
    {
        error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = audio.GetFrameCount();
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * channels));
    for (sf_count_t done = 0; done < frames;)
    {
        const sf_count_t count = std::min(kChunkFrames, frames - done);
        for (sf_count_t f = 0; f < count; ++f)
            for (int c = 0; c < channels; ++c)
                chunk[static_cast<std::size_t>(f * channels + c)] =
                    audio.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(done + f)];
        if (sf_writef_float(file.get(), chunk.data(), count) != count)
        {
            error = std::string("cannot write ") + path + ": " + sf_strerror(file.get());
            return false;
        }
        done += count;
    }
    if (sf_close(file.release()) != 0)
    {
        error = std::string("cannot finish ") + path;
        return false;
    }
    return true;
}

CAudioBuffer MakeTestSignal(double sampleRate, double seconds)
{
    CAudioBuffer audio;
    audio.sampleRate = sampleRate;
    const int frames = static_cast<int>(std::lround(sampleRate * seconds));
    audio.Resize(2, frames);
    std::uint32_t noise = 0x12345678u;
    const int burstPeriod = static_cast<int>(sampleRate / 2.0);
    const int burstLength = static_cast<int>(sampleRate / 50.0);
    for (int f = 0; f < frames; ++f)
    {
        const double t = f / sampleRate;
        const double swell = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 0.25 * t);
        float left = static_cast<float>(0.35 * swell * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        float right = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * t));
        if (burstPeriod > 0 && f % burstPeriod < burstLength)
        {
            noise = noise * 1664525u + 1013904223u;
            const float n = static_cast<float>(static_cast<std::int32_t>(noise) / 2147483648.0 * 0.15);
            left += n;
            right -= n;
        }
        audio.channels[0][static_cast<std::size_t>(f)] = left;
        audio.channels[1][static_cast<std::size_t>(f)] = right;
    }
    return audio;
}

float PeakLevel(const CAudioBuffer& audio)
{
    float peak = 0.0f;
    for (const auto& channel : audio.channels)
        for (float sample : channel)
            peak = std::max(peak, std::fabs(sample));
    return peak;
}

double ToDecibels(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

} // namespace Velto::OfflineHost
