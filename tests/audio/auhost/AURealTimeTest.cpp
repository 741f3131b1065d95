// Once set up, the Audio Unit processor must not allocate or free per block: slices, MIDI both
// ways, host callbacks, copied streams, the bypass delay and parameter values set by the chain
// included.

#include "AUHostTestSupport.h"

#include "audio/dsp/AudioStream.h"
#include "audio/midi/BufferMIDITarget.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

namespace
{

using namespace AUHostTest;
using namespace Velto::Audio;

TEST(AURealTime, ProcessingAllocatesNothingAfterTheFirstBlock)
{
    struct Case
    {
        const char* what;
        ComponentDescription unit;
        int inputs;
        bool bypass;
    };
    const Case cases[] = {
        {"gain", AudioUnitStandIn::kFakeGainEffect, 2, false},
        {"synth", AudioUnitStandIn::kFakeSynth, 0, false},
        {"delay bypassed", AudioUnitStandIn::kFakeDelayEffect, 2, true},
        {"delay", AudioUnitStandIn::kFakeDelayEffect, 2, false},
    };
    for (const Case& c : cases)
    {
        SOpened opened = Open(c.unit);
        ASSERT_TRUE(opened) << c.what;
        opened.Processor().Init(48000.0, MakeSetup(256, 0));
        opened.Processor().SetBypass(c.bypass);

        constexpr int kFrames = 600; // three slices
        CBlock block(c.inputs, 1, kFrames);
        block.FillRamp();
        // The second output channel is one channel of an interleaved buffer: it goes through a copy.
        std::vector<float> interleaved(2 * kFrames);
        DSP::CAudioStream* streams =
            new DSP::CAudioStream[2]{DSP::CAudioStream(block.Out(0), kFrames),
                                     DSP::CAudioStream(interleaved.data(), 2 * kFrames, 1, 2)};
        DSP::CAudioStreams outputs(2, streams, true);
        block.data.outputs = &outputs;
        CEventList events;
        for (int i = 0; i < 32; ++i)
            events.Add(i * 18.0, {static_cast<std::uint8_t>(i % 2 == 0 ? 0x90 : 0x80), 60, 100});
        MIDI::CBufferMIDITarget target(1 << 12);
        CTransport transport;
        block.data.midiInput = &events;
        block.data.midiOutput = &target;
        block.data.transport = &transport;
        opened.Processor().Process(block.data);
        opened.Unit().SendMIDIOut({{0xB0, 1, 2}}, -1.0);

        int allocations = 0;
        {
            Velto::Tests::CAllocationScope scope;
            for (int b = 0; b < 20; ++b)
            {
                // A unit bypassed here gets the releases it missed when it runs again.
                if (c.bypass)
                    opened.Processor().SetBypass(b % 2 == 0);
                transport.playing = b % 3 != 0;
                // The chain forwards its mapped controls to the unit's parameters in its blocks.
                opened.Processor().SetParameterValue(0, 0.05 * b);
                opened.Processor().Process(block.data);
                target.Clear();
            }
            allocations = scope.GetTotal();
        }
        EXPECT_EQ(allocations, 0) << c.what;
    }
}

} // namespace
