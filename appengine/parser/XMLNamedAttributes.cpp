/*
 * Keeps an element's attributes as ordered name and value pairs in UTF-8 and finds them by name.
 * UTF-16 texts are converted by TranscodeToUtf8 into strings whose buffers are used again, while
 * the plain char overloads copy their text. GetValue, SetValue and RemoveValue all go through
 * Find, which scans a short set and extends a hash index on demand for a long one. Append hands
 * out the next slot and is the one place where a pair is allocated. Indexed positions hold only
 * while the pairs keep their places, so removing a pair drops the index.
 */
#include "appengine/parser/XMLNamedAttributes.h"

#include <cstring>

namespace Velto::AppEngine
{

namespace
{

// Walks the names or the values of a set it only refers to, so the set must outlive it. It starts
// at the end: call GoToFirst before the first GetValue, and do not call GetValue while IsEnd is
// true.
template <bool Names> class TPairIterator final : public Containers::IConstValueIterator<const char*>
{
public:
    explicit TPairIterator(const CXMLNamedAttributes& set) : m_set(set), m_index(set.GetCount()) {}
    bool IsEnd() const override { return m_index >= m_set.GetCount(); }
    void GoToEnd() override { m_index = m_set.GetCount(); }
    void GoToFirst() override { m_index = 0; }
    void GoToNext() override
    {
        if (m_index < m_set.GetCount())
            ++m_index;
    }
    const char* GetValue() const override { return Names ? m_set.GetNameAt(m_index) : m_set.GetValueAt(m_index); }

private:
    const CXMLNamedAttributes& m_set;
    int m_index;
};

// Writes one code point as two to four bytes. ASCII must not come here, since the first branch
// would give it two bytes; TranscodeToUtf8 copies it itself. U+20AC takes the middle branch and
// gives E2 82 AC.
void AppendUtf8(char32_t c, std::string& out)
{
    if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void TranscodeToUtf8(const XMLChar* text, std::string& out)
{
    out.clear();
    if (text == nullptr)
        return;
    const XMLChar* p = text;
    // ASCII runs, the usual case, in one append.
    while (true)
    {
        const XMLChar* run = p;
        while (*p != 0 && *p < 0x80)
            ++p;
        if (p != run)
        {
            const std::size_t start = out.size();
            out.resize(start + static_cast<std::size_t>(p - run));
            for (std::size_t i = 0; run != p; ++run, ++i)
                out[start + i] = static_cast<char>(*run);
        }
        if (*p == 0)
            return;
        char32_t c = *p;
        // Reading p[1] stays inside the text, because *p is not the terminator. The pair D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUtf8(c, out);
        ++p;
    }
}

CXMLNamedAttributes::CXMLNamedAttributes(const Containers::IConstNamedAttributes& other)
{
    // A set of this same class is copied without searching for each name. Another implementation
    // goes through SetValue below, where a repeated name keeps its first place and its last value.
    if (const auto* flat = dynamic_cast<const CXMLNamedAttributes*>(&other))
    {
        for (int i = 0; i < flat->GetCount(); ++i)
            AppendUnique(flat->GetNameAt(i), flat->GetValueAt(i));
        return;
    }
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(other.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(other.GetValues());
    if (!names || !values)
        return;
    // Names and values are matched by position alone, and the copy ends with the shorter of the
    // two.
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
        SetValue(names->GetValue(), values->GetValue());
}

CXMLNamedAttributes::CXMLNamedAttributes(const CXMLNamedAttributes& other)
{
    for (int i = 0; i < other.GetCount(); ++i)
        AppendUnique(other.GetNameAt(i), other.GetValueAt(i));
}

CXMLNamedAttributes::~CXMLNamedAttributes() = default;

// Gives the position of a name or -1; the name must not be null. A set of 23 pairs is scanned, one
// of 24 uses the index.
int CXMLNamedAttributes::Find(const char* name) const
{
    if (m_count < kIndexedFrom)
    {
        for (int i = 0; i < m_count; ++i)
        {
            if (std::strcmp(m_pairs[static_cast<std::size_t>(i)]->name.c_str(), name) == 0)
                return i;
        }
        return -1;
    }
    if (m_indexed > m_count)
        ForgetIndex();
    // Only pairs added since the last indexed look-up are entered: with 30 pairs and 24 indexed,
    // six go in. For a repeated name emplace keeps the first position, as the scan above does. The
    // keys stay valid when m_pairs grows, because each CPair has its own heap block.
    for (; m_indexed < m_count; ++m_indexed)
        m_index.emplace(m_pairs[static_cast<std::size_t>(m_indexed)]->name, m_indexed);
    const auto found = m_index.find(std::string_view(name));
    return found != m_index.end() ? found->second : -1;
}

// A slot reused after Clear or RemoveValue still holds its old texts, so the caller must overwrite
// both name and value.
CXMLNamedAttributes::CPair& CXMLNamedAttributes::Append()
{
    if (static_cast<std::size_t>(m_count) == m_pairs.size())
        m_pairs.push_back(std::make_unique<CPair>());
    return *m_pairs[static_cast<std::size_t>(m_count++)];
}

const char* CXMLNamedAttributes::GetValue(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const int index = Find(name);
    return index < 0 ? nullptr : GetValueAt(index);
}

Containers::IConstValueIterator<const char*>* CXMLNamedAttributes::GetNames() const
{
    return new TPairIterator<true>(*this);
}

Containers::IConstValueIterator<const char*>* CXMLNamedAttributes::GetValues() const
{
    return new TPairIterator<false>(*this);
}

void CXMLNamedAttributes::SetValue(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0')
        return;
    const int index = Find(name);
    if (index >= 0)
    {
        SetValueAt(index, value);
        return;
    }
    CPair& pair = Append();
    pair.name = name;
    pair.value = value != nullptr ? value : "";
}

void CXMLNamedAttributes::RemoveValue(const char* name)
{
    if (name == nullptr)
        return;
    const int index = Find(name);
    if (index < 0)
        return;
    // The removed pair moves behind the ones in use, kept for reuse.
    ForgetIndex();
    auto first = m_pairs.begin() + index;
    std::unique_ptr<CPair> removed = std::move(*first);
    // Shifting keeps the document order. Removing position 1 from A B C D leaves A C D in use,
    // with B behind them as the next slot for Append.
    for (int i = index; i + 1 < m_count; ++i)
        m_pairs[static_cast<std::size_t>(i)] = std::move(m_pairs[static_cast<std::size_t>(i + 1)]);
    m_pairs[static_cast<std::size_t>(m_count - 1)] = std::move(removed);
    --m_count;
}

void CXMLNamedAttributes::AppendUnique(const XMLChar* name, const XMLChar* value)
{
    CPair& pair = Append();
    TranscodeToUtf8(name, pair.name);
    TranscodeToUtf8(value, pair.value);
    // Whether the name is empty shows only after conversion, so the slot is given back here.
    if (pair.name.empty())
        --m_count;
}

void CXMLNamedAttributes::AppendUnique(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0')
        return;
    CPair& pair = Append();
    pair.name = name;
    pair.value = value != nullptr ? value : "";
}

void CXMLNamedAttributes::SetValue(const XMLChar* name, const XMLChar* value)
{
    TranscodeToUtf8(name, m_name);
    if (m_name.empty())
        return;
    const int index = Find(m_name.c_str());
    if (index >= 0)
    {
        TranscodeToUtf8(value, m_pairs[static_cast<std::size_t>(index)]->value);
        return;
    }
    CPair& pair = Append();
    // The swap hands the name over without a copy and leaves the slot's old buffer in m_name for
    // the next conversion.
    pair.name.swap(m_name);
    TranscodeToUtf8(value, pair.value);
}

} // namespace Velto::AppEngine
