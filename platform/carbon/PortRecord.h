#pragma once

// The records behind a QuickDraw port and its pixel map, internal to the stand-in: QuickDraw draws
// through them, and its test library (platform/carbon/testing) reads a port's pixels, update area
// and pixel locks from them.

#include <cairo.h>

#include "platform/carbon/QuickDraw.h"

struct PixMap
{
    GrafPort* port;
    int lockCount;
};

struct GrafPort
{
    cairo_surface_t* surface = nullptr;
    Rect bounds{};
    Point screen{};
    cairo_region_t* clip = nullptr;
    RGBColor fore{0, 0, 0};
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    Point pen{};
    SInt16 penWidth = 1;
    SInt16 penHeight = 1;
    SInt16 penMode = patCopy;
    SInt16 textMode = srcOr;
    SInt16 font = systemFont;
    SInt16 size = 12;
    SInt16 face = normal;
    Pattern backPattern{};
    cairo_surface_t* backImage = nullptr; // the port's own reference to its background pixel pattern
    Rect invalid{};
    bool hasInvalid = false;
    Polygon* recording = nullptr;
    PolyHandle recordingHandle = nullptr;
    PixMap pixMap{this, 0};
    PixMap* pixMapMaster = &pixMap;
};
