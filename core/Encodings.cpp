/*
 * Turns bytes into hexadecimal, base32 or base64 text and back, and escapes text for XML. Encoders
 * cut the input into fixed-size blocks and look each group of bits up in an alphabet; decoders go
 * the other way through 256-entry tables built at compile time. Each decoder first runs its
 * DecodedLength function, which checks the whole text and counts the bytes, so the loops after it
 * look up symbols without checking them again. XmlEscape makes two passes over its text, one to
 * measure and one to write. The only shared state is constant.
 */
#include "core/Encodings.h"

#include <array>
#include <cstring>
#include <new>

namespace Velto::Core
{

const CBlockCodec kHexCodec = {1, 2, "0123456789ABCDEF"};
const CBlockCodec kBase32Codec = {5, 8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567="};
const CBlockCodec kBase64Codec = {3, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="};

namespace
{

// Both markers lie above the largest symbol value, 63, and kPad is the lower of the two.
// CheckBlocks relies on this order to reject both with a single comparison.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 0xFE;

// Reverse tables over every byte value, so no input byte can index outside them.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable(const char* alphabet, std::size_t symbols)
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (std::size_t i = 0; i < symbols; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    // Written after the symbols, so callers pass a symbol count that leaves '=' out: 64 or 32, not
    // the full length of the codec's alphabet.
    table[static_cast<unsigned char>('=')] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kBase64Table =
    MakeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 64);
constexpr std::array<std::uint8_t, 256> kBase32Table = MakeDecodeTable("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 32);

// Maps both letter cases to 10..15, so decoding accepts lower case although encoding writes upper
// case. '=' stays kInvalid here, as hexadecimal has no padding.
constexpr std::array<std::uint8_t, 256> MakeHexTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (int i = 0; i < 10; ++i)
        table['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i)
    {
        table['A' + i] = static_cast<std::uint8_t>(10 + i);
        table['a' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kHexTable = MakeHexTable();

const char* const kBase64Alphabet = kBase64Codec.alphabet;

// Writes four characters for each three bytes and no terminator; out must already have room for
// the encoded length. The bytes 4D 61 6E form 0x4D616E, whose 6-bit groups 19, 22, 5 and 46 give
// "TWFu".
void Base64EncodeInto(char* out, const unsigned char* in, std::uint32_t n)
{
    const char* a = kBase64Alphabet;
    std::uint32_t full = n / 3 * 3;
    std::uint32_t i = 0;
    for (; i < full; i += 3)
    {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        out[0] = a[v >> 18];
        out[1] = a[(v >> 12) & 63];
        out[2] = a[(v >> 6) & 63];
        out[3] = a[v & 63];
        out += 4;
    }
    const std::uint32_t rest = n - full;
    // One byte left: its 8 bits fill one symbol and the top 2 bits of the next. 4D gives 19 and
    // 16, so "TQ==".
    if (rest == 1)
    {
        out[0] = a[in[i] >> 2];
        out[1] = a[(in[i] & 3) << 4];
        out[2] = '=';
        out[3] = '=';
    }
    else if (rest == 2)
    {
        // Two bytes left: 16 bits need three symbols, the last filled up with two zero bits. 4D 61
        // gives 19, 22 and 4, so "TWE=".
        out[0] = a[in[i] >> 2];
        out[1] = a[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out[2] = a[(in[i + 1] & 15) << 2];
        out[3] = '=';
    }
}

// Number of padding characters at the end of a text made of blocks of blockChars, after checking
// that every other character belongs to the alphabet and that padding only closes the last block.
bool CheckBlocks(const char* text, std::size_t length, std::size_t blockChars,
                 const std::array<std::uint8_t, 256>& table, std::size_t& padding)
{
    // An empty text passes even when the pointer is null, because nothing is then read from it.
    if (length % blockChars != 0 || (length != 0 && text == nullptr))
        return false;
    padding = 0;
    // The count stops at one block, so a longer run of '=' leaves some in the body, where the loop
    // below refuses them. Whether this amount of padding is possible for the codec is left to the
    // caller.
    while (padding < length && padding < blockChars && text[length - 1 - padding] == '=')
        ++padding;
    const std::size_t body = length - padding;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < body; ++i)
    {
        if (table[p[i]] >= kPad)
            return false;
    }
    return true;
}

} // namespace

std::uint32_t EncodedLength(const CBlockCodec& codec, std::uint32_t n)
{
    // Adding bytesPerBlock - 1 rounds up, and 64 bits keep the sum from wrapping. Five bytes in
    // base64 give (5 + 2) / 3 = 2 blocks, so 8 characters.
    const std::uint64_t blocks = (std::uint64_t{n} + codec.bytesPerBlock - 1) / codec.bytesPerBlock;
    const std::uint64_t chars = blocks * codec.charsPerBlock;
    // Block sizes here are 2, 4 and 8 characters, so a real length is even and cannot be mistaken
    // for the 0xFFFFFFFF marker.
    return chars > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(chars);
}

std::uint32_t HexEncode(char* out, const void* data, std::uint32_t n)
{
    const auto* in = static_cast<const unsigned char*>(data);
    const char* digits = kHexCodec.alphabet;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // The high half of the byte comes first: 0xAF is written as "AF".
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 15];
    }
    return 2 * n;
}

std::uint32_t Base32Encode(char* out, const void* data, std::uint32_t n)
{
    const auto* in = static_cast<const unsigned char*>(data);
    const char* a = kBase32Codec.alphabet;
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < n; i += 5)
    {
        // Zeroed for each block, so a short last block supplies zero bits to the symbols that
        // reach past its data.
        unsigned char b[5] = {0, 0, 0, 0, 0};
        const std::uint32_t count = n - i < 5 ? n - i : 5;
        std::memcpy(b, in + i, count);
        // Cuts the 40 bits of the block into eight 5-bit indexes, highest first. A lone byte 0x66
        // gives 12 and then 24, which becomes "MY" before the padding.
        const char chars[8] = {a[b[0] >> 3],
                               a[((b[0] & 7) << 2) | (b[1] >> 6)],
                               a[(b[1] >> 1) & 31],
                               a[((b[1] & 1) << 4) | (b[2] >> 4)],
                               a[((b[2] & 15) << 1) | (b[3] >> 7)],
                               a[(b[3] >> 2) & 31],
                               a[((b[3] & 3) << 3) | (b[4] >> 5)],
                               a[b[4] & 31]};
        // Symbols that carry data for a block of count bytes, which is count * 8 / 5 rounded up: 3
        // bytes are 24 bits and need 5 symbols. The loop condition makes count at least 1, so
        // entry 0 is not reached.
        static constexpr std::uint32_t kUsed[6] = {0, 2, 4, 5, 7, 8};
        const std::uint32_t used = kUsed[count];
        for (std::uint32_t c = 0; c < 8; ++c)
            out[written + c] = c < used ? chars[c] : '=';
        written += 8;
    }
    return written;
}

char* Base64Encode(const void* data, std::uint32_t n)
{
    const std::uint32_t length = EncodedLength(kBase64Codec, n);
    // The marker has to be caught before allocating, as it is not a usable length. Null is also
    // the answer when the allocation below fails, so callers must test for it whatever the size.
    if (length == 0xFFFFFFFFu)
        return nullptr;
    char* out = new (std::nothrow) char[std::size_t{length} + 1];
    if (out == nullptr)
        return nullptr;
    Base64EncodeInto(out, static_cast<const unsigned char*>(data), n);
    out[length] = '\0';
    return out;
}

bool HexDecodedLength(const char* text, std::size_t length, std::uint32_t& decoded)
{
    if (length % 2 != 0 || length / 2 > 0xFFFFFFFFu || (length != 0 && text == nullptr))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length; ++i)
    {
        // Comparing with kInvalid alone is enough, since kHexTable holds no kPad entry.
        if (kHexTable[p[i]] == kInvalid)
            return false;
    }
    decoded = static_cast<std::uint32_t>(length / 2);
    return true;
}

bool HexDecode(const char* text, std::size_t length, void* out, std::uint32_t capacity, std::uint32_t& written)
{
    std::uint32_t decoded = 0;
    // All reasons to refuse are tested before the first write, so out and written keep their
    // values on failure. A null out is accepted when the text decodes to zero bytes.
    if (!HexDecodedLength(text, length, decoded) || decoded > capacity || (decoded != 0 && out == nullptr))
        return false;
    auto* o = static_cast<unsigned char*>(out);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::uint32_t i = 0; i < decoded; ++i)
        o[i] = static_cast<unsigned char>((kHexTable[p[2 * i]] << 4) | kHexTable[p[2 * i + 1]]);
    written = decoded;
    return true;
}

bool Base32DecodedLength(const char* text, std::size_t length, std::uint32_t& decoded)
{
    std::size_t padding = 0;
    if (!CheckBlocks(text, length, 8, kBase32Table, padding))
        return false;
    // A last block of 1, 2, 3 or 4 bytes carries 6, 4, 3 or 1 padding characters.
    static constexpr int kBytesForPadding[9] = {5, 4, -1, 3, 2, -1, 1, -1, -1};
    // The index is at most 8, the limit CheckBlocks puts on padding. Counts that no byte length
    // produces, such as 2 or a block made only of '=', give -1 and are refused.
    const int lastBytes = length == 0 ? 0 : kBytesForPadding[padding];
    if (lastBytes < 0)
        return false;
    // Blocks before the last are full. Sixteen characters ending in six '=' give (2 - 1) * 5 + 1 =
    // 6 bytes.
    const std::size_t total = length == 0 ? 0 : (length / 8 - 1) * 5 + static_cast<std::size_t>(lastBytes);
    if (total > 0xFFFFFFFFu)
        return false;
    decoded = static_cast<std::uint32_t>(total);
    return true;
}

bool Base32Decode(const char* text, std::size_t length, void* out, std::uint32_t capacity, std::uint32_t& written)
{
    std::uint32_t decoded = 0;
    if (!Base32DecodedLength(text, length, decoded) || decoded > capacity || (decoded != 0 && out == nullptr))
        return false;
    auto* o = static_cast<unsigned char*>(out);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t pos = 0;
    for (std::size_t block = 0; block < length; block += 8)
    {
        std::uint64_t bits = 0;
        for (int c = 0; c < 8; ++c)
        {
            const std::uint8_t v = kBase32Table[p[block + c]];
            // Padding adds five zero bits rather than being skipped, so the data bits stay at the
            // same place in the 40-bit group whatever the block holds.
            bits = (bits << 5) | (v == kPad ? 0 : v);
        }
        // Takes bytes from the top of the group down and stops at decoded, which drops the filler
        // of the last block. "MY======" yields only 0x66.
        for (int b = 4; b >= 0 && pos < decoded; --b)
            o[pos++] = static_cast<unsigned char>(bits >> (8 * b));
    }
    written = decoded;
    return true;
}

bool Base64DecodedLength(const char* text, std::size_t length, std::uint32_t& decoded)
{
    std::size_t padding = 0;
    // A base64 block needs at least two symbols to carry one byte, so three or four '=' are
    // refused here after CheckBlocks has let them through.
    if (!CheckBlocks(text, length, 4, kBase64Table, padding) || padding > 2)
        return false;
    // Cannot go below zero: padding is 0 for an empty text, and otherwise there is at least one
    // block of 3 against a padding of at most 2. "TWE=" gives 3 - 1 = 2.
    const std::size_t total = length / 4 * 3 - padding;
    if (total > 0xFFFFFFFFu)
        return false;
    decoded = static_cast<std::uint32_t>(total);
    return true;
}

bool Base64Decode(const char* text, std::size_t length, void* out, std::uint32_t capacity, std::uint32_t& written)
{
    std::uint32_t decoded = 0;
    if (!Base64DecodedLength(text, length, decoded) || decoded > capacity || (decoded != 0 && out == nullptr))
        return false;
    auto* o = static_cast<unsigned char*>(out);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Counts only groups without padding. A padded last group is left to the code below, because
    // kPad must not be mixed into the bits. The loop leaves p and o at that group.
    const std::size_t fullGroups = decoded / 3;
    for (std::size_t g = 0; g < fullGroups; ++g, p += 4, o += 3)
    {
        const std::uint32_t v = (std::uint32_t{kBase64Table[p[0]]} << 18) | (std::uint32_t{kBase64Table[p[1]]} << 12) |
                                (std::uint32_t{kBase64Table[p[2]]} << 6) | kBase64Table[p[3]];
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    const std::uint32_t rest = decoded % 3;
    if (rest != 0)
    {
        // The third symbol is read only when it holds data. For "TWE=" the values 19, 22 and 4
        // give back 4D 61; the bits below the last whole byte are dropped.
        const std::uint32_t v = (std::uint32_t{kBase64Table[p[0]]} << 18) | (std::uint32_t{kBase64Table[p[1]]} << 12) |
                                (rest == 2 ? std::uint32_t{kBase64Table[p[2]]} << 6 : 0);
        o[0] = static_cast<unsigned char>(v >> 16);
        if (rest == 2)
            o[1] = static_cast<unsigned char>(v >> 8);
    }
    written = decoded;
    return true;
}

namespace
{

// The ranges leave out NUL, most control characters, the surrogates D800 to DFFF, and FFFE and
// FFFF.
bool IsXmlChar(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of a character reference "&#x<hex>;" at text, or 0 when text does not start with one that
// names a character XML allows.
std::size_t HexReferenceLength(const char* text)
{
    // The tests run left to right and stop at the first mismatch, so a text ending after '&' is
    // not read past its terminator. The digit loop stops there too, as NUL is not a hex digit.
    if (text[0] != '&' || text[1] != '#' || text[2] != 'x')
        return 0;
    std::size_t i = 3;
    std::uint32_t value = 0;
    while (kHexTable[static_cast<unsigned char>(text[i])] != kInvalid)
    {
        value = value * 16 + kHexTable[static_cast<unsigned char>(text[i])];
        // Checked after each digit, so value cannot overflow however many digits follow; leading
        // zeros are harmless. "&#x41;" returns 6, while "&#x0;" returns 0 and has its '&' escaped.
        if (value > 0x10FFFF)
            return 0;
        ++i;
    }
    if (i == 3 || text[i] != ';' || !IsXmlChar(value))
        return 0;
    return i + 1;
}

// Null means the byte is copied as it is. The parameter is unsigned so that bytes from 128 up do
// not compare as below 32 and UTF-8 sequences pass through whole.
const char* EntityFor(unsigned char c)
{
    switch (c)
    {
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\t':
        return "&#x09;";
    case '\n':
        return "&#x0A;";
    case '\r':
        return "&#x0D;";
    default:
        return c < 32 ? "\xEF\xBF\xBD" : nullptr;
    }
}

} // namespace

char* XmlEscape(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    // First pass sizes the result, second pass writes it.
    std::size_t size = 0;
    // Must take the same decisions as the writing loop below; a case added to one only would make
    // the buffer size wrong. "a<b" counts 1 + 4 + 1 = 6.
    for (const char* p = text; *p != '\0';)
    {
        // Tested before the entities, otherwise the '&' of a kept reference would be escaped.
        // Named entities get no such treatment: "&amp;" in the input becomes "&amp;amp;".
        if (const std::size_t ref = HexReferenceLength(p))
        {
            size += ref;
            p += ref;
            continue;
        }
        const char* entity = EntityFor(static_cast<unsigned char>(*p));
        size += entity != nullptr ? std::strlen(entity) : 1;
        ++p;
    }
    // A failed allocation also gives null, so null does not prove that the text was empty.
    char* out = new (std::nothrow) char[size + 1];
    if (out == nullptr)
        return nullptr;
    char* o = out;
    for (const char* p = text; *p != '\0';)
    {
        if (const std::size_t ref = HexReferenceLength(p))
        {
            std::memcpy(o, p, ref);
            o += ref;
            p += ref;
            continue;
        }
        if (const char* entity = EntityFor(static_cast<unsigned char>(*p)))
        {
            const std::size_t n = std::strlen(entity);
            std::memcpy(o, entity, n);
            o += n;
        }
        else
        {
            *o++ = *p;
        }
        ++p;
    }
    *o = '\0';
    return out;
}

} // namespace Velto::Core
