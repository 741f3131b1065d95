/*
 * Paints a surface as a colour plot through a cached bitmap. Draw works out the grid for both
 * axes, enlarges the bitmap if needed, has Sample refill it when the cache is stale, and stretches
 * the grid over the bounds. The cache flag m_sampled ties the parts together: the viewer's events
 * and the setters that alter the picture clear it, and Draw sets it again after sampling. The
 * widget at the end owns both the viewer and the drawer.
 */
#include "gui/widgets/SurfaceColorMapDrawer.h"

#include "graphics/DrawSurface.h"
#include "gui/widgets/ColorScaleGraphics.h"
#include "datamodel/IntegerConversion.h"
#include "math/FunctionInterfaces.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

// A count of -1.0 marks a continuous axis. Seven visible positions give 7 samples; a continuous
// axis of 100 pixels gives 50 at rate 0.5, while at rate 10 the 1000 is cut to 400. The 2 only
// keeps the cap from falling lower: a count of 0 or 1 is returned as it is.
int ColorMapSamples(double visiblePositions, int pixels, float rate)
{
    int count = 0;
    if (visiblePositions != -1.0)
        count = DataModel::TruncateToInt(visiblePositions + 0.5);
    else
        count = DataModel::TruncateToInt(static_cast<float>(pixels) * rate);
    // A count beyond what pixels can show only costs time and memory.
    return std::min(count, std::max(4 * pixels, 2));
}

CGUISurfaceColorMapDrawer::CGUISurfaceColorMapDrawer(Controls::ISurfaceViewer& viewer) : m_viewer(viewer)
{
    m_gradient.SetLowColor(m_lowColor);
    m_gradient.SetHighColor(m_highColor);
    GetSizeChangedEvent().AddListener(m_sizeListener);
    m_viewer.GetZoomChangedEvent().AddListener(m_sizeListener);
    m_viewer.GetChangedEvent().AddListener(m_redrawListener);
}

CGUISurfaceColorMapDrawer::~CGUISurfaceColorMapDrawer()
{
    // The viewer must still be alive here, since its events hold these listeners.
    GetSizeChangedEvent().DetachListener(&m_sizeListener);
    m_viewer.GetZoomChangedEvent().DetachListener(&m_sizeListener);
    m_viewer.GetChangedEvent().DetachListener(&m_redrawListener);
}

void CGUISurfaceColorMapDrawer::SetLowColor(const Graphics::CColor& color)
{
    if (color == m_lowColor)
        return;
    m_lowColor = color;
    m_gradient.SetLowColor(color);
    m_sampled = false;
    m_settingsChanged.Notify();
}

void CGUISurfaceColorMapDrawer::SetHighColor(const Graphics::CColor& color)
{
    if (color == m_highColor)
        return;
    m_highColor = color;
    m_gradient.SetHighColor(color);
    m_sampled = false;
    m_settingsChanged.Notify();
}

void CGUISurfaceColorMapDrawer::SetSampleRate(float rate)
{
    if (rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    m_sampled = false;
    m_settingsChanged.Notify();
}

void CGUISurfaceColorMapDrawer::SetAntiAlias(bool antiAlias)
{
    if (antiAlias == m_antiAlias)
        return;
    m_antiAlias = antiAlias;
    m_settingsChanged.Notify();
}

void CGUISurfaceColorMapDrawer::SetOrientation(int orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    m_sampled = false;
    Invalidate();
}

double CGUISurfaceColorMapDrawer::GetXExtraPixels() const
{
    // Zoom 1 gives 0; zoom 2.5 on a width of 200 gives 300, the zoomed width beyond the visible
    // one.
    return (m_viewer.GetXConfig().GetZoom() - 1.0) * GetSize().GetWidth();
}

double CGUISurfaceColorMapDrawer::GetYExtraPixels() const
{
    return (m_viewer.GetYConfig().GetZoom() - 1.0) * GetSize().GetHeight();
}

void CGUISurfaceColorMapDrawer::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    const int nx = ColorMapSamples(m_viewer.GetXConfig().GetVisiblePositionsCount(), w, m_sampleRate);
    const int ny = ColorMapSamples(m_viewer.GetYConfig().GetVisiblePositionsCount(), h, m_sampleRate);
    const bool exchanged = m_orientation == 1;
    const int columns = exchanged ? ny : nx;
    const int rows = exchanged ? nx : ny;
    // Stored before the early return, so GetGridSize reports the requested grid even when nothing
    // is painted.
    m_grid = Core::C2DSize(std::max(columns, 0), std::max(rows, 0));
    // Without a grid to sample the bitmap would show whatever it held: draw nothing instead.
    if (columns < 2 || rows < 2 || w <= 0 || h <= 0)
        return;

    // The bitmap grows but is not shrunk here, so a smaller grid reuses it.
    const int bitmapWidth = std::max(columns, w);
    const int bitmapHeight = std::max(rows, h);
    const Core::C2DSize current = m_bitmap.GetSize();
    if (current.GetWidth() < bitmapWidth || current.GetHeight() < bitmapHeight)
    {
        Graphics::ResizeBitmap(m_bitmap, Core::C2DSize(bitmapWidth, bitmapHeight));
        // The old samples are not relied on after a resize, even if the grid keeps its size.
        m_sampled = false;
    }
    if (m_bitmap.GetBits() == nullptr)
        return;
    const Core::C2DSize grid(columns, rows);
    if (!m_sampled || m_sampledGrid != grid)
    {
        Sample(columns, rows, exchanged);
        m_sampled = true;
        m_sampledGrid = grid;
    }
    // Only the grid's corner is the source; the rest of the bitmap may hold pixels of an earlier,
    // larger grid.
    surface.DrawBitmap(m_bitmap, Core::C2DRectangle(0, 0, columns, rows), GetBoundsRect());
}

void CGUISurfaceColorMapDrawer::Sample(int columns, int rows, bool exchanged)
{
    auto* pixels = static_cast<std::uint32_t*>(m_bitmap.GetBits());
    // Lines are a full bitmap width apart, whatever the grid: in a bitmap 300 wide, row 2 of a
    // 100-column grid starts at word 600.
    const std::size_t rowWords = static_cast<std::size_t>(m_bitmap.GetSize().GetWidth());

    // The viewer's GetPosition, with each axis mapped once per column and once per row rather
    // than once per cell, and the surface evaluated a row at a time: the same values.
    const double dx = 1.0 / (columns - 1);
    // Draw lets through no grid under two columns or rows, which keeps both divisors above zero.
    // Five rows give steps of 0.25.
    const double dy = 1.0 / (rows - 1);
    const Controls::CParamViewerConfig& columnConfig = exchanged ? m_viewer.GetYConfig() : m_viewer.GetXConfig();
    const Controls::CParamViewerConfig& rowConfig = exchanged ? m_viewer.GetXConfig() : m_viewer.GetYConfig();
    const Controls::CParamViewerConfig& zConfig = m_viewer.GetZConfig();
    m_columnValues.resize(static_cast<std::size_t>(columns));
    double a = 0.0;
    for (int c = 0; c < columns; ++c, a += dx)
        m_columnValues[static_cast<std::size_t>(c)] = columnConfig.PositionToValue(a);
    m_rowValues.resize(static_cast<std::size_t>(rows));
    double b = 0.0;
    // Filled from the last row up, because row 0 is the top line and position 0 belongs at the
    // bottom: of three rows, row 2 gets 0, row 1 gets 0.5 and row 0 gets 1.
    for (int r = rows - 1; r >= 0; --r, b += dy)
        m_rowValues[static_cast<std::size_t>(r)] = rowConfig.PositionToValue(b);
    // When the axes are exchanged the columns hold y values and the rows x values, which the last
    // argument passes on.
    m_values.Prepare(m_viewer.GetSurface().GetValue(), m_columnValues, m_rowValues, !exchanged);
    for (int r = 0; r < rows; ++r)
    {
        const double* values = m_values.Row(r);
        std::uint32_t* line = pixels + static_cast<std::size_t>(r) * rowWords;
        for (int c = 0; c < columns; ++c)
            line[c] = OpaquePixel(m_gradient.GetColor(zConfig.ValueToPosition(values[c], true)));
    }
}

CGUISurfaceColorMap::CGUISurfaceColorMap(const IConstCaptureSurface& surface) : m_viewer(surface), m_drawer(m_viewer)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUISurfaceColorMap::~CGUISurfaceColorMap()
{
    // Done in the body, while m_drawer still exists; the members go afterwards, the drawer before
    // the viewer it listens to.
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
