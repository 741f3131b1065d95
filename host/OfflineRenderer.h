#pragma once

// Drives a plug-in's audio processor the way a host's audio engine does, without a device: the
// processor is set up once for a rate, a block size and a channel count, then a whole buffer is
// pushed through it block by block, each block timed against the real-time budget it would have.

#include "host/SoundFile.h"

#include <cmath>
#include <cstdint>

namespace Velto::Audio::Plugin
{
class IAudioProcessor;
}

namespace Velto::OfflineHost
{

struct CMIDISequence;

// How long to go on after the input (and the MIDI sequence) ends. The tail lasts at least
// `minFrames`, raised when `addReport` is set by the tail and latency the processor reports as the
// content ends (a chain knows its hosted plug-ins only once it runs); from then on it ends once the
// output has stayed below `floor` on every channel for `holdFrames`, and at `maxFrames` in any
// case. Blocks keep their size, so the tail ends on a block edge; only the cap cuts a block short.
struct CTailPolicy
{
    int minFrames = 0;
    int maxFrames = 0;
    int holdFrames = 0;
    float floor = 1e-6f; // -120 dBFS
    bool addReport = false;

    // A sample that ends the tail is below the floor; NaN and infinities are not quiet (an output
    // gone bad is not an output that has died away).
    bool IsQuiet(float sample) const { return std::fabs(sample) < floor; }

    // Exactly `frames`.
    static CTailPolicy Fixed(int frames) { return CTailPolicy{frames, frames, 0, 1e-6f, false}; }
    // The processor's reported tail and latency as the least, `holdSeconds` of output below
    // -120 dBFS to end it, `maxSeconds` at most. A tail reported as unknown (negative) adds nothing
    // to the least: the quiet output alone then ends it.
    static CTailPolicy FromReport(double sampleRate, double holdSeconds, double maxSeconds);
};

// Why a tail ended.
enum class ETailEnd
{
    kLength, // at the least length (the first block edge there), the output quiet by then or no hold asked
    kQuiet,  // later, once the output had stayed quiet for the hold
    kCap,    // at the cap, the output still sounding
};

struct CRenderReport
{
    int blocks = 0;
    int latency = 0;
    // The tail and latency the processor reported as the content ended (negative tail: unknown or
    // unbounded); 0 when the policy did not ask.
    int reportedTail = 0;
    int reportedLatency = 0;
    // Frames rendered after the input and the MIDI sequence.
    int tailFrames = 0;
    ETailEnd tailEnd = ETailEnd::kLength;
    // MIDI messages handed to the processor.
    int midiMessages = 0;
    double meanBlockSeconds = 0.0;
    double maxBlockSeconds = 0.0;
    // The time a block may take when played live: block size / sample rate.
    double budgetSeconds = 0.0;
};

class COfflineRenderer
{
public:
    // Initialises the processor (its defaults are not applied: a state read before or after stays).
    COfflineRenderer(Audio::Plugin::IAudioProcessor& processor, double sampleRate, int blockSize,
                     int channels);

    // Starts the processor, renders `input` followed by `tailFrames` of silence into `output`
    // (same channel count as the renderer, resized), then stops it. An input with fewer channels
    // than the renderer feeds silence to the others; surplus input channels are ignored.
    CRenderReport Render(const CAudioBuffer& input, int tailFrames, CAudioBuffer& output);
    // The same with a MIDI sequence (may be null) whose messages reach the processor in the block
    // holding their sample, timed within it; the render lasts as long as the longer of the input
    // and the sequence, followed by the tail the policy gives.
    CRenderReport Render(const CAudioBuffer& input, const CMIDISequence* midi, const CTailPolicy& tail,
                         CAudioBuffer& output);

private:
    Audio::Plugin::IAudioProcessor& m_processor;
    double m_sampleRate;
    int m_blockSize;
    int m_channels;
};

} // namespace Velto::OfflineHost
