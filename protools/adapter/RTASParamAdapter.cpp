#include "protools/adapter/RTASParamAdapter.h"

#include "audio/dsp/ChannelNegotiation.h"
#include "audio/midi/MIDICCSetting.h"
#include "datamodel/ParamPositionMapper.h"
#include "protools/library/util/ControlValues.h"

#include <algorithm>
#include <cmath>

namespace VeltoExt::RTASPlugin
{

CRTASParamAdapter::CRTASParamAdapter() : m_info(2, 0.0, 0.0), m_mainThread(std::this_thread::get_id())
{
}

void CRTASParamAdapter::Fill(IRTASControlHost* host, const Velto::DataModel::Objects::IConstParamInfo& info,
                             const Velto::Audio::Plugin::IMIDICCSetting* mapping, std::int32_t controlIndex,
                             Velto::Audio::Plugin::CInputChangeMark changes)
{
    m_info.Set(info);
    m_changes = changes;
    Store(m_info.GetDefault());
    m_mapping = mapping;
    m_host = host;
    m_controlIndex = controlIndex;
    m_mainThread = std::this_thread::get_id();
}

void CRTASParamAdapter::Store(double value)
{
    m_value.store(value, std::memory_order_release);
    m_changes.Note();
}

std::int32_t CRTASParamAdapter::ValueToControl(double value) const
{
    double position = 0.0;
    if (m_mapping != nullptr)
        position = Velto::Audio::DSP::ValueToNormalizedPosition(m_info, *m_mapping, value);
    else
    {
        position = m_info.GetPositionMapper().ValueToPosition(value);
        position = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    }
    return DoubleToControlValue(position, 0.0, 1.0);
}

double CRTASParamAdapter::ControlToValue(std::int32_t controlValue) const
{
    const double position = std::clamp(ControlValueToDouble(controlValue, 0.0, 1.0), 0.0, 1.0);
    if (m_mapping != nullptr)
        return Inside(Velto::Audio::DSP::NormalizedPositionToValue(m_info, *m_mapping, position));
    return Inside(m_info.GetPositionMapper().PositionToValue(position));
}

double CRTASParamAdapter::Inside(double value) const
{
    // A mapping's bounds come from saved states and the settings file, where nothing keeps them
    // inside the parameter's range; what they give is cut to it here. NaN passes: the callers
    // take it for no value.
    const double low = std::min(m_info.GetMin(), m_info.GetMax());
    const double high = std::max(m_info.GetMin(), m_info.GetMax());
    return value < low ? low : value > high ? high : value;
}

void CRTASParamAdapter::SetValue(double value)
{
    value = Inside(value);
    const double current = m_value.load(std::memory_order_acquire);
    if (!(value < current || value > current))
        return;
    Store(value);
    if (!OnMainThread())
    {
        Queue(kEdit | kNotify);
        return;
    }
    if (m_host != nullptr)
        m_host->RequestHostControlValue(m_controlIndex, ValueToControl(value));
    m_valueChanged.Notify();
}

void CRTASParamAdapter::StartCapture()
{
    if (m_capturing.exchange(true, std::memory_order_acq_rel))
        return;
    if (!OnMainThread())
    {
        Queue(kCaptureStarted);
        return;
    }
    TouchHost();
}

void CRTASParamAdapter::StopCapture()
{
    if (!m_capturing.exchange(false, std::memory_order_acq_rel))
        return;
    if (!OnMainThread())
    {
        Queue(kCaptureEnded);
        return;
    }
    ReleaseHost();
}

void CRTASParamAdapter::TouchHost()
{
    if (m_hostTouched)
        return;
    m_hostTouched = true;
    if (m_host != nullptr)
        m_host->TouchHostControl(m_controlIndex);
    m_captureStarted.Notify();
}

void CRTASParamAdapter::ReleaseHost()
{
    if (!m_hostTouched)
        return;
    m_hostTouched = false;
    if (m_host != nullptr)
        m_host->ReleaseHostControl(m_controlIndex);
    m_captureEnded.Notify();
}

void CRTASParamAdapter::SetFromControlValue(std::int32_t controlValue)
{
    if (ValueToControl(m_value.load(std::memory_order_acquire)) == controlValue)
        return;
    // A mapping with endless bounds gives no number: the value stays as it is.
    const double value = ControlToValue(controlValue);
    if (std::isnan(value))
        return;
    Store(value);
    m_valueChanged.Notify();
}

void CRTASParamAdapter::SetFromCoreValue(double value, bool asEdit)
{
    if (Holds(value))
        return;
    Store(value);
    Queue((asEdit ? kEdit : kDirectSet) | kNotify);
}

void CRTASParamAdapter::DeliverPending()
{
    const std::uint32_t pending = m_pending.exchange(0, std::memory_order_acq_rel);
    if (pending == 0)
        return;
    // Gestures may have ended and begun any number of times since the last turn, in an order the
    // flags do not keep; what the host must see is that the gesture it was told of ended (when an
    // end came since), that a gesture began around the value (when one began since, or is on now),
    // and that it keeps a touch only while a gesture is on now. A gesture that changes after this
    // look flags the next turn.
    const bool capturing = IsCapturing();
    if ((pending & kCaptureEnded) != 0)
        ReleaseHost();
    if ((pending & kCaptureStarted) != 0 || capturing)
        TouchHost();
    // The latest value stands for every change queued meanwhile.
    const std::int32_t control = ValueToControl(m_value.load(std::memory_order_acquire));
    if (m_host != nullptr)
    {
        if ((pending & kEdit) != 0)
            m_host->RequestHostControlValue(m_controlIndex, control);
        else if ((pending & kDirectSet) != 0)
            m_host->SetHostControlValue(m_controlIndex, control);
    }
    if ((pending & kNotify) != 0)
        m_valueChanged.Notify();
    if (!capturing)
        ReleaseHost();
}

} // namespace VeltoExt::RTASPlugin
