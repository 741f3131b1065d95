/*
 * Checks the hex, Base32 and Base64 codecs in both directions, and the escaping of text for XML.
 * Small helpers give the codecs one string-based form: encoders are held to the length announced
 * for them, and decoders must leave the length output alone when they refuse a text. The tests go
 * from known vectors through round trips to malformed input and short buffers. XmlEscape is
 * separate and returns an allocated string, or null when there is nothing to escape.
 */
#include "core/Encodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Core;

std::string Encode(std::uint32_t (*encode)(char*, const void*, std::uint32_t), const CBlockCodec& codec,
                   const std::string& in)
{
    std::string out(EncodedLength(codec, static_cast<std::uint32_t>(in.size())), '?');
    const std::uint32_t n = encode(out.data(), in.data(), static_cast<std::uint32_t>(in.size()));
    // The encoder must fill the announced length exactly; a shorter result would also leave '?'
    // characters visible in the comparison.
    EXPECT_EQ(n, out.size());
    return out;
}

std::string Base64(const std::string& in)
{
    // The caller owns the returned array, which is released with delete[]. It must end in NUL,
    // since the string below is built without a length.
    std::unique_ptr<char[]> text(Base64Encode(in.data(), static_cast<std::uint32_t>(in.size())));
    return text ? std::string(text.get()) : std::string("<null>");
}

using Decoder = bool (*)(const char*, std::size_t, void*, std::uint32_t, std::uint32_t&);

// Decodes into a buffer exactly as large as announced by the codec's own length function.
bool Decode(Decoder decode, const std::string& text, std::string& out)
{
    // Decoded data is never longer than its text, so size is no reason for a refusal here. The
    // extra byte also gives an empty text a real buffer.
    std::vector<char> buffer(text.size() + 1);
    std::uint32_t written = 12345;
    if (!decode(text.data(), text.size(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), written))
    {
        EXPECT_EQ(written, 12345u) << "a refused text reports no length";
        return false;
    }
    // The explicit length keeps NUL bytes that are part of the decoded data.
    out.assign(buffer.data(), written);
    return true;
}

struct Rfc4648Vector
{
    const char* data;
    const char* base16;
    const char* base32;
    const char* base64;
};

// RFC 4648, section 10.
const Rfc4648Vector kRfcVectors[] = {
    {"", "", "", ""},
    {"f", "66", "MY======", "Zg=="},
    {"fo", "666F", "MZXQ====", "Zm8="},
    {"foo", "666F6F", "MZXW6===", "Zm9v"},
    {"foob", "666F6F62", "MZXW6YQ=", "Zm9vYg=="},
    {"fooba", "666F6F6261", "MZXW6YTB", "Zm9vYmE="},
    {"foobar", "666F6F626172", "MZXW6YTBOI======", "Zm9vYmFy"},
};

TEST(Encodings, Rfc4648VectorsEncodeAndDecode)
{
    for (const auto& v : kRfcVectors)
    {
        SCOPED_TRACE(v.data);
        EXPECT_EQ(Encode(HexEncode, kHexCodec, v.data), v.base16);
        EXPECT_EQ(Encode(Base32Encode, kBase32Codec, v.data), v.base32);
        EXPECT_EQ(Base64(v.data), v.base64);

        std::string out;
        ASSERT_TRUE(Decode(HexDecode, v.base16, out));
        EXPECT_EQ(out, v.data);
        ASSERT_TRUE(Decode(Base32Decode, v.base32, out));
        EXPECT_EQ(out, v.data);
        ASSERT_TRUE(Decode(Base64Decode, v.base64, out));
        EXPECT_EQ(out, v.data);
    }
}

TEST(Encodings, LengthsAndSmallCases)
{
    EXPECT_EQ(EncodedLength(kHexCodec, 3), 6u);
    // Base32 turns each started block of 5 bytes into 8 characters, so 6 bytes need 2 * 8 = 16.
    // Base64 turns 3 into 4, so 4 bytes need 2 * 4 = 8.
    EXPECT_EQ(EncodedLength(kBase32Codec, 6), 16u);
    EXPECT_EQ(EncodedLength(kBase64Codec, 4), 8u);
    EXPECT_EQ(EncodedLength(kBase64Codec, 0xFFFFFFFFu), 0xFFFFFFFFu) << "saturates instead of wrapping";
    EXPECT_EQ(Base64("abc"), "YWJj");
    EXPECT_EQ(Base64("ab"), "YWI=");
    EXPECT_EQ(Base64("a"), "YQ==");
    EXPECT_EQ(Encode(Base32Encode, kBase32Codec, "a"), "ME======");
    EXPECT_EQ(Encode(Base32Encode, kBase32Codec, "abcde"), "MFRGGZDF");
    const unsigned char bytes[] = {0x0F, 0xA0};
    // Exactly four characters with no room for a terminator: HexEncode must not append one, and
    // the comparison below passes the length itself.
    char hex[4];
    EXPECT_EQ(HexEncode(hex, bytes, 2), 4u);
    EXPECT_EQ(std::string(hex, 4), "0FA0");
}

TEST(Encodings, EveryByteValueRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Divided by 3, these lengths leave 2, 0 and 1 bytes. For Base32's blocks of 5 they leave 4, 0
    // and 1, so tails of 2 and 3 are covered only by the vectors above.
    for (std::size_t cut = 254; cut <= 256; ++cut) // the three tail lengths
    {
        const std::string in = all.substr(0, cut);
        std::string out;
        ASSERT_TRUE(Decode(Base64Decode, Base64(in), out));
        EXPECT_EQ(out, in);
        ASSERT_TRUE(Decode(Base32Decode, Encode(Base32Encode, kBase32Codec, in), out));
        EXPECT_EQ(out, in);
        ASSERT_TRUE(Decode(HexDecode, Encode(HexEncode, kHexCodec, in), out));
        EXPECT_EQ(out, in);
    }
}

struct BadText
{
    Decoder decode;
    std::string text;
    const char* why;
};

TEST(Encodings, DecodersRefuseMalformedText)
{
    // The text with a NUL inside needs its length given, or the string would end after "Zm". For
    // Base32, a last block of 1 to 4 bytes takes 2, 4, 5 or 7 characters, so only 6, 4, 3 or 1
    // padding characters can occur.
    const BadText cases[] = {
        {Base64Decode, "Zm9", "length not a multiple of four"},
        {Base64Decode, "Zm9v!A==", "character outside the alphabet"},
        {Base64Decode, "Zm9v\xC3\xA9==", "bytes above 127"},
        {Base64Decode, std::string("Zm\0v", 4), "NUL inside"},
        {Base64Decode, "Zm=v", "padding inside a group"},
        {Base64Decode, "Zg==Zm9v", "padding before the last group"},
        {Base64Decode, "Z===", "three padding characters"},
        {Base64Decode, "====", "padding only"},
        {Base32Decode, "MY=====A", "padding inside"},
        {Base32Decode, "MZXW6Y==", "two padding characters are no block length"},
        {Base32Decode, "MZXW6YT", "short block"},
        {Base32Decode, "mzxw6ytb", "lower case is not the alphabet"},
        {Base32Decode, "MZXW6YT1", "digit 1 is not in the alphabet"},
        {HexDecode, "666", "odd length"},
        {HexDecode, "6G", "not a digit"},
        {HexDecode, "6\xFF", "byte above 127"},
    };
    for (const auto& c : cases)
    {
        std::string out;
        EXPECT_FALSE(Decode(c.decode, c.text, out)) << c.why;
    }
}

TEST(Encodings, DecodeRefusesTooSmallBuffer)
{
    char out[2];
    std::uint32_t written = 0;
    // "Zm9v" holds three bytes and the buffer two, so the call must fail rather than write a part.
    EXPECT_FALSE(Base64Decode("Zm9v", 4, out, 2, written));
    std::uint32_t length = 0;
    ASSERT_TRUE(Base64DecodedLength("AAEC", 4, length));
    EXPECT_EQ(length, 3u);
    ASSERT_TRUE(Base64DecodedLength("AA==", 4, length));
    EXPECT_EQ(length, 1u);
    // Empty text is valid and needs no room, so a null buffer is accepted and the length is set to
    // 0.
    EXPECT_TRUE(Base64Decode("", 0, nullptr, 0, written));
    EXPECT_EQ(written, 0u);
}

struct EscapeCase
{
    const char* in;
    const char* out;
};

TEST(Encodings, XmlEscape)
{
    // A hexadecimal reference passes unchanged only if it is complete and names a character XML
    // allows; otherwise its ampersand is escaped. 1 is a forbidden control character and 110000
    // lies just past the last code point, 10FFFF. Raw control bytes other than tab and line breaks
    // become U+FFFD. The literals are split after \x01 because the following b would be read as
    // another hex digit.
    const EscapeCase cases[] = {
        {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        {"it's > 1", "it&apos;s &gt; 1"},
        {"a\tb", "a&#x09;b"},
        {"l1\nl2\r", "l1&#x0A;l2&#x0D;"},
        {"x &#x41; y", "x &#x41; y"},
        {"&#x1F600;", "&#x1F600;"},
        {"&#x;", "&amp;#x;"},
        {"&#x41", "&amp;#x41"},
        {"&#x4\"1;", "&amp;#x4&quot;1;"},
        {"&#x<a>;", "&amp;#x&lt;a&gt;;"},
        {"&#x1;", "&amp;#x1;"},
        {"&#x110000;", "&amp;#x110000;"},
        {"&#", "&amp;#"},
        {"a\x01" "b\x1F", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<char[]> out(XmlEscape(c.in));
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_STREQ(out.get(), c.out) << c.in;
    }
    EXPECT_EQ(XmlEscape(nullptr), nullptr);
    // Empty text gives null just as null does, so callers must treat a null result as no text, not
    // as a failure.
    EXPECT_EQ(XmlEscape(""), nullptr);
}

} // namespace
