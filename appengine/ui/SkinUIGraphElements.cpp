/*
 * Turns skin elements for scales, grids, curves and colour maps into light widgets. A start
 * function, found through the registry, pushes the font and text colour, creates its widget on
 * placeholders and binds it, then reads the axis configuration and drawing attributes and hands
 * the widget to Place. The push has to come first, because label fonts and several colour defaults
 * are taken from the handler's current ones. Step results are kept in separate variables and
 * joined at the end, so a failed step does not keep the widget from being placed.
 */
#include "appengine/ui/SkinUIGraphElements.h"

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/DrawerWrappers.h"
#include "gui/widgets/ColorScaleGraphics.h"
#include "gui/widgets/CurveGraphics.h"
#include "gui/widgets/CurveOverTimeColorMapDrawer.h"
#include "gui/widgets/GridGraphics.h"
#include "gui/widgets/RulerGraphics.h"
#include "gui/widgets/SurfaceColorMapDrawer.h"
#include "gui/widgets/XYCurvesGraphics.h"

#include <functional>
#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetColorAttribute;
using Containers::GetFloatAttribute;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DSize;
using Graphics::CColor;
namespace Widgets = DataModel::GUIWidgets;

namespace
{

const CColor kBlack(0, 0, 0);
const CColor kWhite(255, 255, 255);

bool IsAntiAliased(const IConstNamedAttributes& a)
{
    // Smoothing is on by default: a missing attribute, or a value other than "false", leaves it
    // on.
    return !AttributeEquals(a, "anti_alias", "false");
}

bool IsVertical(const IConstNamedAttributes& a)
{
    return AttributeEquals(a, "orientation", "vertical");
}

// The widget's size: the start size with "width" and "height" where they are given.
struct CElementSize
{
    CElementSize(const IConstNamedAttributes& a, C2DSize start) : size(start)
    {
        // -1 marks a dimension as not given, so an explicit -1 counts as absent too. With
        // width="120" alone and a start size of 0 by 0, the size becomes 120 by 0, widthGiven is
        // true and heightGiven is false.
        const int width = GetIntAttribute(a, "width", -1);
        const int height = GetIntAttribute(a, "height", -1);
        widthGiven = width != -1;
        heightGiven = height != -1;
        if (widthGiven)
            size.SetWidth(width);
        if (heightGiven)
            size.SetHeight(height);
    }
    C2DSize size;
    bool widthGiven = false;
    bool heightGiven = false;
};

// Sets the size on the graphics and places the widget, owned by the skin UI, with the fixed size
// applied; a dimension not given follows the content.
bool Place(CSkinUIElementsHandler& h, GUI::CLightWidget* widget, const IConstNamedAttributes& a,
           const CElementSize& size, bool heightFollows = true)
{
    // The two flags after the size tell whether width and height follow the content. For
    // width="120" alone they are false and true, so only the height follows. A caller that passes
    // heightFollows as false keeps its start height even when "height" is absent.
    widget->GetGraphics().SetSize(size.size);
    return h.PlaceLightWidget(widget, a, false, size.size, !size.widthGiven, heightFollows && !size.heightGiven, true,
                              true);
}

// The element's published properties, made by the value wrappers' table `publish` over the
// skin model; false only when the model refused one.
template <class Publish> bool PublishTable(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Publish publish)
{
    // The sink lives only for this call, and its answer is read after the whole table has run. The
    // id is passed on as it is, null when the element has none.
    CSkinModelPropertySink sink(h.GetSkinModel());
    publish(sink, a.GetValue("id"));
    return sink.AllAccepted();
}

// ".x_extra_pixels" and ".y_extra_pixels", read-only integers following the extra-pixels event.
template <class Graphics> bool PublishExtraPixels(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Graphics& g)
{
    return PublishTable(h, a, [&g](CSkinModelPropertySink& sink, const char* id)
                        { DataModel::PublishExtraPixels(sink, id, g); });
}

// The line attributes of GRID and CURVE_GRID, from "origin_color" to "y_subdiv_count".
void ReadGridLines(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Widgets::CGridGraphics& g)
{
    // Colours fall back in a chain: the origin and the main lines to the current text colour, the
    // subdivisions to the main line colour. When only "color" is given, main lines and
    // subdivisions take it and the origin keeps the text colour.
    const CColor text = h.GetCurrentTextColor();
    g.SetOriginColor(GetColorAttribute(a, "origin_color", text));
    g.SetOriginPenStyle(CSkinUIElementsHandler::ReadPenStyle(a, "origin_pen_style"));
    const CColor color = GetColorAttribute(a, "color", text);
    g.SetColor(color);
    g.SetPenStyle(CSkinUIElementsHandler::ReadPenStyle(a, "pen_style"));
    g.SetSubdivColor(GetColorAttribute(a, "subdiv_color", color));
    g.SetSubdivPenStyle(CSkinUIElementsHandler::ReadPenStyle(a, "subdiv_pen_style"));
    g.SetXSubdivCount(GetIntAttribute(a, "x_subdiv_count", 0));
    g.SetYSubdivCount(GetIntAttribute(a, "y_subdiv_count", 0));
}

// The labels of RULER, CURVE_XSCALE and CURVE_YSCALE: value format, colour, margin, alignment and
// font. Answers the value format reader's result.
bool ReadRulerLabels(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Widgets::CGUIRulerGraphics& g,
                     bool vertical, int defaultMargin)
{
    // A failed value format does not stop the rest: colour, margin, alignment and font are still
    // set, and the result is only handed back at the end.
    const bool format = h.GetModelFactory().ReadValueFormat(g.GetLabelText().GetConverter(), a);
    g.SetTextColor(GetColorAttribute(a, "color", h.GetCurrentTextColor()));
    // The orientation picks the attribute names: a vertical ruler looks at "v_margin" and
    // "text_v_align" and ignores "h_margin" and "text_h_align".
    g.SetMargin(GetIntAttribute(a, vertical ? "v_margin" : "h_margin", defaultMargin));
    g.SetTextCentered(AttributeEquals(a, vertical ? "text_v_align" : "text_h_align", "center"));
    g.SetFont(h.GetCurrentFont());
    return format;
}

bool OnRuler(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* ruler = new Widgets::CGUIRuler(h.GetSkinModel().GetParamPlaceholder().GetInfo());
    h.BindParamInfo(ruler->GetConfig(), a);
    const bool config = h.ReadParamViewerConfig(ruler->GetConfig(), a, "");
    Widgets::CGUIRulerGraphics& g = ruler->GetRulerGraphics();
    const bool vertical = IsVertical(a);
    g.SetVertical(vertical);
    // "margin" is the fallback for the oriented attribute: margin="4" alone gives a horizontal
    // ruler a margin of 4, while an "h_margin" of 2 beside it wins.
    ReadRulerLabels(h, a, g, vertical, GetIntAttribute(a, "margin", 0));
    // Fitting comes after the label font and margin are set and before the size is read, because
    // the fitted size is the start size for placing. The false passed to Place keeps that height
    // when "height" is absent; only an absent width follows the content.
    g.FitHeightToText();
    const bool placed = Place(h, ruler, a, CElementSize(a, g.GetSize()), false);
    return config && placed;
}

bool OnColorScale(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* scale = new Widgets::CGUIColorScaleViewer(h.GetSkinModel().GetParamPlaceholder().GetInfo());
    h.BindParamInfo(scale->GetConfig(), a);
    const bool config = h.ReadParamViewerConfig(scale->GetConfig(), a, "");
    Widgets::CColorScaleGraphics& g = scale->GetScaleGraphics();
    // Black and white are also the defaults of the two colour maps below, so a scale and a map
    // agree when neither names its colours.
    g.SetLowColor(GetColorAttribute(a, "low_color", kBlack));
    g.SetHighColor(GetColorAttribute(a, "high_color", kWhite));
    g.SetVertical(IsVertical(a));
    g.SetMessageLog(h.GetMessageLog());
    const bool placed = Place(h, scale, a, CElementSize(a, C2DSize(0, 0)));
    return config && placed;
}

// An axis takes part only when its "x_param_info_id" or "y_param_info_id" attribute is present.
// Otherwise it is neither bound nor configured and its lines are switched off. With both absent a
// warning is logged and the grid is still placed.
bool OnGrid(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    const DataModel::Objects::IConstParamInfo& placeholder = h.GetSkinModel().GetParamPlaceholder().GetInfo();
    auto* grid = new Widgets::CGUIGrid(placeholder, placeholder);
    Widgets::CGridGraphics& g = grid->GetGridGraphics();
    const bool x = a.GetValue("x_param_info_id") != nullptr;
    const bool y = a.GetValue("y_param_info_id") != nullptr;
    // The axis readers' results do not make the element fail.
    if (x)
    {
        h.BindParamInfo(grid->GetXConfig(), a, "x_");
        h.ReadParamViewerConfig(grid->GetXConfig(), a, "x_");
    }
    g.SetXLinesEnabled(x);
    if (y)
    {
        h.BindParamInfo(grid->GetYConfig(), a, "y_");
        h.ReadParamViewerConfig(grid->GetYConfig(), a, "y_");
    }
    g.SetYLinesEnabled(y);
    if (!x && !y)
        h.Log(Core::kSeverityWarning, std::string(h.GetParser().GetCurrentElementName()) +
                                          ", not connected to any parameter information (x or y)");
    ReadGridLines(h, a, g);
    const CElementSize size(a, C2DSize(0, 0));
    const bool published = PublishExtraPixels(h, a, g);
    const bool placed = Place(h, grid, a, size);
    return published && placed;
}

bool OnCurveGraph(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* graph = new Widgets::CGUICurveViewer(h.GetSkinModel().GetCurvePlaceholder());
    h.BindCurve(graph->GetCurveViewer(), a);
    const bool config = h.ConfigureCurveViewer(graph->GetCurveViewer(), a, "");
    Widgets::CCurveGraphics& g = graph->GetCurveGraphics();
    g.SetColor(GetColorAttribute(a, "color", h.GetCurrentTextColor()));
    g.SetPenStyle(CSkinUIElementsHandler::ReadPenStyle(a, "pen_style"));
    g.SetBarGraph(CSkinUIElementsHandler::IsBarGraphStyle(a, "graph_style"));
    g.SetAntiAlias(IsAntiAliased(a));
    g.SetSampleRate(GetFloatAttribute(a, "sample_rate", 1.0f));
    const CElementSize size(a, C2DSize(0, 0));
    // The drawing attributes are set before this point, so the graphics already hold the skin's
    // values when their properties are published.
    const bool published = PublishTable(h, a, [&g](CSkinModelPropertySink& sink, const char* id)
                                        { DataModel::PublishCurveGraphProperties(sink, id, g); });
    const bool placed = Place(h, graph, a, size);
    return config && published && placed;
}

bool OnXYCurvesGraph(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    DataModel::ICaptureCurve& placeholder = h.GetSkinModel().GetCurvePlaceholder();
    auto* graph = new Widgets::CXYCurvesViewer(placeholder, placeholder);
    // Two sets of prefixes are in use. The curves are bound under "x_" and "y_", but each viewer
    // has two axes of its own, so these are configured under "x_curve." and "y_curve.": the y axis
    // zoom of the first curve is "x_curve.y_zoom".
    h.BindCurve(graph->GetXViewer(), a, "x_");
    h.BindCurve(graph->GetYViewer(), a, "y_");
    const bool xConfig = h.ConfigureCurveViewer(graph->GetXViewer(), a, "x_curve.");
    const bool yConfig = h.ConfigureCurveViewer(graph->GetYViewer(), a, "y_curve.");
    Widgets::CXYCurvesGraphics& g = graph->GetCurvesGraphics();
    g.SetColor(GetColorAttribute(a, "color", h.GetCurrentTextColor()));
    g.SetPenStyle(CSkinUIElementsHandler::ReadPenStyle(a, "pen_style"));
    // The graphics take the style as a number: 1 when IsCurveStyle accepts the attribute, 0
    // otherwise.
    g.SetGraphStyle(CSkinUIElementsHandler::IsCurveStyle(a, "graph_style") ? 1 : 0);
    g.SetAntiAlias(IsAntiAliased(a));
    // This count belongs to the graph as a whole and has no prefix; the axes have their own, such
    // as "x_curve.x_positions_count".
    g.SetPositionsCount(GetIntAttribute(a, "positions_count", 1024));
    const CElementSize size(a, C2DSize(0, 0));
    const bool published = PublishTable(h, a, [&g](CSkinModelPropertySink& sink, const char* id)
                                        { DataModel::PublishXYCurvesGraphProperties(sink, id, g); });
    const bool placed = Place(h, graph, a, size);
    return xConfig && yConfig && published && placed;
}

bool OnCurveGrid(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* grid = new Widgets::CGUICurveGridViewer(h.GetSkinModel().GetCurvePlaceholder());
    h.BindCurve(grid->GetCurveViewer(), a);
    const bool config = h.ConfigureCurveViewer(grid->GetCurveViewer(), a, "");
    // The line attributes are the same as for GRID, but the axes come from one bound curve instead
    // of two parameter infos, so no axis is switched off here.
    ReadGridLines(h, a, grid->GetGridGraphics());
    const CElementSize size(a, C2DSize(0, 0));
    const bool published = PublishExtraPixels(h, a, grid->GetGridGraphics());
    const bool placed = Place(h, grid, a, size);
    return config && published && placed;
}

// Shared by the x and y rulers of a curve. The Ruler type must be constructible from the curve
// placeholder and offer GetCurveViewer and GetRulerGraphics. The vertical flag only selects the
// label attributes; it is not passed on to the graphics.
template <class Ruler> bool OnCurveScale(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, bool vertical)
{
    h.PushFontAndTextColor(a, false);
    auto* ruler = new Ruler(h.GetSkinModel().GetCurvePlaceholder());
    h.BindCurve(ruler->GetCurveViewer(), a);
    const bool config = h.ConfigureCurveViewer(ruler->GetCurveViewer(), a, "");
    // There is no common "margin" fallback as in RULER: without the oriented margin attribute the
    // margin is 0. A failed value format makes the element answer false.
    const bool format = ReadRulerLabels(h, a, ruler->GetRulerGraphics(), vertical, 0);
    const bool placed = Place(h, ruler, a, CElementSize(a, C2DSize(0, 0)));
    return config && format && placed;
}

bool OnCurveXScale(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    return OnCurveScale<Widgets::CGUIXCurveRuler>(h, a, false);
}

bool OnCurveYScale(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    return OnCurveScale<Widgets::CGUIYCurveRuler>(h, a, true);
}

bool OnCurveOverTimeColorMap(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* map =
        new Widgets::CGUICurveOverTimeColorMap(h.GetSkinModel().GetTimerProvider(), h.GetSkinModel().GetCurvePlaceholder());
    h.BindCurve(map->GetCurveViewer(), a);
    // The curve's input runs along the map's y axis; its output is the colour (z).
    const bool input = h.ReadParamViewerConfig(map->GetCurveViewer().GetInputConfig(), a, "y_");
    const bool output = h.ReadParamViewerConfig(map->GetCurveViewer().GetOutputConfig(), a, "z_");
    Widgets::CGUICurveOverTimeColorMapDrawer& d = map->GetDrawer();
    d.SetLowColor(GetColorAttribute(a, "low_color", kBlack));
    d.SetHighColor(GetColorAttribute(a, "high_color", kWhite));
    d.SetAntiAlias(IsAntiAliased(a));
    // Orientation 1 is set only for "vertical"; otherwise the drawer keeps the orientation it was
    // built with.
    if (IsVertical(a))
        d.SetOrientation(1);
    d.SetDuration(GetIntAttribute(a, "duration_ms", 5000));
    d.SetPaused(AttributeEquals(a, "paused", "true"));
    d.SetSampleRate(GetFloatAttribute(a, "sample_rate", 1.0f));
    const CElementSize size(a, C2DSize(0, 0));
    const bool published = PublishTable(h, a, [&d](CSkinModelPropertySink& sink, const char* id)
                                        { DataModel::PublishCurveOverTimeColorMapProperties(sink, id, d); });
    const bool placed = Place(h, map, a, size);
    return input && output && published && placed;
}

bool OnSurfaceColorMap(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* map = new Widgets::CGUISurfaceColorMap(h.GetSkinModel().GetSurfacePlaceholder());
    h.BindSurface(map->GetSurfaceViewer(), a);
    // One call covers the axes "x_", "y_" and "z_"; it answers false if one of them fails, but
    // still reads all three.
    const bool config = h.ReadSurfaceAxisConfigs(map->GetSurfaceViewer(), a, "");
    Widgets::CGUISurfaceColorMapDrawer& d = map->GetDrawer();
    d.SetLowColor(GetColorAttribute(a, "low_color", kBlack));
    d.SetHighColor(GetColorAttribute(a, "high_color", kWhite));
    d.SetAntiAlias(IsAntiAliased(a));
    d.SetOrientation(IsVertical(a) ? 1 : 0);
    d.SetSampleRate(GetFloatAttribute(a, "sample_rate", 1.0f));
    const CElementSize size(a, C2DSize(0, 0));
    const bool published = PublishExtraPixels(h, a, d);
    const bool placed = Place(h, map, a, size);
    return config && published && placed;
}

} // namespace

// A further element needs a start function with the same signature and a row in this table. Names
// must differ, since a later entry replaces an earlier one of the same name.
void RegisterGraphElements(CSkinUIElementRegistry& registry)
{
    struct
    {
        const char* name;
        SkinUIElementStart start;
    } const kElements[] = {
        {"RULER", &OnRuler},
        {"COLOR_SCALE", &OnColorScale},
        {"GRID", &OnGrid},
        {"CURVE_GRAPH", &OnCurveGraph},
        {"XY_CURVES_GRAPH", &OnXYCurvesGraph},
        {"CURVE_GRID", &OnCurveGrid},
        {"CURVE_XSCALE", &OnCurveXScale},
        {"CURVE_YSCALE", &OnCurveYScale},
        {"CURVE_OVER_TIME_COLOR_MAP", &OnCurveOverTimeColorMap},
        {"SURFACE_COLORMAP_2DPLOT", &OnSurfaceColorMap},
    };
    for (const auto& element : kElements)
        registry.Register(element.name, element.start, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
