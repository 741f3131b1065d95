#pragma once

// Small pictures for the graphics object tests, drawn pixel by pixel so every golden shows exactly
// which part of which picture landed where, and a surface that records the image draws asked of it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "graphics/2DGraphics.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"

namespace GraphicsTest
{

using PixelFunction = std::uint32_t (*)(int x, int y, int width, int height);

// A 32-bit bitmap whose pixel (x, y) is the premultiplied word f(x, y, w, h).
std::unique_ptr<Velto::Graphics::CDIBBitmap> MakeBitmap(int width, int height, PixelFunction f);
// An image over such pixels (the caller owns it).
std::unique_ptr<Velto::Graphics::ISharedImage> MakeImage(int width, int height, PixelFunction f);

// Opaque quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right, with a
// black first row and column, so tiling, cutting and scaling are all visible.
std::uint32_t Quadrants(int x, int y, int width, int height);
// A vertical strip of `frames` equal frames; frame k is a bar k + 1 pixels high in a colour of its
// own on white, so a golden shows which frame was drawn.
std::unique_ptr<Velto::Graphics::ISharedImage> MakeFilmStrip(int width, int frameHeight, int frames);

// An opaque canvas of light grey, so what was left undrawn shows in a golden.
std::unique_ptr<Velto::Graphics::CDIBBitmap> MakeCanvas(int width, int height);
CPixels Snapshot(const Velto::Graphics::IBitmap& bitmap);
std::uint32_t PixelAt(const Velto::Graphics::IBitmap& bitmap, int x, int y);

// Records the image and bitmap draws asked of it and draws nothing.
class CDrawRecorder : public Velto::Graphics::CDrawSurface
{
public:
    struct CDraw
    {
        const void* picture;
        Velto::Core::C2DRectangle source;
        Velto::Core::C2DRectangle destination;
        int opacity; // -1 for the plain forms

        bool operator==(const CDraw&) const = default;
    };

    CDrawRecorder() : CDrawSurface(nullptr) {}
    void DrawImage(const Velto::Graphics::IImage& image, const Velto::Core::C2DPoint& source,
                   const Velto::Core::C2DPoint& destination, const Velto::Core::C2DSize& size) override;
    void DrawImage(const Velto::Graphics::IImage& image, const Velto::Core::C2DPoint& source,
                   const Velto::Core::C2DPoint& destination, const Velto::Core::C2DSize& size,
                   unsigned char opacity) override;
    void DrawImage(const Velto::Graphics::IImage& image, const Velto::Core::C2DRectangle& source,
                   const Velto::Core::C2DRectangle& destination) override;
    void DrawBitmap(const Velto::Graphics::IBitmap& bitmap, const Velto::Core::C2DPoint& source,
                    const Velto::Core::C2DPoint& destination, const Velto::Core::C2DSize& size) override;
    void DrawBitmap(const Velto::Graphics::IBitmap& bitmap, const Velto::Core::C2DPoint& source,
                    const Velto::Core::C2DPoint& destination, const Velto::Core::C2DSize& size,
                    unsigned char opacity) override;

    std::vector<CDraw> draws;
};

// Listens to a graphics object's redraw event for its lifetime and keeps the rectangles.
class CRedrawLog : public Velto::Core::TIArgCommand<const Velto::Core::C2DRectangle&>
{
public:
    explicit CRedrawLog(Velto::Graphics::I2DGraphics& graphics);
    ~CRedrawLog() override;
    CRedrawLog(const CRedrawLog&) = delete;
    CRedrawLog& operator=(const CRedrawLog&) = delete;

    void Execute(const Velto::Core::C2DRectangle& rectangle) override { rectangles.push_back(rectangle); }

    std::vector<Velto::Core::C2DRectangle> rectangles;

private:
    Velto::Graphics::I2DGraphics& m_graphics;
};

// The natives behind a handle, for comparing recorded draws with the pictures meant.
const void* NativeOf(const Velto::Graphics::IImage& image);

// Writes the pixels as an RGBA PNG whatever they hold (an opaque picture keeps its alpha channel).
bool WriteRgbaPng(const CPixels& pixels, const std::string& path);

// A fresh empty folder of this process in the temporary folder, removed when the process ends.
std::string MakeScratchFolder(const std::string& name);

} // namespace GraphicsTest
