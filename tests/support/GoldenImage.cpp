/*
 * Compares a rendered picture with a stored PNG, channel by channel, and leaves the rendered one
 * on disk when they differ. Pictures are held as tightly packed 32-bit words, so stride is dealt
 * with when pixels are copied in and again when the golden is read through cairo. The comparison
 * first settles a missing or unreadable golden, then the size, then the pixels.
 */
#include "support/GoldenImage.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace TessellarTest
{

CPixels CopyPixels(const void* data, int width, int height, int wordsPerRow)
{
    CPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize(static_cast<std::size_t>(width) * height);
    // Copied row by row because source rows may carry padding. With width 3 and 4 words per row,
    // row 2 is read from word 8 and stored from pixel 6.
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels.argb[static_cast<std::size_t>(y) * width],
                    static_cast<const std::uint32_t*>(data) + static_cast<std::size_t>(y) * wordsPerRow,
                    static_cast<std::size_t>(width) * 4);
    return pixels;
}

bool WritePng(const CPixels& pixels, const std::string& path)
{
    // The surface borrows the pixel memory, so it must be destroyed before the pixels go. The
    // const_cast is there because cairo takes a mutable pointer; the surface is only read here.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.argb.data())),
                                            CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.width * 4);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

::testing::AssertionResult MatchesGolden(const CPixels& actual, const std::string& name, int tolerance)
{
    const std::string goldenPath = std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/" + name + ".png";
    // Only the last part of the name is kept: "graphics/text-fit" becomes text-fit-actual.png in
    // the current folder.
    const std::string actualPath = (std::filesystem::current_path() /
                                    (std::filesystem::path(name).filename().string() + "-actual.png"))
                                       .string();
    if (!std::filesystem::exists(goldenPath))
    {
        // Reached only when the golden is missing, so an existing one is not overwritten. A failed
        // write falls through to the failure below.
        const char* update = std::getenv("TESSELLAR_UPDATE_GOLDENS");
        if (update != nullptr && std::strcmp(update, "1") == 0 && WritePng(actual, goldenPath))
            return ::testing::AssertionSuccess() << "wrote new golden " << goldenPath;
        WritePng(actual, actualPath);
        return ::testing::AssertionFailure() << "no golden " << goldenPath << "; actual written to " << actualPath;
    }
    cairo_surface_t* golden = cairo_image_surface_create_from_png(goldenPath.c_str());
    if (cairo_surface_status(golden) != CAIRO_STATUS_SUCCESS)
    {
        // On failure cairo returns an error surface rather than null, and that is released like
        // any other.
        cairo_surface_destroy(golden);
        return ::testing::AssertionFailure() << "cannot read " << goldenPath;
    }
    const int width = cairo_image_surface_get_width(golden), height = cairo_image_surface_get_height(golden);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (width != actual.width || height != actual.height)
    {
        result = ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", golden "
                                               << width << "x" << height;
    }
    else
    {
        const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(golden));
        // Cairo gives the stride in bytes; the index below counts 32-bit words.
        const int stride = cairo_image_surface_get_stride(golden) / 4;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t g = data[y * stride + x], a = actual.argb[static_cast<std::size_t>(y) * width + x];
                // One byte per channel: 0xFF102030 against 0xFF132030 differs by 3, found at shift
                // 16.
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int d = std::abs(static_cast<int>((g >> shift) & 255) - static_cast<int>((a >> shift) & 255));
                    // Strictly greater, so the first pixel in row order with the worst difference
                    // is the one reported.
                    if (d > worst)
                        worst = d, wx = x, wy = y;
                }
            }
        }
        if (worst > tolerance)
        {
            result = ::testing::AssertionFailure() << "differs from " << goldenPath << " by " << worst << " at (" << wx
                                                   << ", " << wy << "), tolerance " << tolerance;
        }
    }
    // Released only now, because the pixel pointer above points into the surface.
    cairo_surface_destroy(golden);
    if (!result)
    {
        WritePng(actual, actualPath);
        result << "; actual written to " << actualPath;
    }
    return result;
}

} // namespace TessellarTest
