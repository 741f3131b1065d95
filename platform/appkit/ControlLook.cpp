#include "platform/appkit/ControlLook.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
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

PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, CTFontRef font)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96);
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
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

} // namespace

CControlPainter::CControlPainter(NSView* view)
{
    NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
    if (graphics == nullptr || graphics->graphicsPort() == nullptr || view == nullptr)
    {
        return;
    }
    m_context = graphics->graphicsPort();
    m_cr = m_context->Begin();
    cairo_save(m_cr);
    if (!view->isFlipped())
    {
        cairo_translate(m_cr, 0, view->bounds().size.height);
        cairo_scale(m_cr, 1, -1);
    }
}

CControlPainter::~CControlPainter()
{
    if (m_cr != nullptr)
    {
        cairo_restore(m_cr);
        m_context->End();
    }
}

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius, CRGB fill, CRGB edge)
{
    x += 0.5;
    y += 0.5;
    w -= 1;
    h -= 1;
    if (w <= 0 || h <= 0)
    {
        return;
    }
    radius = std::min(radius, std::min(w, h) / 2);
    cairo_new_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, edge.r, edge.g, edge.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void StrokeRect(cairo_t* cr, double x, double y, double w, double h, CRGB colour, double width)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, x + width / 2, y + width / 2, w - width, h - width);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

double DrawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, int align,
                CTFontRef font, CRGB colour)
{
    PangoLayout* layout = MakeLayout(cr, text, font);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    const double left = align == 1 ? x + (w - width) / 2 : x;
    cairo_move_to(cr, std::floor(left), std::floor(y + (h - height) / 2));
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return width;
}

double MeasureText(const std::string& text, CTFontRef font)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = MakeLayout(cr, text, font);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return width;
}

} // namespace AppKitStandIn
