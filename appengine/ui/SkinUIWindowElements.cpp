// The window elements (a separate top-level window with its own content) and WIDGET (an empty,
// transparent widget that holds other elements or catches the mouse).

#include "appengine/model/SkinModel.h"
#include "appengine/ui/EmptyGraphics.h"
#include "appengine/ui/OpenWidgetCommands.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "appengine/ui/WindowController.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "graphics/toolkit/GraphicsLightWidget.h"
#include "gui/GenericWindow.h"
#include "gui/LightWidget.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{

// Builds top-level windows and the plain WIDGET element, and gives windows and tooltips a common
// way to be created under their host. A window start creates the window and its controller,
// publishes their properties under the element's id, opens a layout container and a host entry,
// and then runs the start handler of a content element with adapted attributes. That makes two
// nested levels for one element, so the window's end closes two. Work that needs a native parent
// is queued on the handler's open list, which is left alone when only the model is built.
bool IsNonEmpty(const char* value)
{
    return value != nullptr && *value != '\0';
}

// Builds the whole set of style bits from the table and hands it over in one call, so a new flag
// needs only a new row.
bool ReadWindowFlags(GUI::CGenericWindow& window, const IConstNamedAttributes& attributes)
{
    struct CFlag
    {
        const char* name;
        std::uint32_t bit;
        bool onUnlessFalse; // else: on only for "true"
    };
    // With none of these attributes present, the close, minimize and maximize boxes, the system
    // menu and the title bar are on, while borderless, floating and resizable are off.
    static constexpr CFlag kFlags[] = {
        {"enable_close", GUI::kWindowCloseBox, true},      {"enable_minimize", GUI::kWindowMinimizeBox, true},
        {"enable_maximize", GUI::kWindowMaximizeBox, true}, {"borderless", GUI::kWindowBorderless, false},
        {"enable_sys_menu", GUI::kWindowSystemMenu, true},  {"enable_titlebar", GUI::kWindowTitleBar, true},
        {"floating", GUI::kWindowFloating, false},          {"enable_resize", GUI::kWindowResizable, false},
    };
    std::uint32_t flags = 0;
    for (const CFlag& flag : kFlags)
    {
        const bool on = flag.onUnlessFalse ? !AttributeEquals(attributes, flag.name, "false")
                                           : AttributeEquals(attributes, flag.name, "true");
        if (on)
            flags |= flag.bit;
    }
    window.SetStyleFlags(flags);
    return true;
}

bool PublishWindow(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window, CWindowController& controller,
                   const char* id)
{
    // A window without an id is valid: nothing is published and that counts as success.
    if (!IsNonEmpty(id))
        return true;
    namespace Rows = DataModel::WidgetRows;
    ISkinModel& model = handler.GetSkinModel();
    // The position lambdas below keep this pointer after the function has returned, so the window
    // has to live as long as the parameters that use it.
    GUI::CGenericWindow* w = &window;
    // Focus, opacity, visibility, modality and title as the value wrappers' tables make them (an
    // opacity beyond the float range reaches the window as the largest float, a NaN visibility as
    // hidden).
    CSkinModelPropertySink sink(model);
    DataModel::WidgetDetail::PublishFocusAndOpacity(sink, id, window);
    DataModel::PublishWindowControllerProperties(sink, id, controller, &window.GetVisibilityChangedEvent());
    DataModel::PublishString(sink, id, "title", true, [&window] { return new DataModel::CWindowTitleWrapper(&window); });
    if (!sink.AllAccepted())
        return false;
    // The position follows the window's own moves (the tables' member wrapper has no event).
    const bool h = PublishParam(model, id, Rows::kHPosition,
                                [w] { return double(w->GetPosition().GetX()); },
                                [w](double v) { w->SetPosition(C2DPoint(int(v), w->GetPosition().GetY())); },
                                &window.GetPositionChangedEvent());
    // Each setter reads the other coordinate when it is called, so moving one axis keeps the other
    // where it is then. Values are cut to whole numbers: 10.9 becomes 10. Both parameters are
    // published before their results are combined.
    const bool v = PublishParam(model, id, Rows::kVPosition,
                                [w] { return double(w->GetPosition().GetY()); },
                                [w](double y) { w->SetPosition(C2DPoint(w->GetPosition().GetX(), int(y))); },
                                &window.GetPositionChangedEvent());
    return h && v;
}

// Applies the starting state to the window and publishes it last, so that the parameters are made
// over a window that already has its visibility, opacity, title and position.
bool CreateWindowController(CSkinUIElementsHandler& handler, GUI::CGenericWindow& window,
                            const IConstNamedAttributes& attributes)
{
    auto* controller = new CWindowController(&window);
    // The model owns the controller from here on; the show command and the open list below use the
    // plain pointer.
    handler.GetSkinModel().AddDisconnectable(controller, Core::kOwned);

    // Only the exact text "false" hides the window, and without the attribute its visibility is
    // not touched.
    if (const char* visible = attributes.GetValue("visible"))
        controller->SetVisible(std::string(visible) != "false");
    // This comes after "visible" on purpose of order: the hidden start of a modal window wins over
    // a "visible" of "true".
    if (attributes.GetValue("modal") != nullptr)
    {
        // A modal window starts hidden; the skin shows it through "<id>.visible".
        window.SetVisible(false);
        window.SetModal(false);
        controller->SetModal(AttributeEquals(attributes, "modal", "true"));
    }
    bool result = handler.GetModelFactory().ExposeEnabledParam(window, attributes, "");
    if (IsNonEmpty(attributes.GetValue("opacity")))
        window.SetOpacity(static_cast<float>(CSkinUIElementsHandler::ReadOpacity(attributes.GetValue("opacity"), 1.0)));
    window.SetTitle(attributes.GetValue("title"));
    // Asked after the modal block, so a window hidden there gets no show command. The others are
    // shown only by a command that runs after opening.
    if (window.IsVisible())
        handler.AddPostOpenCommand(new Core::TReturnCommand<CWindowController, bool>(controller, &CWindowController::Show));

    // Each axis is either placed or centred. An "h_position" of 40 alone gives x = 40 and leaves
    // the centre command to work vertically only; with both given it centres neither.
    C2DPoint position = window.GetPosition();
    const bool hasX = IsNonEmpty(attributes.GetValue("h_position"));
    const bool hasY = IsNonEmpty(attributes.GetValue("v_position"));
    if (hasX)
        position.SetX(GetIntAttribute(attributes, "h_position", 0));
    if (hasY)
        position.SetY(GetIntAttribute(attributes, "v_position", 0));
    window.SetPosition(position);
    controller->GetCenterCommand().SetCenterHorizontally(!hasX);
    controller->GetCenterCommand().SetCenterVertically(!hasY);

    // OnWindowEnd pops this list under the same condition; the two tests have to stay alike or the
    // lists get out of step.
    if (!handler.IsModelOnly())
        handler.PushOpenList(controller);
    // PublishWindow stands first so that it runs even if the enabled parameter could not be
    // exposed.
    return PublishWindow(handler, window, *controller, attributes.GetValue("id")) && result;
}

bool OpenWindow(CSkinUIElementsHandler& handler, GUI::CGenericWindow* window, const IConstNamedAttributes& attributes)
{
    CreateWindowController(handler, *window, attributes);
    handler.OpenLayoutContainer(nullptr, attributes);
    handler.GetSkinUI().AddWindow(window);
    // Has to come before the host entry is pushed: RegisterOpenWindow takes the current entry as
    // the parent, and afterwards that would be the window itself. A window that already has a
    // handle needs no creation.
    if (window->GetHandle() == nullptr)
        RegisterOpenWindow(handler, window);
    // Elements inside now find the window as their host, with no widget in the entry until the
    // content adds its own.
    handler.PushHostEntry(CSkinUIElementsHandler::CHostEntry{window, nullptr, nullptr});
    return true;
}

// The window's attributes for its content: "<id>.content", always mouse-sensitive, without what
// belongs to the window alone.
Containers::CNamedAttributes MakeContentAttributes(const IConstNamedAttributes& attributes)
{
    // Works on a copy, so the window's attributes stay as they were. An id of "main" becomes
    // "main.content", which keeps the content's published names apart from the window's; "width"
    // and "height" are passed on unchanged.
    Containers::CNamedAttributes content(attributes);
    const char* id = attributes.GetValue("id");
    if (IsNonEmpty(id))
        content.SetValue("id", (std::string(id) + ".content").c_str());
    // Left in, these would be applied a second time to the content, for instance offsetting it
    // inside the window by the window's own position.
    for (const char* name : {"display", "visible", "opacity", "h_position", "v_position"})
        content.RemoveValue(name);
    content.SetValue("mouse_sensitive", "true");
    return content;
}

bool OnWidget(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* graphics = new Graphics::C2DEmptyGraphics(true, AttributeEquals(attributes, "mouse_sensitive", "true"));
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, Core::kOwned);
    const int width = GetIntAttribute(attributes, "width", -1);
    const int height = GetIntAttribute(attributes, "height", -1);
    // A missing size reaches the layout as 0 with that axis's flag set: a width of 200 alone gives
    // 200 by 0, with false for the width and true for the height.
    const bool placed = handler.PlaceLightWidget(widget, attributes, false,
                                                 C2DSize(std::max(width, 0), std::max(height, 0)), width == -1,
                                                 height == -1, true, true);
    // The graphics get a size here only if both axes are known. The pointer is still valid, as the
    // widget that owns the graphics has just been placed.
    if (width != -1 && height != -1)
        graphics->SetSize(C2DSize(width, height));
    return placed;
}

// Opens the window level and then the content level. Every path has to leave both pushed, as
// OnWindowEnd closes two whatever this returns.
bool StartWindow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, const char* content)
{
    handler.PushFontAndTextColor(attributes, true);
    auto* window = new GUI::CGenericWindow();
    // Closing hides the window instead of ending it, so it can be shown again through its
    // published visibility.
    window->SetHideOnClose(true);
    ReadWindowFlags(*window, attributes);
    OpenWindow(handler, window, attributes);
    const Containers::CNamedAttributes contentAttributes = MakeContentAttributes(attributes);
    // The content's handler is looked up by name when a window starts, so the order in which the
    // elements were registered does not matter.
    const CSkinUIElementEntry* entry = handler.GetElementRegistry().Find(content);
    if (entry == nullptr || entry->start == nullptr)
    {
        // The window end still pops what a content element would have pushed.
        handler.PushFontAndTextColor(contentAttributes, false);
        handler.PushContainer(nullptr);
        // Repeating the window's entry keeps the window as the host of nested elements and gives
        // the second EndWidget an entry to pop.
        handler.PushHostEntry(handler.GetCurrentHostEntry());
        handler.Log(0, std::string("Cannot create the window content: no ") + content + " element.");
        return false;
    }
    return entry->start(handler, contentAttributes);
}

bool OnWindow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return StartWindow(handler, attributes, "WIDGET");
}

bool OnVUIMLWindow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return StartWindow(handler, attributes, "VUIML_WIDGET");
}

bool OnWindowEnd(CSkinUIElementsHandler& handler)
{
    // The list pushed by CreateWindowController goes first, before the two levels are closed.
    if (!handler.IsModelOnly())
        handler.PopOpenList();
    // The content first, then the window; each keeps its host entry as the previous one.
    handler.EndWidget();
    handler.EndWidget();
    return true;
}

} // namespace

// Queues the creation of a window or tooltip under the host that is current now. The parent is
// remembered in the command, so later pushes and pops of host entries do not change it.
void RegisterOpenWindow(CSkinUIElementsHandler& handler, GUI::IChildCreate* window)
{
    if (handler.IsModelOnly() || window == nullptr)
        return;
    const CSkinUIElementsHandler::CHostEntry host = handler.GetCurrentHostEntry();
    Core::ICommand* command = nullptr;
    // The innermost kind of host wins: a light widget before a native widget before a window. The
    // template argument is the parent type, matching the Create overloads of IChildCreate.
    if (host.lightWidget != nullptr)
        command = new TOpenWindowCommand<GUI::ILightWidget>(window, host.lightWidget);
    else if (host.widget != nullptr)
        command = new TOpenWindowCommand<GUI::IWidget>(window, host.widget);
    else if (host.window != nullptr)
        command = new TOpenWindowCommand<GUI::IWindow>(window, host.window);
    // Without any host no command exists and nothing is queued.
    if (command != nullptr)
        handler.GetCurrentOpenList()->AddOpenCommand(window, command);
}

// Both window kinds need their own end handler because they close two levels; WIDGET places a
// single widget and uses the kWidget end.
void RegisterWindowElements(CSkinUIElementRegistry& registry)
{
    registry.Register("WINDOW", &OnWindow, ESkinUIElementEnd::kOwn, &OnWindowEnd);
    registry.Register("VUIML_WINDOW", &OnVUIMLWindow, ESkinUIElementEnd::kOwn, &OnWindowEnd);
    registry.Register("WIDGET", &OnWidget, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
