/*
 * Runs an audio processor over a whole in-memory buffer in blocks and measures how long each block
 * takes. The constructor fixes the rate, block size and channel count and hands them to the
 * processor; Render then brackets its loop with Start and Stop. Two stream objects are reused,
 * pointed at the next slice of the source and output buffers before each Process call.
 */
#include "platform/host/OfflineRenderer.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AudioPlugin.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace Velto::OfflineHost
{

// Both sizes are raised to at least 1; a block size of 0 would keep the render loop from ever
// advancing.
COfflineRenderer::COfflineRenderer(Audio::Plugin::IAudioProcessor& processor, double sampleRate, int blockSize,
                                   int channels)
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
    using Clock = std::chrono::steady_clock;
    const int total = input.GetFrameCount() + std::max(tailFrames, 0);
    // The processor reads its input from blocks of the host's own buffers, as a live host's
    // engine would hand it: the input is copied once into buffers long enough for the tail.
    CAudioBuffer source;
    source.Resize(m_channels, total);
    for (int c = 0; c < std::min(m_channels, input.GetChannelCount()); ++c)
        std::copy(input.channels[static_cast<std::size_t>(c)].begin(), input.channels[static_cast<std::size_t>(c)].end(),
                  source.channels[static_cast<std::size_t>(c)].begin());
    output.sampleRate = m_sampleRate;
    // Cleared only after the input has been copied, so one buffer can serve as both input and
    // output.
    output.channels.clear();
    output.Resize(m_channels, total);

    std::vector<float*> in(static_cast<std::size_t>(m_channels));
    std::vector<float*> out(static_cast<std::size_t>(m_channels));
    Audio::DSP::CAudioStreams inputs(in.data(), m_channels);
    Audio::DSP::CAudioStreams outputs(out.data(), m_channels);

    CRenderReport report;
    report.budgetSeconds = m_blockSize / m_sampleRate;
    double sum = 0.0;
    m_processor.Start();
    for (int done = 0; done < total; done += m_blockSize)
    {
        // The last block may be short: 1000 frames in blocks of 512 give 512, then 488.
        const int frames = std::min(m_blockSize, total - done);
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
        const auto start = Clock::now();
        m_processor.Process(data);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sum += seconds;
        report.maxBlockSeconds = std::max(report.maxBlockSeconds, seconds);
        ++report.blocks;
    }
    // Read before Stop, while the processor is still started. The value is only reported; the
    // output is not shifted by it.
    report.latency = m_processor.GetLatency();
    m_processor.Stop();
    // With no frames there are no blocks, and the mean stays 0 instead of dividing by zero.
    report.meanBlockSeconds = report.blocks > 0 ? sum / report.blocks : 0.0;
    return report;
}

} // namespace Velto::OfflineHost
