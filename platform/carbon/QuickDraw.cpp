/*
 * Draws QuickDraw's shapes, text, icons and pictures with cairo and Pango onto the surface that a
 * port holds. A program first makes a port current with SetPort or SetGWorld; later calls read its
 * origin, clip, colours, pen and font, and drawing calls do nothing while no port is current. A
 * typical drawing call opens a short-lived cairo context through Begin, which maps local
 * coordinates to surface pixels and applies the clip, then picks a source, builds a path, fills it
 * and destroys the context. Line calls go through LineToPoint, which adds to a polygon instead of
 * drawing while the port records one. Regions, polygons and pixel patterns are handles that the
 * caller creates and must dispose of.
 */
#include "platform/carbon/QuickDraw.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "platform/carbon/PortRecord.h"
#include "platform/imageio/PngDecoder.h"

// The wrapper gives a region handle a fixed address, so the cairo region inside can be swapped for
// a new one while callers keep the same handle.
struct OpaqueRgn
{
    // Owned, and not null between NewRgn and DisposeRgn. Functions that change a region destroy
    // this one and store a fresh one, so the others use it without a null test.
    cairo_region_t* region;
};

// Several handles and ports may share one image through cairo's reference count; each holder
// releases just its own reference.
struct PixPat
{
    cairo_surface_t* image; // owned; null for an empty pattern
};

// Filled by LineToPoint while a port records, and read by FramePoly and PaintPoly after that.
struct Polygon
{
    // Local coordinates in drawing order; neighbours in the list are the ends of one side. The
    // first entry is where the pen stood before the first line.
    std::vector<Point> points;
};

namespace
{

// The current port, borrowed and possibly null. DisposeOffscreenPort clears it when that very port
// goes away.
GrafPtr g_port = nullptr;
// Stored by SetGWorld and returned by GetGWorld; drawing does not read it.
GDHandle g_device = nullptr;
// Ports alive now, so a stale or foreign pixel map handle is refused rather than followed.
std::vector<GrafPtr> g_livePorts;

// Compares addresses without following the pointer, so it can be asked about a port that has
// already been deleted.
bool IsLivePort(GrafPtr port)
{
    return std::find(g_livePorts.begin(), g_livePorts.end(), port) != g_livePorts.end();
}

// Finds the pixel map a handle belongs to, or null when no live port owns the handle. The lock
// calls go through here before they touch a count.
PixMap* KnownPixMap(PixMapHandle pixels)
{
    for (GrafPtr port : g_livePorts)
    {
        // A valid handle is the address of a live port's own master pointer, so comparing
        // addresses settles it and the handle itself is not read.
        if (pixels == &port->pixMapMaster)
        {
            return &port->pixMap;
        }
    }
    return nullptr;
}

// Handles of our own objects: the master pointer sits first in a block with the object.
template <typename T> struct Block
{
    // Must stay the first member: a handle is this member's address, and DeleteBlock turns that
    // address back into the whole block.
    T* master;
    T object;
};

template <typename T> T** NewBlock()
{
    auto* block = new Block<T>{nullptr, T{}};
    // The object's address is known only once the block is allocated, so the master pointer is set
    // in a second step.
    block->master = &block->object;
    return &block->master;
}

// Accepts only handles that NewBlock made for the same T. What the object refers to, such as a
// pixel pattern's image, must be released beforehand.
template <typename T> void DeleteBlock(T** handle)
{
    delete reinterpret_cast<Block<T>*>(handle);
}

// Rect lists top, left, bottom, right while cairo wants x, y, width, height: {10, 20, 50, 100}
// becomes {20, 10, 80, 40}. An inverted rectangle gets size 0 rather than a negative one.
cairo_rectangle_int_t ToCairo(const Rect& r)
{
    return {r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top)};
}

// Right and bottom edges are exclusive, so equal edges already mean empty, and so do crossed ones.
bool IsEmpty(const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

// Maps the 16-bit range onto cairo's 0 to 1. Dividing by 65535 rather than 65536 lets 0xFFFF reach
// exactly 1.0.
double Channel(UInt16 c)
{
    return c / 65535.0;
}

void SetColor(cairo_t* cr, const RGBColor& c)
{
    cairo_set_source_rgb(cr, Channel(c.red), Channel(c.green), Channel(c.blue));
}

// A cairo context in local coordinates, clipped to the port's clip region.
cairo_t* Begin(GrafPtr port)
{
    // The caller owns the returned context and must destroy it. Its state starts fresh each time,
    // so operators, sources and transforms set by one call do not leak into the next.
    cairo_t* cr = cairo_create(port->surface);
    // The local point (bounds.left, bounds.top) lands on surface pixel (0, 0). With left at 10,
    // local h 25 is drawn in pixel column 15.
    cairo_translate(cr, -port->bounds.left, -port->bounds.top);
    // Shapes cover whole pixels with no blended edges; DrawTextBytes turns grey smoothing back on
    // for itself.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (port->clip != nullptr)
    {
        // The clip is added after the translation because the region is in local coordinates. An
        // empty region adds no rectangles, and clipping to an empty path shuts out all drawing,
        // whereas a null clip leaves drawing unrestricted.
        const int count = cairo_region_num_rectangles(port->clip);
        for (int i = 0; i < count; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(port->clip, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    return cr;
}

// An 8 x 8 one-bit pattern as a repeating cairo pattern in two colours.
cairo_pattern_t* BitPattern(const Pattern& pattern, const RGBColor& on, const RGBColor& off)
{
    // The caller owns the returned pattern. The tile is written straight into memory, hence the
    // flush before and the mark-dirty after, which tell cairo that the pixels changed behind its
    // back.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    auto pixel = [](const RGBColor& c)
    {
        // Keeps the high byte of each 16-bit channel, so 0x1234 becomes 0x12, and packs them as
        // one native-endian word with red above green above blue.
        return (static_cast<std::uint32_t>(c.red >> 8) << 16) |
               (static_cast<std::uint32_t>(c.green >> 8) << 8) | static_cast<std::uint32_t>(c.blue >> 8) |
               0xFF000000u;
    };
    for (int y = 0; y < 8; ++y)
    {
        // Rows are found through the stride, since cairo may pad a row beyond its eight pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x)
        {
            // The high bit is the leftmost pixel: a row byte of 0xAA turns on x = 0, 2, 4 and 6.
            row[x] = (pattern.pat[y] & (0x80 >> x)) != 0 ? pixel(on) : pixel(off);
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the tile, so this only drops the creator's one.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    return p;
}

// The background of an erase: the pixel pattern when the port has one, else the bit pattern.
void SetBackground(cairo_t* cr, GrafPtr port)
{
    // The pixel pattern wins over the bit pattern, which is why BackPat has to drop the image
    // before its own pattern can show.
    if (port->backImage != nullptr)
    {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(port->backImage);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        // Patterns are aligned to the surface's pixels, not to the moving origin.
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, port->bounds.left, port->bounds.top);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        // cairo_set_source took a reference, so the local one can go at once.
        cairo_pattern_destroy(p);
        return;
    }
    // Set bits paint in the foreground colour and clear bits in the background colour, so an
    // all-zero pattern gives a plain background.
    cairo_pattern_t* p = BitPattern(port->backPattern, port->fore, port->back);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, port->bounds.left, port->bounds.top);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void RectPath(cairo_t* cr, const Rect& r)
{
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Adds a unit circle stretched to the rectangle. The restore comes before any fill, so only the
// path points are scaled, and they stay in local coordinates.
void OvalPath(cairo_t* cr, const Rect& r)
{
    const double w = r.right - r.left;
    const double h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
    {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    // When FrameWith adds a second oval, cairo joins it to the first with a straight segment.
    // Closing the path runs back along that segment, so it adds no area to the ring.
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Shared by the Paint and Erase calls: path supplies the shape and erase picks the background
// instead of the foreground colour. A null port or an empty rectangle draws nothing.
void FillWith(GrafPtr port, void (*path)(cairo_t*, const Rect&), const Rect& r, bool erase)
{
    if (port == nullptr || IsEmpty(r))
    {
        return;
    }
    cairo_t* cr = Begin(port);
    if (erase)
    {
        SetBackground(cr, port);
    }
    else
    {
        SetColor(cr, port->fore);
    }
    path(cr, r);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// The shape's outline one pen wide and high inside it: the shape less its inset, filled even-odd.
void FrameWith(GrafPtr port, void (*path)(cairo_t*, const Rect&), const Rect& r)
{
    if (port == nullptr || IsEmpty(r))
    {
        return;
    }
    cairo_t* cr = Begin(port);
    SetColor(cr, port->fore);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    path(cr, r);
    Rect inner = r;
    InsetRect(&inner, port->penWidth, port->penHeight);
    // A pen at least half as big as the shape leaves no inside, and the whole shape is filled: a
    // 10 x 10 rectangle with a 5 x 5 pen insets to left 5, right 5, which is empty. With a 1 x 1
    // pen the inner shape runs from 1 to 9 and a one-pixel ring remains.
    if (!IsEmpty(inner))
    {
        path(cr, inner);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
}

// One pen stroke: the pen rectangle at every point of the line from a to b (Bresenham).
void StrokeLine(GrafPtr port, Point a, Point b)
{
    cairo_t* cr = Begin(port);
    SetColor(cr, port->fore);
    int x = a.h;
    int y = a.v;
    const int dx = std::abs(b.h - a.h);
    // Kept negative, as this form of Bresenham needs; the straight-line case below negates it
    // again to get a height.
    const int dy = -std::abs(b.v - a.v);
    const int sx = a.h < b.h ? 1 : -1;
    const int sy = a.v < b.v ? 1 : -1;
    if (dx == 0 || dy == 0)
    {
        // A horizontal or vertical line is a single rectangle. The pen hangs right and down from
        // each point and both ends count, so going from h 3 to h 10 with a one-pixel pen covers 7
        // + 1 = 8 columns.
        cairo_rectangle(cr, std::min(a.h, b.h), std::min(a.v, b.v), dx + port->penWidth,
                        -dy + port->penHeight);
    }
    else
    {
        // From (0, 0) to (3, 1): dx is 3, dy is -1 and err starts at 2, which visits (0, 0), (1,
        // 0), (2, 1) and (3, 1).
        int err = dx + dy;
        for (;;)
        {
            cairo_rectangle(cr, x, y, port->penWidth, port->penHeight);
            if (x == b.h && y == b.v)
            {
                break;
            }
            // Taken once before either update, because both tests must see the same error; when
            // both pass, the step is diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy)
            {
                err += dy;
                x += sx;
            }
            if (e2 <= dx)
            {
                err += dx;
                y += sy;
            }
        }
    }
    // The pen rectangles overlap but are filled as one path, so each covered pixel is painted
    // once.
    cairo_fill(cr);
    cairo_destroy(cr);
}

// All line calls end here. The pen moves to the new point whether the line is drawn, recorded or
// skipped for a pen without size.
void LineToPoint(Point to)
{
    if (g_port == nullptr)
    {
        return;
    }
    if (g_port->recording != nullptr)
    {
        // The start point is recorded only for the first line. MoveTo(10, 10), LineTo(50, 10),
        // LineTo(50, 40) stores three points; a MoveTo between later lines adds none.
        if (g_port->recording->points.empty())
        {
            g_port->recording->points.push_back(g_port->pen);
        }
        g_port->recording->points.push_back(to);
    }
    else if (g_port->penWidth > 0 && g_port->penHeight > 0)
    {
        StrokeLine(g_port, g_port->pen, to);
    }
    g_port->pen = to;
}

// Text is UTF-8; bytes that are not valid UTF-8 are shown as '?'.
std::string ValidText(const char* text, std::size_t length)
{
    std::string s(text, length);
    const char* end = nullptr;
    // Each pass replaces the first bad byte with one ASCII byte, so the length stays the same and
    // the loop must end. A three-byte character cut after two bytes becomes two question marks,
    // and an embedded zero byte is replaced too.
    while (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), &end))
    {
        s[static_cast<std::size_t>(end - s.data())] = '?';
    }
    return s;
}

// Builds a layout from the port's font, size and face; drawing and measuring share it so that they
// agree. The caller must unref the layout. Of the face bits only bold and italic have an effect.
PangoLayout* TextLayout(cairo_t* cr, GrafPtr port, const std::string& text)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, port->font == kFontIDMonaco ? "DejaVu Sans Mono" : "DejaVu Sans");
    // An absolute size counts device units, so text does not grow with a screen resolution
    // setting. Zero and negative sizes are raised to 1.
    pango_font_description_set_absolute_size(font, std::max<SInt16>(1, port->size) * PANGO_SCALE);
    pango_font_description_set_weight(font,
                                      (port->face & bold) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font,
                                     (port->face & italic) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

// A scratch context for measuring text outside any port.
cairo_t* MeasureContext()
{
    // Created on the first call and kept until the process ends; only the context is new each
    // time, and the caller destroys it.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return cairo_create(surface);
}

SInt16 MeasureText(GrafPtr port, const char* text, std::size_t length)
{
    // Without a port, a default record supplies the font settings: system font, size 12, normal
    // face. It has no surface, so it may be used for measuring only.
    GrafPort fallback;
    cairo_t* cr = MeasureContext();
    PangoLayout* layout = TextLayout(cr, port != nullptr ? port : &fallback, ValidText(text, length));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Capped so that a very long text does not turn into a negative width in 16 bits.
    return static_cast<SInt16>(std::min(width, 32767));
}

void DrawTextBytes(const char* text, std::size_t length)
{
    if (g_port == nullptr || length == 0)
    {
        return;
    }
    cairo_t* cr = Begin(g_port);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    PangoLayout* layout = TextLayout(cr, g_port, ValidText(text, length));
    // Pango places a layout by its top edge while the pen sits on the baseline. With the pen at v
    // 20 and a baseline of 12, the layout starts at v 8.
    const int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // This mode clears the text's box to the background colour first; in other modes the letters
    // go over whatever is already there.
    if (g_port->textMode == srcCopy)
    {
        SetColor(cr, g_port->back);
        cairo_rectangle(cr, g_port->pen.h, g_port->pen.v - baseline, width, height);
        cairo_fill(cr);
    }
    SetColor(cr, g_port->fore);
    cairo_move_to(cr, g_port->pen.h, g_port->pen.v - baseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    // The pen advances by a width found the same way as in MeasureText, so a following call
    // continues on the same line.
    g_port->pen.h = static_cast<SInt16>(g_port->pen.h + width);
}

// Pictures and pixel patterns in our resources are PNG, refused when damaged or larger than
// this on a side; the declared size is checked before any pixel memory is taken.
constexpr std::uint32_t kMaxPictureSide = 4096;

// Hands the PNG decoder a cairo surface to write into. It owns the surface until DecodePng takes
// it, so a decode that fails halfway still frees it.
class CSurfaceMaker final : public ImageIOStandIn::IPngTargetMaker
{
public:
    ~CSurfaceMaker()
    {
        if (surface != nullptr)
        {
            cairo_surface_destroy(surface);
        }
    }

    ImageIOStandIn::SPngTarget MakeTarget(std::uint32_t width, std::uint32_t height, bool) override
    {
        // A side of 4096 passes and 4097 is refused. The bound also makes the casts to int below
        // lossless.
        if (width > kMaxPictureSide || height > kMaxPictureSide)
        {
            return {};
        }
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        {
            return {};
        }
        cairo_surface_flush(surface);
        // The pixel pointer is borrowed from the surface, so the target is usable only while the
        // surface lives.
        return {cairo_image_surface_get_data(surface),
                static_cast<std::size_t>(cairo_image_surface_get_stride(surface)),
                ImageIOStandIn::EPngPixels::PremultipliedArgb};
    }

    cairo_surface_t* surface = nullptr;
};

// Returns a surface that the caller must destroy, or null when decoding fails.
cairo_surface_t* DecodePng(const std::uint8_t* data, std::size_t size)
{
    CSurfaceMaker maker;
    if (!ImageIOStandIn::DecodePngBytes(data, size, maker, nullptr))
    {
        return nullptr;
    }
    cairo_surface_mark_dirty(maker.surface);
    // Leaves null behind in the maker, otherwise its destructor would free the surface being
    // returned.
    return std::exchange(maker.surface, nullptr);
}

} // namespace

extern "C"
{

    void GetPort(GrafPtr* port)
    {
        if (port != nullptr)
        {
            *port = g_port;
        }
    }

    // The port is borrowed and may be null. Unlike SetGWorld, this leaves the device as it was.
    void SetPort(GrafPtr port)
    {
        g_port = port;
    }

    void GetGWorld(CGrafPtr* port, GDHandle* device)
    {
        if (port != nullptr)
        {
            *port = g_port;
        }
        if (device != nullptr)
        {
            *device = g_device;
        }
    }

    void SetGWorld(CGrafPtr port, GDHandle device)
    {
        g_port = port;
        g_device = device;
    }

    // The handle points into the port itself, so it ends with the port and must not be disposed of
    // separately.
    PixMapHandle GetPortPixMap(CGrafPtr port)
    {
        return port != nullptr && IsLivePort(port) ? &port->pixMapMaster : nullptr;
    }

    Boolean LockPixels(PixMapHandle pixels)
    {
        PixMap* map = KnownPixMap(pixels);
        if (map == nullptr)
        {
            return false;
        }
        // Locks nest: each successful call needs its own UnlockPixels.
        ++map->lockCount;
        return true;
    }

    void UnlockPixels(PixMapHandle pixels)
    {
        PixMap* map = KnownPixMap(pixels);
        // Surplus unlocks are ignored and the count never goes below zero.
        if (map != nullptr && map->lockCount > 0)
        {
            --map->lockCount;
        }
    }

    Rect* GetPortBounds(CGrafPtr port, Rect* bounds)
    {
        if (bounds != nullptr)
        {
            *bounds = port != nullptr ? port->bounds : Rect{};
        }
        return bounds;
    }

    void SetOrigin(SInt16 h, SInt16 v)
    {
        if (g_port == nullptr)
        {
            return;
        }
        const SInt16 width = static_cast<SInt16>(g_port->bounds.right - g_port->bounds.left);
        const SInt16 height = static_cast<SInt16>(g_port->bounds.bottom - g_port->bounds.top);
        // Renames the coordinates without moving pixels. Bounds {0, 0, 200, 300} with
        // SetOrigin(10, 20) become {20, 10, 220, 310}, and local (10, 20) is now the surface's
        // first pixel. The clip keeps its local numbers, so it falls on different pixels
        // afterwards.
        g_port->bounds = {v, h, static_cast<SInt16>(v + height), static_cast<SInt16>(h + width)};
    }

    void GlobalToLocal(Point* point)
    {
        if (g_port != nullptr && point != nullptr)
        {
            // screen is the global position of the port's top left corner. With screen.h 100 and
            // bounds.left 10, global h 130 becomes local 40; LocalToGlobal turns 40 back into 130.
            point->h = static_cast<SInt16>(point->h - g_port->screen.h + g_port->bounds.left);
            point->v = static_cast<SInt16>(point->v - g_port->screen.v + g_port->bounds.top);
        }
    }

    void LocalToGlobal(Point* point)
    {
        if (g_port != nullptr && point != nullptr)
        {
            point->h = static_cast<SInt16>(point->h + g_port->screen.h - g_port->bounds.left);
            point->v = static_cast<SInt16>(point->v + g_port->screen.v - g_port->bounds.top);
        }
    }

    WindowRef GetWindowFromPort(CGrafPtr port)
    {
        // A window and its port are the same record here, so both conversions return their
        // argument, null included.
        return port;
    }

    CGrafPtr GetWindowPort(WindowRef window)
    {
        return window;
    }

    void InvalWindowRect(WindowRef window, const Rect* bounds)
    {
        if (window == nullptr || bounds == nullptr || IsEmpty(*bounds))
        {
            return;
        }
        // The update area is kept in surface pixels, so that a later origin does not move it.
        Rect r = *bounds;
        // With bounds.left at 10, a local left edge of 15 is stored as 5.
        OffsetRect(&r, static_cast<SInt16>(-window->bounds.left), static_cast<SInt16>(-window->bounds.top));
        // The flag is needed because UnionRect does not skip empty rectangles: joining with an
        // unused all-zero one would stretch the area to the corner (0, 0). The result is one
        // bounding rectangle, so two distant areas also cover what lies between them.
        if (window->hasInvalid)
        {
            UnionRect(&window->invalid, &r, &window->invalid);
        }
        else
        {
            window->invalid = r;
            window->hasInvalid = true;
        }
    }

    RgnHandle NewRgn(void)
    {
        // Starts empty; the caller owns the handle and must pass it to DisposeRgn.
        return new OpaqueRgn{cairo_region_create()};
    }

    void DisposeRgn(RgnHandle region)
    {
        if (region != nullptr)
        {
            cairo_region_destroy(region->region);
            delete region;
        }
    }

    void SetEmptyRgn(RgnHandle region)
    {
        if (region != nullptr)
        {
            cairo_region_destroy(region->region);
            region->region = cairo_region_create();
        }
    }

    void RectRgn(RgnHandle region, const Rect* r)
    {
        if (region == nullptr || r == nullptr)
        {
            return;
        }
        cairo_region_destroy(region->region);
        const cairo_rectangle_int_t c = ToCairo(*r);
        // An empty or inverted rectangle becomes an empty region, not one with a zero-sized part.
        region->region = IsEmpty(*r) ? cairo_region_create() : cairo_region_create_rectangle(&c);
    }

    void SetRectRgn(RgnHandle region, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
    {
        const Rect r{top, left, bottom, right};
        RectRgn(region, &r);
    }

    void CopyRgn(RgnHandle source, RgnHandle destination)
    {
        // Copying a region onto itself must stop here, since the destination's old region is
        // destroyed before the source is read.
        if (source != nullptr && destination != nullptr && source != destination)
        {
            cairo_region_destroy(destination->region);
            destination->region = cairo_region_copy(source->region);
        }
    }

    // The three handles must not be null, here and in UnionRgn and DiffRgn. The result is finished
    // before the destination is released, so the destination may be one of the operands.
    void SectRgn(RgnHandle a, RgnHandle b, RgnHandle destination)
    {
        cairo_region_t* r = cairo_region_copy(a->region);
        cairo_region_intersect(r, b->region);
        cairo_region_destroy(destination->region);
        destination->region = r;
    }

    void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle destination)
    {
        cairo_region_t* r = cairo_region_copy(a->region);
        cairo_region_union(r, b->region);
        cairo_region_destroy(destination->region);
        destination->region = r;
    }

    void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle destination)
    {
        // Order matters: this keeps what is in the first region and not in the second.
        cairo_region_t* r = cairo_region_copy(a->region);
        cairo_region_subtract(r, b->region);
        cairo_region_destroy(destination->region);
        destination->region = r;
    }

    Boolean EmptyRgn(RgnHandle region)
    {
        // A null handle counts as empty.
        return region == nullptr || cairo_region_is_empty(region->region);
    }

    Boolean PtInRgn(Point point, RgnHandle region)
    {
        return region != nullptr && cairo_region_contains_point(region->region, point.h, point.v);
    }

    // Gives the smallest rectangle around the region, or all zeros for a null handle. The bounds
    // pointer is also the return value.
    Rect* GetRegionBounds(RgnHandle region, Rect* bounds)
    {
        cairo_rectangle_int_t r{};
        if (region != nullptr)
        {
            cairo_region_get_extents(region->region, &r);
        }
        *bounds = {static_cast<SInt16>(r.y), static_cast<SInt16>(r.x), static_cast<SInt16>(r.y + r.height),
                   static_cast<SInt16>(r.x + r.width)};
        return bounds;
    }

    // Fills the caller's region with a copy, so it can be kept, the clip changed, and the old one
    // put back with SetClip.
    void GetClip(RgnHandle region)
    {
        if (g_port == nullptr || region == nullptr)
        {
            return;
        }
        cairo_region_destroy(region->region);
        if (g_port->clip != nullptr)
        {
            region->region = cairo_region_copy(g_port->clip);
        }
        else
        {
            // A port without a clip clips to the whole plane, as wide as 16-bit coordinates go.
            const cairo_rectangle_int_t all{-32767, -32767, 65534, 65534};
            // The far edge is -32767 + 65534 = 32767, the largest 16-bit value, so the bounds of
            // this region still fit a Rect.
            region->region = cairo_region_create_rectangle(&all);
        }
    }

    void SetClip(RgnHandle region)
    {
        if (g_port == nullptr || region == nullptr)
        {
            return;
        }
        if (g_port->clip != nullptr)
        {
            cairo_region_destroy(g_port->clip);
        }
        // The port keeps a copy, so the caller still owns its region and may change or dispose of
        // it.
        g_port->clip = cairo_region_copy(region->region);
    }

    void ClipRect(const Rect* r)
    {
        if (g_port == nullptr || r == nullptr)
        {
            return;
        }
        if (g_port->clip != nullptr)
        {
            cairo_region_destroy(g_port->clip);
        }
        const cairo_rectangle_int_t c = ToCairo(*r);
        // An empty rectangle gives an empty clip, which blocks drawing. It must not become null,
        // which would mean no clip at all.
        g_port->clip = IsEmpty(*r) ? cairo_region_create() : cairo_region_create_rectangle(&c);
    }

    // The arguments run left, top, right, bottom, but the record stores top first.
    void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
    {
        *r = {top, left, bottom, right};
    }

    void OffsetRect(Rect* r, SInt16 dh, SInt16 dv)
    {
        r->left = static_cast<SInt16>(r->left + dh);
        r->right = static_cast<SInt16>(r->right + dh);
        r->top = static_cast<SInt16>(r->top + dv);
        r->bottom = static_cast<SInt16>(r->bottom + dv);
    }

    // Negative amounts grow the rectangle. When the edges meet or cross, the result is set to all
    // zeros, so callers never see an inverted one.
    void InsetRect(Rect* r, SInt16 dh, SInt16 dv)
    {
        r->left = static_cast<SInt16>(r->left + dh);
        r->right = static_cast<SInt16>(r->right - dh);
        r->top = static_cast<SInt16>(r->top + dv);
        r->bottom = static_cast<SInt16>(r->bottom - dv);
        if (IsEmpty(*r))
        {
            *r = {};
        }
    }

    Boolean SectRect(const Rect* a, const Rect* b, Rect* destination)
    {
        // Worked out in a local first, so the destination may be one of the inputs. Rectangles
        // that only share an edge do not intersect.
        Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
               std::min(a->right, b->right)};
        if (IsEmpty(r))
        {
            *destination = {};
            return false;
        }
        *destination = r;
        return true;
    }

    // The edges are all computed before the store, so the destination may be an input, as
    // InvalWindowRect relies on. Empty inputs are not treated specially.
    void UnionRect(const Rect* a, const Rect* b, Rect* destination)
    {
        *destination = {std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                        std::max(a->right, b->right)};
    }

    Boolean EmptyRect(const Rect* r)
    {
        return IsEmpty(*r);
    }

    Boolean PtInRect(Point point, const Rect* r)
    {
        // Left and top are inside, right and bottom outside: a rectangle from 0 to 10 holds 0 and
        // 9 but not 10.
        return point.h >= r->left && point.h < r->right && point.v >= r->top && point.v < r->bottom;
    }

    Boolean EqualRect(const Rect* a, const Rect* b)
    {
        return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
    }

    void PtToAngle(const Rect* r, Point point, SInt16* angle)
    {
        // Offsets are measured in half widths and half heights, so a corner is at 45 degrees even
        // in an oblong rectangle. The minimum of 1 prevents a division by zero for an empty one.
        const double halfWidth = std::max(1.0, (r->right - r->left) / 2.0);
        const double halfHeight = std::max(1.0, (r->bottom - r->top) / 2.0);
        const double dx = (point.h - (r->left + r->right) / 2.0) / halfWidth;
        const double dy = (point.v - (r->top + r->bottom) / 2.0) / halfHeight;
        // Swapping the usual arguments and negating dy puts 0 at the top and counts clockwise. In
        // a rectangle 200 wide and 100 high, the point (200, 0) gives dx 1 and dy -1, so 45
        // degrees.
        int degrees = static_cast<int>(std::lround(std::atan2(dx, -dy) * 180.0 / M_PI));
        // Brings the range -180 to 180 into 0 to 359: the middle of the left edge gives -90, which
        // becomes 270.
        degrees = ((degrees % 360) + 360) % 360;
        *angle = static_cast<SInt16>(degrees);
    }

    void RGBForeColor(const RGBColor* color)
    {
        if (g_port != nullptr && color != nullptr)
        {
            g_port->fore = *color;
        }
    }

    void RGBBackColor(const RGBColor* color)
    {
        if (g_port != nullptr && color != nullptr)
        {
            g_port->back = *color;
        }
    }

    void GetForeColor(RGBColor* color)
    {
        *color = g_port != nullptr ? g_port->fore : RGBColor{0, 0, 0};
    }

    void GetBackColor(RGBColor* color)
    {
        *color = g_port != nullptr ? g_port->back : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }

    void PenMode(SInt16 mode)
    {
        if (g_port != nullptr)
        {
            g_port->penMode = mode;
        }
    }

    // With a width or height of zero or less, line calls still move the pen but draw nothing.
    void PenSize(SInt16 width, SInt16 height)
    {
        if (g_port != nullptr)
        {
            g_port->penWidth = width;
            g_port->penHeight = height;
        }
    }

    // Resets size and mode only; the pen's position and the colours stay.
    void PenNormal(void)
    {
        if (g_port != nullptr)
        {
            g_port->penWidth = 1;
            g_port->penHeight = 1;
            g_port->penMode = patCopy;
        }
    }

    // Only moves the pen and adds no point to a polygon being recorded. Point stores v before h,
    // hence the swapped order.
    void MoveTo(SInt16 h, SInt16 v)
    {
        if (g_port != nullptr)
        {
            g_port->pen = {v, h};
        }
    }

    void Move(SInt16 dh, SInt16 dv)
    {
        if (g_port != nullptr)
        {
            g_port->pen = {static_cast<SInt16>(g_port->pen.v + dv), static_cast<SInt16>(g_port->pen.h + dh)};
        }
    }

    void LineTo(SInt16 h, SInt16 v)
    {
        LineToPoint({v, h});
    }

    void Line(SInt16 dh, SInt16 dv)
    {
        if (g_port != nullptr)
        {
            LineToPoint({static_cast<SInt16>(g_port->pen.v + dv), static_cast<SInt16>(g_port->pen.h + dh)});
        }
    }

    void GetPen(Point* point)
    {
        *point = g_port != nullptr ? g_port->pen : Point{};
    }

    void PaintRect(const Rect* r)
    {
        FillWith(g_port, RectPath, *r, false);
    }

    void EraseRect(const Rect* r)
    {
        FillWith(g_port, RectPath, *r, true);
    }

    void FrameRect(const Rect* r)
    {
        FrameWith(g_port, RectPath, *r);
    }

    void InvertRect(const Rect* r)
    {
        if (g_port == nullptr || IsEmpty(*r))
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        // Difference with white turns each channel into its complement, for example 0x30 into
        // 0xCF, so inverting the same rectangle twice restores it.
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        RectPath(cr, *r);
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void FillRect(const Rect* r, const Pattern* pattern)
    {
        if (g_port == nullptr || IsEmpty(*r) || pattern == nullptr)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        // Set bits take the foreground colour and clear bits the background colour, as in an erase
        // with a bit pattern.
        cairo_pattern_t* p = BitPattern(*pattern, g_port->fore, g_port->back);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, g_port->bounds.left, g_port->bounds.top);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        RectPath(cr, *r);
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void PaintOval(const Rect* r)
    {
        FillWith(g_port, OvalPath, *r, false);
    }

    void EraseOval(const Rect* r)
    {
        FillWith(g_port, OvalPath, *r, true);
    }

    void FrameOval(const Rect* r)
    {
        FrameWith(g_port, OvalPath, *r);
    }

    void PaintRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight)
    {
        if (g_port == nullptr || IsEmpty(*r))
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        SetColor(cr, g_port->fore);
        // The arguments are the full width and height of the corner oval, so half of each is the
        // radius. Limiting them to the rectangle's size keeps opposite corners from overlapping;
        // at the limit the shape is an oval.
        const double rw = std::min<double>(ovalWidth, r->right - r->left) / 2.0;
        const double rh = std::min<double>(ovalHeight, r->bottom - r->top) / 2.0;
        if (rw <= 0 || rh <= 0)
        {
            RectPath(cr, *r);
        }
        else
        {
            cairo_save(cr);
            cairo_translate(cr, r->left, r->top);
            cairo_scale(cr, rw, rh);
            // After scaling, a corner is a circle of radius 1 and sizes count in radii. A 100 x 40
            // rectangle with a 20 x 10 oval has radii 10 and 5, so w is 10, h is 8 and the top
            // right centre (9, 1) lies at pixel offset (90, 5).
            const double w = (r->right - r->left) / rw;
            const double h = (r->bottom - r->top) / rh;
            cairo_new_sub_path(cr);
            // cairo links each arc to the end of the previous one with a line, which draws the
            // straight sides; closing the path adds the last.
            cairo_arc(cr, w - 1, 1, 1, -M_PI / 2, 0);
            cairo_arc(cr, w - 1, h - 1, 1, 0, M_PI / 2);
            cairo_arc(cr, 1, h - 1, 1, M_PI / 2, M_PI);
            cairo_arc(cr, 1, 1, 1, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_restore(cr);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void FrameRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight)
    {
        if (g_port == nullptr || IsEmpty(*r))
        {
            return;
        }
        // The outline is the painted shape minus the same shape inset by the pen.
        const RGBColor back = g_port->back;
        PaintRoundRect(r, ovalWidth, ovalHeight);
        Rect inner = *r;
        InsetRect(&inner, g_port->penWidth, g_port->penHeight);
        if (!IsEmpty(inner))
        {
            const RGBColor fore = g_port->fore;
            g_port->fore = back;
            PaintRoundRect(&inner, static_cast<SInt16>(ovalWidth - 2 * g_port->penWidth),
                           static_cast<SInt16>(ovalHeight - 2 * g_port->penHeight));
            g_port->fore = fore;
        }
    }

    void PaintRgn(RgnHandle region)
    {
        if (g_port == nullptr || region == nullptr)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        SetColor(cr, g_port->fore);
        // The region's rectangles are in local coordinates and do not overlap, so together they
        // make one path for a single fill.
        const int count = cairo_region_num_rectangles(region->region);
        for (int i = 0; i < count; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region->region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void EraseRgn(RgnHandle region)
    {
        if (g_port == nullptr || region == nullptr)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        SetBackground(cr, g_port);
        const int count = cairo_region_num_rectangles(region->region);
        for (int i = 0; i < count; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region->region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void PaintArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle)
    {
        if (g_port == nullptr || IsEmpty(*r) || arcAngle == 0)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        SetColor(cr, g_port->fore);
        const double w = r->right - r->left;
        const double h = r->bottom - r->top;
        cairo_translate(cr, r->left + w / 2.0, r->top + h / 2.0);
        // The wedge is built on a unit circle stretched to the rectangle, so 45 degrees points at
        // the corner, matching PtToAngle.
        cairo_scale(cr, w / 2.0, h / 2.0);
        // QuickDraw angles run clockwise from twelve o'clock in degrees.
        const double a0 = (startAngle - 90) * M_PI / 180.0;
        // The 90 degrees move zero from cairo's three o'clock to the top; both count clockwise as
        // v grows downward. Start 0 with arc 90 runs from -90 to 0 degrees, the top right quarter.
        const double a1 = (startAngle + arcAngle - 90) * M_PI / 180.0;
        cairo_move_to(cr, 0, 0);
        if (arcAngle > 0)
        {
            cairo_arc(cr, 0, 0, 1, a0, a1);
        }
        else
        {
            // A negative arc runs anticlockwise. cairo_arc would raise the end angle by full turns
            // until it passed the start and draw the other 270 degrees of a -90 arc.
            cairo_arc_negative(cr, 0, 0, 1, a0, a1);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    // Until ClosePoly, line calls on this port add points instead of drawing. The caller owns the
    // polygon and frees it with KillPoly; the port only borrows it.
    PolyHandle OpenPoly(void)
    {
        if (g_port == nullptr)
        {
            return nullptr;
        }
        PolyHandle poly = NewBlock<Polygon>();
        g_port->recording = *poly;
        g_port->recordingHandle = poly;
        return poly;
    }

    void ClosePoly(void)
    {
        if (g_port != nullptr)
        {
            g_port->recording = nullptr;
            g_port->recordingHandle = nullptr;
        }
    }

    void KillPoly(PolyHandle poly)
    {
        if (poly == nullptr)
        {
            return;
        }
        // Ends a recording still in progress on the current port, which would otherwise keep
        // adding points to freed memory.
        if (g_port != nullptr && g_port->recordingHandle == poly)
        {
            ClosePoly();
        }
        DeleteBlock(poly);
    }

    void FramePoly(PolyHandle poly)
    {
        if (g_port == nullptr || poly == nullptr || (*poly)->points.size() < 2)
        {
            return;
        }
        const auto& points = (*poly)->points;
        // Strokes only between neighbouring points. The last is not joined to the first, so an
        // outline is closed only if the recorded lines return to the start.
        for (std::size_t i = 1; i < points.size(); ++i)
        {
            StrokeLine(g_port, points[i - 1], points[i]);
        }
    }

    void PaintPoly(PolyHandle poly)
    {
        // Fewer than three points enclose no area. Unlike FramePoly, the path is closed from the
        // last point to the first.
        if (g_port == nullptr || poly == nullptr || (*poly)->points.size() < 3)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        SetColor(cr, g_port->fore);
        const auto& points = (*poly)->points;
        cairo_move_to(cr, points[0].h, points[0].v);
        for (std::size_t i = 1; i < points.size(); ++i)
        {
            cairo_line_to(cr, points[i].h, points[i].v);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRegion)
    {
        if (updateRegion != nullptr)
        {
            // Emptied before the early return, so the caller never sees an old region when nothing
            // is scrolled.
            SetEmptyRgn(updateRegion);
        }
        if (g_port == nullptr || IsEmpty(*r))
        {
            return;
        }
        const int w = r->right - r->left;
        const int h = r->bottom - r->top;
        // The old and new positions usually overlap in the same surface, so the pixels are copied
        // aside before anything is painted.
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* grab = cairo_create(copy);
        // Shifts the surface so that the rectangle's top left pixel lands on (0, 0) of the copy.
        cairo_set_source_surface(grab, g_port->surface, -(r->left - g_port->bounds.left),
                                 -(r->top - g_port->bounds.top));
        cairo_paint(grab);
        cairo_destroy(grab);

        cairo_t* cr = Begin(g_port);
        RectPath(cr, *r);
        // Confines both paints below to the rectangle, so pixels moved beyond its edge are cut off
        // and its surroundings stay untouched.
        cairo_clip(cr);
        SetBackground(cr, g_port);
        RectPath(cr, *r);
        cairo_fill(cr);
        // The copy is transparent beyond its own edges, so the strip left behind keeps the
        // background just painted.
        cairo_set_source_surface(cr, copy, r->left + dh, r->top + dv);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(copy);

        if (updateRegion != nullptr)
        {
            RectRgn(updateRegion, r);
            Rect moved = *r;
            OffsetRect(&moved, dh, dv);
            RgnHandle kept = NewRgn();
            RectRgn(kept, &moved);
            // What needs redrawing is the rectangle less its moved self. For h 0 to 100 and dh 10,
            // the moved one spans 10 to 110 and the strip from 0 to 10 remains.
            DiffRgn(updateRegion, kept, updateRegion);
            DisposeRgn(kept);
        }
    }

    Pattern* GetQDGlobalsWhite(Pattern* white)
    {
        // Clear bits draw in the background colour, so this is white only while the port's
        // background is.
        std::memset(white->pat, 0, sizeof white->pat);
        return white;
    }

    Pattern* GetQDGlobalsBlack(Pattern* black)
    {
        std::memset(black->pat, 0xFF, sizeof black->pat);
        return black;
    }

    void BackPat(const Pattern* pattern)
    {
        if (g_port != nullptr && pattern != nullptr)
        {
            g_port->backPattern = *pattern;
            // SetBackground prefers the image, so it must go for the new bit pattern to be used.
            // This releases only the port's own reference.
            if (g_port->backImage != nullptr)
            {
                cairo_surface_destroy(g_port->backImage);
                g_port->backImage = nullptr;
            }
        }
    }

    PixPatHandle NewPixPat(void)
    {
        // Starts without an image; the caller frees it with DisposePixPat.
        return NewBlock<PixPat>();
    }

    void DisposePixPat(PixPatHandle pattern)
    {
        if (pattern == nullptr)
        {
            return;
        }
        // Drops this handle's reference only. A port or another pattern sharing the image keeps it
        // alive.
        if ((*pattern)->image != nullptr)
        {
            cairo_surface_destroy((*pattern)->image);
        }
        DeleteBlock(pattern);
    }

    void CopyPixPat(PixPatHandle source, PixPatHandle destination)
    {
        // The two handles share one image rather than copying pixels. Copying onto itself must
        // stop here, since the image would be released before it was referenced again.
        if (source == nullptr || destination == nullptr || source == destination)
        {
            return;
        }
        if ((*destination)->image != nullptr)
        {
            cairo_surface_destroy((*destination)->image);
        }
        (*destination)->image =
            (*source)->image != nullptr ? cairo_surface_reference((*source)->image) : nullptr;
    }

    PixPatHandle GetPixPat(SInt16 id)
    {
        // Returns null both when the resource is missing and when its data does not decode. Each
        // successful call decodes a new image, which the caller frees with DisposePixPat.
        Handle data = GetResource(FourCC("ppat"), id);
        if (data == nullptr)
        {
            return nullptr;
        }
        cairo_surface_t* image = DecodePng(reinterpret_cast<const std::uint8_t*>(*data),
                                           static_cast<std::size_t>(GetHandleSize(data)));
        if (image == nullptr)
        {
            return nullptr;
        }
        PixPatHandle pattern = NewPixPat();
        (*pattern)->image = image;
        return pattern;
    }

    // Gives the caller's handle its own reference to the port's image. A port that uses a bit
    // pattern yields an empty handle.
    void GetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern)
    {
        if (port == nullptr || backPattern == nullptr)
        {
            return;
        }
        if ((*backPattern)->image != nullptr)
        {
            cairo_surface_destroy((*backPattern)->image);
        }
        (*backPattern)->image =
            port->backImage != nullptr ? cairo_surface_reference(port->backImage) : nullptr;
    }

    void SetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern)
    {
        if (port == nullptr)
        {
            return;
        }
        // The port keeps its own reference, so the caller may dispose of its handle. An empty
        // pixel pattern stands for the plain background colour.
        if (port->backImage != nullptr)
        {
            cairo_surface_destroy(port->backImage);
        }
        port->backImage = backPattern != nullptr && (*backPattern)->image != nullptr
                              ? cairo_surface_reference((*backPattern)->image)
                              : nullptr;
        if (port->backImage == nullptr)
        {
            std::memset(port->backPattern.pat, 0, sizeof port->backPattern.pat);
        }
    }

    void DrawPicture(PicHandle picture, const Rect* destination)
    {
        if (g_port == nullptr || picture == nullptr || *picture == nullptr || IsEmpty(*destination))
        {
            return;
        }
        const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
        // The PNG data begins after the first ten bytes, so a handle of that size or smaller has
        // nothing to decode, and the subtraction below stays positive.
        if (size <= 10)
        {
            return;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(*picture);
        cairo_surface_t* image = DecodePng(bytes + 10, static_cast<std::size_t>(size - 10));
        if (image == nullptr)
        {
            return;
        }
        cairo_t* cr = Begin(g_port);
        cairo_translate(cr, destination->left, destination->top);
        // Stretches the image to the destination: one 32 pixels wide drawn into a width of 64 is
        // scaled by 2.
        cairo_scale(cr,
                    static_cast<double>(destination->right - destination->left) /
                        cairo_image_surface_get_width(image),
                    static_cast<double>(destination->bottom - destination->top) /
                        cairo_image_surface_get_height(image));
        cairo_set_source_surface(cr, image, 0, 0);
        // Must follow the call that sets the source, because the filter belongs to that source
        // pattern. Nearest keeps scaled pixels hard-edged instead of blending them.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
    }

    void KillPicture(PicHandle picture)
    {
        // A picture is a plain memory handle, not one of the blocks made by NewBlock, so it goes
        // back through DisposeHandle.
        DisposeHandle(reinterpret_cast<Handle>(picture));
    }

    void PlotIcon(const Rect* r, Handle icon)
    {
        // An icon is 32 rows of 32 bits, four bytes a row, 128 bytes in all; a smaller handle
        // would be read past its end.
        if (g_port == nullptr || icon == nullptr || *icon == nullptr || GetHandleSize(icon) < 128 ||
            IsEmpty(*r))
        {
            return;
        }
        const auto* bits = reinterpret_cast<const std::uint8_t*>(*icon);
        cairo_t* cr = Begin(g_port);
        SetColor(cr, g_port->fore);
        const double sx = (r->right - r->left) / 32.0;
        const double sy = (r->bottom - r->top) / 32.0;
        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 32; ++x)
            {
                // Pixel x 10, y 2 is in byte 2 * 4 + 1 = 9 under mask 0x20. Clear bits are
                // skipped, so the background shows through.
                if ((bits[y * 4 + x / 8] & (0x80 >> (x % 8))) != 0)
                {
                    cairo_rectangle(cr, r->left + x * sx, r->top + y * sy, sx, sy);
                }
            }
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    void TextFont(SInt16 font)
    {
        if (g_port != nullptr)
        {
            g_port->font = font;
        }
    }

    void TextSize(SInt16 size)
    {
        if (g_port != nullptr)
        {
            // Zero asks for the default size, which is 12 here as in a new port.
            g_port->size = size == 0 ? 12 : size;
        }
    }

    void TextFace(SInt16 face)
    {
        if (g_port != nullptr)
        {
            g_port->face = face;
        }
    }

    void TextMode(SInt16 mode)
    {
        if (g_port != nullptr)
        {
            g_port->textMode = mode;
        }
    }

    SInt16 GetPortTextFont(CGrafPtr port)
    {
        // Without a port, this and the three getters below return the values a new port starts
        // with.
        return port != nullptr ? port->font : SInt16{systemFont};
    }

    SInt16 GetPortTextSize(CGrafPtr port)
    {
        return port != nullptr ? port->size : SInt16{12};
    }

    SInt16 GetPortTextFace(CGrafPtr port)
    {
        return port != nullptr ? port->face : SInt16{normal};
    }

    SInt16 GetPortTextMode(CGrafPtr port)
    {
        return port != nullptr ? port->textMode : SInt16{srcOr};
    }

    void DrawString(ConstStr255Param text)
    {
        if (text != nullptr)
        {
            // The first byte holds the length and the text follows, so at most 255 bytes are drawn
            // and no terminator is needed.
            DrawTextBytes(reinterpret_cast<const char*>(text + 1), text[0]);
        }
    }

    void DrawText(const void* text, SInt16 first, SInt16 count)
    {
        if (text != nullptr && first >= 0 && count > 0)
        {
            // first and count are in bytes, not characters. A range that splits a multi-byte
            // character shows question marks for the pieces.
            DrawTextBytes(static_cast<const char*>(text) + first, static_cast<std::size_t>(count));
        }
    }

    SInt16 StringWidth(ConstStr255Param text)
    {
        // Uses the current port's font settings, or the defaults when there is no port, and does
        // not move the pen.
        return text == nullptr ? 0 : MeasureText(g_port, reinterpret_cast<const char*>(text + 1), text[0]);
    }

    SInt16 TextWidth(const void* text, SInt16 first, SInt16 count)
    {
        if (text == nullptr || first < 0 || count <= 0)
        {
            return 0;
        }
        return MeasureText(g_port, static_cast<const char*>(text) + first, static_cast<std::size_t>(count));
    }

    void GetFontInfo(FontInfo* info)
    {
        GrafPort fallback;
        cairo_t* cr = MeasureContext();
        // Measures a single capital M in the current font, so widMax is that letter's width.
        PangoLayout* layout = TextLayout(cr, g_port != nullptr ? g_port : &fallback, "M");
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        const int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
        info->ascent = static_cast<SInt16>(baseline);
        // Ascent and descent add up to the full line height, with a leading of zero: a height of
        // 14 and a baseline of 11 give 11 and 3.
        info->descent = static_cast<SInt16>(logical.height - baseline);
        info->widMax = static_cast<SInt16>(logical.width);
        info->leading = 0;
        g_object_unref(layout);
        cairo_destroy(cr);
    }

} // extern "C"

namespace CarbonStandIn
{

// The new port is not made current. The caller owns it and must free it with DisposeOffscreenPort.
// The bounds are 16-bit, so neither side may exceed 32767.
CGrafPtr NewOffscreenPort(int width, int height, Point screen)
{
    auto* port = new GrafPort;
    port->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(port->surface);
    // A new ARGB surface is fully transparent, so it is painted to start as opaque white, the
    // port's default background colour.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    port->bounds = {0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
    port->screen = screen;
    const cairo_rectangle_int_t all{0, 0, width, height};
    port->clip = cairo_region_create_rectangle(&all);
    // Registration is what makes GetPortPixMap and the pixel locks accept this port.
    g_livePorts.push_back(port);
    return port;
}

void DisposeOffscreenPort(CGrafPtr port)
{
    if (port == nullptr)
    {
        return;
    }
    if (g_port == port)
    {
        // Drawing calls that follow then find no port and do nothing, instead of using a deleted
        // one.
        g_port = nullptr;
    }
    // Done before the record is deleted, so a pixel map handle kept by a caller no longer matches
    // and is refused.
    g_livePorts.erase(std::remove(g_livePorts.begin(), g_livePorts.end(), port), g_livePorts.end());
    if (port->clip != nullptr)
    {
        cairo_region_destroy(port->clip);
    }
    if (port->backImage != nullptr)
    {
        cairo_surface_destroy(port->backImage);
    }
    cairo_surface_destroy(port->surface);
    delete port;
}

} // namespace CarbonStandIn

// fontconfig keeps the configuration and font sets that Pango loads through it for QuickDraw's
// text until the process ends, on purpose; LeakSanitizer would report them in every program that
// sets text here. Tearing them down at exit instead (cairo's and fontconfig's debug resets) aborts
// the process whenever another part of it still holds a font. Weak, as the Core Text stand-in's
// (platform/coretext/LeakSuppressions.cpp): a program with both keeps whichever the linker meets
// first, so the two lists must stay the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    // Rules are one per line, and leak: matches allocations whose call stack passes through the
    // named module.
    return "leak:libfontconfig.so\n";
}
