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

// Renewed for the set looked up last, as a look-up leaves it (every stream held, no note), without
// asking a stream; not for another set, nor once forgotten, nor after a refused look-up.
TEST(CInPlaceChannels, RenewsOnlyTheSetLookedUpLast)
{
    float samples[2][8] = {};
    CAskedStream left(samples[0], 8);
    CAskedStream right(samples[1], 8);
    DSPTest::CStreamList pair{&left, &right};
    CBuffers other(2, 8);
    CInPlaceChannels channels;
    EXPECT_FALSE(channels.Renew(pair)) << "nothing looked up";
    ASSERT_TRUE(channels.LookUp(pair));
    right.SetSilent(true);
    ASSERT_EQ(channels.Recount(), 1);
    channels.NoteWrittenThrough();
    const int asked = left.asked + right.asked;
    ASSERT_TRUE(channels.Renew(pair));
    EXPECT_EQ(left.asked + right.asked, asked);
    EXPECT_EQ(channels.GetHeldCount(), 2);
    EXPECT_EQ(channels.GetSamples()[1], samples[1]);
    EXPECT_EQ(channels.Offer(true)->GetHeldCount(), 1) << "no note: the streams are asked";
    EXPECT_FALSE(channels.Renew(other.Streams()));
    channels.Forget();
    EXPECT_FALSE(channels.Renew(pair));
    ASSERT_TRUE(channels.LookUp(pair));
    CBuffers empty(2, 8);
    empty.Stream(0).Set(nullptr, 0, 0, 1, false);
    EXPECT_FALSE(channels.LookUp(empty.Streams()));
    EXPECT_FALSE(channels.Renew(pair));
}

TEST(CInPlaceChannels, OfferedWithoutAQuestionOnlyRightAfterAProcessorWroteThroughThem)
{
    float samples[2][8] = {};
    CAskedStream left(samples[0], 8);
    CAskedStream right(samples[1], 8);
    DSPTest::CStreamList pair{&left, &right};

    CInPlaceChannels channels;
    ASSERT_TRUE(channels.LookUp(pair));
    const auto asked = [&] { return left.asked + right.asked; };

    // Offered while the first stream holds, for as many of the first streams as hold.
    const struct
    {
        const char* what;
        bool noted;
        bool afterProcessor;
        bool leftSilent;
        bool rightSilent;
        int held; // 0: not offered
        bool questions;
    } cases[] = {
        {"first of a run", false, false, false, false, 2, true},
        {"first of a run, second silent", false, false, false, true, 1, true},
        // Without a question: what held before (the second stream made loud meanwhile is not seen).
        {"after one that wrote through", true, true, false, false, 1, false},
        {"first of a run, first silent", false, false, true, false, 0, true},
        {"after one that did not", false, true, false, false, 2, true},
        {"after one that did not, second silent", false, true, false, true, 1, true},
        {"noted, but the caller touched the streams since", true, false, true, true, 0, true},
    };
    for (const auto& c : cases)
    {
        left.SetSilent(c.leftSilent);
        right.SetSilent(c.rightSilent);
        if (c.noted)
            channels.NoteWrittenThrough();
        const int before = asked();
        EXPECT_EQ(channels.Offer(c.afterProcessor), c.held > 0 ? &channels : nullptr) << c.what;
        if (c.held > 0)
        {
            EXPECT_EQ(channels.GetHeldCount(), c.held) << c.what;
        }
        EXPECT_EQ(asked() > before, c.questions) << c.what;
        // The note is used up: the next offer asks again.
        const int again = asked();
        channels.Offer(true);
        EXPECT_GT(asked(), again) << c.what;
    }

    // A new look-up forgets a note.
    left.SetSilent(true);
    channels.NoteWrittenThrough();
    ASSERT_TRUE(channels.LookUp(pair));
    EXPECT_EQ(channels.Offer(true), nullptr);
}

// A narrowed set takes only streams that held: a stereo slot on the first two of four streams runs
// on them while the last two (a silent side chain) do not hold.
TEST(CInPlaceChannels, NarrowsOnlyToStreamsThatHeld)
{
    CBuffers four(4, 8, 1.0f);
    CInPlaceChannels whole;
    ASSERT_TRUE(whole.LookUp(four.Streams()));
    four.Stream(2).SetSilent(true);
    four.Stream(3).SetSilent(true);
    ASSERT_EQ(whole.Offer(false), &whole);
    EXPECT_EQ(whole.GetCount(), 4);
    EXPECT_EQ(whole.GetHeldCount(), 2);
    EXPECT_FALSE(whole.Hold());

    CBuffers window(2, 8);
    CInPlaceChannels narrowed;
    EXPECT_FALSE(narrowed.Narrow(whole, window.Streams(), 3));
    ASSERT_TRUE(narrowed.Narrow(whole, window.Streams(), 2));
    EXPECT_EQ(narrowed.GetHeldCount(), 2);
    EXPECT_EQ(narrowed.GetSamples()[1], four.Channel(1).data());
    // Its note counts for the whole set, which keeps what held.
    narrowed.NoteWrittenThrough();
    ASSERT_EQ(whole.Offer(true), &whole);
    EXPECT_EQ(whole.GetHeldCount(), 2);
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
