/*
 * Stores texts by name in a hash map whose keys are owned copies, and reads typed values out of
 * any such set. The number readers first try the whole text; if that fails they ask the thread's
 * current observer, which a CWholeNumberScope installs, and then either take the default or read
 * the number the text starts with. Texts are classified as whole, leading, misread or no number,
 * and that form decides what the observer hears. The last functions build paths from values and
 * substitute delimited names, finishing each read of a set before storing into it.
 */
#include "core/NamedAttributes.h"

#include "core/Path.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <utility>
#include <vector>

namespace Velto::Containers
{

namespace
{

// Walks the pairs in the map's node order, handing out the name or the value.
template <bool Names, class Map>
class TPairIterator final : public IConstValueIterator<const char*>
{
public:
    // Starts at the end, so GoToFirst must come before the first GetValue. The map is held by
    // reference: it has to outlive the iterator and stay unchanged during a walk, as an insertion
    // may rehash it and invalidate the position.
    explicit TPairIterator(const Map& map) : m_map(map), m_current(map.end()) {}

    bool IsEnd() const override { return m_current == m_map.end(); }
    void GoToEnd() override { m_current = m_map.end(); }
    void GoToFirst() override { m_current = m_map.begin(); }
    void GoToNext() override
    {
        if (m_current != m_map.end())
            ++m_current;
    }
    const char* GetValue() const override
    {
        if constexpr (Names)
            return m_current->first;
        else
            return m_current->second.GetString();
    }

private:
    const Map& m_map;
    typename Map::const_iterator m_current;
};

// Parsing never sees the process locale.
locale_t CLocaleObject()
{
    // Created once on first use and kept for the life of the process. newlocale can fail and give
    // null, which the caller has to check before using it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The observer of the innermost CWholeNumberScope of this thread.
thread_local INumberAttributeObserver* t_numberObserver = nullptr;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* SkipSpaces(const char* text)
{
    while (IsSpace(*text))
        ++text;
    return text;
}

bool IsBlank(const char* text)
{
    return *SkipSpaces(text) == '\0';
}

// '#' and at least one hexadecimal digit, spaces around them aside.
bool IsWholeColor(const char* text)
{
    const char* at = SkipSpaces(text);
    // An empty text fails on the first test, so the character past its terminator is not read. The
    // cast matters because isxdigit is undefined for negative char values. The number of digits is
    // not limited: "#F" passes as well as "#80FF0000".
    if (*at++ != '#' || !std::isxdigit(static_cast<unsigned char>(*at)))
        return false;
    while (std::isxdigit(static_cast<unsigned char>(*at)))
        ++at;
    return *SkipSpaces(at) == '\0';
}

char* CopyName(const char* name)
{
    const std::size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}

} // namespace

CNamedAttributes::CNamedAttributes() : m_pairs(17)
{
    m_pairs.max_load_factor(1.0f);
}

// The delegated constructor has finished before the copying starts, so if CopyFrom throws, the
// destructor still runs and frees the names stored so far.
CNamedAttributes::CNamedAttributes(const IConstNamedAttributes& other) : CNamedAttributes()
{
    CopyFrom(other);
}

CNamedAttributes::CNamedAttributes(const CNamedAttributes& other) : CNamedAttributes()
{
    CopyFrom(other);
}

CNamedAttributes& CNamedAttributes::operator=(const CNamedAttributes& other)
{
    // Without this test, assigning a set to itself would clear the very pairs it is about to copy.
    if (this != &other)
    {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CNamedAttributes::~CNamedAttributes()
{
    Clear();
}

// Merges rather than replaces: names that other lacks keep their values here, which is why
// assignment calls Clear first.
void CNamedAttributes::CopyFrom(const IConstNamedAttributes& other)
{
    std::unique_ptr<IConstValueIterator<const char*>> names(other.GetNames());
    std::unique_ptr<IConstValueIterator<const char*>> values(other.GetValues());
    if (!names || !values)
        return;
    // Copy first: other may be this very set.
    std::vector<std::pair<Core::CCharString, Core::CCharString>> pairs;
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
        pairs.emplace_back(names->GetValue(), values->GetValue());
    for (const auto& [name, value] : pairs)
        SetValue(name.GetString(), value.GetString());
}

// The text belongs to the stored pair, so it must not be kept across a SetValue or RemoveValue of
// that name, or a Clear.
const char* CNamedAttributes::GetValue(const char* name) const
{
    if (name == nullptr || m_pairs.empty())
        return nullptr;
    auto it = m_pairs.find(name);
    return it != m_pairs.end() ? it->second.GetString() : nullptr;
}

IConstValueIterator<const char*>* CNamedAttributes::GetNames() const
{
    return new TPairIterator<true, PairMap>(m_pairs);
}

IConstValueIterator<const char*>* CNamedAttributes::GetValues() const
{
    return new TPairIterator<false, PairMap>(m_pairs);
}

void CNamedAttributes::SetValue(const char* name, const char* value)
{
    if (name == nullptr || name[0] == '\0')
        return;
    // Looking up first keeps the key already stored when only the value changes. A name is copied
    // just for a new pair, because the map holds the bare pointer and the caller's text may not
    // live as long.
    auto it = m_pairs.find(name);
    if (it != m_pairs.end())
    {
        it->second = value;
        return;
    }
    m_pairs.emplace(CopyName(name), Core::CCharString(value));
}

void CNamedAttributes::RemoveValue(const char* name)
{
    if (name == nullptr || m_pairs.empty())
        return;
    auto it = m_pairs.find(name);
    if (it == m_pairs.end())
        return;
    // The key is freed only after the erase, so the map does not hold a dangling name at any
    // moment. This order also lets the caller pass the stored pointer itself, as handed out by
    // GetNames, since name is not used after the erase.
    const char* storedName = it->first;
    m_pairs.erase(it);
    delete[] storedName;
}

void CNamedAttributes::Clear()
{
    // The map does not own what its key pointers refer to, so they are gathered first, the map is
    // emptied, and only then are the names freed.
    std::vector<const char*> names;
    names.reserve(m_pairs.size());
    for (const auto& pair : m_pairs)
        names.push_back(pair.first);
    m_pairs.clear();
    for (const char* name : names)
        delete[] name;
}

bool AttributeEquals(const IConstNamedAttributes& set, const char* name, const char* text)
{
    const char* value = set.GetValue(name);
    return value != nullptr && text != nullptr && std::strcmp(value, text) == 0;
}

// Remembers the observer in force and puts it back on destruction, so scopes must end in the
// reverse order of their creation and on the thread that created them. The observer is held by
// pointer and has to outlive the scope.
CWholeNumberScope::CWholeNumberScope(INumberAttributeObserver& observer) : m_outer(t_numberObserver)
{
    t_numberObserver = &observer;
}

CWholeNumberScope::~CWholeNumberScope()
{
    t_numberObserver = m_outer;
}

namespace
{

// Whether the text after the digits an integer reading took goes on writing the same number in a
// notation that reading does not know: an exponent ("1e9", "1.5e3"), a hexadecimal or binary prefix
// after a lone 0 ("0x10", "0b101"), a digit group or a decimal comma ("1,000", "1,5").
bool WritesMoreOfTheInteger(const char* digits, const char* rest)
{
    // digits starts after any sign, so "-0x10" is caught like "0x10", while "10x10" is not, having
    // two digits before the 'x'. Setting bit 0x20 folds 'X' and 'B' to lower case, and a digit
    // must follow the prefix, so "0px" and "0box" are just trailing text.
    if (rest - digits == 1 && *digits == '0')
    {
        const char prefix = static_cast<char>(rest[0] | 0x20);
        if ((prefix == 'x' && std::isxdigit(static_cast<unsigned char>(rest[1])) != 0) ||
            (prefix == 'b' && (rest[1] == '0' || rest[1] == '1')))
            return true;
    }
    if (rest[0] == ',' && IsDigit(rest[1]))
        return true;
    // Steps over a fraction to reach an exponent behind it: "1.5e3" read as 1 leaves ".5e3", and
    // the 'e' followed by 3 makes it a misread. "12.5" ends without an 'e' and "12em" has no digit
    // after it, so both remain a 12 with trailing text.
    const char* at = rest;
    if (*at == '.')
    {
        ++at;
        while (IsDigit(*at))
            ++at;
    }
    if (*at != 'e' && *at != 'E')
        return false;
    ++at;
    if (*at == '+' || *at == '-')
        ++at;
    return IsDigit(*at);
}

} // namespace

ENumberForm ReadIntegerForm(const char* text, std::int32_t& value)
{
    if (text == nullptr)
        return ENumberForm::kNone;
    // strtol would take "+ 5" or a bare sign's neighbour; only a sign directly before digits counts.
    const char* start = SkipSpaces(text);
    const char* digits = *start == '+' || *start == '-' ? start + 1 : start;
    if (!IsDigit(*digits))
        return ENumberForm::kNone;
    std::int32_t parsed = 0;
    const int read = Core::ParseInteger(start, parsed, 10);
    if (read <= 0)
        return ENumberForm::kNone;
    value = parsed;
    // The parser's result is used as the count of characters taken from start, sign included:
    // "-12px" gives 3, and rest is "px".
    const char* rest = start + read;
    if (*SkipSpaces(rest) == '\0')
        return ENumberForm::kWhole;
    return WritesMoreOfTheInteger(digits, rest) ? ENumberForm::kMisread : ENumberForm::kLeading;
}

ENumberForm ReadRealForm(const char* text, double& value)
{
    if (text == nullptr)
        return ENumberForm::kNone;
    const char* start = SkipSpaces(text);
    double parsed = 0;
    const int read = Core::ParseDouble(start, parsed);
    // NaN is turned away here, before value is written, so a caller's number is untouched in that
    // case too.
    if (read <= 0 || std::isnan(parsed))
        return ENumberForm::kNone;
    value = parsed;
    const char* rest = start + read;
    if (*SkipSpaces(rest) == '\0')
        return ENumberForm::kWhole;
    // A decimal comma or a digit group: "1,5" is not 1.
    return rest[0] == ',' && IsDigit(rest[1]) ? ENumberForm::kMisread : ENumberForm::kLeading;
}

bool ParseWholeInteger(const char* text, std::int32_t& value)
{
    // ReadIntegerForm also writes a number for leading and misread texts, so it gets a local, and
    // value changes only when the whole text is a number.
    std::int32_t parsed = 0;
    if (ReadIntegerForm(text, parsed) != ENumberForm::kWhole)
        return false;
    value = parsed;
    return true;
}

bool ParseWholeReal(const char* text, double& value)
{
    double parsed = 0;
    if (ReadRealForm(text, parsed) != ENumberForm::kWhole)
        return false;
    value = parsed;
    return true;
}

INumberAttributeObserver* GetNumberAttributeObserver()
{
    return t_numberObserver;
}

// The text is classified again here, so callers need only know that it was not wholly a number. As
// an integer, "12px" goes to OnTrailingText and gives false, while "1e9" goes to OnNotANumber,
// whose answer is returned. A colour is not classified and keeps kNone, so it reaches OnNotANumber
// directly; its caller has to test the form beforehand.
bool ReportNotANumber(const char* name, const char* value, ENumberKind kind)
{
    INumberAttributeObserver* observer = t_numberObserver;
    if (observer == nullptr)
        return false;
    name = name != nullptr ? name : "";
    value = value != nullptr ? value : "";
    ENumberForm form = ENumberForm::kNone;
    std::int32_t integer = 0;
    double real = 0;
    if (kind == ENumberKind::kInteger)
        form = ReadIntegerForm(value, integer);
    else if (kind == ENumberKind::kReal)
        form = ReadRealForm(value, real);
    switch (form)
    {
    case ENumberForm::kWhole:
        return false;
    case ENumberForm::kLeading:
        observer->OnTrailingText(name, value, kind);
        return false;
    case ENumberForm::kNone:
    case ENumberForm::kMisread:
        break;
    }
    return observer->OnNotANumber(name, value, kind);
}

namespace
{

// A whole number of the kind; else the number the text starts with, unless inside a whole-number
// scope the value is no number or a misread one and the scope's observer answers with the default.
template <class T, class TWhole, class TLeading>
T ReadNumber(const IConstNamedAttributes& set, const char* name, T defaultValue, ENumberKind kind,
             TWhole whole, TLeading leading)
{
    const char* text = set.GetValue(name);
    T value{};
    if (text == nullptr)
        return defaultValue;
    if (whole(text, value))
        return value;
    // The blank test comes first so that an empty attribute gives the default without reaching the
    // observer. "1e9" as an integer gets past here when there is no scope or the observer answers
    // false, and is then read as 1; an answer of true gives the default.
    if (IsBlank(text) || ReportNotANumber(name, text, kind))
        return defaultValue;
    return leading(text, value) > 0 ? value : defaultValue;
}

} // namespace

double GetDoubleAttribute(const IConstNamedAttributes& set, const char* name, double defaultValue)
{
    return ReadNumber(set, name, defaultValue, ENumberKind::kReal, ParseWholeReal,
                      [](const char* text, double& value) { return Core::ParseDouble(text, value); });
}

float GetFloatAttribute(const IConstNamedAttributes& set, const char* name, float defaultValue)
{
    // The float default passes through double and back unchanged, as double represents every float
    // exactly.
    return static_cast<float>(GetDoubleAttribute(set, name, defaultValue));
}

std::int32_t GetIntAttribute(const IConstNamedAttributes& set, const char* name, std::int32_t defaultValue)
{
    return ReadNumber(set, name, defaultValue, ENumberKind::kInteger, ParseWholeInteger,
                      [](const char* text, std::int32_t& value)
                      { return Core::ParseInteger(text, value, 10); });
}

bool GetColorAttributeRGB(const IConstNamedAttributes& set, const char* name, unsigned char rgb[3])
{
    const char* value = set.GetValue(name);
    if (value == nullptr)
        return false;
    // Only a malformed, non-blank value is reported. If the observer declines it, or no scope is
    // in force, "#12345G" is read up to the 'G' as 0x012345, giving 0x01, 0x23 and 0x45.
    if (!IsWholeColor(value) && !IsBlank(value) && ReportNotANumber(name, value, ENumberKind::kColor))
        return false;
    if (std::strchr(value, '#') == nullptr)
        return false;
    // Unsigned and as wide as a long: a signed 32-bit read would saturate a value written with its
    // alpha in front ("#80FF0000") and turn every such colour white.
    const locale_t cLocale = CLocaleObject();
    const unsigned long bits = cLocale != static_cast<locale_t>(nullptr) ? strtoul_l(value + 1, nullptr, 16, cLocale)
                                                                         : std::strtoul(value + 1, nullptr, 16);
    // The casts keep the low eight bits of each shift, which drops a leading alpha: 0x80FF0000
    // shifted by 16 is 0x80FF, stored as 0xFF. Short values fill from blue upwards, so "#FF" is
    // pure blue.
    rgb[0] = static_cast<unsigned char>(bits >> 16);
    rgb[1] = static_cast<unsigned char>(bits >> 8);
    rgb[2] = static_cast<unsigned char>(bits);
    return true;
}

char* GetPathAttribute(const IConstNamedAttributes& set, const char* name, const char* baseFolder)
{
    const char* value = set.GetValue(name);
    if (value == nullptr)
        return nullptr;
    System::CPath path(value);
    path.Normalize();
    if (!path.IsAbsolute())
    {
        // The base folder has not been normalised yet, so the joined path goes through Normalize
        // as a whole. Detach then hands the text over to the caller.
        System::CPath joined(baseFolder);
        joined.Append(path.GetString());
        joined.Normalize();
        return joined.Detach();
    }
    return path.Detach();
}

bool ReplaceDelimitedNames(const IConstNamedAttributes& set, Core::CCharString& text, char delimiter)
{
    const char* source = text.GetString();
    const char* open = std::strchr(source, delimiter);
    // With a zero delimiter strchr would find the terminator, and the scan would go on from beyond
    // the end of the text.
    if (delimiter == '\0' || open == nullptr)
        return false;
    Core::CCharString output;
    const char* copiedUpTo = source;
    bool replaced = false;
    Core::CCharString name;
    while (open != nullptr)
    {
        const char* close = std::strchr(open + 1, delimiter);
        if (close == nullptr)
            break;
        name.Clear(false);
        name.AppendChars(open + 1, static_cast<int>(close - open - 1));
        const char* value = set.GetValue(name.GetString());
        if (value == nullptr)
        {
            // The closing delimiter is tried as the next opening one. With b set to X and a
            // unknown, "%a%b%" first rejects "a", then matches "b" from the second '%', and
            // becomes "%aX".
            open = close;
            continue;
        }
        // Copies everything since the last replacement, including unknown names passed over on the
        // way. Inserted values go only to output while the scan stays on source, so delimiters
        // inside a value are not expanded again.
        output.AppendChars(copiedUpTo, static_cast<int>(open - copiedUpTo));
        output.Append(value);
        copiedUpTo = close + 1;
        replaced = true;
        open = std::strchr(close + 1, delimiter);
    }
    if (!replaced)
        return false;
    output.Append(copiedUpTo);
    // Assigned only after the loop, because source, open and copiedUpTo all point into the old
    // text.
    text = output;
    return true;
}

bool ReplaceDelimitedNamesInValues(const IConstNamedAttributes& source, INamedAttributes& target, char delimiter)
{
    std::unique_ptr<IConstValueIterator<const char*>> names(target.GetNames());
    std::unique_ptr<IConstValueIterator<const char*>> values(target.GetValues());
    if (!names || !values)
        return false;
    // Collect first: storing values while walking would change the set under its iterators.
    std::vector<std::pair<Core::CCharString, Core::CCharString>> changed;
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
    {
        Core::CCharString value(values->GetValue());
        if (ReplaceDelimitedNames(source, value, delimiter))
            changed.emplace_back(names->GetValue(), value);
    }
    // All lookups are finished by now, so even when source and target are the same set, each
    // replacement used the values from before the call.
    for (const auto& [name, value] : changed)
        target.SetValue(name.GetString(), value.GetString());
    return !changed.empty();
}

} // namespace Velto::Containers
