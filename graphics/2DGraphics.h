#pragma once

// Something that draws itself in two dimensions: skin pictures, value drawers, the text drawer,
// panels. A graphics object draws into the area a host gives it (a light widget, a widget, an
// owning graphics object), answers whether a point takes the mouse, and tells its host through its
// redraw event which of its rectangles shows something new. GUI thread only.

#include "core/EventProvider.h"
#include "core/Geometry.h"

namespace Velto::Graphics
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

class IDrawSurface;
class ISimple2DRegion;

class I2DSize
{
public:
    virtual Velto::Core::C2DSize GetSize() const = 0;
    // Notified after the size changed, never for a size equal to the current one.
    virtual Velto::Core::IEventProvider& GetSizeChangedEvent() = 0;
    virtual ~I2DSize() = default;
    virtual void SetSize(const Velto::Core::C2DSize& size) = 0;
};

using CRedrawEvent = Velto::Core::TArgEventProvider<const Velto::Core::C2DRectangle&>;
using IRedrawEvent = Velto::Core::TIArgEventProvider<const Velto::Core::C2DRectangle&>;

class I2DDrawer
{
public:
    // Draws the part under the region (everything when it is null) in the graphics' coordinates.
    virtual void Draw(IDrawSurface& surface, const ISimple2DRegion* region) = 0;
    // The point is in the graphics' coordinates.
    virtual bool HitTest(const Velto::Core::C2DPoint& point) = 0;
    virtual ~I2DDrawer() = default;
    virtual IRedrawEvent& GetRedrawEvent() = 0;
    // Whether the picture lets what lies below show through somewhere.
    virtual bool UsesAlpha() const = 0;
};

class I2DGraphics : public I2DDrawer, public virtual I2DSize
{
};

} // namespace Velto::Graphics
