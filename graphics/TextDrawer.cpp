/*
 * Measures, fits and draws one observed text. A change of text, font or format calls Invalidate
 * and then UpdateSize, because each can alter the measured size; colours, transparency and fit
 * mode only call Invalidate. Drawing and measuring both read the text through GetText, which
 * limits its length, and a single-line text then passes through FitText on its way to the surface.
 */
#include "graphics/TextDrawer.h"

#include <cstring>
#include <string>
#include <vector>

#include "datamodel/CaptureObject.h"
#include "graphics/AbbreviateName.h"
#include "graphics/DrawSurface.h"
#include "graphics/Font.h"

namespace Velto::Graphics
{

using Velto::Core::CCharString;

namespace
{

constexpr const char* kEllipsis = "...";

int WidthOf(IDrawSurface& surface, const std::string& text)
{
    return surface.GetTextSize(text.c_str()).GetWidth();
}

// The largest n in [low, high] for which fits(n) holds, assuming that a shorter candidate never
// measures wider; low when none does. One measurement per halving instead of one per character.
template <class Fits> int LargestFitting(int low, int high, Fits fits)
{
    while (low < high)
    {
        // Rounding up makes the loop end. With low 3 and high 4 the middle is 4, so either branch
        // closes the range; rounding down would give 3, and a fit would leave low at 3 forever.
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    // The starting low is never tested, so callers pass one whose result is acceptable even when
    // it is too wide.
    return low;
}

} // namespace

CCharString FitText(const char* text, int mode, int width, IDrawSurface& surface)
{
    const std::string full = text != nullptr ? text : "";
    if (mode < CTextDrawer::kFitTruncate || mode > CTextDrawer::kFitAbbreviate ||
        WidthOf(surface, full) <= width)
        return CCharString(full.c_str());

    if (mode == CTextDrawer::kFitAbbreviate)
    {
        const int length = static_cast<int>(full.size());
        auto abbreviation = [&full](int max) { return AbbreviateName(full.c_str(), max, nullptr, true); };
        // The full text is already known to be too wide, so the search stops one short of its
        // length. For 10 bytes it covers 0 to 9 and tries 5 first.
        const int best = LargestFitting(
            0, length - 1,
            [&](int max) { return surface.GetTextSize(abbreviation(max).GetString()).GetWidth() <= width; });
        return abbreviation(best);
    }

    // Prefixes end on character boundaries only: a cut inside a UTF-8 sequence would make the
    // whole label invalid, and the surface draws nothing for invalid text.
    std::vector<std::size_t> ends;
    // Collects the byte offset at which each character starts, so ends[n] is the length of a
    // prefix of n characters. For the bytes 61 C3 A9 62 the offsets are 0, 1 and 3, which makes
    // the longest candidate three bytes; the whole text is left out because it did not fit.
    for (std::size_t i = 0; i < full.size(); ++i)
    {
        // Bytes of the form 10xxxxxx continue a character, and no prefix may end in front of one.
        if ((static_cast<unsigned char>(full[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    }
    const std::string suffix = mode == CTextDrawer::kFitEllipsis ? kEllipsis : "";
    auto candidate = [&](int characters)
    { return full.substr(0, ends[static_cast<std::size_t>(characters)]) + suffix; };
    // The suffix is measured together with the prefix, so the room it takes is already counted.
    const int best =
        LargestFitting(0, static_cast<int>(ends.size()) - 1,
                       [&](int characters) { return WidthOf(surface, candidate(characters)) <= width; });
    return CCharString(candidate(best).c_str());
}

// The font clone must exist before UpdateSize measures with it. Both automatic axes start on, so
// the box takes the text's size at once.
CTextDrawer::CTextDrawer(const Velto::Core::TIConstValue<const char*>& text)
    : m_text(text), m_font(GetDefaultFont().Clone()), m_textChanged(this, &CTextDrawer::OnTextChanged)
{
    m_text.GetValueChangedEvent().AddListener(&m_textChanged);
    UpdateSize();
}

CTextDrawer::~CTextDrawer()
{
    // The text outlives the drawer, so a listener left attached would be called after its drawer
    // is gone.
    m_text.GetValueChangedEvent().DetachListener(&m_textChanged);
    delete m_font;
}

// The result points either at the text's own characters or into m_cut, which the next call for an
// overlong text overwrites. Use it at once and don't keep it.
const char* CTextDrawer::GetText() const
{
    const char* text = m_text.GetValue();
    if (text == nullptr)
        return "";
    // Looking one byte past the limit is enough to tell that a text is too long, without walking
    // through megabytes.
    std::size_t length = strnlen(text, kMaxLaidOutBytes + 1);
    if (length <= kMaxLaidOutBytes)
        return text;
    // Cut before a character's continuation bytes, so that what is laid out stays valid text.
    length = kMaxLaidOutBytes;
    // If the byte at offset 65536 is the second of a two-byte character, length drops to 65535 and
    // the whole character is left out.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    m_cut.assign(text, length);
    return m_cut.c_str();
}

void CTextDrawer::SetFont(const IFont& font)
{
    // Clone before deleting: the argument may be the drawer's own font, obtained from GetFont.
    IFont* clone = font.Clone();
    delete m_font;
    m_font = clone;
    Invalidate();
    UpdateSize();
}

void CTextDrawer::SetTextFormat(const CTextFormat& format)
{
    m_format = format;
    Invalidate();
    UpdateSize();
}

void CTextDrawer::SetTextColor(const CColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    Invalidate();
}

void CTextDrawer::SetBackgroundColor(const CColor& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    Invalidate();
}

void CTextDrawer::SetTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    Invalidate();
}

void CTextDrawer::SetFitMode(int mode)
{
    if (mode == m_fitMode)
        return;
    m_fitMode = mode;
    Invalidate();
}

void CTextDrawer::SetAutoSize(bool automatic)
{
    if (m_autoWidth == automatic && m_autoHeight == automatic)
        return;
    m_autoWidth = automatic;
    m_autoHeight = automatic;
    // With both axes off this does nothing, and the box keeps its last size.
    UpdateSize();
}

void CTextDrawer::SetAutoSizeXY(bool width, bool height)
{
    if (m_autoWidth == width && m_autoHeight == height)
        return;
    m_autoWidth = width;
    m_autoHeight = height;
    UpdateSize();
}

C2DSize CTextDrawer::MeasureText(int maxWidth, IDrawSurface* surface) const
{
    return Graphics::MeasureText(GetText(), m_format, maxWidth, m_font, surface);
}

void CTextDrawer::OnTextChanged()
{
    Invalidate();
    UpdateSize();
}

void CTextDrawer::UpdateSize()
{
    if (!m_autoWidth && !m_autoHeight)
        return;
    const C2DSize current = GetSize();
    // A fixed width limits the measurement, so only the height follows the text. With width 120
    // fixed and a text that measures 90 by 30, the box becomes 120 by 30.
    C2DSize measured = MeasureText(m_autoWidth ? 0 : current.GetWidth());
    if (!m_autoHeight)
        measured.SetHeight(current.GetHeight());
    if (!m_autoWidth)
        measured.SetWidth(current.GetWidth());
    SetSize(measured);
}

void CTextDrawer::Draw(IDrawSurface& surface, const ISimple2DRegion*)
{
    surface.SaveState();
    surface.SetColor(m_textColor);
    surface.SetTransparentBackground(m_transparent);
    // The font has to be set before FitText runs, since that measures in the surface's current
    // font.
    surface.SetFont(*m_font);
    const C2DRectangle box = GetBoundsRect();
    if (!m_transparent)
    {
        surface.SetFillColor(m_backgroundColor);
        surface.FillRectangle(box);
    }
    // A multi-line box is cut by whole lines where the surface lays them out (the last one shown
    // ending in "..."); fitting the whole text to one line's width would leave one line of it.
    if ((m_format.m_flags & CTextFormat::kSingleLine) == 0)
    {
        surface.DrawText(GetText(), box, m_format);
    }
    else
    {
        const CCharString text = FitText(GetText(), m_fitMode, box.GetWidth(), surface);
        surface.DrawText(text.GetString(), box, m_format);
    }
    surface.RestoreState();
}

} // namespace Velto::Graphics
