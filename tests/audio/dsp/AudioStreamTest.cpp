#include "DSPTestSupport.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/DynamicAudioStream.h"
#include "audio/dsp/EmptyStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;

bool IsPositiveZero(float x)
{
    return std::bit_cast<std::uint32_t>(x) == 0u;
}

TEST(CAudioStream, LengthFollowsSizeAndStride)
{
    float buffer[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    CAudioStream interleaved(buffer, 10, 0, 3);
    EXPECT_EQ(interleaved.GetLength(), 3);
    CAudioStream shared(buffer, 10, 2, 0);
    EXPECT_EQ(shared.GetLength(), 10);
    EXPECT_EQ(shared.GetData(), buffer + 2);
    shared.ClearSamples();
    EXPECT_EQ(buffer[2], 0.0f);
    EXPECT_EQ(buffer[3], 1.0f) << "a stride-0 clear writes its one location";
}

TEST(CAudioStream, SilentFlagClearsOnceAndFalseKeepsSamples)
{
    float buffer[4] = {1, 2, 3, 4};
    CAudioStream stream(buffer, 4);
    stream.SetSilent(true);
    EXPECT_EQ(buffer[3], 0.0f);
    buffer[0] = 5.0f; // a foreign write that the flag does not see
    stream.SetSilent(true);
    EXPECT_EQ(buffer[0], 5.0f) << "setting the flag again clears nothing";
    stream.SetSilent(false);
    EXPECT_EQ(buffer[0], 5.0f);

    CDynamicAudioStream dynamic;
    dynamic.GetSamples().SetSize(2, false);
    dynamic.GetWritableData()[0] = 1.0f;
    dynamic.SetSilent(true);
    dynamic.GetSamples()[0] = 1.0f;
    dynamic.SetSilent(false);
    EXPECT_EQ(dynamic.GetData()[0], 0.0f) << "a dynamic stream clears on every change";
}

TEST(CAudioStream, DeferredClearWaitsForTheNextAccess)
{
    float buffer[3] = {1, 2, 3};
    CAudioStream stream(buffer, 3);
    stream.SetDeferredClear(true);
    stream.SetSilent(true);
    EXPECT_TRUE(stream.IsClearPending());
    EXPECT_EQ(buffer[1], 2.0f);
    EXPECT_EQ(stream.GetData()[1], 0.0f);
    EXPECT_FALSE(stream.IsClearPending());
    EXPECT_TRUE(stream.IsSilent());
    stream.GetWritableData();
    EXPECT_FALSE(stream.IsSilent());
}

TEST(CAudioStream, CopiesOfOwningStreamsOwnTheirMemory)
{
    std::unique_ptr<CAudioStream> owner(CAudioStream::CreateOwned(4));
    for (int k = 0; k < 4; ++k)
        owner->GetWritableData()[k] = static_cast<float>(k);
    CAudioStream copy(*owner);
    EXPECT_NE(copy.GetData(), owner->GetData());
    EXPECT_EQ(copy.GetData()[3], 3.0f);

    // A stride-0 owning stream keeps its one location in the copy.
    CAudioStream single(new float[3]{7.0f, 8.0f, 9.0f}, 5, 2, 0, true);
    CAudioStream singleCopy(single);
    ASSERT_NE(singleCopy.GetData(), nullptr);
    EXPECT_EQ(singleCopy.GetData()[0], 9.0f);
    EXPECT_EQ(singleCopy.GetLength(), 5);

    float foreign[2] = {1, 2};
    CAudioStream view(foreign, 2);
    CAudioStream viewCopy(view);
    EXPECT_EQ(viewCopy.GetData(), foreign);
}

TEST(CEmptyStreams, AllIndexesShareOneLocation)
{
    CEmptyStreams streams(8, 512);
    EXPECT_EQ(&streams.GetAt(0), &streams.GetAt(7));
    EXPECT_EQ(streams.GetAt(3).GetLength(), 512);
    EXPECT_EQ(streams.GetAt(3).GetStride(), 0);
    EXPECT_TRUE(streams.GetAt(5).IsSilent());
    streams.GetAt(2).GetWritableData()[0] = 0.25f;
    EXPECT_FALSE(streams.GetAt(6).IsSilent());
    EXPECT_EQ(streams.GetAt(6).GetData()[0], 0.25f);
    streams.GetAt(0).SetSilent(false);
    EXPECT_EQ(streams.GetAt(0).GetData()[0], 0.25f);
    streams.GetAt(0).SetSilent(true);
    EXPECT_TRUE(streams.GetAt(4).IsSilent());
    // What a missing channel is given to hold reads as silence when it is zero or not a number.
    const struct
    {
        float value;
        bool silent;
    } values[] = {{0.0f, true},
                  {-0.0f, true},
                  {std::numeric_limits<float>::quiet_NaN(), true},
                  {-std::numeric_limits<float>::quiet_NaN(), true},
                  {1e-40f, false},
                  {-std::numeric_limits<float>::infinity(), false}};
    for (const auto& v : values)
    {
        streams.GetAt(1).GetWritableData()[0] = v.value;
        EXPECT_EQ(streams.GetAt(1).IsSilent(), v.silent) << v.value;
    }
}

TEST(CAudioStreams, BuffersAndCreate)
{
    float a[4] = {1, 2, 3, 4};
    float b[4] = {5, 6, 7, 8};
    float* buffers[2] = {a, b};
    CAudioStreams streams(buffers, 2);
    EXPECT_EQ(streams.GetAt(1).GetLength(), 0);
    streams.SetBuffers(buffers, 4);
    EXPECT_EQ(streams.GetAt(1).GetLength(), 4);
    EXPECT_EQ(streams.GetAt(1).GetData()[2], 7.0f);
    EXPECT_FALSE(streams.GetStream(0).IsOwned());

    std::unique_ptr<CAudioStreams> created(CAudioStreams::Create(3, 16));
    EXPECT_EQ(created->GetCount(), 3);
    EXPECT_EQ(created->GetAt(2).GetLength(), 16);
    EXPECT_TRUE(created->GetStream(2).IsOwned());

    CAudioStreams none(2, nullptr, true);
    EXPECT_EQ(none.GetCount(), 0);

    CAudioStream single(a, 4);
    CAudioStreamToStreams one(&single, false);
    EXPECT_EQ(one.GetCount(), 1);
    EXPECT_EQ(&one.GetAt(5), &single);
    EXPECT_EQ(CAudioStreamToStreams().GetCount(), 0);
}

// ApplyGain on one stream: the buffer is laid out as given and viewed with the stride.
struct GainCase
{
    const char* name;
    std::vector<float> buffer;
    int size;
    int stride;
    bool silent;
    float gain;
    int count;
    std::vector<float> expected;
    bool silentAfter;
};

TEST(StreamUtilities, ApplyGainTable)
{
    const float tiny = 1.0e-38f;
    const GainCase cases[] = {
        {"contiguous", {1, -2, 4}, 3, 1, false, 0.5f, 3, {0.5f, -1, 2}, false},
        {"subnormal product flushed", {tiny, -tiny, 1}, 3, 1, false, 0.5f, 3, {0, 0, 0.5f}, false},
        {"unity keeps small samples", {tiny}, 1, 1, false, 1.0f, 1, {tiny}, false},
        {"above unity", {1, 2}, 2, 1, false, 2.0f, 2, {2, 4}, false},
        {"stride 2 touches every other float",
         {1, 9, 2, 9, 3, 9},
         6,
         2,
         false,
         2.0f,
         3,
         {2, 9, 4, 9, 6, 9},
         false},
        {"stride 0 is one value for all", {1, 9}, 4, 0, false, 0.5f, 4, {0.5f, 9}, false},
        {"stride 0 above unity scales once", {1, 9}, 4, 0, false, 2.0f, 4, {2, 9}, false},
        {"silent stream covered whole", {0, 0}, 2, 1, true, 3.0f, 2, {0, 0}, true},
        {"silent stream partly covered", {0, 0, 0}, 3, 1, true, 3.0f, 2, {0, 0, 0}, false},
        {"partial count", {1, 1, 1}, 3, 1, false, 0.25f, 2, {0.25f, 0.25f, 1}, false},
    };
    for (const GainCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> buffer = c.buffer;
        CAudioStream stream(buffer.data(), c.size, 0, c.stride);
        if (c.silent)
            stream.SetSilent(true);
        ApplyGain(stream, c.gain, c.count);
        EXPECT_EQ(buffer, c.expected);
        EXPECT_EQ(stream.IsSilent(), c.silentAfter);
    }
    // -0.0 and subnormals come out as +0.0.
    std::vector<float> signs = {-0.0f, -tiny};
    CAudioStream stream(signs.data(), 2);
    ApplyGain(stream, 0.5f, 2);
    EXPECT_TRUE(IsPositiveZero(signs[0]));
    EXPECT_TRUE(IsPositiveZero(signs[1]));
}

// While the thread flushes, as blocks run, contiguous samples are scaled eight or more at a time:
// every length, its last samples past the whole registers included, gives each sample's own
// product, with subnormal products and negative zeros as +0.
TEST(StreamUtilities, ApplyGainWhileFlushingGivesEachSamplesProduct)
{
    const CDenormalsGuard flushing;
    if (!CDenormalsGuard::IsFlushing())
        GTEST_SKIP() << "no flush-to-zero mode on this processor";
    for (const int n : {1, 7, 8, 9, 15, 16, 17, 37, 512})
    {
        SCOPED_TRACE(n);
        std::vector<float> samples(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            samples[static_cast<std::size_t>(i)] = i % 5 == 4   ? -0.0f
                                                   : i % 7 == 6 ? -1.5e-38f
                                                                : 0.37f * static_cast<float>(i - n / 2);
        const std::vector<float> before = samples;
        CAudioStream stream(samples.data(), n);
        ApplyGain(stream, 0.5f, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = before[static_cast<std::size_t>(i)];
            const float y = samples[static_cast<std::size_t>(i)];
            if (x == 0.0f || std::fabs(x) < 2 * std::numeric_limits<float>::min())
                EXPECT_TRUE(IsPositiveZero(y)) << i << ": " << y;
            else
                EXPECT_EQ(y, x * 0.5f) << i;
        }
    }
}

TEST(StreamUtilities, ApplyGainToAList)
{
    CBuffers buffers(3, 2, 1.0f);
    buffers.Stream(1).SetSilent(true);
    ApplyGain(buffers.Streams(), 0.5f, 2);
    EXPECT_EQ(buffers.At(0, 1), 0.5f);
    EXPECT_TRUE(buffers.Stream(1).IsSilent());
    EXPECT_EQ(buffers.At(2, 0), 0.5f);
}

TEST(StreamUtilities, CopyStreamCases)
{
    // A silent source covering the destination only flags it.
    CBuffers source(1, 512);
    source.Stream(0).SetSilent(true);
    CBuffers destination(1, 512, 3.0f);
    CopyStream(source.Stream(0), destination.Stream(0), 512);
    EXPECT_TRUE(destination.Stream(0).IsSilent());
    EXPECT_EQ(destination.At(0, 511), 0.0f);

    // A shorter count copies zeros and leaves the rest.
    CBuffers partial(1, 512, 3.0f);
    CopyStream(source.Stream(0), partial.Stream(0), 256);
    EXPECT_FALSE(partial.Stream(0).IsSilent());
    EXPECT_EQ(partial.At(0, 255), 0.0f);
    EXPECT_EQ(partial.At(0, 256), 3.0f);

    // Strides on either side.
    float interleaved[6] = {1, 10, 2, 20, 3, 30};
    CAudioStream right(interleaved, 6, 1, 2);
    CBuffers contiguous(1, 3);
    CopyStream(right, contiguous.Stream(0), 3);
    EXPECT_EQ(contiguous.Channel(0), (std::vector<float>{10, 20, 30}));
    float one = 0.0f;
    CAudioStream shared(&one, 3, 0, 0);
    CopyStream(contiguous.Stream(0), shared, 3);
    EXPECT_EQ(one, 10.0f) << "a stride-0 destination takes one sample";

    // A stride-0 source (an unconnected input) fills the destination; a +0.0 one covering it
    // flags it silent, a -0.0 keeps its sign.
    const struct
    {
        float value;
        int count;
        bool silent;
    } constants[] = {{0.5f, 4, false}, {0.0f, 4, true}, {0.0f, 3, false}, {-0.0f, 4, false}};
    for (const auto& c : constants)
    {
        float value = c.value;
        CAudioStream constant(&value, 4, 0, 0);
        CBuffers filled(1, 4, 3.0f);
        CopyStream(constant, filled.Stream(0), c.count);
        SCOPED_TRACE(testing::Message() << c.value << " over " << c.count);
        EXPECT_EQ(filled.Stream(0).IsSilent(), c.silent);
        const float* y = filled.Stream(0).GetData();
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(y[k]), std::bit_cast<std::uint32_t>(c.value)) << k;
        if (c.count < 4)
        {
            EXPECT_EQ(y[3], 3.0f);
        }
    }

    // The same memory is left alone.
    CAudioStream alias(contiguous.Channel(0).data(), 3);
    CopyStream(alias, contiguous.Stream(0), 3);
    EXPECT_EQ(contiguous.At(0, 2), 30.0f);
}

struct ListCase
{
    const char* name;
    int sources;
    int destinations;
    int operation;               // 0 copy, 1 copy and clear, 2 add
    std::vector<float> expected; // first sample of each destination
    std::vector<bool> silent;
};

TEST(StreamUtilities, ListPairingTable)
{
    // Source i holds i + 1; destinations start at 10.
    const ListCase cases[] = {
        {"copy into a wider list", 1, 3, 0, {1, 1, 1}, {false, false, false}},
        {"copy pairs", 2, 2, 0, {1, 2}, {false, false}},
        {"copy into a narrower list", 3, 2, 0, {1, 2}, {false, false}},
        {"copy from nothing", 0, 2, 0, {10, 10}, {false, false}},
        {"copy and clear from nothing", 0, 2, 1, {0, 0}, {true, true}},
        {"copy and clear the rest", 1, 3, 1, {1, 0, 0}, {false, true, true}},
        {"add into a wider list", 2, 3, 2, {11, 12, 12}, {false, false, false}},
        {"add from nothing", 0, 2, 2, {10, 10}, {false, false}},
    };
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBuffers sources(c.sources, 4);
        for (int i = 0; i < c.sources; ++i)
            sources.Channel(i).assign(4, static_cast<float>(i + 1));
        CBuffers destinations(c.destinations, 4, 10.0f);
        if (c.operation == 0)
            CopyStreams(sources.Streams(), destinations.Streams(), 4);
        else if (c.operation == 1)
            CopyStreamsAndClear(sources.Streams(), destinations.Streams(), 4);
        else
            AddStreams(sources.Streams(), destinations.Streams(), 4);
        for (int i = 0; i < c.destinations; ++i)
        {
            EXPECT_EQ(destinations.At(i, 3), c.expected[static_cast<std::size_t>(i)]) << "destination " << i;
            EXPECT_EQ(destinations.Stream(i).IsSilent(), c.silent[static_cast<std::size_t>(i)]) << i;
        }
    }
}

// Contiguous sums of any length, whatever the register width, and windows of one buffer that
// overlap: each sample is what adding one sample at a time, first to last, gives.
TEST(StreamUtilities, AddContiguousMatchesOneSampleAtATime)
{
    struct SumCase
    {
        int length;
        int sourceOffset;
        int destinationOffset;
    };
    const SumCase cases[] = {
        {1, 0, 80}, {7, 0, 80}, {8, 0, 80}, {9, 0, 80}, {64, 0, 80}, {67, 0, 80},
        {37, 5, 5},  // in place
        {37, 1, 0},  // the source runs one sample ahead of the destination
        {37, 0, 1},  // the destination runs one sample ahead of the source
        {37, 0, 20}, // overlapping from the middle
    };
    for (const SumCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " samples, " << c.sourceOffset << " -> "
                                        << c.destinationOffset);
        std::vector<float> buffer(160);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = 0.1f * static_cast<float>(i) - 3.3f + 1e-7f * static_cast<float>(i * i);
        std::vector<float> expected = buffer;
        for (int i = 0; i < c.length; ++i)
            expected[static_cast<std::size_t>(c.destinationOffset + i)] =
                expected[static_cast<std::size_t>(c.sourceOffset + i)] +
                expected[static_cast<std::size_t>(c.destinationOffset + i)];
        CAudioStream source(buffer.data(), c.length, c.sourceOffset);
        CAudioStream destination(buffer.data(), c.length, c.destinationOffset);
        AddStream(source, destination, c.length);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(buffer[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << "sample " << i;
    }
}

// Lists that own their streams are summed as through the streams' interface, whatever each
// stream's state: a silent source is skipped with its stale samples, a clear still pending is
// applied before the samples are read or written, a silent destination wakes, and destinations
// beyond the sources receive the last source.
TEST(StreamUtilities, AddOwnedStreamsMatchesTheInterfaceForm)
{
    enum EState
    {
        kSounding,
        kSilentStale,  // silent, its samples not cleared yet
        kClearPending, // sounding again, its samples cleared at the next access
        kStateCount
    };
    constexpr int kLength = 67;
    const auto fill = [](CDynamicStreams& list, int count, int firstState, float base)
    {
        list.GetVector().SetSize(count, false);
        for (int i = 0; i < count; ++i)
        {
            CDynamicAudioStream& stream = list.GetVector()[i];
            stream.GetSamples().SetSize(kLength, false);
            for (int k = 0; k < kLength; ++k)
                stream.GetSamples()[k] = base + 0.37f * static_cast<float>(i) + 0.011f * static_cast<float>(k);
            const int state = (firstState + i) % kStateCount;
            stream.SetDeferredClear(state != kSounding);
            if (state != kSounding)
                stream.SetSilent(true);
            if (state == kClearPending)
                stream.SetSilent(false);
        }
    };
    const struct
    {
        int sources;
        int destinations;
    } sizes[] = {{1, 3}, {2, 2}, {3, 2}, {0, 2}};
    for (const auto& size : sizes)
        for (int sourceState = 0; sourceState < kStateCount; ++sourceState)
            for (int destinationState = 0; destinationState < kStateCount; ++destinationState)
                for (const int count : {kLength, 5})
                {
                    SCOPED_TRACE(testing::Message() << size.sources << " -> " << size.destinations << ", states "
                                                    << sourceState << "/" << destinationState << ", " << count);
                    CDynamicStreams sourcesA, sourcesB, destinationsA, destinationsB;
                    fill(sourcesA, size.sources, sourceState, 1.0f);
                    fill(sourcesB, size.sources, sourceState, 1.0f);
                    fill(destinationsA, size.destinations, destinationState, -2.0f);
                    fill(destinationsB, size.destinations, destinationState, -2.0f);
                    AddStreams(static_cast<const IAudioStreams&>(sourcesA), static_cast<IAudioStreams&>(destinationsA),
                               count);
                    AddStreams(sourcesB, destinationsB, count);
                    for (const auto& [a, b] : {std::pair{&sourcesA, &sourcesB}, std::pair{&destinationsA, &destinationsB}})
                        for (int i = 0; i < a->GetCount(); ++i)
                        {
                            const CDynamicAudioStream& streamA = a->GetVector()[i];
                            const CDynamicAudioStream& streamB = b->GetVector()[i];
                            ASSERT_EQ(streamB.IsSilent(), streamA.IsSilent()) << i;
                            ASSERT_EQ(streamB.IsClearPending(), streamA.IsClearPending()) << i;
                            for (int k = 0; k < kLength; ++k)
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(streamB.GetSamples()[k]),
                                          std::bit_cast<std::uint32_t>(streamA.GetSamples()[k]))
                                    << "stream " << i << " sample " << k;
                        }
                }
}

// The last of several averaged rows: summed and scaled in one pass, bit for bit what adding and
// then scaling gives, flushing or not, over signs of zero, products that fall below the normal range
// and silent sources (whose destinations are still scaled).
#if defined(__SSE__) || defined(__x86_64__)
TEST(StreamUtilities, AddStreamsScaledMatchesAddingThenScaling)
{
    constexpr int kLength = 37;
    const auto fill = [](CDynamicStreams& list, int count, float base, bool silent)
    {
        list.GetVector().SetSize(count, false);
        for (int i = 0; i < count; ++i)
        {
            CDynamicAudioStream& stream = list.GetVector()[i];
            stream.GetSamples().SetSize(kLength, false);
            for (int k = 0; k < kLength; ++k)
                stream.GetSamples()[k] = k % 6 == 1   ? -0.0f
                                         : k % 6 == 3 ? base * 1.5e-38f
                                                      : base * (0.37f * static_cast<float>(i + 1) + 0.011f * k);
            stream.SetSilent(silent);
        }
    };
    for (const bool flushing : {true, false})
        for (const float gain : {0.5f, 1.0f / 3.0f, 1.0f, 2.0f})
            for (const auto& [sources, destinations] : {std::pair{2, 2}, std::pair{1, 3}, std::pair{0, 2}})
                for (const bool silentSources : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << (flushing ? "flushing, " : "") << "gain " << gain << ", "
                                                    << sources << " -> " << destinations
                                                    << (silentSources ? ", silent sources" : ""));
                    CDynamicStreams from, fused, reference;
                    fill(from, sources, 1.0f, silentSources);
                    fill(fused, destinations, -2.0f, false);
                    fill(reference, destinations, -2.0f, false);
                    const unsigned int saved = _mm_getcsr();
                    _mm_setcsr(flushing ? saved | CDenormalsGuard::kFlushBits : saved & ~CDenormalsGuard::kFlushBits);
                    AddStreams(from, reference, kLength);
                    for (int i = 0; i < destinations; ++i)
                        ApplyGain(reference.GetVector()[i], gain, kLength);
                    AddStreamsScaled(from, fused, kLength, gain);
                    _mm_setcsr(saved);
                    for (int i = 0; i < destinations; ++i)
                    {
                        ASSERT_EQ(fused.GetVector()[i].IsSilent(), reference.GetVector()[i].IsSilent()) << i;
                        for (int k = 0; k < kLength; ++k)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(fused.GetVector()[i].GetSamples()[k]),
                                      std::bit_cast<std::uint32_t>(reference.GetVector()[i].GetSamples()[k]))
                                << "stream " << i << " sample " << k;
                    }
                }
}
#endif

TEST(StreamUtilities, AddSkipsSilentSources)
{
    CBuffers source(1, 2, 5.0f);
    source.Stream(0).SetDeferredClear(true);
    source.Stream(0).SetSilent(true); // the 5s are not cleared yet
    CBuffers destination(1, 2, 1.0f);
    AddStream(source.Stream(0), destination.Stream(0), 2);
    EXPECT_EQ(destination.At(0, 0), 1.0f);
}

TEST(StreamUtilities, ClearAndSilence)
{
    CBuffers streams(1, 4, 2.0f);
    ClearStream(streams.Stream(0), 2);
    EXPECT_EQ(streams.Channel(0), (std::vector<float>{0, 0, 2, 2}));
    EXPECT_FALSE(streams.Stream(0).IsSilent());
    ClearStream(streams.Stream(0), 4);
    EXPECT_TRUE(streams.Stream(0).IsSilent());
    EXPECT_EQ(streams.At(0, 3), 0.0f);

    CBuffers deferred(1, 3, 2.0f);
    deferred.Stream(0).SetDeferredClear(true);
    SilenceStreams(deferred.Streams());
    EXPECT_TRUE(deferred.Stream(0).IsSilent());
    EXPECT_EQ(deferred.At(0, 2), 0.0f) << "silencing writes the zeros whatever the clearing mode";
}

TEST(StreamUtilities, BelowThreshold)
{
    std::vector<float> samples = {0.1f, -0.5f, 0.25f};
    CAudioStream stream(samples.data(), 3);
    EXPECT_TRUE(IsStreamBelow(stream, 0.5f)) << "equal to the threshold is not loud";
    samples[1] = -0.50001f;
    EXPECT_FALSE(IsStreamBelow(stream, 0.5f));
    float value = 0.5f;
    CAudioStream shared(&value, 4, 0, 0);
    EXPECT_FALSE(IsStreamBelow(shared, 0.5f));
    value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsStreamBelow(shared, 0.5f));
    CBuffers loud(2, 2, 1.0f);
    loud.Stream(0).SetSilent(true);
    EXPECT_FALSE(AreStreamsBelow(loud.Streams(), 0.5f));
    loud.Stream(1).SetSilent(true);
    EXPECT_TRUE(AreStreamsBelow(loud.Streams(), 0.5f));
}

TEST(StreamUtilities, Overlap)
{
    float interleaved[8] = {};
    CAudioStream left(interleaved, 8, 0, 2);
    CAudioStream right(interleaved, 8, 1, 2);
    EXPECT_TRUE(StreamsOverlap(left, right));
    float other[4] = {};
    CAudioStream apart(other, 4);
    EXPECT_FALSE(StreamsOverlap(left, apart));
    CAudioStream empty(interleaved, 0);
    EXPECT_FALSE(StreamsOverlap(empty, empty));
    EXPECT_TRUE(StreamsOverlap(left, left));
}

struct FadeCase
{
    const char* name;
    float position;
    float increment;
    int count;
    int maxOutputs;
    std::vector<float> expected; // output 0, a = 0 and b = 1 so the output is the position
    float positionAfter;
    bool fading;
};

TEST(StreamUtilities, CrossfadeTable)
{
    const FadeCase cases[] = {
        {"up to the end", 0.5f, 0.25f, 4, -1, {0.5f, 0.75f, 1.0f, 1.0f}, 1.0f, false},
        {"down to the start", 0.5f, -0.25f, 4, -1, {0.5f, 0.25f, 0.0f, 0.0f}, 0.0f, false},
        {"under way", 0.25f, 0.25f, 2, -1, {0.25f, 0.5f, 9, 9}, 0.75f, true},
        {"no output processed", 0.25f, 0.25f, 2, 0, {9, 9, 9, 9}, 0.25f, true},
        {"no sample", 0.25f, 0.25f, 0, -1, {9, 9, 9, 9}, 0.25f, true},
    };
    for (const FadeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBuffers a(1, 4, 0.0f);
        CBuffers b(1, 4, 1.0f);
        CBuffers out(2, 4, 9.0f);
        float position = c.position;
        const bool fading = CrossfadeStreams(a.Streams(), b.Streams(), out.Streams(), c.count, position,
                                             c.increment, c.maxOutputs);
        EXPECT_EQ(out.Channel(0), c.expected);
        EXPECT_EQ(out.Channel(1), c.expected) << "every output takes the same course";
        EXPECT_EQ(position, c.positionAfter);
        EXPECT_EQ(fading, c.fading);
    }
}

TEST(StreamUtilities, CrossfadeReusesTheLastStreamAndReadsSilenceForNone)
{
    CBuffers a(2, 2);
    a.Channel(0).assign(2, 1.0f);
    a.Channel(1).assign(2, 2.0f);
    CBuffers b(1, 2, 10.0f);
    CBuffers out(3, 2);
    float position = 0.5f;
    CrossfadeStreams(a.Streams(), b.Streams(), out.Streams(), 2, position, 0.0f, 1);
    EXPECT_EQ(out.At(0, 0), 5.5f);
    EXPECT_EQ(out.At(1, 0), 0.0f) << "limited to one output";
    position = 0.5f;
    CrossfadeStreams(a.Streams(), b.Streams(), out.Streams(), 2, position, 0.0f, -1);
    EXPECT_EQ(out.At(2, 1), 6.0f) << "output 2 takes a's last stream";
    CBuffers none(0, 2);
    position = 0.5f;
    CrossfadeStreams(none.Streams(), b.Streams(), out.Streams(), 2, position, 0.0f, -1);
    EXPECT_EQ(out.At(1, 1), 5.0f) << "an empty list reads as silence";
}

TEST(StreamUtilities, FadeFeedsExtraOutputsTheLastInput)
{
    CBuffers input(2, 2);
    input.Channel(0).assign(2, 1.0f);
    input.Channel(1).assign(2, 2.0f);
    CBuffers output(4, 2);
    float position = 1.0f;
    EXPECT_FALSE(FadeStreams(input.Streams(), output.Streams(), 2, position, -0.5f));
    EXPECT_EQ(output.Channel(2), (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(output.Channel(3), (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(position, 0.0f);
}

} // namespace
