/*
 * Stores a text and a gesture flag, each changed before its event fires so that listeners read the
 * new state. Repeated starts or stops are silent.
 */
#include "datamodel/CaptureText.h"

namespace Velto::DataModel
{

CCaptureText::CCaptureText(const char* text) : m_text(text) {}

void CCaptureText::SetValue(const char* text)
{
    m_text.Assign(text, true);
    m_valueChanged.Notify();
}

void CCaptureText::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureText::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel
