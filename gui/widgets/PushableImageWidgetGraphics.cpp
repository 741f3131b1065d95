/*
 * Uses the pushable state's value directly as the index of the image to draw. A state change sets
 * the drawer's index, the drawer reports the part to redraw, and OnDrawerRedraw passes it on as
 * this object's own invalidation; drawing, hit tests and the alpha query are forwarded to the
 * drawer.
 */
#include "gui/widgets/PushableImageWidgetGraphics.h"

namespace Velto::DataModel::GUIWidgets
{

CPushableImageWidgetGraphics::CPushableImageWidgetGraphics(const IState& state) : m_state(state)
{
    m_drawer.images.SetImagesCount(PushableWidget::kStateValuesCount);
    m_state.GetValueChangedEvent().AddListener(m_stateListener);
    m_drawer.GetRedrawEvent().AddListener(m_redrawForwarder);
    // The event reports later changes only, so the state the widget already has is read once here.
    m_drawer.SetImageIndex(m_state.GetValue());
}

CPushableImageWidgetGraphics::~CPushableImageWidgetGraphics()
{
    // The state outlives this object, so a listener left attached would be called after its
    // destruction.
    m_state.GetValueChangedEvent().DetachListener(&m_stateListener);
    m_drawer.GetRedrawEvent().DetachListener(&m_redrawForwarder);
}

void CPushableImageWidgetGraphics::OnStateChanged()
{
    // The drawer asks for a redraw only when the index really changes.
    m_drawer.SetImageIndex(m_state.GetValue());
}

void CPushableImageWidgetGraphics::Draw(Graphics::IDrawSurface& surface,
                                        const Graphics::ISimple2DRegion* region)
{
    m_drawer.Draw(surface, region);
}

bool CPushableImageWidgetGraphics::HitTest(const Core::C2DPoint& point)
{
    return m_drawer.HitTest(point);
}

bool CPushableImageWidgetGraphics::UsesAlpha() const
{
    return m_drawer.UsesAlpha();
}

void CPushableImageWidgetGraphics::SetImage(int index, Graphics::ISharedImage& image,
                                            Graphics::ISharedBitmap* mask)
{
    if (index < 0 || index >= PushableWidget::kStateValuesCount)
        return;
    m_drawer.images.SetImage(index, image, mask);
}

void CPushableImageWidgetGraphics::SetAlphaImage(int index, Graphics::ISharedImage& image,
                                                 Graphics::ISharedBitmap* mask, unsigned char opacity)
{
    if (index < 0 || index >= PushableWidget::kStateValuesCount)
        return;
    m_drawer.images.SetAlphaImage(index, image, mask, opacity);
}

// Measures the images set so far. SetImage and SetAlphaImage do not refit, so call this after
// them.
void CPushableImageWidgetGraphics::FitSize()
{
    m_drawer.FitSizeToImages();
    SetSize(m_drawer.GetSize());
}

} // namespace Velto::DataModel::GUIWidgets
