// The offline renderer against a processor whose sound and reported tail the test chooses: where
// the tail ends (reported length, quiet output, cap) and MIDI messages arriving at their samples.
// The processor reports its tail only once it has run, as the chain does when its slots' plug-ins
// are taken over at the first block.

#include "host/OfflineRenderer.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPlugin.h"
#include "host/MIDIFile.h"
#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace Velto;
using namespace Velto::OfflineHost;

using HostTest::kRate;
using HostTest::kBlock;
constexpr float kFloor = 1e-6f; // -120 dBFS

class CNoParams : public Audio::Plugin::IPluginParams
{
public:
    int GetCount() const override { return 0; }
    const DataModel::ICaptureParam& GetAt(int) const override
    {
        return *static_cast<DataModel::ICaptureParam*>(nullptr);
    }
    DataModel::ICaptureParam& GetAt(int) override { return *static_cast<DataModel::ICaptureParam*>(nullptr); }
};

// A resonator: y = x + feedback * y on the first input, written to every output; a note-on adds an
// impulse of 0.5 at its sample. Records where the MIDI messages landed, counted from the start.
// Its tail and latency are known only once it has processed a block.
class CRingProcessor : public Audio::Plugin::IAudioProcessor
{
public:
    CRingProcessor(float feedback, int reportedTail, int latency)
        : m_info(2, 2), m_feedback(feedback), m_tail(reportedTail), m_latency(latency)
    {
    }

    const Audio::DSP::IProcessInfo& GetProcessInfo() const override { return m_info; }
    const Audio::DSP::IIOConfiguration& GetIOConfiguration() const override { return m_info; }
    int GetTailSize() const override { return m_position > 0 ? m_tail : 0; }
    int GetLatency() const override { return m_position > 0 ? m_latency : 0; }
    void Init(double, const Audio::DSP::CProcessSetup&) override {}
    void Start() override
    {
        m_position = 0;
        m_level = 0.0f;
    }
    void Process(const Audio::DSP::CProcessData& data) override
    {
        const int events = data.midiInput != nullptr ? data.midiInput->GetCount() : 0;
        for (int e = 0; e < events; ++e)
        {
            const Audio::MIDI::IConstMIDIEvent& event = data.midiInput->GetAt(e);
            EXPECT_LT(event.GetTime(), data.sampleCount) << "an event outside its block";
            messageFrames.push_back(m_position + static_cast<long long>(event.GetTime()));
        }
        int nextEvent = 0;
        for (int f = 0; f < data.sampleCount; ++f)
        {
            float x = data.inputs->GetAt(0).GetData()[f];
            for (; nextEvent < events && data.midiInput->GetAt(nextEvent).GetTime() <= f; ++nextEvent)
                if ((data.midiInput->GetAt(nextEvent).GetData()[0] & 0xF0) == 0x90)
                    x += 0.5f;
            m_level = x + m_feedback * m_level;
            for (int c = 0; c < data.outputs->GetCount(); ++c)
                data.outputs->GetAt(c).GetWritableData()[f] = m_level;
        }
        m_position += data.sampleCount;
    }
    void Reset() override {}
    void Stop() override {}
    void SetBypass(bool) override {}
    bool IsBypassed() const override { return false; }
    const Audio::Plugin::IConstPluginParams& GetParams() const override { return m_params; }
    Audio::Plugin::IPluginParams& GetParams() override { return m_params; }
    void SetParameterValue(int, double) override {}

    std::vector<long long> messageFrames;

private:
    Audio::DSP::CProcessInfo m_info;
    float m_feedback;
    int m_tail;
    int m_latency;
    long long m_position = 0;
    float m_level = 0.0f;
    CNoParams m_params;
};

// One block of input holding an impulse at its start.
CAudioBuffer Impulse(float value = 0.5f)
{
    CAudioBuffer input;
    input.sampleRate = kRate;
    input.Resize(2, kBlock);
    input.channels[0][0] = value;
    return input;
}

// Frames at the end of the output during which every channel stayed below the floor.
int QuietRunAtEnd(const CAudioBuffer& output)
{
    int run = 0;
    for (int f = output.GetFrameCount() - 1; f >= 0; --f, ++run)
        for (const auto& channel : output.channels)
            if (std::fabs(channel[static_cast<std::size_t>(f)]) >= kFloor)
                return run;
    return run;
}

TEST(OfflineRenderer, TheTailEndsAtTheReportedLengthWhenQuietOrAtTheCap)
{
    // At 0.999 the ring falls from 0.5 below -120 dBFS after about 13,100 samples; at 1.0 it never does.
    constexpr int kHold = 1000;
    constexpr int kCap = 48000;
    struct SCase
    {
        const char* name;
        float feedback;
        int reportedTail;
        int latency;
        int cap;
        ETailEnd end;
        int tailFrames; // -1: checked by the quiet run instead
        float impulse = 0.5f;
    };
    const SCase cases[] = {
        {"no tail reported: ends once quiet for the hold", 0.999f, 0, 0, kCap, ETailEnd::kQuiet, -1},
        {"unknown tail and a latency: ends once quiet", 0.999f, -1, 300, kCap, ETailEnd::kQuiet, -1},
        {"a reported tail past the decay is rendered whole", 0.999f, 20000, 0, kCap, ETailEnd::kLength,
         79 * kBlock},
        {"a reported tail cut short by the cap", 0.999f, 100000, 0, 5000, ETailEnd::kCap, 5000},
        {"a sound that never ends stops at the cap", 1.0f, -1, 0, 5000, ETailEnd::kCap, 5000},
        // NaN is no output that has died away, though it compares below no floor.
        {"a NaN that stays stops at the cap", 0.5f, -1, 0, 5000, ETailEnd::kCap, 5000,
         std::numeric_limits<float>::quiet_NaN()},
        {"an infinity that stays stops at the cap", 0.5f, -1, 0, 5000, ETailEnd::kCap, 5000,
         std::numeric_limits<float>::infinity()},
    };
    for (const SCase& c : cases)
    {
        CRingProcessor processor(c.feedback, c.reportedTail, c.latency);
        COfflineRenderer renderer(processor, kRate, kBlock, 2);
        CTailPolicy policy = CTailPolicy::FromReport(kRate, kHold / kRate, c.cap / kRate);
        ASSERT_EQ(policy.holdFrames, kHold);
        ASSERT_EQ(policy.maxFrames, c.cap);
        CAudioBuffer output;
        const CRenderReport report = renderer.Render(Impulse(c.impulse), nullptr, policy, output);
        EXPECT_EQ(report.reportedTail, c.reportedTail) << c.name;
        EXPECT_EQ(report.reportedLatency, c.latency) << c.name;
        EXPECT_EQ(report.tailEnd, c.end) << c.name;
        EXPECT_EQ(output.GetFrameCount(), kBlock + report.tailFrames) << c.name;
        if (c.tailFrames >= 0)
        {
            EXPECT_EQ(report.tailFrames, c.tailFrames) << c.name;
        }
        if (c.end == ETailEnd::kCap)
        {
            EXPECT_FALSE(std::fabs(output.channels[0].back()) < kFloor)
                << c.name << ": still sounding (or not finite) at the cap";
            continue;
        }
        // Never cut while audible, and no more than a block of quiet past the hold.
        const int quiet = QuietRunAtEnd(output);
        EXPECT_GE(quiet, kHold) << c.name;
        if (c.end == ETailEnd::kQuiet)
        {
            EXPECT_LT(quiet, kHold + kBlock) << c.name;
            EXPECT_GT(output.GetFrameCount() - quiet, 13000) << c.name << ": the decay is kept";
        }
    }
}

TEST(OfflineRenderer, MIDIMessagesArriveAtTheirSamples)
{
    // Block edges at multiples of 256: messages on both sides of an edge, and one late enough to
    // make the render outlast the (empty) audio input.
    CMIDISequence sequence;
    for (const long long frame : {0LL, 255LL, 256LL, 1000LL, 1000LL, 5000LL})
    {
        CTimedMIDIMessage message;
        message.frame = frame;
        message.bytes[0] = 0x90;
        message.bytes[1] = 60;
        message.bytes[2] = 100;
        message.size = 3;
        sequence.messages.push_back(message);
    }
    sequence.endFrame = 5000;
    CRingProcessor processor(0.0f, 0, 0);
    COfflineRenderer renderer(processor, kRate, kBlock, 2);
    CAudioBuffer silence;
    silence.sampleRate = kRate;
    silence.Resize(2, 0);
    CAudioBuffer output;
    const CRenderReport report = renderer.Render(silence, &sequence, CTailPolicy::Fixed(0), output);

    EXPECT_EQ(report.midiMessages, 6);
    EXPECT_EQ(processor.messageFrames, (std::vector<long long>{0, 255, 256, 1000, 1000, 5000}));
    ASSERT_EQ(output.GetFrameCount(), 5001);
    // Each note-on is an impulse at its own sample and nowhere else.
    for (int f = 0; f < output.GetFrameCount(); ++f)
    {
        const float expected = f == 1000 ? 1.0f : (f == 0 || f == 255 || f == 256 || f == 5000) ? 0.5f : 0.0f;
        ASSERT_EQ(output.channels[1][static_cast<std::size_t>(f)], expected) << "frame " << f;
    }
}

} // namespace
