/*
 * Creates the skin's buttons, toggle switches, menu buttons and pads, one start function for each
 * element. A widget is born connected to the model's placeholder parameter or action, is then
 * bound to the one its attributes name, gets its settings and is finally placed in the layout.
 * Image widgets take their size from the loaded pictures, while invisible ones and pads take it
 * from "width" and "height". Results are collected with &=, which does not short-circuit, so a
 * refused setting is reported but the widget is still placed. No state is kept here between
 * elements.
 */
#include "appengine/ui/SkinUIButtonElements.h"

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinUI.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "datamodel/wrappers/DrawerWrappers.h"
#include "core/NamedAttributes.h"
#include "graphics/Image.h"
#include "gui/widgets/ImageActionButton.h"
#include "gui/widgets/ImageParamButton.h"
#include "gui/widgets/ImageParamDropDownList.h"
#include "gui/widgets/ImageParamToggleSwitch.h"
#include "gui/widgets/ParamMouseCoordinates.h"
#include "gui/widgets/ParamScratchPad.h"
#include "gui/widgets/XYZoomSelector.h"

#include <algorithm>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
using namespace DataModel::GUIWidgets;

namespace
{

// Lets a message name the element as the skin wrote it. It asks the parser for the current
// element, so it fits only while that element's start is being handled.
const char* ElementName(CSkinUIElementsHandler& h)
{
    return h.GetParser().GetCurrentElementName();
}

// Null when the element has no id, and handed to the publishing calls as it is.
const char* Id(const IConstNamedAttributes& a)
{
    return a.GetValue("id");
}

// The hit rectangle of an invisible widget; -1 on an axis leaves it to the layout.
struct CInvisibleSize
{
    explicit CInvisibleSize(const IConstNamedAttributes& a)
        : width(Containers::GetIntAttribute(a, "width", -1)),
          height(Containers::GetIntAttribute(a, "height", -1))
    {
    }
    // Turns a missing side into 0: width 120 without a height gives 120 x 0. The raw members must
    // be kept beside it, since the result no longer tells a missing side from a size of 0.
    Core::C2DSize Size() const { return Core::C2DSize(std::max(width, 0), std::max(height, 0)); }
    int width;
    int height;
};

// The two comparisons with -1 tell the layout which sides it may choose. The size goes to the
// layout only; PlacePad also sets it on the widget itself.
bool PlaceInvisible(CSkinUIElementsHandler& h, GUI::CLightWidget* widget, const IConstNamedAttributes& a)
{
    const CInvisibleSize size(a);
    return h.PlaceLightWidget(widget, a, true, size.Size(), size.width == -1, size.height == -1, true, true);
}

// Shared by the image and the invisible parameter button, and called once SetLoop has applied the
// "loop" attribute.
bool PublishLoop(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, CButtonUserControl& control)
{
    CSkinModelPropertySink sink(h.GetSkinModel());
    DataModel::PublishButtonLoop(sink, Id(a), control);
    return sink.AllAccepted();
}

// The order counts here: the frame count, the strip's direction and the pictures must be known
// before UpdateSize, and UpdateSize must run before GetSize is read for the placement.
bool OnParamButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIImageParamButton(h.GetSkinModel().GetParamPlaceholder());
    h.BindParam(button->GetControl(), a);
    CParamKnobGraphics& graphics = button->GetButtonGraphics();
    const int frames = Containers::GetIntAttribute(a, "images_count", 2);
    // A count the graphics refuse, such as 0, is logged but does not end the function: the button
    // is still bound, configured and placed.
    if (!graphics.SetImagesCount(frames))
        h.Log(0, std::string(ElementName(h)) + ": \"images_count\" is " + std::to_string(frames) +
                     ", it must be at least 1; the widget draws nothing.");
    // The frames are the positions the clicks step through, unless "positions_count" says otherwise.
    button->GetControl().SetPositionsCount(frames);
    // Strips are vertical unless "horizontal" is given, and clicking loops unless "loop" is
    // "false"; any other text keeps the default.
    graphics.SetStripVertical(!Containers::AttributeEquals(a, "image_orientation", "horizontal"));
    button->SetLoop(!Containers::AttributeEquals(a, "loop", "false"));
    button->GetUserControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    // Must come after SetPositionsCount, so that a given "positions_count" wins: with 4 images and
    // a "positions_count" of 3, the clicks step through 3 positions.
    bool result = h.ConfigureParamControl(button->GetControl(), a, "");
    h.LoadStateImages(graphics, a);
    graphics.UpdateSize();
    result &= h.PublishPushedState(button->GetPushableState(), a);
    result &= PublishLoop(h, a, button->GetUserControl());
    // The two false flags say that neither side is left to the layout, because the pictures settle
    // both.
    result &= h.PlaceLightWidget(button, a, true, button->GetSize(), false, false, true, true);
    return result;
}

// With no frames to count, nothing here proposes a number of positions; that is left to
// ConfigureParamControl and the parameter. The hit area comes from the attributes through
// PlaceInvisible.
bool OnInvisibleParamButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIInvisibleParamButton(h.GetSkinModel().GetParamPlaceholder());
    h.BindParam(button->GetControl(), a);
    button->SetLoop(!Containers::AttributeEquals(a, "loop", "false"));
    bool result = h.ConfigureParamControl(button->GetControl(), a, "");
    result &= h.PublishPushedState(button->GetPushableState(), a);
    result &= PublishLoop(h, a, button->GetUserControl());
    result &= PlaceInvisible(h, button, a);
    return result;
}

// The control is configured before it is bound, the reverse of the parameter buttons. The pictures
// are loaded before GetSize is asked for the placement.
bool OnToggleSwitch(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* toggle = new CGUIImageParamToggleSwitch(h.GetSkinModel().GetParamPlaceholder());
    bool result = h.ConfigureParamControl(toggle->GetControl(), a, "");
    h.BindParam(toggle->GetControl(), a);
    h.LoadStateImages(toggle->GetImageGraphics(), a);
    result &= h.PublishPushedState(toggle->GetPushableState(), a);
    result &= h.PlaceLightWidget(toggle, a, true, toggle->GetSize(), false, false, true, true);
    return result;
}

// Follows the same steps as OnToggleSwitch without the pictures, so the size has to come from the
// attributes or the layout.
bool OnInvisibleToggleSwitch(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* toggle = new CGUIInvisibleParamToggleSwitch(h.GetSkinModel().GetParamPlaceholder());
    bool result = h.ConfigureParamControl(toggle->GetControl(), a, "");
    h.BindParam(toggle->GetControl(), a);
    result &= h.PublishPushedState(toggle->GetPushableState(), a);
    result &= PlaceInvisible(h, toggle, a);
    return result;
}

// What both action buttons do after their drawing is settled.
bool FinishActionButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, CActionButtonBase& button,
                        bool placed)
{
    // Off unless the attribute is exactly "true".
    button.GetUserControl().SetExecuteOnMouseDown(
        Containers::AttributeEquals(a, "execute_on_mouse_down", "true"));
    // Pressing the button is one gesture of the skin, like any parameter edit.
    h.GetSkinUI().AddCapture(button.GetControl());
    // Handed back unchanged: it already combines the results of publishing and placing, and the
    // two steps above report none of their own.
    return placed;
}

// An action has no value, so there is no parameter control to configure; binding, pictures, pushed
// state and placement are all it takes.
bool OnActionButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIImageActionButton(h.GetSkinModel().GetActionPlaceholder());
    h.BindAction(button->GetControl(), a);
    h.LoadStateImages(button->GetImageGraphics(), a);
    bool result = h.PublishPushedState(button->GetPushableState(), a);
    result &= h.PlaceLightWidget(button, a, true, button->GetSize(), false, false, true, true);
    return FinishActionButton(h, a, *button, result);
}

// Placement goes through PlaceInvisible, and the press settings and the capture are then added
// exactly as for the image button.
bool OnInvisibleActionButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIInvisibleActionButton(h.GetSkinModel().GetActionPlaceholder());
    h.BindAction(button->GetControl(), a);
    bool result = h.PublishPushedState(button->GetPushableState(), a);
    result &= PlaceInvisible(h, button, a);
    return FinishActionButton(h, a, *button, result);
}

// The control, then the item texts' format, then the parameter.
bool ConfigureMenuButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a,
                         CDropDownListButtonAction& action)
{
    bool result = h.ConfigureParamControl(action.GetControl(), a, "");
    // The format goes to the converter of the action's text viewer, not to the control, because it
    // shapes the texts of the menu's items. A refused format still lets the binding below take
    // place.
    result &= h.GetModelFactory().ReadValueFormat(action.GetTextViewer().GetConverter(), a);
    h.BindParam(action.GetControl(), a);
    return result;
}

// Works on the button's action for everything about the parameter; the button itself only supplies
// the pictures, the pushed state and the size.
bool OnMenuButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIImageParamDropDownList(h.GetSkinModel().GetParamPlaceholder());
    bool result = ConfigureMenuButton(h, a, button->GetAction());
    h.LoadStateImages(button->GetImageGraphics(), a);
    result &= h.PublishPushedState(button->GetPushableState(), a);
    result &= h.PlaceLightWidget(button, a, true, button->GetSize(), false, false, true, true);
    return result;
}

// Shares ConfigureMenuButton with the image version, so a change to how menus read their
// attributes reaches both.
bool OnInvisibleMenuButton(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* button = new CGUIInvisibleParamDropDownList(h.GetSkinModel().GetParamPlaceholder());
    bool result = ConfigureMenuButton(h, a, button->GetAction());
    result &= h.PublishPushedState(button->GetPushableState(), a);
    result &= PlaceInvisible(h, button, a);
    return result;
}

// Pairs an attribute prefix with the control it configures. The control is held by reference and
// belongs to the pad, so an axis must not be used after its pad is gone.
struct CAxis
{
    const char* prefix;
    CParamControl& control;
};

// Looks for the prefix followed by "param_id": "x_zoom_" is looked up as "x_zoom_param_id". An
// attribute that is present but empty counts as given.
bool IsGiven(const IConstNamedAttributes& a, const char* prefix)
{
    const std::string id = std::string(prefix) + "param_id";
    return a.GetValue(id.c_str()) != nullptr;
}

// Binds the controls whose identifier is given; answers whether any was.
bool BindAxes(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, std::initializer_list<CAxis> axes)
{
    bool any = false;
    for (const CAxis& axis : axes)
    {
        // An axis without an identifier is skipped and stays on the placeholder parameter it was
        // constructed with.
        if (IsGiven(a, axis.prefix))
        {
            any = true;
            h.BindParam(axis.control, a, axis.prefix);
        }
    }
    return any;
}

// Goes through all axes, unbound ones included, and a refusal on one axis does not keep the next
// from being configured.
bool ConfigureAxes(CSkinUIElementsHandler& h, const IConstNamedAttributes& a,
                   std::initializer_list<CAxis> axes)
{
    bool result = true;
    for (const CAxis& axis : axes)
        result &= h.ConfigureParamControl(axis.control, a, axis.prefix);
    return result;
}

// Unlike PlaceInvisible, this first gives the pad itself the size, with 0 for a missing side, and
// then lets the layout settle the open sides.
bool PlacePad(CSkinUIElementsHandler& h, GUI::CLightWidget* pad, const IConstNamedAttributes& a)
{
    const CInvisibleSize size(a);
    pad->SetSize(size.Size());
    return h.PlaceLightWidget(pad, a, true, size.Size(), size.width == -1, size.height == -1, true, true);
}

bool OnScratchPad(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    ISkinModel& model = h.GetSkinModel();
    auto* pad = new CParamScratchPad(model.GetParamPlaceholder(), model.GetParamPlaceholder(),
                                     model.GetParamPlaceholder());
    // The list is a named variable because its elements live only as long as it does, and both the
    // binding and the configuring below go through it.
    const std::initializer_list<CAxis> axes = {
        {"x_", pad->GetXControl()}, {"y_", pad->GetYControl()}, {"z_", pad->GetZControl()}};
    const bool any = BindAxes(h, a, axes);
    // Only the z axis is switched off when it has no identifier; x and y remain enabled on their
    // placeholders.
    if (!IsGiven(a, "z_"))
        pad->SetZEnabled(false);
    pad->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    // An unconnected pad is worth a message but is no failure: it is still configured, published
    // and placed.
    if (!any)
        h.Log(1, std::string(ElementName(h)) + ", not connected to any parameter (x, y or z)");
    bool result = ConfigureAxes(h, a, axes);
    // Maps each attribute to the pad's setter through a member function pointer, so that another
    // range needs just one more row.
    struct
    {
        const char* attribute;
        void (CParamScratchPad::*set)(int);
    } const ranges[] = {{"x_pixel_range", &CParamScratchPad::SetXPixelRange},
                        {"y_pixel_range", &CParamScratchPad::SetYPixelRange},
                        {"z_pixel_range", &CParamScratchPad::SetZPixelRange}};
    for (const auto& range : ranges)
    {
        // The reading -1 means that the attribute is missing, and the pad then keeps its own
        // range; a written "-1" has the same effect.
        const int pixels = Containers::GetIntAttribute(a, range.attribute, -1);
        if (pixels != -1)
            (pad->*range.set)(pixels);
    }
    CSkinModelPropertySink sink(model);
    // Comes after the loop, so that the ranges given in the skin are already set when they are
    // published.
    DataModel::PublishScratchPadPixelRanges(sink, Id(a), *pad);
    result &= sink.AllAccepted();
    result &= PlacePad(h, pad, a);
    return result;
}

// A scratch pad without the z axis, pixel ranges or reset key; the connection message and the
// placement work the same way.
bool OnXYPad(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    ISkinModel& model = h.GetSkinModel();
    auto* pad = new CGUIParamMouseCoordinates(model.GetParamPlaceholder(), model.GetParamPlaceholder());
    const std::initializer_list<CAxis> axes = {{"x_", pad->GetXControl()}, {"y_", pad->GetYControl()}};
    if (!BindAxes(h, a, axes))
        h.Log(1, std::string(ElementName(h)) + ", not connected to any parameter (x or y)");
    bool result = ConfigureAxes(h, a, axes);
    result &= PlacePad(h, pad, a);
    return result;
}

bool OnZoomSelectPad(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    ISkinModel& model = h.GetSkinModel();
    DataModel::ICaptureParam& placeholder = model.GetParamPlaceholder();
    // Six controls share one placeholder, two each for position, zoom and offset, and the prefixes
    // below must match that order of roles.
    auto* pad =
        new CGUIXYZoomSelector(placeholder, placeholder, placeholder, placeholder, placeholder, placeholder);
    const std::initializer_list<CAxis> axes = {{"x_", pad->GetXControl()},
                                               {"y_", pad->GetYControl()},
                                               {"x_zoom_", pad->GetXZoomControl()},
                                               {"y_zoom_", pad->GetYZoomControl()},
                                               {"x_offset_", pad->GetXOffsetControl()},
                                               {"y_offset_", pad->GetYOffsetControl()}};
    // The answer is dropped: in contrast to the other two pads, no message is logged when nothing
    // is connected.
    BindAxes(h, a, axes);
    // The selection rectangle is white unless "color" says otherwise.
    pad->GetSelectorGraphics().GetRectangle().SetColor(
        Containers::GetColorAttribute(a, "color", Graphics::CColor(255, 255, 255)));
    pad->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    bool result = ConfigureAxes(h, a, axes);
    result &= PlacePad(h, pad, a);
    return result;
}

} // namespace

// No end function is passed, unlike for the 3D elements: kWidget selects the ending that widgets
// share.
void RegisterButtonAndPadElements(CSkinUIElementRegistry& registry)
{
    registry.Register("IMAGE_PARAM_BUTTON", &OnParamButton, ESkinUIElementEnd::kWidget);
    registry.Register("INVISIBLE_PARAM_BUTTON", &OnInvisibleParamButton, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_TOGGLE_SWITCH", &OnToggleSwitch, ESkinUIElementEnd::kWidget);
    registry.Register("INVISIBLE_PARAM_TOGGLE_SWITCH", &OnInvisibleToggleSwitch, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_MENU_BUTTON", &OnMenuButton, ESkinUIElementEnd::kWidget);
    registry.Register("INVISIBLE_PARAM_MENU_BUTTON", &OnInvisibleMenuButton, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_ACTION_BUTTON", &OnActionButton, ESkinUIElementEnd::kWidget);
    registry.Register("INVISIBLE_ACTION_BUTTON", &OnInvisibleActionButton, ESkinUIElementEnd::kWidget);
    registry.Register("XYZ_PARAM_SCRATCH_PAD", &OnScratchPad, ESkinUIElementEnd::kWidget);
    registry.Register("XY_PARAM_PAD", &OnXYPad, ESkinUIElementEnd::kWidget);
    registry.Register("XY_ZOOM_SELECT_PAD", &OnZoomSelectPad, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
