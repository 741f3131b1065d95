#include "appengine/model/SkinModelExposure.h"

#include <algorithm>
#include <cstring>

namespace Velto::AppEngine
{

namespace
{

constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 16777619u;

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

std::size_t LiteralPrefixLength(const char* pattern)
{
    return static_cast<std::size_t>(std::strchr(pattern, '*') - pattern);
}

} // namespace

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
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

CSkinModelExposure::~CSkinModelExposure() { Clear(); }

void CSkinModelExposure::Clear()
{
    for (const char* text : m_exact)
        delete[] text;
    m_exact.clear();
    m_byPrefix.clear();
    m_prefixLengths.clear();
    m_patterns.clear();
}

void CSkinModelExposure::Record(const std::string& text)
{
    if (text.empty())
        return;
    if (text.find('*') != std::string::npos)
    {
        auto [position, added] = m_patterns.emplace(text.c_str());
        if (added)
            IndexPattern(position->GetString());
        return;
    }
    if (m_exact.find(text.c_str()) != m_exact.end())
        return;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    m_exact.insert(copy);
}

void CSkinModelExposure::IndexPattern(const char* pattern)
{
    // std::set never moves its elements, so the index may point at them.
    const auto found = m_patterns.find(Core::CCharString(pattern));
    const std::size_t length = LiteralPrefixLength(pattern);
    m_byPrefix.emplace(FnvOf(pattern, length), &*found);
    const auto at = std::lower_bound(m_prefixLengths.begin(), m_prefixLengths.end(), length);
    if (at == m_prefixLengths.end() || *at != length)
        m_prefixLengths.insert(at, length);
}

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
    if (!m_exact.empty() && m_exact.find(identifier) != m_exact.end())
        return true;
    if (m_prefixLengths.empty())
        return false;

    // One pass over the identifier, hashing as it goes; at each length that some pattern's
    // literal prefix has, the patterns filed under that hash are the candidates.
    std::uint32_t hash = kFnvOffset;
    std::size_t position = 0;
    for (const std::size_t length : m_prefixLengths)
    {
        for (; position < length; ++position)
        {
            if (identifier[position] == '\0')
                return false;
            hash = FnvStep(hash, identifier[position]);
        }
        const auto [first, last] = m_byPrefix.equal_range(hash);
        for (auto it = first; it != last; ++it)
        {
            const char* pattern = it->second->GetString();
            if (LiteralPrefixLength(pattern) == length && std::strncmp(pattern, identifier, length) == 0 &&
                MatchWildcard(identifier + length, pattern + length))
                return true;
        }
    }
    return false;
}

void CSkinModelExposure::CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const
{
    const bool rename = prefix != nullptr && prefix[0] != '\0';
    const std::string head = rename ? std::string(prefix) + "." : std::string();
    auto hand = [&](const char* entry)
    {
        if (rename && std::strncmp(entry, head.c_str(), head.size()) == 0)
        {
            const std::string renamed =
                replacement != nullptr ? std::string(replacement) + "." + (entry + head.size()) : std::string(entry + head.size());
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
