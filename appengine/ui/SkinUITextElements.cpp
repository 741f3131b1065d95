// Text, picture and tooltip elements: TEXT (static text or a string of the model), PARAM_TEXT (a
// parameter's value text), IMAGE, TOOLTIP (fixed text or a string, for the enclosing widget) and
// PARAM_TOOLTIP (a parameter's value text, likewise).

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "appengine/ui/SkinUITextAttributes.h"
#include "core/NamedAttributes.h"
#include "graphics/Image.h"
#include "graphics/TextDrawer.h"
#include "graphics/toolkit/BitmapLightWidget.h"
#include "gui/TextLightWidget.h"
#include "gui/Tooltip.h"
#include "gui/mac/Widget.h"
#include "gui/mac/Window.h"
#include "gui/widgets/GUIParamTextWidget.h"
#include "gui/widgets/GUIStringViewer.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"

#include <memory>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DSize;

namespace
{
// Creates the display elements of a skin and holds the text look and sizing that the editable text
// elements use as well. TEXT and PARAM_TEXT run one sequence: push font and colour, create and
// bind the widget, style its drawer, measure it, place it. IMAGE takes its size from the loaded
// picture instead. Tooltips take no place in the layout: a CSkinTooltip owns each one, is
// registered to be created under the current host, and is also handed to the skin UI as a closing
// command that releases the tooltip.
bool HasText(const char* value) { return value != nullptr && *value != '\0'; }
} // namespace

// The drawer's look from the element: the inherited font and colour on a transparent background,
// alignment, single or multiple lines and how a text too wide is cut.
void ApplyTextAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                         const IConstNamedAttributes& attributes)
{
    // Automatic sizing stays off while the look is being set; SizeText turns it on afterwards for
    // just the axes that have no given size.
    drawer.SetAutoSize(false);
    drawer.SetFont(handler.GetCurrentFont());
    drawer.SetTextColor(handler.GetCurrentTextColor());
    drawer.SetTransparent(true);
    // A missing or unknown "fit_text" matches no branch and leaves the drawer's own fit mode.
    if (AttributeEquals(attributes, "fit_text", "truncate"))
        drawer.SetFitMode(Graphics::CTextDrawer::kFitTruncate);
    else if (AttributeEquals(attributes, "fit_text", "ellipsis"))
        drawer.SetFitMode(Graphics::CTextDrawer::kFitEllipsis);
    else if (AttributeEquals(attributes, "fit_text", "abbreviate"))
        drawer.SetFitMode(Graphics::CTextDrawer::kFitAbbreviate);
    // Gives 0 for the low name, 2 for the high one and 1 for anything else. So "text_h_align" of
    // "right" gives 2, while a missing or misspelt value gives 1, the middle position.
    auto align = [&attributes](const char* name, const char* low, const char* high)
    {
        if (AttributeEquals(attributes, name, low))
            return 0;
        return AttributeEquals(attributes, name, high) ? 2 : 1;
    };
    // A single line is the default. Word breaking is a separate flag, and SizeText takes it off
    // again if the element has no width.
    int flags = AttributeEquals(attributes, "multiline", "true") ? 0 : Graphics::CTextFormat::kSingleLine;
    if (AttributeEquals(attributes, "word_break", "true"))
        flags |= Graphics::CTextFormat::kWordBreak;
    drawer.SetTextFormat(Graphics::CTextFormat(flags, align("text_v_align", "top", "bottom"),
                                               align("text_h_align", "left", "right")));
}

// Text sizing shared by the text elements: a given "width" or "height" is kept, a missing one
// follows the measured text; without a width there is nothing to wrap to.
C2DSize SizeText(Graphics::CTextDrawer& drawer, const IConstNamedAttributes& attributes)
{
    // -1 stands for a missing attribute, so an element that says -1 is treated as if it gave no
    // size.
    const int width = GetIntAttribute(attributes, "width", -1);
    const int height = GetIntAttribute(attributes, "height", -1);
    if (width == -1)
    {
        // The format is read back and only one flag is cleared, which keeps the alignments and the
        // single-line setting already made.
        Graphics::CTextFormat format = drawer.GetTextFormat();
        format.m_flags &= ~Graphics::CTextFormat::kWordBreak;
        drawer.SetTextFormat(format);
    }
    // Each axis is decided by itself. With a width of 80 and no height, only the height fits
    // itself: the text is measured against 80 and the result is 80 by the measured height.
    drawer.SetAutoSizeXY(width == -1, height == -1);
    C2DSize size = drawer.MeasureText(width == -1 ? 0 : width);
    // The given width replaces the measured one, which may differ: a text that measures 55 in a
    // width of 80 still returns 80.
    if (width != -1)
        size.SetWidth(width);
    if (height != -1)
        size.SetHeight(height);
    return size;
}

namespace
{

// The two kinds of text need different widget classes, so each branch leaves a widget and its
// drawer behind and the styling, sizing and placing below are written once.
bool OnText(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    GUI::CLightWidget* widget = nullptr;
    Graphics::CTextDrawer* drawer = nullptr;
    // An empty "string_id" counts as none and gives the static text from "value".
    if (HasText(attributes.GetValue("string_id")))
    {
        auto* viewer = new DataModel::GUIWidgets::CGUIStringViewer(handler.GetSkinModel().GetStringPlaceholder(), true);
        handler.BindReadOnlyString(viewer->GetViewer(), attributes);
        widget = viewer;
        drawer = &viewer->GetDrawer();
    }
    else
    {
        auto* text = new GUI::LightWidgets::CTextLightWidget(true);
        text->GetText().SetValue(attributes.GetValue("value"));
        widget = text;
        drawer = &text->GetDrawer();
    }
    // By now the text is set or bound, which SizeText needs, as it measures what the drawer holds.
    ApplyTextAttributes(handler, *drawer, attributes);
    const C2DSize size = SizeText(*drawer, attributes);
    return handler.PlaceLightWidget(widget, attributes, false, size, false, false, true, true);
}

bool OnParamText(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* widget = new DataModel::GUIWidgets::CGUIParamTextWidget(handler.GetSkinModel().GetParamPlaceholder());
    handler.BindReadOnlyParam(widget->GetViewer(), attributes);
    ApplyTextAttributes(handler, widget->GetDrawer(), attributes);
    // Read before SizeText, so that the size is taken from the value text in its final format. A
    // failure does not stop the placing; it only shows in the result.
    const bool format = handler.GetModelFactory().ReadValueFormat(widget->GetViewer().GetConverter(), attributes);
    const C2DSize size = SizeText(widget->GetDrawer(), attributes);
    // Without a given width the cell keeps following the widget, whose drawer re-measures the
    // value text as it changes.
    const bool widthGiven = attributes.GetValue("width") != nullptr;
    const bool placed = handler.PlaceLightWidget(widget, attributes, false, size, false, false, widthGiven, true);
    return placed && format;
}

bool OnImage(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    auto* widget = new GUI::LightWidgets::CBitmapLightWidget();
    Graphics::CImageGraphics& graphics = widget->GetImageGraphics();
    CSkinUIElementsHandler::CLoadedImage loaded = handler.LoadImageWithMasks(attributes, {"image"});
    // Without an image the graphics are left as constructed and the widget is still placed, so the
    // element keeps its slot in the layout.
    if (loaded.image != nullptr)
    {
        if (loaded.alpha)
            graphics.SetAlphaImage(*loaded.image, loaded.mouseMask.get(), 255);
        else
            graphics.SetImage(*loaded.image, loaded.mouseMask.get());
    }
    const bool repeat = AttributeEquals(attributes, "repeat", "true");
    int mode = Graphics::CImageGraphics::kPlain;
    if (repeat)
        mode = Graphics::CImageGraphics::kRepeat;
    // Tested after "repeat", so stretching wins if both are "true". The repeat flag itself stays
    // set and still counts in the placing below.
    if (AttributeEquals(attributes, "stretch", "true"))
        mode = Graphics::CImageGraphics::kStretch;
    graphics.SetDrawMode(mode);
    graphics.FitSizeToImage();
    const int width = GetIntAttribute(attributes, "width", -1);
    const int height = GetIntAttribute(attributes, "height", -1);
    // The picture's size is the starting point and each given attribute replaces one axis: a 64 by
    // 32 image with a width of 200 becomes 200 by 32.
    C2DSize size = graphics.GetSize();
    if (width != -1)
        size.SetWidth(width);
    if (height != -1)
        size.SetHeight(height);
    // An axis flag is true only for a repeated image with no size on that axis: with "repeat" and
    // a width of 200, the horizontal flag is false and the vertical one true.
    return handler.PlaceLightWidget(widget, attributes, false, size, width == -1 && repeat, height == -1 && repeat,
                                    true, true);
}

// Makes a tooltip's native part under what its element stood in (a light widget, a native widget
// or a window) and owns the tooltip. The skin UI runs it as a closing command when the skin is
// disconnected, which lets the tooltip go while its owner's view still exists.
class CSkinTooltip final : public GUI::IChildCreate, public Core::ICommand
{
public:
    // Takes ownership of the tooltip passed in.
    explicit CSkinTooltip(GUI::Widgets::CTooltipBase* tooltip) : m_tooltip(tooltip) {}

    // A light widget has no native view of its own, so its host widget is passed along. The host
    // is null if it is no CWidgetBase, and Create fails if the parent is no CLightWidget or the
    // tooltip has been released.
    bool Create(GUI::ILightWidget& parent) override
    {
        auto* light = dynamic_cast<GUI::CLightWidget*>(&parent);
        return m_tooltip != nullptr && light != nullptr &&
               m_tooltip->Create(*light, dynamic_cast<GUI::CWidgetBase*>(light->GetHostWidget()));
    }
    bool Create(GUI::IWidget& parent) override
    {
        auto* widget = dynamic_cast<GUI::CWidgetBase*>(&parent);
        return m_tooltip != nullptr && widget != nullptr && m_tooltip->Create(*widget);
    }
    bool Create(GUI::IWindow& parent) override
    {
        auto* window = dynamic_cast<GUI::CWindowBase*>(&parent);
        return m_tooltip != nullptr && window != nullptr && m_tooltip->Create(*window);
    }
    // Only the tooltip goes, not this holder; a Create that came later would find the pointer
    // empty and return false.
    void Execute() override { m_tooltip.reset(); }

private:
    std::unique_ptr<GUI::Widgets::CTooltipBase> m_tooltip;
};

// Unlike the text elements this pushes no font and places no widget, so nothing has to be undone
// when the element ends.
bool OnTooltip(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const bool balloon = AttributeEquals(attributes, "tip_style", "balloon");
    GUI::Widgets::CTooltipBase* tooltip = nullptr;
    if (attributes.GetValue("string_id") != nullptr)
    {
        auto* bound = new DataModel::GUIWidgets::CGUISysStringTooltip(handler.GetSkinModel().GetStringPlaceholder(),
                                                                      balloon);
        handler.BindReadOnlyString(bound->GetViewer(), attributes);
        tooltip = bound;
    }
    else
    {
        auto* plain = new GUI::Widgets::CTooltip(balloon);
        const char* text = attributes.GetValue("text");
        // A missing "text" becomes an empty string, so SetText is not handed a null pointer.
        plain->SetText(text != nullptr ? text : "");
        tooltip = plain;
    }
    // From here the holder owns the tooltip. The plain pointer stays usable below, because only
    // Execute or the holder's destruction lets the tooltip go.
    auto* holder = new CSkinTooltip(tooltip);
    handler.GetSkinUI().AddClosingCommand(holder);
    handler.ReadTooltipAttributes(*tooltip, attributes);
    // Registered last, once the tooltip has its attributes. The call picks the enclosing host as
    // the parent and does nothing when only the model is built.
    RegisterOpenWindow(handler, holder);
    return true;
}

bool OnParamTooltip(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const bool balloon = AttributeEquals(attributes, "tip_style", "balloon");
    auto* tooltip =
        new DataModel::GUIWidgets::CGUISysParamTooltip(handler.GetSkinModel().GetParamPlaceholder(), balloon);
    handler.BindReadOnlyParam(tooltip->GetViewer(), attributes);
    auto* holder = new CSkinTooltip(tooltip);
    handler.GetSkinUI().AddClosingCommand(holder);
    handler.ReadTooltipAttributes(*tooltip, attributes);
    // The tooltip is registered below whether or not the format could be read; the caller learns
    // of a failure from the result.
    const bool format = handler.GetModelFactory().ReadValueFormat(tooltip->GetViewer().GetConverter(), attributes);
    RegisterOpenWindow(handler, holder);
    return format;
}

// There is nothing to pop here: calling EndWidget as a window's end does would close the enclosing
// element's entry instead.
bool OnTooltipEnd(CSkinUIElementsHandler&)
{
    return true;
}

} // namespace

// The tooltips use kOwn with their own end handler because they placed no widget for the kWidget
// end to close.
void RegisterTextElements(CSkinUIElementRegistry& registry)
{
    registry.Register("TEXT", &OnText, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE", &OnImage, ESkinUIElementEnd::kWidget);
    registry.Register("PARAM_TEXT", &OnParamText, ESkinUIElementEnd::kWidget);
    registry.Register("TOOLTIP", &OnTooltip, ESkinUIElementEnd::kOwn, &OnTooltipEnd);
    registry.Register("PARAM_TOOLTIP", &OnParamTooltip, ESkinUIElementEnd::kOwn, &OnTooltipEnd);
}

} // namespace Velto::AppEngine
