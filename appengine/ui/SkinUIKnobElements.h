#pragma once

// The image-drawn parameter widgets of skins: "IMAGE_PARAM_KNOB", "IMAGE_PARAM_SLIDER",
// "IMAGE_PARAM_LINEAR_METER", "IMAGE_PARAM_METER" and "XYZ_IMAGE_PARAM_JOYSTICK". Each element
// creates its widget on the model's placeholder parameter, binds it by "param_id" (the joystick
// by "x_param_id", "y_param_id" and "z_param_id") at link time, reads the shared control or viewer
// attributes, loads its images, sizes its graphics and places it.

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

// Adds the five elements to the registry (replacing entries of the same names).
void RegisterKnobSliderMeterElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
