/*
 * Lays out nine images as a 3 x 3 grid and draws, hit-tests and judges the transparency of the
 * whole by asking the pieces. SetSize computes the positions and sizes that Draw and HitTest rely
 * on, from the natural image sizes at that moment, so it has to follow the loading of images.
 * Pieces work in their own coordinates; the box translates between those and its own.
 */
#include "gui/widgets/ImageGroupBox.h"

#include "graphics/DrawSurface.h"
#include "graphics/Simple2DRegion.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

CImageGroupBoxGraphics::CImageGroupBoxGraphics()
{
    SetDrawMode(Graphics::CImageGraphics::kRepeat);
}

void CImageGroupBoxGraphics::SetPieceImage(int index, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask)
{
    if (!IsValid(index))
        return;
    m_pieces[index].SetImage(image, mask);
    Invalidate();
}

void CImageGroupBoxGraphics::SetPieceAlphaImage(int index, Graphics::ISharedImage& image,
                                                Graphics::ISharedBitmap* mask, unsigned char opacity)
{
    if (!IsValid(index))
        return;
    m_pieces[index].SetAlphaImage(image, mask, opacity);
    Invalidate();
}

void CImageGroupBoxGraphics::SetDrawMode(int mode)
{
    // Corners are left out because they keep their natural size. The pieces are told before the
    // comparison below, so they get the mode even when it is unchanged.
    for (int index : {kTop, kBottom, kLeft, kRight, kCenter})
        m_pieces[index].SetDrawMode(mode);
    if (mode == m_drawMode)
        return;
    m_drawMode = mode;
    Invalidate();
}

// With 10 x 10 corners and edges 10 thick, a box of 100 x 60 puts the top edge at (10, 0) with a
// width of 80, and the centre at (10, 10) with a size of 80 x 40.
void CImageGroupBoxGraphics::SetSize(const C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    std::array<C2DSize, kPieceCount> n;
    for (int i = 0; i < kPieceCount; ++i)
        n[i] = m_pieces[i].GetImageSize();
    auto W = [&n](int i) { return n[i].GetWidth(); };
    auto H = [&n](int i) { return n[i].GetHeight(); };
    // In the order of EPiece, row by row. Right and bottom pieces are measured back from the far
    // side, so they stay attached to it whatever their size.
    m_positions = {C2DPoint(0, 0),
                   C2DPoint(W(kTopLeft), 0),
                   C2DPoint(w - W(kTopRight), 0),
                   C2DPoint(0, H(kTopLeft)),
                   C2DPoint(W(kLeft), H(kTop)),
                   C2DPoint(w - W(kRight), H(kTopRight)),
                   C2DPoint(0, h - H(kBottomLeft)),
                   C2DPoint(W(kBottomLeft), h - H(kBottom)),
                   C2DPoint(w - W(kBottomRight), h - H(kBottomRight))};
    // A box narrower than its corners would give an edge a negative length: width 15 with two 10
    // wide corners leaves -5, which becomes 0.
    auto atLeast0 = [](int value) { return std::max(value, 0); };
    // Starting from the natural sizes leaves the corners whole and each edge its own thickness;
    // only the lengths are replaced below.
    m_sizes = n;
    m_sizes[kTop].SetWidth(atLeast0(w - W(kTopLeft) - W(kTopRight)));
    m_sizes[kBottom].SetWidth(atLeast0(w - W(kBottomLeft) - W(kBottomRight)));
    m_sizes[kLeft].SetHeight(atLeast0(h - H(kTopLeft) - H(kBottomLeft)));
    m_sizes[kRight].SetHeight(atLeast0(h - H(kTopRight) - H(kBottomRight)));
    // The centre is sized by the edges, not the corners: with edges narrower than the corners it
    // reaches under them.
    m_sizes[kCenter] = C2DSize(atLeast0(w - W(kLeft) - W(kRight)), atLeast0(h - H(kTop) - H(kBottom)));
    for (int i = 0; i < kPieceCount; ++i)
        m_pieces[i].SetSize(m_sizes[i]);
}

void CImageGroupBoxGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    const C2DRectangle area = GetDrawArea(region);
    for (int i = 0; i < kPieceCount; ++i)
    {
        const C2DRectangle piece(m_positions[i], m_sizes[i]);
        // Skips pieces outside the area to draw and those squeezed to nothing.
        const C2DRectangle part = area.GetIntersection(piece);
        if (part.IsEmpty())
            continue;
        const C2DVector offset(m_positions[i].GetX(), m_positions[i].GetY());
        surface.Translate(offset);
        // The clip has to move with the origin: for a piece at (90, 0), the part at (95, 0)
        // becomes (5, 0) in the piece's own coordinates.
        Graphics::CSimple2DRegion own(C2DRectangle(part.GetX() - offset.GetX(), part.GetY() - offset.GetY(),
                                                   part.GetWidth(), part.GetHeight()));
        m_pieces[i].Draw(surface, &own);
        // Undoes the shift; without it the offsets of successive pieces would add up.
        surface.Translate(C2DVector(-offset.GetX(), -offset.GetY()));
    }
}

// A point in a hole between pieces, or where no piece reports a hit, misses the box.
bool CImageGroupBoxGraphics::HitTest(const C2DPoint& point)
{
    for (int i = 0; i < kPieceCount; ++i)
        if (m_pieces[i].HitTest(C2DPoint(point.GetX() - m_positions[i].GetX(), point.GetY() - m_positions[i].GetY())))
            return true;
    return false;
}

// Judged by the natural image size, not the laid-out one, so the answer does not depend on
// SetSize.
bool CImageGroupBoxGraphics::IsEmpty(int index) const
{
    const C2DSize natural = m_pieces[index].GetImageSize();
    return natural.GetWidth() == 0 || natural.GetHeight() == 0;
}

bool CImageGroupBoxGraphics::UsesAlpha() const
{
    // An empty piece answers "alpha" on its own; its hole is judged by HasTransparentGaps.
    for (int i = 0; i < kPieceCount; ++i)
        if (!IsEmpty(i) && m_pieces[i].UsesAlpha())
            return true;
    return HasTransparentGaps();
}

bool CImageGroupBoxGraphics::HasTransparentGaps() const
{
    int filled = 0;
    for (int i = 0; i < kPieceCount; ++i)
        filled += IsEmpty(i) ? 0 : 1;
    // Without any image the box shows nothing at all, which counts as a gap.
    if (filled == 0)
        return true;
    // A lone centre is a plain picture without a frame, so its empty neighbours are not holes.
    if (filled == 1 && !IsEmpty(kCenter))
        return false;
    // Side-by-side pairs first, then pairs one above the other. They connect the whole grid, so
    // any mix of filled and empty pieces makes at least one pair differ: a missing centre already
    // shows in {1, 4}.
    static constexpr int kNeighbours[][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7}, {7, 8},
                                             {0, 3}, {3, 6}, {1, 4}, {4, 7}, {2, 5}, {5, 8}};
    for (const auto& pair : kNeighbours)
        if (IsEmpty(pair[0]) != IsEmpty(pair[1]))
            return true;
    return false;
}

CGUIImageGroupBox::CGUIImageGroupBox()
{
    ConnectGraphics();
    // Leaves the mouse to other widgets, as the frame is only decoration.
    SetAcceptsMouse(false);
}

CGUIImageGroupBox::~CGUIImageGroupBox()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
