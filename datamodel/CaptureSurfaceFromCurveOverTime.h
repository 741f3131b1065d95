#pragma once

// A curve's recent history as a surface: a timer takes snapshots of a curve object into a ring,
// and z(x, y) is the curve's value at y as it was x seconds from the newest snapshot (x normally
// negative), interpolated linearly in time between snapshots; before the oldest snapshot (and
// while there is none, or for x < 0 with only one) it is the default curve: a constant at the
// curve's Y-axis default, 0 once disconnected. Axes: X the time ("time", "s"), Y a copy of the
// curve's X axis, Z a copy of its Y axis.
//
// Attaching or detaching a curve, changing the duration and destruction notify value-changed as
// well as each tick. Sampling, pausing and threads: see OverTimeCaptureObject.h.

#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/OverTimeCaptureObject.h"
#include "datamodel/SurfaceInfo.h"
#include "math/Constant.h"
#include "math/formula/SweptFunctions.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

// A curve object's snapshots in a ring of curves.
struct SCurveOverTime
{
    using Source = IConstCaptureCurve;
    using History = Math::CSweptCurvesFunction;
    using Info = CSurfaceInfo;

    static constexpr bool kNotifiesResets = true;

    static void Sample(History& history, double seconds, const Source& source)
    {
        history.AddCurve(seconds, source.GetValue());
    }
    static void SetDefault(History& history, double value)
    {
        history.SetDefaultFunction(Math::CConstantFunction(value));
    }
    // The default curve is a constant at the curve's Y default; the Y axis is the curve's X axis
    // and the Z axis its Y axis.
    static void CopySourceInfo(const Source& source, Info& info, History& history)
    {
        const IConstCurveInfo& curveInfo = source.GetInfo();
        SetDefault(history, curveInfo.GetYInfo().GetDefault());
        info.SetYInfo(curveInfo.GetXInfo());
        info.SetZInfo(curveInfo.GetYInfo());
    }
};

extern template class TOverTimeCaptureObject<SCurveOverTime>;

class CCaptureSurfaceFromCurveOverTime : public TOverTimeCaptureObject<SCurveOverTime>
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 100;

    // The curve must not be null. Snapshots every 100 ms over 10 s (a ring of 128), running.
    CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve& source, System::ITimerProvider& timerProvider);
    ~CCaptureSurfaceFromCurveOverTime() override;

    // Attaches another curve (not null) and notifies; the snapshots stay.
    void SetCurve(const IConstCaptureCurve& source) { Attach(source); }
    const IConstCaptureCurve* GetCurve() const { return GetSource(); }
};

} // namespace Velto::DataModel::Objects
