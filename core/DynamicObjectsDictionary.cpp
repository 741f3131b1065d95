/*
 * Maps names to ownership holders and tells listeners about entries coming and going. AddObject
 * checks the name, stores its own copy of it and then notifies, while RemoveObject, DetachObject
 * and Clear go through Unlink, which notifies first and then takes the entry out. A listener may
 * change the map during a removal, so the entry is looked up again afterwards. The iterators
 * handed out read the live map, not a copy.
 */
#include "core/DynamicObjectsDictionary.h"

#include <cstring>
#include <string>

namespace Velto::AppEngine
{

using Velto::Runtime::IDynamicObject;

namespace
{

char* CopyText(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Walks the node list of the object map; `Project` picks what an entry shows.
template <class Base, class Value, class Project>
class TMapIterator : public Base
{
public:
    // Starts at the end, so GoToFirst must be called before a value is read: Current dereferences
    // m_it without a check.
    explicit TMapIterator(const CDynamicObjectsDictionary::ObjectMap& map) : m_map(map), m_it(map.end()) {}

    bool IsEnd() const override { return m_it == m_map.end(); }
    void GoToEnd() override { m_it = m_map.end(); }
    void GoToFirst() override { m_it = m_map.begin(); }
    void GoToNext() override
    {
        if (m_it != m_map.end())
            ++m_it;
    }

protected:
    Value Current() const { return Project()(*m_it); }

private:
    // This is the dictionary's own map, so the iterator must not outlive the dictionary, and
    // removing the entry it stands on leaves m_it invalid.
    const CDynamicObjectsDictionary::ObjectMap& m_map;
    CDynamicObjectsDictionary::ObjectMap::const_iterator m_it;
};

struct CObjectOf
{
    IDynamicObject& operator()(const CDynamicObjectsDictionary::ObjectMap::value_type& entry) const
    {
        // Needs no null check, because AddObject refuses a null object.
        return *entry.second->GetObject();
    }
};

struct CNameOf
{
    const char* operator()(const CDynamicObjectsDictionary::ObjectMap::value_type& entry) const
    {
        return entry.first;
    }
};

class CObjectIterator final
    : public TMapIterator<Velto::Containers::IIterator<IDynamicObject>, IDynamicObject&, CObjectOf>
{
public:
    using TMapIterator::TMapIterator;
    const IDynamicObject& GetValue() const override { return Current(); }
    IDynamicObject& GetValue() override { return Current(); }
};

class CConstObjectIterator final
    : public TMapIterator<Velto::Containers::IConstIterator<IDynamicObject>, IDynamicObject&, CObjectOf>
{
public:
    using TMapIterator::TMapIterator;
    const IDynamicObject& GetValue() const override { return Current(); }
};

class CNameIterator final
    : public TMapIterator<Velto::Containers::IConstValueIterator<const char*>, const char*, CNameOf>
{
public:
    using TMapIterator::TMapIterator;
    const char* GetValue() const override { return Current(); }
};

} // namespace

CDynamicObjectsDictionary::CDynamicObjectsDictionary(Velto::Core::IMessageLog* log) : m_log(log)
{
}

CDynamicObjectsDictionary::~CDynamicObjectsDictionary()
{
    // Runs while the map and both event providers are still alive, as members are destroyed after
    // this body.
    Clear();
}

IDynamicObject* CDynamicObjectsDictionary::FindObject(const char* name) const
{
    if (name == nullptr || m_objects.empty())
        return nullptr;
    auto it = m_objects.find(name);
    return it == m_objects.end() ? nullptr : it->second->GetObject();
}

Velto::Containers::IIterator<IDynamicObject>* CDynamicObjectsDictionary::GetObjects() const
{
    return new CObjectIterator(m_objects);
}

Velto::Containers::IConstIterator<IDynamicObject>* CDynamicObjectsDictionary::GetConstObjects() const
{
    return new CConstObjectIterator(m_objects);
}

Velto::Containers::IConstValueIterator<const char*>* CDynamicObjectsDictionary::GetNames() const
{
    return new CNameIterator(m_objects);
}

Velto::Core::IMessageLog* CDynamicObjectsDictionary::SetMessageLog(Velto::Core::IMessageLog* log)
{
    Velto::Core::IMessageLog* previous = m_log;
    m_log = log;
    return previous;
}

bool CDynamicObjectsDictionary::AddObject(const char* name, IDynamicObject* object, bool owned)
{
    // The holder is made before the checks so that each refusal below just has to delete it, which
    // also disposes of an owned object.
    auto* holder = new Holder(object, owned ? Velto::Core::kOwned : Velto::Core::kBorrowed);
    if (name == nullptr || *name == '\0' || object == nullptr)
    {
        delete holder;
        return false;
    }
    if (m_objects.find(name) != m_objects.end())
    {
        if (m_log)
        {
            const std::string text =
                std::string("'") + name + "' : this object identifier already exists, use another identifier.";
            m_log->Log(Velto::Core::kSeverityError, text.c_str(), 0);
        }
        delete holder;
        return false;
    }
    const char* key = CopyText(name);
    m_objects.emplace(key, holder);
    Entry entry{key, object};
    // The entry is already in the map, so a listener can find the object by name; entry.name
    // points to the stored key, not to the caller's text.
    m_added.Notify(entry);
    return true;
}

CDynamicObjectsDictionary::Holder* CDynamicObjectsDictionary::Unlink(const char* name)
{
    auto it = m_objects.find(name);
    if (it == m_objects.end())
        return nullptr;
    Holder* holder = it->second;
    // A listener may remove entries, this one included, and free the text `name` points to.
    const std::string kept(name);
    Entry entry{name, holder->GetObject()};
    m_removed.Notify(entry);

    it = m_objects.find(kept.c_str());
    // If a listener removed "gain" and added another object under that name, a different holder is
    // found and the new entry stays; null tells the caller that there is nothing left to delete.
    if (it == m_objects.end() || it->second != holder)
        return nullptr;
    const char* key = it->first;
    m_objects.erase(it);
    delete[] key;
    return holder;
}

void CDynamicObjectsDictionary::RemoveObject(const char* name)
{
    if (name == nullptr || m_objects.empty())
        return;
    delete Unlink(name);
}

IDynamicObject* CDynamicObjectsDictionary::DetachObject(const char* name, bool& owned)
{
    if (name == nullptr || m_objects.empty())
        return nullptr;
    Holder* holder = Unlink(name);
    if (holder == nullptr)
        return nullptr;
    owned = holder->IsOwned();
    // Release comes before the delete so that the holder does not take an owned object with it.
    IDynamicObject* object = holder->Release();
    delete holder;
    return object;
}

void CDynamicObjectsDictionary::Clear()
{
    // Entry by entry in node-list order; listeners see the entries not yet removed.
    while (!m_objects.empty())
    {
        // Copied because Unlink frees the key, while the text is still needed for the comparison
        // below.
        const std::string name(m_objects.begin()->first);
        Holder* holder = Unlink(name.c_str());
        delete holder;
        // With "a" stored before "b", a listener that removes "a" itself also makes Unlink answer
        // null, but then "b" comes first and the loop goes on as usual.
        if (holder == nullptr && !m_objects.empty() && name == m_objects.begin()->first)
        {
            // A listener keeps putting the entry back: end without telling rather than loop forever.
            for (auto& [key, rest] : m_objects)
            {
                delete rest;
                delete[] key;
            }
            m_objects.clear();
        }
    }
}

} // namespace Velto::AppEngine
