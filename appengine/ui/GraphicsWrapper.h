#pragma once

// A graphics that stands for another one, exchangeable while its listeners stay attached: redraw
// requests and size changes of the wrapped graphics are relayed as the wrapper's own.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "graphics/2DGraphics.h"

namespace Velto::AppEngine
{

class GraphicsWrapper : public Graphics::I2DGraphics
{
public:
    GraphicsWrapper() = default;
    ~GraphicsWrapper() override;
    GraphicsWrapper(const GraphicsWrapper&) = delete;
    GraphicsWrapper& operator=(const GraphicsWrapper&) = delete;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint& point) override;
    Graphics::IRedrawEvent& GetRedrawEvent() override { return m_redraw; }
    bool UsesAlpha() const override;
    void SetSize(const Core::C2DSize& size) override;
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }

    // Borrowed (null allowed); answers the previous graphics, which the caller deletes.
    Graphics::I2DGraphics* SetGraphics(Graphics::I2DGraphics* graphics);
    Graphics::I2DGraphics* GetGraphics() const { return m_graphics; }

private:
    void OnRedraw(const Core::C2DRectangle& rectangle) { m_redraw.Notify(rectangle); }
    void OnSizeChanged() { m_sizeChanged.Notify(); }

    Graphics::I2DGraphics* m_graphics = nullptr;
    Core::TArgCommand<GraphicsWrapper, const Core::C2DRectangle&> m_redrawRelay{this, &GraphicsWrapper::OnRedraw};
    Core::TCommand<GraphicsWrapper> m_sizeRelay{this, &GraphicsWrapper::OnSizeChanged};
    Core::CEventProvider m_sizeChanged;
    Graphics::CRedrawEvent m_redraw;
};

} // namespace Velto::AppEngine
