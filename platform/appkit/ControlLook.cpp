/*
 * Draws the pieces that controls are made of, with cairo and Pango, and keeps the costly results.
 * A CControlPainter borrows the current graphics context for its lifetime and turns it top-down;
 * the drawing functions work on the cairo context it hands out. One-line text goes through a
 * per-thread layout cache shared by drawing, measuring and caret lookup, while wrapped text is
 * laid out anew at each call. CPictureCache sits above this: it runs a control's paint function
 * into an image surface and copies that image while key, size and format stay the same.
 */
#include "platform/appkit/ControlLook.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

#include "platform/appkit/NSView.h"
#include "platform/coregraphics/CGObjects.h"
#include "platform/coretext/CoreTextObjects.h"

namespace AppKitStandIn
{

namespace
{

// Text layouts are kept: making one (and finding its font) costs more than drawing it. One set
// per thread, as Pango's default font map is; bounded, since texts change.
class CLayouts
{
public:
    CLayouts()
    {
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(m_context, 96);
        // The font settings of the image surfaces that windows and pictures draw into.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(surface, options);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        cairo_surface_destroy(surface);
    }
    ~CLayouts()
    {
        Clear();
        g_object_unref(m_context);
    }
    CLayouts(const CLayouts&) = delete;
    CLayouts& operator=(const CLayouts&) = delete;

    // The layout of the text in the font, ellipsized at the end to `elideWidth` pixels when that
    // is above 0. Owned by the cache: valid until the next call.
    PangoLayout* Get(const std::string& text, CTFontRef font, int elideWidth)
    {
        // The key joins font, ellipsis width and text, the text last because it may itself hold
        // line breaks. A null font and one without a description both give "-", matching the
        // fallback face they share below.
        std::string key = KeyOf(font);
        key += '\n';
        key += std::to_string(elideWidth);
        key += '\n';
        key += text;
        if (auto it = m_layouts.find(key); it != m_layouts.end())
        {
            return it->second;
        }
        // At 512 entries the whole set is dropped, which frees layouts handed out earlier; callers
        // therefore finish with one layout before asking for another.
        if (m_layouts.size() >= 512)
        {
            Clear();
        }
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* description = nullptr;
        if (font != nullptr && font->description != nullptr)
        {
            description = pango_font_description_copy(font->description);
        }
        else
        {
            description = pango_font_description_from_string("DejaVu Sans");
            pango_font_description_set_absolute_size(description, Look::kFontPixels * PANGO_SCALE);
        }
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        // Line breaks in the text do not start a new line, which keeps the layout one line high.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        if (elideWidth > 0)
        {
            pango_layout_set_width(layout, elideWidth * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        m_layouts.emplace(std::move(key), layout);
        return layout;
    }

    // A layout of the text in the stand-in's face (bold when asked) broken into lines of at most
    // `width` pixels; the caller's (g_object_unref).
    PangoLayout* Wrapped(const std::string& text, int width, bool bold)
    {
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(description, Look::kFontPixels * PANGO_SCALE);
        if (bold)
            pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        // Pango takes a negative width as no limit at all, so a width of zero or less is brought
        // to 1 pixel and the text still wraps.
        pango_layout_set_width(layout, std::max(1, width) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        return layout;
    }

private:
    void Clear()
    {
        for (auto& [key, layout] : m_layouts)
        {
            g_object_unref(layout);
        }
        m_layouts.clear();
    }

    PangoContext* m_context;
    std::unordered_map<std::string, PangoLayout*> m_layouts;
};

CLayouts& Layouts()
{
    thread_local CLayouts layouts;
    return layouts;
}

} // namespace

CControlPainter::CControlPainter(NSView* view)
{
    NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
    // With no context or view m_cr stays null, which Get passes on to the caller and the
    // destructor reads as nothing to undo.
    if (graphics == nullptr || graphics->graphicsPort() == nullptr || view == nullptr)
    {
        return;
    }
    m_context = graphics->graphicsPort();
    m_cr = m_context->Begin();
    cairo_save(m_cr);
    if (!view->isFlipped())
    {
        // Maps y to height - y: in a view 20 high, 0 goes to 20 and 5 to 15. The translation has
        // to come before the scale, which would turn its direction round.
        cairo_translate(m_cr, 0, view->bounds().size.height);
        cairo_scale(m_cr, 1, -1);
    }
}

CControlPainter::~CControlPainter()
{
    if (m_cr != nullptr)
    {
        // Undoes the save and the flip before End closes what Begin opened, so that the two pairs
        // nest.
        cairo_restore(m_cr);
        m_context->End();
    }
}

namespace
{

// The outline of a box with rounded corners as the current path (a radius past half a side is
// brought to it).
void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // A box 40 by 10 with radius 8 gets radius 5, so its short sides become half circles instead
    // of arcs that overlap.
    radius = std::min(radius, std::min(w, h) / 2);
    cairo_new_path(cr);
    // Angles grow clockwise because y points down: the arcs run from the top right corner round to
    // the top left, and cairo joins each to the next with a straight side.
    cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

} // namespace

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius, CRGB fill, CRGB edge)
{
    // Half a pixel in, the one-pixel edge covers whole pixels instead of blurring over two: a box
    // from 0 to 20 has its path from 0.5 to 19.5 and its edge on 0 to 1 and 19 to 20.
    x += 0.5;
    y += 0.5;
    w -= 1;
    h -= 1;
    if (w <= 0 || h <= 0)
    {
        return;
    }
    RoundedRectPath(cr, x, y, w, h, radius);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, edge.r, edge.g, edge.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void StrokeFocusRing(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // Two pixels wide, inside the box: the control's own redraw covers it.
    x += 1;
    y += 1;
    w -= 2;
    h -= 2;
    if (w <= 0 || h <= 0)
    {
        return;
    }
    RoundedRectPath(cr, x, y, w, h, radius);
    cairo_set_source_rgb(cr, Look::kFocus.r, Look::kFocus.g, Look::kFocus.b);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void StrokeRect(cairo_t* cr, double x, double y, double w, double h, CRGB colour, double width)
{
    cairo_new_path(cr);
    // The path lies half a line width in, so that the stroke's outer side meets the box: width 2
    // on a box from 0 to 20 runs the path from 1 to 19.
    cairo_rectangle(cr, x + width / 2, y + width / 2, w - width, h - width);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

double DrawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, int align,
                CTFontRef font, CRGB colour, bool elide)
{
    PangoLayout* layout = Layouts().Get(text, font, 0);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // The box must be at least 1 wide, since the cast below would otherwise give 0, which Get
    // takes as no ellipsis. The second lookup may free the first layout, which is not used again.
    if (elide && width > w && w >= 1)
    {
        // Too long for its box: the end gives way to an ellipsis rather than both ends being cut.
        layout = Layouts().Get(text, font, static_cast<int>(w));
        pango_layout_get_pixel_size(layout, &width, &height);
    }
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    const double left = align == 1 ? x + (w - width) / 2 : x;
    // Text starts on whole pixels: 41 pixels centred in a box of 100 at 0 would start at 29.5 and
    // is moved to 29.
    cairo_move_to(cr, std::floor(left), std::floor(y + (h - height) / 2));
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    return width;
}

std::string KeyOf(CRGB colour)
{
    // Two characters a channel, 12 bits: finer than the 8 bits the pixels keep.
    std::string key;
    for (double channel : {colour.r, colour.g, colour.b})
    {
        // A channel of 0.55 gives 2252, split into 35 and 12 and stored as 'S' and '<'. Both parts
        // stay below 64, so the characters are printable, and the fixed length needs no separator.
        const long value = std::lround(std::clamp(channel, 0.0, 1.0) * 4095);
        key += static_cast<char>('0' + (value >> 6));
        key += static_cast<char>('0' + (value & 63));
    }
    return key;
}

std::string KeyOf(CTFontRef font)
{
    if (font == nullptr || font->description == nullptr)
    {
        return "-";
    }
    char* name = pango_font_description_to_string(font->description);
    std::string key = name != nullptr ? name : "";
    g_free(name);
    return key;
}

CPictureCache::~CPictureCache()
{
    for (Picture& picture : m_pictures)
    {
        if (picture.pattern != nullptr)
        {
            cairo_pattern_destroy(picture.pattern);
        }
        if (picture.surface != nullptr)
        {
            cairo_surface_destroy(picture.surface);
        }
    }
}

void CPictureCache::Draw(cairo_t* cr, double width, double height, const std::string& key,
                         const std::function<void(cairo_t*)>& paint, bool opaque)
{
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const int w = static_cast<int>(std::ceil(width));
    const int h = static_cast<int>(std::ceil(height));
    // The comparisons are exact: a scale, a flip, an offset of 10.5 or a width of 20.4 (w is then
    // 21) leads to direct painting. So does an empty box, which keeps surfaces of size 0 from
    // being made.
    const bool whole = matrix.xx == 1 && matrix.yy == 1 && matrix.xy == 0 && matrix.yx == 0 &&
                       matrix.x0 == std::floor(matrix.x0) && matrix.y0 == std::floor(matrix.y0) && w == width &&
                       h == height && w > 0 && h > 0;
    if (!whole)
    {
        paint(cr);
        return;
    }
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    const auto fits = [&](const Picture& picture)
    {
        return picture.surface != nullptr && picture.key == key && cairo_image_surface_get_width(picture.surface) == w &&
               cairo_image_surface_get_height(picture.surface) == h &&
               cairo_image_surface_get_format(picture.surface) == format;
    };
    std::size_t found = 0;
    while (found < kKept && !fits(m_pictures[found]))
    {
        ++found;
    }
    if (found == kKept)
    {
        // A new picture in place of the one used longest ago.
        found = kKept - 1;
        Picture& picture = m_pictures[found];
        if (picture.pattern != nullptr)
        {
            cairo_pattern_destroy(picture.pattern);
        }
        if (picture.surface != nullptr)
        {
            cairo_surface_destroy(picture.surface);
        }
        picture.surface = cairo_image_surface_create(format, w, h);
        cairo_t* pictureContext = cairo_create(picture.surface);
        // The same font settings as the window's, so that text looks as drawn straight there.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_get_font_options(cr, options);
        cairo_set_font_options(pictureContext, options);
        cairo_font_options_destroy(options);
        paint(pictureContext);
        cairo_destroy(pictureContext);
        cairo_surface_flush(picture.surface);
        picture.pattern = cairo_pattern_create_for_surface(picture.surface);
        picture.key = key;
    }
    // Moves the picture to the front and shifts those before it back by one: A B C D with found 2
    // becomes C A B D. This order is what makes the last slot the one to replace.
    std::rotate(m_pictures, m_pictures + found, m_pictures + found + 1);
    cairo_set_source(cr, m_pictures[0].pattern);
    cairo_paint(cr);
}

double WrappedTextHeight(const std::string& text, double w, bool bold)
{
    PangoLayout* layout = Layouts().Wrapped(text, static_cast<int>(w), bold);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // Pango gives even an empty text the height of a line; here it takes none.
    return text.empty() ? 0.0 : height;
}

void DrawWrappedText(cairo_t* cr, const std::string& text, double x, double y, double w, bool bold, CRGB colour)
{
    // Laid out as in WrappedTextHeight, so equal text, width and weight take the height measured
    // there. Nothing is clipped.
    PangoLayout* layout = Layouts().Wrapped(text, static_cast<int>(w), bold);
    cairo_move_to(cr, std::floor(x), std::floor(y));
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

double MeasureText(const std::string& text, CTFontRef font)
{
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(Layouts().Get(text, font, 0), &width, &height);
    return width;
}

std::size_t TextIndexAt(const std::string& text, CTFontRef font, double x)
{
    if (text.empty() || x <= 0)
    {
        return 0;
    }
    PangoLayout* layout = Layouts().Get(text, font, 0);
    int index = 0;
    int trailing = 0;
    // Pango counts 1024 units to a pixel, so x = 10 is passed as 10240. It sets index to the start
    // byte of the character hit, and trailing to 0 in its first half, else to the number of
    // characters to step over.
    pango_layout_xy_to_index(layout, static_cast<int>(std::lround(x * PANGO_SCALE)), 0, &index, &trailing);
    std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), text.size());
    // Past the middle of a character: the boundary after it.
    for (; trailing > 0 && at < text.size(); --trailing)
    {
        ++at;
        // Skips UTF-8 continuation bytes, whose top bits are 10, so that a step ends on a
        // character boundary: for the bytes C3 A9 at 0, trailing 1 moves from 0 to 2.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        {
            ++at;
        }
    }
    return at;
}

} // namespace AppKitStandIn
