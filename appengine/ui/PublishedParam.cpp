#include "appengine/ui/PublishedParam.h"

#include "appengine/model/SkinModel.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"

#include <cmath>
#include <string>

namespace Velto::AppEngine
{

using DataModel::Objects::CParamInfo;

CPublishedParam::CPublishedParam(const CPublishedParamSpec& spec, Getter getter, Setter setter,
                                 Core::IEventProvider* changed)
    : m_info(DataModel::Objects::kParamTypeReal, 0.0, 0.0, 0.0), m_getter(std::move(getter)), m_setter(std::move(setter)),
      m_ownerChanged(changed)
{
    m_info.SetName(spec.name);
    m_info.SetMin(spec.min);
    m_info.SetMax(spec.max);
    if (spec.enumTexts != nullptr)
        m_info.SetValueToText(new DataModel::Objects::CEnumToText(spec.enumTexts), true);
    else if (spec.format != nullptr)
        m_info.SetValueToText(new DataModel::Objects::CParamValueToText(spec.format, false, "{value}"), true);
    m_info.SetDefault(m_getter ? m_getter() : 0.0);
    m_info.SetType(spec.type);
    if (m_ownerChanged != nullptr)
        m_ownerChanged->AddListener(m_relay);
}

CPublishedParam::~CPublishedParam()
{
    Disconnect();
}

double CPublishedParam::GetValue() const
{
    return m_getter ? m_getter() : m_info.GetDefault();
}

double CPublishedParam::Convert(const DataModel::Objects::IConstParamInfo& info, double value)
{
    if (std::isnan(value))
        return info.GetDefault();
    switch (info.GetType())
    {
    case DataModel::Objects::kParamTypeBoolean:
        return value != 0.0 ? 1.0 : 0.0;
    case DataModel::Objects::kParamTypeInteger:
    {
        const double low = std::fmin(info.GetMin(), info.GetMax());
        const double high = std::fmax(info.GetMin(), info.GetMax());
        return std::trunc(std::fmin(std::fmax(value, low), high));
    }
    default:
        return value;
    }
}

void CPublishedParam::SetValue(double value)
{
    if (m_setter)
        m_setter(Convert(m_info, value));
    if (m_ownerChanged == nullptr)
        m_valueChanged.Notify();
}

void CPublishedParam::StartCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    m_captureStarted.Notify();
}

void CPublishedParam::StopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_captureEnded.Notify();
}

void CPublishedParam::Disconnect()
{
    if (m_ownerChanged != nullptr)
        m_ownerChanged->DetachListener(&m_relay);
    m_ownerChanged = nullptr;
    m_getter = nullptr;
    m_setter = nullptr;
}

bool PublishParam(ISkinModel& model, const char* id, const char* suffix, const CPublishedParamSpec& spec,
                  CPublishedParam::Getter getter, CPublishedParam::Setter setter, Core::IEventProvider* changed)
{
    if (id == nullptr || *id == '\0')
        return true;
    const std::string name = std::string(id) + "." + suffix;
    CSkinModelExposure& references = model.GetReferencedIds();
    if (!references.Contains(name.c_str()))
        return true;
    auto* wrapper = new CPublishedParam(spec, std::move(getter), std::move(setter), changed);
    if (wrapper->IsWritable())
        return model.AddWrappedParam(name.c_str(), wrapper, &references, Core::kOwned);
    return model.AddWrappedConstParam(name.c_str(), wrapper, &references, Core::kOwned);
}

} // namespace Velto::AppEngine
