/*
 * Keeps a NUL-terminated byte string in an owned `new[]` buffer, with helpers for plain C strings
 * and a tokenizer. `m_nCount` includes the terminator, so "abc" has count 4. An edit that changes
 * the size typically calls `Resize`, holds the buffer it replaced in a `Retired` until the method
 * returns, and writes the text and its terminator. Numbers are read and printed under the "C"
 * locale. The tokenizer is itself a string that holds the current token.
 */
#include "core/CharString.h"

#include "core/Command.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

namespace Velto::Core
{

namespace
{

using Retired = std::unique_ptr<char[]>;

// Counts are 32-bit; a text that would not fit is refused.
constexpr std::int64_t kMaxCount = INT32_MAX;

// Changes only A to Z, whatever the locale; bytes of 0x80 and above pass through, so UTF-8
// sequences stay whole.
char AsciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Null counts as length 0. The cap of `INT32_MAX - 1` lets callers add 1 for the terminator
// without overflowing an int.
int Length(const char* s) noexcept
{
    if (s == nullptr)
        return 0;
    const std::size_t n = std::strlen(s);
    return n > static_cast<std::size_t>(INT32_MAX - 1) ? INT32_MAX - 1 : static_cast<int>(n);
}

// The "C" locale as an object, so that parsing and formatting never see the process locale.
locale_t CLocale() noexcept
{
    // Made once, on first use; null if `newlocale` fails, and its users then fall back to the
    // current locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for its lifetime.
class CScopedCLocale
{
public:
    // `uselocale` affects the calling thread alone and returns the locale it had, for the
    // destructor to restore. Without a "C" locale `m_previous` is null and nothing is switched
    // either way.
    CScopedCLocale() noexcept : m_previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr))
    {
    }
    ~CScopedCLocale()
    {
        if (m_previous != static_cast<locale_t>(nullptr))
            uselocale(m_previous);
    }
    CScopedCLocale(const CScopedCLocale&) = delete;
    CScopedCLocale& operator=(const CScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

// Returns how many characters were read, leading blanks included, or 0 when there is no number;
// `out` is written in both cases. In base 10, "  42x" returns 4 and sets 42. Where long has 64
// bits, "3000000000" sets 2147483647.
int ParseLong(const char* s, std::int32_t& out, int base) noexcept
{
    char* end = nullptr;
    const int savedErrno = errno;
    const long value = CLocale() != static_cast<locale_t>(nullptr) ? strtol_l(s, &end, base, CLocale())
                                                                   : std::strtol(s, &end, base);
    errno = savedErrno;
    // Saturate at the 32-bit range, as strtol does where long has 32 bits.
    if (value > INT32_MAX)
        out = INT32_MAX;
    else if (value < INT32_MIN)
        out = INT32_MIN;
    else
        out = static_cast<std::int32_t>(value);
    return end == nullptr ? 0 : static_cast<int>(end - s);
}

// Reports its result as `ParseLong` does: "1.5e3kg" returns 5 and sets 1500.
int ParseReal(const char* s, double& out) noexcept
{
    char* end = nullptr;
    const int savedErrno = errno;
    out = CLocale() != static_cast<locale_t>(nullptr) ? strtod_l(s, &end, CLocale()) : std::strtod(s, &end);
    errno = savedErrno;
    return end == nullptr ? 0 : static_cast<int>(end - s);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and ownership

CCharString::CCharString(const char* text)
{
    if (text != nullptr)
        Assign(text, true);
}

CCharString::CCharString(char* buffer, bool adopt)
{
    if (adopt)
        Adopt(buffer);
    else if (buffer != nullptr)
        Assign(buffer, true);
}

CCharString::CCharString(const CCharString& other) : TDynamicVector()
{
    Assign(other.GetString(), true);
}

CCharString::CCharString(CCharString&& other) noexcept : TDynamicVector(std::move(other)) {}

CCharString& CCharString::operator=(const CCharString& other)
{
    Assign(other.GetString(), true);
    return *this;
}

CCharString& CCharString::operator=(CCharString&& other) noexcept
{
    TDynamicVector::operator=(std::move(other));
    return *this;
}

CCharString& CCharString::operator=(const char* text)
{
    Assign(text, true);
    return *this;
}

// Sets the count and, when the growth rule asks for another capacity, moves to a new buffer with
// the first `keep` bytes. The replaced buffer is returned for the caller to free with `delete[]`,
// or null if there is none, so that callers can still copy from a text inside it. The caller must
// then write the remaining text and the terminator.
char* CCharString::Resize(int count, bool allowShrink, int keep)
{
    if (count < 0)
        count = 0;
    m_nCount = count;
    const int capacity = m_Growth.GetNewCapacity(count, m_nCapacity);
    if (capacity > m_nCapacity || (capacity < m_nCapacity && allowShrink))
    {
        // Every byte up to the count is written by the caller: no need to clear the new buffer.
        char* data = capacity > 0 ? new char[static_cast<std::size_t>(capacity)] : nullptr;
        if (keep > capacity)
            keep = capacity;
        if (keep > 0)
            std::memcpy(data, m_pData, static_cast<std::size_t>(keep));
        char* old = m_pData;
        m_pData = data;
        m_nCapacity = capacity;
        return old;
    }
    return nullptr;
}

void CCharString::Assign(const char* text, bool allowShrink)
{
    if (text == nullptr)
    {
        Clear(true);
        return;
    }
    const int length = Length(text);
    // `keep` is 0 since the whole text is written anew. `text` may lie in this string: `old` keeps
    // a replaced buffer alive, and `memmove` copes with overlap when the buffer stays.
    Retired old(Resize(length + 1, allowShrink, 0));
    std::memmove(m_pData, text, static_cast<std::size_t>(length));
    m_pData[length] = '\0';
}

void CCharString::Assign(const CCharString& other, bool allowShrink)
{
    Assign(other.GetString(), allowShrink);
}

// Takes ownership of a NUL-terminated buffer that must come from `new[]`. The capacity becomes
// length + 1, even if the buffer is larger, since only the text can be measured. Passing the
// string's own buffer instead refreshes the count after direct writes to it.
void CCharString::Adopt(char* buffer)
{
    if (buffer == m_pData)
    {
        // Our own buffer: only the count can be out of date.
        if (m_pData != nullptr)
        {
            const std::size_t n = strnlen(m_pData, static_cast<std::size_t>(m_nCapacity));
            if (n == static_cast<std::size_t>(m_nCapacity))
                m_pData[m_nCapacity - 1] = '\0';
            m_nCount = static_cast<int>(n < static_cast<std::size_t>(m_nCapacity) ? n : m_nCapacity - 1) + 1;
        }
        return;
    }
    delete[] m_pData;
    m_pData = buffer;
    m_nCount = m_nCapacity = buffer != nullptr ? Length(buffer) + 1 : 0;
}

// The caller now owns the buffer and must free it with `delete[]`; null when there was none.
char* CCharString::Detach() noexcept
{
    char* buffer = m_pData;
    m_pData = nullptr;
    m_nCount = m_nCapacity = 0;
    return buffer;
}

void CCharString::Clear(bool release)
{
    if (release)
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_nCapacity = 0;
    }
    m_nCount = 0;
}

void CCharString::Reserve(int length, bool allowShrink)
{
    // Reserving less than the text would cut it: the text is always kept.
    const int current = GetLength();
    if (length < current)
        length = current;
    // This sets the count to the reserved size, which is why the next call sets it back. Reserving
    // 10 for "abc" gives count 11 first and then 4.
    Retired old(Resize(length + 1, allowShrink, current));
    Resize(current + 1, false, current); // never reallocates: the capacity already holds it
    m_pData[current] = '\0';
}

char* CCharString::Duplicate() const
{
    const int length = GetLength();
    char* copy = new char[static_cast<std::size_t>(length) + 1];
    std::memcpy(copy, GetString(), static_cast<std::size_t>(length) + 1);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Access and comparison

char* CCharString::GetCharAt(int index) noexcept
{
    const int length = GetLength();
    if (index < 0 || index > length)
        return nullptr;
    // An empty string allows index 0 alone. A buffer left by `Clear(false)` still has old bytes,
    // so its terminator is written first; without a buffer the answer is the shared `kEmpty`,
    // which callers must not write to.
    if (m_nCount < 2)
    {
        if (m_pData == nullptr)
            return const_cast<char*>(kEmpty);
        m_pData[0] = '\0';
        return m_pData;
    }
    return m_pData + index;
}

const char* CCharString::GetCharAt(int index) const noexcept
{
    if (index < 0 || index > GetLength())
        return nullptr;
    return GetString() + index;
}

bool CCharString::operator==(const char* text) const noexcept
{
    // Null compares equal to an empty string here, unlike in `CStringEquals`, where null equals
    // only null.
    return std::strcmp(GetString(), text != nullptr ? text : "") == 0;
}

// ---------------------------------------------------------------------------------------------
// Editing

void CCharString::AppendSlow(const char* text, std::size_t added, bool allowShrink)
{
    if (added > static_cast<std::size_t>(kMaxCount))
        return;
    AppendRaw(text, static_cast<int>(added), allowShrink);
}

void CCharString::AppendString(const CCharString& other, bool allowShrink)
{
    AppendRaw(other.GetString(), other.GetLength(), allowShrink);
}

void CCharString::AppendChars(const char* chars, int n, bool allowShrink)
{
    if (n < 0)
        return;
    // An embedded NUL would hide everything appended later: stop at it.
    AppendRaw(chars, chars != nullptr ? static_cast<int>(strnlen(chars, static_cast<std::size_t>(n))) : 0,
              allowShrink);
}

// Adds `added` bytes after the text, so "abc" plus "de" needs count 3 + 2 + 1 = 6. A result too
// long for the count leaves the string as it was. `chars` may be null when `added` is 0.
void CCharString::AppendRaw(const char* chars, int added, bool allowShrink)
{
    const int length = GetLength();
    if (length + static_cast<std::int64_t>(added) + 1 > kMaxCount)
        return;
    const int count = length + added + 1;
    if (!allowShrink && count <= m_nCapacity)
    {
        // Fits: the growth rule would keep this buffer anyway.
        if (added > 0)
            std::memmove(m_pData + length, chars, static_cast<std::size_t>(added));
        m_pData[length + added] = '\0';
        m_nCount = count;
        return;
    }
    // A source inside this string stays readable: a replaced buffer is freed only on return.
    Retired old(Resize(count, allowShrink, length));
    if (added > 0)
        std::memmove(m_pData + length, chars, static_cast<std::size_t>(added));
    m_pData[length + added] = '\0';
}

void CCharString::Insert(const char* text, int position)
{
    const int length = GetLength();
    if (text == nullptr || position < 0 || position > length)
        return;
    const int added = Length(text);
    if (added == 0)
        return;
    if (length + static_cast<std::int64_t>(added) + 1 > kMaxCount)
        return;
    // Moving the tail could overwrite a text that lies inside this string: copy such a text first.
    CCharString own;
    // Compared as integers, because the order of pointers into unrelated objects is unspecified.
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto from = reinterpret_cast<std::uintptr_t>(m_pData);
    if (m_pData != nullptr && at >= from && at < from + static_cast<std::uintptr_t>(m_nCapacity))
    {
        own.Assign(text);
        text = own.GetString();
    }
    Retired old(Resize(length + added + 1, false, length));
    // `Resize` kept only the characters, so the terminator is put back for the tail move below to
    // carry along.
    m_pData[length] = '\0';
    // Inserting "XY" at 1 in "abc" moves 3 bytes, "bc" and its NUL, from 1 to 3 and gives "aXYbc".
    std::memmove(m_pData + position + added, m_pData + position,
                 static_cast<std::size_t>(length - position) + 1);
    std::memcpy(m_pData + position, text, static_cast<std::size_t>(added));
}

void CCharString::Truncate(int length, bool allowShrink)
{
    if (length < 0)
        length = 0;
    if (length >= GetLength())
        return;
    Retired old(Resize(length + 1, allowShrink, length));
    m_pData[length] = '\0';
}

void CCharString::AssignLeft(const CCharString& source, int n, bool allowShrink)
{
    const int available = source.GetLength();
    if (n > available)
        n = available;
    if (n < 1)
    {
        Clear(true);
        return;
    }
    // Read before `Resize`, because `source` may be this string.
    const char* text = source.GetString();
    Retired old(Resize(n + 1, allowShrink, 0));
    std::memmove(m_pData, text, static_cast<std::size_t>(n));
    m_pData[n] = '\0';
}

// Counts the matches first so that the result can be allocated at its exact size. Matches are
// taken left to right without overlap: "aa" to "b" in "aaa" counts 1, gives length 3 + (1 - 2) * 1
// = 2 and the text "ba". Returns the number replaced; 0 also when the result would be too long,
// with the string unchanged.
int CCharString::Replace(const char* pattern, const char* replacement)
{
    if (pattern == nullptr || *pattern == '\0')
        return 0;
    if (replacement == nullptr)
        replacement = "";
    const int occurrences = CountOccurrences(pattern);
    if (occurrences == 0)
        return 0;
    const std::int64_t patternLength = Length(pattern);
    const std::int64_t replacementLength = Length(replacement);
    const std::int64_t newLength = GetLength() + (replacementLength - patternLength) * occurrences;
    if (newLength + 1 > kMaxCount)
        return 0;
    if (newLength == 0)
    {
        Clear(true);
        return occurrences;
    }
    // One allocation for the result; the pattern and replacement may lie in the old buffer, which
    // lives until the end.
    char* result = new char[static_cast<std::size_t>(newLength) + 1];
    const char* source = m_pData;
    const char* sourceEnd = m_pData + GetLength();
    char* out = result;
    while (source < sourceEnd)
    {
        const char* found = std::strstr(source, pattern);
        if (found == nullptr)
            break;
        std::memcpy(out, source, static_cast<std::size_t>(found - source));
        out += found - source;
        std::memcpy(out, replacement, static_cast<std::size_t>(replacementLength));
        out += replacementLength;
        source = found + patternLength;
    }
    std::memcpy(out, source, static_cast<std::size_t>(sourceEnd - source) + 1);
    Retired old(m_pData);
    m_pData = result;
    m_nCount = m_nCapacity = static_cast<int>(newLength) + 1;
    return occurrences;
}

void CCharString::MakeLower() noexcept
{
    for (int i = 0, n = GetLength(); i < n; ++i)
        m_pData[i] = AsciiLower(m_pData[i]);
}

void CCharString::MakeUpper() noexcept
{
    for (int i = 0, n = GetLength(); i < n; ++i)
        m_pData[i] = AsciiUpper(m_pData[i]);
}

// Tries to print into the present buffer and prints a second time only if the text did not fit.
// The format and its arguments must not point into this string, since the first pass already
// overwrites it. The scoped locale keeps the decimal point a '.'.
void CCharString::Format(const char* format, ...)
{
    if (format == nullptr)
        format = "";
    CScopedCLocale cLocale;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first `vsnprintf` uses up `args`, so a second pass needs its own copy.
    va_copy(again, args);
    int needed =
        std::vsnprintf(m_pData, m_pData != nullptr ? static_cast<std::size_t>(m_nCapacity) : 0, format, args);
    va_end(args);
    // `needed` leaves out the terminator, so equality is already too long: 8 characters in a
    // capacity of 8 need 9 bytes.
    if (needed >= 0 && needed >= m_nCapacity && needed < kMaxCount)
    {
        // Did not fit: make room, keeping nothing (the whole text is written again).
        Retired old(Resize(needed + 1, false, 0));
        needed = std::vsnprintf(m_pData, static_cast<std::size_t>(m_nCapacity), format, again);
    }
    va_end(again);
    if (needed < 0 || needed >= m_nCapacity)
    {
        // An encoding error or a text too long to hold: the result is empty.
        if (m_pData != nullptr)
        {
            m_pData[0] = '\0';
            m_nCount = 1;
        }
        else
        {
            m_nCount = 0;
        }
        return;
    }
    // Measured again instead of using `needed`, because a `%c` given 0 ends the text early.
    Resize(Length(m_pData) + 1, false, 0); // within the capacity: never reallocates
}

// ---------------------------------------------------------------------------------------------
// Searching and extracting

int CCharString::FindChar(char c, int start) const noexcept
{
    return FindCharFrom(GetString(), c, start);
}

// Searches backwards from `start` itself; a negative or too large `start` means the end. In
// "a/b/c", '/' from 2 is found at 1. A `start` of 0 tests the first character alone, unlike in the
// free `FindLastChar`.
int CCharString::FindLastChar(char c, int start) const noexcept
{
    const int length = GetLength();
    if (start < 0 || start > length)
        start = length;
    const char* text = GetString();
    for (int i = start; i >= 0; --i)
    {
        if (text[i] == c)
            return i;
    }
    return -1;
}

int CCharString::Find(const char* pattern, int start) const noexcept
{
    return FindStringFrom(GetString(), pattern, start);
}

// Returns a distance from `start`, not an index: in "key=value" with set "=" and start 1 it is 2.
// A start at the end gives 0.
int CCharString::SpanNotIn(const char* set, int start) const noexcept
{
    if (start < 0 || start > GetLength())
        return -1;
    return static_cast<int>(std::strcspn(GetString() + start, set != nullptr ? set : ""));
}

int CCharString::CountOccurrences(const char* pattern) const noexcept
{
    if (pattern == nullptr || *pattern == '\0')
        return 0;
    const std::size_t step = std::strlen(pattern);
    int count = 0;
    for (const char* p = std::strstr(GetString(), pattern); p != nullptr; p = std::strstr(p + step, pattern))
        ++count;
    return count;
}

// Copies the characters from `first` to `last`, both included: 2 to 4 of "abcdef" is "cde". A
// negative or too large `last` means the last character, so -1 does not ask for an empty range.
void CCharString::GetSubString(int first, int last, CCharString& target, bool allowShrink) const
{
    const int length = GetLength();
    if (first < 0)
        first = 0;
    if (first >= length)
    {
        target.Clear(true);
        return;
    }
    if (last < 0 || last >= length)
        last = length - 1;
    if (last < first)
    {
        target.Clear(allowShrink);
        return;
    }
    const int n = last - first + 1;
    const char* text = GetString() + first; // read before resizing: the target may be this string
    Retired old(target.Resize(n + 1, allowShrink, 0));
    std::memmove(target.m_pData, text, static_cast<std::size_t>(n));
    target.m_pData[n] = '\0';
}

// Hands each non-empty field to the receiver in order: "a,,b" yields "a" and "b". The pointer
// passed is valid only during `Execute`, because the next field reuses `token`.
void CCharString::Split(char separator, TIArgCommand<const char*>& receiver) const
{
    const int length = GetLength();
    CCharString token;
    int begin = 0;
    while (begin <= length)
    {
        int end = FindChar(separator, begin);
        if (end < 0 || end > length)
            end = length;
        // This test also keeps `end - 1` from being -1, which `GetSubString` would take as up to
        // the end.
        if (end > begin)
        {
            GetSubString(begin, end - 1, token);
            receiver.Execute(token.GetString());
        }
        begin = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool CCharString::ToInteger(std::int32_t& out, int base) const noexcept
{
    // A leading number is enough: in base 10, "12abc" succeeds with 12. On failure `out` is set to
    // 0.
    return ParseLong(GetString(), out, base) > 0;
}

bool CCharString::ToDouble(double& out) const noexcept
{
    return ParseReal(GetString(), out) > 0;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

CCharStringTokenizer::CCharStringTokenizer(const CCharString* source, char separator) noexcept
    : m_pSource(source), m_cSeparator(separator)
{
}

void CCharStringTokenizer::GoToEnd()
{
    m_nDirection = 0;
    Clear(false);
    m_bEnd = true;
    m_nPosition = (m_pSource != nullptr ? m_pSource->GetLength() : 0) + 1;
}

// The position is the separator index the walk has reached, with -1 and the length standing for
// the two ends. Going forward it lies after the current token, going backward before it. For "a,b"
// the first token leaves 1 and the second 3. An empty source has no tokens, while "a," has two,
// the second empty.
void CCharStringTokenizer::GoToFirst()
{
    if (m_pSource == nullptr || m_pSource->GetLength() == 0)
    {
        GoToEnd();
        return;
    }
    m_nDirection = 1;
    m_nPosition = 0;
    m_bEnd = false;
    Clear(false);
    if (m_pSource->GetString()[0] == m_cSeparator)
        return; // the empty first token
    m_nPosition = -1;
    StepForward();
}

void CCharStringTokenizer::GoToNext()
{
    if (m_pSource == nullptr)
    {
        GoToEnd();
        return;
    }
    if (m_nDirection == -1)
    {
        // Turning round: the first step lands on the token already current.
        m_nDirection = 1;
        StepForward();
    }
    StepForward();
}

void CCharStringTokenizer::GoToLast()
{
    if (m_pSource == nullptr || m_pSource->GetLength() == 0)
    {
        GoToEnd();
        return;
    }
    m_nDirection = -1;
    m_nPosition = m_pSource->GetLength();
    m_bEnd = false;
    Clear(false);
    StepBackward();
}

void CCharStringTokenizer::GoToPrevious()
{
    if (m_pSource == nullptr)
    {
        GoToEnd();
        return;
    }
    // Turning round on "b" in "a,b", the position is 3: the first step yields "b" again and leaves
    // 1, the second yields "a" and leaves -1.
    if (m_nDirection == 1)
    {
        m_nDirection = -1;
        StepBackward();
    }
    StepBackward();
}

void CCharStringTokenizer::StepForward()
{
    const int length = m_pSource->GetLength();
    if (m_nPosition >= length)
    {
        GoToEnd();
        return;
    }
    const int previous = m_nPosition;
    int next = m_pSource->FindChar(m_cSeparator, previous + 1);
    if (next < 0)
        next = length;
    m_nPosition = next;
    if (next - previous >= 2)
        m_pSource->GetSubString(previous + 1, next - 1, *this);
    else
        Clear(false);
}

void CCharStringTokenizer::StepBackward()
{
    if (m_nPosition < 0)
    {
        GoToEnd();
        return;
    }
    const int previous = m_nPosition;
    // `FindLastChar` takes a start of -1 as the end of the text, so position 0 must not reach it.
    const int next = previous == 0 ? -1 : m_pSource->FindLastChar(m_cSeparator, previous - 1);
    m_nPosition = next;
    if (previous - next >= 2)
        m_pSource->GetSubString(next + 1, previous - 1, *this);
    else
        Clear(false);
}

// ---------------------------------------------------------------------------------------------
// Free functions on C strings

int CStringLength(const char* s) noexcept
{
    return Length(s);
}

bool CStringEquals(const char* a, const char* b) noexcept
{
    if (a != nullptr && b != nullptr)
        return std::strcmp(a, b) == 0;
    return a == nullptr && b == nullptr;
}

void CapitalizeFirstChar(char* s) noexcept
{
    if (s != nullptr && *s != '\0')
        *s = AsciiUpper(*s);
}

void CStringToUpper(char* s) noexcept
{
    for (; s != nullptr && *s != '\0'; ++s)
        *s = AsciiUpper(*s);
}

void CStringToLower(char* s) noexcept
{
    for (; s != nullptr && *s != '\0'; ++s)
        *s = AsciiLower(*s);
}

int FindCharFrom(const char* s, char c, int start) noexcept
{
    // A start equal to the length is valid, so searching for NUL finds the terminator. The result
    // counts from `s`, not from `start`.
    if (s == nullptr || start < 0 || start > Length(s))
        return -1;
    const char* found = std::strchr(s + start, c);
    return found != nullptr ? static_cast<int>(found - s) : -1;
}

int FindStringFrom(const char* s, const char* pattern, int start) noexcept
{
    // Here a start at the length fails, so even an empty pattern is not found in an empty or null
    // text.
    if (pattern == nullptr || start < 0 || start >= Length(s))
        return -1;
    const char* found = std::strstr(s + start, pattern);
    return found != nullptr ? static_cast<int>(found - s) : -1;
}

int SpanNotInFrom(const char* s, const char* set, int start) noexcept
{
    // Unlike the member `SpanNotIn`, a start at the end gives -1 here, not 0.
    if (start < 0 || start >= Length(s))
        return -1;
    return static_cast<int>(std::strcspn(s + start, set != nullptr ? set : ""));
}

int FindLastChar(const char* s, char c, int start) noexcept
{
    if (s == nullptr)
        return -1;
    const int length = Length(s);
    if (start < 1 || start > length)
        start = length;
    for (int i = start; i >= 0; --i)
    {
        if (s[i] == c)
            return i;
    }
    return -1;
}

// Returns the number of characters read, so a caller can go on after the number; a null text
// returns 0 and leaves `out` alone.
int ParseInteger(const char* s, std::int32_t& out, int base) noexcept
{
    return s != nullptr ? ParseLong(s, out, base) : 0;
}

int ParseDouble(const char* s, double& out) noexcept
{
    return s != nullptr ? ParseReal(s, out) : 0;
}

// Compares the text with a pattern in which '*' stands for a run of characters, possibly empty; no
// other character is special. Either string ends at its NUL or at `terminator`, so with ';' the
// text "abc;x" is read as "abc". Null counts as empty. For "a*c" and "abc", the '*' is noted at
// text position 1, 'b' fails against 'c' and is skipped, and both strings then end together.
bool MatchWildcard(const char* text, const char* pattern, bool caseSensitive, char terminator) noexcept
{
    if (text == nullptr)
        text = "";
    if (pattern == nullptr)
        pattern = "";
    const auto atEnd = [terminator](const char* p) { return *p == '\0' || *p == terminator; };
    const auto fold = [caseSensitive](char c) { return caseSensitive ? c : AsciiLower(c); };
    const auto skipStars = [&atEnd](const char* p)
    {
        while (!atEnd(p) && *p == '*')
            ++p;
        return p;
    };

    const char* t = text;
    const char* p = pattern;
    const char* starPattern = nullptr; // pattern after the most recent '*'
    const char* starText = nullptr;    // text position when that '*' was met
    for (;;)
    {
        if (atEnd(t))
        {
            p = skipStars(p);
            if (atEnd(p))
                return true;
            if (starPattern == nullptr || atEnd(starText))
                return false;
            ++starText;
            t = starText;
            p = starPattern;
            continue;
        }
        if (!atEnd(p) && *p == '*')
        {
            // A run of stars equals one. If nothing follows it, the rest of the text matches
            // whatever it is.
            p = skipStars(p);
            if (atEnd(p))
                return true;
            starPattern = p;
            starText = t;
            continue;
        }
        if (!atEnd(p) && fold(*p) == fold(*t))
        {
            ++p;
            ++t;
            continue;
        }
        if (starPattern == nullptr)
            return false;
        p = starPattern;
        if (fold(*t) == fold(*p))
            ++p;
        ++t;
    }
}

bool HasWildcard(const char* s) noexcept
{
    return s != nullptr && std::strchr(s, '*') != nullptr;
}

} // namespace Velto::Core
