/*
 * Gives the element registry a few plain tags whose handlers turn attributes into layout cells and
 * light widgets. On an opening tag the handler pushes font and text colour, then opens a container
 * or places a widget; tags with children also have a closing function that closes the element
 * again. TABLE_ROW depends on the table that TABLE left as the handler's current one.
 * RegisterTestElements must run before a skin with these tags is opened, and the knob handler
 * leaves its newest widget in LastBoundBox for a test to inspect.
 */
#pragma once

// Small elements for the skin UI tests, registered the way the element code registers its own:
// groups ("COLUMN", "ROW"), tables ("TABLE", "TABLE_ROW"), a coloured light widget ("BOX") and a
// box bound to a parameter ("IMAGE_PARAM_KNOB").

#include "appengine/model/SkinModel.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "datamodel/CaptureObject.h"
#include "graphics/SimpleGraphics.h"
#include "graphics/toolkit/GraphicsLightWidget.h"
#include "gui/GroupLayoutCell.h"
#include "gui/TableLayoutCell.h"
#include "tests/support/ProcessTempFolder.h"


#include <filesystem>
#include <string>

namespace TessellarTest
{

#ifdef TESSELLAR_FIXTURES_SOURCE_DIR // test programs; benchmarks include this file too
// The fixture pictures (tests/fixtures/skinui) copied once per process into its temporary
// folder, with a final '/': a skin reads only files of its own folder, and the skins of these
// tests are written straight into that folder.
inline const std::string& SkinPictures()
{
    // The copy runs on the first call and later calls return the same string. Only .png files
    // directly in the folder are taken, and overwrite_existing lets a file already in that place
    // be replaced instead of throwing.
    static const std::string folder = [] {
        const std::filesystem::path copy = ProcessTempPath("skinui-pictures");
        std::filesystem::create_directories(copy);
        for (const auto& entry : std::filesystem::directory_iterator(std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/skinui"))
            if (entry.path().extension() == ".png")
                std::filesystem::copy_file(entry.path(), copy / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        return copy.string() + "/";
    }();
    return folder;
}
#endif

using Velto::AppEngine::CSkinUIElementsHandler;
using Velto::Containers::IConstNamedAttributes;

// A box whose parameter is bound through the handler: it remembers what it is connected to.
class CBoundBox final : public Velto::GUI::LightWidgets::CGraphicsLightWidget,
                        public Velto::Core::TIConnect<Velto::DataModel::ICaptureParam>
{
public:
    explicit CBoundBox(Velto::Graphics::CColor color)
        : CGraphicsLightWidget(new Velto::Graphics::CColorDrawer(color, true), Velto::Core::kOwned)
    {
    }
    void Connect(Velto::DataModel::ICaptureParam& object) override { param = &object; }
    Velto::DataModel::ICaptureParam* param = nullptr;
};

// Returned by reference so that OnKnob can assign through the call; null until the first knob is
// made, then the latest one of any skin in the process.
inline CBoundBox*& LastBoundBox()
{
    static CBoundBox* box = nullptr;
    return box;
}

inline bool OnGroup(CSkinUIElementsHandler& h, const IConstNamedAttributes& a, Velto::Layout::ELayoutType type)
{
    h.PushFontAndTextColor(a, false);
    const int margin = Velto::Containers::GetIntAttribute(a, "margin", 0);
    auto* cell = new Velto::Layout::CGroupLayoutCell(0, 0, margin, margin,
                                                     Velto::Containers::GetIntAttribute(a, "spacing", 0), type);
    const bool read = h.ReadGroupLayoutAttributes(*cell, a);
    // Opening comes first in the condition: with read in front, a failed attribute would skip the
    // call and the cell would never be handed over.
    return h.OpenLayoutContainer(cell, a) && read;
}

inline bool OnColumn(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    return OnGroup(h, a, Velto::Layout::kLayoutVertical);
}

inline bool OnRow(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    return OnGroup(h, a, Velto::Layout::kLayoutHorizontal);
}

inline bool OnClose(CSkinUIElementsHandler& h)
{
    h.CloseElement();
    return true;
}

inline bool OnTable(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    const int spacing = Velto::Containers::GetIntAttribute(a, "spacing", 0);
    auto* table = new Velto::Layout::CTableLayoutCell(0, 0, 0, 0, spacing, spacing);
    const bool read = h.ReadCellAttributes(*table, a);
    const bool opened = h.OpenLayoutContainer(table, a);
    // Pushed after the container is open, so OnTableEnd pops the table before it closes the
    // element.
    h.PushTable(table);
    return opened && read;
}

inline bool OnTableEnd(CSkinUIElementsHandler& h)
{
    h.PopTable();
    h.CloseElement();
    return true;
}

inline bool OnTableRow(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    Velto::Layout::CTableLayoutCell* table = h.GetCurrentTable();
    if (table != nullptr)
        table->AddRow(Velto::Layout::CTableRowSettings());
    // The table itself is the container for the row's children. It is pushed even when null, for a
    // row outside a table, and the false result reports that case.
    h.PushContainer(table);
    return table != nullptr;
}

// Each side falls back to 10 on its own: width 40 without a height gives 40 x 10.
inline Velto::Core::C2DSize ReadSize(const IConstNamedAttributes& a)
{
    return {Velto::Containers::GetIntAttribute(a, "width", 10), Velto::Containers::GetIntAttribute(a, "height", 10)};
}

inline bool OnBox(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* box = new Velto::GUI::LightWidgets::CGraphicsLightWidget(
        new Velto::Graphics::CColorDrawer(
            Velto::Containers::GetColorAttribute(a, "color", Velto::Graphics::CColor(128, 128, 128)), true),
        Velto::Core::kOwned);
    return h.PlaceLightWidget(box, a, true, ReadSize(a), false, false, true, true);
}

inline bool OnKnob(CSkinUIElementsHandler& h, const IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* box = new CBoundBox(Velto::Containers::GetColorAttribute(a, "color", Velto::Graphics::CColor(0, 0, 0)));
    // The placeholder goes in first, so param is not null even if BindParam connects nothing.
    box->Connect(h.GetSkinModel().GetParamPlaceholder());
    LastBoundBox() = box;
    h.BindParam(*box, a);
    return h.PlaceLightWidget(box, a, true, ReadSize(a), false, false, true, true);
}

inline void RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry& registry)
{
    using Velto::AppEngine::ESkinUIElementEnd;
    // Tags that open a container pass kOwn and a closing function; the two widget tags pass
    // kWidget and no function.
    registry.Register("COLUMN", &OnColumn, ESkinUIElementEnd::kOwn, &OnClose);
    registry.Register("ROW", &OnRow, ESkinUIElementEnd::kOwn, &OnClose);
    registry.Register("TABLE", &OnTable, ESkinUIElementEnd::kOwn, &OnTableEnd);
    registry.Register("TABLE_ROW", &OnTableRow, ESkinUIElementEnd::kOwn, &OnClose);
    registry.Register("BOX", &OnBox, ESkinUIElementEnd::kWidget);
    registry.Register("IMAGE_PARAM_KNOB", &OnKnob, ESkinUIElementEnd::kWidget);
}

} // namespace TessellarTest
