#include "gui/widgets/ParamControl.h"

#include "datamodel/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::Controls
{

CParamControl::CParamControl(ICaptureParam& object)
    : CParamViewerConfig(object.GetInfo()), CBaseParamViewer(object), m_controlled(&object)
{
    Connect(object);
}

void CParamControl::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_enabledChanged.Notify();
}

CParamControl::~CParamControl()
{
    // A widget deleted under the user's hand would leave its parameter held for good: hosts keep
    // a held parameter touched and do not play its automation.
    if (m_capturing)
        m_controlled->StopCapture();
}

void CParamControl::Connect(ICaptureParam& object)
{
    const bool capturing = m_capturing && &object != m_controlled;
    if (capturing)
        m_controlled->StopCapture();
    m_controlled = &object;
    SetCapturedObject(object);
    if (capturing)
        m_controlled->StartCapture();
}

void CParamControl::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
    m_controlled->StartCapture();
}

void CParamControl::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
    m_controlled->StopCapture();
}

double CParamControl::ConformForWrite(double value) const
{
    const Objects::IConstParamInfo& info = m_controlled->GetInfo();
    if (info.GetType() != Objects::kParamTypeInteger)
        return value;
    // An enumeration index outside the list (or NaN) would reach hosts and converters as a huge
    // unsigned number: keep it inside the description's range.
    if (std::isnan(value))
        value = info.GetDefault();
    const double low = std::min(info.GetMin(), info.GetMax());
    const double high = std::max(info.GetMin(), info.GetMax());
    return std::clamp(value, low, high);
}

void CParamControl::SetPosition(double position)
{
    if (!m_enabled)
        return;
    // max/min rather than clamp: a NaN position passes to PositionToValue, which gives the default.
    position = std::max(std::min(position, 1.0), 0.0);
    m_controlled->SetValue(ConformForWrite(PositionToValue(position)));
}

void CParamControl::ResetToDefault()
{
    if (!m_enabled)
        return;
    m_controlled->SetValue(ConformForWrite(m_controlled->GetInfo().GetDefault()));
}

void CParamControl::SetFineMode(bool fine)
{
    if (fine == m_fineMode)
        return;
    m_fineMode = fine;
    const int ratio = std::max<int>(m_fineRatio, 1);
    const int count = GetPositionsCount();
    if (count == -1)
        return;
    if (fine)
    {
        const long long wanted = static_cast<long long>(ratio) * (count - 1) + 1;
        const int request = static_cast<int>(std::min<long long>(wanted, 0x7fffffff));
        SetPositionsCount(request);
        if (GetPositionsCount() != request)
        {
            // The type limits the count (an integer already at its number of values): refuse.
            SetPositionsCount(count);
            m_fineMode = false;
        }
    }
    else
    {
        ApplyPositionsCount((count - 1) / ratio + 1);
    }
}

void CParamControl::SetFineRatio(int ratio)
{
    if (ratio <= 0)
        ratio = 1;
    if (ratio == m_fineRatio)
        return;
    if (m_fineMode)
    {
        SetFineMode(false);
        m_fineRatio = ratio;
        SetFineMode(true);
    }
    else
    {
        m_fineRatio = ratio;
    }
}

} // namespace Velto::DataModel::Controls
