/*
 * Gives four pixel formats the same static interface, so that code templated on an iterator works
 * at each depth. A caller gets the row length from RowLength, finds a pixel with Address, converts
 * the colour once with PenValue, and passes the result to Write or Blend; Read goes the other way.
 * Nothing is stored between calls and no coordinate is checked.
 */
#pragma once

// The pixel operations of the four bitmap formats, shared by the pixel access and the software
// surfaces. Rows are `RowLength(width)` units of `Unit` long; a blend of value v into pixel p with
// weight w (0-255) is p + floor(w (v - p) / 256) per component.

#include <cstdint>
#include <initializer_list>

#include "graphics/Color.h"

namespace Velto::Graphics
{

namespace Detail
{
// The shift rounds down for negative differences too. From 100 to 200 with weight 128 the step is
// 12800 >> 8 = 50, giving 150. Weight 255 takes 0 towards 255 only as far as 254, but takes 255
// down to 0.
inline int BlendComponent(int p, int v, int w) { return p + ((w * (v - p)) >> 8); }
// 5-bit components read as 8 bits, so that every format answers in the same range.
inline unsigned char Expand5(unsigned v) { return static_cast<unsigned char>((v << 3) | (v >> 2)); }
} // namespace Detail

class CDIB8MonoIterator
{
public:
    using Unit = std::uint8_t;
    using Value = std::uint8_t;
    static constexpr int kBitsPerPixel = 8;
    static constexpr int kUnitsPerPixel = 1;
    static int RowLength(int width) { return (width + 3) & ~3; }
    static Unit* Address(Unit* base, int rowLength, int x, int y) { return base + y * rowLength + x; }
    // Green counts double and the weights add up to 4, so white stays 255 while pure red becomes
    // 255 >> 2 = 63.
    static Value PenValue(const CColor& c) { return static_cast<Value>((c.GetRed() + 2 * c.GetGreen() + c.GetBlue()) >> 2); }
    static void Write(Unit* p, Value v) { *p = v; }
    static void Blend(Unit* p, Value v, int w) { *p = static_cast<Unit>(Detail::BlendComponent(*p, v, w)); }
    static CColor Read(const Unit* p) { return CColor(*p, *p, *p); }
};

class CDIB16BGRIterator
{
public:
    using Unit = std::uint16_t;
    using Value = std::uint16_t;
    static constexpr int kBitsPerPixel = 16;
    static constexpr int kUnitsPerPixel = 1;
    // Counted in 16-bit units, not bytes: a width of 5 gives 6 units, which is 12 bytes.
    static int RowLength(int width) { return width + (width & 1); }
    static Unit* Address(Unit* base, int rowLength, int x, int y) { return base + y * rowLength + x; }
    static Value PenValue(const CColor& c)
    {
        // The top five bits of each component are kept: (255, 128, 8) becomes 0x7C00 | 0x200 | 1 =
        // 0x7E01, which Read returns as (255, 132, 8).
        return static_cast<Value>(((c.GetRed() << 7) & 0x7C00) | ((c.GetGreen() << 2) & 0x3E0) | (c.GetBlue() >> 3));
    }
    static void Write(Unit* p, Value v) { *p = v; }
    static void Blend(Unit* p, Value v, int w)
    {
        // Each component is blended on its own, as arithmetic on the whole word would carry from
        // one field into the next.
        int out = 0;
        for (int shift : {10, 5, 0})
            out |= Detail::BlendComponent((*p >> shift) & 31, (v >> shift) & 31, w) << shift;
        *p = static_cast<Unit>(out & 0x7FFF);
    }
    static CColor Read(const Unit* p)
    {
        return CColor(Detail::Expand5((*p >> 10) & 31), Detail::Expand5((*p >> 5) & 31), Detail::Expand5(*p & 31));
    }
};

class CDIB24BGRIterator
{
public:
    using Unit = std::uint8_t;
    // Members stand in the memory order of the pixel, blue first.
    struct Value
    {
        std::uint8_t b, g, r;
    };
    static constexpr int kBitsPerPixel = 24;
    static constexpr int kUnitsPerPixel = 3;
    static int RowLength(int width) { return (3 * width + 3) & ~3; }
    // The unit is a byte, so x advances by 3 while rowLength already counts bytes.
    static Unit* Address(Unit* base, int rowLength, int x, int y) { return base + y * rowLength + 3 * x; }
    static Value PenValue(const CColor& c) { return Value{c.GetBlue(), c.GetGreen(), c.GetRed()}; }
    static void Write(Unit* p, Value v) { p[0] = v.b, p[1] = v.g, p[2] = v.r; }
    static void Blend(Unit* p, Value v, int w)
    {
        p[0] = static_cast<Unit>(Detail::BlendComponent(p[0], v.b, w));
        p[1] = static_cast<Unit>(Detail::BlendComponent(p[1], v.g, w));
        p[2] = static_cast<Unit>(Detail::BlendComponent(p[2], v.r, w));
    }
    static CColor Read(const Unit* p) { return CColor(p[2], p[1], p[0]); }
};

class CDIB32BGRIterator
{
public:
    using Unit = std::uint32_t;
    using Value = std::uint32_t;
    static constexpr int kBitsPerPixel = 32;
    static constexpr int kUnitsPerPixel = 1;
    static int RowLength(int width) { return width; }
    static Unit* Address(Unit* base, int rowLength, int x, int y) { return base + y * rowLength + x; }
    static Value PenValue(const CColor& c)
    {
        // The alpha byte is set to 255, so Write leaves an opaque pixel whatever was there before.
        return 0xFF000000u | static_cast<Value>(c.GetRed()) << 16 | static_cast<Value>(c.GetGreen()) << 8 | c.GetBlue();
    }
    static void Write(Unit* p, Value v) { *p = v; }
    // The pen is opaque: the colour bytes blend towards it and the alpha grows by the weight.
    static void Blend(Unit* p, Value v, int w)
    {
        const Unit old = *p;
        const int b = Detail::BlendComponent(static_cast<int>(old & 255), static_cast<int>(v & 255), w);
        const int g = Detail::BlendComponent(static_cast<int>((old >> 8) & 255), static_cast<int>((v >> 8) & 255), w);
        const int r = Detail::BlendComponent(static_cast<int>((old >> 16) & 255), static_cast<int>((v >> 16) & 255), w);
        // Old alpha 128 with weight 128 gives 128 + ((127 * 128) >> 8) = 191. The sum stays within
        // 255, because the old alpha only fills part of what the weight leaves.
        const int a = w + (((255 - w) * static_cast<int>(old >> 24)) >> 8);
        *p = static_cast<Unit>(a & 255) << 24 | static_cast<Unit>(r & 255) << 16 | static_cast<Unit>(g & 255) << 8 |
             static_cast<Unit>(b & 255);
    }
    static CColor Read(const Unit* p)
    {
        // The alpha is dropped and the components come back as stored, still premultiplied; each
        // cast keeps only the low byte of the shifted word.
        return CColor(static_cast<unsigned char>(*p >> 16), static_cast<unsigned char>(*p >> 8),
                      static_cast<unsigned char>(*p));
    }
};

} // namespace Velto::Graphics
