/*
 * Keeps a film-strip drawer in step with a parameter position and a state value. A change of
 * either runs UpdateFrame, which hands the drawer a strip index and a frame index; the drawer's
 * redraw requests come back through m_redrawForwarder and become invalidations of these graphics.
 * Changes the indices don't show, such as a new image or strip direction, invalidate directly.
 */
#include "gui/widgets/ParamFilmStripGraphics.h"

#include "gui/widgets/InactiveWidgetState.h"
#include "gui/widgets/ParamViewer.h"
#include "gui/widgets/PushableWidgetStateValue.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

template <class State>
TParamFilmStripGraphics<State>::TParamFilmStripGraphics(Controls::IParamViewer& viewer, const IState& state,
                                                        int catalogCount)
    : m_viewer(viewer), m_state(state)
{
    m_drawer.images.SetImagesCount(catalogCount);
    m_drawer.frameCount = m_imagesCount;
    m_viewer.GetPositionChangedEvent().AddListener(m_updateCommand);
    m_state.GetValueChangedEvent().AddListener(m_updateCommand);
    m_drawer.GetRedrawEvent().AddListener(m_redrawForwarder);
    // The listeners hear only later changes, so the first frame and strip are set here.
    UpdateFrame();
}

template <class State> TParamFilmStripGraphics<State>::~TParamFilmStripGraphics()
{
    // The viewer and state live on after these graphics; commands left attached would be called on
    // a destroyed object.
    m_viewer.GetPositionChangedEvent().DetachListener(&m_updateCommand);
    m_state.GetValueChangedEvent().DetachListener(&m_updateCommand);
    m_drawer.GetRedrawEvent().DetachListener(&m_redrawForwarder);
}

template <class State> void TParamFilmStripGraphics<State>::UpdateFrame()
{
    const double position = std::clamp(m_viewer.GetPosition(), 0.0, 1.0);
    m_drawer.SetImageIndex(static_cast<int>(m_state.GetValue()));
    // Adding 0.5 before the cast rounds to the nearest frame: with 64 frames, position 0.5 gives
    // 32 and position 1.0 gives 63.5, cut to 63.
    m_drawer.SetFrameIndex(static_cast<int>((m_imagesCount - 1) * position + 0.5));
}

template <class State> bool TParamFilmStripGraphics<State>::SetImagesCount(int count)
{
    const bool wasBlank = m_blank;
    m_blank = count < 1;
    if (m_blank)
    {
        // A strip without frames cannot be cut: keep one frame for the arithmetic, draw nothing.
        count = 1;
    }
    else
    {
        m_viewer.SetPositionsCount(count);
    }
    m_imagesCount = count;
    m_drawer.frameCount = count;
    // The same position means another frame under a new count: at 1.0, going from 2 to 64 frames
    // moves from 1 to 63.
    UpdateFrame();
    // Going from one frame to blank leaves the frame index at 0, so the drawer may see no change
    // to redraw.
    if (wasBlank != m_blank)
        Invalidate();
    return !m_blank;
}

template <class State>
void TParamFilmStripGraphics<State>::Draw(Graphics::IDrawSurface& surface,
                                          const Graphics::ISimple2DRegion* region)
{
    if (!m_blank)
        m_drawer.Draw(surface, region);
}

template <class State> bool TParamFilmStripGraphics<State>::HitTest(const Core::C2DPoint& point)
{
    return !m_blank && m_drawer.HitTest(point);
}

template <class State> bool TParamFilmStripGraphics<State>::UsesAlpha() const
{
    // Blank graphics paint nothing, so whatever lies beneath must be drawn too.
    return m_blank || m_drawer.UsesAlpha();
}

template <class State> void TParamFilmStripGraphics<State>::SetSize(const Core::C2DSize& size)
{
    m_drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

template <class State>
void TParamFilmStripGraphics<State>::SetImage(int state, Graphics::ISharedImage& image,
                                              Graphics::ISharedBitmap* mask)
{
    m_drawer.images.SetImage(state, image, mask);
    Invalidate();
}

template <class State>
void TParamFilmStripGraphics<State>::SetAlphaImage(int state, Graphics::ISharedImage& image,
                                                   Graphics::ISharedBitmap* mask, unsigned char opacity)
{
    m_drawer.images.SetAlphaImage(state, image, mask, opacity);
    Invalidate();
}

template <class State> void TParamFilmStripGraphics<State>::SetStripVertical(bool vertical)
{
    if ((m_drawer.vertical != 0) == vertical)
        return;
    m_drawer.vertical = vertical ? 1 : 0;
    Invalidate();
}

template <class State> void TParamFilmStripGraphics<State>::UpdateSize()
{
    // The fit changes the drawer's size only; SetSize then carries it to the graphics' own size.
    m_drawer.FitSizeToImages();
    SetSize(m_drawer.GetSize());
}

// The member templates are defined in this source file, so a further state type needs its own
// instantiation here to link.
template class TParamFilmStripGraphics<PushableWidget::EStateValue>;
template class TParamFilmStripGraphics<InactiveWidget::EStateValue>;

} // namespace Velto::DataModel::GUIWidgets
