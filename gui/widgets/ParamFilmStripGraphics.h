#pragma once

// The drawing of knobs and film-strip meters: one frame of a film-strip image, the frame chosen
// by the position of a parameter viewer and the strip by a state value (the pushable state of a
// knob, the enabled state of a meter). frame = trunc((frames - 1) x position + 0.5).
//
// Setting the frame count also gives the viewer that many positions, so a knob with 64 frames
// stops on each; a later connection to a boolean, integer or enumeration parameter replaces the
// positions with the parameter's own count, the frames stay.
//
// A movement within one frame costs no redraw: the drawer asks for one only when the frame or the
// strip changes. A frame count below 1 leaves the graphics blank (nothing drawn, nothing hit)
// until a valid count is set.
//
// The viewer and the state are borrowed and must outlive the graphics.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/MultiFilmStripDrawer.h"

namespace Velto::Graphics
{
class ISharedBitmap;
class ISharedImage;
} // namespace Velto::Graphics

namespace Velto::DataModel::Controls
{
class IParamViewer;
}

namespace Velto::DataModel::GUIWidgets
{

template <class State> class TParamFilmStripGraphics : public Graphics::C2DGraphicsBase
{
public:
    using IState = Core::TIConstValue<State>;

    // The catalog holds one strip per state value (catalogCount entries).
    TParamFilmStripGraphics(Controls::IParamViewer& viewer, const IState& state, int catalogCount);
    ~TParamFilmStripGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    // On the current frame and, with a mask, where the mask is bright enough.
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override;
    // The drawer first, then the graphics' own size.
    void SetSize(const Core::C2DSize& size) override;

    // False for a count below 1: the graphics then draw nothing.
    bool SetImagesCount(int count);
    int GetImagesCount() const { return m_imagesCount; }
    bool IsBlank() const { return m_blank; }
    void SetImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask);
    void SetAlphaImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask,
                       unsigned char opacity);
    // True stacks the frames top to bottom (the default), false puts them side by side.
    void SetStripVertical(bool vertical);
    bool IsStripVertical() const { return m_drawer.vertical != 0; }
    // The largest strip cut into frames.
    void UpdateSize();

    int GetFrameIndex() const { return m_drawer.GetFrameIndex(); }
    int GetImageIndex() const { return m_drawer.GetImageIndex(); }

private:
    void UpdateFrame();
    void OnDrawerRedraw(const Core::C2DRectangle& part) { Invalidate(part); }

    Controls::IParamViewer& m_viewer; // borrowed
    const IState& m_state;            // borrowed
    Graphics::CMultiFilmStripDrawer m_drawer;
    int m_imagesCount = 2;
    bool m_blank = false;
    Core::TCommand<TParamFilmStripGraphics> m_updateCommand{this, &TParamFilmStripGraphics::UpdateFrame};
    Core::TArgCommand<TParamFilmStripGraphics, const Core::C2DRectangle&> m_redrawForwarder{
        this, &TParamFilmStripGraphics::OnDrawerRedraw};
};

} // namespace Velto::DataModel::GUIWidgets
