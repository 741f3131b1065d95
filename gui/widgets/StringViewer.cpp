/*
 * Binds a borrowed string object to a widget by moving one listener from object to object; the
 * constructor takes the same path as a later rebinding. The control keeps a second, writable
 * pointer to the same object and passes each gesture on to it after telling its own listeners.
 */
#include "gui/widgets/StringViewer.h"

#include "core/CharString.h"

namespace Velto::DataModel::Controls
{

CBaseStringViewer::CBaseStringViewer(const IConstCaptureString& object)
{
    SetCapturedObject(object);
}

CBaseStringViewer::~CBaseStringViewer()
{
    m_object->GetValueChangedEvent().DetachListener(&m_listener);
}

void CBaseStringViewer::SetCapturedObject(const IConstCaptureString& object)
{
    // A copy: the old object's text may go with it.
    Core::CCharString previous;
    // Null only during construction: previous then stays empty, so a first object with text
    // notifies.
    if (m_object != nullptr)
    {
        m_object->GetValueChangedEvent().DetachListener(&m_listener);
        previous = m_object->GetValue();
    }
    m_object = &object;
    m_object->GetValueChangedEvent().AddListener(m_listener);
    if (!(previous == m_object->GetValue()))
        m_valueChanged.Notify();
}

CStringControl::CStringControl(ICaptureString& object) : CBaseStringViewer(object), m_controlled(&object) {}

void CStringControl::StartCapture()
{
    // Repeated starts are dropped; the object sees one per gesture.
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
    m_controlled->StartCapture();
}

void CStringControl::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
    m_controlled->StopCapture();
}

void CStringControl::Connect(ICaptureString& object)
{
    m_controlled = &object;
    SetCapturedObject(object);
}

} // namespace Velto::DataModel::Controls
