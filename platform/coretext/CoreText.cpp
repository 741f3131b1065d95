/*
 * Makes fonts, attributed strings and single lines of text on top of Pango and cairo. A font
 * becomes a Pango description plus a text key, and an attributed string copies its text and takes
 * font, colour and underline from the dictionary. A line looks up its shaped text by font key,
 * underline and text in the calling thread's cache and lays it out on a miss. Colour stays on the
 * line, so lines that differ in nothing else share one layout. Measuring reads the layout on the
 * measuring context, while drawing uses another on a drawing context, or a temporary one when the
 * cache declines the target.
 */
#include <pango/pangocairo.h>

#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/corefoundation/CFNumber.h"
#include "platform/coregraphics/CGObjects.h"
#include "platform/coretext/CoreTextObjects.h"
#include "platform/coretext/ShapedTexts.h"

namespace
{

constexpr double kPixelsPerInch = 96.0;

CFStringRef MakeKey(const char* name) { return CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8); }

// Hinting off so that measuring and drawing agree on every surface and machine.
void SetFontOptions(PangoContext* context, bool antialias)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(context, options);
    // Pango scales points by resolution / 72, so 12 points become 12 * 96 / 72 = 16 units.
    pango_cairo_context_set_resolution(context, kPixelsPerInch);
    // The context keeps its own copy of the options.
    cairo_font_options_destroy(options);
}

// The context lines are laid out on; one per thread, as Pango's font maps are.
PangoContext* MeasuringContext()
{
    struct Holder
    {
        Holder()
        {
            context = pango_font_map_create_context(pango_cairo_font_map_get_default());
            SetFontOptions(context, true);
        }
        ~Holder() { g_object_unref(context); }
        PangoContext* context;
    };
    // Released when the thread ends. Layouts hold their own reference to the context, so those
    // still cached do not depend on which thread-local object goes first.
    static thread_local Holder holder;
    return holder.context;
}

} // namespace

namespace CTStandIn
{

CShapedTexts& CShapedTexts::OfThisThread()
{
    static thread_local CShapedTexts texts;
    return texts;
}

PangoContext* CShapedTexts::DrawingContext(cairo_t* cr, bool antialias)
{
    // A reference to the slot, so the context made below stays in the cache object, whose
    // destructor releases it.
    PangoContext*& context = m_drawing[antialias ? 1 : 0];
    if (context == nullptr)
    {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // The surface's options are taken from the first cr. Later calls skip this, which holds
        // because DrawingLayout checks with SameTarget before it comes here.
        pango_cairo_update_context(cr, context);
        SetFontOptions(context, antialias);
    }
    return context;
}

} // namespace CTStandIn

namespace
{

using CTStandIn::CShapedText;
using CTStandIn::CShapedTexts;

// The shaped text of a line: the text, the face (by its description) and the underline.
std::string ShapedTextKey(const CFAttributedStringObject& string)
{
    // An underlined "Hi" in "Sans 12" gives "Sans 12", then U between two 0x1f separators, then
    // "Hi". Without a font the first part is empty. Whatever else changes the layout has to go
    // into this key, or different lines would share one.
    std::string key = string.font != nullptr ? string.font->key : std::string();
    key += string.underline ? "\x1fU\x1f" : "\x1f-\x1f";
    key += string.text;
    return key;
}

CTFontObject* MakeFont(const char* family, CGFloat size, CTFontSymbolicTraits traits)
{
    auto* font = new CTFontObject;
    font->size = size > 0 ? size : 12.0;
    // Other trait bits are dropped, so the traits reported later are those the description really
    // carries.
    font->traits = traits & (kCTFontItalicTrait | kCTFontBoldTrait);
    font->description = pango_font_description_new();
    pango_font_description_set_family(font->description, family);
    // Pango wants whole 1/1024 points and the cast truncates, hence the half: 10.7 points is
    // 10956.8 and becomes 10957.
    pango_font_description_set_size(font->description, static_cast<gint>(font->size * PANGO_SCALE + 0.5));
    pango_font_description_set_weight(font->description,
                                      (font->traits & kCTFontBoldTrait) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font->description,
                                     (font->traits & kCTFontItalicTrait) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->family = family;
    // Built from the family as asked, so two names that resolve to the same face still have
    // separate keys.
    char* key = pango_font_description_to_string(font->description);
    font->key = key;
    g_free(key);
    // Loading the font shows which family was really chosen; if it fails, the requested name
    // stays.
    PangoFont* loaded = pango_context_load_font(MeasuringContext(), font->description);
    if (loaded != nullptr)
    {
        PangoFontDescription* actual = pango_font_describe(loaded);
        if (const char* name = pango_font_description_get_family(actual))
            font->family = name;
        pango_font_description_free(actual);
        g_object_unref(loaded);
    }
    return font;
}

// The pointer is borrowed from the string, so the callers copy the text before they return.
const char* Utf8Of(CFStringRef string) { return string != nullptr ? CFStringGetCStringPtr(string, kCFStringEncodingUTF8) : nullptr; }

} // namespace

CTFontObject::~CTFontObject()
{
    if (description != nullptr)
        pango_font_description_free(description);
}

// Gives back the reference CFAttributedStringCreate took on the font.
CFAttributedStringObject::~CFAttributedStringObject()
{
    if (font != nullptr)
        CFRelease(font);
}

extern "C"
{

    // These keys are made during static initialisation, so initialisers in other source files
    // cannot rely on them being set yet.
    const CFStringRef kCTFontAttributeName = MakeKey("NSFont");
    const CFStringRef kCTForegroundColorAttributeName = MakeKey("CTForegroundColor");
    const CFStringRef kCTUnderlineStyleAttributeName = MakeKey("NSUnderline");

    CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform*)
    {
        const char* family = Utf8Of(name);
        return family != nullptr ? MakeFont(family, size, 0) : nullptr;
    }

    CTFontRef CTFontCreateCopyWithSymbolicTraits(CTFontRef font, CGFloat size, const CGAffineTransform*,
                                                 CTFontSymbolicTraits value, CTFontSymbolicTraits mask)
    {
        if (font == nullptr)
            return nullptr;
        // The family as asked, not the resolved one, so the copy repeats the original request with
        // new traits.
        const char* family = pango_font_description_get_family(font->description);
        // Bits outside the mask survive: bold (2) with value and mask both italic (1) gives (2 &
        // ~1) | (1 & 1) = 3, bold italic.
        return MakeFont(family != nullptr ? family : "", size > 0 ? size : font->size,
                        (font->traits & ~mask) | (value & mask));
    }

    CTFontRef CTFontCreateUIFontForLanguage(CTFontUIFontType type, CGFloat size, CFStringRef)
    {
        if (type != kCTFontSystemFontType)
            return nullptr;
        // The default of 13 must be applied here, since MakeFont would turn a size of 0 into 12.
        return MakeFont("Sans", size > 0 ? size : 13.0, 0);
    }

    CFStringRef CTFontCopyFamilyName(CTFontRef font)
    {
        return font != nullptr ? CFStringCreateWithCString(nullptr, font->family.c_str(), kCFStringEncodingUTF8)
                               : nullptr;
    }

    CGFloat CTFontGetSize(CTFontRef font) { return font != nullptr ? font->size : 0; }
    CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font) { return font != nullptr ? font->traits : 0; }

    CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef string, CFDictionaryRef attributes)
    {
        const char* text = Utf8Of(string);
        if (text == nullptr)
            return nullptr;
        auto* result = new CFAttributedStringObject;
        result->text = text;
        // A missing attribute leaves the object's default: no font, opaque black, no underline.
        if (attributes != nullptr)
        {
            if (auto font = static_cast<CTFontRef>(CFDictionaryGetValue(attributes, kCTFontAttributeName)))
            {
                // The string may outlive the dictionary, so it holds its own reference.
                CFRetain(font);
                result->font = font;
            }
            if (auto color = static_cast<const CGColorObject*>(CFDictionaryGetValue(attributes, kCTForegroundColorAttributeName)))
                std::memcpy(result->color, color->rgba, sizeof result->color);
            if (auto underline = static_cast<CFNumberRef>(CFDictionaryGetValue(attributes, kCTUnderlineStyleAttributeName)))
            {
                int style = 0;
                CFNumberGetValue(underline, kCFNumberIntType, &style);
                // Any style but none sets the flag, and the line then gets a single underline.
                result->underline = style != kCTUnderlineStyleNone;
            }
        }
        return result;
    }

    CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string)
    {
        if (string == nullptr)
            return nullptr;
        auto* line = new CTLineObject;
        std::memcpy(line->color, string->color, sizeof line->color);
        CShapedTexts& texts = CShapedTexts::OfThisThread();
        const std::string key = ShapedTextKey(*string);
        line->shaped = texts.Find(key);
        if (line->shaped != nullptr)
            return line;
        line->shaped = std::make_shared<CShapedText>();
        PangoLayout* layout = pango_layout_new(MeasuringContext());
        // Handed over at once: the shaped text's destructor releases the layout.
        line->shaped->measuring = layout;
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, string->text.c_str(), static_cast<int>(string->text.size()));
        if (string->font != nullptr)
        {
            pango_layout_set_font_description(layout, string->font->description);
        }
        else
        {
            // Without a font the line measures and draws in the default face at 12 points.
            PangoFontDescription* fallback = pango_font_description_from_string("Sans 12");
            pango_layout_set_font_description(layout, fallback);
            pango_font_description_free(fallback);
        }
        if (string->underline)
        {
            PangoAttrList* list = pango_attr_list_new();
            // The list takes over the attribute, and the layout takes its own reference to the
            // list, so only the list is released here.
            pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, list);
            pango_attr_list_unref(list);
        }
        // Added once fully set up. This also records the cache as owner, without which
        // DrawingLayout would refuse the text.
        texts.Add(key, line->shaped);
        return line;
    }

    double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading)
    {
        PangoRectangle logical{0, 0, 0, 0};
        if (line != nullptr)
            pango_layout_line_get_extents(pango_layout_get_line_readonly(line->shaped->measuring, 0), nullptr, &logical);
        // Pango's y runs down from the baseline, so the top is negative: y -12288 and height 16384
        // give ascent 12 and descent 16384 - 12288 = 4096, or 4. A null line measures 0
        // throughout.
        if (ascent != nullptr)
            *ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
        if (descent != nullptr)
            *descent = static_cast<double>(logical.height + logical.y) / PANGO_SCALE;
        if (leading != nullptr)
            *leading = 0;
        return static_cast<double>(logical.width) / PANGO_SCALE;
    }

    CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef)
    {
        if (line == nullptr)
            return CGRectMake(0, 0, 0, 0);
        PangoRectangle ink{0, 0, 0, 0};
        pango_layout_line_get_extents(pango_layout_get_line_readonly(line->shaped->measuring, 0), &ink, nullptr);
        // The rectangle starts at its lower edge, y upwards: ink y -10240 with height 12288 ends
        // 2048 below the baseline, giving y -2 and height 12.
        return CGRectMake(static_cast<double>(ink.x) / PANGO_SCALE,
                          -static_cast<double>(ink.y + ink.height) / PANGO_SCALE,
                          static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE);
    }

    void CTLineDraw(CTLineRef line, CGContextRef context)
    {
        if (line == nullptr || context == nullptr)
            return;
        cairo_t* cr = context->Begin();
        cairo_save(cr);
        // Cairo applies the last transformation first: a glyph point is flipped, goes through the
        // text matrix, and is then moved to the text position. Reordering these calls would move
        // or mirror the text.
        cairo_translate(cr, context->textPosition.x, context->textPosition.y);
        const CGAffineTransform& t = context->state.textMatrix;
        cairo_matrix_t textMatrix;
        cairo_matrix_init(&textMatrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &textMatrix);
        cairo_scale(cr, 1, -1); // text space is bottom-up, Pango's glyphs top-down
        cairo_set_source_rgba(cr, line->color[0], line->color[1], line->color[2], line->color[3] * context->state.alpha);
        PangoLayout* measuring = line->shaped->measuring;
        cairo_move_to(cr, 0, 0);
        // Asked after the transformations, because the cache reads the matrix from cr. With a
        // plain text matrix, a bottom-up context (yy -1) and the flip give yy 1, which is
        // accepted; a context scaled by 2 gets null.
        if (PangoLayout* kept = CShapedTexts::OfThisThread().DrawingLayout(*line->shaped, cr, context->state.antialias))
        {
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(kept, 0));
        }
        else
        {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            SetFontOptions(pango_layout_get_context(layout), context->state.antialias);
            // The layout must be told that its context's options changed after it was created.
            pango_layout_context_changed(layout);
            pango_layout_set_single_paragraph_mode(layout, TRUE);
            pango_layout_set_text(layout, pango_layout_get_text(measuring), -1);
            pango_layout_set_font_description(layout, pango_layout_get_font_description(measuring));
            pango_layout_set_attributes(layout, pango_layout_get_attributes(measuring));
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
            g_object_unref(layout);
        }
        cairo_restore(cr);
        context->End();
        // The advance comes from the measuring layout, so following text starts where the measured
        // width says, whichever layout was drawn.
        context->textPosition.x += CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
    }

} // extern "C"
