#include "appengine/ui/SkinUI3DElements.h"

#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/AttributeReaders.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureString.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "gui/widgets/3DColorSurface.h"
#include "gui/widgets/3DGLScriptObject.h"
#include "gui/widgets/3DGrid.h"
#include "gui/widgets/3DXYZCurves.h"
#include "gui/widgets/GUI3DObjectViewer.h"

#include <algorithm>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamViewerConfig;
using GUI::OpenGL::C3DObjectBase;
using GUI::OpenGL::CGUI3DObjectViewer;
using GUI::OpenGL::I3DObject;

namespace
{

I3DObject* Current3DContainer(CSkinUIElementsHandler& h)
{
    return static_cast<I3DObject*>(h.GetCurrent3DContainer());
}

void Push3D(CSkinUIElementsHandler& h, I3DObject* object)
{
    h.Push3DContainer(static_cast<void*>(object));
}

std::string AxisAttribute(const char* prefix, const char* name)
{
    return std::string(prefix) + name;
}

// The OpenGL implementation's texts, read from the view whenever asked: the view's context is
// made only when its native view is, after the skin is read.
class CGLText final : public DataModel::Objects::CConstCaptureString
{
public:
    using Getter = const char* (GUI::OpenGL::COpenGLWidgetBase::*)() const;
    CGLText(const CGUI3DObjectViewer& viewer, Getter getter, const std::string& name)
        : m_viewer(viewer), m_getter(getter)
    {
        m_info.SetName(name.c_str());
    }
    const char* GetValue() const override { return (m_viewer.*m_getter)(); }

private:
    const CGUI3DObjectViewer& m_viewer;
    Getter m_getter;
};

bool PublishText(CSkinUIElementsHandler& h, const char* id, const char* suffix, const CGUI3DObjectViewer& viewer,
                 CGLText::Getter getter)
{
    const std::string name = std::string(id) + "." + suffix;
    ISkinModel& model = h.GetSkinModel();
    CSkinModelExposure& references = model.GetReferencedIds();
    if (!references.Contains(name.c_str()))
        return true;
    return model.AddConstString(name.c_str(), new CGLText(viewer, getter, name), &references, Core::kOwned);
}

const char* IdOf(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    return id != nullptr ? id : "";
}

// ---------------------------------------------------------------------------------------------
// VIEW_3D

bool PublishView(CSkinUIElementsHandler& h, const char* id, CGUI3DObjectViewer& v, bool persistent)
{
    ISkinModel& model = h.GetSkinModel();
    bool result = true;
    // The rows are the value wrappers' own: one description of each property wherever it is published.
    for (const DataModel::LayoutRows::SGLRatioRow& r : DataModel::LayoutRows::kGLRatio)
    {
        result = PublishParam(model, id, r.description, [&v, r] { return static_cast<double>((v.*r.getter)()); },
                              [&v, r](double value) { (v.*r.setter)(static_cast<float>(value)); }, nullptr) &&
                 result;
    }

    // A drag in the view is one gesture of the skin, whether or not its transform is published.
    h.GetSkinUI().AddCapture(v.GetCapture());

    for (const DataModel::LayoutRows::SGLTransformRow& t : DataModel::LayoutRows::kGLTransform)
    {
        const std::string full = std::string(id) + "." + t.description.property;
        result = PublishParam(model, id, t.description, [&v, t] { return static_cast<double>((v.*t.getter)()); },
                              [&v, t](double value) { (v.*t.setter)(static_cast<float>(value)); },
                              &(v.*t.changed)()) &&
                 result;
        if (persistent && model.GetReferencedIds().Contains(full.c_str()))
            h.GetModelFactory().AddPersistentId(full.c_str());
    }

    result = PublishText(h, id, "vendor", v, &GUI::OpenGL::COpenGLWidgetBase::GetGLVendor) && result;
    result = PublishText(h, id, "renderer", v, &GUI::OpenGL::COpenGLWidgetBase::GetGLRenderer) && result;
    result = PublishText(h, id, "version", v, &GUI::OpenGL::COpenGLWidgetBase::GetGLVersion) && result;
    return result;
}

bool OnView3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    if (Current3DContainer(h) != nullptr)
    {
        h.Log(Core::kSeverityError, "Cannot instantiate a 3D viewer within another");
        Push3D(h, nullptr);
        return false;
    }
    h.PushFontAndTextColor(a, false);
    auto* root = new GUI::OpenGL::C3DCompositeObject;
    Push3D(h, root);
    auto* viewer = new CGUI3DObjectViewer(*root);

    using Containers::GetFloatAttribute;
    viewer->SetScaleX(GetFloatAttribute(a, "x_ratio", 1.0f));
    viewer->SetScaleY(GetFloatAttribute(a, "y_ratio", 1.0f));
    viewer->SetScaleZ(GetFloatAttribute(a, "z_ratio", 1.0f));
    viewer->SetDefaultTranslationX(GetFloatAttribute(a, "transform.tx", 0.0f));
    viewer->SetDefaultTranslationY(GetFloatAttribute(a, "transform.ty", 0.0f));
    viewer->SetDefaultTranslationZ(GetFloatAttribute(a, "transform.tz", -2.0f));
    viewer->SetDefaultRotationX(GetFloatAttribute(a, "transform.rx", 0.0f));
    viewer->SetDefaultRotationY(GetFloatAttribute(a, "transform.ry", 0.0f));
    viewer->SetDefaultRotationZ(GetFloatAttribute(a, "transform.rz", 0.0f));
    viewer->ResetView();

    const char* id = IdOf(a);
    const int width = Containers::GetIntAttribute(a, "width", -1);
    const int height = Containers::GetIntAttribute(a, "height", -1);
    const Core::C2DSize size(std::max(width, 0), std::max(height, 0));
    viewer->SetSize(size);
    const bool persistent = Containers::AttributeEquals(a, "persistent_viewpoint", "true");

    bool result = true;
    if (*id != '\0')
        result = PublishView(h, id, *viewer, persistent);
    const bool applied = h.ApplyWidgetAttributes(*viewer, a);
    const bool placed = h.PlaceWidget(viewer, a, size, width < 0, height < 0, true);
    return result && applied && placed;
}

bool OnView3DEnd(CSkinUIElementsHandler& h)
{
    // A refused viewer pushed only its null entry.
    const bool made = Current3DContainer(h) != nullptr;
    h.Pop3DContainer();
    return made ? h.EndWidget() : true;
}

// ---------------------------------------------------------------------------------------------
// 3D objects

// Null, after the message and a null entry on the stack, when no view is open.
I3DObject* OpenContainer(CSkinUIElementsHandler& h)
{
    I3DObject* container = Current3DContainer(h);
    if (container == nullptr)
    {
        h.Log(Core::kSeverityError, "Cannot create 3D Object outside of a 3D Viewer");
        Push3D(h, nullptr);
    }
    return container;
}

void AddObject(CSkinUIElementsHandler& h, I3DObject& container, C3DObjectBase& object)
{
    container.AddChild(object);
    Push3D(h, &object);
}

bool ApplyObjectAttributes(CSkinUIElementsHandler& h, C3DObjectBase& object, const IConstNamedAttributes& a)
{
    using Containers::GetFloatAttribute;
    object.SetOpacity(GetFloatAttribute(a, "opacity", 1.0f));
    object.SetVisible(!Containers::AttributeEquals(a, "visible", "false"));
    object.SetPosition(GetFloatAttribute(a, "x_position", 0.0f), GetFloatAttribute(a, "y_position", 0.0f),
                       GetFloatAttribute(a, "z_position", 0.0f));
    const char* id = IdOf(a);
    ISkinModel& model = h.GetSkinModel();
    bool result = PublishParam(model, id, DataModel::LayoutRows::kOpacity,
                               [&object] { return static_cast<double>(object.GetOpacity()); },
                               [&object](double value) { object.SetOpacity(static_cast<float>(value)); }, nullptr);
    result = PublishParam(model, id, DataModel::LayoutRows::kVisible,
                          [&object] { return object.IsVisible() ? 1.0 : 0.0; },
                          [&object](double value) { object.SetVisible(value != 0.0); }, nullptr) &&
             result;
    return result;
}

bool OnXYCurves3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    DataModel::IConstCaptureCurve& placeholder = h.GetSkinModel().GetCurvePlaceholder();
    auto* curves = new GUI::OpenGL::C3DXYZCurves(placeholder, placeholder);
    AddObject(h, *container, *curves);
    bool result = ApplyObjectAttributes(h, *curves, a);
    h.BindCurve(curves->GetXViewer(), a, "x_");
    h.BindCurve(curves->GetYViewer(), a, "y_");
    for (auto [viewer, prefix] : {std::pair{&curves->GetXViewer(), "x_curve."}, std::pair{&curves->GetYViewer(), "y_curve."}})
    {
        result = h.ReadParamViewerConfig(viewer->GetXConfig(), a, AxisAttribute(prefix, "x_").c_str()) && result;
        result = h.ReadParamViewerConfig(viewer->GetYConfig(), a, AxisAttribute(prefix, "y_").c_str()) && result;
    }
    const Graphics::CColor color = Containers::GetColorAttribute(a, "color", h.GetCurrentTextColor());
    curves->SetColor(color.GetRed(), color.GetGreen(), color.GetBlue());
    curves->SetPositionsCount(Containers::GetIntAttribute(a, "positions_count", 1024));
    const char* id = IdOf(a);
    result = PublishParam(h.GetSkinModel(), id, DataModel::LayoutRows::kPositionsCount,
                          [curves] { return static_cast<double>(curves->GetPositionsCount()); },
                          [curves](double value) { curves->SetPositionsCount(static_cast<int>(value)); }, nullptr) &&
             result;
    return result;
}

bool OnColorSurface3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    auto* surface = new GUI::OpenGL::C3DColorSurface(h.GetSkinModel().GetSurfacePlaceholder());
    AddObject(h, *container, *surface);
    bool result = ApplyObjectAttributes(h, *surface, a);
    h.BindSurface(surface->GetSurfaceViewer(), a);
    for (auto [config, prefix] : {std::pair{&surface->GetSurfaceViewer().GetXConfig(), "x_"},
                                  std::pair{&surface->GetSurfaceViewer().GetYConfig(), "y_"},
                                  std::pair{&surface->GetSurfaceViewer().GetZConfig(), "z_"}})
        result = h.ReadParamViewerConfig(*config, a, prefix) && result;
    const Graphics::CColor low = Containers::GetColorAttribute(a, "low_color", Graphics::CColor(0, 0, 0));
    const Graphics::CColor high = Containers::GetColorAttribute(a, "high_color", Graphics::CColor(255, 255, 255));
    surface->SetLowColor(low.GetRed(), low.GetGreen(), low.GetBlue());
    surface->SetHighColor(high.GetRed(), high.GetGreen(), high.GetBlue());
    surface->SetDrawStyle(static_cast<GUI::OpenGL::E3DDrawStyle>(CSkinUIElementsHandler::ReadDrawStyle(a, "")));
    const char* id = IdOf(a);
    result = PublishParam(h.GetSkinModel(), id, DataModel::LayoutRows::kDrawStyle,
                          [surface] { return static_cast<double>(surface->GetDrawStyle()); },
                          [surface](double value)
                          { surface->SetDrawStyle(static_cast<GUI::OpenGL::E3DDrawStyle>(static_cast<int>(value))); },
                          nullptr) &&
             result;
    return result;
}

bool OnGrid3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    // The placeholder parameter's description stands in until the link step binds each axis.
    DataModel::ICaptureParam& placeholder = h.GetSkinModel().GetParamPlaceholder();
    auto* grid = new GUI::OpenGL::C3DGrid(placeholder.GetInfo(), placeholder.GetInfo(), placeholder.GetInfo());
    AddObject(h, *container, *grid);
    bool result = ApplyObjectAttributes(h, *grid, a);
    CParamViewerConfig* configs[3] = {&grid->GetXConfig(), &grid->GetYConfig(), &grid->GetZConfig()};
    const char* prefixes[3] = {"x_", "y_", "z_"};
    for (int i = 0; i < 3; ++i)
    {
        result = h.ReadParamViewerConfig(*configs[i], a, prefixes[i]) && result;
        h.BindParamInfo(*configs[i], a, prefixes[i]);
    }
    return result;
}

bool OnGLObject3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    IAppScriptEngine* engine = h.GetModelFactory().GetScriptEngine();
    IScriptLoader* loader = engine != nullptr ? engine->GetScriptLoader() : nullptr;
    if (loader == nullptr)
    {
        h.Log(Core::kSeverityError, "no script engine available, cannot use script.");
        Push3D(h, nullptr);
        return true;
    }
    const char* script = a.GetValue("render_script");
    if (script == nullptr || *script == '\0')
    {
        h.Log(Core::kSeverityError, "render_script attribute is empty");
        Push3D(h, nullptr);
        return false;
    }
    const char* id = IdOf(a);
    loader->ImportModule("OpenGL");
    CSkinParser& parser = h.GetParser();
    Core::ICommand* command = loader->AddCommand(script, id, parser.GetCurrentFile(), parser.GetCurrentLine() - 1);
    ISkinModel& model = h.GetSkinModel();
    if (command != nullptr)
        model.TakeOwnership(new CoreUtilities::TDestroyAdapter<Core::ICommand>(command));

    auto* object = new GUI::OpenGL::C3DGLScriptObject(command);
    AddObject(h, *container, *object);
    const bool result = ApplyObjectAttributes(h, *object, a);
    // The model deletes the command: the object lets go of it first.
    model.AddDisconnectable(object, Core::kBorrowed);

    const std::string invalidate = std::string(id) + ".Invalidate";
    if (*id != '\0' && model.GetReferencedIds().Contains(invalidate.c_str()))
    {
        auto* action = new DataModel::CAction(new Core::TCommand<C3DObjectBase>(object, &C3DObjectBase::Invalidate),
                                              Core::kOwned);
        action->GetActionInfo().SetName("Invalidate");
        model.AddWrappedAction(invalidate.c_str(), action, &model.GetReferencedIds(), Core::kOwned);
    }
    return result;
}

bool On3DObjectEnd(CSkinUIElementsHandler& h)
{
    h.Pop3DContainer();
    return true;
}

} // namespace

void Register3DViewElements(CSkinUIElementRegistry& registry)
{
    registry.Register("VIEW_3D", &OnView3D, ESkinUIElementEnd::kOwn, &OnView3DEnd);
    registry.Register("XY_CURVES_3D", &OnXYCurves3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("COLOR_SURFACE_3D", &OnColorSurface3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("GRID_3D", &OnGrid3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("GL_OBJECT_3D", &OnGLObject3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
}

} // namespace Velto::AppEngine
