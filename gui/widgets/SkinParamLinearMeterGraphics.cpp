/*
 * Lays out, draws and hit-tests a track with a thumb whose centre travels between the track's
 * margins. The layout is not stored: Origin and ThumbPosition work it out from the sizes, centres,
 * margins and track value whenever drawing, hit testing or invalidating asks. Changes of the
 * viewer's position or direction and of the widget's state arrive through listeners, which copy
 * them into the drawers and invalidate the places concerned. The images are set first and the
 * drawers sized to them afterwards.
 */
#include "gui/widgets/SkinParamLinearMeterGraphics.h"

#include "graphics/DrawSurface.h"
#include "graphics/Simple2DRegion.h"
#include "gui/LightWidget.h"
#include "gui/widgets/ParamViewer.h"

#include <algorithm>
#include <memory>

namespace Velto::DataModel::GUIWidgets
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{

// A centre coordinate of -1 is the middle of the extent, in integer division (0 for 0 and 1).
int Middle(int coordinate, int extent)
{
    // An extent of 11 gives 5 and one of 10 gives 4. For 0, -1 / 2 is cut towards zero, so a part
    // without a size has its centre at 0, not at -1.
    return coordinate == -1 ? (extent - 1) / 2 : coordinate;
}

// Draws a part with the surface's origin (and the clip region) moved to where the part lies.
void DrawAt(Graphics::I2DGraphics& part, Graphics::IDrawSurface& surface,
            const Graphics::ISimple2DRegion* region, const C2DRectangle& area, const C2DPoint& origin)
{
    // Works on a copy, as the caller's region is const and serves the next part as well. Without a
    // region the whole area is drawn.
    std::unique_ptr<Graphics::ISimple2DRegion> moved(region != nullptr ? region->Clone()
                                                                       : new Graphics::CSimple2DRegion(area));
    moved->Offset(Core::C2DVector(-origin));
    // Drawers take the region as the area they fill: keep it on the part.
    moved->IntersectWith(C2DRectangle(C2DPoint(0, 0), part.GetSize()));
    // Leaves before the surface is moved, so there is nothing to undo.
    if (moved->IsEmpty())
        return;
    surface.Translate(Core::C2DVector(origin));
    part.Draw(surface, moved.get());
    // The origin must be put back, since the thumb is drawn on the same surface after the track.
    surface.Translate(Core::C2DVector(-origin));
}

} // namespace

CSkinParamLinearMeterGraphicsBase::CSkinParamLinearMeterGraphicsBase(Controls::IParamViewer& viewer,
                                                                     GUI::CLightWidget& widget,
                                                                     int imageStates)
    : m_viewer(viewer), m_widget(widget)
{
    // All three catalogs get the same count because OnStateChanged selects one index for track and
    // thumb alike.
    m_track.plainImages.SetImagesCount(imageStates);
    m_track.selectedImages.SetImagesCount(imageStates);
    m_thumb.images.SetImagesCount(imageStates);
    m_viewer.GetPositionChangedEvent().AddListener(m_positionCommand);
    m_viewer.GetReverseChangedEvent().AddListener(m_positionCommand);
    m_widget.GetStateChangedEvent().AddListener(m_stateCommand);
}

// Reaches through both borrowed references, so the viewer and the widget must still be alive here.
CSkinParamLinearMeterGraphicsBase::~CSkinParamLinearMeterGraphicsBase()
{
    m_viewer.GetPositionChangedEvent().DetachListener(&m_positionCommand);
    m_viewer.GetReverseChangedEvent().DetachListener(&m_positionCommand);
    m_widget.GetStateChangedEvent().DetachListener(&m_stateCommand);
}

// The constructor only registers for changes; this takes over the state and the position as they
// are now.
void CSkinParamLinearMeterGraphicsBase::Refresh()
{
    OnStateChanged();
    OnPositionChanged();
}

C2DPoint CSkinParamLinearMeterGraphicsBase::TrackCenter() const
{
    const C2DSize size = m_track.GetSize();
    return {Middle(m_trackCenter.GetX(), size.GetWidth()), Middle(m_trackCenter.GetY(), size.GetHeight())};
}

C2DPoint CSkinParamLinearMeterGraphicsBase::ThumbCenter() const
{
    const C2DSize size = GetThumbSize();
    return {Middle(m_thumbCenter.GetX(), size.GetWidth()), Middle(m_thumbCenter.GetY(), size.GetHeight())};
}

// How far the thumb sticks out before the track when its centre is at the start of the travel. A
// horizontal thumb with its centre at 10 and a margin of 4 sticks out by 6; with a margin of 10 or
// more it stays within the track.
int CSkinParamLinearMeterGraphicsBase::OverhangBefore() const
{
    // Horizontal travel starts at the left (margin before), vertical at the top (margin after:
    // a vertical bar grows upwards, so its end is at the top).
    const C2DPoint c = ThumbCenter();
    if (m_track.IsHorizontal())
        return std::max(c.GetX() - m_track.GetMarginBefore(), 0);
    return std::max(c.GetY() - m_track.GetMarginAfter(), 0);
}

// The counterpart at the far end, counted from the pixels behind the centre: a thumb 21 wide with
// its centre at 10 has 10 of them, so a margin of 4 leaves 6.
int CSkinParamLinearMeterGraphicsBase::OverhangAfter() const
{
    const C2DPoint c = ThumbCenter();
    const C2DSize thumb = GetThumbSize();
    if (m_track.IsHorizontal())
        return thumb.GetWidth() == 0
                   ? 0
                   : std::max(thumb.GetWidth() - 1 - c.GetX() - m_track.GetMarginAfter(), 0);
    return thumb.GetHeight() == 0 ? 0
                                  : std::max(thumb.GetHeight() - 1 - c.GetY() - m_track.GetMarginBefore(), 0);
}

// Where the track's corner lies in the graphics. Along the travel it makes room for the overhang;
// across it, the track moves until both centres share a line. With centres at 3 for the track and
// 10 for the thumb, the track moves by 7.
C2DPoint CSkinParamLinearMeterGraphicsBase::Origin() const
{
    const C2DPoint t = TrackCenter();
    const C2DPoint c = ThumbCenter();
    if (m_track.IsHorizontal())
        return {OverhangBefore(), std::max(c.GetY(), t.GetY()) - t.GetY()};
    return {std::max(c.GetX(), t.GetX()) - t.GetX(), OverhangBefore()};
}

C2DPoint CSkinParamLinearMeterGraphicsBase::ThumbPosition() const
{
    const C2DPoint o = Origin();
    const C2DPoint t = TrackCenter();
    const C2DPoint c = ThumbCenter();
    const C2DSize track = m_track.GetSize();
    const int mb = m_track.GetMarginBefore();
    const int ma = m_track.GetMarginAfter();
    const float v = m_track.GetValue();
    if (m_track.IsHorizontal())
    {
        // The travel is one less than the usable length, so that 1 lands on its last pixel, and
        // 0.5 is added to round. A track 110 wide with margins of 5 has a travel of 99: a value of
        // 0.5 gives 50, and 1 gives 99, which is pixel 104 of the track. Subtracting the centre
        // then turns the centre's place into the thumb's left edge.
        const int along = static_cast<int>(static_cast<float>(track.GetWidth() - mb - ma - 1) * v + 0.5f);
        return {o.GetX() + mb + along - c.GetX(), std::max(c.GetY(), t.GetY()) - c.GetY()};
    }
    // Vertical bars grow upwards, so the value is turned round: 1 gives 0, the top of the travel.
    const int along =
        static_cast<int>(static_cast<float>(track.GetHeight() - ma - mb - 1) * (1.0f - v) + 0.5f);
    return {std::max(c.GetX(), t.GetX()) - c.GetX(), o.GetY() + ma + along - c.GetY()};
}

// Along the travel this is the track's present length plus both overhangs, so it changes with
// SetSize. Across it, the larger extents on either side of the shared centre line are added: a
// track 9 high with its centre at 4 and a thumb 21 high with its centre at 10 need 11 + 10 = 21.
C2DSize CSkinParamLinearMeterGraphicsBase::ComputeMinimumSize() const
{
    const C2DSize track = m_track.GetSize();
    const C2DSize thumb = GetThumbSize();
    const C2DPoint t = TrackCenter();
    const C2DPoint c = ThumbCenter();
    const int overhang = (m_track.IsHorizontal() ? thumb.GetWidth() : thumb.GetHeight()) == 0
                             ? 0
                             : OverhangBefore() + OverhangAfter();
    if (m_track.IsHorizontal())
        return {track.GetWidth() + overhang,
                std::max(track.GetHeight() - t.GetY(), thumb.GetHeight() - c.GetY()) +
                    std::max(t.GetY(), c.GetY())};
    return {std::max(track.GetWidth() - t.GetX(), thumb.GetWidth() - c.GetX()) + std::max(t.GetX(), c.GetX()),
            track.GetHeight() + overhang};
}

// The track takes the length that the overhangs leave and keeps its thickness: a width of 122 with
// overhangs of 6 and 6 gives a track of 110. A size below the overhangs gives a length of 0, not a
// negative one.
void CSkinParamLinearMeterGraphicsBase::SetSize(const C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    const C2DSize track = m_track.GetSize();
    const bool horizontal = m_track.IsHorizontal();
    const int thumbLength = horizontal ? GetThumbSize().GetWidth() : GetThumbSize().GetHeight();
    const int overhang = thumbLength == 0 ? 0 : OverhangBefore() + OverhangAfter();
    if (horizontal)
        m_track.SetSize(C2DSize(std::max(size.GetWidth() - overhang, 0), track.GetHeight()));
    else
        m_track.SetSize(C2DSize(track.GetWidth(), std::max(size.GetHeight() - overhang, 0)));
}

void CSkinParamLinearMeterGraphicsBase::Draw(Graphics::IDrawSurface& surface,
                                             const Graphics::ISimple2DRegion* region)
{
    const C2DRectangle area = GetBoundsRect();
    // The track goes first, so that the thumb lies on top of it.
    DrawAt(m_track, surface, region, area, Origin());
    DrawAt(m_thumb, surface, region, area, ThumbPosition());
}

bool CSkinParamLinearMeterGraphicsBase::HitTest(const C2DPoint& point)
{
    // The point is moved into each part's own coordinates, the reverse of the shift made for
    // drawing.
    if (m_track.HitTest(point - Origin()))
        return true;
    return m_thumb.HitTest(point - ThumbPosition());
}

bool CSkinParamLinearMeterGraphicsBase::UsesAlpha() const
{
    if (m_track.UsesAlpha())
        return true;
    // An opaque track is enough only if it fills the minimum size; otherwise the thumb reaches
    // past it and leaves uncovered areas beside it. A track 9 high under a thumb 21 high therefore
    // counts as using alpha.
    const C2DSize track = m_track.GetSize();
    const C2DSize minimum = ComputeMinimumSize();
    return track.GetWidth() < minimum.GetWidth() || track.GetHeight() < minimum.GetHeight();
}

namespace
{

void SetEntry(Graphics::CImageCatalog& catalog, int state, Graphics::ISharedImage& image,
              Graphics::ISharedBitmap* mask, bool alpha)
{
    if (alpha)
        catalog.SetAlphaImage(state, image, mask, 255);
    else
        catalog.SetImage(state, image, mask);
}

} // namespace

// A new image does not change the drawer's size; SizeDrawersToImages has to follow when the size
// should fit it.
void CSkinParamLinearMeterGraphicsBase::SetTrackImage(int state, Graphics::ISharedImage& image,
                                                      Graphics::ISharedBitmap* mask, bool alpha)
{
    SetEntry(m_track.plainImages, state, image, mask, alpha);
    Invalidate();
}

void CSkinParamLinearMeterGraphicsBase::SetSelectedImage(int state, Graphics::ISharedImage& image,
                                                         Graphics::ISharedBitmap* mask, bool alpha)
{
    SetEntry(m_track.selectedImages, state, image, mask, alpha);
    Invalidate();
}

void CSkinParamLinearMeterGraphicsBase::SetThumbImage(int state, Graphics::ISharedImage& image,
                                                      Graphics::ISharedBitmap* mask, bool alpha)
{
    SetEntry(m_thumb.images, state, image, mask, alpha);
    Invalidate();
}

void CSkinParamLinearMeterGraphicsBase::SizeDrawersToImages()
{
    m_track.FitSizeToImages();
    m_thumb.FitSizeToImages();
}

void CSkinParamLinearMeterGraphicsBase::OnStateChanged()
{
    const int index = StateToImageIndex(static_cast<int>(m_widget.GetState()));
    m_track.SetImageIndex(index);
    m_thumb.SetImageIndex(index);
    Invalidate(C2DRectangle(ThumbPosition(), GetThumbSize()));
    Invalidate(C2DRectangle(Origin(), m_track.GetSize()));
}

void CSkinParamLinearMeterGraphicsBase::OnPositionChanged()
{
    // The old place of the thumb must be invalidated before SetValue, because ThumbPosition works
    // from the track's value and cannot give it afterwards. Otherwise the parts of the thumb that
    // reach past the track could stay on screen.
    Invalidate(C2DRectangle(ThumbPosition(), GetThumbSize()));
    m_track.SetValue(static_cast<float>(m_viewer.GetPosition()));
    m_track.SetReversed(m_viewer.IsReverse());
    Invalidate(C2DRectangle(ThumbPosition(), GetThumbSize()));
    Invalidate(C2DRectangle(Origin(), m_track.GetSize()));
}

} // namespace Velto::DataModel::GUIWidgets
