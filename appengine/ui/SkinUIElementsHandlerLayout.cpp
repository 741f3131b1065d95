// Layout and cell attributes: the placement of a cell in its container, the settings of group
// cells and group layouts, each with its publications.

#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/CharString.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/LayoutWrappers.h"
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

// "50%", "50%%", "120%": the number x 0.01; other forms give no ratio.
bool ReadRatio(const char* text, float& ratio)
{
    double value = 0;
    // The output is written only on success, so ReadLayoutOptions can use one variable for both
    // width and height without a failed read passing on a wrong value.
    if (!ReadSizeRatio(text, value))
        return false;
    ratio = static_cast<float>(value);
    return true;
}

using DataModel::SPropertyDescription;
using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeInteger;

// A whole-number row shown without decimals ("H Margin", "Width"...).
SPropertyDescription Whole(const char* property, const char* name, double min, double max)
{
    // The "%.0f" format hides decimals in the shown value only. The setters passed with these rows
    // still receive a double and cut it to an int themselves, so 12.9 becomes 12.
    return SPropertyDescription{property, name, kParamTypeInteger, min, max, nullptr, 0, "%.0f"};
}

// An enumeration row.
SPropertyDescription Choice(const char* property, const char* name, std::int32_t type, double max,
                            const char* texts)
{
    // The values run from 0 to max and index the semicolon-separated texts, so max has to be the
    // number of texts minus one: "left;center;right" goes with 2.
    return SPropertyDescription{property, name, type, 0, max, texts};
}

// The largest 32-bit int, which a double holds exactly. As the upper bound of a row it still fits
// the int that the setters cast to.
constexpr double kIntMax = 2147483647.0;

} // namespace

// Applies the attributes that place a cell inside its group and, when the element has an id,
// publishes alignment and flex under it. The published getters and setters keep the raw options
// pointer, so the options must outlive those publications. Returns false only when a publication
// fails; the attributes have been applied by then.
bool CSkinUIElementsHandler::ReadLayoutOptions(Layout::ILayoutOptions* options, const IConstNamedAttributes& attributes)
{
    // OpenLayoutContainer passes null when the enclosing container is not a group. There is
    // nothing to place the cell by, so the attributes are ignored and this counts as success.
    if (options == nullptr)
        return true;
    // Only the two outer values are recognised. Any other text, "center" included, leaves the
    // alignment that the options already had.
    if (AttributeEquals(attributes, "h_align", "left"))
        options->SetHAlign(Align::kHAlignLeft);
    else if (AttributeEquals(attributes, "h_align", "right"))
        options->SetHAlign(Align::kHAlignRight);
    if (AttributeEquals(attributes, "v_align", "top"))
        options->SetVAlign(Align::kVAlignTop);
    else if (AttributeEquals(attributes, "v_align", "bottom"))
        options->SetVAlign(Align::kVAlignBottom);
    // The position is set only when the attribute is present, since an absent one and a written 0
    // must stay distinguishable to the options.
    if (attributes.GetValue("h_position") != nullptr)
        options->SetHPosition(GetIntAttribute(attributes, "h_position", 0));
    if (attributes.GetValue("v_position") != nullptr)
        options->SetVPosition(GetIntAttribute(attributes, "v_position", 0));
    float ratio = 0.0f;
    // Only a percentage makes the size relative to the container: "50%" sets 0.5, while a form
    // without a ratio leaves the relative width alone.
    if (ReadRatio(attributes.GetValue("width"), ratio))
        options->SetRelativeWidth(ratio);
    if (ReadRatio(attributes.GetValue("height"), ratio))
        options->SetRelativeHeight(ratio);
    // Unlike the positions, flex is written every time, so a missing attribute resets it to 0.
    options->SetFlex(GetFloatAttribute(attributes, "flex", 0.0f));

    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    ISkinModel& model = GetSkinModel();
    // A published number is cut to an int and cast straight to the enumeration, so the enumerators
    // must keep the numeric order that the published row uses.
    if (!PublishParam(model, id, DataModel::LayoutRows::kHAlign,
                      [options] { return static_cast<double>(options->GetHAlign()); },
                      [options](double v) { options->SetHAlign(static_cast<Layout::EHAlign>(static_cast<int>(v))); },
                      nullptr))
        return false;
    if (!PublishParam(model, id, DataModel::LayoutRows::kVAlign,
                      [options] { return static_cast<double>(options->GetVAlign()); },
                      [options](double v) { options->SetVAlign(static_cast<Layout::EVAlign>(static_cast<int>(v))); },
                      nullptr))
        return false;
    return PublishParam(model, id, DataModel::LayoutRows::kFlex,
                        [options] { return static_cast<double>(options->GetFlex()); },
                        // The wrappers' narrowing: a flexibility beyond the float range is the largest float.
                        [options](double v) { options->SetFlex(DataModel::WrapperDetail::ToFloat(v)); }, nullptr);
}

// Applies the settings a group cell has for itself, as opposed to its placement in the parent,
// which ReadLayoutOptions handles. Every setting is written, so a missing attribute puts its
// default in place of whatever the cell held. Publishing comes last and decides the result.
bool CSkinUIElementsHandler::ReadCellAttributes(Layout::CBaseGroupLayoutCell& cell,
                                                const IConstNamedAttributes& attributes)
{
    // Maps a word to 0, 1 or 2. Anything other than the low or high word, a missing attribute
    // included, gives 1, the centre. These numbers match the "left;center;right" and
    // "top;center;bottom" rows in PublishCellAttributes, so the two have to change together.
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
    // Visible unless the text is "false"; a missing or unknown value shows the cell.
    cell.SetVisible(!AttributeEquals(attributes, "display", "false"));
    cell.SetOffset(C2DVector(GetIntAttribute(attributes, "h_offset", 0), GetIntAttribute(attributes, "v_offset", 0)));
    // A missing limit is passed as -1, which is also the lowest value the published minimum and
    // maximum rows offer, so a script can write the default back.
    cell.SetMinSize(C2DSize(GetIntAttribute(attributes, "min_width", -1), GetIntAttribute(attributes, "min_height", -1)));
    cell.SetMaxSize(C2DSize(GetIntAttribute(attributes, "max_width", -1), GetIntAttribute(attributes, "max_height", -1)));
    return PublishCellAttributes(cell, attributes);
}

// Publishes the cell's settings under the element's id by walking one table of row, getter, setter
// and change event. The lambdas hold a raw pointer to the cell, so it must outlive the
// publications. Without an id nothing is published and the call succeeds.
bool CSkinUIElementsHandler::PublishCellAttributes(Layout::CBaseGroupLayoutCell& cell,
                                                   const IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    ISkinModel& model = GetSkinModel();
    Layout::CBaseGroupLayoutCell* c = &cell;
    // The skin can narrow or widen the published margin range. These limits describe the row only;
    // the margin the cell already has is not adjusted to them here.
    const double minH = GetIntAttribute(attributes, "min_h_margin", -100);
    const double maxH = GetIntAttribute(attributes, "max_h_margin", 100);
    const double minV = GetIntAttribute(attributes, "min_v_margin", -100);
    const double maxV = GetIntAttribute(attributes, "max_v_margin", 100);
    using Getter = CPublishedParam::Getter;
    using Setter = CPublishedParam::Setter;
    // One published parameter. A null setter means there is no way to write it, and a null event
    // means no change notification is supplied for it.
    struct CEntry
    {
        SPropertyDescription row;
        Getter get;
        Setter set;
        Core::IEventProvider* event;
    };
    // Width and height share one event, as do the two positions, so a change in one dimension
    // signals both of its parameters.
    Core::IEventProvider* sizeChanged = &cell.GetSizeChangedEvent();
    Core::IEventProvider* positionChanged = &cell.GetPositionChangedEvent();
    // Sizes, limits and offsets are pairs in the cell but separate parameters here. Each setter
    // therefore reads the current pair and replaces one half: writing width 200 to a 100 x 40 cell
    // requests 200 x 40. The positions have no setter because they are only reported.
    const CEntry entries[] = {
        {Whole("h_margin", "H Margin", minH, maxH), [c] { return double(c->GetHMargin()); },
         [c](double v) { c->SetHMargin(int(v)); }, nullptr},
        {Whole("v_margin", "V Margin", minV, maxV), [c] { return double(c->GetVMargin()); },
         [c](double v) { c->SetVMargin(int(v)); }, nullptr},
        {Choice("internal_h_align", "Internal H-Align", kParamTypeInteger, 2, "left;center;right"),
         [c] { return double(c->GetInternalHAlign()); },
         [c](double v) { c->SetInternalHAlign(static_cast<Layout::EHAlign>(int(v))); }, nullptr},
        {Choice("internal_v_align", "Internal V-Align", kParamTypeInteger, 2, "top;center;bottom"),
         [c] { return double(c->GetInternalVAlign()); },
         [c](double v) { c->SetInternalVAlign(static_cast<Layout::EVAlign>(int(v))); }, nullptr},
        {Choice("display", "Display", kParamTypeBoolean, 1, "false;true"), [c] { return c->IsVisible() ? 1.0 : 0.0; },
         [c](double v) { c->SetVisible(v != 0.0); }, nullptr},
        {Whole("width", "Width", 0, kIntMax), [c] { return double(c->GetSize().GetWidth()); },
         [c](double v) { c->SetFixedWidth(C2DSize(int(v), c->GetSize().GetHeight())); }, sizeChanged},
        {Whole("height", "Height", 0, kIntMax), [c] { return double(c->GetSize().GetHeight()); },
         [c](double v) { c->SetFixedHeight(C2DSize(c->GetSize().GetWidth(), int(v))); }, sizeChanged},
        {Whole("min_width", "Min Width", -1, kIntMax), [c] { return double(c->GetMinSize().GetWidth()); },
         [c](double v) { c->SetMinSize(C2DSize(int(v), c->GetMinSize().GetHeight())); }, nullptr},
        {Whole("min_height", "Min Height", -1, kIntMax),
         [c] { return double(c->GetMinSize().GetHeight()); },
         [c](double v) { c->SetMinSize(C2DSize(c->GetMinSize().GetWidth(), int(v))); }, nullptr},
        {Whole("max_width", "Max Width", -1, kIntMax), [c] { return double(c->GetMaxSize().GetWidth()); },
         [c](double v) { c->SetMaxSize(C2DSize(int(v), c->GetMaxSize().GetHeight())); }, nullptr},
        {Whole("max_height", "Max Height", -1, kIntMax),
         [c] { return double(c->GetMaxSize().GetHeight()); },
         [c](double v) { c->SetMaxSize(C2DSize(c->GetMaxSize().GetWidth(), int(v))); }, nullptr},
        {Whole("h_position", "H Position", 0, kIntMax), [c] { return double(c->GetPosition().GetX()); },
         nullptr, positionChanged},
        {Whole("v_position", "V Position", 0, kIntMax), [c] { return double(c->GetPosition().GetY()); },
         nullptr, positionChanged},
        {Whole("h_offset", "Horizontal Offset", 0, kIntMax), [c] { return double(c->GetOffset().GetX()); },
         [c](double v) { c->SetOffset(C2DVector(int(v), c->GetOffset().GetY())); }, nullptr},
        {Whole("v_offset", "Vertical Offset", 0, kIntMax), [c] { return double(c->GetOffset().GetY()); },
         [c](double v) { c->SetOffset(C2DVector(c->GetOffset().GetX(), int(v))); }, nullptr},
    };
    // The first failure ends the loop. Parameters published before it are not withdrawn here.
    for (const CEntry& entry : entries)
        if (!PublishParam(model, id, entry.row, entry.get, entry.set, entry.event))
            return false;
    return true;
}

// Adds the group's own settings to those of ReadCellAttributes, which runs first. Layout type and
// spacing are only published here, not read from attributes; CreateCell, for one, passes them to
// the cell's constructor.
bool CSkinUIElementsHandler::ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell,
                                                       const IConstNamedAttributes& attributes)
{
    const bool result = ReadCellAttributes(cell, attributes);
    // Reflow is applied before the earlier result is checked, so the cell gets its setting even if
    // publishing the cell attributes failed.
    cell.SetReflow(AttributeEquals(attributes, "reflow", "true"));
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return result;
    if (!result)
        return false;
    ISkinModel& model = GetSkinModel();
    Layout::CGroupLayoutCell* c = &cell;
    if (!PublishParam(model, id, Choice("layout_type", "Layout", kParamTypeInteger, 2, "horizontal;vertical;stack"),
                      [c] { return double(c->GetLayoutType()); },
                      [c](double v) { c->SetLayoutType(static_cast<Layout::ELayoutType>(int(v))); }, nullptr))
        return false;
    // As with the margins, the skin may set its own limits for the published spacing; without them
    // the range is -100 to 100.
    if (!PublishParam(model, id,
                      Whole("spacing", "Spacing", GetIntAttribute(attributes, "min_spacing", -100),
                            GetIntAttribute(attributes, "max_spacing", 100)),
                      [c] { return double(c->GetSpacing()); }, [c](double v) { c->SetSpacing(int(v)); }, nullptr))
        return false;
    return PublishParam(model, id, Choice("reflow", "Reflow", kParamTypeBoolean, 1, "Off;On"), [c] { return c->IsReflow() ? 1.0 : 0.0; },
                        [c](double v) { c->SetReflow(v != 0.0); }, nullptr);
}

// Puts the cell into the current container, reads its placement options and makes it the current
// container for the elements that follow. The cell is pushed on every path, failures included, so
// each call adds exactly one entry to the container stack.
bool CSkinUIElementsHandler::OpenLayoutContainer(Layout::ILayoutCell* cell, const IConstNamedAttributes& attributes)
{
    Layout::ILayoutOptions* options = nullptr;
    // Must be read before the push at the end, or the cell would be added to itself.
    Layout::ILayoutCell* container = GetCurrentContainer();
    // Three cases follow: a group takes the cell and returns its options, a group that cannot
    // place it returns none, and with any other container or none at all the cell becomes a
    // top-level one.
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(container))
    {
        options = group->AddCell(cell, Layout::CLayoutOptions(), true);
        if (options == nullptr && cell != nullptr)
        {
            // A table places cells in its rows: before its first TABLE_ROW there is none, and the
            // cell would belong to nobody. The skin UI keeps it (with whatever is put into it)
            // out of the layout and frees it with the skin.
            Log(Core::kSeverityError, std::string("Cannot place ") + GetStartingElement() +
                                          " element in a TABLE element before its first TABLE_ROW element.");
            cell->SetVisible(false);
            GetSkinUI().AddLayoutCell(cell);
            PushContainer(cell);
            return false;
        }
        // Straight into the build context's container: this parse builds a nested part (a
        // sub-skin, a collection item) into a container that outlives it. The part's skin UI
        // takes the cell out again when it is released, or the cell would stay behind with
        // widgets that are gone.
        if (m_containers.empty() && cell != nullptr)
            GetSkinUI().AddLayoutCell(cell);
    }
    else if (cell != nullptr)
    {
        AddTopLevelCell(cell);
        GetSkinUI().AddLayoutCell(cell);
    }
    // The options are still null for a top-level cell, so its alignment, position and flex
    // attributes have no effect and are not published.
    const bool result = ReadLayoutOptions(options, attributes);
    PushContainer(cell);
    return result;
}

} // namespace Velto::AppEngine
