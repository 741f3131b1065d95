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

// A contiguous stream that counts the questions about its silence.
class CAskedStream : public CAudioStream
{
public:
    using CAudioStream::CAudioStream;
    bool IsSilent() const override
    {
        ++asked;
        return CAudioStream::IsSilent();
    }
    mutable int asked = 0;
};

TEST(CInPlaceChannels, OfferedWithoutAQuestionOnlyRightAfterAProcessorWroteThroughThem)
{
    float samples[2][8] = {};
    CAskedStream left(samples[0], 8);
    CAskedStream right(samples[1], 8);
    DSPTest::CStreamList pair{&left, &right};

    CInPlaceChannels channels;
    ASSERT_TRUE(channels.LookUp(pair));
    const auto asked = [&] { return left.asked + right.asked; };

    const struct
    {
        const char* what;
        bool noted;
        bool afterProcessor;
        bool silent;
        bool offered;
        bool questions;
    } cases[] = {
        {"first of a run", false, false, false, true, true},
        {"first of a run, silent", false, false, true, false, true},
        {"after one that wrote through", true, true, false, true, false},
        {"after one that did not", false, true, false, true, true},
        {"after one that did not, silent", false, true, true, false, true},
        {"noted, but the caller touched the streams since", true, false, true, false, true},
    };
    for (const auto& c : cases)
    {
        right.SetSilent(c.silent);
        if (c.noted)
            channels.NoteWrittenThrough();
        const int before = asked();
        EXPECT_EQ(channels.Offer(c.afterProcessor), c.offered ? &channels : nullptr) << c.what;
        EXPECT_EQ(asked() > before, c.questions) << c.what;
        // The note is used up: the next offer asks again.
        const int again = asked();
        channels.Offer(true);
        EXPECT_GT(asked(), again) << c.what;
    }

    // A new look-up forgets a note.
    right.SetSilent(true);
    channels.NoteWrittenThrough();
    ASSERT_TRUE(channels.LookUp(pair));
    EXPECT_EQ(channels.Offer(true), nullptr);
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
