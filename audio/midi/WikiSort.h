#pragma once

// A stable, in-place block merge sort (WikiSort, public domain) that needs no heap memory: besides
// the array it uses a cache of `CacheSize` elements on the stack and a fixed number of indices.
// Elements are only copied by assignment and swapped, never constructed on the heap, so sorting
// may run on the audio thread.
//
// How it works, in short: groups of 4 to 8 elements are sorted by sorting networks that track the
// original positions (so equal elements never change order); the groups are then merged bottom-up,
// through the cache while the subarrays fit in it and in place beyond: two internal buffers of
// distinct values are pulled out of the subarrays, the A blocks are tagged with values of the first
// buffer, rolled through the B blocks and each merged with the B values that follow it (through the
// cache, the second buffer, or by binary search and rotation), and the buffers are put back in
// order at the end of each level.
//
// Compare is a strict weak ordering, compare(a, b) true when a goes before b.
// Threads: none of its own; the caller owns the array.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Velto::Audio::MIDI::Detail
{

template <class T, class Compare, std::size_t CacheSize> class TWikiSort
{
public:
    static void Sort(T* array, std::size_t size, Compare compare)
    {
        if (array == nullptr || size < 2)
            return;
        if (size < 4)
        {
            SortTiny(array, size, compare);
            return;
        }
        CIterator iterator(size, 4);
        SortGroups(array, iterator, compare);
        if (size < 8)
            return;

        // Default-filled on every call; only assignment is used on it afterwards.
        std::array<T, (CacheSize > 0 ? CacheSize : 1)> cacheStorage;
        T* cache = cacheStorage.data();
        MergeLevels(array, size, iterator, compare, cache);
    }

private:
    struct CRange
    {
        std::size_t start = 0;
        std::size_t end = 0;

        CRange() = default;
        CRange(std::size_t first, std::size_t last) : start(first), end(last) {}
        std::size_t length() const { return end - start; }
    };

    // Where an internal buffer's values are pulled from and to, and over which subarray range.
    struct CPull
    {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t count = 0;
        CRange range;

        void Reset() { *this = CPull(); }
    };

    // Walks the subarrays of one merge level. The bottom-up merge works on a power of two, scaled
    // back to the real size with a fraction, so the subarrays of a level differ by at most one.
    class CIterator
    {
    public:
        CIterator(std::size_t size, std::size_t minLevel) : m_size(size)
        {
            m_powerOfTwo = FloorPowerOfTwo(size);
            m_denominator = m_powerOfTwo / minLevel;
            m_numeratorStep = size % m_denominator;
            m_decimalStep = size / m_denominator;
            Begin();
        }

        void Begin() { m_numerator = m_decimal = 0; }

        CRange NextRange()
        {
            const std::size_t start = m_decimal;
            m_decimal += m_decimalStep;
            m_numerator += m_numeratorStep;
            if (m_numerator >= m_denominator)
            {
                m_numerator -= m_denominator;
                ++m_decimal;
            }
            return CRange(start, m_decimal);
        }

        bool Finished() const { return m_decimal >= m_size; }

        bool NextLevel()
        {
            m_decimalStep += m_decimalStep;
            m_numeratorStep += m_numeratorStep;
            if (m_numeratorStep >= m_denominator)
            {
                m_numeratorStep -= m_denominator;
                ++m_decimalStep;
            }
            return m_decimalStep < m_size;
        }

        std::size_t Length() const { return m_decimalStep; }

    private:
        static std::size_t FloorPowerOfTwo(std::size_t value)
        {
            std::size_t x = value;
            x |= x >> 1;
            x |= x >> 2;
            x |= x >> 4;
            x |= x >> 8;
            x |= x >> 16;
            if constexpr (sizeof(std::size_t) > 4)
                x |= x >> 32;
            return x - (x >> 1);
        }

        std::size_t m_size;
        std::size_t m_powerOfTwo = 0;
        std::size_t m_decimal = 0;
        std::size_t m_numerator = 0;
        std::size_t m_denominator = 0;
        std::size_t m_decimalStep = 0;
        std::size_t m_numeratorStep = 0;
    };

    static void SortTiny(T* array, std::size_t size, Compare compare)
    {
        if (size == 2)
        {
            if (compare(array[1], array[0]))
                std::swap(array[0], array[1]);
            return;
        }
        if (compare(array[1], array[0]))
            std::swap(array[0], array[1]);
        if (compare(array[2], array[1]))
        {
            std::swap(array[1], array[2]);
            if (compare(array[1], array[0]))
                std::swap(array[0], array[1]);
        }
    }

    // Sorting networks are not stable by themselves: the original order of each group's elements
    // is tracked, and equal elements are only exchanged back into that order.
    static void SortGroups(T* array, CIterator& iterator, Compare compare)
    {
        iterator.Begin();
        while (!iterator.Finished())
        {
            std::uint8_t order[] = {0, 1, 2, 3, 4, 5, 6, 7};
            const CRange range = iterator.NextRange();
            T* group = array + range.start;
            auto exchange = [&](int x, int y)
            {
                if (compare(group[y], group[x]) || (order[x] > order[y] && !compare(group[x], group[y])))
                {
                    std::swap(group[x], group[y]);
                    std::swap(order[x], order[y]);
                }
            };

            // One line per layer of comparators.
            // clang-format off
            switch (range.length())
            {
            case 8:
                exchange(0, 1); exchange(2, 3); exchange(4, 5); exchange(6, 7);
                exchange(0, 2); exchange(1, 3); exchange(4, 6); exchange(5, 7);
                exchange(1, 2); exchange(5, 6); exchange(0, 4); exchange(3, 7);
                exchange(1, 5); exchange(2, 6);
                exchange(1, 4); exchange(3, 6);
                exchange(2, 4); exchange(3, 5);
                exchange(3, 4);
                break;
            case 7:
                exchange(1, 2); exchange(3, 4); exchange(5, 6);
                exchange(0, 2); exchange(3, 5); exchange(4, 6);
                exchange(0, 1); exchange(4, 5); exchange(2, 6);
                exchange(0, 4); exchange(1, 5);
                exchange(0, 3); exchange(2, 5);
                exchange(1, 3); exchange(2, 4);
                exchange(2, 3);
                break;
            case 6:
                exchange(1, 2); exchange(4, 5);
                exchange(0, 2); exchange(3, 5);
                exchange(0, 1); exchange(3, 4); exchange(2, 5);
                exchange(0, 3); exchange(1, 4);
                exchange(2, 4); exchange(1, 3);
                exchange(2, 3);
                break;
            case 5:
                exchange(0, 1); exchange(3, 4);
                exchange(2, 4);
                exchange(2, 3); exchange(1, 4);
                exchange(0, 3);
                exchange(0, 2); exchange(1, 3);
                exchange(1, 2);
                break;
            case 4:
                exchange(0, 1); exchange(2, 3);
                exchange(0, 2); exchange(1, 3);
                exchange(1, 2);
                break;
            default:
                break;
            }
            // clang-format on
        }
    }

    // --- Searches -------------------------------------------------------------------------------

    // First index in the range whose element is not before `value`.
    static std::size_t BinaryFirst(const T* array, const T& value, const CRange& range, Compare compare)
    {
        return static_cast<std::size_t>(
            std::lower_bound(array + range.start, array + range.end, value, compare) - array);
    }

    // First index in the range whose element is after `value`.
    static std::size_t BinaryLast(const T* array, const T& value, const CRange& range, Compare compare)
    {
        return static_cast<std::size_t>(
            std::upper_bound(array + range.start, array + range.end, value, compare) - array);
    }

    // Linear steps of range / unique, then a binary search: fewer comparisons when about `unique`
    // distinct values are expected in the range.
    static std::size_t FindFirstForward(const T* array, const T& value, const CRange& range, Compare compare,
                                        std::size_t unique)
    {
        if (range.length() == 0)
            return range.start;
        const std::size_t skip = std::max<std::size_t>(range.length() / unique, 1);
        std::size_t index = range.start + skip;
        for (; compare(array[index - 1], value); index += skip)
            if (index >= range.end - skip)
                return BinaryFirst(array, value, CRange(index, range.end), compare);
        return BinaryFirst(array, value, CRange(index - skip, index), compare);
    }

    static std::size_t FindLastForward(const T* array, const T& value, const CRange& range, Compare compare,
                                       std::size_t unique)
    {
        if (range.length() == 0)
            return range.start;
        const std::size_t skip = std::max<std::size_t>(range.length() / unique, 1);
        std::size_t index = range.start + skip;
        for (; !compare(value, array[index - 1]); index += skip)
            if (index >= range.end - skip)
                return BinaryLast(array, value, CRange(index, range.end), compare);
        return BinaryLast(array, value, CRange(index - skip, index), compare);
    }

    static std::size_t FindFirstBackward(const T* array, const T& value, const CRange& range, Compare compare,
                                         std::size_t unique)
    {
        if (range.length() == 0)
            return range.start;
        const std::size_t skip = std::max<std::size_t>(range.length() / unique, 1);
        std::size_t index = range.end - skip;
        for (; index > range.start && !compare(array[index - 1], value); index -= skip)
            if (index < range.start + skip)
                return BinaryFirst(array, value, CRange(range.start, index), compare);
        return BinaryFirst(array, value, CRange(index, index + skip), compare);
    }

    static std::size_t FindLastBackward(const T* array, const T& value, const CRange& range, Compare compare,
                                        std::size_t unique)
    {
        if (range.length() == 0)
            return range.start;
        const std::size_t skip = std::max<std::size_t>(range.length() / unique, 1);
        std::size_t index = range.end - skip;
        for (; index > range.start && compare(value, array[index - 1]); index -= skip)
            if (index < range.start + skip)
                return BinaryLast(array, value, CRange(range.start, index), compare);
        return BinaryLast(array, value, CRange(index, index + skip), compare);
    }

    // --- Moves ----------------------------------------------------------------------------------

    static void InsertionSort(T* array, const CRange& range, Compare compare)
    {
        for (std::size_t i = range.start + 1; i < range.end; ++i)
        {
            const T temp = array[i];
            std::size_t j = i;
            for (; j > range.start && compare(temp, array[j - 1]); --j)
                array[j] = array[j - 1];
            array[j] = temp;
        }
    }

    static void BlockSwap(T* array, std::size_t start1, std::size_t start2, std::size_t blockSize)
    {
        std::swap_ranges(array + start1, array + start1 + blockSize, array + start2);
    }

    // [0 1 2 3] rotated by 1 gives [1 2 3 0]; 0 <= amount <= range length. The shorter side goes
    // through the cache when it fits.
    static void Rotate(T* array, std::size_t amount, const CRange& range, T* cache, std::size_t cacheSize)
    {
        if (range.length() == 0)
            return;
        const std::size_t split = range.start + amount;
        const CRange range1(range.start, split);
        const CRange range2(split, range.end);

        if (range1.length() <= range2.length())
        {
            if (range1.length() <= cacheSize)
            {
                std::copy(array + range1.start, array + range1.end, cache);
                std::copy(array + range2.start, array + range2.end, array + range1.start);
                std::copy(cache, cache + range1.length(), array + range1.start + range2.length());
                return;
            }
        }
        else if (range2.length() <= cacheSize)
        {
            std::copy(array + range2.start, array + range2.end, cache);
            std::copy_backward(array + range1.start, array + range1.end, array + range2.end);
            std::copy(cache, cache + range2.length(), array + range1.start);
            return;
        }
        std::rotate(array + range1.start, array + range1.end, array + range2.end);
    }

    // --- Merges ---------------------------------------------------------------------------------

    // A's values are in the cache; the merge writes over A's place in the array.
    static void MergeExternal(T* array, const CRange& a, const CRange& b, Compare compare, T* cache)
    {
        T* aIndex = cache;
        T* bIndex = array + b.start;
        T* insert = array + a.start;
        T* const aLast = cache + a.length();
        T* const bLast = array + b.end;

        if (b.length() > 0 && a.length() > 0)
        {
            while (true)
            {
                if (!compare(*bIndex, *aIndex))
                {
                    *insert++ = *aIndex++;
                    if (aIndex == aLast)
                        break;
                }
                else
                {
                    *insert++ = *bIndex++;
                    if (bIndex == bLast)
                        break;
                }
            }
        }
        std::copy(aIndex, aLast, insert);
    }

    // A's values are in `buffer`; what the buffer held before ends up in it again, reordered.
    static void MergeInternal(T* array, const CRange& a, const CRange& b, Compare compare,
                              const CRange& buffer)
    {
        std::size_t aCount = 0;
        std::size_t bCount = 0;
        std::size_t insert = 0;

        if (b.length() > 0 && a.length() > 0)
        {
            while (true)
            {
                if (!compare(array[b.start + bCount], array[buffer.start + aCount]))
                {
                    std::swap(array[a.start + insert], array[buffer.start + aCount]);
                    ++aCount;
                    ++insert;
                    if (aCount >= a.length())
                        break;
                }
                else
                {
                    std::swap(array[a.start + insert], array[b.start + bCount]);
                    ++bCount;
                    ++insert;
                    if (bCount >= b.length())
                        break;
                }
            }
        }
        BlockSwap(array, buffer.start + aCount, a.start + insert, a.length() - aCount);
    }

    // No buffer at all: repeated binary search into B and rotation of A into place.
    static void MergeInPlace(T* array, CRange a, CRange b, Compare compare, T* cache)
    {
        if (a.length() == 0 || b.length() == 0)
            return;
        while (true)
        {
            const std::size_t mid = BinaryFirst(array, array[a.start], b, compare);
            const std::size_t amount = mid - a.end;
            Rotate(array, a.length(), CRange(a.start, mid), cache, CacheSize);
            if (b.end == mid)
                break;
            b.start = mid;
            a = CRange(a.start + amount, b.start);
            a.start = BinaryLast(array, array[a.start], a, compare);
            if (a.length() == 0)
                break;
        }
    }

    // Merges the pair (a, b) of `from` into `to` at `target`: reversed pairs are copied swapped,
    // pairs in order are copied as they are.
    static void MergeInto(const T* from, const CRange& a, const CRange& b, T* to, Compare compare)
    {
        if (compare(from[b.end - 1], from[a.start]))
        {
            std::copy(from + a.start, from + a.end, to + b.length());
            std::copy(from + b.start, from + b.end, to);
        }
        else if (compare(from[b.start], from[a.end - 1]))
        {
            std::merge(from + a.start, from + a.end, from + b.start, from + b.end, to, compare);
        }
        else
        {
            std::copy(from + a.start, from + a.end, to);
            std::copy(from + b.start, from + b.end, to + a.length());
        }
    }

    // --- Levels ---------------------------------------------------------------------------------

    static void MergeLevels(T* array, std::size_t size, CIterator& iterator, Compare compare, T* cache)
    {
        while (true)
        {
            // "<" rather than "<=": a subarray may be one longer than the level's length.
            if (iterator.Length() < CacheSize)
            {
                if ((iterator.Length() + 1) * 4 <= CacheSize && iterator.Length() * 4 <= size)
                {
                    MergeFourThroughCache(array, iterator, compare, cache);
                    // Two levels done in this pass.
                    iterator.NextLevel();
                }
                else
                {
                    MergePairsThroughCache(array, iterator, compare, cache);
                }
            }
            else
            {
                MergeLevelInPlace(array, iterator, compare, cache);
            }
            if (!iterator.NextLevel())
                break;
        }
    }

    // Merges A1+B1 and A2+B2 into the cache, then the two results back into the array.
    static void MergeFourThroughCache(T* array, CIterator& iterator, Compare compare, T* cache)
    {
        iterator.Begin();
        while (!iterator.Finished())
        {
            CRange a1 = iterator.NextRange();
            const CRange b1 = iterator.NextRange();
            CRange a2 = iterator.NextRange();
            const CRange b2 = iterator.NextRange();

            if (!compare(array[b1.end - 1], array[a1.start]) &&
                !compare(array[b1.start], array[a1.end - 1]) &&
                !compare(array[b2.start], array[a2.end - 1]) && !compare(array[a2.start], array[b1.end - 1]))
                continue; // all four already in order

            MergeInto(array, a1, b1, cache, compare);
            a1 = CRange(a1.start, b1.end);
            MergeInto(array, a2, b2, cache + a1.length(), compare);
            a2 = CRange(a2.start, b2.end);

            const CRange a3(0, a1.length());
            const CRange b3(a1.length(), a1.length() + a2.length());
            MergeInto(cache, a3, b3, array + a1.start, compare);
        }
    }

    static void MergePairsThroughCache(T* array, CIterator& iterator, Compare compare, T* cache)
    {
        iterator.Begin();
        while (!iterator.Finished())
        {
            const CRange a = iterator.NextRange();
            const CRange b = iterator.NextRange();
            if (compare(array[b.end - 1], array[a.start]))
            {
                Rotate(array, a.length(), CRange(a.start, b.end), cache, CacheSize);
            }
            else if (compare(array[b.start], array[a.end - 1]))
            {
                std::copy(array + a.start, array + a.end, cache);
                MergeExternal(array, a, b, compare, cache);
            }
        }
    }

    static void MergeLevelInPlace(T* array, CIterator& iterator, Compare compare, T* cache)
    {
        std::size_t blockSize = static_cast<std::size_t>(std::sqrt(static_cast<double>(iterator.Length())));
        std::size_t bufferSize = iterator.Length() / blockSize + 1;

        CRange buffer1;
        CRange buffer2;
        CPull pull[2];
        FindBuffers(array, iterator, compare, blockSize, bufferSize, buffer1, buffer2, pull);
        PullOutBuffers(array, compare, cache, pull);

        // The first buffer must tag every A block.
        bufferSize = buffer1.length();
        blockSize = iterator.Length() / bufferSize + 1;

        iterator.Begin();
        while (!iterator.Finished())
        {
            CRange a = iterator.NextRange();
            CRange b = iterator.NextRange();

            // Leave out what the internal buffers occupy.
            const std::size_t start = a.start;
            bool empty = false;
            for (const CPull& p : pull)
            {
                if (empty || start != p.range.start)
                    continue;
                if (p.from > p.to)
                {
                    a.start += p.count;
                    empty = a.length() == 0;
                }
                else if (p.from < p.to)
                {
                    b.end -= p.count;
                    empty = b.length() == 0;
                }
            }
            if (empty)
                continue;

            if (compare(array[b.end - 1], array[a.start]))
                Rotate(array, a.length(), CRange(a.start, b.end), cache, CacheSize);
            else if (compare(array[a.end], array[a.end - 1]))
                MergeBlocks(array, a, b, compare, cache, blockSize, buffer1, buffer2);
        }

        // The second buffer came out jumbled; insertion sort is quick on nearly sorted values.
        InsertionSort(array, buffer2, compare);
        RedistributeBuffers(array, compare, cache, pull);
    }

    // Looks for two internal buffers of `bufferSize` distinct values each (one when every A block
    // fits the cache), or the largest buffer there is.
    static void FindBuffers(T* array, CIterator& iterator, Compare compare, std::size_t blockSize,
                            std::size_t bufferSize, CRange& buffer1, CRange& buffer2, CPull* pull)
    {
        std::size_t pullIndex = 0;
        buffer1 = CRange(0, 0);
        buffer2 = CRange(0, 0);
        pull[0].Reset();
        pull[1].Reset();

        std::size_t find = bufferSize + bufferSize;
        bool findSeparately = false;
        if (blockSize <= CacheSize)
        {
            find = bufferSize;
        }
        else if (find > iterator.Length())
        {
            find = bufferSize;
            findSeparately = true;
        }

        auto setPull =
            [&](std::size_t to, std::size_t count, std::size_t index, const CRange& a, const CRange& b)
        {
            pull[pullIndex].range = CRange(a.start, b.end);
            pull[pullIndex].count = count;
            pull[pullIndex].from = index;
            pull[pullIndex].to = to;
        };

        iterator.Begin();
        while (!iterator.Finished())
        {
            const CRange a = iterator.NextRange();
            const CRange b = iterator.NextRange();
            std::size_t index = 0;
            std::size_t last = 0;
            std::size_t count = 0;

            // Distinct values of A, pulled out to the start of A.
            for (last = a.start, count = 1; count < find; last = index, ++count)
            {
                index = FindLastForward(array, array[last], CRange(last + 1, a.end), compare, find - count);
                if (index == a.end)
                    break;
            }
            index = last;

            if (count >= bufferSize)
            {
                setPull(a.start, count, index, a, b);
                pullIndex = 1;
                if (count == bufferSize + bufferSize)
                {
                    buffer1 = CRange(a.start, a.start + bufferSize);
                    buffer2 = CRange(a.start + bufferSize, a.start + count);
                    break;
                }
                else if (find == bufferSize + bufferSize)
                {
                    buffer1 = CRange(a.start, a.start + count);
                    find = bufferSize;
                }
                else if (blockSize <= CacheSize)
                {
                    buffer1 = CRange(a.start, a.start + count);
                    break;
                }
                else if (findSeparately)
                {
                    buffer1 = CRange(a.start, a.start + count);
                    findSeparately = false;
                }
                else
                {
                    buffer2 = CRange(a.start, a.start + count);
                    break;
                }
            }
            else if (pullIndex == 0 && count > buffer1.length())
            {
                buffer1 = CRange(a.start, a.start + count);
                setPull(a.start, count, index, a, b);
            }

            // Distinct values of B, pulled out to the end of B.
            for (last = b.end - 1, count = 1; count < find; last = index - 1, ++count)
            {
                index = FindFirstBackward(array, array[last], CRange(b.start, last), compare, find - count);
                if (index == b.start)
                    break;
            }
            index = last;

            if (count >= bufferSize)
            {
                setPull(b.end, count, index, a, b);
                pullIndex = 1;
                if (count == bufferSize + bufferSize)
                {
                    buffer1 = CRange(b.end - count, b.end - bufferSize);
                    buffer2 = CRange(b.end - bufferSize, b.end);
                    break;
                }
                else if (find == bufferSize + bufferSize)
                {
                    buffer1 = CRange(b.end - count, b.end);
                    find = bufferSize;
                }
                else if (blockSize <= CacheSize)
                {
                    buffer1 = CRange(b.end - count, b.end);
                    break;
                }
                else if (findSeparately)
                {
                    buffer1 = CRange(b.end - count, b.end);
                    findSeparately = false;
                }
                else
                {
                    // The first buffer's A subarray must stop redistributing before this one.
                    if (pull[0].range.start == a.start)
                        pull[0].range.end -= pull[1].count;
                    buffer2 = CRange(b.end - count, b.end);
                    break;
                }
            }
            else if (pullIndex == 0 && count > buffer1.length())
            {
                buffer1 = CRange(b.end - count, b.end);
                setPull(b.end, count, index, a, b);
            }
        }
    }

    static void PullOutBuffers(T* array, Compare compare, T* cache, CPull* pull)
    {
        for (int p = 0; p < 2; ++p)
        {
            CPull& current = pull[p];
            const std::size_t length = current.count;
            if (current.to < current.from)
            {
                // To the left: the start of an A subarray.
                std::size_t index = current.from;
                for (std::size_t count = 1; count < length; ++count)
                {
                    index = FindFirstBackward(array, array[index - 1],
                                              CRange(current.to, current.from - (count - 1)), compare,
                                              length - count);
                    const CRange range(index + 1, current.from + 1);
                    Rotate(array, range.length() - count, range, cache, CacheSize);
                    current.from = index + count;
                }
            }
            else if (current.to > current.from)
            {
                // To the right: the end of a B subarray.
                std::size_t index = current.from + 1;
                for (std::size_t count = 1; count < length; ++count)
                {
                    index = FindLastForward(array, array[index], CRange(index, current.to), compare,
                                            length - count);
                    const CRange range(current.from, index - 1);
                    Rotate(array, count, range, cache, CacheSize);
                    current.from = index - 1 - count;
                }
            }
        }
    }

    // One A+B pair of an in-place level: tag the A blocks, roll them through B, and merge each with
    // the B values that follow it.
    static void MergeBlocks(T* array, const CRange& a, const CRange& b, Compare compare, T* cache,
                            std::size_t blockSize, const CRange& buffer1, const CRange& buffer2)
    {
        CRange blockA(a.start, a.end);
        const CRange firstA(a.start, a.start + blockA.length() % blockSize);

        // Tag each evenly sized A block by swapping its first value with one of buffer1.
        std::size_t indexA = buffer1.start;
        for (std::size_t index = firstA.end; index < blockA.end; ++indexA, index += blockSize)
            std::swap(array[indexA], array[index]);

        CRange lastA = firstA;
        CRange lastB(0, 0);
        CRange blockB(b.start, b.start + std::min(blockSize, b.length()));
        blockA.start += firstA.length();
        indexA = buffer1.start;

        // The uneven first A block waits in the cache or in buffer2 until it is merged.
        if (lastA.length() <= CacheSize)
            std::copy(array + lastA.start, array + lastA.end, cache);
        else if (buffer2.length() > 0)
            BlockSwap(array, lastA.start, buffer2.start, lastA.length());

        if (blockA.length() > 0)
        {
            while (true)
            {
                if ((lastB.length() > 0 && !compare(array[lastB.end - 1], array[indexA])) ||
                    blockB.length() == 0)
                {
                    // Drop the smallest A block behind: split the previous B block where it belongs.
                    const std::size_t bSplit = BinaryFirst(array, array[indexA], lastB, compare);
                    const std::size_t bRemaining = lastB.end - bSplit;

                    std::size_t minA = blockA.start;
                    for (std::size_t findA = minA + blockSize; findA < blockA.end; findA += blockSize)
                        if (compare(array[findA], array[minA]))
                            minA = findA;
                    BlockSwap(array, blockA.start, minA, blockSize);

                    // Give the block its first value back from buffer1.
                    std::swap(array[blockA.start], array[indexA]);
                    ++indexA;

                    MergeLocal(array, lastA, CRange(lastA.end, bSplit), compare, cache, buffer2);

                    if (buffer2.length() > 0 || blockSize <= CacheSize)
                    {
                        // Park the block where its merge will want it, then move B over its old place:
                        // a block swap does what a rotation would, since that place is free now.
                        if (blockSize <= CacheSize)
                            std::copy(array + blockA.start, array + blockA.start + blockSize, cache);
                        else
                            BlockSwap(array, blockA.start, buffer2.start, blockSize);
                        BlockSwap(array, bSplit, blockA.start + blockSize - bRemaining, bRemaining);
                    }
                    else
                    {
                        Rotate(array, blockA.start - bSplit, CRange(bSplit, blockA.start + blockSize), cache,
                               CacheSize);
                    }

                    lastA = CRange(blockA.start - bRemaining, blockA.start - bRemaining + blockSize);
                    lastB = CRange(lastA.end, lastA.end + bRemaining);

                    blockA.start += blockSize;
                    if (blockA.length() == 0)
                        break;
                }
                else if (blockB.length() < blockSize)
                {
                    // The uneven last B block moves before the A blocks; no cache here, it may hold
                    // the previous A block.
                    Rotate(array, blockB.start - blockA.start, CRange(blockA.start, blockB.end), cache, 0);
                    lastB = CRange(blockA.start, blockA.start + blockB.length());
                    blockA.start += blockB.length();
                    blockA.end += blockB.length();
                    blockB.end = blockB.start;
                }
                else
                {
                    // Roll the leftmost A block to the end by swapping it with the next B block.
                    BlockSwap(array, blockA.start, blockB.start, blockSize);
                    lastB = CRange(blockA.start, blockA.start + blockSize);
                    blockA.start += blockSize;
                    blockA.end += blockSize;
                    blockB.start += blockSize;
                    if (blockB.end > b.end - blockSize)
                        blockB.end = b.end;
                    else
                        blockB.end += blockSize;
                }
            }
        }

        MergeLocal(array, lastA, CRange(lastA.end, b.end), compare, cache, buffer2);
    }

    // Merges an A block with the B values after it, through the cache, the second buffer or in
    // place, whichever is available.
    static void MergeLocal(T* array, const CRange& a, const CRange& b, Compare compare, T* cache,
                           const CRange& buffer2)
    {
        if (a.length() <= CacheSize)
            MergeExternal(array, a, b, compare, cache);
        else if (buffer2.length() > 0)
            MergeInternal(array, a, b, compare, buffer2);
        else
            MergeInPlace(array, a, b, compare, cache);
    }

    // Puts the buffers' values back where they belong, the reverse of pulling them out.
    static void RedistributeBuffers(T* array, Compare compare, T* cache, const CPull* pull)
    {
        for (int p = 0; p < 2; ++p)
        {
            const CPull& current = pull[p];
            std::size_t unique = current.count * 2;
            if (current.from > current.to)
            {
                CRange buffer(current.range.start, current.range.start + current.count);
                while (buffer.length() > 0)
                {
                    const std::size_t index = FindFirstForward(
                        array, array[buffer.start], CRange(buffer.end, current.range.end), compare, unique);
                    const std::size_t amount = index - buffer.end;
                    Rotate(array, buffer.length(), CRange(buffer.start, index), cache, CacheSize);
                    buffer.start += amount + 1;
                    buffer.end += amount;
                    unique -= 2;
                }
            }
            else if (current.from < current.to)
            {
                CRange buffer(current.range.end - current.count, current.range.end);
                while (buffer.length() > 0)
                {
                    const std::size_t index =
                        FindLastBackward(array, array[buffer.end - 1],
                                         CRange(current.range.start, buffer.start), compare, unique);
                    const std::size_t amount = buffer.start - index;
                    Rotate(array, amount, CRange(index, buffer.end), cache, CacheSize);
                    buffer.start -= amount;
                    buffer.end -= amount + 1;
                    unique -= 2;
                }
            }
        }
    }
};

} // namespace Velto::Audio::MIDI::Detail
