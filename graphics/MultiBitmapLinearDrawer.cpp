/*
 * Draws a bar out of two pictures that meet at the value. The setters go through Change, which
 * redraws only on a real difference. Draw asks the fill and rest getters which catalog plays which
 * role, then lays four pieces end to end: a margin, the covered part, the uncovered part and the
 * other margin. HitTest works apart from this, splitting the plain picture's own size at the
 * value.
 */
#include "graphics/MultiBitmapLinearDrawer.h"

#include <algorithm>
#include <cmath>

#include "graphics/MultiImageDrawer.h"

namespace Velto::DataModel::GUIWidgets
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Graphics::IDrawSurface;
using Velto::Graphics::ISimple2DRegion;

namespace
{

// The pixels of a length that the value covers, rounded to the nearest.
int Covered(int length, float value)
{
    // Adding 0.5 before the truncation rounds to the nearest pixel: a length of 101 at 0.5 gives
    // 50.5, then 51.
    return static_cast<int>(static_cast<double>(static_cast<float>(length) * value) + 0.5);
}

// Exact comparisons on purpose: only the very ends take the margins along; a value that is not a
// number counts as both ends.
bool IsAt(float value, float end)
{
    return std::isnan(value) || value == end;
}

// The source origin is also the destination, so a piece appears in the drawer exactly where it
// lies in its picture.
void DrawPiece(const Velto::Graphics::CImageCatalog& catalog, int index, IDrawSurface& surface,
               const C2DRectangle& source)
{
    catalog.DrawPart(index, surface, source, source.GetOrigin());
}

} // namespace

void CMultiBitmapLinearDrawer::SetValue(float value)
{
    // A NaN equals nothing, not even itself, so once stored it would make Change redraw on every
    // call.
    if (!std::isnan(value))
        Change(m_value, value);
}

void CMultiBitmapLinearDrawer::SetImageIndex(int index)
{
    Change(m_imageIndex, index);
}

void CMultiBitmapLinearDrawer::SetReversed(bool reversed)
{
    Change(m_reversed, reversed);
}

void CMultiBitmapLinearDrawer::SetHorizontal(bool horizontal)
{
    Change(m_horizontal, horizontal);
}

void CMultiBitmapLinearDrawer::SetMarginBefore(int margin)
{
    Change(m_marginBefore, margin);
}

void CMultiBitmapLinearDrawer::SetMarginAfter(int margin)
{
    Change(m_marginAfter, margin);
}

const Velto::Graphics::CImageCatalog& CMultiBitmapLinearDrawer::GetFillCatalog() const
{
    return m_reversed ? plainImages : selectedImages;
}

Velto::Graphics::CImageCatalog& CMultiBitmapLinearDrawer::GetFillCatalog()
{
    return m_reversed ? plainImages : selectedImages;
}

const Velto::Graphics::CImageCatalog& CMultiBitmapLinearDrawer::GetRestCatalog() const
{
    return m_reversed ? selectedImages : plainImages;
}

Velto::Graphics::CImageCatalog& CMultiBitmapLinearDrawer::GetRestCatalog()
{
    return m_reversed ? selectedImages : plainImages;
}

// Width and height are maximised separately, so the result may fit no single picture: 100 x 10 and
// 20 x 40 give 100 x 40.
C2DSize CMultiBitmapLinearDrawer::GetMaxImageSize() const
{
    const C2DSize plain = Velto::Graphics::GetMaxImageSize(plainImages);
    const C2DSize selected = Velto::Graphics::GetMaxImageSize(selectedImages);
    return {std::max(plain.GetWidth(), selected.GetWidth()),
            std::max(plain.GetHeight(), selected.GetHeight())};
}

void CMultiBitmapLinearDrawer::Draw(IDrawSurface& surface, const ISimple2DRegion*)
{
    const int W = GetSize().GetWidth();
    const int H = GetSize().GetHeight();
    const int b = m_marginBefore;
    const int a = m_marginAfter;
    const int i = m_imageIndex;
    const float v = m_value;
    const auto& fill = GetFillCatalog();
    const auto& rest = GetRestCatalog();

    if (m_horizontal)
    {
        // Only the track between the margins is divided. With W = 100, both margins 10 and a value
        // of 0.25, f is 20: margin 0..10, fill 10..30, rest 30..90, margin 90..100.
        const int f = Covered(W - b - a, v);
        DrawPiece(IsAt(v, 0.0f) ? rest : fill, i, surface, C2DRectangle(0, 0, b, H));
        // The fill picture is aligned with the drawer's right edge.
        const int fillWidth = fill.GetImageSize(i).GetWidth();
        // A fill picture 120 wide in a drawer 100 wide with b = 10 is read from column 30 and
        // placed at x = 10. When the widths are equal, the source column is simply b.
        fill.DrawPart(i, surface, C2DRectangle(fillWidth + b - W, 0, f, H), C2DPoint(b, 0));
        DrawPiece(rest, i, surface, C2DRectangle(b + f, 0, W - b - a - f, H));
        DrawPiece(IsAt(v, 1.0f) ? fill : rest, i, surface, C2DRectangle(W - a, 0, a, H));
        return;
    }
    // Values grow upward, so the order is turned round: the margin after comes first at the top
    // and the margin before last at the bottom. With H = 100, margins of 10 and a value of 0.25,
    // the rest spans 10..70 and the fill 70..90.
    const int length = H - b - a;
    const int f = Covered(length, v);
    DrawPiece(IsAt(v, 1.0f) ? fill : rest, i, surface, C2DRectangle(0, 0, W, a));
    DrawPiece(rest, i, surface, C2DRectangle(0, a, W, length - f));
    DrawPiece(fill, i, surface, C2DRectangle(0, a + length - f, W, f));
    DrawPiece(IsAt(v, 0.0f) ? rest : fill, i, surface, C2DRectangle(0, H - b, W, b));
}

bool CMultiBitmapLinearDrawer::HitTest(const C2DPoint& point)
{
    const C2DSize plain = plainImages.GetImageSize(m_imageIndex);
    const Velto::Graphics::CImageCatalog* tested = nullptr;
    // For a plain picture 100 high at 0.25, rows 0 to 74 test the plain catalog and the rows below
    // test the selected one.
    if (m_horizontal)
        tested = point.GetX() < Covered(plain.GetWidth(), m_value) ? &selectedImages : &plainImages;
    else // the covered part is at the bottom: the plain picture shows above it
        tested = point.GetY() < plain.GetHeight() - Covered(plain.GetHeight(), m_value) ? &plainImages
                                                                                        : &selectedImages;
    return tested->HitTest(m_imageIndex, point, CImageCatalog::kDrawerHitThreshold, C2DPoint(0, 0));
}

bool CMultiBitmapLinearDrawer::UsesAlpha() const
{
    // Both pictures can be visible at once, so one blended entry is enough. A missing entry in
    // either catalog also answers true.
    return plainImages.UsesAlpha(m_imageIndex) || selectedImages.UsesAlpha(m_imageIndex);
}

} // namespace Velto::DataModel::GUIWidgets
