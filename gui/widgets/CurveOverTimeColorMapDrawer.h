#pragma once

// The curve-over-time colour map: how a curve changes over time, as a scrolling picture. One axis
// is time, the other the curve's input axis; the colour of each point is the curve's output
// position blended between a low and a high colour. A timer tick records the slices that became
// due since the last one into a ring (one column per slice, or one row when time runs
// vertically), sampling the curve once for the newest slice and blending the skipped ones from
// the previous slice; drawing shows the ring so that the newest slice ends at the right (or the
// bottom) edge and the whole widget spans the duration.
//
// Anything that changes the ring's geometry (size, sample rate, orientation, duration, a new
// bitmap) clears the picture and restarts the time count; a cleared ring draws nothing until the
// next tick records a slice. Pausing keeps the picture; resuming clears it. A tick that comes late
// after a long stall records at most one ring's worth of slices, and its time is not owed later.
//
// Threads: GUI thread only; the tick comes from the skin's timer provider on that thread.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/PreciseCPUWatch.h"
#include "core/TimerProvider.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Bitmap.h"
#include "gui/LightWidget.h"
#include "gui/widgets/CurveViewer.h"
#include "gui/widgets/HSVGradient.h"

#include <utility>
#include <vector>

namespace Velto::DataModel::GUIWidgets
{

class CGUICurveOverTimeColorMapDrawer : public Graphics::C2DGraphicsBase
{
public:
    // The viewer is borrowed and must outlive the drawer. Time is read from the process-wide time
    // source unless another is given.
    explicit CGUICurveOverTimeColorMapDrawer(Controls::ICurveViewer& viewer, System::ITimeSource* clock = nullptr);
    ~CGUICurveOverTimeColorMapDrawer() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return false; }

    // Records the slices due (nothing while paused) and asks for a redraw when it could.
    void Tick();
    // Clears the picture and restarts the time count.
    void Reset();

    void SetLowColor(const Graphics::CColor& color);
    void SetHighColor(const Graphics::CColor& color);
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_sampleRate; }
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_antiAlias; }
    // 0: time runs horizontally; 1: vertically.
    void SetOrientation(int orientation);
    int GetOrientation() const { return m_orientation; }
    void SetDuration(int milliseconds);
    int GetDuration() const { return m_duration; }
    void SetPaused(bool paused);
    bool IsPaused() const { return !m_running; }

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    Core::IEventProvider& GetSettingsChangedEvent() { return m_settingsChanged; }
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return m_extraPixelsChanged; }

    // The ring: its index of the newest slice (-1: none), its sides (slices x positions, or
    // positions x slices when vertical), the time already turned into slices and the picture.
    int GetLastSlice() const { return m_lastSlice; }
    Core::C2DSize GetRingSize() const { return m_ring; }
    double GetConsumedTime() const { return m_consumed; }
    const Graphics::IBitmap& GetBitmap() const { return m_bitmap; }

private:
    void UpdateBuffers();
    void RecordSlices();
    // The pixel of slice s and position i within the bitmap.
    std::uint32_t& Pixel(int slice, int position, int positions);
    void OnExtraPixels() { m_extraPixelsChanged.Notify(); }
    void OnViewerChanged() {}

    Controls::ICurveViewer& m_viewer;
    Graphics::CColor m_lowColor{0, 0, 0};
    Graphics::CColor m_highColor{255, 255, 255};
    Core::CEventProvider m_settingsChanged;
    Core::CEventProvider m_extraPixelsChanged;
    float m_sampleRate = 1.0f;
    bool m_antiAlias = false;
    Core::TCommand<CGUICurveOverTimeColorMapDrawer> m_extraPixelsListener{
        this, &CGUICurveOverTimeColorMapDrawer::OnExtraPixels};
    // A change of the curve shows at the next tick, not at once.
    Core::TCommand<CGUICurveOverTimeColorMapDrawer> m_changedListener{this,
                                                                      &CGUICurveOverTimeColorMapDrawer::OnViewerChanged};
    CHSVGradient m_gradient;
    int m_orientation = 0;
    int m_duration = 5000;
    bool m_running = true;
    System::CPreciseCPUWatch m_watch;
    double m_consumed = 0.0;
    int m_lastSlice = -1;
    Graphics::CDIBBitmap m_bitmap{Core::C2DSize(0, 0), 32};
    Core::C2DSize m_ring;
    int m_pingPong = 0;
    std::vector<std::pair<double, double>> m_samples;
};

// The CURVE_OVER_TIME_COLOR_MAP widget: a curve viewer, the drawer and its timer (50 ms unless set
// otherwise); clicks pass through.
class CGUICurveOverTimeColorMap : public GUI::CLightWidget
{
public:
    // The timer provider is borrowed (null: the map is never ticked) and must outlive the widget.
    CGUICurveOverTimeColorMap(System::ITimerProvider* timers, const IConstCaptureCurve& curve,
                              System::ITimeSource* clock = nullptr);
    ~CGUICurveOverTimeColorMap() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CGUICurveOverTimeColorMapDrawer& GetDrawer() { return m_drawer; }
    void SetRefreshPeriod(int milliseconds);
    int GetRefreshPeriod() const { return m_refreshPeriod; }

private:
    Controls::CCurveViewer m_viewer;
    CGUICurveOverTimeColorMapDrawer m_drawer;
    System::ITimerProvider* m_timers;
    Core::ICommand* m_timerCommand = nullptr; // the provider deletes it when removed
    int m_refreshPeriod = 0;
};

} // namespace Velto::DataModel::GUIWidgets
