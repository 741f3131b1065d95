// Elements whose text the user changes: TEXT_FIELD (a string drawn by the skin, edited in a
// floating panel), TEXT_EDIT_BOX and PARAM_TEXT_EDIT_BOX (native fields over a string or a
// parameter's value text) and PARAM_TEXT_CONTROL (a value text dragged and stepped like a knob).

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SkinUI.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "appengine/ui/SkinUITextAttributes.h"
#include "core/NamedAttributes.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/GUIStringEditableViewer.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetColorAttribute;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DSize;

namespace
{

// Builds the widgets whose text the user edits or drags, from the attributes of their elements.
// Each start handler pushes the element's font and text colour first, since the look helpers read
// the handler's current ones. It then creates its widget over a placeholder of the model, binds
// the control to the string or parameter the attributes choose, applies look and size, places the
// widget and registers its control as a capture. The skin-drawn widgets are sized by SizeText,
// while the native boxes share one helper that sets the look and places them too.
bool ApplyTextEditBoxAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTextEditBoxBase& box,
                                const IConstNamedAttributes& attributes)
{
    box.SetTextColor(handler.GetCurrentTextColor());
    box.SetBackgroundColor(GetColorAttribute(attributes, "background_color", box.GetBackgroundColor()));
    // The editing colour falls back to the background colour, then to the field's own.
    const Graphics::CColor editing =
        GetColorAttribute(attributes, "background_color", box.GetEditingBackgroundColor());
    // With only "background_color" given, both states show it; with only "background_edit_color",
    // the resting background stays the field's own.
    box.SetEditingBackgroundColor(GetColorAttribute(attributes, "background_edit_color", editing));
    // The border goes only for "false", while change on type comes only for "true", so an unknown
    // value keeps the border and leaves change on type off.
    box.SetBordered(!AttributeEquals(attributes, "show_edges", "false"));
    box.SetFont(handler.GetCurrentFont());
    box.SetChangeOnType(AttributeEquals(attributes, "change_on_type", "true"));
    const bool applied = handler.ApplyWidgetAttributes(box, attributes);
    // A native box is not measured by its text as the drawn elements are, so a missing size is a
    // fixed 100 by 20.
    const C2DSize size(GetIntAttribute(attributes, "width", 100), GetIntAttribute(attributes, "height", 20));
    const bool placed = handler.PlaceWidget(&box, attributes, size, false, false, true);
    // Both results are collected before they are combined, so a box whose widget attributes failed
    // has still been placed.
    return applied && placed;
}

// The drawn variant: the drawer inside the viewer takes the look and is measured, then the result
// is placed as a light widget.
bool OnTextField(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* field = new DataModel::GUIWidgets::CGUIStringEditableViewer(
        handler.GetSkinModel().GetStringPlaceholder(), true);
    // Bound before SizeText runs, so that the measurement is made with the element's string
    // attached and not the placeholder the viewer was constructed over.
    handler.BindString(field->GetControl(), attributes);
    ApplyTextAttributes(handler, field->GetDrawer(), attributes);
    // This has to follow ApplyTextAttributes: SizeText may clear the word-break flag, which that
    // call would write back with the rest of the format.
    const C2DSize size = SizeText(field->GetDrawer(), attributes);
    const bool placed = handler.PlaceLightWidget(field, attributes, true, size, false, false, true, true);
    handler.GetSkinUI().AddCapture(field->GetControl());
    return placed;
}

// The native variant has no text drawer, so ApplyTextEditBoxAttributes does the work of both
// ApplyTextAttributes and SizeText and also places the box.
bool OnTextEditBox(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* box =
        new DataModel::GUIWidgets::CGUISysStringEditBox(handler.GetSkinModel().GetStringPlaceholder());
    handler.BindString(box->GetControl(), attributes);
    const bool applied = ApplyTextEditBoxAttributes(handler, *box, attributes);
    handler.GetSkinUI().AddCapture(box->GetControl());
    return applied;
}

bool OnParamTextEditBox(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* box =
        new DataModel::GUIWidgets::CGUISysParamTextEditBox(handler.GetSkinModel().GetParamPlaceholder());
    handler.BindParam(box->GetControl(), attributes);
    // A bad format is remembered instead of returned at once, so the box is still placed and
    // captured and only the final result tells of the failure.
    const bool format =
        handler.GetModelFactory().ReadValueFormat(box->GetControl().GetConverter(), attributes);
    const bool applied = ApplyTextEditBoxAttributes(handler, *box, attributes);
    handler.GetSkinUI().AddCapture(box->GetControl());
    return format && applied;
}

// The state colours, each falling back to the one before it in the order normal, hover, focused,
// pushed (disabled falls back to normal).
void ApplyStateTextColors(CSkinUIElementsHandler& handler,
                          DataModel::GUIWidgets::CTextControlGraphics& graphics,
                          const IConstNamedAttributes& attributes)
{
    namespace State = DataModel::GUIWidgets::PushableWidget;
    const Graphics::CColor normal = handler.GetCurrentTextColor();
    // With "text_color_hover" red and no focus or pushed colour, hovered, focused and pushed all
    // come out red, while normal and disabled keep the current text colour.
    const Graphics::CColor hover = GetColorAttribute(attributes, "text_color_hover", normal);
    const Graphics::CColor focus = GetColorAttribute(attributes, "text_color_focus", hover);
    const Graphics::CColor pushed = GetColorAttribute(attributes, "text_color_pushed", focus);
    graphics.SetStateTextColor(State::kNormal, normal);
    graphics.SetStateTextColor(State::kDisabled,
                               GetColorAttribute(attributes, "text_color_disabled", normal));
    graphics.SetStateTextColor(State::kHovered, hover);
    graphics.SetStateTextColor(State::kFocused, focus);
    graphics.SetStateTextColor(State::kPushed, pushed);
}

bool OnParamTextControl(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* control =
        new DataModel::GUIWidgets::CGUIParamTextControl(handler.GetSkinModel().GetParamPlaceholder(), true);
    handler.BindParam(control->GetControl(), attributes);
    // The same attributes are bound twice: the control is the side that changes the value, the
    // viewer the side that shows it.
    handler.BindReadOnlyParam(control->GetViewer(), attributes);
    ApplyTextAttributes(handler, control->GetDrawer(), attributes);
    // Here the viewer's converter takes the format, since it makes the text; it is read before
    // SizeText so that the measured text is the formatted one.
    const bool format =
        handler.GetModelFactory().ReadValueFormat(control->GetViewer().GetConverter(), attributes);
    control->GetMouseControl().SetResetModifierKey(CSkinUIElementsHandler::ReadResetModifierKey(attributes));
    const C2DSize size = SizeText(control->GetDrawer(), attributes);
    ApplyStateTextColors(handler, control->GetTextGraphics(), attributes);
    const int pixelRange = GetIntAttribute(attributes, "pixel_range", -1);
    // -1 means that no range was given, and the control then keeps its own.
    if (pixelRange != -1)
        control->SetPixelRange(pixelRange);
    control->SetHorizontal(AttributeEquals(attributes, "orientation", "horizontal"));
    const bool configured = handler.ConfigureParamControl(control->GetControl(), attributes, "");
    // TEXT_FIELD passes a constant true at this place. A value text changes length as the value is
    // dragged, so only a given width may fix the cell.
    const bool widthGiven = attributes.GetValue("width") != nullptr;
    const bool placed =
        handler.PlaceLightWidget(control, attributes, true, size, false, false, widthGiven, true);
    return placed && format && configured;
}

} // namespace

// None of these passes an end handler: the kWidget end is enough, as each start handler places
// exactly one widget.
void RegisterTextEditElements(CSkinUIElementRegistry& registry)
{
    registry.Register("TEXT_FIELD", &OnTextField, ESkinUIElementEnd::kWidget);
    registry.Register("TEXT_EDIT_BOX", &OnTextEditBox, ESkinUIElementEnd::kWidget);
    registry.Register("PARAM_TEXT_EDIT_BOX", &OnParamTextEditBox, ESkinUIElementEnd::kWidget);
    registry.Register("PARAM_TEXT_CONTROL", &OnParamTextControl, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
