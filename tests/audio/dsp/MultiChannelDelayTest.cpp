#include "DSPTestSupport.h"

#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/MultiChannelDelay.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;

CProcessData Block(IAudioStreams* in, IAudioStreams* out, int n)
{
    CProcessData data;
    data.inputs = in;
    data.outputs = out;
    data.sampleCount = n;
    return data;
}

// The ways the chain drives a line: in place and fed also with the samples it looked up (those of
// the first streams that are not silent).
enum EMode
{
    kSeparate,
    kInPlace,
    kFeedThenRecall,
    kInPlaceLookedUp,
    kFeedLookedUpThenRecall,
    kFeedThenRecallInPlace,
};
constexpr EMode kModes[] = {
    kSeparate, kInPlace, kFeedThenRecall, kInPlaceLookedUp, kFeedLookedUpThenRecall, kFeedThenRecallInPlace};

bool IsInPlace(EMode mode)
{
    return mode == kInPlace || mode == kInPlaceLookedUp;
}
bool IsRecalled(EMode mode)
{
    return mode == kFeedThenRecall || mode == kFeedLookedUpThenRecall || mode == kFeedThenRecallInPlace;
}

// The runs RecallInPlace names, copied out; false as Recall (nothing written) when any channel's is.
bool CopyRecalledRuns(const CMultiChannelDelay& delay, CBuffers& out, int channels, int n)
{
    std::vector<std::vector<float>> taken;
    for (int c = 0; c < channels; ++c)
    {
        const float* first = nullptr;
        const float* second = nullptr;
        int firstCount = -1;
        if (!delay.RecallInPlace(c, n, first, firstCount, second))
            return false;
        EXPECT_TRUE(firstCount >= 0 && firstCount <= n) << firstCount;
        std::vector<float>& samples = taken.emplace_back(first, first + firstCount);
        samples.insert(samples.end(), second, second + (n - firstCount));
    }
    for (int c = 0; c < channels; ++c)
        std::copy(taken[static_cast<std::size_t>(c)].begin(), taken[static_cast<std::size_t>(c)].end(),
                  out.Channel(c).begin());
    return true;
}

// One block of `in` in that mode; the output is `in` in place, else `out`. False when Recall
// refused (nothing written).
bool RunBlock(CMultiChannelDelay& delay, EMode mode, CBuffers& in, CBuffers& out, int channels, int n)
{
    CInPlaceChannels lookedUp;
    CProcessData inPlace = Block(&in.Streams(), &in.Streams(), n);
    if (mode == kInPlaceLookedUp || mode == kFeedLookedUpThenRecall)
    {
        // Refused for a stride-0 stream: the line then asks the streams.
        if (lookedUp.LookUp(in.Streams()))
            inPlace.inPlace = lookedUp.Offer(false);
    }
    switch (mode)
    {
    case kSeparate:
        delay.Process(Block(&in.Streams(), &out.Streams(), n));
        return true;
    case kInPlace:
    case kInPlaceLookedUp:
        delay.Process(inPlace);
        return true;
    case kFeedThenRecall:
        delay.Feed(Block(&in.Streams(), nullptr, n));
        return delay.Recall(out.Streams(), channels, n);
    case kFeedLookedUpThenRecall:
        delay.Feed(inPlace);
        return delay.Recall(out.Streams(), channels, n);
    case kFeedThenRecallInPlace:
        delay.Feed(Block(&in.Streams(), nullptr, n));
        return CopyRecalledRuns(delay, out, channels, n);
    }
    return false;
}

TEST(CMultiChannelDelay, RingSizes)
{
    CMultiChannelDelay delay(2);
    delay.Init(512, 2);
    EXPECT_EQ(delay.GetChannelCapacity(0), 512);
    delay.SetDelay(100);
    EXPECT_EQ(delay.GetChannelCapacity(1), 512);
    EXPECT_EQ(delay.GetChannelDelay(1), 100);
    delay.SetDelay(600);
    EXPECT_EQ(delay.GetChannelCapacity(1), 512) << "never resized on the audio thread";
    EXPECT_EQ(delay.GetChannelDelay(1), 512) << "clamped to the ring";
    delay.EnsureCapacity(600);
    EXPECT_EQ(delay.GetChannelCapacity(1), 1024);
    delay.SetChannelDelay(0, 700);
    EXPECT_EQ(delay.GetChannelDelay(0), 700);
    delay.SetChannelDelay(5, 3);
    delay.SetChannelDelay(1, -4);
    EXPECT_EQ(delay.GetChannelDelay(1), 0);

    for (const auto& [max, expected] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 4}})
    {
        CMultiChannelDelay single(1);
        single.Init(max, 1);
        EXPECT_EQ(single.GetChannelCapacity(0), expected) << max;
    }
}

// A line grows without stopping: rings made off the audio thread are taken at a block boundary
// without allocating or freeing there, clamped delays then reach what was asked, the history
// starts from silence, and the rings given up are freed off the audio thread.
TEST(CMultiChannelDelay, GrowsOffTheAudioThreadAndSwitchesAtABlockBoundary)
{
    CMultiChannelDelay delay(2);
    delay.Init(512, 2);
    CBuffers in(2, 64, 1.0f);
    CBuffers out(2, 64);
    delay.SetDelay(1000);
    EXPECT_EQ(delay.GetChannelDelay(0), 512) << "clamped while the ring is short";
    EXPECT_FALSE(delay.TakePrepared()) << "nothing made yet";

    EXPECT_TRUE(delay.Prepare(1000));
    EXPECT_TRUE(delay.HasPrepared());
    EXPECT_TRUE(delay.Prepare(700)) << "rings that large are waiting already";
    EXPECT_EQ(delay.GetChannelCapacity(0), 512) << "the running rings stay until the boundary";
    delay.Process(Block(&in.Streams(), &out.Streams(), 64));
    {
        Velto::Tests::CAllocationScope region;
        EXPECT_TRUE(delay.TakePrepared());
        delay.SetDelay(1000);
        delay.Process(Block(&in.Streams(), &out.Streams(), 64));
        EXPECT_EQ(region.GetTotal(), 0);
    }
    EXPECT_EQ(delay.GetChannelCapacity(1), 1024);
    EXPECT_EQ(delay.GetChannelDelay(1), 1000);
    EXPECT_EQ(out.Channel(1), std::vector<float>(64, 0.0f)) << "the new rings start from silence";
    EXPECT_FALSE(delay.HasPrepared());
    EXPECT_TRUE(delay.Prepare(600)) << "frees the rings given up; nothing to make";
    EXPECT_FALSE(delay.HasPrepared());

    // Rings made for another set of channels (the line was set up anew meanwhile) are not taken.
    CMultiChannelDelay other(1);
    other.Init(16, 1);
    EXPECT_TRUE(other.Prepare(64));
    other.Init(16, 3);
    EXPECT_FALSE(other.HasPrepared()) << "a set-up drops what waited";
    EXPECT_TRUE(other.Prepare(64));
    EXPECT_TRUE(other.TakePrepared());
    EXPECT_EQ(other.GetChannelCapacity(2), 64);
    // Nor when a set-up has grown the running rings beyond them meanwhile.
    EXPECT_TRUE(other.Prepare(128));
    other.EnsureCapacity(256);
    EXPECT_FALSE(other.TakePrepared());
    EXPECT_EQ(other.GetChannelCapacity(0), 256);
    EXPECT_FALSE(other.HasPrepared());
}

TEST(CMultiChannelDelay, DelaysTheInput)
{
    CMultiChannelDelay delay(1);
    delay.Init(16, 1);
    delay.SetDelay(3);
    CBuffers in(1, 5);
    in.Channel(0) = {1, 2, 3, 4, 5};
    CBuffers out(1, 5);
    delay.Process(Block(&in.Streams(), &out.Streams(), 5));
    EXPECT_EQ(out.Channel(0), (std::vector<float>{0, 0, 0, 1, 2}));
}

// A delay moves samples and never computes them: subnormals and negative zeros come out with
// their bits, in place or not, delayed or not, whether the thread flushes denormals or not.
TEST(CMultiChannelDelay, SamplesKeepTheirBits)
{
    const float samples[] = {1e-39f, -0.0f, -1e-39f, 0.5f, 1e-45f, -2.0f};
    constexpr int n = static_cast<int>(std::size(samples));
    for (const bool flushing : {false, true})
        for (const bool inPlace : {false, true})
            for (const int delayed : {0, 2})
            {
                SCOPED_TRACE(testing::Message() << (flushing ? "flushing" : "not flushing")
                                                << (inPlace ? ", in place" : "") << ", delay " << delayed);
                std::optional<CDenormalsGuard> guard;
                if (flushing)
                    guard.emplace();
                CMultiChannelDelay delay(2);
                delay.Init(16, 2);
                delay.SetDelay(delayed);
                CBuffers in(2, n), out(2, n, 7.0f);
                for (int round = 0; round < 2; ++round)
                {
                    for (int c = 0; c < 2; ++c)
                        in.Channel(c).assign(std::begin(samples), std::end(samples));
                    CBuffers& result = inPlace ? in : out;
                    delay.Process(Block(&in.Streams(), &result.Streams(), n));
                    for (int c = 0; c < 2; ++c)
                        for (int k = delayed; k < n; ++k)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(result.At(c, k)),
                                      std::bit_cast<std::uint32_t>(samples[k - delayed]))
                                << "round " << round << " channel " << c << " sample " << k;
                    // The second round reads the first round's tail first.
                    for (int c = 0; c < 2 && round == 1; ++c)
                        for (int k = 0; k < delayed; ++k)
                        {
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(result.At(c, k)),
                                      std::bit_cast<std::uint32_t>(samples[n - delayed + k]))
                                << "channel " << c << " sample " << k;
                        }
                }
            }
}

TEST(CMultiChannelDelay, SwitchingFromNoDelayPlaysTheHistory)
{
    CMultiChannelDelay delay(1);
    delay.Init(16, 1);
    CBuffers in(1, 4);
    in.Channel(0) = {1, 2, 3, 4};
    CBuffers out(1, 4);
    delay.Process(Block(&in.Streams(), &out.Streams(), 4));
    EXPECT_EQ(out.Channel(0), in.Channel(0));
    delay.SetDelay(2);
    in.Channel(0) = {5, 6, 7, 8};
    delay.Process(Block(&in.Streams(), &out.Streams(), 4));
    EXPECT_EQ(out.Channel(0), (std::vector<float>{3, 4, 5, 6}));
}

// A line that follows another for a while writes nothing of its own then; when it runs again its
// history is what its leader recorded meanwhile, after what it had written itself before, so that
// a delay set later plays the samples from before the switch first. The cases: a few samples
// followed; a ring that had wrapped round before the stretch; a stretch longer than the ring; the
// leader's rings made anew meanwhile, after the stretch or within it (what was followed until then
// comes out as silence); the leader recording a block the follower was not told of (not part of
// the follower's history); the follower's own rings made anew before it runs again (its history
// starts from silence); another leader followed from the middle of the stretch (what the first
// recorded is taken from the first). Every way the chain drives a line.
TEST(CMultiChannelDelay, AFollowerTakesItsHistoryFromItsLeader)
{
    constexpr int kRing = 16;
    struct SCase
    {
        const char* name;
        int ownBefore;    // samples the follower writes itself first (a ring is kRing long)
        int followed;     // then samples it follows
        int leaderRenewedAt = -1; // the leader's rings renewed before it records followed sample k
        int untoldAt = -1;        // the leader records a sample of its own before followed sample k
        bool ownRenewed = false;  // the follower's rings renewed after the stretch
        int otherLeaderAt = -1;   // another leader (that recorded nothing before) from followed sample k
    };
    const SCase cases[] = {
        {"a few followed", 4, 4},
        {"its ring wrapped before", 2 * kRing + 3, 5},
        {"longer than its ring", 6, kRing + 9},
        {"the leader's rings renewed", 4, 4, 4},
        {"the leader's rings renewed while it follows", 4, 6, 3},
        {"a block it was not told of", 4, 6, -1, 3},
        {"its own rings renewed", 4, 4, -1, -1, true},
        {"another leader from the middle", 4, 6, -1, -1, false, 3},
    };
    for (EMode mode : kModes)
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << mode << ", " << c.name);
            CMultiChannelDelay leader(2);
            CMultiChannelDelay other(2);
            CMultiChannelDelay follower(2);
            leader.Init(kRing, 2);
            other.Init(kRing, 2);
            follower.Init(kRing, 2);
            ASSERT_EQ(follower.GetChannelCapacity(0), kRing);
            // Sample t of the signal, the same on both channels; one-sample blocks, so that every
            // count fits the modes that recall.
            const auto x = [](int t) { return static_cast<float>(t + 1); };
            CBuffers in(2, 1);
            CBuffers out(2, 1);
            int t = 0;
            const auto set = [&](int at)
            {
                in.At(0, 0) = in.At(1, 0) = x(at);
                out.At(0, 0) = out.At(1, 0) = -1.0f;
            };
            for (; t < c.ownBefore; ++t)
            {
                set(t);
                ASSERT_TRUE(RunBlock(follower, mode, in, out, 2, 1));
                leader.Feed(Block(&in.Streams(), nullptr, 1));
            }
            CBuffers untold(2, 1, -7.0f);
            for (int k = 0; k <= c.followed; ++k, ++t)
            {
                if (k == c.leaderRenewedAt)
                    leader.Clear();
                if (k == c.untoldAt)
                    leader.Feed(Block(&untold.Streams(), nullptr, 1));
                if (k == c.followed)
                    break;
                set(t);
                CMultiChannelDelay& followed = c.otherLeaderAt >= 0 && k >= c.otherLeaderAt ? other : leader;
                follower.Follow(followed, Block(&in.Streams(), &in.Streams(), 1));
                EXPECT_TRUE(follower.IsFollowing());
                EXPECT_EQ(in.At(0, 0), x(t)) << "a follower leaves the streams as they are";
                followed.Feed(Block(&in.Streams(), nullptr, 1));
            }
            if (c.ownRenewed)
            {
                ASSERT_TRUE(follower.Prepare(2 * kRing));
                ASSERT_TRUE(follower.TakePrepared());
            }
            // Delayed by the whole ring less the block, the oldest samples the ring can still give
            // come out first, then each one after.
            const int delay = kRing - 1;
            follower.SetDelay(delay);
            const int switchedAt = t;
            for (; t < switchedAt + kRing; ++t)
            {
                set(t);
                ASSERT_TRUE(RunBlock(follower, mode, in, out, 2, 1));
                EXPECT_FALSE(follower.IsFollowing());
                const int from = t - delay;
                const bool lost = (c.leaderRenewedAt >= 0 && from >= c.ownBefore &&
                                   from < c.ownBefore + c.leaderRenewedAt) ||
                                  (c.ownRenewed && from < switchedAt);
                EXPECT_EQ((IsInPlace(mode) ? in : out).At(1, 0), from < 0 || lost ? 0.0f : x(from)) << "sample " << from;
            }
        }
}

// While a follower's own samples and everything its leader holds are zeros, it holds only zeros.
TEST(CMultiChannelDelay, AFollowerHoldsZerosWhereItsLeaderDoes)
{
    CMultiChannelDelay leader(1);
    CMultiChannelDelay follower(1);
    leader.Init(8, 1);
    follower.Init(8, 1);
    CBuffers silence(1, 4, 0.0f);
    silence.Stream(0).SetSilent(true);
    CBuffers signal(1, 4, 1.0f);
    follower.Follow(leader, Block(&signal.Streams(), nullptr, 4));
    leader.Feed(Block(&signal.Streams(), nullptr, 4));
    EXPECT_FALSE(follower.HoldsOnlyZeros(0));
    for (int b = 0; b < 2; ++b)
    {
        follower.Follow(leader, Block(&silence.Streams(), nullptr, 4));
        leader.Feed(Block(&silence.Streams(), nullptr, 4));
    }
    EXPECT_TRUE(follower.HoldsOnlyZeros(0));
    follower.StopFollowing();
    EXPECT_TRUE(follower.HoldsOnlyZeros(0)) << "what it took was the leader's silence";
}

TEST(CMultiChannelDelay, ChannelCountsLimitTheWork)
{
    CMultiChannelDelay delay(4);
    delay.Init(8, 4);
    CBuffers three(3, 4, 1.0f);
    CBuffers two(2, 4, 9.0f);
    delay.Process(Block(&three.Streams(), &two.Streams(), 4));
    EXPECT_FALSE(two.Stream(0).IsSilent());
    EXPECT_FALSE(two.Stream(1).IsSilent());

    CBuffers inputs(2, 4, 1.0f);
    CBuffers outputs(4, 4, 9.0f);
    delay.Process(Block(&inputs.Streams(), &outputs.Streams(), 4));
    EXPECT_FALSE(outputs.Stream(1).IsSilent());
    EXPECT_TRUE(outputs.Stream(2).IsSilent());
    EXPECT_TRUE(outputs.Stream(3).IsSilent());
    EXPECT_EQ(outputs.At(3, 0), 0.0f);
}

TEST(CMultiChannelDelay, FlushPlaysOutPendingSamples)
{
    CMultiChannelDelay delay(2);
    delay.Init(64, 2);
    delay.SetChannelDelay(1, 64);
    CBuffers in(2, 64, 1.0f);
    CBuffers out(2, 32, 5.0f);
    delay.Process(Block(&in.Streams(), &out.Streams(), 32));
    delay.Process(Block(&in.Streams(), &out.Streams(), 32));
    EXPECT_TRUE(delay.Flush(Block(nullptr, &out.Streams(), 32)));
    EXPECT_EQ(out.At(1, 31), 1.0f);
    EXPECT_TRUE(out.Stream(0).IsSilent());
    EXPECT_TRUE(delay.Flush(Block(nullptr, &out.Streams(), 32)));
    EXPECT_EQ(out.At(1, 31), 1.0f);
    EXPECT_FALSE(delay.Flush(Block(nullptr, &out.Streams(), 32)));
    EXPECT_EQ(out.At(1, 0), 0.0f);
    // Without inputs, Process flushes.
    delay.Feed(Block(&in.Streams(), nullptr, 32));
    delay.Process(Block(nullptr, &out.Streams(), 32));
    EXPECT_EQ(delay.GetFlushedSamples(), 32);
}

// Random per-channel delays and block sizes against one std::deque per channel.
// Separate buffers, in place, and taken first then read back (Feed, then Recall with the delays
// set): each must give what a plain queue per channel gives, over ring wraps and blocks of any size.
TEST(CMultiChannelDelay, MatchesADequeReference)
{
    for (EMode mode : kModes)
    {
        SCOPED_TRACE(mode);
        std::mt19937 random(1234);
        const int channels = 5;
        CMultiChannelDelay delay(channels);
        delay.Init(300, channels);
        std::vector<std::deque<float>> reference(channels);
        std::vector<int> delays(channels);
        for (int c = 0; c < channels; ++c)
        {
            delays[static_cast<std::size_t>(c)] = std::uniform_int_distribution<int>(0, 300)(random);
            delay.SetChannelDelay(c, delays[static_cast<std::size_t>(c)]);
            reference[static_cast<std::size_t>(c)].assign(
                static_cast<std::size_t>(delays[static_cast<std::size_t>(c)]), 0.0f);
        }
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        int recalled = 0;
        for (int block = 0; block < 40; ++block)
        {
            const int n = std::uniform_int_distribution<int>(1, 200)(random);
            CBuffers in(channels, n);
            CBuffers out(channels, n);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k)
                    in.At(c, k) = sample(random);
            std::vector<float> given;
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k)
                    given.push_back(in.At(c, k));
            const bool compare = RunBlock(delay, mode, in, out, channels, n);
            if (IsRecalled(mode))
            {
                int widest = 0;
                for (int d : delays)
                    widest = std::max(widest, d);
                EXPECT_EQ(compare, widest + n <= delay.GetChannelCapacity(0)) << "block " << block;
                recalled += compare ? 1 : 0;
            }
            CBuffers& result = IsInPlace(mode) ? in : out;
            for (int c = 0; c < channels; ++c)
            {
                auto& line = reference[static_cast<std::size_t>(c)];
                for (int k = 0; k < n; ++k)
                {
                    line.push_back(given[static_cast<std::size_t>(c * n + k)]);
                    if (compare)
                    {
                        ASSERT_EQ(result.At(c, k), line.front())
                            << "channel " << c << " block " << block << " sample " << k;
                    }
                    line.pop_front();
                }
            }
        }
        if (IsRecalled(mode))
        {
            EXPECT_GT(recalled, 10);
        }
    }
}

// The edges of a ring of 16, each a script of blocks (signal or silence flagged over stale memory,
// a length, the delay set before it) checked sample by sample against the history: a block
// longer than the ring (only its last 16 samples stay); silence one sample short of the ring,
// which must still be written over the signal before it, then one more; silence exactly as long as
// the ring, after which a delayed block that can only read silence comes out flagged silent, and
// one that reaches one sample further does not.
TEST(CMultiChannelDelay, TheRingsEdgesKeepTheHistory)
{
    constexpr int kRing = 16;
    struct SStep
    {
        bool signal;
        int length;
        int delay;
        int repeat = 1;
    };
    struct SCase
    {
        const char* name;
        std::vector<SStep> steps;
        // The index of the step whose output must come out flagged silent, and of one that must not
        // (-1: none).
        int silentStep = -1;
        int loudStep = -1;
    };
    const SCase cases[] = {
        {"a block longer than the ring", {{true, 40, 0}, {true, 4, 8, 6}, {true, 3, 13, 4}}},
        {"silence one short of the ring, then one more",
         {{true, kRing, 0}, {false, kRing - 1, 0}, {false, 1, 0}, {true, 1, kRing - 1, 2 * kRing}}},
        {"silence as long as the ring",
         {{true, kRing, 0}, {false, kRing, 0}, {false, 4, kRing - 4}, {true, 1, kRing - 1}},
         2,
         -1},
        {"silence one short of what a block reads",
         {{true, kRing, 0}, {false, kRing - 2, 0}, {false, 1, kRing - 1}},
         -1,
         2},
    };
    for (EMode mode : kModes)
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << mode << ", " << c.name);
            CMultiChannelDelay delay(1);
            delay.Init(kRing, 1);
            ASSERT_EQ(delay.GetChannelCapacity(0), kRing);
            std::vector<float> written;
            float next = 1.0f;
            for (int s = 0; s < static_cast<int>(c.steps.size()); ++s)
            {
                const SStep& step = c.steps[static_cast<std::size_t>(s)];
                for (int r = 0; r < step.repeat; ++r)
                {
                    delay.SetDelay(step.delay);
                    CBuffers in(1, step.length, 99.0f);
                    CBuffers out(1, step.length, 77.0f);
                    for (int k = 0; k < step.length; ++k)
                    {
                        if (step.signal)
                            in.At(0, k) = next++;
                        written.push_back(step.signal ? in.At(0, k) : 0.0f);
                    }
                    if (!step.signal)
                        in.Stream(0).SetSilent(true);
                    // The modes that recall refuse what the ring cannot give whole.
                    if (!RunBlock(delay, mode, in, out, 1, step.length))
                    {
                        EXPECT_TRUE(IsRecalled(mode) && step.delay + step.length > kRing);
                        continue;
                    }
                    CBuffers& result = IsInPlace(mode) ? in : out;
                    const IAudioStream& stream = result.Streams().GetAt(0);
                    const int first = static_cast<int>(written.size()) - step.length;
                    for (int k = 0; k < step.length; ++k)
                    {
                        const int from = first + k - step.delay;
                        const float expected = from < 0 ? 0.0f : written[static_cast<std::size_t>(from)];
                        ASSERT_EQ(stream.IsSilent() ? 0.0f : stream.GetData()[k], expected)
                            << "step " << s << ", round " << r << ", sample " << k;
                    }
                    if (s == c.silentStep && !IsRecalled(mode))
                    {
                        EXPECT_TRUE(stream.IsSilent()) << "all it can read was written as silence";
                    }
                    if (s == c.loudStep)
                    {
                        EXPECT_FALSE(stream.IsSilent()) << "it reads a sample of signal";
                    }
                }
            }
        }
}

// Blocks of silence (streams flagged silent over stale memory, or a stride-0 zero) between blocks
// of signal, with delays moving between blocks: every output is the sample the history says, and
// a delayed output comes out flagged silent exactly when all it can hold was written as silence.
TEST(CMultiChannelDelay, SilenceKeepsTheHistory)
{
    enum EInput
    {
        kSignal,
        kFlaggedSilent,
        kConstantZero,
    };
    constexpr int kChannels = 3;
    constexpr int kCapacity = 64;
    for (EMode mode : kModes)
    {
        SCOPED_TRACE(mode);
        std::mt19937 random(99);
        CMultiChannelDelay delay(kChannels);
        delay.Init(kCapacity, kChannels);
        ASSERT_EQ(delay.GetChannelCapacity(0), kCapacity);
        // Per channel, every sample written so far and whether it was written as silence; the
        // rings start cleared.
        std::vector<std::vector<float>> written(kChannels, std::vector<float>(kCapacity, 0.0f));
        std::vector<std::vector<bool>> silentWritten(kChannels, std::vector<bool>(kCapacity, true));
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        float zero = 0.0f;
        for (int block = 0; block < 160; ++block)
        {
            const int n = std::uniform_int_distribution<int>(1, 40)(random);
            // Long runs of silence in the middle, so that rings fill with it.
            const bool quiet = block >= 40 && block < 110;
            CBuffers in(kChannels, n, 99.0f);
            std::vector<EInput> kinds(kChannels);
            for (int c = 0; c < kChannels; ++c)
            {
                if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
                    delay.SetChannelDelay(c, std::uniform_int_distribution<int>(0, 20)(random));
                const int roll = std::uniform_int_distribution<int>(0, 9)(random);
                kinds[c] = quiet ? (roll < 8 ? (roll % 2 != 0 ? kFlaggedSilent : kConstantZero) : kSignal)
                                 : (roll < 7 ? kSignal : kFlaggedSilent);
                // Written in place, a stride-0 stream would hold one sample of the output.
                if (IsInPlace(mode) && kinds[c] == kConstantZero)
                    kinds[c] = kFlaggedSilent;
                for (int k = 0; k < n; ++k)
                    in.At(c, k) = kinds[c] == kSignal ? sample(random) : 99.0f;
                if (kinds[c] == kFlaggedSilent)
                    in.Stream(c).SetSilent(true);
                else if (kinds[c] == kConstantZero)
                    in.Stream(c).Set(&zero, n, 0, 0, false);
                for (int k = 0; k < n; ++k)
                {
                    written[c].push_back(kinds[c] == kSignal ? in.At(c, k) : 0.0f);
                    silentWritten[c].push_back(kinds[c] != kSignal);
                }
            }
            CBuffers out(kChannels, n, 77.0f);
            ASSERT_TRUE(RunBlock(delay, mode, in, out, kChannels, n)) << "block " << block;
            CBuffers& result = IsInPlace(mode) ? in : out;
            for (int c = 0; c < kChannels; ++c)
            {
                const int d = delay.GetChannelDelay(c);
                const int last = static_cast<int>(written[c].size()) - 1;
                const IAudioStream& stream = result.Stream(c);
                const float* y = stream.GetData();
                for (int k = 0; k < n; ++k)
                {
                    const std::size_t from = static_cast<std::size_t>(last - (n - 1 - k) - d);
                    ASSERT_EQ(y[static_cast<std::ptrdiff_t>(k) * stream.GetStride()], written[c][from])
                        << "channel " << c << " block " << block << " sample " << k << " delay " << d;
                }
                if (IsRecalled(mode) || d < 1)
                    continue;
                bool windowSilent = true;
                for (int k = 0; k < n + d; ++k)
                    windowSilent = windowSilent && silentWritten[c][static_cast<std::size_t>(last - k)];
                EXPECT_EQ(result.Stream(c).IsSilent(), windowSilent)
                    << "channel " << c << " block " << block << " delay " << d;
            }
        }
    }
}

} // namespace
