#pragma once

// Stand-in for QuickDraw, far enough for the Pro Tools layer's views: ports that draw into cairo
// image surfaces, the port origin, clip regions, pen and colours, rectangles, ovals, polygons,
// background patterns and pixel patterns, pictures, icons, and text through Pango.
//
// Coordinates are local to the current port: a port's bounds give the local coordinates of its
// surface's top-left pixel (SetOrigin moves them), the clip region is kept in local coordinates,
// and a port knows where its top-left pixel sits on the (virtual) screen for the global
// conversions. Pen drawing follows QuickDraw's rule that a pen hangs below and to the right of
// its position, so a 1-pixel line from (h, v) to (h2, v) covers pixels h..h2 of row v.
//
// Our resource formats: 'PICT' is a 10-byte header (size, frame rectangle, big-endian) followed by
// a PNG image; 'ppat' is a PNG image; 'ICON' is the classic 32 x 32 one-bit image (128 bytes).
//
// Threads: the GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/carbon/MacTypes.h"

extern "C"
{

    struct RGBColor
    {
        UInt16 red;
        UInt16 green;
        UInt16 blue;
    };

    struct Pattern
    {
        UInt8 pat[8];
    };

    struct OpaqueRgn;
    typedef OpaqueRgn* RgnHandle;

    struct PixPat;
    typedef PixPat** PixPatHandle;

    struct Picture
    {
        SInt16 picSize;
        Rect picFrame;
    };
    typedef Picture** PicHandle;

    struct Polygon;
    typedef Polygon** PolyHandle;

    struct GrafPort;
    typedef GrafPort* GrafPtr;
    typedef GrafPtr CGrafPtr;
    typedef GrafPtr WindowRef;
    typedef CGrafPtr GWorldPtr;

    struct GDevice;
    typedef GDevice* GDPtr;
    typedef GDPtr* GDHandle;

    // A port's pixels; every port has one.
    struct PixMap;
    typedef PixMap* PixMapPtr;
    typedef PixMapPtr* PixMapHandle;

    struct FontInfo
    {
        SInt16 ascent;
        SInt16 descent;
        SInt16 widMax;
        SInt16 leading;
    };

    enum : SInt16
    {
        patCopy = 8,
        patOr = 9,
        patXor = 10,
        srcCopy = 0,
        srcOr = 1,
        srcXor = 2,
        normal = 0,
        bold = 1,
        italic = 2,
        systemFont = 0,
        applFont = 1,
        kFontIDGeneva = 3,
        kFontIDMonaco = 4,
    };

    // Ports.
    void GetPort(GrafPtr* port);
    void SetPort(GrafPtr port);
    Rect* GetPortBounds(CGrafPtr port, Rect* bounds);
    void SetOrigin(SInt16 h, SInt16 v);
    void GlobalToLocal(Point* point);
    void LocalToGlobal(Point* point);
    WindowRef GetWindowFromPort(CGrafPtr port);
    CGrafPtr GetWindowPort(WindowRef window);
    // Adds the rectangle (local coordinates of the window's port) to the window's update area.
    void InvalWindowRect(WindowRef window, const Rect* bounds);
    // The graphics world: the current port and the current device (null until someone sets one).
    void GetGWorld(CGrafPtr* port, GDHandle* device);
    void SetGWorld(CGrafPtr port, GDHandle device);
    PixMapHandle GetPortPixMap(CGrafPtr port);
    // False for a pixel map no live port owns; locks nest.
    Boolean LockPixels(PixMapHandle pixels);
    void UnlockPixels(PixMapHandle pixels);

    // Regions.
    RgnHandle NewRgn(void);
    void DisposeRgn(RgnHandle region);
    void SetEmptyRgn(RgnHandle region);
    void RectRgn(RgnHandle region, const Rect* r);
    void SetRectRgn(RgnHandle region, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
    void CopyRgn(RgnHandle source, RgnHandle destination);
    void SectRgn(RgnHandle a, RgnHandle b, RgnHandle destination);
    void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle destination);
    void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle destination);
    Boolean EmptyRgn(RgnHandle region);
    Boolean PtInRgn(Point point, RgnHandle region);
    Rect* GetRegionBounds(RgnHandle region, Rect* bounds);
    void GetClip(RgnHandle region);
    void SetClip(RgnHandle region);
    void ClipRect(const Rect* r);

    // Rectangles and points.
    void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
    void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
    void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
    Boolean SectRect(const Rect* a, const Rect* b, Rect* destination);
    void UnionRect(const Rect* a, const Rect* b, Rect* destination);
    Boolean EmptyRect(const Rect* r);
    Boolean PtInRect(Point point, const Rect* r);
    Boolean EqualRect(const Rect* a, const Rect* b);
    // The angle of the point around the rectangle's centre in whole degrees (0..359), clockwise from
    // straight up, with the rectangle taken as a square.
    void PtToAngle(const Rect* r, Point point, SInt16* angle);

    // Colours and pen.
    void RGBForeColor(const RGBColor* color);
    void RGBBackColor(const RGBColor* color);
    void GetForeColor(RGBColor* color);
    void GetBackColor(RGBColor* color);
    void PenMode(SInt16 mode);
    void PenSize(SInt16 width, SInt16 height);
    void PenNormal(void);
    void MoveTo(SInt16 h, SInt16 v);
    void Move(SInt16 dh, SInt16 dv);
    void LineTo(SInt16 h, SInt16 v);
    void Line(SInt16 dh, SInt16 dv);
    void GetPen(Point* point);

    // Shapes: paint (foreground), erase (background colour or pattern), frame (pen outline),
    // invert, fill (an 8 x 8 one-bit pattern, foreground on background).
    void PaintRect(const Rect* r);
    void EraseRect(const Rect* r);
    void FrameRect(const Rect* r);
    void InvertRect(const Rect* r);
    void FillRect(const Rect* r, const Pattern* pattern);
    void PaintOval(const Rect* r);
    void EraseOval(const Rect* r);
    void FrameOval(const Rect* r);
    void FrameRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
    void PaintRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
    void PaintRgn(RgnHandle region);
    void EraseRgn(RgnHandle region);
    void PaintArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
    PolyHandle OpenPoly(void);
    void ClosePoly(void);
    void KillPoly(PolyHandle poly);
    void FramePoly(PolyHandle poly);
    void PaintPoly(PolyHandle poly);
    // Moves the pixels of the rectangle by (dh, dv) within it; the uncovered part is erased and
    // returned in the region.
    void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRegion);

    // Patterns.
    Pattern* GetQDGlobalsWhite(Pattern* white);
    Pattern* GetQDGlobalsBlack(Pattern* black);
    void BackPat(const Pattern* pattern);
    PixPatHandle NewPixPat(void);
    void DisposePixPat(PixPatHandle pattern);
    void CopyPixPat(PixPatHandle source, PixPatHandle destination);
    // The 'ppat' resource through the resource chain; null when missing or unreadable.
    PixPatHandle GetPixPat(SInt16 id);
    void GetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern);
    void SetPortBackPixPat(CGrafPtr port, PixPatHandle backPattern);

    // Pictures and icons.
    void DrawPicture(PicHandle picture, const Rect* destination);
    void KillPicture(PicHandle picture);
    // A classic 'ICON' handle (128 bytes) plotted into the rectangle in the foreground colour.
    void PlotIcon(const Rect* r, Handle icon);

    // Text: the port's font (family by number), size and face; Pascal strings, UTF-8 bytes.
    void TextFont(SInt16 font);
    void TextSize(SInt16 size);
    void TextFace(SInt16 face);
    void TextMode(SInt16 mode);
    SInt16 GetPortTextFont(CGrafPtr port);
    SInt16 GetPortTextSize(CGrafPtr port);
    SInt16 GetPortTextFace(CGrafPtr port);
    SInt16 GetPortTextMode(CGrafPtr port);
    void DrawString(ConstStr255Param text);
    void DrawText(const void* text, SInt16 first, SInt16 count);
    SInt16 StringWidth(ConstStr255Param text);
    SInt16 TextWidth(const void* text, SInt16 first, SInt16 count);
    void GetFontInfo(FontInfo* info);

} // extern "C"

namespace CarbonStandIn
{

// An off-screen port of the given size (white, ARGB32), its bounds at (0, 0) and its top-left on
// the screen at `screen`. It acts as its own window for the update area.
CGrafPtr NewOffscreenPort(int width, int height, Point screen = {0, 0});
void DisposeOffscreenPort(CGrafPtr port);

} // namespace CarbonStandIn
