/*
 * Keeps a map from an interface id to the holder of the object that offers it. AddMember stores a
 * private copy of the id, both GetInterface overloads go through Find, and removal or destruction
 * frees the holder as well as the key copy.
 */
#include "core/DynamicObject.h"

#include <cstring>

namespace Velto::Runtime
{

namespace
{

char* CopyText(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

CDynamicObject::CDynamicObject(unsigned bucketHint) : m_members(bucketHint)
{
}

CDynamicObject::~CDynamicObject()
{
    for (auto& [id, holder] : m_members)
        delete holder;
    for (auto& [id, holder] : m_members)
        delete[] id;
}

bool CDynamicObject::AddMember(Velto::Core::IVoid* holder, const char* id)
{
    if (holder == nullptr)
        return false;
    // The first registration of an id wins: a second one under the same id loses its holder and
    // leaves the earlier member as it was.
    if (id == nullptr || *id == '\0' || m_members.find(id) != m_members.end())
    {
        delete holder;
        return false;
    }
    m_members.emplace(CopyText(id), holder);
    return true;
}

void CDynamicObject::RemoveMember(const char* id)
{
    if (id == nullptr)
        return;
    auto it = m_members.find(id);
    if (it == m_members.end())
        return;
    // Both pointers are saved first because erase destroys the map node that holds them.
    const char* key = it->first;
    Velto::Core::IVoid* holder = it->second;
    m_members.erase(it);
    delete holder;
    delete[] key;
}

Velto::Core::IVoid* CDynamicObject::Find(const char* id) const
{
    if (id == nullptr || m_members.empty())
        return nullptr;
    auto it = m_members.find(id);
    return it == m_members.end() ? nullptr : it->second;
}

const void* CDynamicObject::GetInterface(const char* id) const
{
    const Velto::Core::IVoid* holder = Find(id);
    return holder ? holder->GetConst() : nullptr;
}

void* CDynamicObject::GetInterface(const char* id)
{
    Velto::Core::IVoid* holder = Find(id);
    return holder ? holder->Get() : nullptr;
}

} // namespace Velto::Runtime
