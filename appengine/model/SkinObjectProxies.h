#pragma once

// Sharing one object of a skin model with a model on another thread: the object is wrapped in the
// data model's multi-thread proxy of its kind (datamodel/CaptureObjectMTProxy.h), made over the
// source model's thread invoker and notifying on the target model's (or read on demand when the
// target has none), and registered in the target, which owns it.
//
// Threads: the target model's thread. Making the proxy waits for the source model's thread to
// attach it; the source must outlive the proxy.

namespace Velto::Runtime
{
class IDynamicObject;
}

namespace Velto::AppEngine
{

class ISkinModel;
class ISkinModelExposure;

// Wraps the object of a model entry in the proxy of the first shareable kind it offers (surface,
// curve, custom property, parameter, text; writable before read-only) and adds it to the target
// under the name. Answers 1 when added, 0 when the target refused it, -1 when the object is of no
// shareable kind.
int AddProxyOf(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
               const ISkinModelExposure* filter);

} // namespace Velto::AppEngine
