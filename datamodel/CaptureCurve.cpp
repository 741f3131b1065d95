#include "datamodel/CaptureCurve.h"

#include "math/LibraryFunction.h"

namespace Velto::DataModel::Objects
{

CConstCaptureCurve::CConstCaptureCurve(const Math::IFunction* function, std::int32_t owned)
{
    if (function)
        m_function.Set(function, owned);
    else
        m_function.Set(Math::GetIdentityFunction()->Clone(), Core::kOwned);
}

CCaptureCurve::CCaptureCurve() : CConstCaptureCurve(nullptr, Core::kOwned) {}

void CCaptureCurve::SetValue(const Math::IFunction& function)
{
    m_function.Set(function.Clone(), Core::kOwned);
    m_valueChanged.Notify();
}

void CCaptureCurve::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureCurve::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
