/*
 * Records a curve's output over time into a bitmap used as a ring and paints it as a scrolling
 * colour map. The widget's timer calls Tick, which fits the buffers to the current size, records
 * the slices that have come due and invalidates; Draw fits the buffers again and copies the ring
 * out in two pieces, split after the newest slice. m_lastSlice, m_consumed, the watch, the samples
 * and the bitmap describe one recording, so Reset restarts them together. UpdateBuffers has to run
 * before slices are recorded or drawn, because it may resize the ring and clear it.
 */
#include "gui/widgets/CurveOverTimeColorMapDrawer.h"

#include "graphics/DrawSurface.h"
#include "gui/widgets/ColorScaleGraphics.h"
#include "datamodel/IntegerConversion.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

namespace
{

// Cells along an axis of `pixels` pixels at the rate (single precision, truncated), or the count
// given; never more than four per pixel, never negative.
int BoundedCells(double cells, int pixels)
{
    return std::clamp(DataModel::TruncateToInt(cells), 0, std::max(4 * pixels, 2));
}

} // namespace

CGUICurveOverTimeColorMapDrawer::CGUICurveOverTimeColorMapDrawer(Controls::ICurveViewer& viewer,
                                                                 System::ITimeSource* clock)
    : m_viewer(viewer), m_watch(clock)
{
    GetSizeChangedEvent().AddListener(m_extraPixelsListener);
    m_viewer.GetZoomChangedEvent().AddListener(m_extraPixelsListener);
    m_viewer.GetChangedEvent().AddListener(m_changedListener);
    // The setters return early for an equal colour, so the defaults have to reach the gradient
    // here.
    m_gradient.SetHighColor(m_highColor);
    m_gradient.SetLowColor(m_lowColor);
    m_watch.Start();
    Reset();
}

CGUICurveOverTimeColorMapDrawer::~CGUICurveOverTimeColorMapDrawer()
{
    GetSizeChangedEvent().DetachListener(&m_extraPixelsListener);
    m_viewer.GetZoomChangedEvent().DetachListener(&m_extraPixelsListener);
    m_viewer.GetChangedEvent().DetachListener(&m_changedListener);
}

void CGUICurveOverTimeColorMapDrawer::SetLowColor(const Graphics::CColor& color)
{
    if (color == m_lowColor)
        return;
    // Pixels already in the ring keep their old colours; the new one shows in slices recorded from
    // now on.
    m_lowColor = color;
    m_gradient.SetLowColor(color);
    m_settingsChanged.Notify();
}

void CGUICurveOverTimeColorMapDrawer::SetHighColor(const Graphics::CColor& color)
{
    if (color == m_highColor)
        return;
    m_highColor = color;
    m_gradient.SetHighColor(color);
    m_settingsChanged.Notify();
}

void CGUICurveOverTimeColorMapDrawer::SetSampleRate(float rate)
{
    if (rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    m_settingsChanged.Notify();
}

void CGUICurveOverTimeColorMapDrawer::SetAntiAlias(bool antiAlias)
{
    if (antiAlias == m_antiAlias)
        return;
    m_antiAlias = antiAlias;
    m_settingsChanged.Notify();
}

void CGUICurveOverTimeColorMapDrawer::SetOrientation(int orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // The recorded pixels are laid out for the old time axis. With a continuous input the ring can
    // keep its size, and UpdateBuffers would then not clear them.
    Reset();
    Invalidate();
}

void CGUICurveOverTimeColorMapDrawer::SetDuration(int milliseconds)
{
    if (milliseconds == m_duration)
        return;
    m_duration = milliseconds;
    // Slices already in the ring each stand for a share of the old duration, and so does the
    // consumed time.
    Reset();
    Invalidate();
}

void CGUICurveOverTimeColorMapDrawer::SetPaused(bool paused)
{
    // The watch runs on during a pause. Resetting on the change from paused to running keeps the
    // pause from being recorded as overdue slices; a repeated SetPaused(false) clears nothing.
    const bool resumed = m_running == false && !paused;
    m_running = !paused;
    if (resumed)
        Reset();
}

double CGUICurveOverTimeColorMapDrawer::GetXExtraPixels() const
{
    return (m_viewer.GetInputConfig().GetZoom() - 1.0) * GetSize().GetWidth();
}

double CGUICurveOverTimeColorMapDrawer::GetYExtraPixels() const
{
    return (m_viewer.GetOutputConfig().GetZoom() - 1.0) * GetSize().GetHeight();
}

void CGUICurveOverTimeColorMapDrawer::Reset()
{
    // The watch and m_consumed must restart together, since the slices due come from their
    // difference. The zeroed samples make the first slices after a reset blend up from position
    // 0.0.
    m_watch.Start();
    m_bitmap.Clear();
    std::fill(m_samples.begin(), m_samples.end(), std::pair<double, double>(0.0, 0.0));
    m_pingPong = 0;
    m_consumed = 0.0;
    m_lastSlice = -1;
}

void CGUICurveOverTimeColorMapDrawer::UpdateBuffers()
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    const bool vertical = m_orientation == 1;
    int ringWidth = BoundedCells(static_cast<float>(w) * m_sampleRate, w);
    int ringHeight = BoundedCells(static_cast<float>(h) * m_sampleRate, h);
    int bitmapWidth = ringWidth;
    int bitmapHeight = ringHeight;
    // A count of -1 marks a continuous input, sized by pixels and rate alone. Otherwise the input
    // side follows the positions: 300 x 100 pixels at rate 1 with 12 visible of 24 zoomed
    // positions, time horizontal, give a 300 x 12 ring in a 300 x 24 bitmap.
    const double visible = m_viewer.GetInputConfig().GetVisiblePositionsCount();
    if (visible != -1.0)
    {
        const int pixels = vertical ? w : h;
        const int ringPositions = BoundedCells(visible + 0.5, pixels);
        // The zoomed count can be far above what is shown; the bitmap needs only the ring's rows.
        const int bitmapPositions =
            std::max(ringPositions, BoundedCells(m_viewer.GetInputConfig().GetZoomedPositionsCount(), pixels));
        (vertical ? ringWidth : ringHeight) = ringPositions;
        (vertical ? bitmapWidth : bitmapHeight) = bitmapPositions;
    }
    bool clear = false;
    if (m_bitmap.GetSize() != Core::C2DSize(bitmapWidth, bitmapHeight))
    {
        Graphics::ResizeBitmap(m_bitmap, Core::C2DSize(bitmapWidth, bitmapHeight));
        m_samples.resize(static_cast<std::size_t>(vertical ? bitmapWidth : bitmapHeight));
        // New pixels belong to no slice of the ring: start again rather than show them.
        clear = true;
    }
    // Checked apart from the bitmap, which can keep its size while the number of visible positions
    // changes; old pixels would then sit on the wrong rows.
    if (m_ring != Core::C2DSize(ringWidth, ringHeight))
    {
        m_ring = Core::C2DSize(ringWidth, ringHeight);
        clear = true;
    }
    if (clear)
        Reset();
}

std::uint32_t& CGUICurveOverTimeColorMapDrawer::Pixel(int slice, int position, int positions)
{
    auto* pixels = static_cast<std::uint32_t*>(m_bitmap.GetBits());
    // The stride is the bitmap's width, not the ring's, because the bitmap can be wider than the
    // ring when time runs vertically.
    const std::size_t rowWords = static_cast<std::size_t>(m_bitmap.GetSize().GetWidth());
    if (m_orientation == 1)
        return pixels[static_cast<std::size_t>(slice) * rowWords + static_cast<std::size_t>(position)];
    // Position 0 goes to the ring's last row: of 12 positions, 0 is on row 11 and 11 on row 0.
    return pixels[static_cast<std::size_t>(positions - 1 - position) * rowWords + static_cast<std::size_t>(slice)];
}

void CGUICurveOverTimeColorMapDrawer::RecordSlices()
{
    const bool vertical = m_orientation == 1;
    const int slices = vertical ? m_ring.GetHeight() : m_ring.GetWidth();
    const int positions = vertical ? m_ring.GetWidth() : m_ring.GetHeight();
    if (m_bitmap.GetBits() == nullptr || static_cast<int>(m_samples.size()) < positions)
        return;
    // After a reset index 0 serves as the previous slice, so the first one recorded lands at index
    // 1 or later.
    if (m_lastSlice < 0)
        m_lastSlice = 0;
    // With 5000 ms over 100 slices, one slice is 50 ms. At 120 ms with nothing consumed, 2.4
    // slices round to 2 and 100 ms are consumed; at 170 ms the remaining 70 ms make 1.4, so one
    // more.
    const double ms = m_watch.UnitsToMilliseconds(static_cast<std::int64_t>(m_watch.GetElapsed()));
    // Counted in doubles: after a long stall the slices due can exceed any int.
    const double due = std::floor((ms - m_consumed) / m_duration * slices + 0.5);
    if (!(due >= 1.0))
        return; // not half a slice yet: the time is kept for the next tick
    // Charged with all the slices due, not the capped number below, so a stall is paid off at
    // once. Rounding up can put this up to half a slice ahead of the clock.
    m_consumed += m_duration * due / slices;
    // More than a ring's worth would only overwrite itself: the newest slice, blended from the
    // previous one across the rest of the ring, is all that can show.
    const int steps = static_cast<int>(std::min(due, slices - 1.0));
    const int newest = (m_lastSlice + steps) % slices;

    // Flipping the index makes the older half of each pair the one to overwrite, while the other
    // half still holds the previous slice's values for the blend.
    m_pingPong ^= 1;
    const int old = m_pingPong ^ 1;
    const double positionStep = positions > 1 ? 1.0 / (positions - 1) : 0.0;
    double t = 0.0;
    for (int i = 0; i < positions; ++i, t += positionStep)
    {
        const double v = m_viewer.GetCurvePosition(t, true);
        auto& sample = m_samples[static_cast<std::size_t>(i)];
        (m_pingPong == 0 ? sample.first : sample.second) = v;
        Pixel(newest, i, positions) = OpaquePixel(m_gradient.GetColor(v));
    }
    // Fills the slices between the previous one and the newest, once both halves are known. With 4
    // steps from 0.2 to 0.6 they get 0.3, 0.4 and 0.5.
    for (int k = 1; k < steps; ++k)
    {
        const int slice = (m_lastSlice + k) % slices;
        for (int i = 0; i < positions; ++i)
        {
            const auto& sample = m_samples[static_cast<std::size_t>(i)];
            const double newValue = m_pingPong == 0 ? sample.first : sample.second;
            const double oldValue = old == 0 ? sample.first : sample.second;
            Pixel(slice, i, positions) = OpaquePixel(m_gradient.GetColor(oldValue + (newValue - oldValue) * k / steps));
        }
    }
    // Moved on last, because the blend above counts its slices from the previous index.
    m_lastSlice = newest;
}

void CGUICurveOverTimeColorMapDrawer::Tick()
{
    if (!m_running)
        return;
    UpdateBuffers();
    // RecordSlices divides by the duration and the slice count, and needs two slices to be able to
    // step forward at all.
    if (m_ring.GetWidth() < 2 || m_ring.GetHeight() < 2 || m_duration <= 0)
        return;
    RecordSlices();
    Invalidate();
}

void CGUICurveOverTimeColorMapDrawer::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    // Has to come before the test of m_lastSlice, since a changed size resets the ring. This also
    // happens while paused, so resizing then clears the picture.
    UpdateBuffers();
    if (m_lastSlice < 0)
        return;
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    const int last = m_lastSlice;
    if (m_orientation == 1)
    {
        const int slices = m_ring.GetHeight();
        const int n = m_ring.GetWidth();
        if (n <= 0 || slices <= 0)
            return;
        const int dh = DataModel::TruncateToInt((last + 1) * (static_cast<double>(h) / slices) + 0.5);
        surface.DrawBitmap(m_bitmap, Core::C2DRectangle(0, 0, n, last + 1), Core::C2DRectangle(0, h - dh, w, dh));
        if (slices - last - 1 > 0)
            surface.DrawBitmap(m_bitmap, Core::C2DRectangle(0, last + 1, n, slices - last - 1),
                               Core::C2DRectangle(0, 0, w, h - dh));
        return;
    }
    const int slices = m_ring.GetWidth();
    const int n = m_ring.GetHeight();
    if (n <= 0 || slices <= 0)
        return;
    // With 300 pixels, 100 slices and last = 24, slices 0 to 24 take the right 75 pixels and the
    // older slices 25 to 99 the left 225. The older part gets w - dw, so rounding leaves neither a
    // gap nor an overlap.
    const int dw = DataModel::TruncateToInt((last + 1) * (static_cast<double>(w) / slices) + 0.5);
    surface.DrawBitmap(m_bitmap, Core::C2DRectangle(0, 0, last + 1, n), Core::C2DRectangle(w - dw, 0, dw, h));
    if (slices - last - 1 > 0)
        surface.DrawBitmap(m_bitmap, Core::C2DRectangle(last + 1, 0, slices - last - 1, n),
                           Core::C2DRectangle(0, 0, w - dw, h));
}

CGUICurveOverTimeColorMap::CGUICurveOverTimeColorMap(System::ITimerProvider* timers, const IConstCaptureCurve& curve,
                                                     System::ITimeSource* clock)
    : m_viewer(curve), m_drawer(m_viewer, clock), m_timers(timers)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
    // m_refreshPeriod starts at 0, so this call passes the equality test and creates the first
    // timer.
    SetRefreshPeriod(50);
}

CGUICurveOverTimeColorMap::~CGUICurveOverTimeColorMap()
{
    // The timer command points at m_drawer, so the timer must be gone before the members are
    // destroyed.
    DisconnectGraphics();
    if (m_timers != nullptr && m_timerCommand != nullptr)
        m_timers->RemoveTimer(m_timerCommand, true);
}

void CGUICurveOverTimeColorMap::SetRefreshPeriod(int milliseconds)
{
    if (milliseconds == m_refreshPeriod)
        return;
    m_refreshPeriod = milliseconds;
    if (m_timers == nullptr)
        return;
    if (m_timerCommand != nullptr)
        m_timers->RemoveTimer(m_timerCommand, true);
    // Removing the old timer also deletes its command, so each new period needs a newly allocated
    // one.
    m_timerCommand = new Core::TCommand<CGUICurveOverTimeColorMapDrawer>(&m_drawer, &CGUICurveOverTimeColorMapDrawer::Tick);
    m_timers->AddTimer(milliseconds, m_timerCommand);
}

} // namespace Velto::DataModel::GUIWidgets
