#pragma once

// The common part of every graphics object: its size with the size-changed event, and the redraw
// event that the derived graphics notify themselves when a setting changes their picture.

#include "graphics/2DGraphics.h"

namespace Velto::Graphics
{

class C2DGraphicsBase : public I2DGraphics
{
public:
    C2DGraphicsBase() = default;
    ~C2DGraphicsBase() override = default;
    C2DGraphicsBase(const C2DGraphicsBase&) = delete;
    C2DGraphicsBase& operator=(const C2DGraphicsBase&) = delete;

    IRedrawEvent& GetRedrawEvent() override { return m_redraw; }
    // Each dimension is raised to at least 0; the event fires only for a real change.
    void SetSize(const Velto::Core::C2DSize& size) override;
    Velto::Core::C2DSize GetSize() const override { return m_size; }
    Velto::Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }

protected:
    // The whole picture: (0, 0) to the current size.
    Velto::Core::C2DRectangle GetBoundsRect() const { return {Velto::Core::C2DPoint(0, 0), m_size}; }
    // Notifies the redraw event with the whole picture.
    void Invalidate() const { m_redraw.Notify(GetBoundsRect()); }
    // Notifies the redraw event with a part of the picture (a contained drawer's request).
    void Invalidate(const Velto::Core::C2DRectangle& part) const { m_redraw.Notify(part); }
    // The region's bounds when there is one, else the whole picture.
    Velto::Core::C2DRectangle GetDrawArea(const ISimple2DRegion* region) const;

private:
    Velto::Core::C2DSize m_size;
    Velto::Core::CEventProvider m_sizeChanged;
    CRedrawEvent m_redraw;
};

} // namespace Velto::Graphics
