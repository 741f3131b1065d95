/*
 * Keeps a text in step with a parameter: value, description and converter changes all end in
 * Update, which rebuilds the text and notifies only when it differs. The control adds the way
 * back, from typed text through the converter and a clamp to the parameter, and then relies on the
 * same Update to restore the displayed value.
 */
#include "gui/widgets/ParamTextViewer.h"

#include "datamodel/CaptureParam.h"
#include "datamodel/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::Controls
{

CBaseParamTextViewer::CBaseParamTextViewer(const IConstCaptureParam& object)
    : m_converter("%.1f", false, "{text_value} {unit}")
{
    SetCapturedObject(object);
    // Whole-number kinds print "{value}" without decimals. Chosen once: rebinding keeps it.
    const std::int32_t type = object.GetInfo().GetType();
    if (type == Objects::kParamTypeBoolean || type == Objects::kParamTypeInteger ||
        type == Objects::kParamTypeTrigger)
        m_converter.SetValueFormat("%.0f");
    // Attached after the format is chosen, so that choice triggers no update; the explicit Update
    // below rebuilds the text with it.
    m_converter.GetEventProvider().AddListener(m_converterListener);
    Update();
}

CBaseParamTextViewer::~CBaseParamTextViewer()
{
    m_converter.GetEventProvider().DetachListener(&m_converterListener);
    DetachObjectListeners();
}

void CBaseParamTextViewer::AttachObjectListeners()
{
    m_object->GetValueChangedEvent().AddListener(m_valueListener);
    m_object->GetCaptureStartedEvent().AddListener(m_captureStartedListener);
    m_object->GetCaptureEndedEvent().AddListener(m_captureEndedListener);
    m_object->GetInfo().GetEventProvider().AddListener(m_descriptionListener);
}

void CBaseParamTextViewer::DetachObjectListeners()
{
    // Nothing is bound yet on the first call, which comes from the constructor.
    if (m_object == nullptr)
        return;
    m_object->GetValueChangedEvent().DetachListener(&m_valueListener);
    m_object->GetCaptureStartedEvent().DetachListener(&m_captureStartedListener);
    m_object->GetCaptureEndedEvent().DetachListener(&m_captureEndedListener);
    m_object->GetInfo().GetEventProvider().DetachListener(&m_descriptionListener);
}

void CBaseParamTextViewer::SetCapturedObject(const IConstCaptureParam& object)
{
    // Detaching works through m_object, so it must come before the pointer moves, or the old
    // parameter would keep calling this viewer.
    DetachObjectListeners();
    m_object = &object;
    AttachObjectListeners();
    m_converter.SetParamInfo(object.GetInfo());
    Update();
}

void CBaseParamTextViewer::OnDescriptionChanged()
{
    m_converter.SetParamInfo(m_object->GetInfo());
    Update();
}

void CBaseParamTextViewer::Update()
{
    char* text = nullptr;
    m_converter.ValueToText(m_object->GetValue(), text);
    Core::CCharString next(text, true);
    if (next == m_text)
        return;
    m_text = std::move(next);
    m_textChanged.Notify();
}

CParamTextControl::CParamTextControl(ICaptureParam& object)
    : CBaseParamTextViewer(object), m_controlled(&object)
{
}

void CParamTextControl::Connect(ICaptureParam& object)
{
    // Set before the rebinding, whose update may notify: a listener that writes back then already
    // reaches the new parameter.
    m_controlled = &object;
    SetCapturedObject(object);
}

void CParamTextControl::SetValue(const char* text)
{
    // Holding the typed text makes the final Update see a difference even if the value stays put:
    // at a maximum of 10, typing "12" writes 10 again, yet listeners are told to replace "12".
    m_text = text;
    double value = 0.0;
    // NaN compares false with both limits, so a clamp cannot be trusted to stop it.
    if (GetConverter().TextToValue(text, value) && !std::isnan(value))
    {
        const Objects::IConstParamInfo& info = m_controlled->GetInfo();
        m_controlled->SetValue(Objects::ClampParamValue(value, info.GetMin(), info.GetMax()));
    }
    m_textChanged.Notify();
    Update();
}

} // namespace Velto::DataModel::Controls
