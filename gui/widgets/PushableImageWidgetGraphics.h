#pragma once

// The drawing of the skin's image buttons and toggle switches: one of five images, chosen by the
// widget's pushable state (disabled, normal, focused, hovered, pushed). It follows the state and
// asks for a redraw only when the state selects another image. A state whose image the skin does
// not give draws nothing.
//
// The state is borrowed from the widget and must outlive the graphics.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/MultiImageDrawer.h"
#include "gui/widgets/PushableWidgetStateValue.h"

namespace Velto::Graphics
{
class ISharedBitmap;
class ISharedImage;
} // namespace Velto::Graphics

namespace Velto::DataModel::GUIWidgets
{

class CPushableImageWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    using IState = Core::TIConstValue<PushableWidget::EStateValue>;

    explicit CPushableImageWidgetGraphics(const IState& state);
    ~CPushableImageWidgetGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    // Inside the current image and, with a mask, where the mask is bright enough.
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override;

    // The image of a state value (PushableWidget::EStateValue); an index outside 0..4 is ignored.
    void SetImage(int index, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask = nullptr);
    void SetAlphaImage(int index, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask,
                       unsigned char opacity);
    // The largest width and the largest height over the given images.
    void FitSize();

    int GetImageIndex() const { return m_drawer.GetImageIndex(); }
    const Graphics::CMultiImageDrawer& GetDrawer() const { return m_drawer; }

private:
    void OnStateChanged();
    void OnDrawerRedraw(const Core::C2DRectangle& part) { Invalidate(part); }

    const IState& m_state; // borrowed
    Graphics::CMultiImageDrawer m_drawer;
    Core::TCommand<CPushableImageWidgetGraphics> m_stateListener{
        this, &CPushableImageWidgetGraphics::OnStateChanged};
    Core::TArgCommand<CPushableImageWidgetGraphics, const Core::C2DRectangle&> m_redrawForwarder{
        this, &CPushableImageWidgetGraphics::OnDrawerRedraw};
};

} // namespace Velto::DataModel::GUIWidgets
