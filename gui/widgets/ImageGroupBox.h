#pragma once

// A resizable frame drawn from nine images: four corners at their own size, four edges stretched
// or tiled along the sides and a centre filling the rest. Loading an image does not lay the box
// out again; its owner gives the size after the images, and every later SetSize places the nine
// pieces anew. The widget takes no input. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/ImageGraphics.h"
#include "gui/LightWidget.h"

#include <array>

namespace Velto::DataModel::GUIWidgets
{

class CImageGroupBoxGraphics : public Graphics::C2DGraphicsBase
{
public:
    static constexpr int kPieceCount = 9;
    enum EPiece : int
    {
        kTopLeft,
        kTop,
        kTopRight,
        kLeft,
        kCenter,
        kRight,
        kBottomLeft,
        kBottom,
        kBottomRight
    };

    CImageGroupBoxGraphics();
    ~CImageGroupBoxGraphics() override = default;

    // An index outside 0..8 is ignored.
    void SetPieceImage(int index, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask);
    void SetPieceAlphaImage(int index, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask,
                            unsigned char opacity);
    // Applies to the stretched pieces (edges and centre): 0 plain, 1 repeat, 2 stretch.
    void SetDrawMode(int mode);
    int GetDrawMode() const { return m_drawMode; }

    void SetSize(const Core::C2DSize& size) override;
    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override;
    // True when some neighbours of the 3 x 3 grid differ in having an image, so the box shows holes.
    bool HasTransparentGaps() const;

    // As of the last SetSize.
    Core::C2DPoint GetPiecePosition(int index) const { return m_positions[index]; }
    Core::C2DSize GetPieceSize(int index) const { return m_sizes[index]; }

private:
    static bool IsValid(int index) { return index >= 0 && index < kPieceCount; }
    bool IsEmpty(int index) const;

    std::array<Graphics::CImageGraphics, kPieceCount> m_pieces{
        Graphics::CImageGraphics(true), Graphics::CImageGraphics(true), Graphics::CImageGraphics(true),
        Graphics::CImageGraphics(true), Graphics::CImageGraphics(true), Graphics::CImageGraphics(true),
        Graphics::CImageGraphics(true), Graphics::CImageGraphics(true), Graphics::CImageGraphics(true)};
    std::array<Core::C2DPoint, kPieceCount> m_positions{};
    std::array<Core::C2DSize, kPieceCount> m_sizes{};
    int m_drawMode = -1;
};

class CGUIImageGroupBox : public GUI::CLightWidget
{
public:
    CGUIImageGroupBox();
    ~CGUIImageGroupBox() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using GUI::CLightWidget::GetGraphics;
    CImageGroupBoxGraphics& GetGroupBoxGraphics() { return m_graphics; }

private:
    CImageGroupBoxGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
