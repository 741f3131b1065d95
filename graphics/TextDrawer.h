#pragma once

// Shows one observable text in its box: font, text colour, optional background, alignment, single
// or multiple lines. It can size itself to the text (per axis) and cut a text that is too wide:
// truncate, truncate with "...", or abbreviate. Cutting never splits a UTF-8 character, so a cut
// label stays valid text. Only the first kMaxLaidOutBytes of a text are laid out (measured,
// fitted, drawn): no box shows more, and laying a text out costs time and memory with its whole
// length (a skin or its script may hand a label megabytes). GUI thread only; the text's change
// event must fire on it.

#include "core/CharString.h"
#include "core/Command.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "graphics/TextFormat.h"

#include <cstddef>
#include <string>

namespace Velto::Core
{
template <class T> class TIConstValue;
}

namespace Velto::Graphics
{

class IFont;

class CTextDrawer : public C2DGraphicsBase
{
public:
    enum EFitMode : int
    {
        kFitNone = 0,
        kFitTruncate = 1,
        kFitEllipsis = 2,
        kFitAbbreviate = 3
    };

    // The text is borrowed and must outlive the drawer.
    static constexpr std::size_t kMaxLaidOutBytes = 64 * 1024;

    explicit CTextDrawer(const Velto::Core::TIConstValue<const char*>& text);
    ~CTextDrawer() override;

    // The drawer keeps a clone.
    void SetFont(const IFont& font);
    const IFont& GetFont() const { return *m_font; }
    void SetTextFormat(const CTextFormat& format);
    CTextFormat GetTextFormat() const { return m_format; }
    void SetTextColor(const CColor& color);
    const CColor& GetTextColor() const { return m_textColor; }
    void SetBackgroundColor(const CColor& color);
    const CColor& GetBackgroundColor() const { return m_backgroundColor; }
    void SetTransparent(bool transparent);
    bool IsTransparent() const { return m_transparent; }
    // Modes outside 0 to 3 draw like 0.
    void SetFitMode(int mode);
    int GetFitMode() const { return m_fitMode; }
    void SetAutoSize(bool automatic);
    void SetAutoSizeXY(bool width, bool height);

    // The size of the current text in the current font and format; a maximum width of 0 is
    // unbounded. A surface is made for the purpose when none is given.
    C2DSize MeasureText(int maxWidth, IDrawSurface* surface = nullptr) const;

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return m_transparent; }

private:
    void OnTextChanged();
    void UpdateSize();
    const char* GetText() const;

    const Velto::Core::TIConstValue<const char*>& m_text;
    mutable std::string m_cut; // the text, cut to what is laid out, when it is longer
    IFont* m_font;
    CTextFormat m_format{CTextFormat::kSingleLine, CTextFormat::kMiddle, CTextFormat::kCentre};
    CColor m_textColor;
    CColor m_backgroundColor;
    bool m_transparent = false;
    bool m_autoWidth = true;
    bool m_autoHeight = true;
    int m_fitMode = kFitNone;
    Velto::Core::TCommand<CTextDrawer> m_textChanged;
};

// The longest form of the text that fits the width on the surface in its current font, for a fit
// mode: a prefix cut at a character boundary (truncate), such a prefix followed by "..." (ellipsis:
// "..." alone when nothing else fits), or the longest abbreviation that fits. The text itself when
// it fits or the mode is none.
Velto::Core::CCharString FitText(const char* text, int mode, int width, IDrawSurface& surface);

} // namespace Velto::Graphics
