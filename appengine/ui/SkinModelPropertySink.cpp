/*
 * Passes published value wrappers on to the skin model. Publishers ask IsExposed first and then
 * call the Add method for the wrapper's kind; each sends the model's answer through Accepted, so a
 * single refusal stays visible in AllAccepted even when later wrappers are taken.
 */
#include "appengine/ui/SkinModelPropertySink.h"

#include "appengine/model/SkinModel.h"

namespace Velto::AppEngine
{

bool CSkinModelPropertySink::IsExposed(const char* name) const
{
    // A null name is never exposed.
    return name != nullptr && m_model.GetReferencedIds().Contains(name);
}

bool CSkinModelPropertySink::AddParam(const char* name, Param* wrapper)
{
    return Accepted(m_model.AddWrappedParam(name, wrapper, &m_model.GetReferencedIds(), Core::kOwned));
}

bool CSkinModelPropertySink::AddConstParam(const char* name, ConstParam* wrapper)
{
    return Accepted(m_model.AddWrappedConstParam(name, wrapper, &m_model.GetReferencedIds(), Core::kOwned));
}

bool CSkinModelPropertySink::AddString(const char* name, String* wrapper)
{
    return Accepted(m_model.AddWrappedString(name, wrapper, &m_model.GetReferencedIds(), Core::kOwned));
}

bool CSkinModelPropertySink::AddConstString(const char* name, ConstString* wrapper)
{
    return Accepted(m_model.AddWrappedConstString(name, wrapper, &m_model.GetReferencedIds(), Core::kOwned));
}

} // namespace Velto::AppEngine
