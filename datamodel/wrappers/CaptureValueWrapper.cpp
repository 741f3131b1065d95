/*
 * Relays an owner's value and gesture events into the wrapper's own events and tracks whether a
 * gesture is running. The constructor attaches a listener to each owner event that is given, and
 * Disconnect or the destructor detaches them. Gesture state changes either through the owner's
 * events or through SetCapturing.
 */
#include "datamodel/wrappers/CaptureValueWrapper.h"

namespace Velto::DataModel::WrapperDetail
{

CWrapperEvents::CWrapperEvents(Core::IEventProvider* ownerValueChanged, Core::IEventProvider* ownerCaptureStarted,
                               Core::IEventProvider* ownerCaptureEnded)
    : m_ownerCaptureStarted(ownerCaptureStarted), m_ownerCaptureEnded(ownerCaptureEnded),
      m_ownerValueChanged(ownerValueChanged)
{
    if (m_ownerCaptureStarted != nullptr)
        m_ownerCaptureStarted->AddListener(m_captureStartedListener);
    if (m_ownerCaptureEnded != nullptr)
        m_ownerCaptureEnded->AddListener(m_captureEndedListener);
    if (m_ownerValueChanged != nullptr)
        m_ownerValueChanged->AddListener(m_valueChangedListener);
}

CWrapperEvents::~CWrapperEvents()
{
    DetachFromOwner();
}

void CWrapperEvents::Disconnect()
{
    DetachFromOwner();
    // Forgetting the pointers keeps the destructor from touching the owner's events, which may be
    // gone by then.
    m_ownerCaptureStarted = nullptr;
    m_ownerCaptureEnded = nullptr;
    m_ownerValueChanged = nullptr;
    // Reset silently: listeners get no capture-ended event for a gesture cut off here.
    m_capturing = false;
}

void CWrapperEvents::NotifyValueChanged() const
{
    m_valueChanged.Notify();
}

void CWrapperEvents::SetCapturing(bool capturing)
{
    // Repeated calls with the same state notify nobody.
    if (m_capturing == capturing)
        return;
    m_capturing = capturing;
    (capturing ? m_captureStarted : m_captureEnded).Notify();
}

void CWrapperEvents::DetachFromOwner()
{
    if (m_ownerCaptureStarted != nullptr)
        m_ownerCaptureStarted->DetachListener(&m_captureStartedListener);
    if (m_ownerCaptureEnded != nullptr)
        m_ownerCaptureEnded->DetachListener(&m_captureEndedListener);
    if (m_ownerValueChanged != nullptr)
        m_ownerValueChanged->DetachListener(&m_valueChangedListener);
}

void CWrapperEvents::OnOwnerValueChanged()
{
    m_valueChanged.Notify();
}

void CWrapperEvents::OnOwnerCaptureStarted()
{
    // Set before notifying, so a listener that asks IsCapturing sees the new state. Unlike
    // SetCapturing, each owner event is passed on even if the state stays the same.
    m_capturing = true;
    m_captureStarted.Notify();
}

void CWrapperEvents::OnOwnerCaptureEnded()
{
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::WrapperDetail
