/*
 * Builds small 32-bit pictures word by word for the graphics tests, reads their pixels back, and
 * records draws and redraw events so that tests can compare them. Pictures are filled in a
 * CDIBBitmap first, and images are then created from it; canvases are such bitmaps too, drawn on
 * by a test and read by Snapshot or PixelAt. The draw recorder keeps a pointer for each picture,
 * which a test matches against NativeOf for an image or the bitmap's own address. PNG output and
 * scratch folders serve tests that need files.
 */
#include "TestPictures.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include <png.h>
#include <unistd.h>

namespace GraphicsTest
{

using namespace Velto::Graphics;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

std::unique_ptr<CDIBBitmap> MakeBitmap(int width, int height, PixelFunction f)
{
    auto bitmap = std::make_unique<CDIBBitmap>(C2DSize(width, height), 32);
    auto* words = static_cast<std::uint32_t*>(bitmap->GetBits());
    // Without pixel memory the loop doesn't run and the bitmap is returned unfilled. At 32 bits a
    // pixel, a row is exactly width words, so y * width + x needs no padding.
    for (int y = 0; words != nullptr && y < height; ++y)
        for (int x = 0; x < width; ++x)
            words[y * width + x] = f(x, y, width, height);
    return bitmap;
}

std::unique_ptr<ISharedImage> MakeImage(int width, int height, PixelFunction f)
{
    // The bitmap is a temporary that dies with this statement, so the image must be able to live
    // on without it.
    return std::unique_ptr<ISharedImage>(MakeBitmap(width, height, f)->CreateImage());
}

std::uint32_t Quadrants(int x, int y, int width, int height)
{
    // Tested before the quadrants, so the black row and column win over their colours.
    if (x == 0 || y == 0)
        return 0xFF000000u;
    // Halves round down: at width 5, column 0 is black, column 1 is left and columns 2 to 4 are
    // right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!right && !bottom)
        return 0xFFE02020u;
    if (right && !bottom)
        return 0xFF20B020u;
    if (!right)
        return 0xFF2040E0u;
    return 0xFFF0D020u;
}

std::unique_ptr<ISharedImage> MakeFilmStrip(int width, int frameHeight, int frames)
{
    static constexpr std::uint32_t kColours[] = {0xFFD03030u, 0xFF30A030u, 0xFF3050D0u, 0xFFC0A020u,
                                                 0xFF9040B0u, 0xFF20A0A0u, 0xFF606060u, 0xFFE07020u};
    CDIBBitmap strip(C2DSize(width, frameHeight * frames), 32);
    auto* words = static_cast<std::uint32_t*>(strip.GetBits());
    for (int y = 0; y < frameHeight * frames; ++y)
    {
        const int frame = y / frameHeight;
        const int inFrame = y % frameHeight;
        for (int x = 0; x < width; ++x)
        {
            // Bars stand on the bottom of their frame. With frames 10 high, row 27 is row 7 of
            // frame 2, whose bar starts at 10 - 3 = 7, so it is coloured. The outer columns stay
            // white, so a bar needs a width of at least 3. Colours repeat after eight frames, but
            // the bar height still tells frames 0 and 8 apart.
            const bool bar = inFrame >= frameHeight - (frame + 1) && x > 0 && x < width - 1;
            words[y * width + x] = bar ? kColours[frame % 8] : 0xFFFFFFFFu;
        }
    }
    return std::unique_ptr<ISharedImage>(strip.CreateImage());
}

std::unique_ptr<CDIBBitmap> MakeCanvas(int width, int height)
{
    return MakeBitmap(width, height, [](int, int, int, int) -> std::uint32_t { return 0xFFD8D8D8u; });
}

CPixels Snapshot(const IBitmap& bitmap)
{
    const C2DSize size = bitmap.GetSize();
    return CopyPixels(bitmap.GetBits(), size.GetWidth(), size.GetHeight(), size.GetWidth());
}

// Nothing is checked here: the bitmap must have 32 bits a pixel, and x and y must lie inside it.
std::uint32_t PixelAt(const IBitmap& bitmap, int x, int y)
{
    return static_cast<const std::uint32_t*>(bitmap.GetBits())[y * bitmap.GetSize().GetWidth() + x];
}

void CDrawRecorder::DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                              const C2DSize& size)
{
    // This form can't scale, so one size completes both rectangles. The -1 lies outside what an
    // unsigned char can hold, which keeps a plain draw distinct from one with an explicit opacity
    // of 255.
    draws.push_back({NativeOf(image), C2DRectangle(source, size), C2DRectangle(destination, size), -1});
}

void CDrawRecorder::DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                              const C2DSize& size, unsigned char opacity)
{
    draws.push_back({NativeOf(image), C2DRectangle(source, size), C2DRectangle(destination, size), opacity});
}

void CDrawRecorder::DrawImage(const IImage& image, const C2DRectangle& source,
                              const C2DRectangle& destination)
{
    // The only form whose two rectangles may differ in size, so a stretched draw shows up here.
    draws.push_back({NativeOf(image), source, destination, -1});
}

void CDrawRecorder::DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                               const C2DSize& size)
{
    // A bitmap is known by its own address, while an image is known by its native.
    draws.push_back({&bitmap, C2DRectangle(source, size), C2DRectangle(destination, size), -1});
}

void CDrawRecorder::DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                               const C2DSize& size, unsigned char opacity)
{
    draws.push_back({&bitmap, C2DRectangle(source, size), C2DRectangle(destination, size), opacity});
}

// Only a reference is kept, and the destructor uses it to detach, so the graphics object must
// outlive the log.
CRedrawLog::CRedrawLog(I2DGraphics& graphics) : m_graphics(graphics)
{
    m_graphics.GetRedrawEvent().AddListener(this);
}

CRedrawLog::~CRedrawLog()
{
    m_graphics.GetRedrawEvent().DetachListener(this);
}

const void* NativeOf(const IImage& image)
{
    return image.GetNativeImage();
}

bool WriteRgbaPng(const CPixels& pixels, const std::string& path)
{
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t word : pixels.argb)
    {
        const std::uint32_t a = word >> 24;
        // Undoes the premultiplication, rounding to the nearest: alpha 128 with a stored 64 gives
        // (64 * 255 + 64) / 128 = 128, and opaque pixels come out unchanged. Alpha 0 is answered
        // first, as it would divide by zero. A component must not exceed its alpha, or the result
        // passes 255 and wraps in the cast.
        auto straight = [a](std::uint32_t c)
        { return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
        rgba.push_back(straight((word >> 16) & 0xFF));
        rgba.push_back(straight((word >> 8) & 0xFF));
        rgba.push_back(straight(word & 0xFF));
        rgba.push_back(static_cast<std::uint8_t>(a));
    }
    png_image image;
    // libpng's simplified interface expects a cleared structure with its version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = PNG_FORMAT_RGBA;
    // The zero row stride tells libpng that the rows are packed without gaps, as they were pushed
    // above.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::string MakeScratchFolder(const std::string& name)
{
    // The folders this process made, removed as it ends: every run would otherwise leave its own.
    struct SMade
    {
        ~SMade()
        {
            // The overload with an error code doesn't report failures by throwing, which a
            // destructor must not do; a folder that is already gone is no error either.
            std::error_code ignored;
            for (const std::filesystem::path& folder : folders)
                std::filesystem::remove_all(folder, ignored);
        }
        std::vector<std::filesystem::path> folders;
    };
    // Built on the first call and destroyed at normal process exit, which is when the folders go.
    static SMade made;
    // Test programs run in shards side by side: each process keeps its own.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessellar-" + name + "-" + std::to_string(static_cast<long>(getpid())));
    // Clears what an earlier process with the same id may have left. It also means that asking
    // twice for one name empties the folder handed out before.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    made.folders.push_back(folder);
    return folder.string();
}

} // namespace GraphicsTest
