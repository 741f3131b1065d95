/*
 * Renders a buffer and an optional MIDI sequence through a processor in blocks and gathers timings
 * on the way. Render allocates input and output for the longest render the policy allows, then
 * moves per-channel pointers through both, handing over the MIDI events of each span. After each
 * block it updates a count of trailing quiet frames, and at the next block edge that count and the
 * least tail decide whether to stop. The output is finally cut to the frames actually rendered.
 */
#include "host/OfflineRenderer.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPlugin.h"
#include "host/MIDIFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace Velto::OfflineHost
{

namespace
{

// The messages of one block, timed from its first sample.
class CBlockEvents final : public Containers::IConstVector<Audio::MIDI::IConstMIDIEvent>
{
public:
    int GetCount() const override { return static_cast<int>(m_events.size()); }
    const Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
        return m_events[static_cast<std::size_t>(index)];
    }

    // Refilled for each block, so a reference from GetAt holds only until the next block clears
    // the list.
    std::vector<Audio::MIDI::CMIDIEvent> m_events;
};

// Rounds up, so a hold is not shorter than asked: 0.0001 s at 44100 Hz is 4.41, giving 5 frames.
// Negative times give 0.
int SecondsToFrames(double seconds, double sampleRate)
{
    const double frames = std::ceil(std::max(seconds, 0.0) * sampleRate);
    // Compared as double, because converting a value beyond int's range is undefined.
    return frames >= INT_MAX ? INT_MAX : static_cast<int>(frames);
}

} // namespace

// Leaves minFrames at 0; Render raises it once the processor has reported.
CTailPolicy CTailPolicy::FromReport(double sampleRate, double holdSeconds, double maxSeconds)
{
    CTailPolicy policy;
    policy.maxFrames = SecondsToFrames(maxSeconds, sampleRate);
    policy.holdFrames = SecondsToFrames(holdSeconds, sampleRate);
    policy.addReport = true;
    return policy;
}

// Block size and channel count are raised to at least 1; with a block size of 0 the loop in Render
// would not advance.
COfflineRenderer::COfflineRenderer(Audio::Plugin::IAudioProcessor& processor, double sampleRate,
                                   int blockSize, int channels)
    : m_processor(processor), m_sampleRate(sampleRate), m_blockSize(std::max(blockSize, 1)),
      m_channels(std::max(channels, 1))
{
    Audio::DSP::CProcessSetup setup;
    setup.maxBlockSize = m_blockSize;
    setup.inputChannelCount = m_channels;
    setup.outputChannelCount = m_channels;
    m_processor.Init(m_sampleRate, setup);
}

CRenderReport COfflineRenderer::Render(const CAudioBuffer& input, int tailFrames, CAudioBuffer& output)
{
    return Render(input, nullptr, CTailPolicy::Fixed(std::max(tailFrames, 0)), output);
}

CRenderReport COfflineRenderer::Render(const CAudioBuffer& input, const CMIDISequence* midi,
                                       const CTailPolicy& tail, CAudioBuffer& output)
{
    using Clock = std::chrono::steady_clock;
    CRenderReport report;

    // The content: the input, or the sequence up to its end when that lasts longer.
    long long content = input.GetFrameCount();
    if (midi != nullptr)
        content = std::max<long long>(content, midi->GetContentFrames());
    // Made non-negative first, since clamp needs its upper bound not to lie below its lower one.
    const int maxTail = std::max(tail.maxFrames, 0);
    int minTail = std::clamp(tail.minFrames, 0, maxTail);
    bool askedReport = !tail.addReport;
    // Shortens the content where needed so that content plus the longest tail still fits an int.
    content = std::min<long long>(content, INT_MAX - static_cast<long long>(maxTail));
    const int contentFrames = static_cast<int>(content);
    const int capacity = contentFrames + maxTail;

    // The processor reads its input from blocks of the host's own buffers, as a live host's
    // engine would hand it: the input is copied once into buffers long enough for the tail.
    CAudioBuffer source;
    source.Resize(m_channels, capacity);
    for (int c = 0; c < std::min(m_channels, input.GetChannelCount()); ++c)
        std::copy(input.channels[static_cast<std::size_t>(c)].begin(),
                  input.channels[static_cast<std::size_t>(c)].end(),
                  source.channels[static_cast<std::size_t>(c)].begin());
    output.sampleRate = m_sampleRate;
    output.channels.clear();
    output.Resize(m_channels, capacity);

    std::vector<float*> in(static_cast<std::size_t>(m_channels));
    std::vector<float*> out(static_cast<std::size_t>(m_channels));
    Audio::DSP::CAudioStreams inputs(in.data(), m_channels);
    Audio::DSP::CAudioStreams outputs(out.data(), m_channels);
    CBlockEvents blockEvents;
    if (midi != nullptr)
        blockEvents.m_events.reserve(midi->messages.size());
    // Runs on across blocks, so a message is handed over once. The messages must be in frame
    // order: a late one placed early holds back those behind it.
    std::size_t nextMessage = 0;

    report.budgetSeconds = m_blockSize / m_sampleRate;
    double sum = 0.0;
    // Frames at the end of what was rendered during which every channel stayed below the floor.
    long long quietRun = 0;
    int done = 0;
    // Set once the least tail was rendered but the output still sounded.
    bool waitedForQuiet = false;
    // Quiet frames at the end of the content count towards the hold too, as the run is not reset
    // where the tail begins.
    const auto settled = [&] { return tail.holdFrames <= 0 || quietRun >= tail.holdFrames; };
    m_processor.Start();
    while (done < capacity)
    {
        // Asked at the first block edge at or after the content's end, before the exit test that
        // uses minTail. If that edge is already the capacity, the loop ends unasked and both
        // reported values stay 0.
        if (!askedReport && done >= contentFrames)
        {
            askedReport = true;
            report.reportedTail = m_processor.GetTailSize();
            report.reportedLatency = m_processor.GetLatency();
            // Negative reports count as 0, and the sum is taken in long long so it cannot
            // overflow: a tail of 4800 and a latency of 256 give 5056, then limited to maxTail.
            const long long least = static_cast<long long>(std::max(report.reportedTail, 0)) +
                                    std::max(report.reportedLatency, 0);
            minTail = static_cast<int>(std::clamp<long long>(least, minTail, maxTail));
        }
        // Blocks keep their size as a live engine's would: the tail ends on the first block edge
        // at which it may.
        if (done - contentFrames >= minTail)
        {
            // With 1000 content frames, blocks of 512 and a least tail of 100, the edge at 1024 is
            // only 24 frames in; the test is first reached at 1536.
            if (settled())
                break;
            waitedForQuiet = true;
        }
        const int frames = std::min(m_blockSize, capacity - done);
        for (int c = 0; c < m_channels; ++c)
        {
            in[static_cast<std::size_t>(c)] = source.channels[static_cast<std::size_t>(c)].data() + done;
            out[static_cast<std::size_t>(c)] = output.channels[static_cast<std::size_t>(c)].data() + done;
        }
        inputs.SetBuffers(in.data(), frames);
        outputs.SetBuffers(out.data(), frames);
        Audio::DSP::CProcessData data;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = frames;
        if (midi != nullptr)
        {
            // Clearing keeps the reserved capacity, so filling the list does not reallocate
            // between blocks.
            blockEvents.m_events.clear();
            for (; nextMessage < midi->messages.size() && midi->messages[nextMessage].frame < done + frames;
                 ++nextMessage)
            {
                const CTimedMIDIMessage& message = midi->messages[nextMessage];
                Audio::MIDI::CMIDIEvent event;
                std::copy(message.bytes, message.bytes + 3, event.GetWritableData());
                event.SetSize(message.size);
                // Counted from the block's start: with blocks of 512, a message at frame 600 goes
                // out in the second block at 88. Negative frames land at 0.
                event.SetTime(static_cast<double>(std::max<long long>(message.frame - done, 0)));
                blockEvents.m_events.push_back(event);
            }
            report.midiMessages += blockEvents.GetCount();
            data.midiInput = &blockEvents;
        }
        // Only Process is timed; gathering events and measuring quiet stay outside.
        const auto start = Clock::now();
        m_processor.Process(data);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sum += seconds;
        report.maxBlockSeconds = std::max(report.maxBlockSeconds, seconds);
        ++report.blocks;

        for (int f = 0; f < frames; ++f)
        {
            bool quiet = true;
            for (int c = 0; c < m_channels && quiet; ++c)
                quiet = tail.IsQuiet(out[static_cast<std::size_t>(c)][f]);
            // Counted by frame, not by block: if frame 99 of a 512-frame block is the last loud
            // one, the run is 412 afterwards.
            quietRun = quiet ? quietRun + 1 : 0;
        }
        done += frames;
    }
    // Tested again because the last block may have changed the run.
    report.tailEnd = !settled() ? ETailEnd::kCap : waitedForQuiet ? ETailEnd::kQuiet : ETailEnd::kLength;
    report.latency = m_processor.GetLatency();
    m_processor.Stop();
    report.tailFrames = std::max(done - contentFrames, 0);
    for (auto& channel : output.channels)
        channel.resize(static_cast<std::size_t>(done));
    // An empty render has no blocks to divide by.
    report.meanBlockSeconds = report.blocks > 0 ? sum / report.blocks : 0.0;
    return report;
}

} // namespace Velto::OfflineHost
