/*
 * Checks that the MIDI event sort is stable and orders events exactly as std::stable_sort does.
 * Each element carries its starting index; one copy goes through the sort under test, another
 * through the standard sort, and the two index sequences must match. The first tests sort arrays
 * of events by time, while the last one drives the sort template directly on small keyed structs
 * so that the cache size can be chosen. Random inputs use fixed seeds, so a failing size and
 * pattern can be run again.
 */
#include "audio/midi/MIDIEventSort.h"
#include "MIDITestSupport.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/WikiSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace MIDI = Velto::Audio::MIDI;
using MIDI::CMIDIEvent;

namespace
{

// Events carry their position of origin in their four bytes, so any reordering shows.
CMIDIEvent Tagged(std::uint32_t id, double time)
{
    CMIDIEvent event;
    // All four bytes are overwritten whatever the size set below, so an id survives even in an
    // event of size 0.
    std::memcpy(event.GetWritableData(), &id, 4);
    event.SetTime(time);
    // Sizes cycle through 0 to 4 (id 7 gets size 2), so a sort that moved bytes and times but left
    // sizes behind would be caught by the size comparison.
    event.SetSize(static_cast<int>(id % 5));
    return event;
}

// Reads the tag back with the same native byte order that stored it and does not look at the
// event's size.
std::uint32_t Id(const CMIDIEvent& event)
{
    std::uint32_t id = 0;
    std::memcpy(&id, event.GetData(), 4);
    return id;
}

std::vector<std::uint32_t> Ids(const std::vector<CMIDIEvent>& events)
{
    std::vector<std::uint32_t> ids;
    for (const CMIDIEvent& event : events)
        ids.push_back(Id(event));
    return ids;
}

std::vector<CMIDIEvent> WithTimes(const std::vector<double>& times)
{
    std::vector<CMIDIEvent> events;
    for (std::size_t i = 0; i < times.size(); ++i)
        events.push_back(Tagged(static_cast<std::uint32_t>(i), times[i]));
    return events;
}

// Time patterns: many ties, few ties, one value, nearly sorted, descending, sawtooth, fractions.
using Pattern = std::function<double(std::size_t index, std::size_t count, std::mt19937& random)>;

// Built once and shared by every call. The divisors add 1, which keeps them above zero and makes
// the upper bound reachable: for 100 events "sqrt ties" draws from the 11 times 0 to 10.
// "constant" is the pure stability case, where the input order must come back unchanged.
const std::vector<std::pair<const char*, Pattern>>& Patterns()
{
    static const std::vector<std::pair<const char*, Pattern>> patterns = {
        {"ties", [](std::size_t, std::size_t, std::mt19937& r) { return double(r() % 4); }},
        {"spread", [](std::size_t, std::size_t n, std::mt19937& r) { return double(r() % (n + 1)); }},
        {"constant", [](std::size_t, std::size_t, std::mt19937&) { return 7.0; }},
        {"nearly sorted", [](std::size_t i, std::size_t, std::mt19937& r)
         { return double(i) + (r() % 10 == 0 ? double(r() % 50) : 0.0); }},
        {"descending", [](std::size_t i, std::size_t n, std::mt19937&) { return double(n - i); }},
        {"sawtooth", [](std::size_t i, std::size_t, std::mt19937&) { return double(i % 37); }},
        {"fractions", [](std::size_t, std::size_t, std::mt19937& r) { return double(r() % 1000) / 8.0; }},
        {"sqrt ties", [](std::size_t, std::size_t n, std::mt19937& r)
         { return double(r() % (std::size_t(std::sqrt(double(n))) + 1)); }},
    };
    return patterns;
}

// One generator runs through all patterns in turn, so adding or moving a pattern changes the
// inputs of those after it. A failed ASSERT leaves only this function, and the calling loop goes
// on with the next size.
void ExpectSameAsStableSort(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    for (const auto& [name, pattern] : Patterns())
    {
        std::vector<double> times;
        for (std::size_t i = 0; i < count; ++i)
            times.push_back(pattern(i, count, random));
        std::vector<CMIDIEvent> sorted = WithTimes(times);
        // Copied before sorting, so both sorts start from the same order.
        std::vector<CMIDIEvent> reference = sorted;

        MIDI::SortEventsByTime(sorted.data(), static_cast<int>(count));
        std::stable_sort(reference.begin(), reference.end(), MIDI::IsEarlierEvent);

        // Ids are unique, so equal lists mean the same permutation, including the order among
        // equal times.
        ASSERT_EQ(Ids(sorted), Ids(reference)) << name << ", " << count << " events";
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(sorted[i].GetSize(), reference[i].GetSize());
    }
}

TEST(MIDIEventSort, NothingHappensWithoutEvents)
{
    // The times are out of order on purpose: an unwanted sort would turn the ids into 1, 2, 0.
    std::vector<CMIDIEvent> events = WithTimes({3, 1, 2});
    MIDI::SortEventsByTime(nullptr, 3);
    MIDI::SortEventsByTime(events.data(), 0);
    MIDI::SortEventsByTime(events.data(), -3);
    EXPECT_EQ(Ids(events), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(MIDIEventSort, SmallArraysAndTies)
{
    // Each row gives the times and the ids expected after sorting. In {3, 1, 3, 2, 1} time 1
    // belongs to ids 1 and 4, time 2 to id 3 and time 3 to ids 0 and 2, giving 1, 4, 3, 0, 2.
    struct
    {
        std::vector<double> times;
        std::vector<std::uint32_t> order;
    } const cases[] = {
        {{1}, {0}},
        {{4, 4}, {0, 1}},
        {{5, 2}, {1, 0}},
        {{3, 1, 3, 2, 1}, {1, 4, 3, 0, 2}},
        {{2, 2, 1}, {2, 0, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {{0.5, 0.25, 0.5, 0.25, 0, 0.5, 0}, {4, 6, 1, 3, 0, 2, 5}},
    };
    for (const auto& c : cases)
    {
        std::vector<CMIDIEvent> events = WithTimes(c.times);
        MIDI::SortEventsByTime(events.data(), static_cast<int>(events.size()));
        EXPECT_EQ(Ids(events), c.order);
    }
}

TEST(MIDIEventSort, EqualsStableSortAcrossCacheSizes)
{
    // Every size up to where the smallest cache ends, then the edges of the three caches and sizes
    // that merge in place.
    for (std::size_t count = 1; count <= 140; ++count)
        ExpectSameAsStableSort(count, static_cast<unsigned>(count));
    for (std::size_t count :
         {255u, 256u, 257u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 2048u, 4097u, 5000u, 20000u})
        ExpectSameAsStableSort(count, static_cast<unsigned>(count) * 7u);
}

// The same algorithm with caches too small for the subarrays reaches the in-place merges, the
// internal buffers and the buffer-free merge at sizes that run quickly.
struct CKeyed
{
    int key = 0;
    // Starting index, ignored by the comparison, so it shows whether equal keys kept their order.
    int id = 0;
};

struct CByKey
{
    bool operator()(const CKeyed& a, const CKeyed& b) const { return a.key < b.key; }
};

// Key patterns: few to many distinct keys, and halves with few distinct keys on one side only
// (the internal buffers then come from the other side).
struct KeyPattern
{
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing, and it lets the
    // table be constexpr.
    int (*key)(std::size_t index, std::size_t count, std::mt19937& random);
};

// "descending runs" gives 3, 2, 2, 2, 1, 1, 1, 0, 0 for nine values. Reversing such a stretch as a
// whole would also reverse its ties.
constexpr KeyPattern kKeyPatterns[] = {
    {"one key", [](std::size_t, std::size_t, std::mt19937&) { return 0; }},
    {"two keys", [](std::size_t, std::size_t, std::mt19937& r) { return int(r() % 2); }},
    {"ten keys", [](std::size_t, std::size_t, std::mt19937& r) { return int(r() % 10); }},
    {"forty keys", [](std::size_t, std::size_t, std::mt19937& r) { return int(r() % 40); }},
    {"distinct", [](std::size_t, std::size_t, std::mt19937& r) { return int(r() % 1000000); }},
    {"few then many", [](std::size_t i, std::size_t n, std::mt19937& r)
     { return i < n / 2 ? int(r() % 2) : int(r() % 1000000); }},
    {"many then few", [](std::size_t i, std::size_t n, std::mt19937& r)
     { return i < n / 2 ? int(r() % 1000000) : int(r() % 2); }},
    {"descending runs", [](std::size_t i, std::size_t n, std::mt19937&) { return int((n - i) / 3); }},
};

// The cache size is a template argument, so each size needs its own instantiation. It also enters
// the seed, which gives each instantiation different random keys.
template <std::size_t CacheSize> void ExpectStableWithCache()
{
    std::mt19937 random(CacheSize + 11);
    for (std::size_t count : {4u, 9u, 16u, 33u, 100u, 257u, 600u, 1500u, 3001u})
    {
        for (const KeyPattern& pattern : kKeyPatterns)
        {
            std::vector<CKeyed> values(count);
            for (std::size_t i = 0; i < count; ++i)
                values[i] = {pattern.key(i, count, random), static_cast<int>(i)};
            std::vector<CKeyed> reference = values;
            MIDI::Detail::TWikiSort<CKeyed, CByKey, CacheSize>::Sort(values.data(), count, CByKey());
            std::stable_sort(reference.begin(), reference.end(), CByKey());
            // Comparing ids is stricter than comparing keys: swapped ties would leave the keys
            // looking right.
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(values[i].id, reference[i].id)
                    << "cache " << CacheSize << ", " << count << " values, " << pattern.name << ", at " << i;
        }
    }
}

TEST(MIDIEventSort, InPlaceMergesStayStable)
{
    ExpectStableWithCache<0>();
    ExpectStableWithCache<1>();
    ExpectStableWithCache<4>();
    ExpectStableWithCache<16>();
    ExpectStableWithCache<64>();
}

} // namespace
