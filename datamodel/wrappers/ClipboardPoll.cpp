/*
 * Each poll compares the clipboard's change count with the last one seen; only a difference, or
 * the first look after connecting, runs the paste test and writes the parameter.
 */
#include "datamodel/wrappers/ClipboardPoll.h"

#include <utility>

namespace Velto::DataModel
{

CClipboardPoll::CClipboardPoll(System::IClipboard& clipboard, System::ITimerProvider& timers, CanPaste canPaste)
    : m_clipboard(clipboard), m_timers(timers), m_canPaste(std::move(canPaste))
{
}

CClipboardPoll::~CClipboardPoll()
{
    Disconnect();
}

void CClipboardPoll::Connect(ICaptureParam* enabled)
{
    // Removes the timer of an earlier connection, so the one poll command is not added twice.
    Disconnect();
    if (enabled == nullptr)
        return;
    m_enabled = enabled;
    // Makes the Poll below write to the new parameter even when the count still equals
    // m_changeCount.
    m_seen = false;
    m_timers.AddTimer(kPeriod, &m_pollCommand);
    Poll();
}

void CClipboardPoll::Disconnect()
{
    if (m_enabled == nullptr)
        return;
    m_timers.RemoveTimer(&m_pollCommand, false);
    m_enabled = nullptr;
}

void CClipboardPoll::Poll()
{
    if (m_enabled == nullptr)
        return;
    const int count = m_clipboard.GetChangeCount();
    if (m_seen && count == m_changeCount)
        return;
    // Stored before the write, so a listener that calls Poll again from SetValue finds the count
    // unchanged and returns.
    m_seen = true;
    m_changeCount = count;
    const double value = m_canPaste && m_canPaste(m_clipboard) ? 1.0 : 0.0;
    // A listener may disconnect the poll while it writes; the parameter itself stays alive.
    ICaptureParam* enabled = m_enabled;
    // Read before StartCapture, so StopCapture ends only a gesture begun here.
    const bool ownGesture = !enabled->IsCapturing();
    if (ownGesture)
        enabled->StartCapture();
    enabled->SetValue(value);
    if (ownGesture)
        enabled->StopCapture();
}

} // namespace Velto::DataModel
