#pragma once

// The one plain look in which the stand-in draws its native controls (buttons, pop-ups, text
// fields, menus, tabs, tooltips): cairo shapes and Pango text, in a view's top-down coordinates.
// Internal to the AppKit stand-in.

#include <cairo.h>

#include <functional>
#include <string>

#include "platform/coretext/CoreText.h"
#include "platform/objc/Runtime.h"

class NSView;

namespace AppKitStandIn
{

struct CRGB
{
    double r, g, b;
};

namespace Look
{
constexpr CRGB kText{0.1, 0.1, 0.1};
constexpr CRGB kDisabledText{0.55, 0.55, 0.55};
constexpr CRGB kFace{0.97, 0.97, 0.97};
constexpr CRGB kPressedFace{0.78, 0.80, 0.84};
constexpr CRGB kOnFace{0.86, 0.88, 0.92};
constexpr CRGB kDefaultFace{0.33, 0.55, 0.90};
constexpr CRGB kEdge{0.55, 0.55, 0.55};
constexpr CRGB kDisabledEdge{0.78, 0.78, 0.78};
constexpr CRGB kFocus{0.25, 0.50, 0.95};
constexpr CRGB kHighlight{0.25, 0.45, 0.85};
constexpr CRGB kTooltipFace{1.0, 1.0, 0.82};
constexpr double kFontPixels = 12;
} // namespace Look

// Drawing of a view inside its drawRect:: the cairo context of the current graphics context set
// up so that (0, 0) is the view's top-left corner and y grows downward. Null when nothing draws.
class CControlPainter
{
public:
    explicit CControlPainter(NSView* view);
    ~CControlPainter();
    CControlPainter(const CControlPainter&) = delete;
    CControlPainter& operator=(const CControlPainter&) = delete;

    cairo_t* Get() const { return m_cr; }

private:
    cairo_t* m_cr = nullptr;
    struct CGContextObject* m_context = nullptr;
};

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius, CRGB fill,
                     CRGB edge);
void StrokeRect(cairo_t* cr, double x, double y, double w, double h, CRGB colour, double width);
// The ring of a control that has the keyboard: two pixels of the focus colour along the inside of
// the box, its corners rounded as the control's.
void StrokeFocusRing(cairo_t* cr, double x, double y, double w, double h, double radius);
// Text in one line, vertically centred in the box; align 0 left, 1 centre. `font` may be null
// (the stand-in's default face). Text wider than the box ends in an ellipsis unless `elide` is
// off (text being edited). Returns the width of the text in pixels.
double DrawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, int align,
                CTFontRef font, CRGB colour, bool elide = true);
// Widths are kept: the same text in the same font is measured once.
double MeasureText(const std::string& text, CTFontRef font);
// The byte offset in the text of the caret place nearest to `x` pixels from the text's left edge
// (a character boundary; 0 left of the text, its size right of it).
std::size_t TextIndexAt(const std::string& text, CTFontRef font, double x);
// Text broken into lines at most `w` pixels wide (at words, else anywhere), in the stand-in's face
// (bold when asked), from (x, y) down; and the height it takes.
void DrawWrappedText(cairo_t* cr, const std::string& text, double x, double y, double w, bool bold, CRGB colour);
double WrappedTextHeight(const std::string& text, double w, bool bold);

// A control's pictures kept between frames: one is drawn again only when what it shows (the key,
// which names everything the picture depends on) or its size is new, else copied. The last few
// are kept, so that a control going back and forth (pressed and released, focused and not) finds
// its pictures. Where the view does not lie on whole pixels the picture is drawn each time, so
// that both ways show the same.
class CPictureCache
{
public:
    CPictureCache() = default;
    CPictureCache(const CPictureCache&) = delete;
    CPictureCache& operator=(const CPictureCache&) = delete;
    ~CPictureCache();

    // Draws into the painter's context (top-down, the view's size) through the cache. An opaque
    // picture (one that paints every pixel of its box) is kept without alpha, which copies faster.
    void Draw(cairo_t* cr, double width, double height, const std::string& key,
              const std::function<void(cairo_t*)>& paint, bool opaque = false);

private:
    struct Picture
    {
        std::string key;
        cairo_surface_t* surface = nullptr;
        cairo_pattern_t* pattern = nullptr;
    };
    static constexpr std::size_t kKept = 4;
    Picture m_pictures[kKept]; // the most recently used first
};

// True when the view's class draws through `BuiltIn`, a stand-in control's own drawRect: (not a
// subclass drawing in its own way). Asked for every view of a frame that is wholly dirty: the
// answer for the last class asked is kept, one per control kind.
template <auto BuiltIn>
bool DrawsThrough(const NSObject* view)
{
    thread_local Class asked = nullptr;
    thread_local bool through = false;
    if (view->getClass() != asked)
    {
        static const SEL draw = sel_registerName("drawRect:");
        asked = view->getClass();
        through = class_getMethodImplementation(asked, draw) == objc_imp(BuiltIn);
    }
    return through;
}

// The key part of a colour, a number and a font, for picture keys.
std::string KeyOf(CRGB colour);
std::string KeyOf(CTFontRef font);

} // namespace AppKitStandIn
