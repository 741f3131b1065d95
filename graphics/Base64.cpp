/*
 * Wraps the core Base64 routines for NUL-terminated text, asking for the decoded length before any
 * decoding, either into the caller's buffer or into a new array.
 */
#include "graphics/Base64.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/Encodings.h"

namespace Velto::Graphics
{

std::size_t Base64DecodedSize(const char* text, std::size_t length)
{
    std::uint32_t decoded = 0;
    if (text == nullptr || !Velto::Core::Base64DecodedLength(text, length, decoded))
        return 0;
    return decoded;
}

std::size_t Base64Decode(unsigned char* output, const char* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    const std::size_t size = Base64DecodedSize(text, length);
    std::uint32_t written = 0;
    // Size 0 stands for a refused text as well as an empty one, and the output is not touched for
    // either.
    if (size == 0 ||
        !Velto::Core::Base64Decode(text, length, output, static_cast<std::uint32_t>(size), written))
        return 0;
    return written;
}

unsigned char* Base64DecodeNew(const char* text, std::size_t& size)
{
    // Set first, so that each null return also reports 0 bytes.
    size = 0;
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    std::uint32_t decoded = 0;
    if (!Velto::Core::Base64DecodedLength(text, length, decoded))
        return nullptr;
    // At least one byte is allocated, so the empty text gives a non-null array that callers can
    // tell from a refusal.
    auto* bytes = new (std::nothrow) unsigned char[decoded == 0 ? 1 : decoded];
    if (bytes == nullptr)
        return nullptr;
    std::uint32_t written = 0;
    if (!Velto::Core::Base64Decode(text, length, bytes, decoded, written))
    {
        delete[] bytes;
        return nullptr;
    }
    size = written;
    return bytes;
}

} // namespace Velto::Graphics
