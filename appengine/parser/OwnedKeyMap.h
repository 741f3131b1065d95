#pragma once

// A hash map from an owned copy of a C-string name to an owned object: the tables of the skin
// reader (handlers, definitions, templates). 32-bit FNV-1a over the name, exact comparison.

#include "core/StringHash.h"

#include <boost/unordered_map.hpp>

#include <cstring>
#include <memory>
#include <utility>

namespace Velto::AppEngine
{

template <class V> class TOwnedKeyMap
{
    using Map = boost::unordered_map<const char*, std::unique_ptr<V>, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;

public:
    TOwnedKeyMap() = default;
    TOwnedKeyMap(const TOwnedKeyMap&) = delete;
    TOwnedKeyMap& operator=(const TOwnedKeyMap&) = delete;
    ~TOwnedKeyMap() { Clear(); }

    V* Find(const char* name) const
    {
        if (name == nullptr || m_map.empty())
            return nullptr;
        const auto it = m_map.find(name);
        return it == m_map.end() ? nullptr : it->second.get();
    }

    // False, with the value deleted, when the name is null or already taken.
    bool Insert(const char* name, std::unique_ptr<V> value)
    {
        if (name == nullptr || m_map.find(name) != m_map.end())
            return false;
        const std::size_t n = std::strlen(name) + 1;
        char* key = new char[n];
        std::memcpy(key, name, n);
        m_map.emplace(key, std::move(value));
        return true;
    }

    // Takes the entry out; null when absent.
    std::unique_ptr<V> Remove(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        const auto it = m_map.find(name);
        if (it == m_map.end())
            return nullptr;
        const char* key = it->first;
        std::unique_ptr<V> value = std::move(it->second);
        m_map.erase(it);
        delete[] key;
        return value;
    }

    void Clear()
    {
        for (auto it = m_map.begin(); it != m_map.end();)
        {
            const char* key = it->first;
            it = m_map.erase(it);
            delete[] key;
        }
    }

    int GetCount() const { return static_cast<int>(m_map.size()); }

    template <class F> void ForEach(F&& f) const
    {
        for (const auto& [key, value] : m_map)
            f(key, *value);
    }

private:
    Map m_map;
};

} // namespace Velto::AppEngine
