/*
 * Checks the drawing of curves, grids, rulers and XY curves by looking at the calls they make, not
 * at finished pictures. Each test sets up a widget, draws its graphics object into a
 * CRecordingSurface and compares the recorded lines, points and texts with coordinates worked out
 * by hand. The small rigs own the model objects together with the widget that shows them, and must
 * keep the model alive longer. Other tests count redraws and extra-pixel events, or feed extreme
 * settings to show that the amount of drawing stays bounded.
 */
#include "gui/widgets/CurveGraphics.h"
#include "gui/widgets/GridGraphics.h"
#include "gui/widgets/RulerGraphics.h"
#include "gui/widgets/XYCurvesGraphics.h"

#include "GraphTestSupport.h"
#include "WidgetsTestSupport.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/ParamInfo.h"
#include "graphics/Font.h"
#include "graphics/TestPictures.h"
#include "math/formula/FormulaCompiler.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Velto::DataModel::GUIWidgets;
using GraphTest::CRecord;
using GraphTest::CRecordingSurface;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::DataModel::Objects::CCaptureCurve;
using Velto::DataModel::Objects::CParamInfo;
using Velto::Graphics::CColor;

namespace GraphDrawersTest
{

// A curve over [0, 1] on both axes; y = x unless a formula is given.
std::unique_ptr<CCaptureCurve> MakeCurve(const char* formula = nullptr, double yDefault = 0.0)
{
    // Ranges are set before the formula is applied, so the function is given to a curve that
    // already has its final axes. The y default matters to bar graphs, which stand on it.
    auto curve = std::make_unique<CCaptureCurve>();
    auto& info = curve->GetCurveInfo();
    info.GetXInfo().SetMin(0);
    info.GetXInfo().SetMax(1);
    info.GetYInfo().SetMin(0);
    info.GetYInfo().SetMax(1);
    info.GetYInfo().SetDefault(yDefault);
    if (formula != nullptr)
    {
        // Takes ownership of the function that the compiler returns. It lives until the end of
        // this block, just past SetValue.
        std::unique_ptr<Velto::Math::IFunction> function(Velto::Math::BuildFunction(formula, "x"));
        curve->SetValue(*function);
    }
    return curve;
}

// Writes next to the test's build folder, for a person to look at.
std::string PicturePath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

struct CurveRig
{
    explicit CurveRig(int width, int height, const char* formula = nullptr) : curve(MakeCurve(formula)), widget(*curve)
    {
        widget.GetCurveGraphics().SetSize(C2DSize(width, height));
    }
    CCurveGraphics& Graphics() { return widget.GetCurveGraphics(); }
    std::unique_ptr<CRecordingSurface> Draw()
    {
        const C2DSize size = Graphics().GetSize();
        // A surface has at least one pixel each way, so the tests with a width or height of 0 can
        // still call Draw and see that nothing is recorded. The graphics object keeps its real
        // size.
        auto surface = std::make_unique<CRecordingSurface>(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1));
        Graphics().Draw(*surface, nullptr);
        return surface;
    }

    // Declared before the widget, which is constructed from it, and therefore destroyed after it.
    std::unique_ptr<CCaptureCurve> curve;
    CGUICurveViewer widget;
};

TEST(CurveGraph, FivePositionsOverOneHundredAndOnePixelsAreFivePointsAndNoClosingLine)
{
    // 101 pixels give 100 steps, so five positions fall on whole columns 25 apart, and the last
    // one lands on the right edge. Nothing is left over for a closing line.
    CurveRig rig(101, 51);
    rig.widget.GetCurveViewer().GetXConfig().SetPositionsCount(5);
    auto surfaceDrawn = rig.Draw();
    CRecordingSurface& surface = *surfaceDrawn;
    ASSERT_EQ(surface.records.size(), 1u);
    EXPECT_EQ(surface.records[0].kind, CRecord::kPolyline);
    EXPECT_EQ(GraphTest::Xs(surface.records[0]), (std::vector<int>{0, 25, 50, 75, 100}));
    // y = 50 - (int)(p x 50 + 0.5): 12.5 and 37.5 round up.
    EXPECT_EQ(GraphTest::Ys(surface.records[0]), (std::vector<int>{50, 37, 25, 12, 0}));

    // The same samples with anti-aliasing keep their fractions.
    rig.Graphics().SetAntiAlias(true);
    auto smoothDrawn = rig.Draw();
    CRecordingSurface& smooth = *smoothDrawn;
    ASSERT_EQ(smooth.records.size(), 1u);
    const std::vector<Velto::Core::C2DFloatPoint> expected{{0, 50}, {25, 37.5f}, {50, 25}, {75, 12.5f}, {100, 0}};
    EXPECT_EQ(smooth.records[0].points, expected);

    // Vertical: the input runs down the height, the output along the width.
    CurveRig upright(51, 101);
    upright.widget.GetCurveViewer().GetXConfig().SetPositionsCount(5);
    upright.widget.GetCurveViewer().SetVertical(true);
    auto columnDrawn = upright.Draw();
    CRecordingSurface& column = *columnDrawn;
    ASSERT_EQ(column.records.size(), 1u);
    EXPECT_EQ(GraphTest::Ys(column.records[0]), (std::vector<int>{0, 25, 50, 75, 100}));
    // The rounding goes the other way from the horizontal case: 12.5 becomes 13 and stays 13,
    // because the output is not subtracted from the bottom row. There it gave 50 - 13 = 37.
    EXPECT_EQ(GraphTest::Xs(column.records[0]), (std::vector<int>{0, 13, 25, 38, 50}));
}

TEST(CurveGraph, HalfASamplePerPixelEndsWithAClosingLine)
{
    CurveRig rig(100, 51);
    rig.Graphics().SetSampleRate(0.5f);
    rig.Graphics().SetColor(CColor(200, 40, 40));
    auto surfaceDrawn = rig.Draw();
    CRecordingSurface& surface = *surfaceDrawn;
    ASSERT_EQ(surface.records.size(), 2u);
    const CRecord& line = surface.records[0];
    ASSERT_EQ(line.kind, CRecord::kPolyline);
    // 100 pixels at half a sample each make 50 samples, two columns apart, from x = 0 to x = 98.
    ASSERT_EQ(line.points.size(), 50u);
    for (std::size_t i = 0; i < line.points.size(); ++i)
    {
        const int x = static_cast<int>(2 * i);
        EXPECT_EQ(line.points[i].GetX(), x);
        // Positions divide by W - 1 = 99. For the last sample, 98 / 99 x 50 + 0.5 = 49.99 is cut
        // to 49, so y = 1.
        EXPECT_EQ(line.points[i].GetY(), 50 - static_cast<int>(x / 99.0 * 50 + 0.5)) << i;
    }
    EXPECT_EQ(line.color, CColor(200, 40, 40));
    const CRecord& closing = surface.records[1];
    ASSERT_EQ(closing.kind, CRecord::kLine);
    // The samples stop at column 98, one short of the edge. The closing line starts exactly at the
    // last sample and carries the curve to (99, 0), where the input is 1.
    EXPECT_EQ(closing.points[0], line.points.back());
    EXPECT_EQ(closing.points[1], Velto::Core::C2DFloatPoint(99, 0));
    // Column 50 belongs to sample 25: 50 / 99 x 50 + 0.5 = 25.75 is cut to 25, which gives row 25.
    const std::uint32_t onCurve = surface.Pixel(50, 50 - 25);
    EXPECT_GT(int(onCurve >> 16), int(onCurve & 0xFF) + 40) << "the curve is drawn where its points are";
}

TEST(CurveGraph, DegenerateSizesAndRatesDrawNothing)
{
    struct Case
    {
        int width;
        int height;
        float rate;
        int positions;
        const char* why;
    };
    // A positions count of -1 is this table's own mark for leaving the axis as it is. NaN has its
    // own case because comparisons such as rate <= 0 are false for it, so it slips past a plain
    // range check.
    const Case cases[] = {
        {100, 51, 0.0f, -1, "sample rate 0"},
        {100, 51, -2.0f, -1, "negative rate"},
        {100, 51, std::numeric_limits<float>::quiet_NaN(), -1, "NaN rate"},
        {0, 51, 1.0f, -1, "width 0"},
        {100, 0, 1.0f, -1, "height 0"},
        {1, 51, 1.0f, -1, "width 1 (input positions divide by W - 1)"},
        {100, 1, 1.0f, -1, "height 1"},
        {100, 51, 1.0f, 1, "one position"},
    };
    for (const Case& c : cases)
    {
        CurveRig rig(c.width, c.height);
        rig.Graphics().SetSampleRate(c.rate);
        if (c.positions != -1)
            rig.widget.GetCurveViewer().GetXConfig().SetPositionsCount(c.positions);
        rig.Graphics().SetBarGraph(false);
        EXPECT_TRUE(rig.Draw()->records.empty()) << c.why;
        rig.Graphics().SetBarGraph(true);
        EXPECT_TRUE(rig.Draw()->records.empty()) << c.why << " (bars)";
        // Only the cases with a size below 2 can be asked about hits. The others have a proper
        // size and fail through their rate or their positions count.
        if (c.width < 2 || c.height < 2)
        {
            EXPECT_FALSE(rig.Graphics().HitTest(C2DPoint(0, 0))) << c.why;
        }
    }
}

TEST(CurveGraph, SamplesAreAtMostFourPerPixel)
{
    CurveRig rig(100, 51);
    // A rate of a thousand million per pixel must be cut before the samples are counted. The limit
    // is 4 x 100 pixels = 400 points.
    rig.Graphics().SetSampleRate(1.0e9f);
    auto continuousDrawn = rig.Draw();
    CRecordingSurface& continuous = *continuousDrawn;
    ASSERT_FALSE(continuous.records.empty());
    EXPECT_EQ(continuous.records[0].points.size(), 400u);

    // The limit holds for a discrete axis too. It has one point more than the continuous case, and
    // the last one must sit on column 99, so thinning the positions does not lose the end of the
    // curve.
    rig.widget.GetCurveViewer().GetXConfig().SetPositionsCount(50000000);
    auto discreteDrawn = rig.Draw();
    CRecordingSurface& discrete = *discreteDrawn;
    ASSERT_FALSE(discrete.records.empty());
    EXPECT_EQ(discrete.records[0].points.size(), 401u);
    EXPECT_EQ(discrete.records[0].points.back().GetX(), 99.0f);

    rig.Graphics().SetBarGraph(true);
    // Bars get an upper bound instead of an exact count, because a bar of no height is not drawn.
    EXPECT_LE(rig.Draw()->Of(CRecord::kLine).size(), 405u);
}

TEST(CurveGraph, BarsStandOnTheOutputDefault)
{
    // Five columns and eleven rows: column x stands for x / 4, and its top row is 10 - (int)(x / 4
    // x 10 + 0.5). Column 1 gives 10 - 3 = 7 and column 3 gives 10 - 8 = 2.
    CurveRig rig(5, 11);
    rig.Graphics().SetBarGraph(true);
    auto surfaceDrawn = rig.Draw();
    CRecordingSurface& surface = *surfaceDrawn;
    // x = 0 lies on the base (y = x, default 0) and draws no bar.
    std::vector<std::pair<C2DPoint, C2DPoint>> bars;
    // Turns each record into a pair of whole points, base first and tip second. Two points are
    // read from each record without looking at its kind, so the drawer must produce nothing but
    // lines here.
    for (const CRecord& record : surface.records)
        bars.push_back({C2DPoint(int(record.points[0].GetX()), int(record.points[0].GetY())),
                        C2DPoint(int(record.points[1].GetX()), int(record.points[1].GetY()))});
    const std::vector<std::pair<C2DPoint, C2DPoint>> expected{
        {{1, 10}, {1, 7}}, {{2, 10}, {2, 5}}, {{3, 10}, {3, 2}}, {{4, 10}, {4, 0}}};
    EXPECT_EQ(bars, expected);

    // A curve equal to the default everywhere has no bars at all, smooth or not.
    CurveRig flat(50, 20, "0");
    flat.Graphics().SetBarGraph(true);
    EXPECT_TRUE(flat.Draw()->records.empty());
    flat.Graphics().SetAntiAlias(true);
    EXPECT_TRUE(flat.Draw()->records.empty());
}

TEST(CurveGraph, HitTestAroundTheLineAndBetweenBarsAndBase)
{
    CurveRig rig(101, 51);
    // At x = 50 the curve's row is 25.
    struct Case
    {
        bool bars;
        int y;
        bool hit;
    };
    // The line is hit from two rows above it to one row below, so 23 to 26. Bars are hit from the
    // curve's row down to the row before the base: 25 to 49, while the base row 50 itself is
    // outside.
    const Case cases[] = {
        {false, 22, false}, {false, 23, true}, {false, 25, true}, {false, 26, true}, {false, 27, false},
        {true, 24, false},  {true, 25, true},  {true, 40, true},  {true, 49, true},  {true, 50, false},
    };
    for (const Case& c : cases)
    {
        rig.Graphics().SetBarGraph(c.bars);
        EXPECT_EQ(rig.Graphics().HitTest(C2DPoint(50, c.y)), c.hit) << (c.bars ? "bars y " : "line y ") << c.y;
    }
}

TEST(CurveGraph, SettersRedrawOnChangeAndZoomMovesTheExtraPixels)
{
    CurveRig rig(100, 40);
    GraphicsTest::CRedrawLog redraws(rig.Graphics());
    WidgetsTest::CEventLog log;
    log.Listen(rig.Graphics().GetExtraPixelsChangedEvent(), "extra");
    rig.Graphics().SetColor(CColor(1, 2, 3));
    rig.Graphics().SetColor(CColor(1, 2, 3));
    rig.Graphics().SetPenStyle(1);
    rig.Graphics().SetAntiAlias(true);
    rig.Graphics().SetAntiAlias(true);
    // Five calls but three redraws: setting the same colour or the same anti-aliasing a second
    // time changes nothing.
    EXPECT_EQ(redraws.rectangles.size(), 3u);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(rig.Graphics().GetXExtraPixels(), 0.0);

    rig.widget.GetCurveViewer().GetXConfig().SetZoom(2);
    EXPECT_EQ(log.Count("extra"), 1);
    // The extra pixels are the part of the zoomed picture that does not fit: 100 x (2 - 1) = 100.
    EXPECT_EQ(rig.Graphics().GetXExtraPixels(), 100.0);
    rig.Graphics().SetSize(C2DSize(50, 40));
    // Resizing moves the extra pixels as well, to 50 x (2 - 1) = 50, so listeners have to be told
    // although the zoom is unchanged.
    EXPECT_EQ(log.Count("extra"), 2);
    EXPECT_EQ(rig.Graphics().GetXExtraPixels(), 50.0);
    // A new curve value reaches the picture.
    const std::size_t before = redraws.rectangles.size();
    std::unique_ptr<Velto::Math::IFunction> square(Velto::Math::BuildFunction("x*x", "x"));
    rig.curve->SetValue(*square);
    // Compared with the count taken just before, since the zoom and the resize may have added
    // redraws of their own. One new curve value costs exactly one.
    EXPECT_EQ(redraws.rectangles.size(), before + 1);
}

// -------------------------------------------------------------------------------------------------
// Grids

struct GridRig
{
    // The three colours differ because Lines recognises the kind of a line by its colour alone.
    // Giving two of them the same value would mix up the expected letters.
    GridRig(int width, int height, double xDefault, double yDefault)
        : xInfo(2, 0, 1, xDefault), yInfo(2, 0, 1, yDefault), grid(xInfo, yInfo)
    {
        Graphics().SetSize(C2DSize(width, height));
        Graphics().SetColor(kMain);
        Graphics().SetSubdivColor(kSubdiv);
        Graphics().SetOriginColor(kOrigin);
    }
    CGridGraphics& Graphics() { return grid.GetGridGraphics(); }
    // The lines drawn, in order, as "m25" (main at 25), "s12" (subdivision), "o0" (origin); the
    // coordinate is x for vertical lines and y for horizontal ones.
    std::vector<std::string> Lines()
    {
        CRecordingSurface surface(Graphics().GetSize().GetWidth(), Graphics().GetSize().GetHeight());
        Graphics().Draw(surface, nullptr);
        std::vector<std::string> lines;
        for (const CRecord& record : surface.Of(CRecord::kLine))
        {
            // A line whose two ends share the same x is vertical. Horizontal ones get an h after
            // the kind letter, so "mh25" is a main line on row 25.
            const bool vertical = record.points[0].GetX() == record.points[1].GetX();
            // Whatever is neither main nor subdivision colour is reported as the origin.
            const char kind = record.color == kMain ? 'm' : (record.color == kSubdiv ? 's' : 'o');
            lines.push_back(std::string(1, kind) + (vertical ? "" : "h") +
                            std::to_string(int(vertical ? record.points[0].GetX() : record.points[0].GetY())));
        }
        return lines;
    }

    static constexpr CColor kMain{10, 10, 10};
    static constexpr CColor kSubdiv{20, 20, 20};
    static constexpr CColor kOrigin{30, 30, 30};
    // Both infos stand before the grid, which is constructed from them, and so they outlive it.
    CParamInfo xInfo;
    CParamInfo yInfo;
    CGUIGrid grid;
};

TEST(Grid, VerticalLinesWalkOutwardsFromTheDefault)
{
    struct Case
    {
        double xDefault;
        int subdivisions;
        std::vector<std::string> lines;
    };
    // With the default at 0.5 the walk goes right first, 75 and 100, and then left, 25 and 0. One
    // subdivision halves each 25-pixel step, and 12.5 comes out as 12. The origin is drawn last,
    // on top of the others.
    const Case cases[] = {
        {0.0, 0, {"m25", "m50", "m75", "m100", "o0"}},
        {0.0, 1, {"s12", "m25", "s37", "m50", "s62", "m75", "s87", "m100", "o0"}},
        {0.5, 0, {"m75", "m100", "m25", "m0", "o50"}},
    };
    for (const Case& c : cases)
    {
        GridRig rig(101, 51, c.xDefault, 0.0);
        rig.grid.GetXConfig().SetPositionsCount(5);
        rig.Graphics().SetXSubdivCount(c.subdivisions);
        rig.Graphics().SetYLinesEnabled(false);
        EXPECT_EQ(rig.Lines(), c.lines) << "default " << c.xDefault << ", subdivisions " << c.subdivisions;
    }
}

TEST(Grid, HorizontalLinesStartWithTheOriginAndAContinuousAxisFillsEveryColumn)
{
    GridRig rig(101, 51, 0.0, 0.0);
    rig.grid.GetYConfig().SetPositionsCount(5);
    rig.Graphics().SetXLinesEnabled(false);
    // The order differs from that of the vertical lines: here the origin comes first and the walk
    // goes upwards from it. Row 37 is 50 - 12.5 rounded up to 13.
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"oh50", "mh37", "mh25", "mh12", "mh0"}));

    // Continuous x: one vertical line per pixel column, then the origin.
    rig.Graphics().SetXLinesEnabled(true);
    rig.Graphics().SetYLinesEnabled(false);
    std::set<std::string> columns;
    // The set drops repeated lines and the order. The 101 columns and the origin give 102 names,
    // with column 0 present twice, as "m0" and as "o0".
    for (const std::string& line : rig.Lines())
        columns.insert(line);
    EXPECT_EQ(columns.size(), 102u) << "m0 .. m100 and o0";
    EXPECT_TRUE(columns.count("m100") && columns.count("m0") && columns.count("o0"));
}

TEST(Grid, ASkinCannotMakeTheWalkLongerThanThePixels)
{
    // The positions and subdivision counts below are far beyond the picture's size, so a walk with
    // one turn per line would practically never end.
    GridRig rig(101, 51, 0.0, 0.0);
    rig.grid.GetXConfig().SetPositionsCount(100000000);
    rig.grid.GetYConfig().SetPositionsCount(100000000);
    rig.Graphics().SetXSubdivCount(1000000000);
    rig.Graphics().SetYSubdivCount(1000000000);
    const std::size_t count = rig.Lines().size();
    // One line per column and one per row are 101 + 51 = 152, so a count above 150 shows that the
    // limit thins the lines without leaving gaps. The upper bound is loose on purpose, as only the
    // order of size matters.
    EXPECT_GT(count, 150u);
    EXPECT_LT(count, 2000u);

    // A default far outside the range: the lines stay on whole steps from it.
    GridRig shifted(101, 11, 0.0, 0.0);
    shifted.xInfo.SetMin(-1000000);
    shifted.xInfo.SetMax(1);
    shifted.xInfo.SetDefault(-1000000);
    // The range is 1,000,001 wide, so this count puts one position on each whole number, and
    // nearly all of them share a pixel with others.
    shifted.grid.GetXConfig().SetPositionsCount(1000002);
    shifted.Graphics().SetYLinesEnabled(false);
    // Leaves room for two lines on each of the 101 columns and one for the origin: 2 x 101 + 1.
    EXPECT_LE(shifted.Lines().size(), 203u);
}

TEST(Grid, ZoomMovesTheExtraPixelsAndColoursOnlyRedraw)
{
    GridRig rig(80, 40, 0.0, 0.0);
    GraphicsTest::CRedrawLog redraws(rig.Graphics());
    WidgetsTest::CEventLog log;
    log.Listen(rig.Graphics().GetExtraPixelsChangedEvent(), "extra");
    rig.Graphics().SetColor(CColor(1, 1, 1));
    EXPECT_EQ(redraws.rectangles.size(), 1u);
    EXPECT_TRUE(log.events.empty());
    rig.grid.GetYConfig().SetZoom(3);
    EXPECT_EQ(log.Count("extra"), 1);
    // The height decides for the y axis: 40 x (3 - 1) = 80.
    EXPECT_EQ(rig.Graphics().GetYExtraPixels(), 80.0);

    // A curve grid follows the curve's axes and ignores its orientation.
    auto curve = MakeCurve();
    CGUICurveGridViewer curveGrid(*curve);
    curveGrid.GetCurveViewer().GetXConfig().SetPositionsCount(3);
    curveGrid.GetCurveViewer().SetVertical(true);
    curveGrid.GetGridGraphics().SetSize(C2DSize(21, 11));
    curveGrid.GetGridGraphics().SetYLinesEnabled(false);
    CRecordingSurface surface(21, 11);
    curveGrid.GetGridGraphics().Draw(surface, nullptr);
    std::vector<int> xs;
    for (const CRecord& record : surface.Of(CRecord::kLine))
        xs.push_back(int(record.points[0].GetX()));
    // Three positions over 21 pixels lie at 0, 10 and 20. The default 0 is the origin and comes
    // last. Had the grid followed the vertical setting, the input's lines would not stand at these
    // columns.
    EXPECT_EQ(xs, (std::vector<int>{10, 20, 0}));
}

// -------------------------------------------------------------------------------------------------
// Rulers

struct LabelsDrawn
{
    // The two vectors run in parallel: the label texts[i] was drawn at origins[i].
    std::vector<std::string> texts;
    std::vector<C2DPoint> origins;
};

// Draws the ruler once and returns its labels in drawing order, which tests compare directly.
LabelsDrawn DrawLabels(CGUIRulerGraphics& graphics)
{
    const C2DSize size = graphics.GetSize();
    CRecordingSurface surface(size.GetWidth(), std::max(size.GetHeight(), 1));
    graphics.Draw(surface, nullptr);
    LabelsDrawn drawn;
    for (const CRecord& record : surface.Of(CRecord::kText))
    {
        // The label's pattern is "{text_value} {unit}": no unit leaves a trailing space.
        std::string text = record.text;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        drawn.texts.push_back(text);
        // The place of a label is the translation in force when its text was drawn, so origins are
        // relative to the surface and not to the label.
        drawn.origins.push_back(record.translation);
    }
    return drawn;
}

TEST(Ruler, OneLabelPerPositionFromTheDefaultOutwards)
{
    CParamInfo info(1, 0, 10, 5); // integers 0..10: 11 positions
    CGUIRuler ruler(info);
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
    // With centring off, a label's origin is the position itself, without half of the text's size
    // taken away.
    graphics.SetTextCentered(false);
    graphics.SetSize(C2DSize(101, 14));
    const LabelsDrawn drawn = DrawLabels(graphics);
    EXPECT_EQ(drawn.texts, (std::vector<std::string>{"5", "6", "7", "8", "9", "10", "4", "3", "2", "1", "0"}));
    std::vector<int> xs;
    for (const C2DPoint& origin : drawn.origins)
    {
        xs.push_back(origin.GetX());
        EXPECT_EQ(origin.GetY(), 0);
    }
    // A position lies at (value - 0) / 10 x 100, so 5 is at 50 and neighbours are 10 apart. The
    // labels above the default come first, upwards, then those below it, downwards.
    EXPECT_EQ(xs, (std::vector<int>{50, 60, 70, 80, 90, 100, 40, 30, 20, 10, 0}));

    // Zoom 2 shows six positions, 0.2 apart, from the default 0; nothing below 0.
    info.SetDefault(0);
    ruler.GetConfig().SetZoom(2);
    const LabelsDrawn zoomed = DrawLabels(graphics);
    EXPECT_EQ(zoomed.texts, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    std::vector<int> zoomedXs;
    for (const C2DPoint& origin : zoomed.origins)
        zoomedXs.push_back(origin.GetX());
    // Zoom 2 doubles the distance to 20 pixels. 5 lands exactly on the last column, 100, and 6
    // would be at 120, outside the ruler.
    EXPECT_EQ(zoomedXs, (std::vector<int>{0, 20, 40, 60, 80, 100}));
}

TEST(Ruler, VerticalCentredReversedAndBooleanLabels)
{
    CParamInfo info(1, 0, 2, 0); // three positions
    CGUIRuler ruler(info);
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
    Velto::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetHeight(12);
    // The same font is set on the ruler and passed to MeasureText below. With different fonts, the
    // expected width and height would not match the labels.
    const Velto::Graphics::CFont font(description);
    graphics.SetFont(font);
    graphics.SetVertical(true);
    graphics.SetMargin(5);
    graphics.SetSize(C2DSize(40, 111));
    const LabelsDrawn drawn = DrawLabels(graphics);
    ASSERT_EQ(drawn.texts, (std::vector<std::string>{"0", "1", "2"}));
    // l = 111 - 10 - 1 = 100; a label's top is at 111 - 5 - round(100 p), half its height higher
    // when centred (the default), and its right edge at x = 39.
    // The label pattern is "{text_value} {unit}": the empty unit leaves a space in the width.
    const C2DSize label = Velto::Graphics::MeasureText("0 ", &font);
    for (std::size_t i = 0; i < drawn.origins.size(); ++i)
    {
        // Before centring, the tops are 106, 56 and 6: the height 111 less the margin 5 gives 106,
        // and each position goes 50 rows up.
        EXPECT_EQ(drawn.origins[i].GetY(), 106 - static_cast<int>(50 * i) - label.GetHeight() / 2) << i;
        EXPECT_EQ(drawn.origins[i].GetX(), 39 - label.GetWidth()) << i;
    }

    // Reversed: the maximum's label is at the start (the bottom), the default's at the top.
    ruler.GetConfig().SetReverse(true);
    const LabelsDrawn reversed = DrawLabels(graphics);
    ASSERT_EQ(reversed.texts.size(), 3u);
    // Finds each label by its text, so the check does not depend on the order in which a reversed
    // ruler draws. The two ends have simply changed places: 106 now belongs to 2 and 6 to 0.
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (reversed.texts[i] == "2")
        {
            EXPECT_EQ(reversed.origins[i].GetY(), 106 - label.GetHeight() / 2);
        }
        if (reversed.texts[i] == "0")
        {
            EXPECT_EQ(reversed.origins[i].GetY(), 6 - label.GetHeight() / 2);
        }
    }

    // A boolean: two labels, at both ends; a continuous ruler is bounded by its pixels.
    CParamInfo flag(0, 0, 1, 0);
    CGUIRuler ends(flag);
    ends.GetRulerGraphics().SetTextCentered(false);
    ends.GetRulerGraphics().SetSize(C2DSize(60, 12));
    const LabelsDrawn two = DrawLabels(ends.GetRulerGraphics());
    ASSERT_EQ(two.origins.size(), 2u);
    EXPECT_EQ(two.origins[0].GetX(), 0);
    // The second label stands on the last pixel column, 60 - 1 = 59, not on the width.
    EXPECT_EQ(two.origins[1].GetX(), 59);
    CParamInfo real(2, 0, 1, 0);
    CGUIRuler continuous(real);
    continuous.GetRulerGraphics().SetSize(C2DSize(30, 12));
    // One label for each of the 30 pixels and one to spare. Only the bound is checked, not the
    // texts.
    EXPECT_LE(DrawLabels(continuous.GetRulerGraphics()).texts.size(), 31u);
}

TEST(Ruler, CurveScalesLabelTheInputAlongAndTheOutputUp)
{
    auto curve = MakeCurve();
    // Makes both axes whole-numbered, so the ranges give one label per integer: five along x and
    // three along y.
    curve->GetCurveInfo().GetXInfo().SetType(1);
    curve->GetCurveInfo().GetXInfo().SetMax(4);
    curve->GetCurveInfo().GetYInfo().SetType(1);
    curve->GetCurveInfo().GetYInfo().SetMax(2);
    CGUIXCurveRuler x(*curve);
    CGUIYCurveRuler y(*curve);
    EXPECT_FALSE(x.GetRulerGraphics().IsVertical());
    EXPECT_TRUE(y.GetRulerGraphics().IsVertical());
    x.GetRulerGraphics().SetTextCentered(false);
    y.GetRulerGraphics().SetTextCentered(false);
    x.GetRulerGraphics().SetSize(C2DSize(81, 12));
    y.GetRulerGraphics().SetSize(C2DSize(20, 41));
    const LabelsDrawn along = DrawLabels(x.GetRulerGraphics());
    EXPECT_EQ(along.texts, (std::vector<std::string>{"0.00", "1.00", "2.00", "3.00", "4.00"}));
    // x has 81 - 1 = 80 pixels of travel, so the maximum 4 sits on column 80.
    EXPECT_EQ(along.origins.back().GetX(), 80);
    const LabelsDrawn up = DrawLabels(y.GetRulerGraphics());
    EXPECT_EQ(up.texts, (std::vector<std::string>{"0.00", "1.00", "2.00"}));
    // The vertical scale starts at the bottom: 41 for the minimum, and 41 - 40 = 1 for the maximum
    // 2.
    EXPECT_EQ(up.origins[0].GetY(), 41);
    EXPECT_EQ(up.origins[2].GetY(), 1);
}

// -------------------------------------------------------------------------------------------------
// XY curves

TEST(XYCurves, SamplesRunFromBottomLeftToTopRight)
{
    // Both curves are y = x, so a sample at t is drawn at (t, t): t = 0 is the bottom left corner,
    // (0, 50), and t = 1 the top right, (100, 0).
    auto xCurve = MakeCurve();
    auto yCurve = MakeCurve();
    CXYCurvesViewer viewer(*xCurve, *yCurve);
    CXYCurvesGraphics& graphics = viewer.GetCurvesGraphics();
    graphics.SetSize(C2DSize(101, 51));
    {
        CRecordingSurface surface(101, 51);
        graphics.Draw(surface, nullptr);
        ASSERT_EQ(surface.records.size(), 1u);
        EXPECT_EQ(surface.records[0].kind, CRecord::kPoints);
        // The number of samples used when no count has been set. A new graphics object also starts
        // with separate points, not a connected line.
        ASSERT_EQ(surface.records[0].points.size(), 1024u);
        EXPECT_EQ(surface.records[0].points.front(), Velto::Core::C2DFloatPoint(0, 50));
        EXPECT_EQ(surface.records[0].points.back(), Velto::Core::C2DFloatPoint(100, 0));
    }
    struct Case
    {
        int style;
        bool antiAlias;
        CRecord::EKind kind;
    };
    // Style 1 connects the samples and style 0 draws them singly, whatever the anti-aliasing. With
    // two positions only the end points remain, which are whole numbers, so smooth and plain
    // drawing must give the same coordinates.
    for (const Case& c : {Case{1, false, CRecord::kPolyline}, Case{0, false, CRecord::kPoints},
                          Case{1, true, CRecord::kPolyline}, Case{0, true, CRecord::kPoints}})
    {
        graphics.SetPositionsCount(2);
        graphics.SetGraphStyle(c.style);
        graphics.SetAntiAlias(c.antiAlias);
        CRecordingSurface surface(101, 51);
        graphics.Draw(surface, nullptr);
        ASSERT_EQ(surface.records.size(), 1u);
        EXPECT_EQ(surface.records[0].kind, c.kind);
        EXPECT_EQ(surface.records[0].points,
                  (std::vector<Velto::Core::C2DFloatPoint>{{0, 50}, {100, 0}}));
    }
    // Fewer than two positions leave no distance between samples to divide the range by, so
    // nothing is drawn, and negative counts are treated the same way.
    for (int count : {1, 0, -5})
    {
        graphics.SetPositionsCount(count);
        CRecordingSurface surface(101, 51);
        graphics.Draw(surface, nullptr);
        EXPECT_TRUE(surface.records.empty()) << count;
    }
    // The largest int is cut to kMaxPositionsCount. The picture is still drawn, in a single
    // record.
    graphics.SetPositionsCount(std::numeric_limits<int>::max());
    CRecordingSurface many(101, 51);
    graphics.Draw(many, nullptr);
    ASSERT_EQ(many.records.size(), 1u);
    EXPECT_EQ(many.records[0].points.size(), static_cast<std::size_t>(CXYCurvesGraphics::kMaxPositionsCount));
}

TEST(XYCurves, OneRedrawPerChangeAndExtraPixelsFromTheOutputZoom)
{
    auto xCurve = MakeCurve();
    auto yCurve = MakeCurve();
    CXYCurvesViewer viewer(*xCurve, *yCurve);
    CXYCurvesGraphics& graphics = viewer.GetCurvesGraphics();
    graphics.SetSize(C2DSize(200, 50));
    GraphicsTest::CRedrawLog redraws(graphics);
    graphics.SetColor(CColor(9, 9, 9));
    graphics.SetColor(CColor(9, 9, 9));
    // The second call sets the colour it already has and causes no redraw.
    EXPECT_EQ(redraws.rectangles.size(), 1u);
    WidgetsTest::CEventLog log;
    log.Listen(graphics.GetExtraPixelsChangedEvent(), "extra");
    EXPECT_EQ(graphics.GetXExtraPixels(), 0.0);
    viewer.GetXViewer().GetOutputConfig().SetZoom(2);
    // The x curve's output runs along the width, so its output zoom gives 200 x (2 - 1) = 200
    // extra pixels across.
    EXPECT_EQ(graphics.GetXExtraPixels(), 200.0);
    viewer.GetYViewer().GetOutputConfig().SetZoom(3);
    // The y curve's output runs up the height: 50 x (3 - 1) = 100. Each of the two zoom changes
    // has fired the event once.
    EXPECT_EQ(graphics.GetYExtraPixels(), 100.0);
    EXPECT_EQ(log.Count("extra"), 2);
}

} // namespace GraphDrawersTest
