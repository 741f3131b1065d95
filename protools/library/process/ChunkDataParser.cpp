/*
 * Holds an ordered list of keyed, typed values and converts it to and from the data of a plug-in
 * chunk. The Add methods fill three parallel vectors, GetDataSize and Write lay them out, and
 * Parse rebuilds them from a record. The layout is a four-byte marker, then for each value a
 * zero-terminated text made of a kind letter, an underscore and the key, padded to four bytes,
 * followed by the big-endian value. Reads go through a search cursor that moves with each hit, so
 * looking up a key changes the parser's state.
 */
#include "protools/library/process/ChunkDataParser.h"

#include <cstring>

namespace
{

constexpr UInt8 kMarker[4] = {1, 1, 1, 1};
constexpr std::size_t kMaxText = 255;

// Rounds up to a multiple of four: 11 becomes 12, and 12 stays 12.
std::size_t Padded(std::size_t offset)
{
    return (offset + 3) & ~std::size_t{3};
}

// A short takes four bytes in the data although only two carry its value, which keeps the next
// text aligned.
std::size_t ValueSize(SInt32 kind)
{
    return kind == ChunkDataParser::kDouble ? 8 : 4;
}

char TagOf(SInt32 kind)
{
    switch (kind)
    {
    case ChunkDataParser::kDouble:
        return 'd';
    case ChunkDataParser::kLong:
        return 'l';
    case ChunkDataParser::kFloat:
        return 'f';
    default:
        return 's';
    }
}

// Shifting instead of copying memory makes the byte order independent of the machine: 0x0102 in
// two bytes is stored as 1, 2.
void PutBigEndian(UInt8* at, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
    {
        at[i] = static_cast<UInt8>(value >> (8 * (bytes - 1 - i)));
    }
}

std::uint64_t GetBigEndian(const UInt8* at, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
    {
        value = (value << 8) | at[i];
    }
    return value;
}

} // namespace

void ChunkDataParser::Clear()
{
    m_cursor = -1;
    m_headerValue = -1;
    m_keys.clear();
    m_values.clear();
    m_kinds.clear();
}

// The three vectors must grow together, since one index is used for all of them. Duplicate keys
// are kept as separate entries.
void ChunkDataParser::Append(const std::string& key, UCell value, EKind kind)
{
    m_keys.push_back(key);
    m_values.push_back(value);
    m_kinds.push_back(kind);
}

void ChunkDataParser::AddDouble(const std::string& key, double value)
{
    // Zeroing the cell first leaves no undefined bytes beside a value narrower than the union.
    UCell cell{};
    cell.d = value;
    Append(key, cell, kDouble);
}

void ChunkDataParser::AddLong(const std::string& key, SInt32 value)
{
    UCell cell{};
    cell.l = value;
    Append(key, cell, kLong);
}

// Floats travel as raw 32-bit patterns; no conversion to or from a floating type happens in this
// class.
void ChunkDataParser::AddFloat(const std::string& key, UInt32 bits)
{
    UCell cell{};
    cell.f = bits;
    Append(key, cell, kFloat);
}

void ChunkDataParser::AddShort(const std::string& key, SInt16 value)
{
    UCell cell{};
    cell.s = value;
    Append(key, cell, kShort);
}

// The search starts just after the last hit and wraps round, so reading keys in stored order finds
// each at the first comparison. It also steps through duplicates: with keys A, B, A, repeated
// searches for A give 0, 2, 0. A miss returns -1 and does not move the cursor to an entry.
SInt32 ChunkDataParser::Find(const std::string& key)
{
    const SInt32 count = GetCount();
    if (m_cursor >= count - 1)
    {
        m_cursor = -1;
    }
    for (SInt32 i = m_cursor + 1; i < count; ++i)
    {
        if (m_keys[static_cast<std::size_t>(i)] == key)
        {
            return m_cursor = i;
        }
    }
    for (SInt32 i = 0; i <= m_cursor; ++i)
    {
        if (m_keys[static_cast<std::size_t>(i)] == key)
        {
            return m_cursor = i;
        }
    }
    return -1;
}

const ChunkDataParser::UCell* ChunkDataParser::Lookup(const std::string& key, EKind kind)
{
    const SInt32 at = Find(key);
    // An entry of another kind counts as absent, yet the search has already moved the cursor to
    // it.
    if (at < 0 || (!m_kinds.empty() && m_kinds[static_cast<std::size_t>(at)] != kind))
    {
        return nullptr;
    }
    // The pointer goes into the vector, so it is valid only until entries are added or cleared.
    // The getters copy from it at once and leave the caller's variable untouched on a miss.
    return &m_values[static_cast<std::size_t>(at)];
}

bool ChunkDataParser::GetDouble(const std::string& key, double* value)
{
    const UCell* cell = Lookup(key, kDouble);
    if (cell != nullptr)
    {
        *value = cell->d;
    }
    return cell != nullptr;
}

bool ChunkDataParser::GetLong(const std::string& key, SInt32* value)
{
    const UCell* cell = Lookup(key, kLong);
    if (cell != nullptr)
    {
        *value = cell->l;
    }
    return cell != nullptr;
}

bool ChunkDataParser::GetFloat(const std::string& key, UInt32* bits)
{
    const UCell* cell = Lookup(key, kFloat);
    if (cell != nullptr)
    {
        *bits = cell->f;
    }
    return cell != nullptr;
}

bool ChunkDataParser::GetShort(const std::string& key, SInt16* value)
{
    const UCell* cell = Lookup(key, kShort);
    if (cell != nullptr)
    {
        *value = cell->s;
    }
    return cell != nullptr;
}

bool ChunkDataParser::SetDouble(const std::string& key, double value)
{
    const SInt32 at = Find(key);
    // Only an existing double is changed; a missing key is not added.
    if (at < 0 || m_kinds[static_cast<std::size_t>(at)] != kDouble)
    {
        return false;
    }
    m_values[static_cast<std::size_t>(at)].d = value;
    return true;
}

SInt32 ChunkDataParser::GetDataSize() const
{
    std::size_t size = sizeof kMarker;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
    {
        // The 2 is for the letter and underscore, the 1 for the terminator. A lone double named
        // "Gain" takes 4 + 2 + 4 + 1 = 11, padded to 12, plus 8 for the value: 20 bytes. Write
        // must advance by the same steps.
        size = Padded(size + 2 + m_keys[i].size() + 1) + ValueSize(m_kinds[i]);
    }
    return static_cast<SInt32>(size);
}

// The caller provides a record with room for the header plus GetDataSize() bytes; nothing here
// checks it. fVersion is not written.
void ChunkDataParser::Write(SFicPlugInChunk* record) const
{
    const std::size_t length = static_cast<std::size_t>(GetDataSize());
    record->fSize = static_cast<SInt32>(length + kFicPlugInChunkHeaderSize);
    UInt8* data = record->fData;
    // The zero fill supplies the text terminators, the padding and the two unused bytes after a
    // short.
    std::memset(data, 0, length);
    std::memcpy(data, kMarker, sizeof kMarker);
    std::size_t at = sizeof kMarker;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
    {
        const SInt32 kind = m_kinds[i];
        data[at] = static_cast<UInt8>(TagOf(kind));
        data[at + 1] = '_';
        std::memcpy(data + at + 2, m_keys[i].data(), m_keys[i].size());
        at = Padded(at + 2 + m_keys[i].size() + 1);
        const UCell& cell = m_values[i];
        switch (kind)
        {
        case kDouble:
        {
            std::uint64_t bits = 0;
            // Copying the bits gives an integer that can be shifted into byte order.
            std::memcpy(&bits, &cell.d, sizeof bits);
            PutBigEndian(data + at, bits, 8);
            break;
        }
        case kLong:
            PutBigEndian(data + at, static_cast<UInt32>(cell.l), 4);
            break;
        case kFloat:
            PutBigEndian(data + at, cell.f, 4);
            break;
        default:
            PutBigEndian(data + at, static_cast<UInt16>(cell.s), 2);
            break;
        }
        at += ValueSize(kind);
    }
}

SInt32 ChunkDataParser::Parse(const SFicPlugInChunk* record)
{
    Clear();
    // Checked before the subtraction below, which would wrap to a huge unsigned length for a
    // smaller size.
    if (record->fSize < static_cast<SInt32>(kFicPlugInChunkHeaderSize))
    {
        return kErrMalformedChunk;
    }
    m_headerValue = record->fVersion;
    const std::size_t length = static_cast<std::size_t>(record->fSize) - kFicPlugInChunkHeaderSize;
    const UInt8* data = record->fData;
    // Data without the marker, or with nothing after it, is not an error: the result is 0 with no
    // entries, and the header value stays readable.
    if (length < 5 || std::memcmp(data, kMarker, sizeof kMarker) != 0)
    {
        return 0;
    }
    std::size_t at = sizeof kMarker;
    while (at < length)
    {
        // The terminator must lie within the data and within 256 bytes, which limits the text,
        // prefix included, to 255 characters.
        const std::size_t room = length - at < kMaxText + 1 ? length - at : kMaxText + 1;
        const void* end = std::memchr(data + at, 0, room);
        if (end == nullptr)
        {
            Clear();
            return kErrMalformedChunk;
        }
        const std::size_t textLength = static_cast<std::size_t>(static_cast<const UInt8*>(end) - (data + at));
        const std::string text(reinterpret_cast<const char*>(data + at), textLength);
        at = Padded(at + textLength + 1);
        SInt32 kind = 0;
        // The first character alone picks the kind. An empty text takes the default branch, so a
        // zero word between entries is skipped.
        switch (textLength == 0 ? '\0' : text[0])
        {
        case 'd':
            kind = kDouble;
            break;
        case 'l':
            kind = kLong;
            break;
        case 'f':
            kind = kFloat;
            break;
        case 's':
            kind = kShort;
            break;
        default:
            // No value of a kind we know: the text is consumed and nothing is kept.
            continue;
        }
        // Padding can carry the offset past the end, so that is tested first; otherwise the
        // unsigned difference would wrap and pass the size test. A failure here also drops the
        // entries already read and the header value.
        if (at > length || length - at < ValueSize(kind))
        {
            Clear();
            return kErrMalformedChunk;
        }
        // Skips the letter and underscore: "d_Gain" gives "Gain", and a text of one or two
        // characters gives an empty key.
        const std::string key = textLength > 2 ? text.substr(2) : std::string();
        UCell cell{};
        switch (kind)
        {
        case kDouble:
        {
            const std::uint64_t bits = GetBigEndian(data + at, 8);
            std::memcpy(&cell.d, &bits, sizeof bits);
            break;
        }
        case kLong:
            cell.l = static_cast<SInt32>(static_cast<UInt32>(GetBigEndian(data + at, 4)));
            break;
        case kFloat:
            cell.f = static_cast<UInt32>(GetBigEndian(data + at, 4));
            break;
        default:
            // The value sits in the first two of its four bytes. Going through the unsigned type
            // restores the sign: 0xFFFF becomes -1.
            cell.s = static_cast<SInt16>(static_cast<UInt16>(GetBigEndian(data + at, 2)));
            break;
        }
        Append(key, cell, static_cast<EKind>(kind));
        at += ValueSize(kind);
    }
    return 0;
}
