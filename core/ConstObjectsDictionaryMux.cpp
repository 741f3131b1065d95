/*
 * Presents two dictionaries, either of which may be null, as one by forwarding each query and
 * combining the answers; it keeps no entries of its own.
 */
#include "core/ConstObjectsDictionaryMux.h"

#include "core/IteratorMux.h"

namespace Velto::AppEngine
{

using Velto::Runtime::IDynamicObject;

namespace
{

// One dictionary's iterator unchanged when the other gives none, else both joined.
template <class Mux, class Iterator>
Iterator* Join(Iterator* first, Iterator* second)
{
    // With two nulls this returns the null second, so callers must be ready for a null iterator.
    if (first == nullptr)
        return second;
    if (second == nullptr)
        return first;
    return new Mux(first, second);
}

} // namespace

// The null checks guard the calls: a missing dictionary has no event provider to refer to, so the
// relay gets null for that side.
CConstObjectsDictionaryMux::CConstObjectsDictionaryMux(IConstSkinDynamicObjectsDictionary* first,
                                                       IConstSkinDynamicObjectsDictionary* second)
    : m_first(first), m_second(second),
      m_added(first ? &first->GetObjectAddedEventProvider() : nullptr,
              second ? &second->GetObjectAddedEventProvider() : nullptr),
      m_removed(first ? &first->GetObjectRemovedEventProvider() : nullptr,
                second ? &second->GetObjectRemovedEventProvider() : nullptr)
{
}

IDynamicObject* CConstObjectsDictionaryMux::FindObject(const char* name) const
{
    // The second dictionary is asked only after a miss, so for a duplicate name the first one's
    // object hides the second's.
    IDynamicObject* object = m_first ? m_first->FindObject(name) : nullptr;
    if (object == nullptr && m_second)
        object = m_second->FindObject(name);
    return object;
}

Velto::Containers::IIterator<IDynamicObject>* CConstObjectsDictionaryMux::GetObjects() const
{
    return Join<Velto::Containers::TIteratorMux<IDynamicObject>>(m_first ? m_first->GetObjects() : nullptr,
                                                                 m_second ? m_second->GetObjects() : nullptr);
}

Velto::Containers::IConstIterator<IDynamicObject>* CConstObjectsDictionaryMux::GetConstObjects() const
{
    return Join<Velto::Containers::TConstIteratorMux<IDynamicObject>>(
        m_first ? m_first->GetConstObjects() : nullptr, m_second ? m_second->GetConstObjects() : nullptr);
}

Velto::Containers::IConstValueIterator<const char*>* CConstObjectsDictionaryMux::GetNames() const
{
    // Duplicates are not filtered: a name present in both dictionaries is listed twice, though
    // FindObject reaches only the first's object.
    return Join<Velto::Containers::TConstValueIteratorMux<const char*>>(m_first ? m_first->GetNames() : nullptr,
                                                                        m_second ? m_second->GetNames() : nullptr);
}

Velto::Core::IMessageLog* CConstObjectsDictionaryMux::SetMessageLog(Velto::Core::IMessageLog* log)
{
    // The replaced log is returned so that a caller can put it back; the dictionaries' own logs
    // are not touched.
    Velto::Core::IMessageLog* previous = m_log;
    m_log = log;
    return previous;
}

} // namespace Velto::AppEngine
