#pragma once

// Operations around whole skin models: loading a model file in one call, and sharing the objects
// of one model with another under the source model's name ("dsp.gain"; the plain name when the
// source has none).
//
// Through proxies, a model uses objects that live on another thread (each shared object is
// wrapped in a multi-thread proxy owned by the target). By reference, models on the same thread
// share the objects themselves; the source must outlive the target's use of them.
//
// A sharing operation can record the names it added; unsharing with that record removes exactly
// those, and nothing the target held of its own.
//
// Threads: the target model's thread.

#include <string>
#include <vector>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::Runtime
{
class IDynamicObject;
}

namespace Velto::AppEngine
{

class ISkinModel;
class ISkinModelExposure;

// The names a sharing operation added to its target.
using CSharedObjectNames = std::vector<std::string>;

// Pre-parse and build passes of a file whose root element is MODEL; true when both succeeded.
// The model keeps what was created either way.
bool LoadSkinModel(const char* skinFilePath, ISkinModel& model, Core::IMessageLog* log);

// True when every addition attempted succeeded (also when there was nothing to add). A filter
// (usually the target's referenced identifiers) skips the full names it does not contain.
bool ShareExposedObjectsThroughProxies(ISkinModel& target, ISkinModel& source,
                                       const ISkinModelExposure* filter, CSharedObjectNames* added = nullptr);
bool ShareExposedObjectsByReference(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* filter,
                                    CSharedObjectNames* added = nullptr);
bool ShareAllObjectsByReference(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* filter,
                                CSharedObjectNames* added = nullptr);

// Removes from the target the full name of every object of the source that the target holds by
// reference (the very same entry): an object of the target's own under that name stays.
void UnshareObjects(ISkinModel& target, ISkinModel& source);
// Removes exactly the recorded names.
void UnshareObjects(ISkinModel& target, const CSharedObjectNames& added);
// From now until the target's objects are disconnected, a recorded name whose object leaves the
// source (an object of a collection item that goes) leaves the target as well, while the object
// still exists: nothing of the target (a binding, a script's proxy) keeps hold of it.
void FollowSourceRemovals(ISkinModel& target, ISkinModel& source, const CSharedObjectNames& added);
// One object the source gained (under its own name) shared with the target as the sharing by
// reference does, its removal followed: a nested skin sees the object of a collection item built
// again under the name it refers to. False when the filter skips it or the target holds the name.
bool ShareAddedObject(ISkinModel& target, ISkinModel& source, const char* name, Runtime::IDynamicObject* object,
                      const ISkinModelExposure* filter);

} // namespace Velto::AppEngine
