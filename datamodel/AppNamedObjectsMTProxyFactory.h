#pragma once

// Model strings by name for code that runs on another thread than the model: each GetObject wraps
// the named string of the model's dictionary in a new multi-thread proxy that the caller owns and
// deletes. Only texts are handed out: a writable proxy for the type id of ICaptureString, a
// read-only one for that of IConstCaptureString, null for anything else (also for a name no object
// bears, or an object without the interface). Type ids compare as exact texts.
//
// The plug-in GUI makes one over its skin model's dictionary and thread invoker, with no notify
// invoker: its proxies then refresh from the model whenever they are read.
//
// Threads: no lock; the lookup runs on the calling thread.

#include "datamodel/NamedObjectsFactory.h"

namespace Velto::Runtime
{
class IConstDynamicObjectsDictionary;
}

namespace Velto::System
{
class IThreadInvoker;
}

namespace Velto::DataModel
{

class CAppNamedObjectsMTProxyFactory : public virtual Runtime::INamedObjectsFactory
{
public:
    // The dictionary and both invokers are borrowed. `modelInvoker` runs the model's objects;
    // `notifyInvoker` (may be null: pull mode) is the thread the proxies notify on.
    CAppNamedObjectsMTProxyFactory(const Runtime::IConstDynamicObjectsDictionary& objects,
                                   System::IThreadInvoker* modelInvoker,
                                   System::IThreadInvoker* notifyInvoker);

    void* GetObject(const char* name, const char* typeId) override;

private:
    const Runtime::IConstDynamicObjectsDictionary* m_objects;
    System::IThreadInvoker* m_modelInvoker;
    System::IThreadInvoker* m_notifyInvoker;
};

} // namespace Velto::DataModel
