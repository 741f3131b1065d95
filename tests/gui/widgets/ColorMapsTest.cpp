/*
 * Exercises the gradient, the colour scale, the surface colour map and the curve-over-time map
 * without a window or a real clock. Each drawing test builds a small rig, draws onto a recording
 * surface, then checks both the recorded bitmap calls (source and destination rectangles) and
 * individual pixels as 0xRRGGBB values. The two maps also expose the bitmap they sample into, so
 * some tests read grid cells directly instead of the stretched result. The curve-over-time tests
 * advance a manual clock first and then fire a fake timer, because slices are recorded on ticks
 * while drawing shows what is already in the ring.
 */
#include "gui/widgets/ColorScaleGraphics.h"
#include "gui/widgets/CurveOverTimeColorMapDrawer.h"
#include "gui/widgets/HSVGradient.h"
#include "gui/widgets/SurfaceColorMapDrawer.h"

#include "GraphTestSupport.h"
#include "WidgetsTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/ParamInfo.h"
#include "graphics/TestPictures.h"
#include "math/formula/FormulaCompiler.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Velto::DataModel::GUIWidgets;
using GraphTest::CRecord;
using GraphTest::CRecordingSurface;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Graphics::CColor;

namespace ColorMapsTest
{

// Packs the colour as 0xRRGGBB, the form in which the tests write their expected pixels. Alpha is
// left out, so the result compares directly with BitmapPixel, which masks it off.
std::uint32_t Rgb(const CColor& c)
{
    return (std::uint32_t(c.GetRed()) << 16) | (std::uint32_t(c.GetGreen()) << 8) | c.GetBlue();
}

// The bytes a reference component truncates to; a component within a hair of a whole number may
// land on either side of it in a different floating-point order of operations.
bool SameByte(int actual, double reference)
{
    // A reference of 127.5 accepts 127 alone, while 127.0000000001 or 126.9999999999 accepts both
    // 127 and 126, since truncation may fall on either side of the whole number.
    const double nearest = std::round(reference);
    if (std::abs(reference - nearest) < 1e-6)
        return actual == int(nearest) || actual == int(nearest) - 1;
    return actual == int(reference);
}

// Each line of the table begins with a kind word that selects how the rest is parsed: hsv lines
// check a conversion, mix lines check a blend. Lines of another kind are passed over, so the
// totals at the end are what proves that the table was really read.
TEST(HSVGradient, AgreesWithPythonsColorsys)
{
    std::ifstream table(std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/widgets/hsv-colorsys.txt");
    ASSERT_TRUE(table) << "the reference table written by hsv-colorsys.py";
    std::string line;
    int conversions = 0;
    int blends = 0;
    while (std::getline(table, line))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "hsv")
        {
            int r, g, b;
            double hue, saturation, value;
            in >> r >> g >> b >> hue >> saturation >> value;
            // Starting from -1, which is no valid hue, saturation or value, makes an output the
            // conversion fails to write show up as a mismatch.
            double h = -1, s = -1, v = -1;
            CHSVGradient::RGBToHSV(CColor(r, g, b), h, s, v);
            EXPECT_NEAR(h, hue, 1e-9) << line;
            EXPECT_NEAR(s, saturation, 1e-12) << line;
            EXPECT_NEAR(v, value, 1e-9) << line;
            ++conversions;
        }
        else if (kind == "mix")
        {
            int r0, g0, b0, r1, g1, b1;
            double x, r, g, b;
            in >> r0 >> g0 >> b0 >> r1 >> g1 >> b1 >> x >> r >> g >> b;
            // A fresh gradient for each line keeps the end colours of one blend from reaching the
            // next.
            CHSVGradient gradient;
            gradient.SetLowColor(CColor(r0, g0, b0));
            gradient.SetHighColor(CColor(r1, g1, b1));
            const CColor c = gradient.GetColor(x);
            EXPECT_TRUE(SameByte(c.GetRed(), r) && SameByte(c.GetGreen(), g) && SameByte(c.GetBlue(), b))
                << line << " gave " << int(c.GetRed()) << " " << int(c.GetGreen()) << " " << int(c.GetBlue());
            // The components are checked as well as the bytes because they are not truncated: they
            // run from 0 to 1, so scaled by 255 they must meet the reference within 1e-9, where
            // the byte check allows a whole step.
            double cr, cg, cb;
            gradient.GetColorComponents(x, cr, cg, cb);
            EXPECT_NEAR(cr * 255, r, 1e-9) << line;
            EXPECT_NEAR(cg * 255, g, 1e-9) << line;
            EXPECT_NEAR(cb * 255, b, 1e-9) << line;
            ++blends;
        }
    }
    // Without these totals an empty or shortened table would pass, as the loop would simply have
    // less to compare.
    EXPECT_EQ(conversions, 125);
    EXPECT_EQ(blends, 30);
}

TEST(HSVGradient, EndsTiesAndHueBlending)
{
    // A new gradient runs from black to white, which the first three checks rely on. Halfway is
    // 127.5 in each component and truncates to 127.
    CHSVGradient gradient;
    EXPECT_EQ(gradient.GetColor(0), CColor(0, 0, 0));
    EXPECT_EQ(gradient.GetColor(1), CColor(255, 255, 255));
    EXPECT_EQ(gradient.GetColor(0.5), CColor(127, 127, 127));
    double r, g, b;
    // Compared exactly, not within a tolerance: the top end has to give 1.0 itself, because a
    // value a hair below would truncate to 254 instead of 255.
    gradient.GetColorComponents(1, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);

    // Red to blue passes through green, not purple: hue runs 0 to 4 without wrapping.
    gradient.SetLowColor(CColor(255, 0, 0));
    gradient.SetHighColor(CColor(0, 0, 255));
    // Hue is counted in sixths of the circle, so red is 0, green 2 and blue 4. Halfway between 0
    // and 4 is 2, which is pure green at full saturation and value.
    EXPECT_EQ(gradient.GetColor(0.5), CColor(0, 255, 0));

    // Red wins its tie with green at the maximum.
    double hue, saturation, value;
    CHSVGradient::RGBToHSV(CColor(255, 255, 0), hue, saturation, value);
    EXPECT_EQ(hue, 1.0);
    CHSVGradient::RGBToHSV(CColor(0, 200, 200), hue, saturation, value);
    EXPECT_EQ(hue, 3.0) << "green wins its tie with blue";
    // With all components equal the spread between maximum and minimum is 0, and dividing by it
    // would give NaN, so hue and saturation need a fixed answer here.
    CHSVGradient::RGBToHSV(CColor(90, 90, 90), hue, saturation, value);
    EXPECT_EQ(hue, 0.0) << "a grey gets hue 0, not NaN";
    EXPECT_EQ(saturation, 0.0);

    // A hue off the circle leaves the colour as it was.
    CColor kept(1, 2, 3);
    // Valid hues end at 6, so 6.5 matches no sector. The colour is passed in and out, which is why
    // it is preset to a value that no sector would produce from these arguments.
    CHSVGradient::HSVToRGB(6.5, 1, 255, kept);
    EXPECT_EQ(kept, CColor(1, 2, 3));
    CHSVGradient::HSVToRGB(std::nan(""), 1, 255, kept);
    EXPECT_EQ(kept, CColor(1, 2, 3));
}

// -------------------------------------------------------------------------------------------------
// Colour scale

struct ScaleRig
{
    // The scale is built from info, so info has to be declared before it. The log is handed over
    // in the body, by which time all members exist. Red to blue is chosen because the midpoint,
    // green, differs clearly from both ends.
    explicit ScaleRig(int width, int height) : info(2, 0, 1, 0), scale(info)
    {
        Graphics().SetSize(C2DSize(width, height));
        Graphics().SetLowColor(CColor(255, 0, 0));
        Graphics().SetHighColor(CColor(0, 0, 255));
        Graphics().SetMessageLog(&log);
    }
    CColorScaleGraphics& Graphics() { return scale.GetScaleGraphics(); }
    // Returns a new surface for each draw, so its records hold that one draw and nothing from
    // earlier ones.
    std::unique_ptr<CRecordingSurface> Draw()
    {
        // The surface is kept at least 1 by 1 even if the scale has a zero size, so that a
        // recording surface can still be made for it.
        const C2DSize size = Graphics().GetSize();
        auto surface = std::make_unique<CRecordingSurface>(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1));
        Graphics().Draw(*surface, nullptr);
        return surface;
    }

    Velto::DataModel::Objects::CParamInfo info;
    CGUIColorScaleViewer scale;
    Velto::CoreUtilities::CMemMessageLog log;
};

TEST(ColorScale, ContinuousStripRunsFromLowToHigh)
{
    ScaleRig rig(200, 10);
    auto surfaceDrawn = rig.Draw();
    CRecordingSurface& surface = *surfaceDrawn;
    ASSERT_EQ(surface.Of(CRecord::kBitmap).size(), 1u);
    // The strip holds one colour per pixel along the scale and is a single pixel thick; the
    // drawing stretches it over the 10 rows.
    EXPECT_EQ(surface.Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 200, 1));
    EXPECT_EQ(surface.Pixel(0, 5), 0xFF0000u);
    EXPECT_EQ(surface.Pixel(199, 5), 0x0000FFu);
    // The last of 200 pixels has to reach the high colour exactly, so positions are spaced by
    // 1/199 and pixel 100 lies at 100/199, not at 100/200.
    EXPECT_EQ(surface.Pixel(100, 0), Rgb(rig.Graphics().GetGradient().GetColor(100.0 / 199)));

    rig.Graphics().SetVertical(true);
    auto uprightDrawn = rig.Draw();
    CRecordingSurface& upright = *uprightDrawn;
    // Upright, the strip's length follows the height instead, so it has 10 colours and the 200
    // columns are the stretched direction.
    EXPECT_EQ(upright.Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 1, 10));
    EXPECT_EQ(upright.Pixel(100, 0), 0x0000FFu) << "the high end at the top";
    EXPECT_EQ(upright.Pixel(100, 9), 0xFF0000u);

    // Reversed, the ends swap.
    rig.Graphics().SetVertical(false);
    // Reversal is set on the scale's configuration, not on the gradient, so the low and high
    // colours themselves stay as they were.
    rig.scale.GetConfig().SetReverse(true);
    auto reversedDrawn = rig.Draw();
    CRecordingSurface& reversed = *reversedDrawn;
    EXPECT_EQ(reversed.Pixel(0, 5), 0x0000FFu);
    EXPECT_EQ(reversed.Pixel(199, 5), 0xFF0000u);
    EXPECT_TRUE(rig.log.GetEntryCount() == 0);
}

TEST(ColorScale, ThreePositionsAreThreeBands)
{
    ScaleRig rig(300, 6);
    rig.scale.GetConfig().SetPositionsCount(3);
    auto surfaceDrawn = rig.Draw();
    CRecordingSurface& surface = *surfaceDrawn;
    ASSERT_EQ(surface.Of(CRecord::kBitmap).size(), 1u);
    // One strip pixel per position: 3 pixels stretched over 300 give bands 100 wide. The probes at
    // 20, 150 and 280 fall in the first, second and third band, at t = 0, 0.5 and 1.
    EXPECT_EQ(surface.Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 3, 1));
    EXPECT_EQ(surface.Pixel(20, 3), 0xFF0000u);
    EXPECT_EQ(surface.Pixel(150, 3), 0x00FF00u) << "the gradient at t = 0.5";
    EXPECT_EQ(surface.Pixel(280, 3), 0x0000FFu);

    // Equal ends give a uniform scale; setting the same colour again still asks for a redraw.
    GraphicsTest::CRedrawLog redraws(rig.Graphics());
    rig.Graphics().SetHighColor(CColor(255, 0, 0));
    rig.Graphics().SetHighColor(CColor(255, 0, 0));
    // Two calls, two redraws: the setter does not compare with the present colour. This differs
    // from the surface map's drawer, where a repeated colour raises no settings event.
    EXPECT_EQ(redraws.rectangles.size(), 2u);
    auto uniformDrawn = rig.Draw();
    CRecordingSurface& uniform = *uniformDrawn;
    EXPECT_EQ(uniform.Pixel(150, 3), 0xFF0000u);
}

TEST(ColorScale, LeavesTheSurfacesClipAsItFoundIt)
{
    // Drawn among other graphics on one surface, the scale must not cut what is drawn after it.
    ScaleRig rig(200, 10);
    // The surface is larger than the scale on all sides once shifted: the scale covers x 50 to 250
    // and y 20 to 30 of a 300 by 40 area.
    CRecordingSurface surface(300, 40);
    surface.Translate(Velto::Core::C2DVector(50, 20));
    rig.Graphics().Draw(surface, nullptr);
    // The shift is undone before the clip is read, so that the rectangle is compared in the
    // surface's own coordinates.
    surface.Translate(Velto::Core::C2DVector(-50, -20));
    EXPECT_EQ(surface.GetClipRect(), C2DRectangle(0, 0, 300, 40));
    surface.SetFillColor(CColor(0, 255, 0));
    surface.FillRectangle(C2DRectangle(0, 0, 300, 40));
    // This pixel lies outside the area of the scale, so a clip left behind by the draw would keep
    // the green fill from reaching it.
    EXPECT_EQ(surface.Pixel(10, 5), 0x00FF00u);
}

TEST(ColorScale, FewerThanTwoColoursDrawNothingAndReportOnce)
{
    struct Case
    {
        int width;
        int positions;
    };
    // Both cases leave one colour to show: a continuous scale (-1) only 1 pixel long, and a 100
    // pixel scale with a single position.
    for (const Case& c : {Case{1, -1}, Case{100, 1}})
    {
        ScaleRig rig(c.width, 8);
        if (c.positions != -1)
            rig.scale.GetConfig().SetPositionsCount(c.positions);
        EXPECT_TRUE(rig.Draw()->records.empty()) << c.width;
        EXPECT_TRUE(rig.Draw()->records.empty());
        // The same rig was drawn twice above, so a second entry would mean that the error is
        // repeated with each repaint.
        ASSERT_EQ(rig.log.GetEntryCount(), 1) << "one report, not one per draw";
        EXPECT_EQ(rig.log.GetEntry(0)->GetSeverity(), Velto::Core::kSeverityError);
    }
    // An absurd positions count does not size the strip.
    ScaleRig rig(50, 8);
    rig.scale.GetConfig().SetPositionsCount(2000000000);
    // The strip stays at 201 pixels for a scale 50 wide, so memory use is bounded by the size
    // drawn and not by the configured count of two thousand million.
    EXPECT_EQ(rig.Draw()->Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 201, 1));
}

// -------------------------------------------------------------------------------------------------
// Surface colour map

std::unique_ptr<Velto::DataModel::Objects::CCaptureSurface> MakeSurface(const char* formula)
{
    // All three axes run from 0 to 1, so a position on an axis equals its value and the formula
    // can be read directly as the gradient position.
    auto surface = std::make_unique<Velto::DataModel::Objects::CCaptureSurface>();
    for (auto* info : {&surface->GetSurfaceInfo().GetXInfo(), &surface->GetSurfaceInfo().GetYInfo(),
                       &surface->GetSurfaceInfo().GetZInfo()})
    {
        info->SetMin(0);
        info->SetMax(1);
    }
    std::unique_ptr<Velto::Math::IBinaryFunction> function(Velto::Math::BuildBinaryFunction(formula, "x", "y"));
    surface->SetValue(*function);
    return surface;
}

std::uint32_t BitmapPixel(const Velto::Graphics::IBitmap& bitmap, int x, int y)
{
    // Drops the top byte, so a stored 0xFF123456 compares equal to 0x123456.
    return GraphicsTest::PixelAt(bitmap, x, y) & 0xFFFFFFu;
}

TEST(SurfaceColorMap, AKnownSurfaceGivesKnownPixels)
{
    auto surface = MakeSurface("x");
    CGUISurfaceColorMap map(*surface);
    CGUISurfaceColorMapDrawer& drawer = map.GetDrawer();
    drawer.SetSize(C2DSize(5, 3));
    CRecordingSurface canvas(5, 3);
    drawer.Draw(canvas, nullptr);
    ASSERT_EQ(canvas.Of(CRecord::kBitmap).size(), 1u);
    EXPECT_EQ(canvas.Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 5, 3));
    EXPECT_EQ(canvas.Of(CRecord::kBitmap)[0].destination, C2DRectangle(0, 0, 5, 3));
    // z = x: black at the left, white at the right, whatever the row.
    const std::uint32_t greys[] = {0x000000u, 0x3F3F3Fu, 0x7F7F7Fu, 0xBFBFBFu, 0xFFFFFFu};
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(canvas.Pixel(x, y), greys[x]) << x << "," << y;

    // Orientation 1: x runs up the height; the grid is 3 columns by 5 rows, stretched.
    drawer.SetOrientation(1);
    CRecordingSurface turned(5, 3);
    drawer.Draw(turned, nullptr);
    ASSERT_EQ(turned.Of(CRecord::kBitmap).size(), 1u);
    // The grid swaps its sides relative to the 5 by 3 canvas, so source and destination no longer
    // match pixel for pixel. That is why the loop below reads the bitmap and not the canvas.
    EXPECT_EQ(turned.Of(CRecord::kBitmap)[0].source, C2DRectangle(0, 0, 3, 5));
    // Row 0 is the top, where x is 1, so the greys are met in reverse: row 0 is white and row 4 is
    // black.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(BitmapPixel(drawer.GetBitmap(), column, row), greys[4 - row]) << column << "," << row;

    // (x + y) / 2 puts black at the bottom left and white at the top right.
    auto average = MakeSurface("(x+y)/2");
    CGUISurfaceColorMap both(*average);
    both.GetDrawer().SetSize(C2DSize(3, 3));
    CRecordingSurface square(3, 3);
    both.GetDrawer().Draw(square, nullptr);
    // Rows count downwards while y grows upwards, so the origin of the surface is at row 2. The
    // centre and the top left corner both average to 0.5, which truncates to 7F.
    EXPECT_EQ(square.Pixel(0, 2), 0x000000u);
    EXPECT_EQ(square.Pixel(2, 0), 0xFFFFFFu);
    EXPECT_EQ(square.Pixel(1, 1), 0x7F7F7Fu);
    EXPECT_EQ(square.Pixel(0, 0), 0x7F7F7Fu);
}

TEST(SurfaceColorMap, GridFollowsTheAxesAndDegenerateGridsDrawNothing)
{
    auto surface = MakeSurface("x*y");
    CGUISurfaceColorMap map(*surface);
    CGUISurfaceColorMapDrawer& drawer = map.GetDrawer();
    struct Case
    {
        int width;
        int height;
        float rate;
        int xPositions;
        C2DSize grid;
        bool drawn;
    };
    // The grid is the size times the rate, so 200 by 40 at 0.5 is 100 by 20, and a rate of 1000 is
    // held to 4 times the size, 800 by 160. An axis with a positions count uses that count
    // instead, as in 11 by 40. A grid with fewer than two samples along a side is still reported
    // but not drawn.
    const Case cases[] = {
        {200, 40, 0.5f, -1, {100, 20}, true},
        {200, 40, 1.0f, 11, {11, 40}, true},
        {200, 40, 1000.0f, -1, {800, 160}, true},
        {1, 40, 1.0f, -1, {1, 40}, false},
        {200, 40, 0.0f, -1, {0, 0}, false},
        {200, 40, 1.0f, 1, {1, 40}, false},
    };
    // The cases share one drawer, so each sets size, rate and positions count in full; -1 puts the
    // axis back to continuous after a case that gave it a count.
    for (const Case& c : cases)
    {
        drawer.SetSize(C2DSize(c.width, c.height));
        drawer.SetSampleRate(c.rate);
        map.GetSurfaceViewer().GetXConfig().SetPositionsCount(c.xPositions);
        CRecordingSurface canvas(c.width, c.height);
        drawer.Draw(canvas, nullptr);
        EXPECT_EQ(drawer.GetGridSize(), c.grid) << c.width << "x" << c.height << " rate " << c.rate;
        EXPECT_EQ(canvas.Of(CRecord::kBitmap).size(), c.drawn ? 1u : 0u) << c.width << " rate " << c.rate;
    }
}

TEST(SurfaceColorMap, SettingsWaitForTheNextRedrawAndZoomMovesTheExtraPixels)
{
    auto surface = MakeSurface("x");
    CGUISurfaceColorMap map(*surface);
    CGUISurfaceColorMapDrawer& drawer = map.GetDrawer();
    drawer.SetSize(C2DSize(100, 50));
    // Attached after the size is set, so that the log holds just what the calls below cause.
    GraphicsTest::CRedrawLog redraws(drawer);
    WidgetsTest::CEventLog log;
    log.Listen(drawer.GetSettingsChangedEvent(), "settings");
    log.Listen(drawer.GetExtraPixelsChangedEvent(), "extra");
    drawer.SetLowColor(CColor(0, 0, 90));
    drawer.SetLowColor(CColor(0, 0, 90));
    drawer.SetSampleRate(0.5f);
    drawer.SetAntiAlias(true);
    // Four setters, three events: the repeated low colour changes nothing and stays silent, while
    // the colour, the rate and the antialiasing count once each.
    EXPECT_EQ(log.Count("settings"), 3);
    EXPECT_TRUE(redraws.rectangles.empty());
    drawer.SetOrientation(1);
    // Unlike the settings above, a change of orientation asks for a redraw at once.
    EXPECT_EQ(redraws.rectangles.size(), 1u);
    map.GetSurfaceViewer().GetXConfig().SetZoom(2);
    EXPECT_EQ(log.Count("extra"), 1);
    // At zoom 2 the content is twice the 100 pixel width, so 100 pixels lie beyond the view.
    EXPECT_EQ(drawer.GetXExtraPixels(), 100.0);
    EXPECT_FALSE(map.AcceptsMouse());
}

// Each pixel of the grid is the viewer's position of the surface at that point, through the
// gradient, exactly as asked point by point, whatever the formula's shape, the axes or the
// orientation.
TEST(SurfaceColorMap, EveryPixelIsTheSurfaceAtItsPoint)
{
    struct Case
    {
        const char* formula;
        int orientation;
        void (*configure)(Velto::DataModel::Controls::CSurfaceViewer&);
    };
    // The formulas are chosen to differ in shape: a product of x and y terms, values outside 0 to
    // 1 that need clipping (the third is -1 wherever x is 0), comparison and remainder, and one
    // that uses neither x nor y. Orientation, reversal, zoom and offset are mixed in so that each
    // kind of axis mapping is covered.
    const Case cases[] = {
        {"(sin(x*6.2832)*cos(y*3.1416)+1)/2", 0, nullptr},
        {"(sin(x*6.2832)*cos(y*3.1416)+1)/2", 1, nullptr},
        {"x*y*3 - 1 + sin(x*y*9)", 0, [](Velto::DataModel::Controls::CSurfaceViewer& v) { v.GetZConfig().SetReverse(true); }},
        {"max(x, 1 - y) ^ 2 % 1 + (y > 0.5) / 3", 1,
         [](Velto::DataModel::Controls::CSurfaceViewer& v)
         {
             v.GetXConfig().SetZoom(2.5);
             v.GetXConfig().SetOffset(0.3);
             v.GetYConfig().SetReverse(true);
         }},
        {"0.25 + 0.5 * pi / 4", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        auto surface = MakeSurface(c.formula);
        CGUISurfaceColorMap map(*surface);
        CGUISurfaceColorMapDrawer& drawer = map.GetDrawer();
        // No component is shared between the two colours and neither is grey, so hue, saturation
        // and value all vary along the gradient.
        const CColor low(200, 30, 10);
        const CColor high(20, 90, 250);
        drawer.SetLowColor(low);
        drawer.SetHighColor(high);
        drawer.SetOrientation(c.orientation);
        if (c.configure != nullptr)
            c.configure(map.GetSurfaceViewer());
        drawer.SetSize(C2DSize(37, 23));
        CRecordingSurface canvas(37, 23);
        drawer.Draw(canvas, nullptr);
        const C2DSize grid = drawer.GetGridSize();
        // The step below divides by the side minus 1, so a side of 1 has to stop the test here.
        ASSERT_GE(grid.GetWidth(), 2);
        ASSERT_GE(grid.GetHeight(), 2);

        CHSVGradient gradient;
        gradient.SetLowColor(low);
        gradient.SetHighColor(high);
        const Velto::DataModel::Controls::CSurfaceViewer& viewer = map.GetSurfaceViewer();
        const double dx = 1.0 / (grid.GetWidth() - 1);
        const double dy = 1.0 / (grid.GetHeight() - 1);
        int differences = 0;
        // The coordinates are summed step by step instead of computed as column * dx. The two can
        // differ in the last bits, and since components are truncated, such a difference may
        // change a byte in a comparison that allows none.
        double a = 0.0;
        for (int column = 0; column < grid.GetWidth(); ++column, a += dx)
        {
            double b = 0.0;
            // The bottom row is y = 0 in the picture, so rows are walked upwards while b grows.
            for (int row = grid.GetHeight() - 1; row >= 0; --row, b += dy)
            {
                // In orientation 1 the grid's columns step through y and its rows through x, so
                // the arguments trade places. The final true clips the position to 0 to 1 before
                // it reaches the gradient.
                const double z = c.orientation == 0 ? viewer.GetPosition(a, b, true) : viewer.GetPosition(b, a, true);
                const std::uint32_t expected = Rgb(gradient.GetColor(z));
                // Counts each mismatch but reports the first three per case, so a broken mapping
                // does not print hundreds of lines for a 37 by 23 grid.
                if (BitmapPixel(drawer.GetBitmap(), column, row) != expected && ++differences <= 3)
                    ADD_FAILURE() << c.formula << " orientation " << c.orientation << " at " << column << "," << row;
            }
        }
    }
}

// The sampled grid is kept from draw to draw and sampled again after anything it depends on
// changed. A pixel written into the kept grid by hand shows which draw sampled anew.
TEST(SurfaceColorMap, TheGridIsSampledAgainOnlyAfterAChange)
{
    struct SCase
    {
        const char* name;
        void (*change)(CGUISurfaceColorMap&, Velto::DataModel::Objects::CCaptureSurface&);
    };
    // The first case makes no change and is the control: it shows that the marker survives a plain
    // redraw, without which the other cases would prove nothing.
    const SCase cases[] = {
        {"nothing", nullptr},
        {"the surface's function",
         [](CGUISurfaceColorMap&, Velto::DataModel::Objects::CCaptureSurface& s)
         {
             std::unique_ptr<Velto::Math::IBinaryFunction> f(Velto::Math::BuildBinaryFunction("y", "x", "y"));
             s.SetValue(*f);
         }},
        {"the z range", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetSurfaceViewer().GetZConfig().SetReverse(true); }},
        {"the zoom", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetSurfaceViewer().GetXConfig().SetZoom(2); }},
        {"the size", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetDrawer().SetSize(C2DSize(8, 6)); }},
        {"a colour", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetDrawer().SetHighColor(CColor(255, 0, 0)); }},
        {"the sample rate", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetDrawer().SetSampleRate(0.5f); }},
        {"the orientation", [](CGUISurfaceColorMap& m, Velto::DataModel::Objects::CCaptureSurface&)
         { m.GetDrawer().SetOrientation(1); }},
    };
    for (const SCase& c : cases)
    {
        auto surface = MakeSurface("x");
        CGUISurfaceColorMap map(*surface);
        CGUISurfaceColorMapDrawer& drawer = map.GetDrawer();
        drawer.SetSize(C2DSize(10, 6));
        CRecordingSurface first(10, 6);
        drawer.Draw(first, nullptr);
        // The drawer exposes its bitmap as const, so the cast is needed to plant the marker. Bits
        // are addressed as 32-bit pixels, and element 0 is the pixel that BitmapPixel reads at 0,
        // 0.
        auto* kept = static_cast<std::uint32_t*>(const_cast<Velto::Graphics::IBitmap&>(drawer.GetBitmap()).GetBits());
        ASSERT_NE(kept, nullptr);
        // The default gradient gives greys, and black to red gives shades of red, so 123456 cannot
        // come out of a fresh sampling in any of the cases.
        kept[0] = 0xFF123456u;
        if (c.change != nullptr)
            c.change(map, *surface);
        CRecordingSurface again(10, 6);
        drawer.Draw(again, nullptr);
        // Equality on both sides covers both failures: a needless new sampling in the control case
        // and a stale grid after a change.
        EXPECT_EQ(BitmapPixel(drawer.GetBitmap(), 0, 0) == 0x123456u, c.change == nullptr) << c.name;
    }
}

// -------------------------------------------------------------------------------------------------
// Curve over time

class CFakeTimers final : public Velto::System::ITimerProvider
{
public:
    // Holds one timer at a time; adding another replaces the command without counting it as a
    // removal.
    void AddTimer(std::int32_t milliseconds, Velto::Core::ICommand* command) override
    {
        period = milliseconds;
        this->command = command;
    }
    void RemoveTimer(Velto::Core::ICommand* removed, bool deleteCommand) override
    {
        // The command is forgotten only if it is the current one, so a new timer added before the
        // old one is removed keeps running. The comparison comes before the delete, which happens
        // when the caller hands over ownership.
        if (removed == command)
            command = nullptr;
        ++removals;
        if (deleteCommand)
            delete removed;
    }
    // Runs the command at once, whatever the period and the clock say; a test has to move the
    // clock itself first.
    void Fire() const
    {
        if (command != nullptr)
            command->Execute();
    }

    std::int32_t period = 0;
    Velto::Core::ICommand* command = nullptr;
    int removals = 0;
};

struct TimeMapRig
{
    // Without a formula the curve keeps its initial y = x. Both axes run from 0 to 1, so a curve
    // value is also its gradient position.
    TimeMapRig(int width, int height, const char* formula = nullptr)
        : curve(std::make_unique<Velto::DataModel::Objects::CCaptureCurve>()), map(&timers, *curve, &clock)
    {
        for (auto* info : {&curve->GetCurveInfo().GetXInfo(), &curve->GetCurveInfo().GetYInfo()})
        {
            info->SetMin(0);
            info->SetMax(1);
        }
        if (formula != nullptr)
            SetCurve(formula);
        Drawer().SetSize(C2DSize(width, height));
        // Shown at once, as a placed widget is: the ring takes its size at time 0.
        CRecordingSurface surface(width, height);
        Drawer().Draw(surface, nullptr);
    }
    void SetCurve(const char* formula)
    {
        std::unique_ptr<Velto::Math::IFunction> function(Velto::Math::BuildFunction(formula, "x"));
        curve->SetValue(*function);
    }
    CGUICurveOverTimeColorMapDrawer& Drawer() { return map.GetDrawer(); }
    void TickAt(std::uint32_t milliseconds)
    {
        // Takes the time since the rig was made, not since the last tick: TickAt(50) followed by
        // TickAt(100) advances by 50 ms. The arithmetic is unsigned, so the times in one test must
        // not go backwards.
        clock.Advance(clock.MillisecondsToUnits(milliseconds) - (clock.GetAbsoluteTime() - start));
        timers.Fire();
    }
    std::uint32_t Pixel(int x, int y) { return BitmapPixel(Drawer().GetBitmap(), x, y); }

    // The order matters: the map takes the timers, the curve and the clock in its constructor, so
    // they come before it. Being last, it is destroyed first and can still remove its timer from a
    // live provider.
    Velto::System::CManualTimeSource clock{1000};
    std::uint64_t start = clock.GetAbsoluteTime();
    CFakeTimers timers;
    std::unique_ptr<Velto::DataModel::Objects::CCaptureCurve> curve;
    CGUICurveOverTimeColorMap map;
};

TEST(CurveOverTimeColorMap, TicksRecordTheSlicesThatBecameDue)
{
    TimeMapRig rig(250, 10);
    EXPECT_EQ(rig.timers.period, 50);
    rig.TickAt(50);
    // 50 ms of 5000 over 250 slices is 2.5 slices, rounded to 3; the newest at index 3.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), 3);
    // Consumed time counts whole slices of 20 ms, so three slices make 60 and it runs ahead of the
    // clock's 50. The next tick makes up for that: at 100 ms 40 remain, which is two slices.
    EXPECT_DOUBLE_EQ(rig.Drawer().GetConsumedTime(), 60.0);
    EXPECT_EQ(rig.Drawer().GetRingSize(), C2DSize(250, 10));
    EXPECT_EQ(rig.Pixel(0, 0), 0u) << "slice 0 stays cleared";
    EXPECT_EQ(rig.Pixel(3, 0), 0xFFFFFFu) << "y = x: the top row is position 1, white";
    EXPECT_EQ(rig.Pixel(3, 9), 0x000000u);

    CRecordingSurface surface(250, 10);
    rig.Drawer().Draw(surface, nullptr);
    const auto draws = surface.Of(CRecord::kBitmap);
    ASSERT_EQ(draws.size(), 2u);
    // The ring is shown in two pieces cut after the newest slice. Slices 0 to 3 are the most
    // recent and go to the right edge at 246; the older ones, 4 to 249, fill the space to their
    // left.
    EXPECT_EQ(draws[0].source, C2DRectangle(0, 0, 4, 10));
    EXPECT_EQ(draws[0].destination, C2DRectangle(246, 0, 4, 10));
    EXPECT_EQ(draws[1].source, C2DRectangle(4, 0, 246, 10));
    EXPECT_EQ(draws[1].destination, C2DRectangle(0, 0, 246, 10));

    rig.TickAt(100);
    EXPECT_EQ(rig.Drawer().GetLastSlice(), 5);
    EXPECT_DOUBLE_EQ(rig.Drawer().GetConsumedTime(), 100.0);
    // Not half a slice later: nothing recorded, no time lost.
    rig.TickAt(109);
    // 9 ms of 20 is 0.45 of a slice and rounds to 0. Consumed time stays at 100, so the 9 ms still
    // count towards the next tick.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), 5);
    EXPECT_DOUBLE_EQ(rig.Drawer().GetConsumedTime(), 100.0);
}

TEST(CurveOverTimeColorMap, SkippedSlicesBlendFromThePreviousSlice)
{
    TimeMapRig rig(250, 4, "0");
    rig.TickAt(20); // one slice, black
    const int first = rig.Drawer().GetLastSlice();
    EXPECT_EQ(first, 1);
    rig.SetCurve("1");
    rig.TickAt(220); // ten slices: the newest white, the nine before it a blend
    // 200 ms at 20 ms a slice are ten slices, so the newest moves from 1 to 11.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), 11);
    EXPECT_EQ(rig.Pixel(1, 0), 0x000000u);
    EXPECT_EQ(rig.Pixel(11, 0), 0xFFFFFFu);
    // Slice 6 is five of the ten steps from slice 1 to slice 11, so its position is 0.5 and the
    // grey 7F.
    EXPECT_EQ(rig.Pixel(6, 0), 0x7F7F7Fu) << "halfway";
    for (int slice = 2; slice < 11; ++slice)
        EXPECT_LT(rig.Pixel(slice, 0) & 0xFF, rig.Pixel(slice + 1, 0) & 0xFF) << slice;
}

TEST(CurveOverTimeColorMap, ALateTickAfterAStallRecordsOneRingAtMost)
{
    TimeMapRig rig(250, 10);
    rig.TickAt(50);
    // A stall of some 30 years in one tick: far more slices due than an int holds.
    rig.clock.Advance(1'000'000'000'000'000'000ull);
    // Fired directly because TickAt takes its milliseconds in 32 bits, too few for this stall.
    rig.timers.Fire();
    const double now = 1.0e12 + 50.0;
    EXPECT_NEAR(rig.Drawer().GetConsumedTime(), now, 20.0) << "the time is not owed later";
    // The advance is held to 249 slices, one less than the ring, so the index goes from 3 round to
    // 2.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), (3 + 249) % 250);
    const int before = rig.Drawer().GetLastSlice();
    rig.clock.AdvanceMilliseconds(50);
    rig.timers.Fire();
    // Adding 250 before the remainder keeps the distance positive when the index has wrapped. 50
    // ms are 2.5 slices, and the fraction left from the stall decides between 2 and 3.
    const int recorded = (rig.Drawer().GetLastSlice() - before + 250) % 250;
    EXPECT_GE(recorded, 2);
    EXPECT_LE(recorded, 3);
}

TEST(CurveOverTimeColorMap, PausingKeepsThePictureAndResumingClearsIt)
{
    TimeMapRig rig(250, 10);
    rig.TickAt(50);
    rig.Drawer().SetPaused(true);
    EXPECT_TRUE(rig.Drawer().IsPaused());
    rig.TickAt(500);
    EXPECT_EQ(rig.Drawer().GetLastSlice(), 3) << "paused ticks record nothing";
    rig.Drawer().SetPaused(false);
    // -1 marks an empty ring. Resuming clears it, so the paused stretch does not appear as a gap
    // or a blend.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), -1);
    EXPECT_EQ(rig.Pixel(3, 0), 0u);
    CRecordingSurface surface(250, 10);
    rig.Drawer().Draw(surface, nullptr);
    EXPECT_TRUE(surface.records.empty()) << "an empty ring draws nothing";

    // The same duration keeps the picture; another clears it.
    rig.TickAt(550);
    ASSERT_GE(rig.Drawer().GetLastSlice(), 0);
    // 5000 is the duration the map starts with, so this call changes nothing and the ring
    // survives.
    rig.Drawer().SetDuration(5000);
    EXPECT_GE(rig.Drawer().GetLastSlice(), 0);
    rig.Drawer().SetDuration(2000);
    EXPECT_EQ(rig.Drawer().GetLastSlice(), -1);
}

TEST(CurveOverTimeColorMap, GeometryFollowsSizeRateAxisAndOrientation)
{
    TimeMapRig rig(250, 100);
    rig.Drawer().SetSampleRate(0.5f);
    rig.TickAt(50);
    // The rate applies to both sides, slices and positions alike, and is taken up at the next
    // tick: 250 by 100 becomes 125 by 50.
    EXPECT_EQ(rig.Drawer().GetRingSize(), C2DSize(125, 50));
    rig.map.GetCurveViewer().GetInputConfig().SetPositionsCount(11);
    rig.TickAt(100);
    // A positions count replaces the scaled height alone; the 125 slices still come from the width
    // and the rate.
    EXPECT_EQ(rig.Drawer().GetRingSize(), C2DSize(125, 11)) << "one row per visible position";
    EXPECT_EQ(rig.Drawer().GetBitmap().GetSize(), C2DSize(125, 11));

    // A resize clears the ring: nothing is drawn until the next tick.
    rig.Drawer().SetSize(C2DSize(200, 100));
    CRecordingSurface surface(200, 100);
    rig.Drawer().Draw(surface, nullptr);
    EXPECT_TRUE(surface.records.empty());

    // Vertical: positions across, slices down; the newest ends at the bottom.
    rig.map.GetCurveViewer().GetInputConfig().SetPositionsCount(-1);
    // The rate and the orientation are both set before the tick, which sizes the ring anew to the
    // full 200 by 100.
    rig.Drawer().SetSampleRate(1.0f);
    rig.Drawer().SetOrientation(1);
    rig.TickAt(200);
    EXPECT_EQ(rig.Drawer().GetRingSize(), C2DSize(200, 100));
    CRecordingSurface upright(200, 100);
    rig.Drawer().Draw(upright, nullptr);
    const auto draws = upright.Of(CRecord::kBitmap);
    ASSERT_FALSE(draws.empty());
    const int last = rig.Drawer().GetLastSlice();
    // The first piece covers rows 0 to last, hence the height last + 1, and its lower edge has to
    // meet the bottom of the view at 100.
    EXPECT_EQ(draws[0].source, C2DRectangle(0, 0, 200, last + 1));
    EXPECT_EQ(draws[0].destination.GetY() + draws[0].destination.GetHeight(), 100);

    // Tiny rings record nothing; the extra pixels follow the input zoom.
    rig.Drawer().SetSize(C2DSize(1, 100));
    rig.TickAt(300);
    // In this orientation the width is the number of positions, and a single one is too few to
    // sample.
    EXPECT_EQ(rig.Drawer().GetLastSlice(), -1);
    rig.Drawer().SetSize(C2DSize(80, 100));
    rig.map.GetCurveViewer().GetInputConfig().SetZoom(2);
    EXPECT_EQ(rig.Drawer().GetXExtraPixels(), 80.0);
}

TEST(CurveOverTimeColorMap, TheTimerRunsFromConstructionToDestruction)
{
    CFakeTimers timers;
    Velto::System::CManualTimeSource clock;
    auto curve = std::make_unique<Velto::DataModel::Objects::CCaptureCurve>();
    {
        // The inner scope ends the map's life while the provider is still there to be examined.
        CGUICurveOverTimeColorMap map(&timers, *curve, &clock);
        EXPECT_EQ(timers.period, 50);
        Velto::Core::ICommand* first = timers.command;
        map.SetRefreshPeriod(20);
        EXPECT_EQ(timers.period, 20);
        EXPECT_NE(timers.command, nullptr);
        // A new period takes one removal and one new timer. Setting the same period again must
        // leave the running timer alone, so the count stays at 1.
        EXPECT_EQ(timers.removals, 1);
        (void)first;
        map.SetRefreshPeriod(20);
        EXPECT_EQ(timers.removals, 1);
    }
    EXPECT_EQ(timers.command, nullptr);
    // The second removal comes from the map's destructor, which leaves no command behind for a
    // later Fire.
    EXPECT_EQ(timers.removals, 2);
}

} // namespace ColorMapsTest
