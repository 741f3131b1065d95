#include "datamodel/CaptureParam.h"

namespace Velto::DataModel::Objects
{

double ClampParamValue(double value, double min, double max)
{
    const double low = value < min ? min : value; // NaN on either side keeps value
    return low < max ? low : max;                 // NaN on either side gives max
}

CCaptureParam::CCaptureParam()
{
    m_info.GetEventProvider().AddListener(&m_infoListener);
}

CCaptureParam::CCaptureParam(const CCaptureParam& other) : m_info(other.m_info), m_value(other.m_value)
{
    m_info.GetEventProvider().AddListener(&m_infoListener);
}

CCaptureParam::~CCaptureParam()
{
    m_info.GetEventProvider().DetachListener(&m_infoListener);
}

void CCaptureParam::SetValue(double value)
{
    const double clamped = ClampParamValue(value, m_info.GetMin(), m_info.GetMax());
    // Empty events are skipped without a call: SetValue is the hottest path of the model.
    if (clamped < m_value || clamped > m_value)
    {
        m_value = clamped;
        if (m_valueChanged.HasListeners())
            m_valueChanged.Notify();
    }
    if (m_valueSet.HasListeners())
        m_valueSet.Notify();
}

void CCaptureParam::OnInfoChanged()
{
    const double min = m_info.GetMin();
    const double max = m_info.GetMax();
    double clamped = m_value > min ? m_value : min; // NaN on either side gives min
    clamped = clamped < max ? clamped : max;
    if (clamped < m_value || clamped > m_value)
    {
        m_value = clamped;
        m_valueChanged.Notify();
    }
}

void CCaptureParam::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureParam::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
