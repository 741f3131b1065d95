#pragma once

// PNG files written byte by byte, for headers and chunks that libpng itself would refuse to write:
// sizes beyond every limit, chunks that declare more bytes than the file has.

#include <cstdint>
#include <string>

namespace Velto::Tests
{

inline void AppendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

// The chunk's length field says `declaredLength`; the bytes that follow are `data` and its CRC.
inline std::string PngChunk(const char* type, const std::string& data, std::uint32_t declaredLength)
{
    const std::string body = std::string(type, 4) + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : body)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    std::string chunk;
    AppendBigEndian(chunk, declaredLength);
    chunk += body;
    AppendBigEndian(chunk, ~crc);
    return chunk;
}

inline std::string PngChunk(const char* type, const std::string& data)
{
    return PngChunk(type, data, static_cast<std::uint32_t>(data.size()));
}

// Signature and header of an 8-bit RGBA picture without interlace.
inline std::string PngStart(std::uint32_t width, std::uint32_t height)
{
    std::string header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header);
}

// A whole file: start, the chunks given, the image data (when any), the end.
inline std::string CraftedPng(std::uint32_t width, std::uint32_t height, const std::string& idat,
                              const std::string& chunksBefore = {})
{
    std::string file = PngStart(width, height) + chunksBefore;
    if (!idat.empty())
        file += PngChunk("IDAT", idat);
    return file + PngChunk("IEND", "");
}

// 49 bytes: a 1 x 1 picture, then a chunk of the type that declares 2^31 - 1 bytes and has four.
inline std::string PngWithOverlongChunk(const char* type)
{
    return PngStart(1, 1) + PngChunk(type, std::string("ab\0c", 4), 0x7FFFFFFFu);
}

// The chunk types libpng buffered at their declared length, and one it does not know.
inline constexpr const char* kOverlongChunkTypes[] = {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "iCCP", "zzZz"};

// A sound text chunk of 300,000 characters, for pictures that carry one.
inline std::string LargeTextChunk()
{
    return PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(300000, 'x'));
}

// Sizes that cost a reader that decodes first and checks afterwards, declared by a file of a few
// dozen bytes whose image data is a few bytes of a stored deflate block.
inline std::string PngDeclaring(std::uint32_t width, std::uint32_t height)
{
    return CraftedPng(width, height, std::string("\x78\x01\x00\x10\x00\xEF\xFF", 7) + std::string(16, '\0'));
}

} // namespace Velto::Tests
