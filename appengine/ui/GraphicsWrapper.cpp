/*
 * Forwards each drawing call to a borrowed graphics and gives fixed answers while none is set:
 * nothing drawn, no hit, alpha in use, size 0 by 0. SetGraphics moves the two relays from the old
 * graphics to the new one.
 */
#include "appengine/ui/GraphicsWrapper.h"

namespace Velto::AppEngine
{

GraphicsWrapper::~GraphicsWrapper()
{
    // The wrapped graphics is borrowed and may outlive the wrapper, so its events must let go of
    // the relays, which are members and die here.
    SetGraphics(nullptr);
}

void GraphicsWrapper::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    if (m_graphics != nullptr)
        m_graphics->Draw(surface, region);
}

bool GraphicsWrapper::HitTest(const Core::C2DPoint& point)
{
    return m_graphics != nullptr && m_graphics->HitTest(point);
}

bool GraphicsWrapper::UsesAlpha() const
{
    return m_graphics == nullptr || m_graphics->UsesAlpha();
}

void GraphicsWrapper::SetSize(const Core::C2DSize& size)
{
    if (m_graphics != nullptr)
        m_graphics->SetSize(size);
}

Core::C2DSize GraphicsWrapper::GetSize() const
{
    return m_graphics != nullptr ? m_graphics->GetSize() : Core::C2DSize(0, 0);
}

Graphics::I2DGraphics* GraphicsWrapper::SetGraphics(Graphics::I2DGraphics* graphics)
{
    Graphics::I2DGraphics* previous = m_graphics;
    if (previous != nullptr)
    {
        previous->GetRedrawEvent().DetachListener(&m_redrawRelay);
        previous->GetSizeChangedEvent().DetachListener(&m_sizeRelay);
    }
    m_graphics = graphics;
    if (m_graphics != nullptr)
    {
        m_graphics->GetRedrawEvent().AddListener(m_redrawRelay);
        m_graphics->GetSizeChangedEvent().AddListener(m_sizeRelay);
    }
    return previous;
}

} // namespace Velto::AppEngine
