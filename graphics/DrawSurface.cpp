/*
 * Draws lines, points, rectangles, images and text through a Core Graphics context that the
 * surface holds, and measures text with CoreText. Public overloads funnel into a few workers:
 * images and bitmaps reach DrawNativeImage, and text becomes a CoreText line in MakeLine, whose
 * attributes come from a small per-thread cache. Multi-line text is wrapped, cut to the box and
 * sent back line by line through the single-line path. Pen colour, font and background mode live
 * in the surface beside the context's own state, so SaveState and RestoreState must be paired to
 * keep pen and context in step. CBitmapSurface adds a fixed bitmap adapter, and CreateDrawSurface
 * picks the class that suits the context.
 */
#include "graphics/DrawSurface.h"
#include "graphics/TextWrap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "graphics/Bitmap.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"
#include "graphics/TextFormat.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/coretext/CoreText.h"

namespace Velto::Graphics
{

namespace
{

constexpr float kComponentScale = 1.0f / 255.0f;

// Maps a colour byte to the 0 to 1 range of Core Graphics: 0 gives 0.0, 255 gives 1.0, 51 gives
// about 0.2.
CGFloat Component(unsigned char c) { return static_cast<CGFloat>(static_cast<float>(c) * kComponentScale); }

// The attributes of the lines a surface makes, by font, colour and underline: the dictionaries this
// thread made most recently, the most recent first. Every text a window draws (and measures) is
// made into a line anew, mostly in the few faces and colours of its skin; a dictionary holds its
// font, so no other font takes that address while it is kept. Bounded.
class CRecentAttributes
{
public:
    CRecentAttributes() = default;
    CRecentAttributes(const CRecentAttributes&) = delete;
    CRecentAttributes& operator=(const CRecentAttributes&) = delete;
    ~CRecentAttributes()
    {
        for (std::size_t i = 0; i < m_count; ++i)
            CFRelease(m_entries[i].attributes);
    }

    // One table per thread, so lookups need no lock; the destructor releases the dictionaries when
    // the thread ends.
    static CRecentAttributes& OfThisThread()
    {
        static thread_local CRecentAttributes attributes;
        return attributes;
    }

    // Not retained for the caller: valid until the next call.
    CFDictionaryRef Get(CTFontRef font, const CColor* color, bool underline)
    {
        // A missing colour is stored as a default CColor with colored false, so the flag keeps it
        // apart from a real colour of the same value.
        const CColor colour = color != nullptr ? *color : CColor();
        const bool colored = color != nullptr;
        std::size_t i = 0;
        while (i < m_count && !(m_entries[i].font == font && m_entries[i].colored == colored &&
                                m_entries[i].color == colour && m_entries[i].underline == underline))
            ++i;
        if (i == m_count)
        {
            CFDictionaryRef attributes = Make(font, color, underline);
            // A failed creation leaves the table as it was.
            if (attributes == nullptr)
                return nullptr;
            // While there is room the table grows by one and i names the fresh slot, whose
            // dictionary is still null. Once all 8 are taken, i is 7, the entry unused for
            // longest, and its dictionary is released before being replaced.
            if (m_count < kLimit)
                ++m_count;
            i = m_count - 1;
            if (m_entries[i].attributes != nullptr)
                CFRelease(m_entries[i].attributes);
            m_entries[i] = {font, colored, colour, underline, attributes};
        }
        // Moves entry i to the front and shifts those before it down by one, which keeps the order
        // of last use: a hit at index 3 turns a b c d into d a b c. For i = 0 nothing moves.
        std::rotate(m_entries, m_entries + i, m_entries + i + 1);
        return m_entries[0].attributes;
    }

private:
    static constexpr std::size_t kLimit = 8;

    // Builds a dictionary that the caller owns. The underline style is set only together with a
    // colour, so measuring, which passes no colour, uses the font alone.
    static CFDictionaryRef Make(CTFontRef font, const CColor* color, bool underline)
    {
        // Room for the three possible attributes: font, colour and underline style. A further
        // attribute needs both arrays enlarged.
        const void* keys[3];
        const void* values[3];
        CFIndex count = 0;
        if (font != nullptr)
            keys[count] = kCTFontAttributeName, values[count++] = font;
        CGColorRef cgColor = nullptr;
        CFNumberRef underlineStyle = nullptr;
        if (color != nullptr)
        {
            cgColor = CGColorCreateGenericRGB(Component(color->GetRed()), Component(color->GetGreen()),
                                              Component(color->GetBlue()), 1.0);
            keys[count] = kCTForegroundColorAttributeName, values[count++] = cgColor;
            const int style = underline ? kCTUnderlineStyleSingle : kCTUnderlineStyleNone;
            underlineStyle = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &style);
            keys[count] = kCTUnderlineStyleAttributeName, values[count++] = underlineStyle;
        }
        CFDictionaryRef attributes = CFDictionaryCreate(kCFAllocatorDefault, keys, values, count,
                                                        &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        // The dictionary was created with the retaining callbacks and holds its own references, so
        // the local ones go here.
        SafeCFRelease(underlineStyle);
        CGColorRelease(cgColor);
        return attributes;
    }

    struct SEntry
    {
        CTFontRef font = nullptr;
        bool colored = false;
        CColor color;
        bool underline = false;
        CFDictionaryRef attributes = nullptr; // holds the font
    };

    SEntry m_entries[kLimit];
    std::size_t m_count = 0;
};

// One CoreText line of the text with the attributes the surface draws with; null for a null
// text or one that is not valid UTF-8. The caller releases it.
CTLineRef MakeLine(const char* text, CTFontRef font, const CColor* color, bool underline)
{
    if (text == nullptr)
        return nullptr;
    // Borrowed from the cache, so it is not released below; the attributed string is made before
    // anything else can ask the cache for another entry.
    CFDictionaryRef attributes = CRecentAttributes::OfThisThread().Get(font, color, underline);
    if (attributes == nullptr)
        return nullptr;
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (string == nullptr)
        return nullptr;
    CFAttributedStringRef attributed = CFAttributedStringCreate(kCFAllocatorDefault, string, attributes);
    CTLineRef line = attributed != nullptr ? CTLineCreateWithAttributedString(attributed) : nullptr;
    SafeCFRelease(attributed);
    CFRelease(string);
    return line;
}

} // namespace

// The context is not retained, yet the destructor releases it: the surface takes over the caller's
// reference.
CDrawSurface::CDrawSurface(CGContextRef context) : m_context(context) {}

CDrawSurface::~CDrawSurface()
{
    DropAdapter();
    SafeContextRelease(m_context);
    delete m_font;
}

// The adapter was only lent m_context. Detaching it before deletion leaves the one reference with
// the surface.
void CDrawSurface::DropAdapter()
{
    if (m_adapter != nullptr)
    {
        m_adapter->DetachNativeContext();
        delete m_adapter;
        m_adapter = nullptr;
    }
}

// Takes over the reference to the new context and releases the old one. Pen colour and font stay
// in the surface, but the stroke colour is not set on the new context here.
void CDrawSurface::SetNativeContext(CGContextRef context)
{
    DropAdapter();
    SafeContextRelease(m_context);
    m_context = context;
}

// Hands the context and its reference back to the caller. With m_context null, the destructor has
// nothing of the caller's left to release.
CGContextRef CDrawSurface::DetachNativeContext()
{
    CGContextRef context = m_context;
    m_context = nullptr;
    DropAdapter();
    return context;
}

// The colour is kept twice: the context uses its copy for strokes, while text takes m_penColor,
// which MakeLine puts into the line's attributes.
void CDrawSurface::SetColor(const CColor& color)
{
    CGContextSetRGBStrokeColor(m_context, Component(color.GetRed()), Component(color.GetGreen()),
                               Component(color.GetBlue()), 1.0);
    m_penColor = color;
}

// The fill colour lives only in the context. It also paints the background behind text when that
// is not transparent.
void CDrawSurface::SetFillColor(const CColor& color)
{
    CGContextSetRGBFillColor(m_context, Component(color.GetRed()), Component(color.GetGreen()),
                             Component(color.GetBlue()), 1.0);
}

// Coordinates move to the pixel centre, so a one-pixel line covers exactly one row or column.
void CDrawSurface::DrawLine(const C2DPoint& from, const C2DPoint& to)
{
    const CGPoint segment[2] = {{from.GetX() + 0.5, from.GetY() + 0.5}, {to.GetX() + 0.5, to.GetY() + 0.5}};
    CGContextStrokeLineSegments(m_context, segment, 2);
}

void CDrawSurface::DrawPolyline(const C2DPoint* points, int count)
{
    for (int i = 0; points != nullptr && i + 1 < count; ++i)
        DrawLine(points[i], points[i + 1]);
}

void CDrawSurface::DrawPoint(const C2DPoint& point)
{
    // Half a pixel long, from the right edge of the pixel to its centre: point (4, 7) gives a
    // segment from (5, 7.5) to (4.5, 7.5).
    const CGPoint segment[2] = {{point.GetX() + 1.0, point.GetY() + 0.5}, {point.GetX() + 0.5, point.GetY() + 0.5}};
    CGContextStrokeLineSegments(m_context, segment, 2);
}

void CDrawSurface::DrawPoints(const C2DPoint* points, int count)
{
    for (int i = 0; points != nullptr && i < count; ++i)
        DrawLine(points[i], points[i]);
}

// The outline lies inside the rectangle: with x = 10 and width 5 the vertical sides fall on
// columns 10 and 14. DrawLine is virtual, so on a TDIBSurface the four sides are written straight
// into the pixels.
void CDrawSurface::DrawRectangle(const C2DRectangle& r)
{
    if (r.GetWidth() == 0 || r.GetHeight() == 0)
        return;
    const int right = r.GetX() + r.GetWidth() - 1;
    const int bottom = r.GetY() + r.GetHeight() - 1;
    DrawLine(C2DPoint(r.GetX(), r.GetY()), C2DPoint(right, r.GetY()));
    DrawLine(C2DPoint(right, r.GetY()), C2DPoint(right, bottom));
    DrawLine(C2DPoint(right, bottom), C2DPoint(r.GetX(), bottom));
    DrawLine(C2DPoint(r.GetX(), bottom), C2DPoint(r.GetX(), r.GetY()));
}

void CDrawSurface::DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to)
{
    const CGPoint segment[2] = {{from.GetX() + 0.5, from.GetY() + 0.5}, {to.GetX() + 0.5, to.GetY() + 0.5}};
    CGContextStrokeLineSegments(m_context, segment, 2);
}

void CDrawSurface::DrawPolyline(const C2DFloatPoint* points, int count)
{
    for (int i = 0; points != nullptr && i + 1 < count; ++i)
        DrawLine(points[i], points[i + 1]);
}

void CDrawSurface::DrawPoint(const C2DFloatPoint& point)
{
    const CGPoint segment[2] = {{point.GetX() + 1.0, point.GetY() + 0.5}, {point.GetX() + 0.5, point.GetY() + 0.5}};
    CGContextStrokeLineSegments(m_context, segment, 2);
}

void CDrawSurface::DrawPoints(const C2DFloatPoint* points, int count)
{
    for (int i = 0; points != nullptr && i < count; ++i)
        DrawPoint(points[i]);
}

void CDrawSurface::FillRectangle(const C2DRectangle& r)
{
    CGContextFillRect(m_context, CGRectMake(r.GetX(), r.GetY(), r.GetWidth(), r.GetHeight()));
}

void CDrawSurface::DrawNativeImage(CGImageRef image, const C2DRectangle& source, const C2DRectangle& destination)
{
    if (m_context == nullptr || image == nullptr || source.GetWidth() == 0 || source.GetHeight() == 0 ||
        destination.GetWidth() == 0 || destination.GetHeight() == 0)
    {
        return;
    }
    CGImageRef part = nullptr;
    // Cropping is skipped when the source is the whole image; part then stays null and the image
    // itself is drawn.
    if (!(source.GetOrigin() == C2DPoint(0, 0) && source.GetSize() == GetImageSize(image)))
    {
        part = CGImageCreateWithImageInRect(
            image, CGRectMake(source.GetX(), source.GetY(), source.GetWidth(), source.GetHeight()));
        if (part == nullptr)
            return;
    }
    // Images are upright in a bottom-up space; flip locally around the draw.
    CGContextSaveGState(m_context);
    // The origin moves to the destination's bottom edge and y is turned over. For a destination at
    // y = 20 with height 30 the origin lands at 50, and local y = 30 maps back to 20, the top
    // edge.
    CGContextTranslateCTM(m_context, 0, destination.GetY() + destination.GetHeight());
    CGContextScaleCTM(m_context, 1, -1);
    CGContextDrawImage(m_context, CGRectMake(destination.GetX(), 0, destination.GetWidth(), destination.GetHeight()),
                       part != nullptr ? part : image);
    CGContextRestoreGState(m_context);
    // Only the cropped part belongs to this method; the image stays the caller's. CGImageRelease
    // accepts null.
    CGImageRelease(part);
}

void CDrawSurface::DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                             const C2DSize& size)
{
    DrawNativeImage(image.GetNativeImage(), C2DRectangle(source, size), C2DRectangle(destination, size));
}

// The alpha replaces the one in force, so it is set between SaveState and RestoreState; 255 gives
// 1.0 and 51 gives 0.2. The virtual RestoreState also lets TDIBSurface refresh its own pen copy.
void CDrawSurface::DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                             const C2DSize& size, unsigned char opacity)
{
    SaveState();
    CGContextSetAlpha(m_context, opacity / 255.0);
    DrawImage(image, source, destination, size);
    RestoreState();
}

void CDrawSurface::DrawImage(const IImage& image, const C2DRectangle& source, const C2DRectangle& destination)
{
    DrawNativeImage(image.GetNativeImage(), source, destination);
}

void CDrawSurface::DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                              const C2DSize& size)
{
    DrawBitmap(bitmap, C2DRectangle(source, size), C2DRectangle(destination, size));
}

void CDrawSurface::DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                              const C2DSize& size, unsigned char opacity)
{
    SaveState();
    CGContextSetAlpha(m_context, opacity / 255.0);
    DrawBitmap(bitmap, source, destination, size);
    RestoreState();
}

void CDrawSurface::DrawBitmap(const IBitmap& bitmap, const C2DRectangle& source, const C2DRectangle& destination)
{
    // The image is made for this one draw and released after it; if none could be made,
    // DrawNativeImage returns without drawing.
    CGImageRef image = CreateImageFromBitmapContext(bitmap.GetNativeContext(), false);
    DrawNativeImage(image, source, destination);
    CGImageRelease(image);
}

void CDrawSurface::DrawLayer(const IImage& layer, const C2DPoint& destination)
{
    // The handle is reinterpreted, not converted: the image passed here must be one whose native
    // handle really is a CGLayer.
    auto native = reinterpret_cast<CGLayerRef>(layer.GetNativeImage());
    if (m_context == nullptr || native == nullptr)
        return;
    CGContextSaveGState(m_context);
    CGContextTranslateCTM(m_context, 0, destination.GetY() + layer.GetSize().GetHeight());
    CGContextScaleCTM(m_context, 1, -1);
    CGContextDrawLayerAtPoint(m_context, CGPointMake(destination.GetX(), 0), native);
    CGContextRestoreGState(m_context);
}

void CDrawSurface::DrawLayer(const IImage& layer, const C2DPoint& destination, unsigned char opacity)
{
    SaveState();
    CGContextSetAlpha(m_context, opacity / 255.0);
    DrawLayer(layer, destination);
    RestoreState();
}

void CDrawSurface::DrawLayer(const IImage& layer, const C2DRectangle& destination)
{
    auto native = reinterpret_cast<CGLayerRef>(layer.GetNativeImage());
    if (m_context == nullptr || native == nullptr)
        return;
    CGContextDrawLayerInRect(
        m_context, CGRectMake(destination.GetX(), destination.GetY(), destination.GetWidth(), destination.GetHeight()),
        native);
}

// Draws one unrotated line with its top left corner at the point; the font's escapement is applied
// only by the overload that takes a box.
void CDrawSurface::DrawText(const char* text, const C2DPoint& topLeft)
{
    if (m_context == nullptr || m_font == nullptr)
        return;
    CTLineRef line = MakeLine(text, m_font->GetNativeFont(), &m_penColor, m_font->IsUnderline());
    if (line == nullptr)
        return;
    CGFloat ascent = 0, descent = 0, leading = 0;
    const double width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    if (!m_transparentBackground)
    {
        // Width and height are rounded up so that a fraction of a pixel at the right or bottom is
        // still covered.
        FillRectangle(C2DRectangle(topLeft, C2DSize(static_cast<int>(std::ceil(width)),
                                                    static_cast<int>(std::ceil(ascent + descent)))));
    }
    // Deliberately not saved: the antialiasing choice stays in force until a state restore.
    CGContextSetShouldAntialias(m_context, m_font->GetQuality() != 3);
    // CoreText places text by its baseline, which lies one ascent below the top: a top at 10 and
    // an ascent of 12 put it at 22.
    CGContextSetTextPosition(m_context, topLeft.GetX(), topLeft.GetY() + ascent);
    CTLineDraw(line, m_context);
    CFRelease(line);
}

std::vector<std::string> CDrawSurface::BreakLines(const char* text, const CTextFormat& format, int width,
                                                   std::size_t maxLines)
{
    // Without kWordBreak the wrapper is given width 0, so the box's width has no say in the
    // breaks. The callback measures with the current font, so the font must be set before lines
    // are broken.
    const int wrapWidth = (format.m_flags & CTextFormat::kWordBreak) != 0 ? width : 0;
    return WrapTextLines(
        text, wrapWidth, [this](const std::string& line) { return GetTextExtent(line.c_str()).GetWidth(); }, maxLines);
}

// Counts whole lines only, and at least one: height 50 with lines of 16 gives 3, height 10 gives
// 1. The inner max avoids a division by zero when the line height is 0.
std::size_t CDrawSurface::LinesThatFit(const C2DRectangle& box, int lineHeight)
{
    return static_cast<std::size_t>(std::max(1, box.GetHeight() / std::max(lineHeight, 1)));
}

void CDrawSurface::KeepLinesThatFit(std::vector<std::string>& lines, const C2DRectangle& box, int lineHeight)
{
    // As many whole lines as the box holds (the first one always): a line cut by the box's edges,
    // or drawn past them, is no use to anyone. When some are left out, the last one shown ends in
    // "..." (as the ellipsis fit of a single line does), so that the cut shows; so does a line too
    // wide for the box, rather than being cut at its edge mid-letter.
    const std::size_t room = LinesThatFit(box, lineHeight);
    // The caller breaks off at room + 1 lines, so one surplus line is enough to tell that text was
    // left out.
    const bool more = lines.size() > room;
    if (more)
        lines.resize(room);
    const auto width = [&](const std::string& line) { return GetTextExtent(line.c_str()).GetWidth(); };
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string& line = lines[i];
        // A line that fits is left alone, except the last one shown when others were dropped: that
        // one gets its dots even if it is short.
        if (!(more && i + 1 == lines.size()) && width(line) <= box.GetWidth())
            continue;
        // Trailing spaces go too, so that the dots follow a letter. The width is measured again
        // after each cut. If even the dots do not fit, the line empties, the loop ends and "..."
        // alone remains.
        while (!line.empty() && (line.back() == ' ' || width(line + "...") > box.GetWidth()))
        {
            // One character off the end, never half of one.
            std::size_t end = line.size() - 1;
            // UTF-8 continuation bytes have the form 10xxxxxx. For the two bytes C3 A9, A9 is such
            // a byte, so end steps back to C3 and both are erased.
            while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
                --end;
            line.erase(end);
        }
        line += "...";
    }
}

// Without kSingleLine the text is split and each line comes back through this method with that
// flag set; the rest of the method lays out a single line, turned by the font's escapement.
void CDrawSurface::DrawText(const char* text, const C2DRectangle& box, const CTextFormat& format)
{
    if (m_context == nullptr || m_font == nullptr)
        return;
    if ((format.m_flags & CTextFormat::kSingleLine) == 0)
    {
        // Lines one below the other, each aligned on its own, the block aligned vertically.
        const int lineHeight = GetTextExtent(" ").GetHeight();
        // One line more than the box shows: it tells that the text goes on.
        std::vector<std::string> lines = BreakLines(text, format, box.GetWidth(), LinesThatFit(box, lineHeight) + 1);
        KeepLinesThatFit(lines, box, lineHeight);
        const int total = lineHeight * static_cast<int>(lines.size());
        // Three lines of 16 in a box 60 high make 48, so the block starts 12 down when aligned to
        // the bottom and 6 down when centred. A single line taller than the box gives a negative
        // offset and starts above it.
        int y = box.GetY();
        if (format.m_vertical == CTextFormat::kBottom)
            y += box.GetHeight() - total;
        else if (format.m_vertical != CTextFormat::kTop)
            y += (box.GetHeight() - total) / 2;
        if (!m_transparentBackground)
            FillRectangle(box);
        // The box has been filled once already. Background filling is switched off for the lines,
        // so that no line paints over its neighbour, and the caller's setting is put back after
        // the loop.
        const bool transparent = m_transparentBackground;
        m_transparentBackground = true;
        // The vertical place is already in y, so each line sits at the top of its own strip; only
        // the horizontal alignment is passed on.
        const CTextFormat lineFormat(CTextFormat::kSingleLine, CTextFormat::kTop, format.m_horizontal);
        for (const std::string& line : lines)
        {
            DrawText(line.c_str(), C2DRectangle(box.GetX(), y, box.GetWidth(), lineHeight), lineFormat);
            y += lineHeight;
        }
        m_transparentBackground = transparent;
        return;
    }
    CTLineRef line = MakeLine(text, m_font->GetNativeFont(), &m_penColor, m_font->IsUnderline());
    if (line == nullptr)
        return;
    // Filled before any transform, so the background covers the given box upright even when the
    // text is turned.
    if (!m_transparentBackground)
        FillRectangle(box);
    // The translation, rotation and antialiasing choice below end with the matching restore.
    CGContextSaveGState(m_context);
    CGContextTranslateCTM(m_context, box.GetX(), box.GetY());

    const double w = box.GetWidth(), h = box.GetHeight();
    double boxWidth = w, boxHeight = h;
    const double angle = m_font->GetEscapement();
    if (angle != 0)
    {
        // The unrotated box that fits the given one once turned, and where its origin lands.
        const double r = angle * (1.0 / 180.0) * std::numbers::pi;
        const double c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
        // A box W by H, once turned, spans w = Wc + Hs and h = Ws + Hc; solving for W and H gives
        // the two formulas. At 90 degrees a box of 100 by 40 yields a width of 40 and a height of
        // 100.
        if (std::fabs(c - s) >= 1e-6)
        {
            boxWidth = (w * c - h * s) / (c * c - s * s);
            boxHeight = (h * c - w * s) / (c * c - s * s);
        }
        else
        {
            // Near 45 degrees c equals s and the divisor above vanishes. The height is then taken
            // from the line's image bounds, and the width follows from h = (W + H)c.
            boxHeight = CTLineGetImageBounds(line, m_context).size.height;
            boxWidth = h / c - boxHeight;
        }
        // Brings negative angles down to -360 into the 0 to 360 range, so -90 becomes 270. Each
        // quarter turn puts a different corner outermost, hence the four shifts: at 90 degrees dy
        // is the full height, and the text runs upwards from the bottom left.
        const double t = std::fmod(360.0 + angle, 360.0);
        double dx = 0, dy = 0;
        if (t <= 90)
            dy = s * boxWidth;
        else if (t <= 180)
            dx = c * boxWidth, dy = h;
        else if (t <= 270)
            dx = w, dy = h - s * boxWidth;
        else if (t <= 360)
            dx = w - c * boxWidth;
        // Shift first, then turn: in the other order the shift would run along the turned axes.
        // The angle is negated because y grows downwards here, so a positive escapement turns the
        // text counter-clockwise.
        CGContextTranslateCTM(m_context, dx, dy);
        CGContextRotateCTM(m_context, angle * (-1.0 / 180.0) * std::numbers::pi);
    }

    CGFloat ascent = 0, descent = 0, leading = 0;
    const double textWidth = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    // y is the baseline inside the unturned box. With a height of 40, an ascent of 12 and a
    // descent of 4, centring gives (40 - 16) / 2 + 12 = 24.
    double y = 0;
    if (format.m_vertical == CTextFormat::kBottom)
        y = boxHeight - descent;
    else if (format.m_vertical == CTextFormat::kTop)
        y = ascent;
    else
        y = (boxHeight - ascent - descent) * 0.5 + ascent;
    // Text wider than the box gives a negative x unless it is left-aligned: 120 in a box of 100
    // starts at -10 when centred and sticks out on both sides.
    double x = 0;
    if (format.m_horizontal == CTextFormat::kRight)
        x = boxWidth - textWidth;
    else if (format.m_horizontal != CTextFormat::kLeft)
        x = (boxWidth - textWidth) * 0.5;
    CGContextTranslateCTM(m_context, x, y);
    CGContextSetShouldAntialias(m_context, m_font->GetQuality() != 3);
    // The place is already in the transform, and the text position is not part of the saved
    // graphics state, so one left by an earlier draw must be cleared.
    CGContextSetTextPosition(m_context, 0, 0);
    CTLineDraw(line, m_context);
    CGContextRestoreGState(m_context);
    CFRelease(line);
}

void CDrawSurface::SetFont(const IFont& font)
{
    // Clone before letting go of the old copy: the argument may be that very copy.
    font.GetNativeFont();
    IFont* clone = font.Clone();
    // From here on the argument may refer to a deleted object and must not be used; only the
    // clone, which the surface owns, is kept.
    delete m_font;
    m_font = clone;
}

// Needs no context. Without a font CoreText uses its default one, and text that cannot be made
// into a line gives an empty size. Fractions round up, so a width of 40.2 becomes 41.
C2DSize CDrawSurface::GetTextExtent(const char* text)
{
    CTLineRef line = MakeLine(text, m_font != nullptr ? m_font->GetNativeFont() : nullptr, nullptr, false);
    if (line == nullptr)
        return C2DSize();
    CGFloat ascent = 0, descent = 0, leading = 0;
    const double width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    CFRelease(line);
    return C2DSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(ascent + descent)));
}

C2DSize CDrawSurface::GetTextSize(const char* text)
{
    const C2DSize extent = GetTextExtent(text);
    if (m_font == nullptr || m_font->GetEscapement() == 0)
        return extent;
    // The size of the upright box around the turned text, rounded to the nearest pixel: 100 by 20
    // at 90 degrees becomes 20 by 100.
    const double r = m_font->GetEscapement() * (1.0 / 180.0) * std::numbers::pi;
    const double c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
    const double w = extent.GetWidth(), h = extent.GetHeight();
    return C2DSize(static_cast<int>(h * s + w * c + 0.5), static_cast<int>(h * c + w * s + 0.5));
}

C2DSize CDrawSurface::GetTextSize(const char* text, const CTextFormat& format, int availableWidth)
{
    if ((format.m_flags & CTextFormat::kSingleLine) != 0)
        return GetTextSize(text);
    // The extent test also catches text that is not valid UTF-8, for which no line can be made.
    if (m_font == nullptr || text == nullptr || *text == '\0' || GetTextExtent(text) == C2DSize())
        return C2DSize();
    int width = 0;
    const std::vector<std::string> lines = BreakLines(text, format, availableWidth);
    for (const std::string& line : lines)
        width = std::max(width, GetTextExtent(line.c_str()).GetWidth());
    // The line height comes from a space, just as in DrawText, so the measured block is as high as
    // the lines drawn there.
    return C2DSize(width, GetTextExtent(" ").GetHeight() * static_cast<int>(lines.size()));
}

void CDrawSurface::Translate(const C2DVector& offset)
{
    CGContextTranslateCTM(m_context, offset.GetX(), offset.GetY());
}

C2DVector CDrawSurface::GetTranslation()
{
    const CGAffineTransform m = CGContextGetCTM(m_context);
    return C2DVector(-static_cast<int>(std::floor(m.tx + 0.5)), -static_cast<int>(std::floor(m.ty + 0.5)));
}

// The result is in the context's current coordinates; TDIBSurface::SetUp adds the translation to
// get bitmap pixels. The origin is truncated and the size rounded to the nearest whole number.
C2DRectangle CDrawSurface::GetClipRect()
{
    const CGRect r = CGContextGetClipBoundingBox(m_context);
    return C2DRectangle(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                        static_cast<int>(r.size.width + 0.5), static_cast<int>(r.size.height + 0.5));
}

// A clip can only shrink, because Core Graphics intersects it with the one in force; RestoreState
// is the way back to a larger one.
void CDrawSurface::ClipToRect(const C2DRectangle& r)
{
    CGContextClipToRect(m_context, CGRectMake(r.GetX(), r.GetY(), r.GetWidth(), r.GetHeight()));
}

void CDrawSurface::SaveState()
{
    CGContextSaveGState(m_context);
    // The context cannot restore m_penColor, so it has a stack of its own that must move with the
    // context's. Font and background mode are not saved and outlast a RestoreState.
    m_penStack.push_back(m_penColor);
}

void CDrawSurface::RestoreState()
{
    CGContextRestoreGState(m_context);
    // With an empty stack the pen colour stays as it is.
    if (!m_penStack.empty())
    {
        m_penColor = m_penStack.back();
        m_penStack.pop_back();
    }
}

// Gives null when the context has no bitmap data. The adapter is made on first use and stays the
// surface's property; callers must not delete it or keep it past a change of context.
IBitmap* CDrawSurface::GetBitmap()
{
    if (GetBitmapData(m_context) == nullptr)
        return nullptr;
    if (m_adapter == nullptr)
    {
        m_adapter = new CBitmapAdapter(m_context);
    }
    else if (m_adapter->GetNativeContext() != m_context)
    {
        // Detached first, so that the adapter lets go of the old context before it is lent the
        // current one.
        m_adapter->DetachNativeContext();
        m_adapter->AttachNativeContext(m_context);
    }
    return m_adapter;
}

const IBitmap* CDrawSurface::GetBitmap() const
{
    return const_cast<CDrawSurface*>(this)->GetBitmap();
}

CBitmapSurface::CBitmapSurface(CGContextRef bitmapContext, CGContextRef nativeContext)
    : CDrawSurface(nullptr), m_bitmap(new CBitmapAdapter(bitmapContext))
{
    // Both parameters may be the same context, as in CreateBitmapDrawSurface. The base class holds
    // the reference to the native one, while m_bitmap is merely lent its context.
    SetNativeContext(nativeContext);
}

CBitmapSurface::~CBitmapSurface()
{
    // Runs before the base destructor releases the native context; detaching keeps the adapter
    // from touching a context it does not own.
    m_bitmap->DetachNativeContext();
    delete m_bitmap;
}

// On a flipped bitmap context this is the sum of all Translate calls. Rounded, not truncated, so
// that negative offsets come out whole too.
C2DVector CBitmapSurface::GetTranslation()
{
    const CGAffineTransform m = CGContextGetCTM(GetNativeContext());
    const int height = GetBitmapContextSize(m_bitmap->GetNativeContext()).GetHeight();
    // On a flipped bitmap 100 high, Translate by (5, 10) leaves tx = 5 and ty = 90, so the result
    // is (5, 100 - 90) = (5, 10).
    return C2DVector(static_cast<int>(std::floor(m.tx + 0.5)), height - static_cast<int>(std::floor(m.ty + 0.5)));
}

IBitmap* CBitmapSurface::GetBitmap() { return m_bitmap; }
const IBitmap* CBitmapSurface::GetBitmap() const { return m_bitmap; }

// The caller owns the surface, which takes over the context. One with bitmap data gets a surface
// chosen by its bits per pixel, and other contexts get the plain one.
IAdaptedDrawSurface* CreateDrawSurface(CGContextRef context)
{
    if (context == nullptr)
        return nullptr;
    if (GetBitmapData(context) != nullptr)
        return CreateBitmapDrawSurface(context);
    return new CDrawSurface(context);
}

C2DSize MeasureText(const char* text, const CTextFormat& format, int width, const IFont* font, IDrawSurface* surface)
{
    // A measure needs the font, not pixels: without the caller's surface, one without a context
    // measures the same (a bitmap made for it cost more than the measure).
    CDrawSurface own(nullptr);
    if (surface == nullptr)
        surface = &own;
    surface->SaveState();
    // With no font given the surface measures with the one it has. The local surface has none, so
    // a single line is measured in CoreText's default font and multi-line text gives an empty
    // size.
    if (font != nullptr)
        surface->SetFont(*font);
    const C2DSize size = surface->GetTextSize(text, format, width);
    surface->RestoreState();
    return size;
}

C2DSize MeasureText(const char* text, const IFont* font, IDrawSurface* surface)
{
    // The width of 0 is never looked at, since kSingleLine makes GetTextSize return before any
    // wrapping.
    return MeasureText(text, CTextFormat(CTextFormat::kSingleLine, 0, 0), 0, font, surface);
}

} // namespace Velto::Graphics
