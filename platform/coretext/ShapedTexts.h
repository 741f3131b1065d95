#pragma once

// The CoreText stand-in's cache of shaped texts: what a thread laid out most recently, kept for
// the lines that measure and draw the same text again. Internal to the stand-in (and its test
// library, which reads how much the cache holds).

#include <pango/pangocairo.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace CTStandIn
{

// The most shaped texts a thread keeps.
inline constexpr std::size_t kCachedLayoutLimit = 512;

// A layout on one of the thread's drawing contexts is laid out the way a layout made for the
// drawing cairo context would be, as long as that context's target gives the same font options
// and its transformation neither scales nor turns: then the one the thread made the first time
// is drawn again instead of shaping the text anew.
struct CShapedText
{
    CShapedText() = default;
    CShapedText(const CShapedText&) = delete;
    CShapedText& operator=(const CShapedText&) = delete;
    ~CShapedText()
    {
        for (PangoLayout* layout : {measuring, drawing[0], drawing[1]})
            if (layout != nullptr)
                g_object_unref(layout);
    }
    PangoLayout* measuring = nullptr; // on the measuring context
    PangoLayout* drawing[2] = {nullptr, nullptr}; // without and with antialiasing
    const void* owner = nullptr;                  // the cache of the thread that made it
};

// The shaped texts a thread made most recently, the most recently used first; at most
// kCachedLayoutLimit of them, so that texts that keep changing (a meter's reading) cost the same
// memory however long the window runs. Lines hold their shaped text; an entry that leaves the
// cache lives on in the lines that still use it.
class CShapedTexts
{
public:
    CShapedTexts() = default;
    CShapedTexts(const CShapedTexts&) = delete;
    CShapedTexts& operator=(const CShapedTexts&) = delete;
    ~CShapedTexts()
    {
        m_index.clear();
        m_order.clear();
        for (PangoContext* context : m_drawing)
            if (context != nullptr)
                g_object_unref(context);
        for (cairo_font_options_t* options : {m_surfaceOptions, m_targetOptions})
            if (options != nullptr)
                cairo_font_options_destroy(options);
    }

    // The cache of the calling thread, made the first time it asks.
    static CShapedTexts& OfThisThread();

    std::shared_ptr<CShapedText> Find(const std::string& key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->second;
    }

    void Add(const std::string& key, const std::shared_ptr<CShapedText>& text)
    {
        text->owner = this;
        m_order.emplace_front(key, text);
        m_index[key] = m_order.begin();
        while (m_order.size() > kCachedLayoutLimit)
        {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

    std::size_t GetCount() const { return m_order.size(); }

    // The layout of the text on this thread's drawing context for the antialiasing, made the
    // first time; null when `cr` draws where a layout made for it could be laid out otherwise.
    PangoLayout* DrawingLayout(CShapedText& text, cairo_t* cr, bool antialias)
    {
        if (text.owner != this || !SameTarget(cr))
            return nullptr;
        PangoLayout*& layout = text.drawing[antialias ? 1 : 0];
        if (layout == nullptr)
        {
            layout = pango_layout_new(DrawingContext(cr, antialias));
            pango_layout_set_single_paragraph_mode(layout, TRUE);
            pango_layout_set_text(layout, pango_layout_get_text(text.measuring), -1);
            pango_layout_set_font_description(layout, pango_layout_get_font_description(text.measuring));
            pango_layout_set_attributes(layout, pango_layout_get_attributes(text.measuring));
        }
        return layout;
    }

private:
    // The target's font options are those the drawing contexts were made for, and the
    // transformation only moves (it may flip, as a top-down view's does).
    bool SameTarget(cairo_t* cr)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        if (matrix.xx != 1.0 || matrix.yx != 0.0 || matrix.xy != 0.0 || matrix.yy != 1.0)
            return false;
        if (m_targetOptions == nullptr)
            m_targetOptions = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), m_targetOptions);
        if (m_surfaceOptions == nullptr)
        {
            m_surfaceOptions = cairo_font_options_copy(m_targetOptions);
            return true;
        }
        return cairo_font_options_equal(m_surfaceOptions, m_targetOptions);
    }

    PangoContext* DrawingContext(cairo_t* cr, bool antialias);

    std::list<std::pair<std::string, std::shared_ptr<CShapedText>>> m_order;
    std::unordered_map<std::string, decltype(m_order)::iterator> m_index;
    PangoContext* m_drawing[2] = {nullptr, nullptr};
    cairo_font_options_t* m_surfaceOptions = nullptr; // the targets' the drawing contexts were made for
    cairo_font_options_t* m_targetOptions = nullptr;  // scratch
};

} // namespace CTStandIn
