/*
 * Keeps a text and a gesture flag and raises events only on real transitions. Gestures do not
 * nest: after two starts, one stop ends the capture.
 */
#include "datamodel/CaptureString.h"

#include <cstring>

namespace Velto::DataModel::Objects
{

CConstCaptureString::CConstCaptureString(const char* text) : m_value(text) {}

CCaptureString::CCaptureString() : CConstCaptureString(nullptr) {}

void CCaptureString::SetValue(const char* text)
{
    if (std::strcmp(m_value.GetString(), text ? text : "") == 0)
        return;
    // Stored before the notification, so listeners that call GetValue read the new text.
    StoreValue(text);
    m_valueChanged.Notify();
}

void CCaptureString::StoreValue(const char* text)
{
    m_value.Assign(text, true);
}

void CCaptureString::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureString::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
