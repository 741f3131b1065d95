#pragma once

// The skin elements that draw scales, grids, curves and colour maps: "RULER", "COLOR_SCALE",
// "GRID", "CURVE_GRAPH", "XY_CURVES_GRAPH", "CURVE_GRID", "CURVE_XSCALE", "CURVE_YSCALE",
// "CURVE_OVER_TIME_COLOR_MAP" and "SURFACE_COLORMAP_2DPLOT". Each creates its widget on the
// model's placeholders, binds it by identifier at link time, reads the axis configurations and
// the drawing attributes, publishes drawing state under the element's "id" when the skin refers
// to it, and places the widget (mouse-transparent unless "mouse_sensitive" is "true").

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

// Adds the ten elements to the registry (replacing entries of the same names).
void RegisterGraphElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
