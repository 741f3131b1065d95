/*
 * Changes the flag before notifying, so listeners already read the new state from IsCapturing.
 */
#include "datamodel/Capture.h"

namespace Velto::Core
{

void CCapture::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_started.Notify();
}

void CCapture::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_ended.Notify();
}

} // namespace Velto::Core
