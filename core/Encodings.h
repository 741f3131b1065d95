#pragma once

#include <cstddef>
#include <cstdint>

// Byte-to-text codecs (RFC 4648 hexadecimal, base32 and base64 with '=' padding) and XML escaping.
// Base64 is the one the persistence layer relies on: byte blocks and keys made from arbitrary
// texts are stored as base64 text. Every function is pure and may be called from any thread.
namespace Velto::Core
{

// The constant description of one block codec.
struct CBlockCodec
{
    std::uint32_t bytesPerBlock;
    std::uint32_t charsPerBlock;
    const char* alphabet; // the last character of the base32 and base64 alphabets is the padding
};

extern const CBlockCodec kHexCodec;
extern const CBlockCodec kBase32Codec;
extern const CBlockCodec kBase64Codec;

// ceil(n / bytes per block) x characters per block, computed without overflow; a length that does
// not fit 32 bits answers 0xFFFFFFFF (no buffer of that size can be made).
std::uint32_t EncodedLength(const CBlockCodec& codec, std::uint32_t n);

// Write EncodedLength characters into out (sized by the caller) and return their number; no
// terminator is written. Hexadecimal digits are upper case.
std::uint32_t HexEncode(char* out, const void* data, std::uint32_t n);
std::uint32_t Base32Encode(char* out, const void* data, std::uint32_t n);

// A new array-new text holding the base64 of the bytes and a terminator (the caller frees it with
// delete[]); n = 0 gives "". Null when the text would not fit 32 bits.
char* Base64Encode(const void* data, std::uint32_t n);

// Decoders. Each checks the whole text first: a length that is not a whole number of blocks, a
// character outside the alphabet or padding anywhere but at the end of the last block refuses the
// text (false, nothing written). The DecodedLength forms only validate and count.
bool HexDecodedLength(const char* text, std::size_t length, std::uint32_t& decoded);
bool Base32DecodedLength(const char* text, std::size_t length, std::uint32_t& decoded);
bool Base64DecodedLength(const char* text, std::size_t length, std::uint32_t& decoded);

// Decode into out, which holds capacity bytes; false (nothing written) when the text is refused
// or out is too small. written receives the decoded length on success.
bool HexDecode(const char* text, std::size_t length, void* out, std::uint32_t capacity,
               std::uint32_t& written);
bool Base32Decode(const char* text, std::size_t length, void* out, std::uint32_t capacity,
                  std::uint32_t& written);
bool Base64Decode(const char* text, std::size_t length, void* out, std::uint32_t capacity,
                  std::uint32_t& written);

// A new array-new text (freed by the caller with delete[]) safe inside an XML attribute value or
// element text: & " ' < > become entities; a character reference "&#x<hex digits>;" naming a
// character that XML allows is kept as written; tab, LF and CR become "&#x09;", "&#x0A;",
// "&#x0D;"; the other control bytes, which XML 1.0 cannot carry at all, become U+FFFD. Bytes from
// 128 up are copied. A null or empty text gives null.
char* XmlEscape(const char* text);

} // namespace Velto::Core
