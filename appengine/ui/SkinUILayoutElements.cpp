// The layout elements: groups of the layout engine, tables and their rows, the nine-piece group
// box and the fonts a skin brings along.

#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "core/NamedAttributes.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "gui/GroupLayoutCell.h"
#include "gui/TableLayoutCell.h"
#include "gui/widgets/ImageGroupBox.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using Core::C2DSize;

namespace
{

constexpr int kError = 0;

// A dimension the skin gives fixes it; an absent one follows the children.
void ApplySizeRule(Layout::CBaseGroupLayoutCell& cell, const IConstNamedAttributes& attributes)
{
    // -1 marks an absent side, so a -1 that reaches this point counts as absent too. With width
    // 200 and no height, fitting is switched off for the width and on for the height, and
    // SetFixedWidth gets (200, 0); the 0 only fills the side that is not being fixed.
    const int width = GetIntAttribute(attributes, "width", -1);
    const int height = GetIntAttribute(attributes, "height", -1);
    cell.SetFitWidth(width == -1);
    cell.SetFitHeight(height == -1);
    if (width != -1 && height != -1)
        cell.SetFixedSize(C2DSize(width, height));
    else if (width != -1)
        cell.SetFixedWidth(C2DSize(width, 0));
    else if (height != -1)
        cell.SetFixedHeight(C2DSize(0, height));
}

// Shared start of COLUMN, ROW, CELL and LAYER_STACK, which differ only in the layout type they
// pass. Opening the container is attempted even when the attributes could not be read; the return
// value then reports the failure, but the later steps have still run.
bool OpenGroup(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, Layout::ELayoutType type)
{
    handler.PushFontAndTextColor(attributes, false);
    const int margin = GetIntAttribute(attributes, "margin", 0);
    // An absent width or height is 0 here but -1 in ApplySizeRule, and it is the latter that
    // decides between fixed and fitted. "margin" is the fallback for both directions: margin 4
    // with h_margin 10 gives 10 horizontally and 4 vertically.
    auto* cell = new Layout::CGroupLayoutCell(
        GetIntAttribute(attributes, "width", 0), GetIntAttribute(attributes, "height", 0),
        GetIntAttribute(attributes, "h_margin", margin), GetIntAttribute(attributes, "v_margin", margin),
        GetIntAttribute(attributes, "spacing", 0), type);
    const bool read = handler.ReadGroupLayoutAttributes(*cell, attributes);
    // Runs after the attributes are read, so its choice of fixed or fitted sides is the last one
    // made before the cell is opened.
    ApplySizeRule(*cell, attributes);
    const bool opened = handler.OpenLayoutContainer(cell, attributes);
    return read && opened;
}

bool OnColumn(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenGroup(handler, attributes, Layout::kLayoutVertical);
}

bool OnRow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenGroup(handler, attributes, Layout::kLayoutHorizontal);
}

bool OnLayerStack(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return OpenGroup(handler, attributes, Layout::kLayoutStack);
}

// A group whose direction comes from an attribute: "row" and "layer_stack" select their layouts,
// and an absent or different "layout_type" leaves the vertical one, as for COLUMN.
bool OnCell(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    Layout::ELayoutType type = Layout::kLayoutVertical;
    if (AttributeEquals(attributes, "layout_type", "row"))
        type = Layout::kLayoutHorizontal;
    else if (AttributeEquals(attributes, "layout_type", "layer_stack"))
        type = Layout::kLayoutStack;
    return OpenGroup(handler, attributes, type);
}

bool OnCloseGroup(CSkinUIElementsHandler& handler)
{
    handler.CloseElement();
    return true;
}

// Opens a container as OpenGroup does, but also makes the table the current one, which is where
// OnTableRow looks for the table to extend.
bool OnTable(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    const int margin = GetIntAttribute(attributes, "margin", 0);
    const int spacing = GetIntAttribute(attributes, "spacing", 0);
    // The marker for absent is -1 rather than 0, so that an explicit 0 is honoured: spacing 6 with
    // h_spacing 0 gives 0 horizontally and 6 vertically.
    const int hSpacing = GetIntAttribute(attributes, "h_spacing", -1);
    const int vSpacing = GetIntAttribute(attributes, "v_spacing", -1);
    auto* table = new Layout::CTableLayoutCell(0, 0, GetIntAttribute(attributes, "h_margin", margin),
                                               GetIntAttribute(attributes, "v_margin", margin),
                                               hSpacing != -1 ? hSpacing : spacing, vSpacing != -1 ? vSpacing : spacing);
    // Paired with PopTable in OnTableEnd; a change that skips one of the two on some path must
    // skip the other as well.
    handler.PushTable(table);
    handler.ReadCellAttributes(*table, attributes);
    ApplySizeRule(*table, attributes);
    return handler.OpenLayoutContainer(table, attributes);
}

// Takes back both things OnTable set up. Without the pop, a TABLE_ROW following the table would
// still find it as the current one.
bool OnTableEnd(CSkinUIElementsHandler& handler)
{
    handler.PopTable();
    handler.CloseElement();
    return true;
}

// Adds a row to the current table without opening a container, which is why the end handler has no
// CloseElement. The font is pushed before the table is looked up, so a row refused for lack of a
// table has pushed one as well.
bool OnTableRow(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushFontAndTextColor(attributes, false);
    Layout::CTableLayoutCell* table = handler.GetCurrentTable();
    if (table == nullptr)
    {
        handler.Log(kError, "Cannot TABLE_ROW element outside a TABLE element.");
        return false;
    }
    // An absent or unreadable height leaves both height fields at the defaults of the settings;
    // flex is 0 unless given.
    Layout::CTableRowSettings settings;
    ReadTableRowHeight(attributes.GetValue("height"), settings);
    settings.flex = Containers::GetFloatAttribute(attributes, "flex", 0.0f);
    Layout::ITableLayoutRow* row = table->AddRow(settings);
    // Only rows added straight to the build context's root table, outside any TABLE the skin
    // opened itself, are handed to the skin UI. Rows of the skin's own tables stay unknown to it.
    if (table == handler.GetBuildContext().rootTable && handler.GetTableDepth() == 0 && row != nullptr)
        handler.GetSkinUI().AddTableRow(row);
    return true;
}

// A row is no container: only its font and text colour are undone.
bool OnTableRowEnd(CSkinUIElementsHandler& handler)
{
    handler.PopFontAndTextColor();
    return true;
}

bool OnLoadFont(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    std::unique_ptr<char[]> path(
        Containers::GetPathAttribute(attributes, "file", handler.GetParser().GetRootFolder()));
    if (path == nullptr)
    {
        handler.Log(kError, "Cannot load font. \"file\" attribute missing.");
        return false;
    }
    // The font is registered through the file this skin may read, opened here: the name of its
    // descriptor stays with the skin until the font is unregistered, so nothing else can take
    // the file's place in between.
    const int descriptor = handler.GetParser().OpenSkinFile(path.get());
    if (descriptor < 0)
    {
        handler.Log(kError, std::string("Could not load font ") + path.get());
        return false;
    }
    // Descriptor 7 gives the name "/proc/self/fd/7". The system reuses descriptor numbers after a
    // close, so the same name may have stood for an earlier font; unregistering it first keeps
    // that entry from being taken for this file.
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    Graphics::UnregisterFontFile(name.c_str());
    const bool registered = Graphics::RegisterFontFile(name.c_str());
    // Done before the result is checked, so the skin UI receives the name and descriptor whether
    // or not the registration worked.
    handler.GetSkinUI().AddFontFile(name.c_str(), descriptor);
    if (!registered)
        handler.Log(kError, std::string("Could not load font ") + path.get());
    return registered;
}

// Builds a box from nine separately loaded pictures. A piece without a picture is skipped and does
// not fail the element, so a skin may supply just some of them.
bool OnImageGroupBox(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The position in this array is the piece number passed to the graphics: left to right, top
    // row first, with the centre at 4. Reordering the entries would put pictures in the wrong
    // places.
    static constexpr const char* kSuffixes[DataModel::GUIWidgets::CImageGroupBoxGraphics::kPieceCount] = {
        "_top_left", "_top", "_top_right", "_left", "_center", "_right", "_bottom_left", "_bottom", "_bottom_right"};
    handler.PushFontAndTextColor(attributes, false);
    auto* box = new DataModel::GUIWidgets::CGUIImageGroupBox();
    DataModel::GUIWidgets::CImageGroupBoxGraphics& graphics = box->GetGroupBoxGraphics();
    for (int piece = 0; piece < DataModel::GUIWidgets::CImageGroupBoxGraphics::kPieceCount; ++piece)
    {
        CSkinUIElementsHandler::CLoadedImage loaded = handler.LoadImageWithMasks(attributes, {"image", kSuffixes[piece]});
        if (loaded.image == nullptr)
            continue;
        if (loaded.alpha)
            graphics.SetPieceAlphaImage(piece, *loaded.image, loaded.mouseMask.get(), 255);
        else
            graphics.SetPieceImage(piece, *loaded.image, loaded.mouseMask.get());
    }
    if (AttributeEquals(attributes, "stretch", "true"))
        graphics.SetDrawMode(Graphics::CImageGraphics::kStretch);
    const int width = GetIntAttribute(attributes, "width", -1);
    const int height = GetIntAttribute(attributes, "height", -1);
    // With width 300 and no height, the box is placed at (300, 0) with automatic height, and the
    // SetSize below is skipped; the graphics get an explicit size only when both sides are given.
    const bool placed = handler.PlaceLightWidget(box, attributes, false, C2DSize(std::max(width, 0), std::max(height, 0)),
                                                 width == -1, height == -1, true, true);
    if (width != -1 && height != -1)
        graphics.SetSize(C2DSize(width, height));
    return placed;
}

} // namespace

namespace
{

// What a height starts with, outside a skin's whole-number reading ("5%0" is 5 pixels).
void ReadLeadingRowHeight(const char* text, Layout::CTableRowSettings& settings)
{
    // A percent sign counts only as the last character: "5%0" falls through to the pixel reading,
    // which stops at the sign and yields 5. from_chars skips no leading blanks and reports
    // overflow as an error, so " 25" or a number too large for an int sets nothing.
    const std::size_t length = std::strlen(text);
    const char* percent = std::strrchr(text, '%');
    if (percent != nullptr && percent == text + length - 1)
    {
        double fraction = 0.0;
        const auto [end, error] = std::from_chars(text, percent, fraction);
        if (error == std::errc() && end != text)
            settings.relativeHeight = static_cast<float>(fraction * 0.01);
        // A text ending in "%" is never reread as pixels, so "x%" sets neither field.
        return;
    }
    int height = 0;
    const auto [end, error] = std::from_chars(text, text + length, height);
    if (error == std::errc() && end != text)
        settings.height = height;
}

} // namespace

// "25%" is a fraction of the table (0.25), "25" a height in pixels; anything else sets neither.
void ReadTableRowHeight(const char* text, Layout::CTableRowSettings& settings)
{
    // Null and empty text leave the settings as they are, without a report.
    if (text == nullptr || *text == '\0')
        return;
    double fraction = 0;
    std::int32_t height = 0;
    // The ratio comes back already as a fraction and is stored unscaled, unlike in
    // ReadLeadingRowHeight, which multiplies by 0.01. The lenient reading is reached only when
    // both strict ones fail and ReportNotANumber returns false.
    if (ReadSizeRatio(text, fraction))
        settings.relativeHeight = static_cast<float>(fraction);
    else if (Containers::ParseWholeInteger(text, height))
        settings.height = height;
    else if (!Containers::ReportNotANumber("height", text, Containers::ENumberKind::kInteger))
        ReadLeadingRowHeight(text, settings);
}

// The end kind has to match what the start handler left open: groups, tables and rows name their
// own end function, LOAD_FONT opens nothing, and the group box uses the registry's widget end.
void RegisterLayoutElements(CSkinUIElementRegistry& registry)
{
    registry.Register("LOAD_FONT", &OnLoadFont, ESkinUIElementEnd::kNone);
    registry.Register("COLUMN", &OnColumn, ESkinUIElementEnd::kOwn, &OnCloseGroup);
    registry.Register("ROW", &OnRow, ESkinUIElementEnd::kOwn, &OnCloseGroup);
    registry.Register("CELL", &OnCell, ESkinUIElementEnd::kOwn, &OnCloseGroup);
    registry.Register("LAYER_STACK", &OnLayerStack, ESkinUIElementEnd::kOwn, &OnCloseGroup);
    registry.Register("TABLE", &OnTable, ESkinUIElementEnd::kOwn, &OnTableEnd);
    registry.Register("TABLE_ROW", &OnTableRow, ESkinUIElementEnd::kOwn, &OnTableRowEnd);
    registry.Register("IMAGE_GROUP_BOX", &OnImageGroupBox, ESkinUIElementEnd::kWidget);
}

} // namespace Velto::AppEngine
