#pragma once

// What skins see of the widget library's drawers, buttons and skin widgets: a graph's anti-alias
// flag, positions count and style, a drawer's extra pixels (read-only) and paused state, a
// scratch pad's pixel ranges, a button's loop flag, a pushable widget's pushed state, a skin
// widget's loaded state and a sub-skin's source file and markup. The owners belong to the widget
// library and the skin elements, which bind their own member functions; this header gives the
// wrapper types and the rows that describe each published property.
//
// A graph style is kept within its description's range before it reaches the drawer.
//
// The Publish... functions below are templates over the owner's class, whose member names they
// use as the widget library spells them; an owner gives what its own row needs:
//
//     anti-alias            IsAntiAlias, SetAntiAlias (bool)
//     extra pixels          GetXExtraPixels, GetYExtraPixels (double), GetExtraPixelsChangedEvent
//     XY graph              GetPositionsCount, SetPositionsCount (int), GetGraphStyle, SetGraphStyle
//     paused                IsPaused, SetPaused (bool)
//     scratch pad           Get/Set X, Y and Z PixelRange (int)
//     parameter buttons     IsLoop, SetLoop (bool)
//     pushable state        IsPushed, SetPushed (bool), GetPushedChangedEvent
//
// Threads: the GUI thread.

#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <climits>
#include <type_traits>
#include <utility>

namespace Velto::DataModel
{

template <class Owner>
using TDrawerBoolWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
template <class Owner>
using TDrawerIntWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, int, int>;
// A style enumeration whose setter takes int.
template <class Owner, class Style>
using TDrawerStyleWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, Style, int>;
template <class Owner>
using TExtraPixelsWrapper = TConstCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, double>;
template <class Owner>
using TLoadedWrapper = TConstCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
template <class Owner>
using TSubSkinSourceWrapper = TCaptureValueWrapper<Owner, Objects::IConstStringInfo, Objects::CStringInfo,
                                                   const char*, const char*>;

namespace DrawerRows
{
using Objects::kParamTypeBoolean;
using Objects::kParamTypeInteger;
constexpr double kIntMax = INT_MAX;

inline const SPropertyDescription kAntiAlias{"anti_alias", nullptr, kParamTypeBoolean, 0, 1, "Off;On"};
inline const SPropertyDescription kXExtraPixels{"x_extra_pixels", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kYExtraPixels{"y_extra_pixels", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kPositionsCount{"positions_count", nullptr, kParamTypeInteger, 0, kIntMax};
// The drawer keys its drawing on the style: kept within 0..1 whether the drawer takes an int or
// its enumeration.
inline const SPropertyDescription kGraphStyle{
    "graph_style", nullptr, kParamTypeInteger, 0, 1, "Dots;Curve", 0, nullptr, false, 0, true};
inline const SPropertyDescription kPaused{"paused", nullptr, kParamTypeBoolean, 0, 1, "running;paused"};
inline const SPropertyDescription kXPixelRange{"x_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kYPixelRange{"y_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kZPixelRange{"z_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kLoop{"loop", "Loop", kParamTypeBoolean, 0, 1, "false;true"};
inline const SPropertyDescription kPushed{"pushed", "Pushed", kParamTypeBoolean, 0, 1, "up;down"};
} // namespace DrawerRows

namespace DrawerDetail
{
// One boolean property without an owner event: every write is announced.
template <class Owner>
bool PublishBool(IPropertySink& sink, const char* id, const SPropertyDescription& row, Owner& owner,
                 bool (Owner::*getter)() const, void (Owner::*setter)(bool))
{
    return PublishParam(sink, id, row, [&] { return new TDrawerBoolWrapper<Owner>(&owner, getter, setter); });
}
} // namespace DrawerDetail

// ".x_extra_pixels" and ".y_extra_pixels" of a graph or colour-map drawer: read-only, following
// the drawer's extra-pixels event (a resize, or a change of the data it draws).
template <class Drawer> int PublishExtraPixels(IPropertySink& sink, const char* id, Drawer& drawer)
{
    int published = 0;
    published += PublishParam(sink, id, DrawerRows::kXExtraPixels, [&] {
        return new TExtraPixelsWrapper<Drawer>(&drawer, &Drawer::GetXExtraPixels,
                                               &drawer.GetExtraPixelsChangedEvent());
    });
    published += PublishParam(sink, id, DrawerRows::kYExtraPixels, [&] {
        return new TExtraPixelsWrapper<Drawer>(&drawer, &Drawer::GetYExtraPixels,
                                               &drawer.GetExtraPixelsChangedEvent());
    });
    return published;
}

// ".anti_alias" of a graph drawer.
template <class Drawer> bool PublishAntiAlias(IPropertySink& sink, const char* id, Drawer& drawer)
{
    return DrawerDetail::PublishBool<Drawer>(sink, id, DrawerRows::kAntiAlias, drawer, &Drawer::IsAntiAlias,
                                             &Drawer::SetAntiAlias);
}

// "CURVE_GRAPH": ".anti_alias" and the extra pixels.
template <class Graph> int PublishCurveGraphProperties(IPropertySink& sink, const char* id, Graph& graph)
{
    return PublishAntiAlias(sink, id, graph) + PublishExtraPixels(sink, id, graph);
}

// "XY_CURVES_GRAPH": ".anti_alias", the extra pixels, ".positions_count" (passed on truncated) and
// ".graph_style" (0 dots, 1 curve).
template <class Graph> int PublishXYCurvesGraphProperties(IPropertySink& sink, const char* id, Graph& graph)
{
    int published = PublishCurveGraphProperties(sink, id, graph);
    published += PublishParam(sink, id, DrawerRows::kPositionsCount, [&] {
        return new TDrawerIntWrapper<Graph>(&graph, &Graph::GetPositionsCount, &Graph::SetPositionsCount);
    });
    using Style =
        std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Graph&>().GetGraphStyle())>>;
    published += PublishParam(sink, id, DrawerRows::kGraphStyle, [&] {
        return new TDrawerStyleWrapper<Graph, Style>(&graph, &Graph::GetGraphStyle, &Graph::SetGraphStyle);
    });
    return published;
}

// "CURVE_OVER_TIME_COLOR_MAP": ".paused" and the extra pixels.
template <class Drawer> int PublishCurveOverTimeColorMapProperties(IPropertySink& sink, const char* id, Drawer& drawer)
{
    int published = DrawerDetail::PublishBool<Drawer>(sink, id, DrawerRows::kPaused, drawer, &Drawer::IsPaused,
                                                      &Drawer::SetPaused);
    return published + PublishExtraPixels(sink, id, drawer);
}

// "XYZ_PARAM_SCRATCH_PAD": ".x_pixel_range", ".y_pixel_range" and ".z_pixel_range".
template <class Pad> int PublishScratchPadPixelRanges(IPropertySink& sink, const char* id, Pad& pad)
{
    const struct
    {
        const SPropertyDescription& row;
        int (Pad::*getter)() const;
        void (Pad::*setter)(int);
    } axes[] = {{DrawerRows::kXPixelRange, &Pad::GetXPixelRange, &Pad::SetXPixelRange},
                {DrawerRows::kYPixelRange, &Pad::GetYPixelRange, &Pad::SetYPixelRange},
                {DrawerRows::kZPixelRange, &Pad::GetZPixelRange, &Pad::SetZPixelRange}};
    int published = 0;
    for (const auto& axis : axes)
        published += PublishParam(sink, id, axis.row,
                                  [&] { return new TDrawerIntWrapper<Pad>(&pad, axis.getter, axis.setter); });
    return published;
}

// ".loop" of "IMAGE_PARAM_BUTTON" and "INVISIBLE_PARAM_BUTTON".
template <class Button> bool PublishButtonLoop(IPropertySink& sink, const char* id, Button& button)
{
    return DrawerDetail::PublishBool<Button>(sink, id, DrawerRows::kLoop, button, &Button::IsLoop, &Button::SetLoop);
}

// ".pushed" of every pushable widget, over its pushable state: the state announces a real change
// itself, so a write that changes nothing announces nothing.
template <class State> bool PublishPushedState(IPropertySink& sink, const char* id, State& state)
{
    return PublishParam(sink, id, DrawerRows::kPushed, [&] {
        return new TDrawerBoolWrapper<State>(&state, &State::IsPushed, &State::SetPushed, nullptr, nullptr,
                                             &state.GetPushedChangedEvent());
    });
}

} // namespace Velto::DataModel
