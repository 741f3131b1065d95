// The text drawer: each fit mode against a golden, fitting that never splits a UTF-8 character,
// automatic sizing, events; and the abbreviation of names that it uses.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AbbreviationCases.h"
#include "TestPictures.h"
#include "datamodel/CaptureObject.h"
#include "graphics/AbbreviateName.h"
#include "graphics/Font.h"
#include "graphics/TextDrawer.h"
#include "support/CountingCommand.h"

using namespace Velto::Graphics;

namespace TextDrawerTests
{

// An observable text, as the skin's string values are.
class CText : public Velto::Core::TIConstValue<const char*>
{
public:
    // The text is copied, so the caller's buffer may go. The pointer from GetValue holds only
    // until the next Set.
    explicit CText(const char* text) : m_text(text) {}
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return m_changed; }
    const char* GetValue() const override { return m_text.c_str(); }
    void Set(const char* text)
    {
        // The text is stored before the notice goes out, so a listener reading it back gets the
        // new one. No comparison is made: setting an equal text notifies too.
        m_text = text;
        m_changed.Notify();
    }

private:
    std::string m_text;
    // Mutable because the const accessor above hands out a provider that listeners can be added
    // to.
    mutable Velto::Core::CEventProvider m_changed;
};

CFont LabelFont(int height)
{
    CFontDescription d;
    d.SetFaceName("DejaVu Sans");
    d.SetHeight(height);
    return CFont(static_cast<const IFontDescription&>(d));
}

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) offset 1 holds A9, and A9 & C0
// is 80, so that is no boundary. The end of the text and anything past it count as one, which
// stops loops that search forward.
bool IsCharacterBoundary(const std::string& text, std::size_t at)
{
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// A surface on a scratch bitmap in the label font, for measuring.
struct CMeasure
{
    CMeasure() : bitmap(C2DSize(4, 4), 32), surface(bitmap.CreateDrawSurface(0))
    {
        // The same font and height as the drawers under test, so widths measured here can be
        // compared with theirs.
        surface->SetFont(LabelFont(15));
    }
    int Width(const std::string& text) { return surface->GetTextSize(text.c_str()).GetWidth(); }

    // Declared before the surface, so it is built first and destroyed last; the surface draws on
    // it.
    CDIBBitmap bitmap;
    std::unique_ptr<IDrawSurface> surface;
};

// Some characters take more than one byte, so a cut made by counting bytes could fall inside one.
const char* const kLabel = "Grüße Ωmega Hz";

struct CFitGolden
{
    const char* golden;
    int mode;
};

// Shared by two tests: the first compares with the goldens, while the multi-line test takes the
// modes and uses the names only as labels.
const CFitGolden kFitGoldens[] = {
    {"text-fit-none", CTextDrawer::kFitNone},
    {"text-fit-truncate", CTextDrawer::kFitTruncate},
    {"text-fit-ellipsis", CTextDrawer::kFitEllipsis},
    {"text-fit-abbreviate", CTextDrawer::kFitAbbreviate},
};

TEST(TextDrawer, DrawsEachFitModeAsItsGolden)
{
    CText text(kLabel);
    for (const CFitGolden& c : kFitGoldens)
    {
        SCOPED_TRACE(c.golden);
        CTextDrawer drawer(text);
        // Automatic sizing goes off first, or the text and font would set the size in place of the
        // 72 by 20 given below.
        drawer.SetAutoSize(false);
        drawer.SetFont(LabelFont(15));
        drawer.SetTextColor(CColor(250, 250, 240));
        drawer.SetBackgroundColor(CColor(40, 60, 90));
        drawer.SetTextFormat(CTextFormat(CTextFormat::kSingleLine, CTextFormat::kMiddle, CTextFormat::kLeft));
        drawer.SetFitMode(c.mode);
        drawer.SetSize(C2DSize(72, 20));
        // The canvas is 8 pixels wider and 4 higher than the drawer, so text that runs out of its
        // box shows on the grey.
        auto canvas = GraphicsTest::MakeCanvas(80, 24);
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        drawer.Draw(*surface, nullptr);
        surface.reset();
        EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), c.golden, 24));
    }
}

// A multi-line box cuts its text by lines (the last one shown ends in "..." when more follow): a
// fit mode must not first cut the whole text to what one line holds.
TEST(TextDrawer, AMultiLineTextThatFitsItsBoxIsDrawnWholeInEveryFitMode)
{
    CText text("Gain of the left channel");
    // Draws the text with a new drawer on a new canvas, so nothing but the mode can differ between
    // two results.
    auto draw = [&](int mode)
    {
        CTextDrawer drawer(text);
        drawer.SetAutoSize(false);
        drawer.SetFont(LabelFont(15));
        drawer.SetTextColor(CColor(250, 250, 240));
        drawer.SetBackgroundColor(CColor(40, 60, 90));
        drawer.SetTextFormat(CTextFormat(CTextFormat::kWordBreak, CTextFormat::kTop, CTextFormat::kLeft));
        drawer.SetFitMode(mode);
        drawer.SetSize(C2DSize(72, 60));
        auto canvas = GraphicsTest::MakeCanvas(72, 60);
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        drawer.Draw(*surface, nullptr);
        surface.reset();
        return GraphicsTest::Snapshot(*canvas).argb;
    };
    CMeasure measure;
    // Guards the test's point: if the text fitted on one line, no mode would have a reason to cut
    // it and the comparison would prove nothing.
    ASSERT_GT(measure.Width(text.GetValue()), 72) << "the text takes more than one line";
    const auto whole = draw(CTextDrawer::kFitNone);
    for (const CFitGolden& c : kFitGoldens)
        EXPECT_TRUE(draw(c.mode) == whole) << c.golden;
}

// Every width from nothing to the whole label: the cut text is the longest prefix (plus "...")
// that fits, and it always ends on a character boundary, so it stays drawable.
TEST(FitText, CutsAtCharacterBoundariesToTheLongestPrefixThatFits)
{
    CMeasure m;
    const std::string label = kLabel;
    const int full = m.Width(label);
    // The loop runs over these widths, so a font that measured next to nothing would leave little
    // to check.
    ASSERT_GT(full, 40);
    for (int mode : {CTextDrawer::kFitTruncate, CTextDrawer::kFitEllipsis})
    {
        const std::string suffix = mode == CTextDrawer::kFitEllipsis ? "..." : "";
        for (int width = 0; width <= full; ++width)
        {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(width));
            // The string is taken from a temporary result, so it is copied in the same statement.
            const std::string fitted = FitText(kLabel, mode, width, *m.surface).GetString();
            // At its full width the label comes back whole, without dots: the suffix marks a cut
            // and nothing else.
            if (width == full)
            {
                EXPECT_EQ(fitted, label);
                continue;
            }
            // Holds even at width 0, where ellipsis mode still gives its three dots. It also keeps
            // the subtraction below from wrapping.
            ASSERT_GE(fitted.size(), suffix.size());
            const std::string prefix = fitted.substr(0, fitted.size() - suffix.size());
            EXPECT_EQ(fitted.substr(prefix.size()), suffix);
            ASSERT_EQ(label.compare(0, prefix.size(), prefix), 0);
            ASSERT_TRUE(IsCharacterBoundary(label, prefix.size()));
            // With no character left there is nothing more to drop, so bare dots may be wider than
            // the room given.
            if (!prefix.empty())
            {
                EXPECT_LE(m.Width(fitted), width);
            }
            // Steps to the end of the next whole character. After "Gr", offset 3 is inside the two
            // bytes of "ü", so the search moves on to 4.
            std::size_t next = prefix.size() + 1;
            while (!IsCharacterBoundary(label, next))
                ++next;
            // One character more, suffix included, must be too wide; together with the width check
            // above this makes the prefix the longest that fits.
            EXPECT_GT(m.Width(label.substr(0, next) + suffix), width);
        }
    }
}

TEST(FitText, EdgesOfEachMode)
{
    CMeasure m;
    const int dots = m.Width("...");
    const int wide = m.Width("W");
    // A text that fits is left alone in every mode.
    for (int mode = 0; mode <= 3; ++mode)
        EXPECT_STREQ(FitText("Gain", mode, m.Width("Gain"), *m.surface).GetString(), "Gain");
    // No mode, or an unknown one, never cuts.
    EXPECT_STREQ(FitText("Gain", 0, 1, *m.surface).GetString(), "Gain");
    // Mode 9 isn't one of the modes, and it leaves the text whole though the width is only 1.
    EXPECT_STREQ(FitText("Gain", 9, 1, *m.surface).GetString(), "Gain");
    // Not even the first character fits: truncate draws nothing, ellipsis "..." alone.
    EXPECT_STREQ(FitText("Wide", CTextDrawer::kFitTruncate, wide - 1, *m.surface).GetString(), "");
    // The room is a pixel short of the dots themselves, and they are returned all the same.
    EXPECT_STREQ(FitText("Wide", CTextDrawer::kFitEllipsis, dots - 1, *m.surface).GetString(), "...");
    // Abbreviation keeps the label readable where truncation would cut its end off.
    const std::string abbreviated =
        FitText("Level Meters", CTextDrawer::kFitAbbreviate, m.Width("LevlMtrs"), *m.surface).GetString();
    // The exact abbreviation isn't fixed here: it has to fit, keep its first letter, and keep the
    // M that begins the second word.
    EXPECT_LE(m.Width(abbreviated), m.Width("LevlMtrs"));
    EXPECT_EQ(abbreviated.front(), 'L');
    EXPECT_NE(abbreviated.find('M'), std::string::npos);
    // A label of two-byte characters abbreviated to any width stays valid UTF-8.
    const std::string umlauts = "ÄÖÜ ÄÖÜ ÄÖÜ";
    // Widths go up in steps of 3 from nothing, so cuts are tried at many places along the text.
    for (int width = 0; width < m.Width(umlauts); width += 3)
    {
        const std::string cut =
            FitText(umlauts.c_str(), CTextDrawer::kFitAbbreviate, width, *m.surface).GetString();
        for (std::size_t i = 0; i < cut.size(); ++i)
        {
            // A byte of the form 110xxxxx opens a two-byte character and must have a continuation
            // byte after it. A lead byte at the very end would mean that a character was split.
            if ((static_cast<unsigned char>(cut[i]) & 0xE0) == 0xC0)
            {
                EXPECT_TRUE(i + 1 < cut.size() && (static_cast<unsigned char>(cut[i + 1]) & 0xC0) == 0x80)
                    << cut;
            }
        }
    }
}

TEST(TextDrawer, SettingsRedrawTheWholeBoxOnlyWhenTheyChange)
{
    CText text("Mix");
    CTextDrawer drawer(text);
    drawer.SetAutoSize(false);
    drawer.SetSize(C2DSize(50, 18));
    // Attached after the size is set, so the log holds only what the settings below cause.
    GraphicsTest::CRedrawLog log(drawer);

    // Four settings are given the values they already have, and none of them may ask for a redraw.
    drawer.SetTextColor(drawer.GetTextColor());
    drawer.SetBackgroundColor(drawer.GetBackgroundColor());
    drawer.SetTransparent(drawer.IsTransparent());
    drawer.SetFitMode(drawer.GetFitMode());
    EXPECT_TRUE(log.rectangles.empty());

    drawer.SetTextColor(CColor(1, 2, 3));
    drawer.SetBackgroundColor(CColor(4, 5, 6));
    drawer.SetTransparent(true);
    drawer.SetFitMode(CTextDrawer::kFitEllipsis);
    drawer.SetTextFormat(drawer.GetTextFormat()); // always redraws
    drawer.SetFont(drawer.GetFont());
    // The text is the same, but CText notifies regardless and the drawer redraws on the notice.
    text.Set("Mix");
    // The seven entries are text colour, background, transparency, fit mode, format, font and
    // text, each for the whole box.
    EXPECT_EQ(log.rectangles, std::vector<C2DRectangle>(7, C2DRectangle(0, 0, 50, 18)));
    // The point lies far outside the 50 by 18 box: a hit doesn't depend on where it falls.
    EXPECT_TRUE(drawer.HitTest(C2DPoint(-100, 900)));
    EXPECT_TRUE(drawer.UsesAlpha());
}

TEST(TextDrawer, SizesItselfToTheTextPerAxis)
{
    CText text("Mix");
    CTextDrawer drawer(text);
    drawer.SetFont(LabelFont(15));
    CMeasure m;
    // No size was set, so this one comes from the text and the font alone.
    const C2DSize small = drawer.GetSize();
    EXPECT_EQ(small.GetWidth(), m.Width("Mix"));
    EXPECT_GT(small.GetHeight(), 0);

    TessellarTest::CCounter resized;
    // Added once the font is in place, so the count covers the text change only.
    drawer.GetSizeChangedEvent().AddListener(&resized);
    text.Set("Summing Mode");
    EXPECT_EQ(drawer.GetSize().GetWidth(), m.Width("Summing Mode"));
    EXPECT_EQ(resized.count, 1);

    // Width fixed, height measured.
    drawer.SetAutoSizeXY(false, true);
    drawer.SetSize(C2DSize(30, 5));
    text.Set("Mix");
    // The width of 30 stays as given, while the height of 5 gives way to the measured one, equal
    // to the first since the text is "Mix" again.
    EXPECT_EQ(drawer.GetSize(), C2DSize(30, small.GetHeight()));

    // Neither axis automatic: the owner's size stays.
    drawer.SetAutoSize(false);
    drawer.SetSize(C2DSize(7, 7));
    text.Set("Something much longer");
    EXPECT_EQ(drawer.GetSize(), C2DSize(7, 7));
    // The counter is declared after the drawer and so destroyed before it; left attached, the
    // drawer would hold a listener that is gone.
    drawer.GetSizeChangedEvent().DetachListener(&resized);
}

// A label handed a megabyte lays out only its first kMaxLaidOutBytes, cut before a character that
// would not fit whole: it measures (and draws) as that prefix does, whatever the text's characters.
TEST(TextDrawer, ALongTextIsLaidOutOnlyAsFarAsTheLimit)
{
    const struct
    {
        const char* name;
        const char* unit;
        // Shorter than the limit when a character would straddle it. With a limit of 64, say, 21
        // characters of three bytes end at 63 and the next would reach 66, so 63 bytes are laid
        // out.
        std::size_t laidOut; // bytes of the prefix laid out
    } cases[] = {
        {"one byte a character", "ab", CTextDrawer::kMaxLaidOutBytes},
        {"two bytes", "\xC3\xA9", CTextDrawer::kMaxLaidOutBytes},
        {"three bytes, the limit inside one", "\xE2\x82\xAC", CTextDrawer::kMaxLaidOutBytes - 1},
        {"four bytes, the limit after one", "\xF0\x9F\x8E\xB5", CTextDrawer::kMaxLaidOutBytes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string whole;
        // Whole units are added until the text reaches 1048576 bytes, so the three-byte one ends
        // slightly past it, at 1048578.
        while (whole.size() < (std::size_t{1} << 20))
            whole += c.unit;
        // The drawer first gets exactly the prefix, and its measure becomes the yardstick for the
        // same drawer holding the whole text.
        CText text(whole.substr(0, c.laidOut).c_str());
        CTextDrawer drawer(text);
        drawer.SetFont(LabelFont(15));
        drawer.SetTextFormat(CTextFormat(0, CTextFormat::kTop, CTextFormat::kLeft));
        const C2DSize prefix = drawer.MeasureText(0);
        EXPECT_EQ(drawer.GetSize(), prefix);
        text.Set(whole.c_str());
        EXPECT_EQ(drawer.MeasureText(0), prefix);
        EXPECT_EQ(drawer.GetSize(), prefix) << "sized to what is laid out";
        // Checks the table itself: the length it gives must fall between two characters of the
        // long text.
        EXPECT_TRUE(IsCharacterBoundary(whole, c.laidOut));
    }
}

TEST(TextDrawer, ATransparentDrawerPaintsNoBackground)
{
    // An empty text leaves nothing but the background to be seen at the pixel read.
    CText text("");
    CTextDrawer drawer(text);
    drawer.SetAutoSize(false);
    drawer.SetSize(C2DSize(6, 6));
    drawer.SetBackgroundColor(CColor(255, 0, 0));
    auto canvas = GraphicsTest::MakeCanvas(6, 6);
    {
        // The inner scope lets the surface go before the pixel is read.
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        drawer.Draw(*surface, nullptr);
    }
    EXPECT_EQ(GraphicsTest::PixelAt(*canvas, 3, 3), 0xFFFF0000u);
    drawer.SetTransparent(true);
    // A new canvas is needed, as the first is now red and would hide whether anything was painted.
    canvas = GraphicsTest::MakeCanvas(6, 6);
    {
        std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
        drawer.Draw(*surface, nullptr);
    }
    // This is the grey MakeCanvas fills with, so the pixel was left untouched.
    EXPECT_EQ(GraphicsTest::PixelAt(*canvas, 3, 3), 0xFFD8D8D8u);
}

// ----- abbreviation -----

TEST(AbbreviateName, ShortensNamesDeterministically)
{
    for (const TessellarTest::CAbbreviation& c : TessellarTest::kAbbreviations)
    {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.maximum));
        EXPECT_STREQ(AbbreviateName(c.text, c.maximum, nullptr, c.dropPunctuation).GetString(), c.expected);
    }
}

TEST(AbbreviateName, SubstitutionsComeFirst)
{
    // Pairs of a text and its replacement, closed by a null pointer: " (Stereo)" is dropped and "
    // (Mono)" becomes " M".
    const char* const substitutions[] = {" (Stereo)", "", " (Mono)", " M", nullptr};
    // The 12 characters exceed the limit of 8; the substitution alone brings them to 7, so no
    // letters need to be dropped.
    EXPECT_STREQ(AbbreviateName("Chain (Mono)", 8, substitutions, true).GetString(), "Chain M");
    // At 14 characters this name is within 31 and stays as it is, so substitutions are made only
    // for a name that is too long.
    EXPECT_STREQ(AbbreviateName("Chain (Stereo)", 31, substitutions, true).GetString(), "Chain (Stereo)");
}

} // namespace TextDrawerTests
