/*
 * Turns the source parameter's value into text through the converter and writes it into the target
 * string. A change of the source's description is first copied into the converter, whose own
 * change event then rewrites the target.
 */
#include "datamodel/CaptureParamToStringLink.h"

#include "core/CharString.h"

namespace Velto::DataModel::Objects
{

CCaptureParamToStringLink::CCaptureParamToStringLink(IConstCaptureParam* source, ICaptureString* target)
    : m_converter("%.1f", false, "{text_value} {unit}")
{
    m_converter.GetEventProvider().AddListener(&m_converterListener);
    // The ends are bound here, not by the base, so that this class's hooks run.
    SetSource(source);
    // The target comes second, so the converter already has the source's description when the
    // first text is written.
    SetTarget(target);
}

CCaptureParamToStringLink::~CCaptureParamToStringLink()
{
    m_converter.GetEventProvider().DetachListener(&m_converterListener);
    // The base destructor can no longer reach this class's BeforeSourceChange, so the description
    // listener is detached here.
    if (m_source)
        m_source->GetInfo().GetEventProvider().DetachListener(&m_sourceInfoListener);
}

void CCaptureParamToStringLink::Update()
{
    if (!m_source || !m_target)
        return;
    char* text = nullptr;
    m_converter.ValueToText(m_source->GetValue(), text);
    Core::CCharString value;
    value.Adopt(text);
    m_target->SetValue(value.GetString());
}

void CCaptureParamToStringLink::BeforeSourceChange()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider().DetachListener(&m_sourceInfoListener);
}

void CCaptureParamToStringLink::AfterSourceChange()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider().AddListener(&m_sourceInfoListener);
    // Also called for a null source, which puts the converter back to a default description.
    OnSourceInfoChanged();
}

void CCaptureParamToStringLink::OnSourceInfoChanged()
{
    if (m_source)
        m_converter.SetParamInfo(m_source->GetInfo());
    else
        m_converter.SetParamInfo(CParamInfo());
}

void CCaptureParamToStringLink::OnConverterChanged()
{
    if (!m_triggerOnModify)
        Update();
}

} // namespace Velto::DataModel::Objects
