#pragma once

// A set of object identifiers: which identifiers a skin refers to (only those objects and
// properties are made), which objects it exposes to its scripts, which are persistent. Exact
// identifiers and '*' patterns ("synth.*", "*"), where '*' stands for any run of characters.
//
// Adding a.b[1].c also records its prefixes a, a.b and a.b[1], so referring to a property
// (gain.max) refers to its object (gain) too. Comparison is case-sensitive.
//
// Contains costs one hash look-up for an exact identifier. Patterns are indexed by the literal
// text before their first '*': when the exact look-up fails, one pass over the identifier's first
// characters finds the patterns whose prefix it starts with, and only those are matched.
//
// Threads: the thread that loads the skin; no locks.

#include "core/CharString.h"
#include "core/StringHash.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Velto::AppEngine
{

class ISkinModelExposure
{
public:
    // Records the identifier and its dotted and bracketed prefixes; null and "" record nothing.
    virtual void Add(const char* identifier) = 0;
    virtual bool Contains(const char* identifier) const = 0;
    // Adds every identifier, then every pattern, to the target. With a prefix P, an entry that
    // begins with "P." goes over as "replacement." + rest, or as the rest alone without a
    // replacement; other entries go over unchanged.
    virtual void CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const = 0;
    virtual ~ISkinModelExposure() = default;
};

// A case-sensitive match where '*' stands for any run of characters, none included, and every
// other character for itself.
bool MatchWildcard(const char* text, const char* pattern);

class CSkinModelExposure : public virtual ISkinModelExposure
{
public:
    CSkinModelExposure() = default;
    ~CSkinModelExposure() override;

    CSkinModelExposure(const CSkinModelExposure&) = delete;
    CSkinModelExposure& operator=(const CSkinModelExposure&) = delete;

    void Add(const char* identifier) override;
    bool Contains(const char* identifier) const override;
    void CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const override;

    void Clear();
    std::size_t GetExactCount() const { return m_exact.size(); }
    const std::set<Core::CCharString>& GetPatterns() const { return m_patterns; }

    // Open addressing over 32-bit FNV-1a hashes (power-of-two capacity, linear probing, at most
    // half full); each slot names an entry of a list by index. Texts with equal hashes each get a
    // slot, so a look-up compares every slot of its hash.
    class CHashIndex
    {
    public:
        void Insert(std::uint32_t hash, std::uint32_t index);
        template <class Match> bool Any(std::uint32_t hash, const Match& match) const
        {
            if (m_slots.empty())
                return false;
            for (std::size_t i = hash & m_mask; m_slots[i].used; i = (i + 1) & m_mask)
                if (m_slots[i].hash == hash && match(m_slots[i].index))
                    return true;
            return false;
        }
        void Clear();

    private:
        struct SSlot
        {
            std::uint32_t hash = 0;
            std::uint32_t index = 0;
            bool used = false;
        };
        std::vector<SSlot> m_slots;
        std::size_t m_mask = 0;
        std::size_t m_count = 0;
    };

private:
    struct SPattern
    {
        const char* text;   // borrowed from m_patterns, whose elements never move
        std::size_t prefix; // length of the literal text before the first '*'
        bool anyTail;       // the pattern is its prefix followed by a single '*'
    };

    void Record(const std::string& text);
    bool ContainsExact(const char* text, std::uint32_t hash) const;

    std::vector<char*> m_exact; // owned copies (array new)
    CHashIndex m_exactIndex;
    std::set<Core::CCharString> m_patterns;
    std::vector<SPattern> m_patternList;
    CHashIndex m_prefixIndex;                 // by hash of the literal prefix
    std::vector<std::size_t> m_prefixLengths; // distinct, ascending
};

} // namespace Velto::AppEngine
