#pragma once

// A set of object identifiers: which identifiers a skin refers to (only those objects and
// properties are made), which objects it exposes to its scripts, which are persistent. Exact
// identifiers and '*' patterns ("synth.*", "*"), where '*' stands for any run of characters.
//
// Adding a.b[1].c also records its prefixes a, a.b and a.b[1], so referring to a property
// (gain.max) refers to its object (gain) too. Comparison is case-sensitive.
//
// Contains costs one hash look-up for an exact identifier. Patterns are indexed by the literal
// text before their first '*': one pass over the identifier finds the patterns whose prefix it
// starts with, and only those are matched.
//
// Threads: the thread that loads the skin; no locks.

#include "core/CharString.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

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

private:
    void Record(const std::string& text);
    void IndexPattern(const char* pattern);

    using ExactSet = boost::unordered_set<const char*, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;
    ExactSet m_exact; // owned copies (array new)
    std::set<Core::CCharString> m_patterns;

    // Pattern index: by FNV-1a hash of the literal prefix, the patterns (borrowed from m_patterns)
    // with that prefix; and the distinct prefix lengths, ascending.
    boost::unordered_multimap<std::uint32_t, const Core::CCharString*> m_byPrefix;
    std::vector<std::size_t> m_prefixLengths;
};

} // namespace Velto::AppEngine
