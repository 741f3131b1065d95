/*
 * Builds the image-based parameter widgets: knob, slider, two kinds of meter and a joystick. A
 * start function creates its widget on placeholder parameters, binds and configures its controls
 * or viewer, loads images for the widget states, sizes the graphics and places the widget. Knob,
 * slider and joystick are bound with BindParam and publish a pushed state; the meters are bound
 * read-only and do not. Except for the joystick, the size is taken from the loaded images, so
 * loading has to come before sizing, and sizing before placing.
 */
#include "appengine/ui/SkinUIKnobElements.h"

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "graphics/Bitmap.h"
#include "graphics/Image.h"
#include "gui/widgets/ImageParamJoystick.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/ImageParamLinearMeter.h"
#include "gui/widgets/ImageParamMeter.h"
#include "gui/widgets/SkinLinearParamSlider.h"

#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;
using namespace DataModel::GUIWidgets;

namespace
{

// An image and the state index it goes to.
struct CKnobStateImage
{
    const char* base;
    const char* suffix; // null: the plain attribute
    int state;
};

// Normal, disabled, hovered, focused, pushed: the order the knob loads them in.
const CKnobStateImage kKnobImages[] = {
    {"image", nullptr, PushableWidget::kNormal},   {"image", "_disabled", PushableWidget::kDisabled},
    {"image", "_hover", PushableWidget::kHovered}, {"image", "_focus", PushableWidget::kFocused},
    {"image", "_pushed", PushableWidget::kPushed},
};

// The slider's three parts in the widget states 1, 0, 2, 3 (no pushed image).
const char* const kSliderParts[] = {"image", "image_selected", "thumb_image"};
// Row order matters: LoadLinearImages uses the first rows only, so a count of 2 takes the plain
// and "_disabled" images and 4 adds "_focus" and "_hover". The state is stored because it is not
// the row number: row 0 is state 1 and row 1 is state 0.
const struct
{
    const char* suffix;
    int state;
} kSliderStates[] = {{nullptr, 1}, {"_disabled", 0}, {"_focus", 2}, {"_hover", 3}};

CSkinUIElementsHandler::CLoadedImage Load(CSkinUIElementsHandler& h, const IConstNamedAttributes& a,
                                          const char* base, const char* suffix)
{
    return suffix == nullptr ? h.LoadImageWithMasks(a, {base}) : h.LoadImageWithMasks(a, {base, suffix});
}

// The film-strip frame count; a count below 1 would cut a strip into no frames.
template <class Graphics>
void SetFrameCount(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Graphics& graphics)
{
    // Two frames are assumed when the attribute is absent. A refused count is logged but not
    // returned, so the element does not fail because of it.
    const int count = GetIntAttribute(a, "images_count", 2);
    if (!graphics.SetImagesCount(count))
        h.Log(0, std::string(h.GetParser().GetCurrentElementName()) + ": \"images_count\" is " +
                     std::to_string(count) + ", it must be at least 1; the widget draws nothing.");
}

// A state without an image is left unset, so a skin can give just the images it needs. The loaded
// object ends with this function; the graphics get the image by reference and the mask as a raw
// pointer.
template <class Graphics>
void LoadStrip(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Graphics& graphics,
               const CKnobStateImage& entry)
{
    CSkinUIElementsHandler::CLoadedImage loaded = Load(h, a, entry.base, entry.suffix);
    if (!loaded.image)
        return;
    if (loaded.alpha)
        graphics.SetAlphaImage(entry.state, *loaded.image, loaded.mouseMask.get(), 255);
    else
        graphics.SetImage(entry.state, *loaded.image, loaded.mouseMask.get());
}

// Loads the track, covered and thumb images of the given widget states.
void LoadLinearImages(CSkinUIElementsHandler& h, const IConstNamedAttributes& a,
                      CSkinParamLinearMeterGraphicsBase& graphics, int states)
{
    // The count must not exceed 4, the number of rows in kSliderStates. For example, s = 1 and
    // part = 2 loads "thumb_image" with "_disabled" and sets it as the thumb of state 0. An absent
    // image skips only its own part.
    for (int s = 0; s < states; ++s)
    {
        for (int part = 0; part < 3; ++part)
        {
            CSkinUIElementsHandler::CLoadedImage loaded =
                Load(h, a, kSliderParts[part], kSliderStates[s].suffix);
            if (!loaded.image)
                continue;
            const int state = kSliderStates[s].state;
            if (part == 0)
                graphics.SetTrackImage(state, *loaded.image, loaded.mouseMask.get(), loaded.alpha);
            else if (part == 1)
                graphics.SetSelectedImage(state, *loaded.image, loaded.mouseMask.get(), loaded.alpha);
            else
                graphics.SetThumbImage(state, *loaded.image, loaded.mouseMask.get(), loaded.alpha);
        }
    }
}

// Track and thumb take their images' sizes, the graphics the minimum that holds both, then the
// skin's "width" and "height" where given.
void SizeLinearGraphics(const IConstNamedAttributes& a, CSkinParamLinearMeterGraphicsBase& graphics)
{
    // The order counts: the drawers take their image sizes, the minimum is computed from them, and
    // given dimensions override it last. With a minimum of 20 by 100 and width="40", the size
    // requested is 40 by 100. A value below the minimum is not raised here.
    graphics.SizeDrawersToImages();
    graphics.SetSize(graphics.ComputeMinimumSize());
    const int width = GetIntAttribute(a, "width", -1);
    const int height = GetIntAttribute(a, "height", -1);
    if (width != -1 || height != -1)
    {
        const Core::C2DSize current = graphics.GetSize();
        graphics.SetSize(Core::C2DSize(width != -1 ? width : current.GetWidth(),
                                       height != -1 ? height : current.GetHeight()));
    }
}

bool OnKnob(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* knob = new CGUIImageParamKnob(h.GetSkinModel().GetParamPlaceholder());
    h.BindParam(knob->GetControl(), a);
    CParamKnobGraphics& graphics = knob->GetKnobGraphics();
    SetFrameCount(h, a, graphics);
    const bool configured = h.ConfigureParamControl(knob->GetControl(), a, "");
    // The knob keeps its own pixel range when the attribute is absent; the 60 is only the reader's
    // fallback.
    if (a.GetValue("pixel_range") != nullptr)
        knob->SetPixelRange(GetIntAttribute(a, "pixel_range", 60));
    knob->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    // Two separate attributes: "orientation" sets the drag direction and "image_orientation" the
    // direction of the film strip. Neither is horizontal unless the skin says so.
    knob->SetHorizontalDrag(AttributeEquals(a, "orientation", "horizontal"));
    graphics.SetStripVertical(!AttributeEquals(a, "image_orientation", "horizontal"));
    for (const CKnobStateImage& entry : kKnobImages)
        LoadStrip(h, a, graphics, entry);
    // The size depends on the strips, so this follows the loading and precedes the GetSize in the
    // placing call. The two false flags after that size keep width and height from following the
    // content.
    graphics.UpdateSize();
    const bool pushed = h.PublishPushedState(knob->GetPushableState(), a);
    const bool placed = h.PlaceLightWidget(knob, a, true, knob->GetSize(), false, false, true, true);
    return configured && pushed && placed;
}

bool OnSlider(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* slider = new CSkinLinearParamSlider(h.GetSkinModel().GetParamPlaceholder());
    h.BindParam(slider->GetControl(), a);
    // Written even without the attribute, then as -1, and before ConfigureParamControl works on
    // the same control.
    slider->GetControl().SetPositionsCount(GetIntAttribute(a, "positions_count", -1));
    slider->SetHorizontal(AttributeEquals(a, "orientation", "horizontal"));
    slider->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    const bool configured = h.ConfigureParamControl(slider->GetControl(), a, "");
    CSkinParamLinearSliderGraphics& graphics = slider->GetSliderGraphics();
    // Margins and centres go in before SizeLinearGraphics, so they are already set when the
    // minimum size is computed.
    graphics.SetMarginBefore(GetIntAttribute(a, "margin_before", 0));
    graphics.SetMarginAfter(GetIntAttribute(a, "margin_after", 0));
    graphics.SetTrackCenter(
        Core::C2DPoint(GetIntAttribute(a, "h_center", -1), GetIntAttribute(a, "v_center", -1)));
    graphics.SetThumbCenter(
        Core::C2DPoint(GetIntAttribute(a, "thumb_h_center", -1), GetIntAttribute(a, "thumb_v_center", -1)));
    LoadLinearImages(h, a, graphics, 4);
    SizeLinearGraphics(a, graphics);
    if (a.GetValue("pixel_range") != nullptr)
        slider->SetPixelRange(GetIntAttribute(a, "pixel_range", 0));
    const bool pushed = h.PublishPushedState(slider->GetPushableState(), a);
    const bool placed = h.PlaceLightWidget(slider, a, true, slider->GetSize(), false, false, true, true);
    return configured && pushed && placed;
}

bool OnLinearMeter(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* meter = new CGUIImageParamLinearMeter(h.GetSkinModel().GetParamPlaceholder());
    // The meter only shows its parameter, so it has a viewer instead of a control, no reset key or
    // pixel range, and no pushed state to publish.
    h.BindReadOnlyParam(meter->GetViewer(), a);
    CGUIImageParamLinearMeterGraphics& graphics = meter->GetMeterGraphics();
    graphics.SetHorizontal(AttributeEquals(a, "orientation", "horizontal"));
    const bool configured = h.ConfigureParamViewer(meter->GetViewer(), a);
    graphics.SetMarginBefore(GetIntAttribute(a, "margin_before", 0));
    graphics.SetMarginAfter(GetIntAttribute(a, "margin_after", 0));
    // Enabled (1) and disabled (0) only.
    LoadLinearImages(h, a, graphics, 2);
    SizeLinearGraphics(a, graphics);
    const bool placed = h.PlaceLightWidget(meter, a, false, meter->GetSize(), false, false, true, true);
    return configured && placed;
}

bool OnMeter(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* meter = new CGUIImageParamMeter(h.GetSkinModel().GetParamPlaceholder());
    h.BindReadOnlyParam(meter->GetViewer(), a);
    CGUIImageParamMeterGraphics& graphics = meter->GetMeterGraphics();
    SetFrameCount(h, a, graphics);
    graphics.SetStripVertical(!AttributeEquals(a, "image_orientation", "horizontal"));
    const bool configured = h.ConfigureParamViewer(meter->GetViewer(), a);
    // The meter has just two states and takes them from InactiveWidget. The knob's image table
    // cannot stand in here, as its state values belong to PushableWidget.
    LoadStrip(h, a, graphics, CKnobStateImage{"image", nullptr, InactiveWidget::kActive});
    LoadStrip(h, a, graphics, CKnobStateImage{"image", "_disabled", InactiveWidget::kInactive});
    graphics.UpdateSize();
    const bool placed = h.PlaceLightWidget(meter, a, false, meter->GetSize(), false, false, true, true);
    return configured && placed;
}

bool OnJoystick(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    ISkinModel& model = h.GetSkinModel();
    auto* joystick = new CGUIImageParamJoystick(model.GetParamPlaceholder(), model.GetParamPlaceholder(),
                                                model.GetParamPlaceholder());
    // Pairs each prefix with its control, so the loops below treat the axes alike. The controls
    // are references into the joystick.
    struct
    {
        const char* prefix;
        DataModel::Controls::CParamControl& control;
    } const axes[] = {
        {"x_", joystick->GetXControl()}, {"y_", joystick->GetYControl()}, {"z_", joystick->GetZControl()}};
    bool result = true;
    bool anyBound = false;
    for (const auto& axis : axes)
    {
        const std::string id = std::string(axis.prefix) + "param_id";
        // An axis without its "param_id" attribute is disabled. With only "x_param_id" and
        // "y_param_id" given, z is disabled, fine editing is turned off below and nothing is
        // logged. With none given, a message is logged and the joystick is still placed.
        if (a.GetValue(id.c_str()) != nullptr)
        {
            anyBound = true;
            h.BindParam(axis.control, a, axis.prefix);
            result &= h.GetModelFactory().ExposeEnabledParam(axis.control, a, axis.prefix);
        }
        else
        {
            axis.control.SetEnabled(false);
        }
    }
    if (a.GetValue("z_param_id") == nullptr)
        joystick->SetFineEditEnabled(false);
    joystick->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(a));
    if (!anyBound)
        h.Log(1, std::string(h.GetParser().GetCurrentElementName()) +
                     ", not connected to any parameter (x, y or z)");
    // This covers the disabled axes as well, and &= lets the loop go on after a failure.
    for (const auto& axis : axes)
        result &= h.ConfigureParamControl(axis.control, a, axis.prefix);
    CImageJoystickGraphics& graphics = joystick->GetJoystickGraphics();
    // Reuses the suffixes and states of the knob table with another base name, so the hovered
    // thumb comes from "thumb_image" and "_hover". A state added to kKnobImages reaches the
    // joystick too.
    for (const CKnobStateImage& entry : kKnobImages)
        LoadStrip(h, a, graphics, CKnobStateImage{"thumb_image", entry.suffix, entry.state});
    graphics.SetHMargin(GetIntAttribute(a, "h_margin", graphics.GetHMargin()));
    graphics.SetVMargin(GetIntAttribute(a, "v_margin", graphics.GetVMargin()));
    // Presence is tested here instead of -1: an absent dimension starts at 0 and follows the
    // content, while a given one stays fixed.
    const bool widthGiven = a.GetValue("width") != nullptr;
    const bool heightGiven = a.GetValue("height") != nullptr;
    graphics.SetSize(Core::C2DSize(GetIntAttribute(a, "width", 0), GetIntAttribute(a, "height", 0)));
    result &= h.PublishPushedState(joystick->GetPushableState(), a);
    result &=
        h.PlaceLightWidget(joystick, a, true, joystick->GetSize(), !widthGiven, !heightGiven, true, true);
    return result;
}

} // namespace

// A further element needs a start function with this signature and its own line here.
void RegisterKnobSliderMeterElements(CSkinUIElementRegistry& registry)
{
    registry.Register("IMAGE_PARAM_KNOB", &OnKnob, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_SLIDER", &OnSlider, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_LINEAR_METER", &OnLinearMeter, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_METER", &OnMeter, ESkinUIElementEnd::kWidget);
    registry.Register("XYZ_IMAGE_PARAM_JOYSTICK", &OnJoystick, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
