#pragma once

// An IConstValueIterator over a standard or hash map: it hands out one thing per entry (its key,
// or its value) through an access policy. It borrows the map, which must outlive it and must not
// change while it is used. A new iterator stands at the end until GoToFirst.

#include "core/Iterator.h"

namespace Velto::Containers
{

template <class T, class Map, class Access> class TStdConstValueIterator final : public IConstValueIterator<T>
{
public:
    explicit TStdConstValueIterator(const Map& map) : m_map(&map), m_current(map.end()) {}

    bool IsEnd() const override { return m_current == m_map->end(); }
    void GoToEnd() override { m_current = m_map->end(); }
    void GoToFirst() override { m_current = m_map->begin(); }
    void GoToNext() override
    {
        if (m_current != m_map->end())
            ++m_current;
    }
    T GetValue() const override { return Access::Get(*m_current); }

private:
    const Map* m_map;
    typename Map::const_iterator m_current;
};

// Access policy: the text of a CCharString key.
struct TKeyTextAccess
{
    template <class Entry> static const char* Get(const Entry& entry) { return entry.first.GetString(); }
};

} // namespace Velto::Containers
