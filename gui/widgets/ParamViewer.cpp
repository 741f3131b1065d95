/*
 * Derives a position from a parameter's value through the viewer's own configuration. Value and
 * configuration events both lead to UpdatePosition, which notifies only on a real change, while
 * the parameter's capture events drive a separate mirror capture.
 */
#include "gui/widgets/ParamViewer.h"

#include "datamodel/ParamInfo.h"

namespace Velto::DataModel::Controls
{

CBaseParamViewer::CBaseParamViewer(const IConstCaptureParam& object) : CParamViewerConfig(object.GetInfo())
{
    GetChangedEvent().AddListener(m_configListener);
    SetCapturedObject(object);
}

CBaseParamViewer::~CBaseParamViewer()
{
    // The parameter is borrowed and may live on, so it must not keep pointers to these member
    // listeners.
    DetachObjectListeners();
    GetChangedEvent().DetachListener(&m_configListener);
}

void CBaseParamViewer::AttachObjectListeners()
{
    m_object->GetValueChangedEvent().AddListener(m_valueListener);
    m_object->GetCaptureStartedEvent().AddListener(m_captureStartedListener);
    m_object->GetCaptureEndedEvent().AddListener(m_captureEndedListener);
}

void CBaseParamViewer::DetachObjectListeners()
{
    if (m_object == nullptr)
        return;
    m_object->GetValueChangedEvent().DetachListener(&m_valueListener);
    m_object->GetCaptureStartedEvent().DetachListener(&m_captureStartedListener);
    m_object->GetCaptureEndedEvent().DetachListener(&m_captureEndedListener);
}

void CBaseParamViewer::SetCapturedObject(const IConstCaptureParam& object)
{
    DetachObjectListeners();
    // Moved before SetParamInfo, so an update fired by the configuration already reads the new
    // parameter.
    m_object = &object;
    AttachObjectListeners();
    SetParamInfo(object.GetInfo());
    UpdatePosition();
}

void CBaseParamViewer::UpdatePosition()
{
    // Runs from the configuration's own events during construction, before a parameter is bound.
    if (m_object == nullptr)
        return;
    const double position = ValueToPosition(m_object->GetValue(), true);
    if (position == m_position)
        return;
    // Stored before notifying, so listeners that call GetPosition read the new position.
    m_position = position;
    m_positionChanged.Notify();
}

// The configuration is a virtual base, so this most derived class must initialise it; the base
// viewer's own initialiser for it is skipped here.
CParamViewer::CParamViewer(const IConstCaptureParam& object)
    : CParamViewerConfig(object.GetInfo()), CBaseParamViewer(object)
{
}

} // namespace Velto::DataModel::Controls
