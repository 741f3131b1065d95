#include "DSPTestSupport.h"

#include "audio/dsp/InPlaceChannels.h"

#include <gtest/gtest.h>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;

TEST(CInPlaceChannels, LooksUpContiguousStreamsOnly)
{
    CBuffers contiguous(2, 16);
    CInPlaceChannels channels;
    ASSERT_TRUE(channels.LookUp(contiguous.Streams()));
    EXPECT_EQ(channels.GetCount(), 2);
    EXPECT_EQ(channels.GetSamples()[1], contiguous.Channel(1).data());
    EXPECT_TRUE(channels.Hold());

    // Refused: a strided channel, a channel without samples, more channels than are kept. A
    // refusal also drops what was looked up before.
    float interleaved[32] = {};
    CBuffers strided(2, 16);
    strided.Stream(1).Set(interleaved + 1, 31, 0, 2, false);
    CBuffers empty(2, 16);
    empty.Stream(0).Set(nullptr, 0, 0, 1, false);
    CBuffers wide(CInPlaceChannels::kMaxChannels + 1, 4);
    for (CBuffers* refused : {&strided, &empty, &wide})
    {
        ASSERT_TRUE(channels.LookUp(contiguous.Streams()));
        EXPECT_FALSE(channels.LookUp(refused->Streams()));
        EXPECT_FALSE(channels.Hold());
        EXPECT_EQ(channels.GetStreams(), nullptr);
    }
}

TEST(CInPlaceChannels, LookingUpLeavesASilentStreamSilentAndNoLongerHolds)
{
    CBuffers buffers(2, 8, 1.0f);
    buffers.Stream(0).SetSilent(true);
    CInPlaceChannels channels;
    ASSERT_TRUE(channels.LookUp(buffers.Streams()));
    EXPECT_TRUE(buffers.Stream(0).IsSilent()) << "a look-up asks for reading only";
    EXPECT_FALSE(channels.Hold());

    // Asked for writing (as a processor that does not take the looked-up samples does), the
    // stream is loud again, at the same place.
    EXPECT_EQ(buffers.Stream(0).GetWritableData(), channels.GetSamples()[0]);
    EXPECT_TRUE(channels.Hold());

    // A processor that makes a stream silent takes them back until the stream is written again.
    buffers.Stream(1).SetSilent(true);
    EXPECT_FALSE(channels.Hold());
}

TEST(CInPlaceChannels, OnlyARecordInPlaceOnTheLookedUpStreamsSeesThem)
{
    CBuffers looked(2, 8);
    CBuffers other(2, 8);
    CInPlaceChannels channels;
    ASSERT_TRUE(channels.LookUp(looked.Streams()));

    const struct
    {
        const char* what;
        IAudioStreams* inputs;
        IAudioStreams* outputs;
        bool carried;
        bool seen;
    } cases[] = {
        {"in place on them", &looked.Streams(), &looked.Streams(), true, true},
        {"not carried", &looked.Streams(), &looked.Streams(), false, false},
        {"other inputs", &other.Streams(), &looked.Streams(), true, false},
        {"other outputs", &looked.Streams(), &other.Streams(), true, false},
        {"in place on other streams", &other.Streams(), &other.Streams(), true, false},
        {"no streams", nullptr, nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        CProcessData data;
        data.inputs = c.inputs;
        data.outputs = c.outputs;
        data.inPlace = c.carried ? &channels : nullptr;
        EXPECT_EQ(CInPlaceChannels::For(data), c.seen ? &channels : nullptr) << c.what;
    }
}

} // namespace
