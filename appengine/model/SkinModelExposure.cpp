/*
 * Keeps a set of identifiers and wildcard patterns and answers whether a given identifier is
 * covered by it. Adding an identifier also records its dotted and bracketed prefixes; text with a
 * '*' goes to the pattern side, the rest to the exact side. A look-up hashes the identifier once,
 * tries the exact texts, then only the patterns whose literal start has a matching hash. Both hash
 * indexes store positions in their lists, so entries are only appended until Clear empties lists
 * and indexes together.
 */
#include "appengine/model/SkinModelExposure.h"

#include <algorithm>
#include <cstring>

namespace Velto::AppEngine
{

namespace
{

constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// The cast keeps bytes above 127 from sign-extending into the upper bits. The running value after
// n steps equals FnvOf of the first n characters, which Contains relies on.
std::uint32_t FnvStep(std::uint32_t hash, char c)
{
    return (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
}

std::uint32_t FnvOf(const char* text, std::size_t length)
{
    std::uint32_t hash = kFnvOffset;
    for (std::size_t i = 0; i < length; ++i)
        hash = FnvStep(hash, text[i]);
    return hash;
}

// The pattern must contain a '*', which Record checks first: "a.*" gives 2, "*b" gives 0.
std::size_t LiteralPrefixLength(const char* pattern)
{
    return static_cast<std::size_t>(std::strchr(pattern, '*') - pattern);
}

} // namespace

// A '*' stands for any run of characters, including none. With text "abab" and pattern "*ab", the
// pattern runs out after the first "ab"; the star then takes one more character at a time until
// the last "ab" fits.
bool MatchWildcard(const char* text, const char* pattern)
{
    // Greedy match with one backtrack point: the last '*' seen and where the text stood then.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0')
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = text;
        }
        else if (*pattern == *text)
        {
            ++pattern;
            ++text;
        }
        else if (star != nullptr)
        {
            pattern = star + 1;
            text = ++resume;
        }
        else
        {
            return false;
        }
    }
    // With the text used up, remaining stars match nothing, so "a" fits "a*".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Open addressing with linear probing. The table is kept at most half full, so a probe always
// reaches a free slot; the ninth entry (9 * 2 > 16) doubles 16 slots to 32. Sizes stay powers of
// two, as the mask requires. Equal hashes take separate slots.
void CSkinModelExposure::CHashIndex::Insert(std::uint32_t hash, std::uint32_t index)
{
    if ((m_count + 1) * 2 > m_slots.size())
    {
        std::vector<SSlot> old;
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 16 : old.size() * 2);
        m_mask = m_slots.size() - 1;
        // Reset because the insertions below count every entry again; the doubled table has room
        // for them, so they don't grow it further.
        m_count = 0;
        for (const SSlot& slot : old)
            if (slot.used)
                Insert(slot.hash, slot.index);
    }
    std::size_t i = hash & m_mask;
    while (m_slots[i].used)
        i = (i + 1) & m_mask;
    m_slots[i] = SSlot{hash, index, true};
    ++m_count;
}

void CSkinModelExposure::CHashIndex::Clear()
{
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
}

CSkinModelExposure::~CSkinModelExposure()
{
    Clear();
}

void CSkinModelExposure::Clear()
{
    for (char* text : m_exact)
        delete[] text;
    // The exact texts are owned as raw arrays, hence the deletion above; the pattern list merely
    // points into the texts of m_patterns, so the two must be emptied together.
    m_exact.clear();
    m_exactIndex.Clear();
    m_patternList.clear();
    m_prefixIndex.Clear();
    m_prefixLengths.clear();
    m_patterns.clear();
}

bool CSkinModelExposure::ContainsExact(const char* text, std::uint32_t hash) const
{
    // Different texts can share a hash, so the comparison decides.
    return m_exactIndex.Any(hash,
                            [&](std::uint32_t index) { return std::strcmp(m_exact[index], text) == 0; });
}

void CSkinModelExposure::Record(const std::string& text)
{
    if (text.empty())
        return;
    if (text.find('*') != std::string::npos)
    {
        auto [position, added] = m_patterns.emplace(text.c_str());
        if (!added)
            return;
        const char* pattern = position->GetString();
        const std::size_t prefix = LiteralPrefixLength(pattern);
        // The index is taken before the push, so it is the position the pattern is about to get.
        m_prefixIndex.Insert(FnvOf(pattern, prefix), static_cast<std::uint32_t>(m_patternList.size()));
        // When a single '*' is all that follows the literal start, comparing that start is enough
        // and Contains skips the wildcard match.
        m_patternList.push_back(SPattern{pattern, prefix, std::strcmp(pattern + prefix, "*") == 0});
        // Kept ascending and without duplicates; Contains walks the lengths in step with the
        // identifier and stops at the first one too long.
        const auto at = std::lower_bound(m_prefixLengths.begin(), m_prefixLengths.end(), prefix);
        if (at == m_prefixLengths.end() || *at != prefix)
            m_prefixLengths.insert(at, prefix);
        return;
    }
    const std::uint32_t hash = FnvOf(text.c_str(), text.size());
    if (ContainsExact(text.c_str(), hash))
        return;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    m_exactIndex.Insert(hash, static_cast<std::uint32_t>(m_exact.size()));
    m_exact.push_back(copy);
}

// "a.b[c]" records "a" and "a.b[c]" from the dots, then "a.b" from the bracket. Likewise "a.*"
// records "a" as an exact text beside the pattern.
void CSkinModelExposure::Add(const char* identifier)
{
    if (identifier == nullptr || identifier[0] == '\0')
        return;
    const std::string text(identifier);

    // Dotted prefixes, the whole identifier last.
    std::string prefix;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dot = text.find('.', start);
        prefix.append(text, start, dot == std::string::npos ? std::string::npos : dot - start);
        Record(prefix);
        if (dot == std::string::npos)
            break;
        prefix.push_back('.');
        start = dot + 1;
    }

    // Bracketed prefixes: every piece before a '['.
    prefix.clear();
    start = 0;
    for (std::size_t bracket = text.find('['); bracket != std::string::npos; bracket = text.find('[', start))
    {
        prefix.append(text, start, bracket - start);
        Record(prefix);
        prefix.push_back('[');
        start = bracket + 1;
    }
}

bool CSkinModelExposure::Contains(const char* identifier) const
{
    if (identifier == nullptr)
        return false;

    // One pass hashes the whole identifier for the exact look-up and keeps, on the way, the hashes
    // of its first characters at the lengths that patterns' literal prefixes have (the first few
    // of them; any further ones are hashed again below).
    constexpr std::size_t kKept = 16;
    std::uint32_t prefixHashes[kKept];
    std::size_t kept = 0;
    const std::size_t lengths = m_prefixLengths.size();
    std::uint32_t hash = kFnvOffset;
    std::size_t length = 0;
    for (;; ++length)
    {
        // Tested before the terminator, so a literal start as long as the whole identifier is kept
        // too: "ab*" covers "ab". A pattern starting with '*' is kept at length 0.
        while (kept < kKept && kept < lengths && m_prefixLengths[kept] == length)
            prefixHashes[kept++] = hash;
        if (identifier[length] == '\0')
            break;
        hash = FnvStep(hash, identifier[length]);
    }
    if (ContainsExact(identifier, hash))
        return true;

    auto matches = [&](std::size_t prefix, std::uint32_t prefixHash)
    {
        return m_prefixIndex.Any(
            prefixHash,
            [&](std::uint32_t index)
            {
                const SPattern& pattern = m_patternList[index];
                // Starts of different lengths share one index, so the length and the characters
                // are both checked after the hash.
                return pattern.prefix == prefix && std::strncmp(pattern.text, identifier, prefix) == 0 &&
                       (pattern.anyTail || MatchWildcard(identifier + prefix, pattern.text + prefix));
            });
    };
    for (std::size_t k = 0; k < kept; ++k)
        if (matches(m_prefixLengths[k], prefixHashes[k]))
            return true;
    // The length bound also keeps FnvOf from reading past the end of the identifier.
    for (std::size_t k = kept; k < lengths && m_prefixLengths[k] <= length; ++k)
        if (matches(m_prefixLengths[k], FnvOf(identifier, m_prefixLengths[k])))
            return true;
    return false;
}

// With prefix "a" and replacement "x", "a.b" arrives as "x.b", or as "b" when the replacement is
// null. A bare "a" lacks the dot and is copied unchanged. Everything goes through Add, so the
// target also records the prefixes of the renamed text.
void CSkinModelExposure::CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const
{
    const bool rename = prefix != nullptr && prefix[0] != '\0';
    const std::string head = rename ? std::string(prefix) + "." : std::string();
    auto hand = [&](const char* entry)
    {
        if (rename && std::strncmp(entry, head.c_str(), head.size()) == 0)
        {
            const std::string renamed = replacement != nullptr
                                            ? std::string(replacement) + "." + (entry + head.size())
                                            : std::string(entry + head.size());
            target.Add(renamed.c_str());
        }
        else
        {
            target.Add(entry);
        }
    };
    // A copy first: the target may be this very set.
    std::vector<std::string> entries;
    entries.reserve(m_exact.size() + m_patterns.size());
    for (const char* exact : m_exact)
        entries.emplace_back(exact);
    for (const Core::CCharString& pattern : m_patterns)
        entries.emplace_back(pattern.GetString());
    for (const std::string& entry : entries)
        hand(entry.c_str());
}

} // namespace Velto::AppEngine
