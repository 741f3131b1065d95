// PNG loading against bare libpng, software line speed in pixels per second, and a full-window
// image draw against a plain cairo paint of the same pixels. Compare the pairs within one run.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"
#include "platform/coregraphics/CoreGraphicsTesting.h"

using namespace Velto::Graphics;
using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;

namespace
{

// The file, the read buffers and the item counts follow this side, but the picture's centre and
// radius in PngPath are written out for 256. At 256 each coordinate also just fits a png_byte, 0
// to 255.
constexpr int kPngSide = 256;

// A translucent 256 x 256 RGBA picture, like a knob strip frame, written once.
const std::string& PngPath()
{
    // The lambda runs on the first call only, and later callers get the stored path. Each PNG
    // benchmark asks for the path before its loop, so writing the file is not timed.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "tessellar-bench.png").string();
        std::FILE* file = std::fopen(p.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, kPngSide, kPngSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kPngSide * 4);
        for (int y = 0; y < kPngSide; ++y)
        {
            for (int x = 0; x < kPngSide; ++x)
            {
                const int dx = x - 128, dy = y - 128;
                row[4 * x] = static_cast<png_byte>(x), row[4 * x + 1] = static_cast<png_byte>(y);
                row[4 * x + 2] = static_cast<png_byte>(x ^ y);
                // Opaque inside a circle of radius 120 about (128, 128). Outside it alpha grows
                // with x + y: 0 at (0, 0), 127 at (255, 0), 255 at (255, 255). Halving the sum
                // keeps it within a byte.
                row[4 * x + 3] = static_cast<png_byte>(dx * dx + dy * dy < 120 * 120 ? 255 : (x + y) / 2);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Closing flushes what stdio still buffers, so it has to come before the path is returned
        // to a reader.
        std::fclose(file);
        return p;
    }();
    return path;
}

// The same reading with libpng alone: header, the same transformations, rows into one buffer.
void BM_PngBareLibpng(benchmark::State& state)
{
    const std::string& path = PngPath();
    std::vector<png_byte> pixels(kPngSide * kPngSide * 4);
    // png_read_image wants one pointer per row. Row y starts y * 1024 bytes into the buffer, and
    // the pointers hold because `pixels` is not resized after this.
    std::vector<png_bytep> rows(kPngSide);
    for (int y = 0; y < kPngSide; ++y)
        rows[y] = pixels.data() + y * kPngSide * 4;
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        // Turns RGBA into ARGB byte order while reading. libpng takes transformations after
        // png_read_info and before png_read_update_info, which brings them into effect for the
        // rows.
        png_set_swap_alpha(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Items are pixels, 65536 per iteration, so the reported rate is pixels per second and
    // compares directly with the other two PNG benchmarks.
    state.SetItemsProcessed(state.iterations() * kPngSide * kPngSide);
}
BENCHMARK(BM_PngBareLibpng);

void BM_PngReadPngFile(benchmark::State& state)
{
    const std::string& path = PngPath();
    for (auto _ : state)
    {
        CGContextRef context = ReadPngFile(path.c_str());
        benchmark::DoNotOptimize(context);
        // The pixel block is freed separately from the context. Its address is asked from the
        // context, so this has to happen before the context is released.
        delete[] static_cast<unsigned char*>(GetBitmapData(context));
        CGContextRelease(context);
    }
    state.SetItemsProcessed(state.iterations() * kPngSide * kPngSide);
}
BENCHMARK(BM_PngReadPngFile);

// The system image reader on the same file: its own reading, then the redraw into 32 bits when
// the picture is opaque (this one is not).
void BM_PngLoadImageFile(benchmark::State& state)
{
    const std::string& path = PngPath();
    for (auto _ : state)
    {
        CGImageRef image = LoadImageFile(path.c_str());
        benchmark::DoNotOptimize(image);
        CGImageRelease(image);
    }
    state.SetItemsProcessed(state.iterations() * kPngSide * kPngSide);
}
BENCHMARK(BM_PngLoadImageFile);

// 256 random lines over a side x side bitmap (128: a control, in cache; 512: a large view);
// `flat` keeps them near horizontal, where consecutive pixels share cache lines, while steep lines
// touch a new row with every pixel.
struct CLines
{
    CLines(int side, bool flat) : bitmap(C2DSize(side, side), 32), surface(bitmap.CreateDrawSurface(0))
    {
        const float kLineSide = static_cast<float>(side);
        surface->SetColor(CColor(255, 200, 100));
        // The fixed seed gives the same 256 lines each time a given side and slope are built, so
        // both line benchmarks draw the same set.
        std::mt19937 random(5);
        // Staying within side - 1 keeps the end points inside the bitmap, also after truncation to
        // whole pixels.
        std::uniform_real_distribution<float> coordinate(0.0f, kLineSide - 1.0f);
        for (int i = 0; i < 256; ++i)
        {
            from.emplace_back(coordinate(random), coordinate(random));
            to.emplace_back(coordinate(random), coordinate(random));
            if (flat)
            {
                // A flat line spans the full width and keeps its random starting height.
                from.back() = C2DFloatPoint(0.0f, from.back().GetY());
                // The end height moves from the start by at most about a quarter of the side. With
                // side 128, a start at 100 and a random end at 20 give 100 + (20 - 64) * 0.5 = 78.
                // The clamp catches lines that would leave the bitmap: start 10 and end 0 give
                // -22, which becomes 0.
                to.back() = C2DFloatPoint(kLineSide - 1.0f, std::clamp(from.back().GetY() + (to.back().GetY() - kLineSide / 2.0f) * 0.5f, 0.0f, kLineSide - 1.0f));
            }
            // Counts one pixel per step along the longer axis, plus the first: (0, 100) to (127,
            // 78) counts 128. Further pixels that a smooth line may touch at each step are not
            // counted, so both line benchmarks divide by the same number.
            pixels += static_cast<std::int64_t>(std::max(std::abs(to.back().GetX() - from.back().GetX()),
                                                         std::abs(to.back().GetY() - from.back().GetY()))) + 1;
        }
    }
    // Declared before `surface`, which is created from it: members are built in this order and
    // destroyed in reverse, so the bitmap outlives its surface.
    CDIBBitmap bitmap;
    std::unique_ptr<IDrawSurface> surface;
    std::vector<C2DFloatPoint> from, to;
    std::int64_t pixels = 0;
};

// Truncates the end points to whole pixels, which selects the C2DPoint overload of DrawLine.
// BM_LinesWu passes the same points unchanged to the float overload.
void BM_LinesBresenham(benchmark::State& state)
{
    CLines lines(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        for (std::size_t i = 0; i < lines.from.size(); ++i)
            lines.surface->DrawLine(C2DPoint(static_cast<int>(lines.from[i].GetX()), static_cast<int>(lines.from[i].GetY())),
                                    C2DPoint(static_cast<int>(lines.to[i].GetX()), static_cast<int>(lines.to[i].GetY())));
    state.SetItemsProcessed(state.iterations() * lines.pixels);
}
// Four runs: each side, 128 and 512, with random lines (0) and with flat ones (1).
BENCHMARK(BM_LinesBresenham)->ArgsProduct({{128, 512}, {0, 1}});

void BM_LinesWu(benchmark::State& state)
{
    CLines lines(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        for (std::size_t i = 0; i < lines.from.size(); ++i)
            lines.surface->DrawLine(lines.from[i], lines.to[i]);
    state.SetItemsProcessed(state.iterations() * lines.pixels);
}
BENCHMARK(BM_LinesWu)->ArgsProduct({{128, 512}, {0, 1}});

constexpr int kWidth = 800, kHeight = 600;

std::unique_ptr<ISharedImage> WindowSizedImage()
{
    CDIBBitmap bitmap(C2DSize(kWidth, kHeight), 32);
    auto* words = static_cast<std::uint32_t*>(bitmap.GetBits());
    // The unsigned product wraps modulo 2^32, and the shift leaves 24 bits of colour under a full
    // alpha byte. Pixel 0 is 0xFF000000 and pixel 1 is 0xFF9E3779.
    for (int i = 0; i < kWidth * kHeight; ++i)
        words[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return std::unique_ptr<ISharedImage>(bitmap.CreateImage());
}

void BM_Draw800x600Image(benchmark::State& state)
{
    auto image = WindowSizedImage();
    CGContextRef context = CGStandInCreateWindowContext(kWidth, kHeight);
    // Together with the scale below this maps y to 600 - y, putting the origin at the top left.
    // The order matters: scaling first would map y to -(y + 600), outside the window.
    CGContextTranslateCTM(context, 0, kHeight);
    CGContextScaleCTM(context, 1, -1);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurface(context));
    for (auto _ : state)
        surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(kWidth, kHeight));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Draw800x600Image);

void BM_Draw800x600CairoPaint(benchmark::State& state)
{
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto* words = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(source));
    // The same pixels as WindowSizedImage; change both together or the pair no longer compares.
    // All are opaque, so cairo's default OVER operator simply replaces the target.
    for (int i = 0; i < kWidth * kHeight; ++i)
        words[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    // The pixels were written behind cairo's back, and it has to be told before it uses the
    // surface as a source.
    cairo_surface_mark_dirty(source);
    cairo_t* cr = cairo_create(target);
    for (auto _ : state)
    {
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        // Completes any pending drawing, so that its cost falls inside the iteration that caused
        // it.
        cairo_surface_flush(target);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Draw800x600CairoPaint);

} // namespace
