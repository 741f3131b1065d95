#pragma once

// The 3D view elements: VIEW_3D makes an OpenGL view over an empty scene, and the object elements
// nested in it (XY_CURVES_3D, COLOR_SURFACE_3D, GRID_3D, GL_OBJECT_3D) add curves, surfaces,
// grids and script-drawn objects to that scene; an object nested in another is drawn in its
// frame. The handler's 3D container stack holds I3DObject pointers (as void*): the open view's
// root, then the open objects. A start that makes nothing pushes a null entry, so its end pops
// exactly what the start pushed.
//
// Threads: the GUI thread that parses the skin.

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

void Register3DViewElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
