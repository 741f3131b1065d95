#include "datamodel/CaptureSurface.h"

#include "math/LibraryFunction.h"

namespace Velto::DataModel::Objects
{

CConstCaptureSurface::CConstCaptureSurface(const Math::IBinaryFunction* function, std::int32_t owned)
{
    if (function)
        m_function.Set(function, owned);
    else
        m_function.Set(Math::GetAverageBinaryFunction()->Clone(), Core::kOwned);
}

CCaptureSurface::CCaptureSurface() : CConstCaptureSurface(nullptr, Core::kOwned) {}

void CCaptureSurface::SetValue(const Math::IBinaryFunction& function)
{
    m_function.Set(function.Clone(), Core::kOwned);
    m_valueChanged.Notify();
}

void CCaptureSurface::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureSurface::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
