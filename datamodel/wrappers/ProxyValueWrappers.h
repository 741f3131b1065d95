#pragma once

// The wrappers with which the plug-in GUI publishes its proxies' pause switches and the audio
// side's plain values: a "paused" parameter per timer proxy (reads 1 while the proxy is frozen;
// any value but 0 and NaN pauses, and every write notifies, since the proxy has no event of its
// own for it), and read-only parameters over values such as the sample rate or a bus count.

#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/ParamPositionMapper.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"

namespace Velto::DataModel
{

// The pause parameter of a timer proxy of any kind; the owner is the read-only proxy class, also
// for writable proxies.
template <class Value, class Info>
using TTimerProxyPauseWrapper =
    TCaptureValueWrapper<TConstCaptureObjectTimerProxy<Value, Info>, Objects::IConstParamInfo,
                         Objects::CParamInfo, bool, bool>;

using CParamTimerProxyPauseWrapper =
    TCaptureValueWrapper<Objects::CCaptureParamTimerProxy, Objects::IConstParamInfo, Objects::CParamInfo,
                         bool, bool>;
using CConstParamTimerProxyPauseWrapper =
    TCaptureValueWrapper<Objects::CConstCaptureParamTimerProxy, Objects::IConstParamInfo, Objects::CParamInfo,
                         bool, bool>;

// Read-only parameters over plain values of the audio side.
using CIntValueWrapper =
    TConstCaptureValueWrapper<Core::TIConstValue<int>, Objects::IConstParamInfo, Objects::CParamInfo, int>;
using CDoubleValueWrapper = TConstCaptureValueWrapper<Core::TIConstValue<double>, Objects::IConstParamInfo,
                                                      Objects::CParamInfo, double>;

// A new pause parameter over the proxy, described under `key` (the proxy's name followed by
// ".paused") as a 0..1 switch. The caller owns it.
template <class Proxy> auto* CreatePauseWrapper(Proxy& proxy, const char* key)
{
    using Wrapper = TCaptureValueWrapper<Proxy, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
    auto* wrapper = new Wrapper(&proxy, &Proxy::IsPaused, &Proxy::SetPaused);
    Objects::CParamInfo description(Objects::kParamTypeReal, 0.0, 0.0, 0.0);
    description.SetName(key);
    description.SetMin(0.0);
    description.SetMax(1.0);
    description.SetType(Objects::kParamTypeBoolean);
    wrapper->GetDescription() = description;
    return wrapper;
}

} // namespace Velto::DataModel
