// Layout and cell attributes: the placement of a cell in its container, the settings of group
// cells and group layouts, each with its publications.

#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;
using Core::C2DSize;
using Core::C2DVector;
namespace Align = Core::Align;

namespace
{

// "50%", "50%%", "120%": the leading number x 0.01; other forms give no ratio.
bool ReadRatio(const char* text, float& ratio)
{
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '%')
        return false;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text)
        return false;
    ratio = static_cast<float>(number * 0.01);
    return true;
}

CPublishedParamSpec Spec(const char* name, int type, double min, double max, const char* enumTexts,
                         const char* format = nullptr)
{
    CPublishedParamSpec spec;
    spec.name = name;
    spec.type = type;
    spec.min = min;
    spec.max = max;
    spec.enumTexts = enumTexts;
    spec.format = format;
    return spec;
}

constexpr double kIntMax = 2147483647.0;

} // namespace

bool CSkinUIElementsHandler::ReadLayoutOptions(Layout::ILayoutOptions* options, const IConstNamedAttributes& attributes)
{
    if (options == nullptr)
        return true;
    if (AttributeEquals(attributes, "h_align", "left"))
        options->SetHAlign(Align::kHAlignLeft);
    else if (AttributeEquals(attributes, "h_align", "right"))
        options->SetHAlign(Align::kHAlignRight);
    if (AttributeEquals(attributes, "v_align", "top"))
        options->SetVAlign(Align::kVAlignTop);
    else if (AttributeEquals(attributes, "v_align", "bottom"))
        options->SetVAlign(Align::kVAlignBottom);
    if (attributes.GetValue("h_position") != nullptr)
        options->SetHPosition(GetIntAttribute(attributes, "h_position", 0));
    if (attributes.GetValue("v_position") != nullptr)
        options->SetVPosition(GetIntAttribute(attributes, "v_position", 0));
    float ratio = 0.0f;
    if (ReadRatio(attributes.GetValue("width"), ratio))
        options->SetRelativeWidth(ratio);
    if (ReadRatio(attributes.GetValue("height"), ratio))
        options->SetRelativeHeight(ratio);
    options->SetFlex(GetFloatAttribute(attributes, "flex", 0.0f));

    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    ISkinModel& model = GetSkinModel();
    if (!PublishParam(model, id, "h_align", Spec("H Align", 1, 0, 2, "left;center;right"),
                      [options] { return static_cast<double>(options->GetHAlign()); },
                      [options](double v) { options->SetHAlign(static_cast<Layout::EHAlign>(static_cast<int>(v))); },
                      nullptr))
        return false;
    if (!PublishParam(model, id, "v_align", Spec("V Align", 1, 0, 2, "top;center;bottom"),
                      [options] { return static_cast<double>(options->GetVAlign()); },
                      [options](double v) { options->SetVAlign(static_cast<Layout::EVAlign>(static_cast<int>(v))); },
                      nullptr))
        return false;
    return PublishParam(model, id, "flex", Spec("Flex", 2, 0, 100, nullptr, "%.0f"),
                        [options] { return static_cast<double>(options->GetFlex()); },
                        [options](double v) { options->SetFlex(static_cast<float>(v)); }, nullptr);
}

bool CSkinUIElementsHandler::ReadCellAttributes(Layout::CBaseGroupLayoutCell& cell,
                                                const IConstNamedAttributes& attributes)
{
    auto align = [&](const char* name, const char* low, const char* high)
    {
        if (AttributeEquals(attributes, name, low))
            return 0;
        if (AttributeEquals(attributes, name, high))
            return 2;
        return 1;
    };
    cell.SetInternalAlignment(static_cast<Layout::EHAlign>(align("internal_h_align", "left", "right")),
                              static_cast<Layout::EVAlign>(align("internal_v_align", "top", "bottom")));
    cell.SetVisible(!AttributeEquals(attributes, "display", "false"));
    cell.SetOffset(C2DVector(GetIntAttribute(attributes, "h_offset", 0), GetIntAttribute(attributes, "v_offset", 0)));
    cell.SetMinSize(C2DSize(GetIntAttribute(attributes, "min_width", -1), GetIntAttribute(attributes, "min_height", -1)));
    cell.SetMaxSize(C2DSize(GetIntAttribute(attributes, "max_width", -1), GetIntAttribute(attributes, "max_height", -1)));
    return PublishCellAttributes(cell, attributes);
}

bool CSkinUIElementsHandler::PublishCellAttributes(Layout::CBaseGroupLayoutCell& cell,
                                                   const IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    ISkinModel& model = GetSkinModel();
    Layout::CBaseGroupLayoutCell* c = &cell;
    const double minH = GetIntAttribute(attributes, "min_h_margin", -100);
    const double maxH = GetIntAttribute(attributes, "max_h_margin", 100);
    const double minV = GetIntAttribute(attributes, "min_v_margin", -100);
    const double maxV = GetIntAttribute(attributes, "max_v_margin", 100);
    const char* f = "%.0f";
    using Getter = CPublishedParam::Getter;
    using Setter = CPublishedParam::Setter;
    struct CEntry
    {
        const char* suffix;
        CPublishedParamSpec spec;
        Getter get;
        Setter set;
        Core::IEventProvider* event;
    };
    Core::IEventProvider* sizeChanged = &cell.GetSizeChangedEvent();
    Core::IEventProvider* positionChanged = &cell.GetPositionChangedEvent();
    const CEntry entries[] = {
        {"h_margin", Spec("H Margin", 1, minH, maxH, nullptr, f), [c] { return double(c->GetHMargin()); },
         [c](double v) { c->SetHMargin(int(v)); }, nullptr},
        {"v_margin", Spec("V Margin", 1, minV, maxV, nullptr, f), [c] { return double(c->GetVMargin()); },
         [c](double v) { c->SetVMargin(int(v)); }, nullptr},
        {"internal_h_align", Spec("Internal H-Align", 1, 0, 2, "left;center;right"),
         [c] { return double(c->GetInternalHAlign()); },
         [c](double v) { c->SetInternalHAlign(static_cast<Layout::EHAlign>(int(v))); }, nullptr},
        {"internal_v_align", Spec("Internal V-Align", 1, 0, 2, "top;center;bottom"),
         [c] { return double(c->GetInternalVAlign()); },
         [c](double v) { c->SetInternalVAlign(static_cast<Layout::EVAlign>(int(v))); }, nullptr},
        {"display", Spec("Display", 0, 0, 1, "false;true"), [c] { return c->IsVisible() ? 1.0 : 0.0; },
         [c](double v) { c->SetVisible(v != 0.0); }, nullptr},
        {"width", Spec("Width", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetSize().GetWidth()); },
         [c](double v) { c->SetFixedWidth(C2DSize(int(v), c->GetSize().GetHeight())); }, sizeChanged},
        {"height", Spec("Height", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetSize().GetHeight()); },
         [c](double v) { c->SetFixedHeight(C2DSize(c->GetSize().GetWidth(), int(v))); }, sizeChanged},
        {"min_width", Spec("Min Width", 1, -1, kIntMax, nullptr, f), [c] { return double(c->GetMinSize().GetWidth()); },
         [c](double v) { c->SetMinSize(C2DSize(int(v), c->GetMinSize().GetHeight())); }, nullptr},
        {"min_height", Spec("Min Height", 1, -1, kIntMax, nullptr, f),
         [c] { return double(c->GetMinSize().GetHeight()); },
         [c](double v) { c->SetMinSize(C2DSize(c->GetMinSize().GetWidth(), int(v))); }, nullptr},
        {"max_width", Spec("Max Width", 1, -1, kIntMax, nullptr, f), [c] { return double(c->GetMaxSize().GetWidth()); },
         [c](double v) { c->SetMaxSize(C2DSize(int(v), c->GetMaxSize().GetHeight())); }, nullptr},
        {"max_height", Spec("Max Height", 1, -1, kIntMax, nullptr, f),
         [c] { return double(c->GetMaxSize().GetHeight()); },
         [c](double v) { c->SetMaxSize(C2DSize(c->GetMaxSize().GetWidth(), int(v))); }, nullptr},
        {"h_position", Spec("H Position", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetPosition().GetX()); },
         nullptr, positionChanged},
        {"v_position", Spec("V Position", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetPosition().GetY()); },
         nullptr, positionChanged},
        {"h_offset", Spec("Horizontal Offset", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetOffset().GetX()); },
         [c](double v) { c->SetOffset(C2DVector(int(v), c->GetOffset().GetY())); }, nullptr},
        {"v_offset", Spec("Vertical Offset", 1, 0, kIntMax, nullptr, f), [c] { return double(c->GetOffset().GetY()); },
         [c](double v) { c->SetOffset(C2DVector(c->GetOffset().GetX(), int(v))); }, nullptr},
    };
    for (const CEntry& entry : entries)
        if (!PublishParam(model, id, entry.suffix, entry.spec, entry.get, entry.set, entry.event))
            return false;
    return true;
}

bool CSkinUIElementsHandler::ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell,
                                                       const IConstNamedAttributes& attributes)
{
    const bool result = ReadCellAttributes(cell, attributes);
    cell.SetReflow(AttributeEquals(attributes, "reflow", "true"));
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return result;
    if (!result)
        return false;
    ISkinModel& model = GetSkinModel();
    Layout::CGroupLayoutCell* c = &cell;
    if (!PublishParam(model, id, "layout_type", Spec("Layout", 1, 0, 2, "horizontal;vertical;stack"),
                      [c] { return double(c->GetLayoutType()); },
                      [c](double v) { c->SetLayoutType(static_cast<Layout::ELayoutType>(int(v))); }, nullptr))
        return false;
    if (!PublishParam(model, id, "spacing",
                      Spec("Spacing", 1, GetIntAttribute(attributes, "min_spacing", -100),
                           GetIntAttribute(attributes, "max_spacing", 100), nullptr, "%.0f"),
                      [c] { return double(c->GetSpacing()); }, [c](double v) { c->SetSpacing(int(v)); }, nullptr))
        return false;
    return PublishParam(model, id, "reflow", Spec("Reflow", 0, 0, 1, "Off;On"), [c] { return c->IsReflow() ? 1.0 : 0.0; },
                        [c](double v) { c->SetReflow(v != 0.0); }, nullptr);
}

bool CSkinUIElementsHandler::OpenLayoutContainer(Layout::ILayoutCell* cell, const IConstNamedAttributes& attributes)
{
    Layout::ILayoutOptions* options = nullptr;
    Layout::ILayoutCell* container = GetCurrentContainer();
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(container))
    {
        options = group->AddCell(cell, Layout::CLayoutOptions(), true);
    }
    else if (cell != nullptr)
    {
        AddTopLevelCell(cell);
        GetSkinUI().AddLayoutCell(cell);
    }
    const bool result = ReadLayoutOptions(options, attributes);
    PushContainer(cell);
    return result;
}

} // namespace Velto::AppEngine
