/*
 * Links an element's value to the skin model through two functions. Reads go to the getter, writes
 * pass Convert before the setter, and change notices come from the owner's event through m_relay
 * or, without one, from SetValue. PublishParam builds such a wrapper only for a name the skin
 * refers to.
 */
#include "appengine/ui/PublishedParam.h"

#include "appengine/model/SkinModel.h"

#include <cmath>
#include <string>

namespace Velto::AppEngine
{

CPublishedParam::CPublishedParam(const DataModel::SPropertyDescription& row, const char* publishedName,
                                 Getter getter, Setter setter, Core::IEventProvider* changed)
    : m_getter(std::move(getter)), m_setter(std::move(setter)), m_ownerChanged(changed)
{
    // The getter already runs here, so the owner must be ready to answer. It is called through
    // m_getter because the parameter has been moved from.
    DataModel::DescribeParam(m_info, row, publishedName, m_getter ? m_getter() : 0.0);
    if (m_ownerChanged != nullptr)
        m_ownerChanged->AddListener(m_relay);
}

CPublishedParam::~CPublishedParam()
{
    // m_relay is a member, so it must leave the owner's event before it is destroyed. A second
    // Disconnect does nothing.
    Disconnect();
}

double CPublishedParam::GetValue() const
{
    return m_getter ? m_getter() : m_info.GetDefault();
}

double CPublishedParam::Convert(const DataModel::Objects::IConstParamInfo& info, double value)
{
    // Must come first: fmax ignores NaN, so an integer would become its minimum, and a boolean
    // would become 1 because NaN != 0 holds.
    if (std::isnan(value))
        return info.GetDefault();
    switch (info.GetType())
    {
    case DataModel::Objects::kParamTypeBoolean:
        return value != 0.0 ? 1.0 : 0.0;
    case DataModel::Objects::kParamTypeInteger:
    {
        // The range may be given in reverse. With 10 and 0 as its ends, 12.7 becomes 10 and 3.9
        // becomes 3.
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
    // With an owner's event the notice arrives through m_relay; notifying here as well would
    // report one change twice.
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

bool PublishParam(ISkinModel& model, const char* id, const DataModel::SPropertyDescription& row,
                  CPublishedParam::Getter getter, CPublishedParam::Setter setter, Core::IEventProvider* changed)
{
    const std::string name = DataModel::MakePublishedName(id, row.property);
    CSkinModelExposure& references = model.GetReferencedIds();
    if (name.empty() || !references.Contains(name.c_str()))
        return true;
    auto* wrapper = new CPublishedParam(row, name.c_str(), std::move(getter), std::move(setter), changed);
    if (wrapper->IsWritable())
        return model.AddWrappedParam(name.c_str(), wrapper, &references, Core::kOwned);
    return model.AddWrappedConstParam(name.c_str(), wrapper, &references, Core::kOwned);
}

} // namespace Velto::AppEngine
