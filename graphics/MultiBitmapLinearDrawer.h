#pragma once

// A bar along a track (slider tracks, linear meters): from the start of the track up to the value
// the "selected" picture, beyond it the plain picture, with fixed margins at both ends. A
// horizontal track runs left to right, a vertical one bottom to top. Reversal swaps the roles of
// the two catalogs. The owner fills the catalogs directly (entry per control state). The value is
// not clamped: owners pass positions from 0 to 1. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/ImageCatalog.h"

namespace Velto::DataModel::GUIWidgets
{

class CMultiBitmapLinearDrawer : public Velto::Graphics::C2DGraphicsBase
{
public:
    using CImageCatalog = Velto::Graphics::CImageCatalog;

    CMultiBitmapLinearDrawer() = default;

    // Each stores a changed setting and redraws; a value that is not a number is ignored.
    void SetValue(float value);
    void SetImageIndex(int index);
    void SetReversed(bool reversed);
    void SetHorizontal(bool horizontal);
    void SetMarginBefore(int margin);
    void SetMarginAfter(int margin);

    float GetValue() const { return m_value; }
    int GetImageIndex() const { return m_imageIndex; }
    bool IsReversed() const { return m_reversed; }
    bool IsHorizontal() const { return m_horizontal; }
    int GetMarginBefore() const { return m_marginBefore; }
    int GetMarginAfter() const { return m_marginAfter; }

    // Drawn up to the value: the selected pictures, or the plain ones when reversed.
    const CImageCatalog& GetFillCatalog() const;
    CImageCatalog& GetFillCatalog();
    // Drawn beyond the value.
    const CImageCatalog& GetRestCatalog() const;
    CImageCatalog& GetRestCatalog();

    Velto::Core::C2DSize GetMaxImageSize() const;
    void FitSizeToImages() { SetSize(GetMaxImageSize()); }

    // Always draws the whole size.
    void Draw(Velto::Graphics::IDrawSurface& surface,
              const Velto::Graphics::ISimple2DRegion* region) override;
    // Margins and reversal are not considered.
    bool HitTest(const Velto::Core::C2DPoint& point) override;
    bool UsesAlpha() const override;

    Velto::Graphics::CDynamicImageCatalog plainImages;
    Velto::Graphics::CDynamicImageCatalog selectedImages;

private:
    template <class T> void Change(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Invalidate();
    }

    float m_value = 0.0f;
    int m_imageIndex = 0;
    bool m_reversed = false;
    bool m_horizontal = false;
    int m_marginBefore = 0;
    int m_marginAfter = 0;
};

} // namespace Velto::DataModel::GUIWidgets
