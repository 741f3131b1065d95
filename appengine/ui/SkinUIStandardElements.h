#pragma once

// The element handlers of the standard user-interface elements, registered in groups: layout
// (LOAD_FONT, COLUMN, ROW, CELL, LAYER_STACK, TABLE, TABLE_ROW, IMAGE_GROUP_BOX), windows (WINDOW,
// VUIML_WINDOW, WIDGET), text and pictures (TEXT, IMAGE, PARAM_TEXT, TOOLTIP) and the system
// widgets (SYSTEM_PARAM_CHECKBOX, SYSTEM_PARAM_DROPDOWN_LIST, SYSTEM_ACTION_BUTTON). The shared
// registry gets all groups when it is first asked for; a test may fill a registry of its own.

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::Graphics
{
class ISharedBitmap;
class ISharedImage;
} // namespace Velto::Graphics

namespace Velto::Layout
{
struct CTableRowSettings;
}

namespace Velto::GUI
{
class IChildCreate;
}

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;
class CSkinUIElementsHandler;

void RegisterLayoutElements(CSkinUIElementRegistry& registry);
void RegisterWindowElements(CSkinUIElementRegistry& registry);
void RegisterTextElements(CSkinUIElementRegistry& registry);
void RegisterSystemWidgetElements(CSkinUIElementRegistry& registry);
// TEXT_FIELD, TEXT_EDIT_BOX, PARAM_TEXT_EDIT_BOX and PARAM_TEXT_CONTROL.
void RegisterTextEditElements(CSkinUIElementRegistry& registry);

// A TABLE_ROW "height": "25%" sets the fraction of the table (0.25), "25" the height in pixels;
// anything else sets neither.
void ReadTableRowHeight(const char* text, Layout::CTableRowSettings& settings);

// Queues the creation of a native window (a skin window, a tooltip, a menu) under the current
// host: its light widget, else its native widget, else its window. Nothing in model-only mode.
void RegisterOpenWindow(CSkinUIElementsHandler& handler, GUI::IChildCreate* window);

} // namespace Velto::AppEngine
