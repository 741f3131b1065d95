/*
 * Builds an OpenGL viewer and the objects of its scene while the parser walks through the skin's
 * elements. A start function learns where it stands from the top of the handler's 3D container
 * stack, creates its object, pushes it and then applies the common attributes; the matching end
 * function pops it. A view pushes a fresh scene root, and an object is added to whatever container
 * is open, so nesting in the skin becomes nesting in the scene. The stack, the model and the log
 * belong to the handler, and nothing is kept here between calls. A false result reports a refusal
 * but does not undo what was already made.
 */
#include "appengine/ui/SkinUI3DElements.h"

#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/AttributeReaders.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "gui/widgets/3DColorSurface.h"
#include "gui/widgets/3DGLScriptObject.h"
#include "gui/widgets/3DGrid.h"
#include "gui/widgets/3DXYZCurves.h"
#include "gui/widgets/GUI3DObjectViewer.h"
#include "scripting/glrender/GLRenderClient.h"

#include <algorithm>
#include <memory>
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

// The cast is valid only because Push3D stores exactly an I3DObject* behind the void*. Null stands
// for a refused element as well as for no open view.
I3DObject* Current3DContainer(CSkinUIElementsHandler& h)
{
    return static_cast<I3DObject*>(h.GetCurrent3DContainer());
}

// Taking I3DObject* as the parameter type matters: a derived pointer is converted to that base
// before it becomes void*. Storing a derived pointer directly could give an address that
// Current3DContainer reads back wrongly.
void Push3D(CSkinUIElementsHandler& h, I3DObject* object)
{
    h.Push3DContainer(static_cast<void*>(object));
}

// Joins two prefixes into the longer one that the config reader expects: "x_curve." and "y_" give
// "x_curve.y_". Callers take c_str() of the temporary inside the call, where it is still alive.
std::string AxisAttribute(const char* prefix, const char* name)
{
    return std::string(prefix) + name;
}

// Gives an empty string for a missing id, so that callers may test the first character or build a
// std::string from the result without a null check.
const char* IdOf(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    return id != nullptr ? id : "";
}

// ---------------------------------------------------------------------------------------------
// VIEW_3D

// The view's ratios, its transform (whose gestures are the view's mouse drags) and the driver's
// texts, read from the view whenever asked: its context is made only when its native view is,
// after the skin is read. False only when the model refused one of them.
bool PublishView(CSkinUIElementsHandler& h, const char* id, CGUI3DObjectViewer& v, bool persistent)
{
    ISkinModel& model = h.GetSkinModel();
    CSkinModelPropertySink sink(model);
    DataModel::PublishGLViewProperties(sink, id, v);

    // A drag in the view is one gesture of the skin, whether or not its transform is published.
    h.GetSkinUI().AddCapture(v.GetCapture());

    // A transform property becomes persistent only if the skin refers to its published name; the
    // others are left out, and so is a name that comes back empty.
    if (persistent)
        for (const DataModel::LayoutRows::SGLTransformRow& t : DataModel::LayoutRows::kGLTransform)
        {
            const std::string full = DataModel::MakePublishedName(id, t.description.property);
            if (!full.empty() && model.GetReferencedIds().Contains(full.c_str()))
                h.GetModelFactory().AddPersistentId(full.c_str());
        }
    // Covers what went through the sink only; the capture and the persistent ids have no say in
    // the result.
    return sink.AllAccepted();
}

// Both refusals come before the font is pushed and before any viewer exists, and they leave a null
// entry for OnView3DEnd to pop. Past them the viewer is built, filled from the attributes,
// published and placed, and from there on a failure changes only the result.
bool OnView3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    if (Current3DContainer(h) != nullptr)
    {
        h.Log(Core::kSeverityError, "Cannot instantiate a 3D viewer within another");
        Push3D(h, nullptr);
        return false;
    }
    // The view's surfaces are the skin's memory: a view the budget does not hold is not made, and
    // one a script resizes is charged again for its new size (the viewer asks before it makes it).
    const int width = Containers::GetIntAttribute(a, "width", -1);
    // A missing side reads as -1 and is used in three ways. With width 400 and no height, the
    // charge is computed for 400 x 1, the viewer's size is 400 x 0, and PlaceWidget is told that
    // the height is open. The clamp has to precede the cast to size_t, where -1 would turn into a
    // huge number.
    const int height = Containers::GetIntAttribute(a, "height", -1);
    // Its context and surfaces in the renderer, as many views as the skin makes.
    const std::size_t bytes = CGUI3DObjectViewer::ViewBytes(static_cast<std::size_t>(std::max(width, 1)),
                                                            static_cast<std::size_t>(std::max(height, 1)));
    IAppScriptEngine::SkinMemoryCharger charger;
    std::shared_ptr<void> token;
    if (IAppScriptEngine* engine = h.GetModelFactory().GetScriptEngine(); engine != nullptr)
        charger = engine->GetSkinMemoryCharger();
    // Without a script engine the charger stays empty, and the view is made without any charge.
    if (charger && bytes != 0)
    {
        // A null token is the budget's refusal. A granted one goes to the viewer further down,
        // together with the charger and the number of bytes it stands for.
        token = charger(bytes);
        if (!token)
        {
            h.Log(Core::kSeverityError, ("Cannot instantiate a 3D viewer of " + std::to_string(width) + " x " +
                                         std::to_string(height) + ": its surfaces take more than the skin's memory budget holds")
                                            .c_str());
            // Elements nested in the refused view find this null on top, so OpenContainer turns
            // them away too.
            Push3D(h, nullptr);
            return false;
        }
    }
    // The view is drawn by the renderer: its start overlaps the rest of the load.
    GLStream::CGLRenderClient::StartSoon(static_cast<unsigned>(std::max(width, 0)), static_cast<unsigned>(std::max(height, 0)));
    h.PushFontAndTextColor(a, false);
    // The empty root is pushed at once and the viewer draws from it, so objects added later
    // through the stack appear in this view.
    auto* root = new GUI::OpenGL::C3DCompositeObject;
    Push3D(h, root);
    auto* viewer = new CGUI3DObjectViewer(*root);
    // Tests the charger and not the token: when the computed size was 0 bytes nothing was charged,
    // yet the viewer still needs the charger for later sizes.
    if (charger)
        viewer->SetSurfaceCharger(std::move(charger), std::move(token), bytes);
    // A view refused while it runs reports as the skin's scripts do (the load's log is gone then).
    viewer->SetMessageLog(GetSkinReportLog());

    using Containers::GetFloatAttribute;
    viewer->SetScaleX(GetFloatAttribute(a, "x_ratio", 1.0f));
    viewer->SetScaleY(GetFloatAttribute(a, "y_ratio", 1.0f));
    viewer->SetScaleZ(GetFloatAttribute(a, "z_ratio", 1.0f));
    viewer->SetDefaultTranslationX(GetFloatAttribute(a, "transform.tx", 0.0f));
    viewer->SetDefaultTranslationY(GetFloatAttribute(a, "transform.ty", 0.0f));
    // The only default among these that is not neutral: without "transform.tz" the scene is
    // shifted by -2 along z, while the ratios are 1 and the other shifts and angles 0.
    viewer->SetDefaultTranslationZ(GetFloatAttribute(a, "transform.tz", -2.0f));
    viewer->SetDefaultRotationX(GetFloatAttribute(a, "transform.rx", 0.0f));
    viewer->SetDefaultRotationY(GetFloatAttribute(a, "transform.ry", 0.0f));
    viewer->SetDefaultRotationZ(GetFloatAttribute(a, "transform.rz", 0.0f));
    // Has to follow the six defaults above; called earlier, it could not take them into account.
    viewer->ResetView();

    const char* id = IdOf(a);
    const Core::C2DSize size(std::max(width, 0), std::max(height, 0));
    viewer->SetSize(size);
    const bool persistent = Containers::AttributeEquals(a, "persistent_viewpoint", "true");

    bool result = true;
    if (*id != '\0')
        result = PublishView(h, id, *viewer, persistent);
    // Applying and placing are separate statements, so that both run even if publishing or the
    // first of them failed. Inside the && below, a failure would skip the rest and leave the
    // viewer unplaced.
    const bool applied = h.ApplyWidgetAttributes(*viewer, a);
    const bool placed = h.PlaceWidget(viewer, a, size, width < 0, height < 0, true);
    return result && applied && placed;
}

// The top entry is examined before the pop because it is the only record of whether the start made
// a viewer. EndWidget is due only for a viewer that was placed; for a refused one the start has
// already reported the failure, so the end answers true.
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
    // This may be the view's root or another open object; the callers treat both alike.
    I3DObject* container = Current3DContainer(h);
    if (container == nullptr)
    {
        // Also reached inside a refused view or object, whose entry is null. The nested element
        // then pushes its own null, so the stack keeps one entry for each open element.
        h.Log(Core::kSeverityError, "Cannot create 3D Object outside of a 3D Viewer");
        Push3D(h, nullptr);
    }
    return container;
}

// Once this has run, the start function may return either answer without upsetting the stack,
// since its end finds an entry to pop. The container must have been fetched before, because the
// push replaces the top.
void AddObject(CSkinUIElementsHandler& h, I3DObject& container, C3DObjectBase& object)
{
    container.AddChild(object);
    Push3D(h, &object);
}

// Reads what the four object elements have in common. Only the text "false" hides an object:
// visible="no" leaves it shown. Values are set before the properties are published.
bool ApplyObjectAttributes(CSkinUIElementsHandler& h, C3DObjectBase& object, const IConstNamedAttributes& a)
{
    using Containers::GetFloatAttribute;
    object.SetOpacity(GetFloatAttribute(a, "opacity", 1.0f));
    object.SetVisible(!Containers::AttributeEquals(a, "visible", "false"));
    object.SetPosition(GetFloatAttribute(a, "x_position", 0.0f), GetFloatAttribute(a, "y_position", 0.0f),
                       GetFloatAttribute(a, "z_position", 0.0f));
    CSkinModelPropertySink sink(h.GetSkinModel());
    DataModel::Publish3DObjectProperties(sink, IdOf(a), object);
    return sink.AllAccepted();
}

bool OnXYCurves3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    DataModel::IConstCaptureCurve& placeholder = h.GetSkinModel().GetCurvePlaceholder();
    // The same placeholder serves as both curves until BindCurve connects the ones named by the
    // "x_" and "y_" attributes.
    auto* curves = new GUI::OpenGL::C3DXYZCurves(placeholder, placeholder);
    AddObject(h, *container, *curves);
    bool result = ApplyObjectAttributes(h, *curves, a);
    h.BindCurve(curves->GetXViewer(), a, "x_");
    h.BindCurve(curves->GetYViewer(), a, "y_");
    for (auto [viewer, prefix] : {std::pair{&curves->GetXViewer(), "x_curve."}, std::pair{&curves->GetYViewer(), "y_curve."}})
    {
        // The call stands to the left of && so that it runs even after an earlier failure. The two
        // rounds read four configurations, under "x_curve.x_", "x_curve.y_", "y_curve.x_" and
        // "y_curve.y_".
        result = h.ReadParamViewerConfig(viewer->GetXConfig(), a, AxisAttribute(prefix, "x_").c_str()) && result;
        result = h.ReadParamViewerConfig(viewer->GetYConfig(), a, AxisAttribute(prefix, "y_").c_str()) && result;
    }
    // This element pushes no colour of its own, so the fallback is the text colour in force around
    // it, such as the one its VIEW_3D pushed.
    const Graphics::CColor color = Containers::GetColorAttribute(a, "color", h.GetCurrentTextColor());
    curves->SetColor(color.GetRed(), color.GetGreen(), color.GetBlue());
    curves->SetPositionsCount(Containers::GetIntAttribute(a, "positions_count", 1024));
    // A second sink, separate from the one in ApplyObjectAttributes; the result needs the answers
    // of both.
    CSkinModelPropertySink sink(h.GetSkinModel());
    DataModel::Publish3DCurvesPositionsCount(sink, IdOf(a), *curves);
    return sink.AllAccepted() && result;
}

bool OnColorSurface3D(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    I3DObject* container = OpenContainer(h);
    if (container == nullptr)
        return false;
    auto* surface = new GUI::OpenGL::C3DColorSurface(h.GetSkinModel().GetSurfacePlaceholder());
    AddObject(h, *container, *surface);
    bool result = ApplyObjectAttributes(h, *surface, a);
    // The surface itself is bound without a prefix; only its three axis configurations are told
    // apart by one.
    h.BindSurface(surface->GetSurfaceViewer(), a);
    for (auto [config, prefix] : {std::pair{&surface->GetSurfaceViewer().GetXConfig(), "x_"},
                                  std::pair{&surface->GetSurfaceViewer().GetYConfig(), "y_"},
                                  std::pair{&surface->GetSurfaceViewer().GetZConfig(), "z_"}})
        result = h.ReadParamViewerConfig(*config, a, prefix) && result;
    // Without colours given, the surface runs from black at the low end to white at the high end.
    const Graphics::CColor low = Containers::GetColorAttribute(a, "low_color", Graphics::CColor(0, 0, 0));
    const Graphics::CColor high = Containers::GetColorAttribute(a, "high_color", Graphics::CColor(255, 255, 255));
    surface->SetLowColor(low.GetRed(), low.GetGreen(), low.GetBlue());
    surface->SetHighColor(high.GetRed(), high.GetGreen(), high.GetBlue());
    surface->SetDrawStyle(static_cast<GUI::OpenGL::E3DDrawStyle>(CSkinUIElementsHandler::ReadDrawStyle(a, "")));
    // Kept within wireframe..solid before it becomes the surface's style.
    CSkinModelPropertySink sink(h.GetSkinModel());
    DataModel::Publish3DSurfaceDrawStyle(sink, IdOf(a), *surface);
    return sink.AllAccepted() && result;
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
    // The two arrays are matched by index, so an axis must hold the same place in both.
    CParamViewerConfig* configs[3] = {&grid->GetXConfig(), &grid->GetYConfig(), &grid->GetZConfig()};
    const char* prefixes[3] = {"x_", "y_", "z_"};
    for (int i = 0; i < 3; ++i)
    {
        result = h.ReadParamViewerConfig(*configs[i], a, prefixes[i]) && result;
        h.BindParamInfo(*configs[i], a, prefixes[i]);
    }
    return result;
}

// Checks the container, then the script loader, then the script, and pushes a null entry on
// whichever fails. A missing loader still answers true: the object is dropped with a message, but
// the element does not count as failed. A missing script answers false.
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
    // The model becomes the command's owner through the adapter, while the object made below
    // merely uses it.
    if (command != nullptr)
        model.TakeOwnership(new CoreUtilities::TDestroyAdapter<Core::ICommand>(command));

    // A null command does not stop the element: the object is still created, added to the scene
    // and pushed.
    auto* object = new GUI::OpenGL::C3DGLScriptObject(command);
    AddObject(h, *container, *object);
    const bool result = ApplyObjectAttributes(h, *object, a);
    // The model deletes the command: the object lets go of it first.
    model.AddDisconnectable(object, Core::kBorrowed);

    // For an id "scope" the action is named "scope.Invalidate". It is made only if the skin refers
    // to that name, and it lets the skin call the object's Invalidate.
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

// Pops one entry, real or null, since the four object starts push exactly one on every path. There
// is no EndWidget here, as scene objects are not placed in the layout.
bool On3DObjectEnd(CSkinUIElementsHandler& h)
{
    h.Pop3DContainer();
    return true;
}

} // namespace

// All five elements bring their own end function, because the container stack must be popped
// whether or not the start succeeded.
void Register3DViewElements(CSkinUIElementRegistry& registry)
{
    registry.Register("VIEW_3D", &OnView3D, ESkinUIElementEnd::kOwn, &OnView3DEnd);
    registry.Register("XY_CURVES_3D", &OnXYCurves3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("COLOR_SURFACE_3D", &OnColorSurface3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("GRID_3D", &OnGrid3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
    registry.Register("GL_OBJECT_3D", &OnGLObject3D, ESkinUIElementEnd::kOwn, &On3DObjectEnd);
}

} // namespace Velto::AppEngine
