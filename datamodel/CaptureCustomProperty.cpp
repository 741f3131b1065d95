/*
 * Holds a property value, replaces it with clones and notifies start or end only when the
 * capturing flag really changes.
 */
#include "datamodel/CaptureCustomProperty.h"

namespace Velto::DataModel::Objects
{

CConstCaptureCustomProperty::CConstCaptureCustomProperty(const IDynamicPropertyValue* value,
                                                         std::int32_t owned)
{
    // GetValue dereferences m_value unchecked, so a null argument is replaced by an empty value.
    if (value)
        m_value.Set(value, owned);
    else
        m_value.Set(new CEmptyDynamicPropertyValue(), Core::kOwned);
}

CCaptureCustomProperty::CCaptureCustomProperty() : CConstCaptureCustomProperty(nullptr, Core::kOwned) {}

void CCaptureCustomProperty::SetValue(const IDynamicPropertyValue& value)
{
    // The clone is stored before the notification, so listeners calling GetValue read the new
    // value.
    m_value.Set(value.Clone(), Core::kOwned);
    m_valueChanged.Notify();
}

void CCaptureCustomProperty::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CCaptureCustomProperty::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

} // namespace Velto::DataModel::Objects
