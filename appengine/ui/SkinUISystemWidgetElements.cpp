// Native controls of the system in a skin: a check box and a drop-down list bound to a parameter,
// and a push button that runs an action. They keep their native look and size unless the skin
// gives one, and take none of the common widget attributes.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "core/NamedAttributes.h"
#include "gui/mac/DefaultButtonManager.h"
#include "gui/mac/GUISysActionButton.h"
#include "gui/widgets/GUISysParamCheckBox.h"

#include <algorithm>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DSize;

namespace
{

// Each dimension falls back to the widget's own size on its own: a 120 by 20 control with only
// "height" given as 30 is placed at 120 by 30. A negative value is raised to 0. The size is read
// at the time of the call, so whatever may alter it has to be set before.
bool PlaceNative(CSkinUIElementsHandler& handler, GUI::IWidget& widget, const IConstNamedAttributes& attributes)
{
    const C2DSize native = widget.GetSize();
    const int width = GetIntAttribute(attributes, "width", native.GetWidth());
    const int height = GetIntAttribute(attributes, "height", native.GetHeight());
    return handler.PlaceWidget(&widget, attributes, C2DSize(std::max(width, 0), std::max(height, 0)), false, false,
                               true);
}

bool OnCheckBox(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    // The control is constructed on the model's placeholder, so it has a parameter to work with
    // before BindParam ties it to the one the attributes name.
    auto* box = new DataModel::GUIWidgets::CGUISysParamCheckBox(handler.GetSkinModel().GetParamPlaceholder());
    handler.BindParam(box->GetControl(), attributes);
    const bool configured = handler.ConfigureParamControl(box->GetControl(), attributes, "");
    box->SetPushButtonStyle(AttributeEquals(attributes, "button_style", "true"));
    // Placing is not skipped when the configuration failed: both results are kept and combined
    // only at the end. The same holds for the drop-down list.
    const bool placed = PlaceNative(handler, *box, attributes);
    return configured && placed;
}

bool OnDropDownList(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* list =
        new DataModel::GUIWidgets::CGUISysParamDropDownList(handler.GetSkinModel().GetParamPlaceholder(), true);
    handler.BindParam(list->GetControl(), attributes);
    // The list has two parts that need the parameter: the control that changes it and the viewer
    // that turns its values into text. The viewer gets a read-only binding, and the value format
    // is read into its converter.
    handler.BindReadOnlyParam(list->GetTextViewer(), attributes);
    const bool configured = handler.ConfigureParamControl(list->GetControl(), attributes, "");
    const bool format = handler.GetModelFactory().ReadValueFormat(list->GetTextViewer().GetConverter(), attributes);
    const bool placed = PlaceNative(handler, *list, attributes);
    return configured && format && placed;
}

bool OnSystemActionButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* button = new GUI::Widgets::CGUISysActionButton(handler.GetSkinModel().GetActionPlaceholder());
    handler.BindAction(button->GetControl(), attributes);
    // There may be no current window. The button then joins no default-button manager, and
    // "default_button" is set on the button itself instead of through the manager.
    GUI::IWindow* window = handler.GetCurrentWindow();
    if (window != nullptr)
        window->GetDefaultButtonManager().AddButton(*button);
    if (AttributeEquals(attributes, "default_button", "true"))
    {
        if (window != nullptr)
            window->GetDefaultButtonManager().SetDefaultButton(button);
        else
            button->SetDefault(true);
    }
    // Only a failed placement makes this element fail; the capture is added to the skin UI
    // whatever the result.
    const bool placed = PlaceNative(handler, *button, attributes);
    handler.GetSkinUI().AddCapture(button->GetControl());
    return placed;
}

} // namespace

void RegisterSystemWidgetElements(CSkinUIElementRegistry& registry)
{
    registry.Register("SYSTEM_PARAM_CHECKBOX", &OnCheckBox, ESkinUIElementEnd::kWidget);
    registry.Register("SYSTEM_PARAM_DROPDOWN_LIST", &OnDropDownList, ESkinUIElementEnd::kWidget);
    registry.Register("SYSTEM_ACTION_BUTTON", &OnSystemActionButton, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
