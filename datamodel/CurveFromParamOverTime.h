#pragma once

// A parameter's recent history as a curve: a timer samples the parameter at a fixed period into a
// ring, and the curve's value at x (seconds, normally negative) is what the parameter was x
// seconds from the newest sample, interpolated linearly between samples. Before the oldest sample
// (and while there is no sample, or for x < 0 with only one) it is the source description's
// default, 0 once disconnected. The X axis describes the time ("time", "s", [-duration, 0]), the
// Y axis is a copy of the source's description. Only the sampling tick notifies value-changed.
//
// Sampling, pausing and threads: see OverTimeCaptureObject.h.

#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/OverTimeCaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "math/formula/SweptFunctions.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

// A parameter sampled into a ring of values.
struct SParamOverTime
{
    using Source = IConstCaptureParam;
    using History = Math::CSweptValues;
    using Info = CCurveInfo;

    static constexpr bool kNotifiesResets = false;

    static void Sample(History& history, double seconds, const Source& source)
    {
        history.AddPoint(seconds, source.GetValue());
    }
    static void SetDefault(History& history, double value) { history.SetDefaultValue(value); }
    // The Y axis is a copy of the source's description, the default its default.
    static void CopySourceInfo(const Source& source, Info& info, History& history)
    {
        info.SetYInfo(source.GetInfo());
        history.SetDefaultValue(source.GetInfo().GetDefault());
    }
};

extern template class TOverTimeCaptureObject<SParamOverTime>;

class CCurveFromParamOverTime : public TOverTimeCaptureObject<SParamOverTime>
{
public:
    static constexpr std::int32_t kDefaultRefreshTime = 50;

    // The source must not be null. Samples every 50 ms over 10 s (a ring of 256), running.
    CCurveFromParamOverTime(const IConstCaptureParam& source, System::ITimerProvider& timerProvider);
    ~CCurveFromParamOverTime() override;

    // Attaches another source (not null); the samples stay.
    void SetParam(const IConstCaptureParam& source) { Attach(source); }
    const IConstCaptureParam* GetParam() const { return GetSource(); }
};

} // namespace Velto::DataModel::Objects
