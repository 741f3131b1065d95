#pragma once

// The button-like elements and the pads of skins: "IMAGE_PARAM_BUTTON", "INVISIBLE_PARAM_BUTTON",
// "IMAGE_PARAM_TOGGLE_SWITCH", "INVISIBLE_PARAM_TOGGLE_SWITCH", "IMAGE_PARAM_MENU_BUTTON",
// "INVISIBLE_PARAM_MENU_BUTTON", "IMAGE_ACTION_BUTTON", "INVISIBLE_ACTION_BUTTON",
// "XYZ_PARAM_SCRATCH_PAD", "XY_PARAM_PAD" and "XY_ZOOM_SELECT_PAD". Each creates its widget on
// the model's placeholder objects, binds them at link time, reads the shared control attributes,
// loads its images (the invisible ones read "width" and "height" instead) and places it.

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

// Adds the elements to the registry (replacing entries of the same names).
void RegisterButtonAndPadElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
