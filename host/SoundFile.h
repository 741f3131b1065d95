#pragma once

// Planar audio in memory, read from and written to sound files through libsndfile, and the test
// signal the offline host renders when it is given no file.

#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CAudioBuffer
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    int GetChannelCount() const { return static_cast<int>(channels.size()); }
    int GetFrameCount() const { return channels.empty() ? 0 : static_cast<int>(channels[0].size()); }
    // Every channel resized to `frames`, new samples 0.
    void Resize(int channelCount, int frames);
};

// Any format libsndfile reads; false with a message when the file cannot be read or holds no audio.
bool ReadSoundFile(const char* path, CAudioBuffer& audio, std::string& error);
// A 32-bit float WAV file; false with a message when it cannot be written whole.
bool WriteSoundFile(const char* path, const CAudioBuffer& audio, std::string& error);

// Stereo, deterministic: a 220 Hz tone with a slow level swell on the left, a 330 Hz tone on the
// right, and short noise bursts on both every half second, all below -6 dBFS.
CAudioBuffer MakeTestSignal(double sampleRate, double seconds);

// The largest absolute sample over all channels.
float PeakLevel(const CAudioBuffer& audio);
// 20 log10 of a level; -inf for 0.
double ToDecibels(double level);

} // namespace Velto::OfflineHost
