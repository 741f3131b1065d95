#pragma once

// The data model keeps graphics objects (the picture of an action) and deletes the ones it owns;
// the interface itself belongs to the 2D graphics layer.

#include "graphics/2DGraphics.h"
