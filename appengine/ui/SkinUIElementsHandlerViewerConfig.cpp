// How skins configure the mapping of viewer axes: one axis under a prefix, a curve viewer's two
// axes and orientation, a surface viewer's three axes.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "gui/widgets/CurveViewer.h"
#include "gui/widgets/ParamViewerConfig.h"
#include "gui/widgets/SurfaceViewer.h"
#include "math/MappingTypes.h"

#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetFloatAttribute;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;

namespace
{

struct CResponseCurveName
{
    const char* name;
    int mapping;
};

// "response_curve" values; anything else, or none, is linear.
const CResponseCurveName kResponseCurveNames[] = {
    {"log3", 0}, {"log2", 1},  {"log1", 2},  {"square_root", 4}, {"log", 5},
    {"exp", 7},  {"square", 8}, {"exp1", 10}, {"exp2", 11},       {"exp3", 12},
};

// A null prefix counts as an empty one. Named("x_curve.", "x_") gives "x_curve.x_", which used as
// a prefix in turn gives "x_curve.x_zoom".
std::string Named(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + name;
}

// A shared row published under a prefixed property ("x_zoom" for the row "zoom").
bool PublishPrefixed(ISkinModel& model, const char* id, DataModel::SPropertyDescription row,
                     const std::string& property, CPublishedParam::Getter getter, CPublishedParam::Setter setter,
                     Core::IEventProvider* changed)
{
    // The row is this function's own copy, so the shared row constant keeps its property. The
    // pointer borrows from the caller's string, which lives until this call has returned.
    row.property = property.c_str();
    return PublishParam(model, id, row, std::move(getter), std::move(setter), changed);
}

} // namespace

// Works in two steps: the attributes go into the config, then three of its values are published
// under the element's "id". Both steps use the prefix, but "id" itself is read without it.
// Failures are collected with &=, which does not short-circuit, so a refused property does not
// stop the later ones. The published getters and setters hold a reference to the config, which
// must therefore outlive their use.
bool CSkinUIElementsHandler::ReadParamViewerConfig(DataModel::Controls::IParamViewerConfig& config,
                                                   const IConstNamedAttributes& attributes, const char* prefix)
{
    const auto name = [prefix](const char* attribute) { return Named(prefix, attribute); };
    // Without the attribute the config keeps its own positions count, whereas zoom, offset and the
    // settings after them are overwritten with defaults.
    if (attributes.GetValue(name("positions_count").c_str()) != nullptr)
        config.SetPositionsCount(GetIntAttribute(attributes, name("positions_count").c_str(), -1));
    int mapping = Math::kLinearMappingType;
    for (const CResponseCurveName& curve : kResponseCurveNames)
        if (AttributeEquals(attributes, name("response_curve").c_str(), curve.name))
            mapping = curve.mapping;
    config.SetResponseCurve(mapping);
    bool result = m_modelFactory.ExposeReverseParam(config, attributes, prefix != nullptr ? prefix : "");
    config.SetZoom(GetFloatAttribute(attributes, name("zoom").c_str(), 1.0f));
    config.SetOffset(GetFloatAttribute(attributes, name("offset").c_str(), 0.0f));
    config.SetPositionsZoomEnabled(AttributeEquals(attributes, name("enable_positions_zoom").c_str(), "true"));
    config.SetPositionsZoomBaseFactor(GetIntAttribute(attributes, name("positions_zoom_base_factor").c_str(), 1));
    config.SetMaxPositionsZoom(GetIntAttribute(attributes, name("max_positions_zoom").c_str(), -1));
    config.SetLogScale(AttributeEquals(attributes, name("scale").c_str(), "log"));
    config.SetUseParameterCurve(!AttributeEquals(attributes, name("use_parameter_curve").c_str(), "false"));

    // Without an "id" there is no name to publish under, so the axis is configured from the
    // attributes alone.
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return result;
    ISkinModel& model = GetSkinModel();
    result &= PublishPrefixed(
        model, id, DataModel::WidgetRows::kPositionsCount, name("positions_count"),
        [&config] { return config.GetPositionsCount(); },
        [&config](double value) { config.SetPositionsCount(static_cast<int>(value)); }, &config.GetChangedEvent());
    // "max_zoom" goes only into the published row, as 10 when absent; the zoom set from the
    // attribute above is not compared with it here.
    result &= PublishPrefixed(
        model, id, DataModel::WidgetRows::ZoomRow(GetFloatAttribute(attributes, name("max_zoom").c_str(), 10.0f)),
        name("zoom"), [&config] { return config.GetZoom(); }, [&config](double value) { config.SetZoom(value); },
        &config.GetZoomChangedEvent());
    result &= PublishPrefixed(
        model, id, DataModel::WidgetRows::kOffset, name("offset"), [&config] { return config.GetOffset(); },
        [&config](double value) { config.SetOffset(value); }, &config.GetOffsetChangedEvent());
    return result;
}

// Extends the prefix once for each axis: an empty prefix reads "x_zoom", the prefix "x_curve."
// reads "x_curve.x_zoom". The orientation property captures the viewer by reference, so the viewer
// must outlive the property's use.
bool CSkinUIElementsHandler::ConfigureCurveViewer(DataModel::Controls::ICurveViewer& viewer,
                                                  const IConstNamedAttributes& attributes, const char* prefix)
{
    bool result = ReadParamViewerConfig(viewer.GetXConfig(), attributes, Named(prefix, "x_").c_str());
    result &= ReadParamViewerConfig(viewer.GetYConfig(), attributes, Named(prefix, "y_").c_str());
    // The attribute is read without the prefix while the property is published with it, so two
    // viewers in one element start with the same orientation and publish it separately.
    viewer.SetVertical(AttributeEquals(attributes, "orientation", "vertical"));
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return result;
    result &= PublishPrefixed(
        GetSkinModel(), id, DataModel::WidgetRows::kOrientation, Named(prefix, "orientation"),
        [&viewer] { return viewer.IsVertical() ? 1.0 : 0.0; },
        [&viewer](double value) { viewer.SetVertical(value != 0.0); }, &viewer.GetLayoutChangedEvent());
    return result;
}

bool CSkinUIElementsHandler::ReadSurfaceAxisConfigs(DataModel::Controls::ISurfaceViewer& viewer,
                                                    const IConstNamedAttributes& attributes, const char* prefix)
{
    // Each axis is read into its own variable before the results are joined; calling the reader
    // inside the && would leave the later axes unread after a failure.
    const bool x = ReadParamViewerConfig(viewer.GetXConfig(), attributes, Named(prefix, "x_").c_str());
    const bool y = ReadParamViewerConfig(viewer.GetYConfig(), attributes, Named(prefix, "y_").c_str());
    const bool z = ReadParamViewerConfig(viewer.GetZConfig(), attributes, Named(prefix, "z_").c_str());
    return x && y && z;
}

} // namespace Velto::AppEngine
