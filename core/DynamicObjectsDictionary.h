#pragma once

// The name table of a skin's model: every object that a skin declares or that the plug-in exposes
// to skins and scripts is entered under its identifier, and bindings, scripts and object groups
// find it there. Names are case-sensitive; null and empty names are refused.
//
// CDynamicObjectsDictionary owns the objects it is given ownership of, tells listeners of every
// addition and removal, and reports a taken identifier to its message log.
//
// Threads: not thread-safe; a dictionary belongs to the thread of its model.

#include "core/DynamicObject.h"
#include "core/EventProvider.h"
#include "core/Iterator.h"
#include "core/MessageLog.h"
#include "core/Ownership.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>

namespace Velto::Runtime
{

class IConstDynamicObjectsDictionary
{
public:
    // Null for an unknown or null name.
    virtual IDynamicObject* FindObject(const char* name) const = 0;
    // New iterators (the caller deletes them) over the objects and over the names, in the same
    // order (that of the hash map, not of insertion).
    virtual Velto::Containers::IIterator<IDynamicObject>* GetObjects() const = 0;
    virtual Velto::Containers::IConstIterator<IDynamicObject>* GetConstObjects() const = 0;
    virtual Velto::Containers::IConstValueIterator<const char*>* GetNames() const = 0;
    virtual ~IConstDynamicObjectsDictionary() = default;
};

class IDynamicObjectsDictionary : public virtual IConstDynamicObjectsDictionary
{
public:
    virtual void Clear() = 0;
    // With owned set the dictionary deletes the object when its entry goes, and also at once when
    // the object is refused.
    virtual bool AddObject(const char* name, IDynamicObject* object, bool owned) = 0;
    // Takes the entry out without deleting the object; `owned` receives the flag it had. Null (and
    // `owned` untouched) for an unknown name.
    virtual IDynamicObject* DetachObject(const char* name, bool& owned) = 0;
    virtual void RemoveObject(const char* name) = 0;
};

} // namespace Velto::Runtime

namespace Velto::AppEngine
{

class IConstSkinDynamicObjectsDictionary : public virtual Velto::Runtime::IConstDynamicObjectsDictionary
{
public:
    // The argument of the added and removed events.
    struct Entry
    {
        const char* name;
        Velto::Runtime::IDynamicObject* object;
    };
    using EntryEvent = Velto::Core::TArgEventProvider<Entry&>;

    // Answers the previous log. The log is not owned.
    virtual Velto::Core::IMessageLog* SetMessageLog(Velto::Core::IMessageLog* log) = 0;
    virtual Velto::Core::IMessageLog* GetMessageLog() const = 0;
    virtual EntryEvent& GetObjectAddedEventProvider() = 0;
    virtual EntryEvent& GetObjectRemovedEventProvider() = 0;
};

class ISkinDynamicObjectsDictionary : public virtual IConstSkinDynamicObjectsDictionary,
                                      public virtual Velto::Runtime::IDynamicObjectsDictionary
{
};

class CDynamicObjectsDictionary : public virtual ISkinDynamicObjectsDictionary
{
public:
    explicit CDynamicObjectsDictionary(Velto::Core::IMessageLog* log = nullptr);
    // Clears first, so listeners still attached hear of every object that goes.
    ~CDynamicObjectsDictionary() override;

    CDynamicObjectsDictionary(const CDynamicObjectsDictionary&) = delete;
    CDynamicObjectsDictionary& operator=(const CDynamicObjectsDictionary&) = delete;

    Velto::Runtime::IDynamicObject* FindObject(const char* name) const override;
    Velto::Containers::IIterator<Velto::Runtime::IDynamicObject>* GetObjects() const override;
    Velto::Containers::IConstIterator<Velto::Runtime::IDynamicObject>* GetConstObjects() const override;
    Velto::Containers::IConstValueIterator<const char*>* GetNames() const override;

    Velto::Core::IMessageLog* SetMessageLog(Velto::Core::IMessageLog* log) override;
    Velto::Core::IMessageLog* GetMessageLog() const override { return m_log; }
    EntryEvent& GetObjectAddedEventProvider() override { return m_added; }
    EntryEvent& GetObjectRemovedEventProvider() override { return m_removed; }

    void Clear() override;
    // A null object is refused like a null name.
    bool AddObject(const char* name, Velto::Runtime::IDynamicObject* object, bool owned) override;
    Velto::Runtime::IDynamicObject* DetachObject(const char* name, bool& owned) override;
    void RemoveObject(const char* name) override;

    std::size_t GetCount() const { return m_objects.size(); }

    using Holder = Velto::Core::TOwnership<Velto::Runtime::IDynamicObject>;
    using ObjectMap =
        boost::unordered_map<const char*, Holder*, Velto::CoreUtilities::CCharHash, Velto::CoreUtilities::CCharEquals>;

private:
    // Tells the removed listeners, then takes the entry out (found again, in case a listener
    // changed the dictionary) and answers its holder, or null when it is gone.
    Holder* Unlink(const char* name);

    ObjectMap m_objects; // keys are owned copies (array new)
    Velto::Core::IMessageLog* m_log;
    EntryEvent m_added;
    EntryEvent m_removed;
};

} // namespace Velto::AppEngine
