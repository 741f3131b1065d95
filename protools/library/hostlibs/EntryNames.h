#pragma once

// Name tables of the host's libraries, made at compile time from their entry lists: rows of
// {entry id, Pascal name}, and the checks that keep a list free of gaps and doubled names that
// the host does not have.

#include <bit>
#include <cstddef>
#include <cstdint>

struct SHostEntryName
{
    std::int32_t id;
    const unsigned char* name; // Pascal string
};

// A Pascal string held in a constant: the length byte, then the characters.
template <std::size_t N> struct SPascalName
{
    unsigned char text[N];
};

template <std::size_t N> constexpr SPascalName<N> MakePascalName(const char (&name)[N])
{
    static_assert(N >= 2 && N <= 256, "a Pascal name holds 1 to 255 characters");
    SPascalName<N> out{};
    out.text[0] = static_cast<unsigned char>(N - 1);
    for (std::size_t i = 0; i + 1 < N; ++i)
    {
        out.text[i + 1] = static_cast<unsigned char>(name[i]);
    }
    return out;
}

// FNV-1a over the length byte and the characters.
constexpr std::uint32_t HashPascalName(const unsigned char* name)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i <= name[0]; ++i)
    {
        hash = (hash ^ name[i]) * 16777619u;
    }
    return hash;
}

constexpr bool EqualPascalNames(const unsigned char* a, const unsigned char* b)
{
    for (std::size_t i = 0; i <= a[0]; ++i)
    {
        if (a[i] != b[i])
        {
            return false;
        }
    }
    return true;
}

// Rows in strictly increasing id order; the ids that have no row are exactly `gaps`; a name
// occurs twice only where the second row is one of `aliases`.
template <std::size_t Rows, std::size_t Gaps, std::size_t Aliases>
constexpr bool NameTableIsSound(const SHostEntryName (&rows)[Rows], std::int32_t entryCount,
                                const std::int32_t (&gaps)[Gaps], const std::int32_t (&aliases)[Aliases])
{
    auto contains = [](const auto& ids, std::int32_t id)
    {
        for (std::int32_t listed : ids)
        {
            if (listed == id)
            {
                return true;
            }
        }
        return false;
    };
    if (Rows + Gaps != static_cast<std::size_t>(entryCount))
    {
        return false;
    }
    std::size_t row = 0;
    for (std::int32_t id = 0; id < entryCount; ++id)
    {
        const bool listed = row < Rows && rows[row].id == id;
        if (listed == contains(gaps, id))
        {
            return false; // a gap that is not declared, or a declared gap with a row
        }
        if (listed)
        {
            ++row;
        }
    }
    if (row != Rows)
    {
        return false; // rows out of order or beyond the entry count
    }
    // Every row meets only the earlier rows of its hash's probe run, not all earlier rows: comparing
    // every pair of a table of 500 names is beyond clang's default constexpr step limit.
    constexpr std::size_t kSlots = std::bit_ceil(2 * Rows + 1);
    std::size_t slots[kSlots] = {}; // row + 1; 0 is free
    std::uint32_t hashes[Rows + 1] = {};
    std::size_t doubled = 0;
    for (std::size_t j = 0; j < Rows; ++j)
    {
        hashes[j] = HashPascalName(rows[j].name);
        std::size_t slot = hashes[j] & (kSlots - 1);
        for (; slots[slot] != 0; slot = (slot + 1) & (kSlots - 1))
        {
            const std::size_t i = slots[slot] - 1;
            if (hashes[i] == hashes[j] && EqualPascalNames(rows[i].name, rows[j].name))
            {
                if (!contains(aliases, rows[j].id))
                {
                    return false;
                }
                ++doubled;
            }
        }
        slots[slot] = j + 1;
    }
    return doubled == Aliases;
}
