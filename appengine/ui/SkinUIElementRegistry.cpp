/*
 * Keeps the table that leads from an element's name to the functions that handle it. GetInstance
 * fills one shared table on first use by running the registration function of each element group,
 * and later Register calls replace entries by name or add new ones. Find looks up a single name,
 * while GetOrderedEntries lists the whole table with the known names in a fixed order. Both return
 * pointers into the table itself, so these must not be held across Unregister, which moves later
 * entries forward.
 */
#include "appengine/ui/SkinUIElementRegistry.h"

#include "appengine/ui/SkinUI3DElements.h"
#include "appengine/ui/SkinUIButtonElements.h"
#include "appengine/ui/SkinUIGraphElements.h"
#include "appengine/ui/SkinUIKnobElements.h"
#include "appengine/ui/SkinUIMenuElements.h"
#include "appengine/ui/SkinUINestedElements.h"
#include "appengine/ui/SkinUIStandardElements.h"
#include "gui/widgets/GUISysFineEditDialogs.h"

#include <algorithm>
#include <cstring>

namespace Velto::AppEngine
{

// The order here is the order GetOrderedEntries gives. kElementNameCount has to match the list:
// with too few names the rest of the array would be null, and IsFixedName would pass null to
// strcmp.
const char* const CSkinUIElementRegistry::kElementNames[kElementNameCount] = {
    "LOAD_FONT",
    "COLUMN", "ROW", "CELL", "LAYER_STACK", "TABLE", "TABLE_ROW",
    "IMAGE_GROUP_BOX",
    "WINDOW", "WIDGET", "VUIML_WINDOW", "VUIML_WIDGET",
    "TEXT", "TEXT_FIELD", "TEXT_EDIT_BOX", "IMAGE",
    "IMAGE_PARAM_BUTTON", "IMAGE_PARAM_TOGGLE_SWITCH", "INVISIBLE_PARAM_TOGGLE_SWITCH",
    "IMAGE_PARAM_SLIDER", "IMAGE_PARAM_METER", "IMAGE_PARAM_LINEAR_METER", "IMAGE_PARAM_KNOB",
    "IMAGE_PARAM_MENU_BUTTON", "INVISIBLE_PARAM_MENU_BUTTON",
    "XYZ_PARAM_SCRATCH_PAD", "XYZ_IMAGE_PARAM_JOYSTICK", "XY_PARAM_PAD", "XY_ZOOM_SELECT_PAD",
    "PARAM_TEXT", "PARAM_TEXT_EDIT_BOX", "INVISIBLE_PARAM_BUTTON", "PARAM_TEXT_CONTROL",
    "PARAM_TOOLTIP", "TOOLTIP",
    "RULER", "COLOR_SCALE", "GRID", "CURVE_GRAPH", "XY_CURVES_GRAPH", "CURVE_GRID", "CURVE_XSCALE",
    "CURVE_YSCALE", "CURVE_OVER_TIME_COLOR_MAP", "SURFACE_COLORMAP_2DPLOT",
    "IMAGE_ACTION_BUTTON", "INVISIBLE_ACTION_BUTTON",
    "POPUP_MENU", "MENU_ITEM", "MENU_SEPARATOR", "FILE_SELECT_MENU",
    "VIEW_3D", "XY_CURVES_3D", "COLOR_SURFACE_3D", "GRID_3D", "GL_OBJECT_3D",
    "COLLECTION", "FOREACH",
    "SYSTEM_PARAM_CHECKBOX", "SYSTEM_PARAM_DROPDOWN_LIST", "SYSTEM_ACTION_BUTTON",
};

CSkinUIElementRegistry& CSkinUIElementRegistry::GetInstance()
{
    // Filled as a local object and kept only when complete. The registration functions must use
    // the registry passed to them: calling GetInstance from one would re-enter this
    // initialization, which C++ leaves undefined.
    static CSkinUIElementRegistry instance = []
    {
        CSkinUIElementRegistry registry;
        RegisterLayoutElements(registry);
        RegisterWindowElements(registry);
        RegisterTextElements(registry);
        RegisterSystemWidgetElements(registry);
        RegisterTextEditElements(registry);
        RegisterKnobSliderMeterElements(registry);
        RegisterGraphElements(registry);
        Register3DViewElements(registry);
        RegisterButtonAndPadElements(registry);
        RegisterMenuElements(registry);
        RegisterSubSkinElements(registry);
        RegisterCollectionElements(registry);
        // Knobs and scratch pads made from skins open the native panel on a double click.
        DataModel::GUIWidgets::SetParamFineEditDialogMaker(&DataModel::GUIWidgets::MakeSysParamFineEditDialog);
        return registry;
    }();
    return instance;
}

bool CSkinUIElementRegistry::Register(const char* name, SkinUIElementStart start, ESkinUIElementEnd endKind,
                                      SkinUIElementEnd end)
{
    if (name == nullptr || *name == '\0' || start == nullptr)
        return false;
    // Without an end function kOwn is stored as kNone, so Register never leaves a kOwn entry with
    // nothing to call.
    if (endKind == ESkinUIElementEnd::kOwn && end == nullptr)
        endKind = ESkinUIElementEnd::kNone;
    CSkinUIElementEntry entry{name, start, endKind, end};
    for (CSkinUIElementEntry& existing : m_entries)
    {
        if (existing.name == name)
        {
            // The new entry was made without a pre-parse function, so the one set earlier is
            // carried over. The entry also keeps its place in the table.
            entry.preParse = existing.preParse;
            existing = entry;
            return true;
        }
    }
    m_entries.push_back(entry);
    return true;
}

// Works only on a name already in the table, so Register has to come first. Passing null as the
// function clears it.
bool CSkinUIElementRegistry::SetPreParseStart(const char* name, SkinUIElementStart preParse)
{
    if (name == nullptr)
        return false;
    for (CSkinUIElementEntry& entry : m_entries)
    {
        if (entry.name == name)
        {
            entry.preParse = preParse;
            return true;
        }
    }
    return false;
}

void CSkinUIElementRegistry::Unregister(const char* name)
{
    if (name == nullptr)
        return;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [name](const CSkinUIElementEntry& entry) { return entry.name == name; }),
                    m_entries.end());
}

const CSkinUIElementEntry* CSkinUIElementRegistry::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const CSkinUIElementEntry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Answers for the list, not the table: a listed name gives true even while nothing is registered
// under it.
bool CSkinUIElementRegistry::IsFixedName(const char* name)
{
    if (name == nullptr)
        return false;
    for (const char* fixed : kElementNames)
        if (std::strcmp(fixed, name) == 0)
            return true;
    return false;
}

std::vector<const CSkinUIElementEntry*> CSkinUIElementRegistry::GetOrderedEntries() const
{
    std::vector<const CSkinUIElementEntry*> ordered;
    for (const char* name : kElementNames)
        if (const CSkinUIElementEntry* entry = Find(name))
            ordered.push_back(entry);
    // Names outside the list follow in table order. Registered as MY_PAD, ROW, LOAD_FONT, the
    // entries come out as LOAD_FONT, ROW, MY_PAD.
    for (const CSkinUIElementEntry& entry : m_entries)
        if (!IsFixedName(entry.name.c_str()))
            ordered.push_back(&entry);
    return ordered;
}

} // namespace Velto::AppEngine
