/*
 * Finds an object by name, asks it for the interface of the requested type id and wraps that in a
 * new proxy given both invokers; a failed step returns null before a proxy is allocated.
 */
#include "datamodel/AppNamedObjectsMTProxyFactory.h"

#include "core/DynamicObject.h"
#include "core/DynamicObjectsDictionary.h"
#include "datamodel/CaptureObjectMTProxy.h"

#include <cstring>

namespace Velto::DataModel
{

CAppNamedObjectsMTProxyFactory::CAppNamedObjectsMTProxyFactory(
    const Runtime::IConstDynamicObjectsDictionary& objects, System::IThreadInvoker* modelInvoker,
    System::IThreadInvoker* notifyInvoker)
    : m_objects(&objects), m_modelInvoker(modelInvoker), m_notifyInvoker(notifyInvoker)
{
}

void* CAppNamedObjectsMTProxyFactory::GetObject(const char* name, const char* typeId)
{
    if (name == nullptr || typeId == nullptr)
        return nullptr;
    Runtime::IDynamicObject* object = m_objects->FindObject(name);
    if (object == nullptr)
        return nullptr;
    if (std::strcmp(typeId, Runtime::TTypeInfo<ICaptureString>::TypeId) == 0)
    {
        auto* source = static_cast<ICaptureString*>(object->GetInterface(typeId));
        if (source == nullptr)
            return nullptr;
        // The result travels as void*, so it is first cast to the interface the caller asked for:
        // a base subobject's address may differ from the proxy's own. The proxy takes the notify
        // invoker before the model invoker, the reverse of this factory's constructor.
        return static_cast<ICaptureString*>(new CStringMTProxy(source, m_notifyInvoker, m_modelInvoker));
    }
    if (std::strcmp(typeId, Runtime::TTypeInfo<IConstCaptureString>::TypeId) == 0)
    {
        auto* source = static_cast<const IConstCaptureString*>(object->GetInterface(typeId));
        if (source == nullptr)
            return nullptr;
        return static_cast<IConstCaptureString*>(
            new CConstStringMTProxy(source, m_notifyInvoker, m_modelInvoker));
    }
    return nullptr;
}

} // namespace Velto::DataModel
