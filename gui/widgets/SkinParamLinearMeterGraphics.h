#pragma once

// The drawing of linear meters and sliders: a track image, the part of the track up to the
// position drawn with a second ("selected") image, and a thumb image whose centre travels from
// marginBefore pixels after the track's start to marginAfter pixels before its end. A vertical
// bar grows upwards. The track keeps the thickness of its images; its length follows the size of
// the graphics less what the thumb overhangs at both ends (ComputeMinimumSize).
//
// Centre points of -1 mean the middle of the image: (extent - 1) / 2 in integer division. The
// track's centre line and the thumb's are aligned across the travel.
//
// A position change invalidates only the thumb's old and new rectangles and the track, not the
// whole graphics. The images of each part are indexed by StateToImageIndex of the widget's state.
//
// The viewer and the widget are borrowed and must outlive the graphics.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/MultiBitmapLinearDrawer.h"
#include "graphics/MultiImageDrawer.h"

namespace Velto::GUI
{
class CLightWidget;
}

namespace Velto::DataModel::Controls
{
class IParamViewer;
}

namespace Velto::DataModel::GUIWidgets
{

class CSkinParamLinearMeterGraphicsBase : public Graphics::C2DGraphicsBase
{
public:
    // imageStates entries in each of the three catalogs. Call Refresh once the derived object is
    // complete.
    CSkinParamLinearMeterGraphicsBase(Controls::IParamViewer& viewer, GUI::CLightWidget& widget,
                                      int imageStates);
    ~CSkinParamLinearMeterGraphicsBase() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    // The track first, then the thumb.
    bool HitTest(const Core::C2DPoint& point) override;
    // The track's alpha, or a graphics larger than the track (the rest is transparent).
    bool UsesAlpha() const override;
    // The track's length follows; its thickness stays that of its images.
    void SetSize(const Core::C2DSize& size) override;

    // Where the track's top-left lies in the graphics.
    Core::C2DPoint Origin() const;
    // The thumb's top-left in the graphics.
    Core::C2DPoint ThumbPosition() const;
    // The smallest size that holds the track and the thumb at both ends of its travel.
    Core::C2DSize ComputeMinimumSize() const;
    // The largest width and height over the thumb images.
    Core::C2DSize GetThumbSize() const { return m_thumb.GetMaxImageSize(); }

    // Direction of the bar (the slider also sets its drag direction).
    void SetHorizontal(bool horizontal) { m_track.SetHorizontal(horizontal); }
    bool IsHorizontal() const { return m_track.IsHorizontal(); }
    void SetMarginBefore(int margin) { m_track.SetMarginBefore(margin); }
    void SetMarginAfter(int margin) { m_track.SetMarginAfter(margin); }
    int GetMarginBefore() const { return m_track.GetMarginBefore(); }
    int GetMarginAfter() const { return m_track.GetMarginAfter(); }
    // -1 in a coordinate: the middle of the image.
    void SetTrackCenter(const Core::C2DPoint& center) { m_trackCenter = center; }
    void SetThumbCenter(const Core::C2DPoint& center) { m_thumbCenter = center; }

    // The images of one state index: the track, its covered part and the thumb. alpha false sets a
    // plain image.
    void SetTrackImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask, bool alpha);
    void SetSelectedImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask,
                          bool alpha);
    void SetThumbImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask, bool alpha);
    // Each drawer takes the size of its images.
    void SizeDrawersToImages();

    CMultiBitmapLinearDrawer& GetTrack() { return m_track; }
    const CMultiBitmapLinearDrawer& GetTrack() const { return m_track; }
    Graphics::CMultiImageDrawer& GetThumb() { return m_thumb; }
    const Graphics::CMultiImageDrawer& GetThumb() const { return m_thumb; }

protected:
    virtual int StateToImageIndex(int widgetState) const = 0;
    void Refresh();

private:
    // The centres after their -1 defaults.
    Core::C2DPoint TrackCenter() const;
    Core::C2DPoint ThumbCenter() const;
    // What the thumb overhangs before the track's start and after its end, along the travel.
    int OverhangBefore() const;
    int OverhangAfter() const;
    void OnStateChanged();
    void OnPositionChanged();

    Controls::IParamViewer& m_viewer; // borrowed
    GUI::CLightWidget& m_widget;      // borrowed
    Core::C2DPoint m_trackCenter{-1, -1};
    Core::C2DPoint m_thumbCenter{-1, -1};
    CMultiBitmapLinearDrawer m_track;
    Graphics::CMultiImageDrawer m_thumb;
    Core::TCommand<CSkinParamLinearMeterGraphicsBase> m_positionCommand{
        this, &CSkinParamLinearMeterGraphicsBase::OnPositionChanged};
    Core::TCommand<CSkinParamLinearMeterGraphicsBase> m_stateCommand{
        this, &CSkinParamLinearMeterGraphicsBase::OnStateChanged};
};

// The instance of a widget kind: N image states, indexed by StateToImage of the widget state.
template <int N, int (*StateToImage)(int)>
class TGUISkinParamLinearMeterGraphics final : public CSkinParamLinearMeterGraphicsBase
{
public:
    TGUISkinParamLinearMeterGraphics(Controls::IParamViewer& viewer, GUI::CLightWidget& widget)
        : CSkinParamLinearMeterGraphicsBase(viewer, widget, N)
    {
        Refresh();
    }

protected:
    int StateToImageIndex(int widgetState) const override { return StateToImage(widgetState); }
};

// The linear meter: "_disabled" images for a disabled widget, the plain ones otherwise.
inline int LinearMeterImageIndex(int widgetState)
{
    return widgetState == 0 ? 0 : 1;
}
// The slider: one image per widget state (disabled, normal, focused, hovered).
inline int LinearSliderImageIndex(int widgetState)
{
    return widgetState;
}

using CGUIImageParamLinearMeterGraphics = TGUISkinParamLinearMeterGraphics<2, &LinearMeterImageIndex>;
using CSkinParamLinearSliderGraphics = TGUISkinParamLinearMeterGraphics<4, &LinearSliderImageIndex>;

} // namespace Velto::DataModel::GUIWidgets
