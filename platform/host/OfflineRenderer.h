#pragma once

// Drives a plug-in's audio processor the way a host's audio engine does, without a device: the
// processor is set up once for a rate, a block size and a channel count, then a whole buffer is
// pushed through it block by block, each block timed against the real-time budget it would have.

#include "platform/host/SoundFile.h"

namespace Velto::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velto::OfflineHost
{

struct CRenderReport
{
    int blocks = 0;
    int latency = 0;
    double meanBlockSeconds = 0.0;
    double maxBlockSeconds = 0.0;
    // The time a block may take when played live: block size / sample rate.
    double budgetSeconds = 0.0;
};

class COfflineRenderer
{
public:
    // Initialises the processor (its defaults are not applied: a state read before or after stays).
    COfflineRenderer(Audio::Plugin::IAudioProcessor& processor, double sampleRate, int blockSize, int channels);

    // Starts the processor, renders `input` followed by `tailFrames` of silence into `output`
    // (same channel count as the renderer, resized), then stops it. An input with fewer channels
    // than the renderer feeds silence to the others; surplus input channels are ignored.
    CRenderReport Render(const CAudioBuffer& input, int tailFrames, CAudioBuffer& output);

private:
    Audio::Plugin::IAudioProcessor& m_processor;
    double m_sampleRate;
    int m_blockSize;
    int m_channels;
};

} // namespace Velto::OfflineHost
