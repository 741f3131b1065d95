/*
 * Loads small skins of graph elements into a window and checks the widgets that come out: their
 * drawing settings, their bindings to the skin's model, the parameters they publish and the pixels
 * they paint. GraphScene swaps the start function of each graph element in the shared registry for
 * Record, which runs the real one and notes the widget it placed, so a test fetches widgets by
 * their order in the markup. Loading reports go to an in-memory log that tests search for
 * warnings. The registry, the recorded widgets and the log are shared by the whole process, so
 * only one GraphScene may live at a time. The last two tests draw one larger skin, first into
 * memory and then on an X server.
 */
#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIGraphElements.h"
#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "gui/mac/Window.h"
#include "gui/widgets/ColorScaleGraphics.h"
#include "gui/widgets/CurveGraphics.h"
#include "gui/widgets/CurveOverTimeColorMapDrawer.h"
#include "gui/widgets/GridGraphics.h"
#include "gui/widgets/RulerGraphics.h"
#include "gui/widgets/SurfaceColorMapDrawer.h"
#include "gui/widgets/XYCurvesGraphics.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/GoldenImage.h"
#include "support/XvfbFixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinWidget;
using Velto::AppEngine::CSkinUIElementRegistry;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Graphics::CColor;
namespace Widgets = Velto::DataModel::GUIWidgets;

namespace GraphElementsTest
{

// Every graph element is registered through a recorder that keeps the widget it placed.
std::map<std::string, Velto::AppEngine::SkinUIElementStart>& RealStarts()
{
    // Keyed by element name and filled by GraphScene's constructor, which overwrites the entries
    // for each new scene.
    static std::map<std::string, Velto::AppEngine::SkinUIElementStart> starts;
    return starts;
}

// Borrowed pointers in the order the elements start, so a parent comes before its children: a
// CURVE_GRID takes its index before the CURVE_GRAPH inside it. They are good only while the skin
// that made the widgets is loaded.
std::vector<Velto::GUI::CLightWidget*>& Made()
{
    static std::vector<Velto::GUI::CLightWidget*> made;
    return made;
}

// Stands in for the start of all the graph elements at once: the parser's current element name
// picks the real start to call. That name has to be in RealStarts() already, as looking up another
// would insert an empty entry and call it.
bool Record(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    const bool result = RealStarts()[h.GetParser().GetCurrentElementName()](h, a);
    // Read after the real start has run, because that call is what places the widget. The entry is
    // added whatever the result, which keeps one entry for each started element.
    Made().push_back(h.GetCurrentHostLightWidget());
    return result;
}

// Each name here has to be one that RegisterGraphElements registers: the constructor dereferences
// what Find returns for it. Elements not listed, such as BOX or IMAGE_PARAM_KNOB, are not recorded
// and take no index in Made().
const char* const kGraphElements[] = {"RULER",        "COLOR_SCALE",  "GRID",
                                      "CURVE_GRAPH",  "XY_CURVES_GRAPH", "CURVE_GRID",
                                      "CURVE_XSCALE", "CURVE_YSCALE", "CURVE_OVER_TIME_COLOR_MAP",
                                      "SURFACE_COLORMAP_2DPLOT"};

// A window with a skin widget in it, the graph elements recorded while it lives.
struct GraphScene
{
    explicit GraphScene(int width = 320, int height = 240)
    {
        CSkinUIElementRegistry& registry = CSkinUIElementRegistry::GetInstance();
        RegisterTestElements(registry);
        // The real elements go in before their starts are read below. If a recorder were still
        // registered, it would be saved as the real start and Record would call itself without
        // end.
        Velto::AppEngine::RegisterGraphElements(registry);
        for (const char* name : kGraphElements)
        {
            RealStarts()[name] = registry.Find(name)->start;
            registry.Register(name, &Record, Velto::AppEngine::ESkinUIElementEnd::kWidget);
        }
        Made().clear();
        // Headless, each loading report is one entry of this log: "<title>: <report>".
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        // The lambda captures nothing and reaches the log through a static function, so the outlet
        // holds no pointer into the scene.
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&Reports()); };
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
        // The log outlives each scene. Without this, a warning from an earlier skin would be found
        // among the messages of this one.
        Reports().Clear();
        window.SetPosition(C2DPoint(100, 100));
        // The extra 22 is the height of the title bar, so the content keeps the full height asked
        // for: 240 of content makes a window of 262.
        window.SetSize(C2DSize(width, height + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(width, height));
        content.Create(window);
        window.SetVisible(true);
    }
    // The skin is unloaded here, while the window and the content that hold it still exist. The
    // real starts then replace the recorders, so later tests in the process get plain elements,
    // and Made() is emptied because its pointers refer to widgets of the unloaded skin.
    ~GraphScene()
    {
        Velto::AppEngine::DisconnectSkinLoadingReports();
        skin.Unload();
        Velto::AppEngine::RegisterGraphElements(CSkinUIElementRegistry::GetInstance());
        Made().clear();
        pool->drain();
    }

    // The stream is a temporary that is closed at the end of its statement, so the text is
    // completely on disk before Open reads it. A name used again, as in the loops over cases,
    // overwrites the earlier skin.
    bool Load(const std::string& name, const std::string& body)
    {
        const auto path = TessellarTest::ProcessTempPath("graphs-" + name + ".xml");
        std::ofstream(path) << body;
        return skin.Open(content, path.string().c_str(), true);
    }
    // Gives null both for an index past the recorded widgets and for a widget of another type, so
    // one ASSERT_NE in a test covers a missing element and a wrong one.
    template <class T> T* Widget(std::size_t index) const
    {
        return index < Made().size() ? dynamic_cast<T*>(Made()[index]) : nullptr;
    }
    Velto::AppEngine::ISkinModel& Model() { return skin.GetSkinUI().GetSkinModel(); }
    // Finds only parameters that can be written. An id published as read-only gives null here and
    // is reached through ConstParam, a difference the test of published state relies on.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(Model().GetObjects(), id, false);
    }
    Velto::DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(Model().GetObjects(), id,
                                                                                       false);
    }
    // Static so that every scene and the captureless outlet lambda share one log; the constructor
    // empties it.
    static Velto::CoreUtilities::CMemMessageLog& Reports()
    {
        static Velto::CoreUtilities::CMemMessageLog log;
        return log;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < Reports().GetEntryCount(); ++i)
            texts.emplace_back(Reports().GetEntry(i)->GetText());
        return texts;
    }
    // Pending drawing is done first, since the pixels read afterwards would otherwise be those of
    // the last paint. The size comes from the window itself, not from the numbers given to the
    // constructor.
    CPixels Picture()
    {
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return CopyPixels(pixels, width, height, width);
    }

    // Members are built in this order and destroyed in reverse. The pool therefore exists before
    // any window object is made, and the skin goes before the content it was opened in, which goes
    // before the window.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    CGUISkinWidget skin;
};

// Wraps a model and a UI in the one root element the tests share. Its colours are part of what
// they expect: #C8CCD2 is the colour of a graph that names none, and #1E2228 is the background
// counted on screen.
std::string Skin(const std::string& model, const std::string& ui)
{
    return R"XML(<?xml version="1.0"?>
<SKIN background_color="#1E2228" text_color="#C8CCD2" margin="6" spacing="4">
  <MODEL>)XML" + model + R"XML(</MODEL>
)XML" + ui + "\n</SKIN>\n";
}

// The raw strings need the XML delimiter because formulas end in a bracket followed by a quote,
// which would close a plain raw string. The wave stays between 0.05 and 0.95, inside its declared
// y range, and the gain's maximum of 24 is checked through the ruler.
const char* const kCurveModel =
    R"XML(<FORMULA_CURVE id="wave" formula="0.5+0.45*sin(x*12.566)*exp(-2*x)" x_min="0" x_max="1" y_min="0" y_max="1"/>
       <PARAM id="gain" min="-24" max="24" default="0" unit="dB"/>)XML";

TEST(SkinUIGraphElements, ACurveGraphWithOnlyACurveIdDrawsASmoothCurveInTheTextColour)
{
    GraphScene scene;
    ASSERT_TRUE(scene.Load("plain", Skin(kCurveModel, R"XML(<CURVE_GRAPH curve_id="wave" width="100" height="40"/>)XML")));
    auto* graph = scene.Widget<Widgets::CGUICurveViewer>(0);
    ASSERT_NE(graph, nullptr);
    Widgets::CCurveGraphics& g = graph->GetCurveGraphics();
    // The markup names no colour, so this is the text_color that Skin() puts on the root element.
    EXPECT_EQ(g.GetColor(), CColor(0xC8, 0xCC, 0xD2));
    EXPECT_EQ(g.GetPenStyle(), 0);
    EXPECT_TRUE(g.IsAntiAlias());
    EXPECT_FALSE(g.IsBarGraph());
    EXPECT_EQ(g.GetSampleRate(), 1.0f);
    EXPECT_EQ(g.GetSize(), C2DSize(100, 40));
    EXPECT_FALSE(graph->AcceptsMouse());
    // The model's placeholder is what a viewer shows while no curve is bound, so a different
    // address proves that curve_id was resolved.
    EXPECT_NE(&graph->GetCurveViewer().GetCurve(), &scene.Model().GetCurvePlaceholder()) << "bound at link time";
    EXPECT_EQ(graph->GetCurveViewer().GetXConfig().GetPositionsCount(), -1);
}

TEST(SkinUIGraphElements, AttributeValuesCompareExactly)
{
    struct Case
    {
        const char* attributes;
        int penStyle;
        bool antiAlias;
        bool bars;
    };
    // A value in the wrong case counts as if the attribute had not been given. "dash" gives pen
    // style 1 but "Dash" leaves 0, "FALSE" leaves anti-aliasing on, and "Bargraph" still draws a
    // curve.
    const Case cases[] = {
        {R"XML(pen_style="dash")XML", 1, true, false},          {R"XML(pen_style="Dash")XML", 0, true, false},
        {R"XML(pen_style="dash_dot_dot")XML", 4, true, false}, {R"XML(anti_alias="FALSE")XML", 0, true, false},
        {R"XML(anti_alias="false")XML", 0, false, false},      {R"XML(graph_style="bargraph")XML", 0, true, true},
        {R"XML(graph_style="Bargraph")XML", 0, true, false},
    };
    for (const Case& c : cases)
    {
        // A fresh scene for each case empties Made(), so the graph under test is at index 0 every
        // time.
        GraphScene scene;
        ASSERT_TRUE(scene.Load("exact", Skin(kCurveModel, std::string(R"XML(<CURVE_GRAPH curve_id="wave" )XML") +
                                                              c.attributes + R"XML( width="50" height="20"/>)XML")));
        auto* graph = scene.Widget<Widgets::CGUICurveViewer>(0);
        ASSERT_NE(graph, nullptr) << c.attributes;
        EXPECT_EQ(graph->GetCurveGraphics().GetPenStyle(), c.penStyle) << c.attributes;
        EXPECT_EQ(graph->GetCurveGraphics().IsAntiAlias(), c.antiAlias) << c.attributes;
        EXPECT_EQ(graph->GetCurveGraphics().IsBarGraph(), c.bars) << c.attributes;
    }
}

TEST(SkinUIGraphElements, RulerMarginsFollowTheOrientation)
{
    struct Case
    {
        const char* attributes;
        int margin;
        bool vertical;
        bool centred;
    };
    // The margin along the ruler's own direction wins over the general one, and the one across it
    // is ignored. A vertical ruler with margin 4 and v_margin 2 gets 2, with margin 4 and h_margin
    // 6 it gets 4, and with h_margin 6 alone it gets 0. Text alignment follows the same rule. In
    // the last row "Vertical" is not "vertical", so the ruler is horizontal and text_v_align does
    // not centre its text.
    const Case cases[] = {
        {R"XML(orientation="vertical" margin="4" v_margin="2")XML", 2, true, false},
        {R"XML(orientation="vertical" margin="4" h_margin="6")XML", 4, true, false},
        {R"XML(orientation="vertical" h_margin="6")XML", 0, true, false},
        {R"XML(margin="3" text_h_align="center")XML", 3, false, true},
        {R"XML(orientation="Vertical" text_v_align="center")XML", 0, false, false},
    };
    for (const Case& c : cases)
    {
        GraphScene scene;
        ASSERT_TRUE(scene.Load("ruler", Skin(kCurveModel, std::string(R"XML(<RULER param_info_id="gain.info" )XML") +
                                                              c.attributes + R"XML( width="120"/>)XML")));
        auto* ruler = scene.Widget<Widgets::CGUIRuler>(0);
        ASSERT_NE(ruler, nullptr) << c.attributes;
        EXPECT_EQ(ruler->GetRulerGraphics().GetMargin(), c.margin) << c.attributes;
        EXPECT_EQ(ruler->GetRulerGraphics().IsVertical(), c.vertical) << c.attributes;
        EXPECT_EQ(ruler->GetRulerGraphics().IsTextCentered(), c.centred) << c.attributes;
        EXPECT_EQ(ruler->GetConfig().GetParamInfo().GetMax(), 24.0) << "bound to the parameter's description";
        // The markup gives no height, so this one can only come from the label text. The bound is
        // loose because the exact height depends on the font.
        EXPECT_GT(ruler->GetRulerGraphics().GetSize().GetHeight(), 5) << "a label line high";
        EXPECT_EQ(ruler->GetRulerGraphics().GetSize().GetWidth(), 120);
    }
}

TEST(SkinUIGraphElements, ARulerWithoutAHeightKeepsOneLabelLineAndDoesNotFollowItsContent)
{
    // Without a width the ruler has no content to take one from; its height stays the label line's.
    const struct
    {
        const char* attributes;
        int width;
    } cases[] = {{"", 0}, {R"(width="90")", 90}};
    for (const auto& c : cases)
    {
        GraphScene scene;
        // The box below the ruler is 10 wide and 10 high, so a ruler that took its size from its
        // neighbour or its column would show it: the case without a width expects 0, not 10.
        ASSERT_TRUE(scene.Load(
            "ruler-height",
            Skin(kCurveModel, std::string(R"(<COLUMN spacing="0"><RULER param_info_id="gain.info" )") +
                                  c.attributes +
                                  R"(/><BOX color="#00FF00" width="10" height="10"/></COLUMN>)")));
        auto* ruler = scene.Widget<Widgets::CGUIRuler>(0);
        ASSERT_NE(ruler, nullptr) << c.attributes;
        // Copied before FitHeightToText, which changes the ruler's graphics. The height from
        // layout is then compared with one measured afresh, so no font size is written into the
        // test.
        const C2DSize placed = ruler->GetSize();
        ruler->GetRulerGraphics().FitHeightToText();
        const int lineHeight = ruler->GetRulerGraphics().GetSize().GetHeight();
        ASSERT_GT(lineHeight, 0);
        EXPECT_EQ(placed.GetWidth(), c.width) << c.attributes;
        EXPECT_EQ(placed.GetHeight(), lineHeight) << c.attributes;
    }
}

TEST(SkinUIGraphElements, GridAxesColoursAndTheWarningWithoutAxes)
{
    {
        // The inner block destroys this scene before the next is built, which the shared registry
        // and log require. Only the y axis is connected here, so only the y lines are enabled.
        GraphScene scene;
        ASSERT_TRUE(scene.Load("grid-y", Skin(kCurveModel, R"XML(<GRID y_param_info_id="gain.info" y_positions_count="5"
            color="#112233" width="50" height="50"/>)XML")));
        auto* grid = scene.Widget<Widgets::CGUIGrid>(0);
        ASSERT_NE(grid, nullptr);
        EXPECT_FALSE(grid->GetGridGraphics().AreXLinesEnabled());
        EXPECT_TRUE(grid->GetGridGraphics().AreYLinesEnabled());
        EXPECT_EQ(grid->GetYConfig().GetPositionsCount(), 5);
        // The color attribute reaches the subdivision lines alone; the origin line keeps the
        // skin's text colour.
        EXPECT_EQ(grid->GetGridGraphics().GetSubdivColor(), CColor(0x11, 0x22, 0x33));
        EXPECT_EQ(grid->GetGridGraphics().GetOriginColor(), CColor(0xC8, 0xCC, 0xD2));
        for (const std::string& message : scene.Messages())
            EXPECT_EQ(message.find("not connected"), std::string::npos) << message;
    }
    GraphScene scene;
    ASSERT_TRUE(scene.Load("grid-none", Skin(kCurveModel, R"XML(<GRID width="50" height="50"/>)XML")));
    auto* grid = scene.Widget<Widgets::CGUIGrid>(0);
    ASSERT_NE(grid, nullptr) << "an empty grid is still made and placed";
    EXPECT_FALSE(grid->GetGridGraphics().AreXLinesEnabled());
    EXPECT_FALSE(grid->GetGridGraphics().AreYLinesEnabled());
    EXPECT_EQ(grid->GetGridGraphics().GetSubdivColor(), CColor(0xC8, 0xCC, 0xD2));
    // The title and the text have to be in the same report: rfind from position 0 tests the start
    // of the entry, and find looks for the message anywhere after it.
    bool warned = false;
    for (const std::string& report : scene.Messages())
        warned |= report.rfind("VUIML Warning: ", 0) == 0 &&
                  report.find("GRID, not connected to any parameter information (x or y)") != std::string::npos;
    EXPECT_TRUE(warned) << ::testing::PrintToString(scene.Messages());
}

TEST(SkinUIGraphElements, PublishedDrawingStateIsReadAndWritten)
{
    GraphScene scene;
    // The parameters are named by element id and property, as in "g.anti_alias", and are used from
    // a link and from knobs as a skin would use them. The knobs are not recorded, so the three
    // graph widgets keep indices 0 to 2. The sink's range is wide enough to hold the linked pixel
    // count unclipped.
    ASSERT_TRUE(scene.Load("published", Skin(std::string(kCurveModel) + R"XML(
        <PARAM id="sink" min="0" max="100000"/><PARAM_LINK from="g.x_extra_pixels" to="sink"/>)XML", R"XML(
        <CURVE_GRAPH id="g" curve_id="wave" width="80" height="30"/>
        <CURVE_OVER_TIME_COLOR_MAP id="m" curve_id="wave" paused="true" width="80" height="30"/>
        <XY_CURVES_GRAPH id="xy" x_curve_id="wave" y_curve_id="wave" graph_style="Curve" width="40" height="40"/>
        <IMAGE_PARAM_KNOB param_id="g.anti_alias"/>
        <IMAGE_PARAM_KNOB param_id="m.paused"/>
        <IMAGE_PARAM_KNOB param_id="xy.graph_style"/>
        <IMAGE_PARAM_KNOB param_id="xy.positions_count"/>)XML")));
    auto* graph = scene.Widget<Widgets::CGUICurveViewer>(0);
    auto* map = scene.Widget<Widgets::CGUICurveOverTimeColorMap>(1);
    auto* xy = scene.Widget<Widgets::CXYCurvesViewer>(2);
    ASSERT_TRUE(graph != nullptr && map != nullptr && xy != nullptr);

    Velto::DataModel::ICaptureParam* antiAlias = scene.Param("g.anti_alias");
    ASSERT_NE(antiAlias, nullptr);
    antiAlias->SetValue(0);
    EXPECT_FALSE(graph->GetCurveGraphics().IsAntiAlias());
    antiAlias->SetValue(1);
    EXPECT_TRUE(graph->GetCurveGraphics().IsAntiAlias());

    Velto::DataModel::IConstCaptureParam* extra = scene.ConstParam("g.x_extra_pixels");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(scene.Param("g.x_extra_pixels"), nullptr) << "read-only";
    EXPECT_EQ(extra->GetValue(), 0.0);
    // At zoom 1 nothing lies outside the 80 pixel wide graph, and at zoom 2 the curve is 160
    // pixels wide, which leaves 80 extra. The zoom is set on the viewer and not through a
    // parameter, so the sink can reach 80 only if the published value reports its own change.
    graph->GetCurveViewer().GetXConfig().SetZoom(2);
    EXPECT_EQ(extra->GetValue(), 80.0);
    EXPECT_EQ(scene.Param("sink")->GetValue(), 80.0) << "a link follows the published value";
    // Run after the changes above, so it covers reports from the load and from the link being
    // followed.
    for (const std::string& message : scene.Messages())
        EXPECT_EQ(message.find("Unknown"), std::string::npos) << message;

    Velto::DataModel::ICaptureParam* paused = scene.Param("m.paused");
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->GetValue(), 1.0);
    // ValueToText hands back a string through the pointer, and Adopt passes it to pausedText,
    // which owns it from then on; the test must not free it as well.
    char* text = nullptr;
    paused->GetInfo().GetValueToText().ValueToText(1.0, text);
    Velto::Core::CCharString pausedText;
    pausedText.Adopt(text);
    EXPECT_STREQ(pausedText.GetString(), "paused");
    paused->SetValue(0);
    EXPECT_FALSE(map->GetDrawer().IsPaused());

    EXPECT_EQ(xy->GetCurvesGraphics().GetGraphStyle(), 0) << "\"Curve\" is not \"curve\"";
    ASSERT_NE(scene.Param("xy.graph_style"), nullptr);
    scene.Param("xy.graph_style")->SetValue(1);
    EXPECT_EQ(xy->GetCurvesGraphics().GetGraphStyle(), 1);
    ASSERT_NE(scene.Param("xy.positions_count"), nullptr);
    // The markup sets no positions_count, so this is the element's default.
    EXPECT_EQ(scene.Param("xy.positions_count")->GetValue(), 1024.0);
}

// The picture skin: a curve over its grid with both scales, a colour scale with its ruler, a
// surface colour map, a Lissajous figure and the history of a moving curve.
const char* const kPictureModel = R"XML(
    <FORMULA_CURVE id="wave" formula="0.5+0.45*sin(x*12.566)*exp(-2*x)" x_min="0" x_max="1" y_min="0" y_max="1"/>
    <PARAM id="gain" min="-24" max="24" default="0" unit="dB"/>
    <PARAM id="phase" min="0" max="100" default="0"/>
    <FORMULA_CURVE id="moving" formula="0.5+0.5*sin(x*9.42+phase)" x_min="0" x_max="1" y_min="0" y_max="1"/>
    <FORMULA_SURFACE id="field" formula="(sin(x*6.2832)*cos(y*3.1416)+1)/2" x_min="0" x_max="1" y_min="0" y_max="1" z_min="0" z_max="1"/>
    <FORMULA_CURVE id="lissa_x" formula="0.5+0.45*sin(x*6.2832*3)" x_min="0" x_max="1" y_min="0" y_max="1"/>
    <FORMULA_CURVE id="lissa_y" formula="0.5+0.45*cos(x*6.2832*2)" x_min="0" x_max="1" y_min="0" y_max="1"/>)XML";

// The sizes line the parts up. The y scale is 122 high with margins of 6, which leaves the grid's
// 110, and the 6 pixel box starts the grid at the same height. The ruler is 150 wide with margins
// of 12, which leaves 126, the width of the colour scale between its two 12 pixel boxes. The
// colours are counted by the tests below, so a change here has to be made there too.
const char* const kPictureUI = R"XML(
  <ROW spacing="4">
    <CURVE_YSCALE curve_id="wave" y_positions_count="5" value_format=".2" content="{value}" width="40" height="122" color="#8890A0" text_v_align="center" v_margin="6"/>
    <COLUMN spacing="0">
      <BOX color="#1E2228" width="220" height="6"/>
      <CURVE_GRID curve_id="wave" x_positions_count="11" y_positions_count="5" x_subdiv_count="1" color="#3A4250" subdiv_color="#2A303A" origin_color="#6A7280" width="220" height="110">
        <CURVE_GRAPH curve_id="wave" color="#FFB000" width="220" height="110"/>
      </CURVE_GRID>
      <BOX color="#1E2228" width="220" height="4"/>
      <CURVE_XSCALE curve_id="wave" x_positions_count="6" value_format=".1" content="{value}" width="220" height="18" color="#8890A0" text_h_align="center"/>
    </COLUMN>
  </ROW>
  <ROW spacing="8">
    <COLUMN spacing="2">
      <ROW spacing="0">
        <BOX color="#1E2228" width="12" height="14"/>
        <COLOR_SCALE param_info_id="gain.info" low_color="#0030FF" high_color="#FF2000" width="126" height="14"/>
        <BOX color="#1E2228" width="12" height="14"/>
      </ROW>
      <RULER param_info_id="gain.info" positions_count="5" value_format=".0" content="{value}" width="150" text_h_align="center" h_margin="12" color="#A8B0C0"/>
      <SURFACE_COLORMAP_2DPLOT surface_id="field" low_color="#101060" high_color="#F0E040" width="150" height="60"/>
    </COLUMN>
    <XY_CURVES_GRAPH x_curve_id="lissa_x" y_curve_id="lissa_y" graph_style="curve" color="#40D0FF" width="80" height="90"/>
    <CURVE_OVER_TIME_COLOR_MAP curve_id="moving" duration_ms="1000" low_color="#000000" high_color="#30FF90" width="70" height="90"/>
  </ROW>)XML";

TEST(SkinUIGraphElements, ASkinOfGraphsShowsAxesLabelsAndColours)
{
    // Time moves only when the test advances this clock. It is installed before the scene is made,
    // so the history drawer runs on it from the start and the picture does not depend on the speed
    // of the machine.
    Velto::System::CManualTimeSource clock;
    Velto::System::CScopedTimeSource scopedClock(clock);
    GraphScene scene(360, 260);
    ASSERT_TRUE(scene.Load("picture", Skin(kPictureModel, kPictureUI)));
    // "rror" matches both "Error" and "error".
    for (const std::string& message : scene.Messages())
        EXPECT_EQ(message.find("rror"), std::string::npos) << message;
    // One entry for each graph element in kPictureUI, in document order: the y scale is 0, the
    // grid 1, its curve 2, and the history map comes last at 8.
    ASSERT_EQ(Made().size(), 9u);
    auto* history = scene.Widget<Widgets::CGUICurveOverTimeColorMap>(8);
    ASSERT_NE(history, nullptr);
    // A second of history, the curve moving at each 50 ms tick.
    for (int tick = 1; tick <= 20; ++tick)
    {
        // The phase goes from 0.3 to 6.0, nearly a full turn of the sine, in 20 steps of 50 ms
        // that add up to the map's duration_ms of 1000. The curve is moved before the clock and
        // the tick, so each tick samples a new shape.
        scene.Param("phase")->SetValue(tick * 0.3);
        clock.AdvanceMilliseconds(50);
        history->GetDrawer().Tick();
    }
    const CPixels picture = scene.Picture();
    EXPECT_TRUE(WritePng(picture, std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui-graphs.png").string()));
    // The mask drops the alpha byte, so the predicates compare plain RGB values.
    auto count = [&](auto matches)
    {
        int n = 0;
        for (std::uint32_t p : picture.argb)
            n += matches(p & 0xFFFFFFu) ? 1 : 0;
        return n;
    };
    // Ranges and not one exact colour, because anti-aliasing blends the edges of the curve with
    // what lies behind it.
    EXPECT_GT(count([](std::uint32_t p) { return (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) < 0x60; }),
              200)
        << "the amber curve";
    EXPECT_GT(count([](std::uint32_t p) { return p == 0x0030FFu; }), 10) << "the colour scale's low end";
    EXPECT_GT(count([](std::uint32_t p) { return p == 0xFF2000u; }), 10) << "the colour scale's high end";
    EXPECT_GT(count([](std::uint32_t p) { return p == 0x3A4250u; }), 400) << "grid lines";
    // The range takes in both label colours, #8890A0 of the scales and #A8B0C0 of the ruler, and
    // leaves room for smoothed glyph edges.
    EXPECT_GT(count([](std::uint32_t p) { return (p >> 16) > 0x70 && (p >> 16) < 0xB0 && (p & 0xFF) > 0x90; }), 60)
        << "scale labels";
}

// Each test runs with a private Xvfb server and the X11 bridge on it.
class GraphsOnDisplay : public CXvfbFixture
{
protected:
    // How many screen pixels of the area have the colour.
    static int CountOnScreen(int x, int y, int width, int height, std::uint32_t color)
    {
        Display* display = GetDisplay();
        // Reads the root window, so what is counted is what the screen really shows, the work of
        // the X11 bridge included. The rectangle has to lie within the screen, or the server
        // answers with an error. With no image the count is 0, which lets a caller that polls
        // simply try again.
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        int count = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                count += (XGetPixel(image, column, row) & 0xFFFFFF) == color ? 1 : 0;
        // XGetImage allocates the image for the caller, so it is released here once the last pixel
        // has been read.
        XDestroyImage(image);
        return count;
    }
};

TEST_F(GraphsOnDisplay, ACurveGraphARulerAndColourMapsOnScreen)
{
    // An outer pool around the scene's own: it takes what is autoreleased while the scene's
    // members are destroyed, after the scene has drained its pool. The inner block makes sure the
    // scene is gone before this one is drained.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        GraphScene scene(360, 260);
        scene.window.SetTitle("Graphs");
        ASSERT_TRUE(scene.Load("x11", Skin(kPictureModel, kPictureUI)));
        scene.window.GetHandle()->displayIfNeeded();
        // Content (x, y) is screen (100 + x, 122 + y) below the frame's title bar.
        ASSERT_TRUE(Settle([] { return CountOnScreen(100, 122, 360, 260, 0x0030FFu) > 10; }))
            << "the colour scale on screen";
        // No more waiting is needed from here on, as the colour scale has already been seen on
        // screen.
        EXPECT_GT(CountOnScreen(100, 122, 360, 260, 0xFF2000u), 10);
        EXPECT_GT(CountOnScreen(100, 122, 360, 260, 0x3A4250u), 400) << "grid lines";
        // The content has 360 x 260 = 93,600 pixels, so this asks for a little over a fifth of
        // them in the plain background colour.
        EXPECT_GT(CountOnScreen(100, 122, 360, 260, 0x1E2228u), 20000) << "the skin's background";
        SaveScreenshot(
            std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("skinui_x11_graphs.png").c_str());
    }
    pool->drain();
}

} // namespace GraphElementsTest
