/*
 * Builds a skin model from its file and lets one model use the objects of another. The bulk
 * sharing calls walk a snapshot of one of the source's dictionaries, filter by full name, then add
 * either the source's own entry or a proxy made for it. The names added can go into a record kept
 * by the caller, which later drives the unsharing or the following of removals. No state is held
 * here between calls: it lives in the two models and in that record.
 */
#include "appengine/model/SkinLoading.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/model/SkinObjectProxies.h"
#include "appengine/parser/SkinParser.h"

#include <memory>

namespace Velto::AppEngine
{

namespace
{

// The name must not be null, since both returns build a string from it.
std::string FullName(const ISkinModel& source, const char* name)
{
    const char* model = source.GetName();
    if (model == nullptr || *model == '\0')
        return name;
    return std::string(model) + "." + name;
}

// Copies the names and collects the object pointers before the first visit, so a visitor may add
// or remove entries without disturbing the iteration. The pointers are not owned.
template <class Visit>
void ForEachConstEntry(const IConstSkinDynamicObjectsDictionary& dictionary, Visit visit)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.GetNames());
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(dictionary.GetObjects());
    std::vector<std::pair<std::string, Runtime::IDynamicObject*>> entries;
    // Names and objects are paired by position, so both iterators must run in the same order.
    for (names->GoToFirst(), objects->GoToFirst(); !names->IsEnd() && !objects->IsEnd();
         names->GoToNext(), objects->GoToNext())
        entries.emplace_back(names->GetValue(), &objects->GetValue());
    for (auto& [name, object] : entries)
        visit(name.c_str(), object);
}

// A refused addition does not stop the walk: if the second of three entries fails, the first and
// third are still added and recorded, and the result is false.
bool ShareByReference(ISkinModel& target, ISkinModel& source, ISkinDynamicObjectsDictionary& from,
                      const ISkinModelExposure* filter, CSharedObjectNames* added)
{
    bool result = true;
    ForEachConstEntry(from,
                      [&](const char* name, Runtime::IDynamicObject* entry)
                      {
                          const std::string full = FullName(source, name);
                          if (filter != nullptr && !filter->Contains(full.c_str()))
                              return;
                          const bool ok = target.GetObjects().AddObject(full.c_str(), entry, false);
                          if (ok && added != nullptr)
                              added->push_back(full);
                          result = ok && result;
                      });
    return result;
}

} // namespace

bool LoadSkinModel(const char* skinFilePath, ISkinModel& model, Core::IMessageLog* log)
{
    CSkinParser parser(log);
    bool result = false;
    {
        // The factory holds a pointer to the parser, so it is confined to a scope that ends while
        // the parser still exists.
        CSkinModelFactory factory(log, &parser, &model, nullptr);
        result = factory.PreParseAndParseFile(skinFilePath, true);
    }
    return result;
}

bool ShareExposedObjectsThroughProxies(ISkinModel& target, ISkinModel& source,
                                       const ISkinModelExposure* filter, CSharedObjectNames* added)
{
    bool result = true;
    ForEachConstEntry(source.GetExposedObjects(),
                      [&](const char* name, Runtime::IDynamicObject* entry)
                      {
                          const std::string full = FullName(source, name);
                          if (filter != nullptr && !filter->Contains(full.c_str()))
                              return;
                          // Above zero counts as added, zero as failed, below zero as skipped.
                          // Outcomes 1, -1, 1 give two recorded names and true; 1, -1, 0 give one
                          // name and false.
                          int outcome = AddProxyOf(*entry, full.c_str(), target, source, filter);
                          if (outcome < 0)
                              return; // none of the shareable kinds
                          if (outcome > 0 && added != nullptr)
                              added->push_back(full);
                          result = outcome > 0 && result;
                      });
    return result;
}

bool ShareExposedObjectsByReference(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* filter,
                                    CSharedObjectNames* added)
{
    return ShareByReference(target, source, source.GetExposedObjects(), filter, added);
}

bool ShareAllObjectsByReference(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* filter,
                                CSharedObjectNames* added)
{
    return ShareByReference(target, source, source.GetObjects(), filter, added);
}

// The full names are computed again from the source's present name, so it must be the one used
// when sharing. Objects shared through proxies stay, because the target's entry is then the proxy;
// they need the recorded names.
void UnshareObjects(ISkinModel& target, ISkinModel& source)
{
    ForEachConstEntry(source.GetObjects(),
                      [&](const char* name, Runtime::IDynamicObject* entry)
                      {
                          const std::string full = FullName(source, name);
                          if (target.GetObjects().FindObject(full.c_str()) == entry)
                              target.RemoveObject(full.c_str());
                      });
}

// Goes by name alone, without comparing objects.
void UnshareObjects(ISkinModel& target, const CSharedObjectNames& added)
{
    for (const std::string& name : added)
        target.RemoveObject(name.c_str());
}

namespace
{

// The name is captured by value because the callback outlives this call. The object is compared
// again when it runs, as the name may stand for another object by then.
void FollowRemoval(ISkinModel& target, ISkinModel& source, const std::string& name, Runtime::IDynamicObject* object)
{
    target.AddBinding(source.GetObjects(), object, nullptr,
                      [&target, name, object]
                      {
                          if (target.GetObjects().FindObject(name.c_str()) == object)
                              target.RemoveObject(name.c_str());
                      });
}

} // namespace

// Meant for records of sharing by reference, where the entry found in the target is also the
// source's. Names the target no longer holds are skipped.
void FollowSourceRemovals(ISkinModel& target, ISkinModel& source, const CSharedObjectNames& added)
{
    for (const std::string& name : added)
        if (Runtime::IDynamicObject* object = target.GetObjects().FindObject(name.c_str()))
            FollowRemoval(target, source, name, object);
}

bool ShareAddedObject(ISkinModel& target, ISkinModel& source, const char* name, Runtime::IDynamicObject* object,
                      const ISkinModelExposure* filter)
{
    if (name == nullptr || object == nullptr)
        return false;
    const std::string full = FullName(source, name);
    // Unlike in the bulk calls, a filtered name gives false here, so false does not always mean a
    // failure.
    if ((filter != nullptr && !filter->Contains(full.c_str())) || target.GetObjects().FindObject(full.c_str()) != nullptr)
        return false;
    if (!target.GetObjects().AddObject(full.c_str(), object, false))
        return false;
    // Where the target's scripts find it, as its load put the objects it exposes.
    if (target.GetExposedIds().Contains(full.c_str()))
        target.AddExposedObject(full.c_str(), object);
    // Reached only once the object is in the target, so a refused one leaves no binding behind.
    FollowRemoval(target, source, full, object);
    return true;
}

} // namespace Velto::AppEngine
