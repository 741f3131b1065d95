// PNG files of every colour type, bit depth and transparency case, written by libpng here, must
// read back as libpng's own ARGB reading gives them, premultiplied; damaged files give nothing.

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"
#include "support/CraftedPng.h"
#include "support/AllocationProbe.h"

using namespace Velto::Graphics;
using Velto::Tests::CAllocationProbe;
using Velto::Tests::CraftedPng;

namespace
{

// The colour type and the bit depth go straight into the file's header. What `transparency` writes
// depends on the colour type: a list of alphas for a palette, one transparent colour for grey and
// RGB.
struct CPngCase
{
    const char* name;
    int colorType;
    int bitDepth;
    bool transparency; // a tRNS chunk
};

// Samples per pixel, needed for the length of a row. A palette pixel is a single index, whatever
// its entry holds, and the default stands for RGB with alpha.
int Channels(int colorType)
{
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

std::string TempPath(const std::string& name)
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's files.
    return (std::filesystem::temp_directory_path() / ("tessellar-png-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Writes a small picture of random samples through libpng. 16-bit samples repeat their high byte
// in the low one, so that every correct reduction to 8 bits gives the same value.
void WritePng(const std::string& path, const CPngCase& c, int width, int height, unsigned seed)
{
    // The standard fixes the output of this generator for a given seed, so a failing picture comes
    // out the same on every run.
    std::mt19937 random(seed);
    // The bits of a row are rounded up to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2
    // bytes, and 13 RGB pixels of 16 bits take 78.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * Channels(c.colorType) * c.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes));
    for (auto& row : rows)
    {
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<png_byte>(random());
        // For example 0xABAB: taking the high byte gives 0xAB, and dividing by 257 gives 0xAB as
        // well.
        if (c.bitDepth == 16)
            for (std::size_t i = 0; i + 1 < rowBytes; i += 2)
                row[i + 1] = row[i];
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value, which then fails
    // the assertion instead of ending the process.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, c.bitDepth, c.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Without it libpng's simplified reader takes 16-bit samples as linear light and re-encodes them.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        // With 2 to the power of the bit depth entries, 16 for 4 bits, every random index in the
        // rows names an existing entry.
        palette.resize(std::size_t{1} << c.bitDepth);
        for (auto& entry : palette)
            entry = png_color{static_cast<png_byte>(random()), static_cast<png_byte>(random()), static_cast<png_byte>(random())};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (c.transparency)
        {
            // The list is shorter than the palette on purpose, 9 alphas for 16 entries. PNG takes
            // the entries after the list as opaque, and the reader has to do the same.
            alphas.resize(palette.size() / 2 + 1);
            for (auto& a : alphas)
                a = static_cast<png_byte>(random());
            // One entry is fully transparent whatever the random numbers give; premultiplied, its
            // colour becomes zero.
            alphas[0] = 0;
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        }
    }
    else if (c.transparency)
    {
        // The colour of the first pixel becomes transparent.
        png_color_16 key{};
        // Taking the key from the picture itself ensures that at least one pixel matches it; a
        // random key might match none.
        const png_byte* p = rows[0].data();
        auto sample = [&](int index) -> png_uint_16 {
            // PNG stores 16-bit samples with the high byte first.
            if (c.bitDepth == 16)
                return static_cast<png_uint_16>(p[2 * index] << 8 | p[2 * index + 1]);
            if (c.bitDepth == 8)
                return p[index];
            // The leftmost pixel sits in the highest bits: with 2 bits per pixel the byte 0xB4
            // gives 0xB4 >> 6 = 2. The index plays no part here, since among the keyed types only
            // grey has fewer than 8 bits.
            return static_cast<png_uint_16>(p[0] >> (8 - c.bitDepth)); // first pixel of a packed row
        };
        if (c.colorType == PNG_COLOR_TYPE_GRAY)
            key.gray = sample(0);
        else
            key.red = sample(0), key.green = sample(1), key.blue = sample(2);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // The palette and transparency have to be set before this call, which writes the chunks that
    // come before the image data.
    png_write_info(png, info);
    for (auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// libpng's own reading into A, R, G, B bytes, premultiplied the way the context keeps pixels.
std::vector<std::uint32_t> ReferenceRead(const std::string& path, int& width, int& height)
{
    // The simplified reading interface requires the structure to be zeroed and its version to be
    // set before the first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> words;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return words;
    // This format puts the bytes A, R, G, B in memory in that order on any machine, so the loop
    // below can pick them by position.
    image.format = PNG_FORMAT_ARGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return words;
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    for (std::size_t i = 0; i < bytes.size(); i += 4)
    {
        const std::uint32_t a = bytes[i], r = bytes[i + 1], g = bytes[i + 2], b = bytes[i + 3];
        // The division truncates: a channel of 100 under alpha 128 gives 12800 / 255 = 50. The
        // tests compare words exactly, so the reader must round down too; rounding to the nearest
        // would differ by one for many pixels.
        words.push_back(a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255));
    }
    return words;
}

// GoogleTest finds this function by the type of the parameter and prints the case's name instead
// of its raw bytes.
void PrintTo(const CPngCase& c, std::ostream* out) { *out << c.name; }

class PngFormats : public ::testing::TestWithParam<CPngCase>
{
};

// Writes a file, lets libpng and ReadPngFile each read it, and compares the two results word by
// word. The width of 13 is no multiple of 8, so packed rows end in a partly used byte; a reader
// that ran straight on to the next row would go wrong from the second row.
TEST_P(PngFormats, ReadsAsLibpngReadsArgbPremultiplied)
{
    const CPngCase& c = GetParam();
    const std::string path = TempPath(std::string(c.name) + ".png");
    // The colour type, the depth and the transparency all enter the seed, so the keyed variant of
    // a layout does not repeat the picture of the plain one.
    WritePng(path, c, 13, 5, static_cast<unsigned>(c.colorType * 100 + c.bitDepth + (c.transparency ? 7 : 0)));
    int width = 0, height = 0;
    const std::vector<std::uint32_t> expected = ReferenceRead(path, width, height);
    // A failed assertion inside WritePng leaves only that function, and a failed reference reading
    // returns no words; this check stops the test in both cases before the comparison.
    ASSERT_EQ(expected.size(), 13u * 5u);

    // Starts as true, so for opaque pictures a reader that never set the flag would be caught.
    bool hasAlpha = true;
    CGContextRef context = ReadPngFile(path.c_str(), &hasAlpha);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetBitmapContextSize(context), C2DSize(13, 5));
    EXPECT_EQ(GetBitmapContextBitsPerPixel(context), 32);
    const auto* pixels = static_cast<const std::uint32_t*>(GetBitmapData(context));
    bool translucent = false;
    // One index runs over all 65 words, so the rows must follow each other without padding, 13 * 4
    // = 52 bytes apart.
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(pixels[i], expected[i]) << "pixel " << i;
        translucent |= (expected[i] >> 24) != 255;
    }
    // The flag has to tell whether some pixel is really less than opaque, which is worked out here
    // from the reference pixels and not from the colour type.
    EXPECT_EQ(hasAlpha, translucent);
    // The pixels belong to the caller, not to the context, and were allocated as an array. They
    // are fetched and deleted first, because the context cannot be asked for them after its
    // release.
    delete[] static_cast<unsigned char*>(GetBitmapData(context));
    CGContextRelease(context);
    std::filesystem::remove(path);
}

// The last argument turns each name into part of a test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, PngFormats,
    ::testing::Values(CPngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false}, CPngCase{"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
                      CPngCase{"grey4", PNG_COLOR_TYPE_GRAY, 4, false}, CPngCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
                      CPngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
                      CPngCase{"grey2key", PNG_COLOR_TYPE_GRAY, 2, true},
                      CPngCase{"grey8key", PNG_COLOR_TYPE_GRAY, 8, true},
                      CPngCase{"grey16key", PNG_COLOR_TYPE_GRAY, 16, true},
                      CPngCase{"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                      CPngCase{"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
                      CPngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false}, CPngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
                      CPngCase{"rgb8key", PNG_COLOR_TYPE_RGB, 8, true}, CPngCase{"rgb16key", PNG_COLOR_TYPE_RGB, 16, true},
                      CPngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},
                      CPngCase{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
                      CPngCase{"palette4", PNG_COLOR_TYPE_PALETTE, 4, false},
                      CPngCase{"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
                      CPngCase{"palette4alpha", PNG_COLOR_TYPE_PALETTE, 4, true},
                      CPngCase{"palette8alpha", PNG_COLOR_TYPE_PALETTE, 8, true},
                      CPngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                      CPngCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false}),
    [](const ::testing::TestParamInfo<CPngCase>& info) { return std::string(info.param.name); });

// One pixel written from raw bytes, for the exact values.
std::uint32_t ReadOnePixel(const CPngCase& c, std::vector<png_byte> sample, bool* hasAlpha)
{
    // Writes a 1 x 1 file with `sample` as its only row, so the vector must hold exactly one pixel
    // in the case's layout. The file is removed before the result is examined, so no return leaves
    // it behind. A refused file gives 0, which would also be a fully transparent pixel; the
    // callers therefore expect nonzero words.
    const std::string path = TempPath(std::string(c.name) + "-one.png");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 1, 1, c.bitDepth, c.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_row(png, sample.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    CGContextRef context = ReadPngFile(path.c_str(), hasAlpha);
    std::filesystem::remove(path);
    if (context == nullptr)
        return 0;
    const std::uint32_t word = *static_cast<const std::uint32_t*>(GetBitmapData(context));
    delete[] static_cast<unsigned char*>(GetBitmapData(context));
    CGContextRelease(context);
    return word;
}

TEST(Png, OnePixelValuesArePremultipliedArgbWords)
{
    bool hasAlpha = true;
    // Opaque samples pass unchanged: 10, 20 and 30 are 0x0A, 0x14 and 0x1E. Grey 77 below is 0x4D,
    // copied into all three channels.
    EXPECT_EQ(ReadOnePixel({"rgb", PNG_COLOR_TYPE_RGB, 8, false}, {10, 20, 30}, &hasAlpha), 0xFF0A141Eu);
    EXPECT_FALSE(hasAlpha);
    // Red 255 under alpha 128 becomes 255 * 128 / 255 = 128, so alpha and red are both 0x80. The
    // flag goes from false to true and back over the three calls, so a value left from the call
    // before would be noticed.
    EXPECT_EQ(ReadOnePixel({"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, {255, 0, 0, 128}, &hasAlpha), 0x80800000u);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(ReadOnePixel({"grey", PNG_COLOR_TYPE_GRAY, 8, false}, {77}, &hasAlpha), 0xFF4D4D4Du);
    EXPECT_FALSE(hasAlpha);
}

// Deflates a run of zero bytes as image data. In a PNG row the first byte names the filter, and 0
// means none, so the zeros form valid rows whose samples are all 0. The buffer is first given
// zlib's upper bound and then cut to the size that compress reports.
std::string Compressed(std::size_t rawBytes)
{
    std::string raw(rawBytes, '\0');
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

TEST(Png, DamagedOrOversizedFilesGiveNothing)
{
    // Each row is one filter byte and 64 pixels of 4 bytes, so 64 rows make 64 * 257 = 16448
    // bytes.
    const std::string valid = CraftedPng(64, 64, Compressed(64 * (1 + 64 * 4)));
    // The sizes test two separate limits: 20000 x 2 has few pixels but too long a side, while
    // 16000 x 16000 keeps within 16384 on a side and fails with 256,000,000 pixels against 2^26 =
    // 67,108,864. The short data holds 10 of the 64 rows. Twenty bytes end inside the header
    // chunk, just after the width.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"valid", valid},
        {"million-square", CraftedPng(1000000, 1000000, Compressed(100))},
        {"wide", CraftedPng(0x7FFFFFFF, 1, Compressed(100))},
        {"just-over-the-side-limit", CraftedPng(20000, 2, Compressed(100))},
        {"too-many-pixels", CraftedPng(16000, 16000, Compressed(100))},
        {"short-image-data", CraftedPng(64, 64, Compressed(10 * (1 + 64 * 4)))},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"header-only", valid.substr(0, 20)},
        {"not-a-png", std::string("GIF89a and some more bytes")},
        {"empty", std::string()},
    };
    for (const auto& c : cases)
    {
        const std::string path = TempPath(std::string(c.name) + ".png");
        std::ofstream(path, std::ios::binary) << c.bytes;
        bool hasAlpha = true;
        CGContextRef context = ReadPngFile(path.c_str(), &hasAlpha);
        if (std::string(c.name) == "valid")
        {
            // Were the crafted file itself faulty, every refusal below would prove nothing, so the
            // sound one has to read first.
            ASSERT_NE(context, nullptr) << "the crafting itself must be sound";
            delete[] static_cast<unsigned char*>(GetBitmapData(context));
            CGContextRelease(context);
        }
        else
        {
            EXPECT_EQ(context, nullptr) << c.name;
            // The flag was set to true before the call, so a refusal must clear it and not just
            // leave it alone.
            EXPECT_FALSE(hasAlpha) << c.name;
            EXPECT_EQ(LoadImageFile(path.c_str(), &hasAlpha), nullptr) << "the system reader too: " << c.name;
        }
        std::filesystem::remove(path);
    }
    bool hasAlpha = true;
    EXPECT_EQ(ReadPngFile(TempPath("missing.png").c_str(), &hasAlpha), nullptr);
    EXPECT_FALSE(hasAlpha);
    // A null path is refused like an absent file, and the flag's pointer may be left out.
    EXPECT_EQ(ReadPngFile(nullptr), nullptr);

    // Nothing but a regular file is read, and nothing is waited on: opening a FIFO or standard
    // input for reading would block until a writer came.
    const std::string fifo = TempPath("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The directory is the third kind of path that is not a regular file. No writer ever opens the
    // FIFO, so a reader that waited would hang the test instead of failing it.
    for (const std::string& path : {fifo, std::string("/dev/stdin"), std::filesystem::temp_directory_path().string()})
    {
        EXPECT_EQ(ReadPngFile(path.c_str(), &hasAlpha), nullptr) << path;
        EXPECT_EQ(LoadImageFile(path.c_str(), &hasAlpha), nullptr) << "the system reader too: " << path;
    }
    std::filesystem::remove(fifo);
}

// Small files that once cost gigabytes: chunks that declare 2^31 bytes, which libpng buffered at
// that length before finding the file short, and sizes that a reader took memory for before
// refusing them. Both readers refuse them without a large block; a sound picture that carries a
// large text chunk still reads, without its text being kept.
TEST(Png, SmallHostileFilesTakeNoLargeBlock)
{
    // Without the allocation hooks the probe has nothing to measure, so the test is skipped and
    // does not pass for nothing.
    if (!CAllocationProbe::Available())
        GTEST_SKIP() << "needs a sanitizer build's allocation hooks";
    // Less than the sound picture's text chunk, which must not be kept either.
    constexpr std::size_t kSmall = std::size_t{256} << 10;
    struct SCase
    {
        std::string name;
        std::string bytes;
        bool reads;
    };
    std::vector<SCase> cases = {
        {"30000-square", Velto::Tests::PngDeclaring(30000, 30000), false},
        {"16000-square", Velto::Tests::PngDeclaring(16000, 16000), false},
        {"32767-wide", Velto::Tests::PngDeclaring(32767, 1), false},
        {"with-300k-text", CraftedPng(64, 64, Compressed(64 * (1 + 64 * 4)), Velto::Tests::LargeTextChunk()), true},
    };
    // Adds one case for each chunk type in the shared list; the type also serves as the case's
    // name and so becomes part of the file name.
    for (const char* type : Velto::Tests::kOverlongChunkTypes)
        cases.push_back({type, Velto::Tests::PngWithOverlongChunk(type), false});
    for (const auto& c : cases)
    {
        const std::string path = TempPath("hostile-" + c.name + ".png");
        std::ofstream(path, std::ios::binary) << c.bytes;
        {
            // Each reader has its own block and its own probe, so the largest allocation is
            // charged to the right one. The file was written before, so that writing it does not
            // count.
            CAllocationProbe probe;
            bool hasAlpha = true;
            CGContextRef context = ReadPngFile(path.c_str(), &hasAlpha);
            EXPECT_EQ(context != nullptr, c.reads) << c.name;
            if (context != nullptr)
            {
                EXPECT_EQ(GetBitmapContextSize(context), C2DSize(64, 64)) << c.name;
                delete[] static_cast<unsigned char*>(GetBitmapData(context));
                CGContextRelease(context);
            }
            // Checked for the sound picture too, which shows that its large text chunk was passed
            // over and not buffered.
            EXPECT_LT(probe.GetLargest(), kSmall) << "the PNG reader: " << c.name;
        }
        {
            CAllocationProbe probe;
            CGImageRef image = LoadImageFile(path.c_str());
            EXPECT_EQ(image != nullptr, c.reads) << c.name;
            // Also reached with null when the file was refused, which CGImageRelease accepts.
            CGImageRelease(image);
            EXPECT_LT(probe.GetLargest(), kSmall) << "the system reader: " << c.name;
        }
        std::filesystem::remove(path);
    }
}

// A picture refused says why, so that whoever reads it (a skin's load report) can name the file and
// the reason; a picture read says nothing.
TEST(Png, ARefusedPictureSaysWhy)
{
    const std::string valid = CraftedPng(64, 64, Compressed(64 * (1 + 64 * 4)));
    // The empty reason of the valid row also marks it as the one that must read; the other rows
    // must give no context and exactly this text.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"valid", valid, ""},
        {"not-a-png", std::string("GIF89a and some more bytes"), "Not a PNG file"},
        {"truncated", valid.substr(0, valid.size() / 2), "unexpected end of data"},
        {"overlong-text", Velto::Tests::PngWithOverlongChunk("tEXt"), "unexpected end of data"},
        {"too-many-pixels", CraftedPng(16000, 16000, Compressed(100)), "picture too large"},
    };
    for (const auto& c : cases)
    {
        // Starts with text of its own, so the valid case shows that a successful reading clears
        // the string and does not merely leave it.
        std::string reason = "unchanged";
        bool hasAlpha = false;
        // Reads straight from memory, so this test needs no temporary file.
        CGContextRef context = ReadPngBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                            c.bytes.size(), &hasAlpha, {}, &reason);
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(context != nullptr, *c.reason == '\0') << c.name;
        if (context != nullptr)
        {
            delete[] static_cast<unsigned char*>(GetBitmapData(context));
            CGContextRelease(context);
        }
    }
}

// The system reader keeps the PNG reader's limit: 16384 on a side and 2^26 pixels.
TEST(ImageFiles, BothReadersRefuseTheSameSizes)
{
    // Each side is tested at the limit and one above it, with the other side at 1, so that only
    // the length of the side can decide. The limit on the number of pixels is not reached here;
    // the 16000 x 16000 pictures of the tests above exceed that one.
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        bool reads;
    } cases[] = {
        {16384, 1, true}, {16385, 1, false}, {1, 16384, true}, {1, 16385, false}, {20000, 2, false},
    };
    for (const auto& c : cases)
    {
        const std::string path = TempPath("size-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        // The image data has the full length for the stated size, for example 1 + 16384 * 4 =
        // 65537 bytes for the widest accepted row. A refusal can then only come from the size, not
        // from data that ends early.
        std::ofstream(path, std::ios::binary)
            << CraftedPng(c.width, c.height, Compressed(static_cast<std::size_t>(c.height) * (1 + c.width * 4)));
        CGContextRef context = ReadPngFile(path.c_str());
        EXPECT_EQ(context != nullptr, c.reads) << c.width << " x " << c.height;
        if (context != nullptr)
        {
            delete[] static_cast<unsigned char*>(GetBitmapData(context));
            CGContextRelease(context);
        }
        CGImageRef image = LoadImageFile(path.c_str());
        EXPECT_EQ(image != nullptr, c.reads) << c.width << " x " << c.height;
        CGImageRelease(image);
        std::filesystem::remove(path);
    }
}

// Checks the system reader's depth, size and alpha flag on an opaque and a translucent file, then
// compares its pixels with those of ReadPngFile. The files hold random samples from fixed seeds,
// so the translucent one has the same alphas on every run.
TEST(ImageFiles, SystemReaderGivesThirtyTwoBitImages)
{
    const std::string opaque = TempPath("opaque.png"), translucent = TempPath("translucent.png");
    WritePng(opaque, {"rgb8", PNG_COLOR_TYPE_RGB, 8, false}, 6, 4, 1);
    WritePng(translucent, {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 6, 4, 2);

    bool hasAlpha = true;
    CGImageRef image = LoadImageFile(opaque.c_str(), &hasAlpha);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImageBitsPerPixel(image), 32);
    EXPECT_EQ(GetImageSize(image), C2DSize(6, 4));
    EXPECT_FALSE(hasAlpha);
    CGImageRelease(image);

    // The flag is false after the opaque file, so it has to be set by this call.
    image = LoadImageFile(translucent.c_str(), &hasAlpha);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImageBitsPerPixel(image), 32);
    EXPECT_TRUE(hasAlpha);
    CGImageRelease(image);

    // Both readers give the same premultiplied pixels.
    for (const std::string& path : {opaque, translucent})
    {
        // The loaded image is handed over to the CSharedImage; unlike the images above, it is not
        // released by hand.
        CSharedImage loaded(LoadImageFile(path.c_str()));
        CDIBBitmap drawn(C2DSize(6, 4), 32);
        // The temporary surface is destroyed at the end of this statement, so the drawing is
        // finished before GetBits is read below.
        std::unique_ptr<IDrawSurface>(drawn.CreateDrawSurface(0))
            ->DrawImage(loaded, Velto::Core::C2DPoint(0, 0), Velto::Core::C2DPoint(0, 0), C2DSize(6, 4));
        CGContextRef read = ReadPngFile(path.c_str());
        ASSERT_NE(read, nullptr);
        // Compares 6 * 4 pixels of 4 bytes, 96 in all, in one run, so neither buffer may pad its
        // rows. For the translucent picture it also needs a bitmap that adds nothing of its own
        // beneath the drawn pixels.
        EXPECT_EQ(std::memcmp(GetBitmapData(read), drawn.GetBits(), 6 * 4 * 4), 0) << path;
        delete[] static_cast<unsigned char*>(GetBitmapData(read));
        CGContextRelease(read);
    }

    // The flag is still true from the translucent file, so a failed reading has to reset it.
    EXPECT_EQ(LoadImageFile(TempPath("missing.png").c_str(), &hasAlpha), nullptr);
    EXPECT_FALSE(hasAlpha);
    EXPECT_EQ(LoadImageFile(""), nullptr);
    // Asking for the size of no image is allowed and gives 0 x 0, so a caller may pass on a failed
    // reading unchecked.
    EXPECT_EQ(GetImageSize(nullptr), C2DSize(0, 0));
    std::filesystem::remove(opaque);
    std::filesystem::remove(translucent);
}

} // namespace
