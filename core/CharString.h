#pragma once

// The framework's string: an owned, NUL-terminated, single-byte text in a growable char array.
//
// The vector's count includes the terminator (0 while the string holds nothing), so the length is
// max(count - 1, 0) and count == length + 1 whenever a text is held. GetString never returns null and
// never allocates; an empty string shows the shared "". Comparisons are byte-wise; case changes fold
// ASCII letters only (the "C" locale's rule, whatever the process locale is). Number parsing and
// Format use the "C" locale too.
//
// Editing operations take allowShrink: when false the capacity never comes down. Text arguments may
// point into the string itself (for example s.Append(s.GetString())), except for Format's arguments.
// Not thread-safe.

#include "core/DynamicVector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velto::Core
{

template <class Arg> class TIArgCommand;

class CCharString : public TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>
{
public:
    CCharString() noexcept = default;
    CCharString(const char* text);         // null gives an empty string without a buffer
    CCharString(char* buffer, bool adopt); // adopt: takes an array-new buffer without copying
    CCharString(const CCharString& other);
    CCharString(CCharString&& other) noexcept;
    ~CCharString() override = default;

    CCharString& operator=(const CCharString& other);
    CCharString& operator=(CCharString&& other) noexcept;
    CCharString& operator=(const char* text);

    // Copies the text; null empties the string and releases its buffer.
    void Assign(const char* text, bool allowShrink = false);
    void Assign(const CCharString& other, bool allowShrink = false);

    // Frees the current buffer and takes an array-new, NUL-terminated buffer without copying.
    void Adopt(char* buffer);
    // Hands the buffer to the caller (free with delete[]; null when there is none) and leaves the
    // string empty without a buffer.
    char* Detach() noexcept;
    void Clear(bool release);
    // Room for `length` characters plus the terminator; the text is kept.
    void Reserve(int length, bool allowShrink = false);
    // An array-new copy of the text with its terminator ("" gives a one-byte array).
    char* Duplicate() const;

    const char* GetString() const noexcept { return m_nCount < 2 ? kEmpty : m_pData; }
    char* GetBuffer() noexcept { return m_pData; }
    int GetLength() const noexcept { return m_nCount > 0 ? m_nCount - 1 : 0; }
    bool IsEmpty() const noexcept { return m_nCount < 2; }

    // Null when index < 0 or index > length; index == length points at the terminator. Do not write
    // through the pointer of an empty string.
    char* GetCharAt(int index) noexcept;
    const char* GetCharAt(int index) const noexcept;

    // Byte-wise, as strcmp: a held text never contains a NUL, so comparing through the shorter
    // text's terminator decides.
    bool operator<(const CCharString& other) const noexcept
    {
        const int length = GetLength() < other.GetLength() ? GetLength() : other.GetLength();
        return std::memcmp(GetString(), other.GetString(), static_cast<std::size_t>(length) + 1) < 0;
    }
    bool operator==(const CCharString& other) const noexcept
    {
        return GetLength() == other.GetLength() &&
               std::memcmp(GetString(), other.GetString(), static_cast<std::size_t>(GetLength())) == 0;
    }
    bool operator==(const char* text) const noexcept; // null counts as ""

    void Append(const char* text, bool allowShrink = false)
    {
        if (text == nullptr || *text == '\0')
            return;
        const std::size_t added = std::strlen(text);
        const int length = GetLength();
        if (!allowShrink && added < static_cast<std::size_t>(m_nCapacity - length))
        {
            // Fits in the buffer: the growth rule would keep it anyway. memmove: text may lie inside.
            std::memmove(m_pData + length, text, added);
            m_pData[length + added] = '\0';
            m_nCount = length + static_cast<int>(added) + 1;
            return;
        }
        AppendSlow(text, added, allowShrink);
    }
    void AppendString(const CCharString& other, bool allowShrink = false);
    // Appends the first n characters of `chars` (fewer when a NUL comes first); n < 0 does nothing.
    void AppendChars(const char* chars, int n, bool allowShrink = false);
    // Nothing when text is null or position is outside 0 .. length.
    void Insert(const char* text, int position);
    void Truncate(int length, bool allowShrink = false);
    // The first n characters of the source; n < 1 empties the string and releases its buffer.
    void AssignLeft(const CCharString& source, int n, bool allowShrink = false);
    // Replaces every non-overlapping occurrence, left to right; returns how many were replaced.
    int Replace(const char* pattern, const char* replacement);
    void MakeLower() noexcept;
    void MakeUpper() noexcept;
    // printf-style formatting in the "C" locale; grows the buffer when the text does not fit in the
    // current capacity, so reserving beforehand only saves the second pass. The arguments must not
    // point into this string.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int FindChar(char c, int start = 0) const noexcept;
    // Scans down from start; start < 0 or > length starts at the length.
    int FindLastChar(char c, int start = -1) const noexcept;
    int Find(const char* pattern, int start = 0) const noexcept;
    // Characters from start before the first one in `set` (a count, not an index); -1 when start is
    // outside 0 .. length.
    int SpanNotIn(const char* set, int start = 0) const noexcept;
    int CountOccurrences(const char* pattern) const noexcept;
    // Characters first .. last inclusive into target; last == -1 or past the end means to the end.
    // first >= length empties the target and releases its buffer; last < first empties it.
    void GetSubString(int first, int last, CCharString& target, bool allowShrink = false) const;
    // Runs the receiver once per non-empty token between separators, in order.
    void Split(char separator, TIArgCommand<const char*>& receiver) const;

    // strtol / strtod semantics in the "C" locale; true when at least one character was consumed.
    // An integer outside the 32-bit range saturates.
    bool ToInteger(std::int32_t& out, int base = 10) const noexcept;
    bool ToDouble(double& out) const noexcept;

private:
    static constexpr const char* kEmpty = "";

    // Sets the count and applies the growth rule. A new buffer receives the first `keep` bytes; the
    // old buffer is returned, not freed, so that sources inside it stay readable until the caller
    // deletes it.
    char* Resize(int count, bool allowShrink, int keep);
    void AppendRaw(const char* chars, int added, bool allowShrink);
    void AppendSlow(const char* text, std::size_t added, bool allowShrink);
};

// Walks the parts of a source string split at one separator, forwards or backwards. The tokenizer is
// itself the current token. 'a;b;;c' walks forward as 'a', 'b', '', 'c' and backward as 'c', '', 'b',
// 'a'. The source is borrowed and must outlive the walk.
class CCharStringTokenizer : public CCharString
{
public:
    CCharStringTokenizer(const CCharString* source, char separator) noexcept;

    bool IsEnd() const noexcept { return m_bEnd; }
    void GoToFirst();
    void GoToNext();
    void GoToLast();
    void GoToPrevious();
    void GoToEnd();
    CCharString& GetValue() noexcept { return *this; }
    const CCharString& GetValue() const noexcept { return *this; }

private:
    void StepForward();
    void StepBackward();

    const CCharString* m_pSource;
    char m_cSeparator;
    std::int32_t m_nPosition = 0;  // forward: separator ending the token; backward: separator before it
    std::int32_t m_nDirection = 0; // 1 forward, -1 backward, 0 not walking
    bool m_bEnd = false;
};

// Free functions on C strings; null is accepted everywhere.
int CStringLength(const char* s) noexcept;
// Equal texts, or both null.
bool CStringEquals(const char* a, const char* b) noexcept;
void CapitalizeFirstChar(char* s) noexcept;
void CStringToUpper(char* s) noexcept;
void CStringToLower(char* s) noexcept;
int FindCharFrom(const char* s, char c, int start) noexcept;
int FindStringFrom(const char* s, const char* pattern, int start) noexcept;
int SpanNotInFrom(const char* s, const char* set, int start) noexcept;
// Scans down to 0; unlike the member, a start below 1 (or past the end) means from the end.
int FindLastChar(const char* s, char c, int start) noexcept;
// Characters consumed (0 for null, out then untouched).
int ParseInteger(const char* s, std::int32_t& out, int base = 10) noexcept;
int ParseDouble(const char* s, double& out) noexcept;
// '*' matches any run of characters; texts end at NUL or at `terminator`. Without case sensitivity
// ASCII letters are folded.
bool MatchWildcard(const char* text, const char* pattern, bool caseSensitive = true,
                   char terminator = '\0') noexcept;
bool HasWildcard(const char* s) noexcept;

} // namespace Velto::Core
