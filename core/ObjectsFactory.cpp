/*
 * Maps pairs of ids to factories and keeps a separate list of type records. Both lookup and
 * registration join the two ids into one text key, and creation passes the original ids on to the
 * factory found. The map owns its key texts, so each one allocated by RegisterFactory is freed by
 * UnregisterFactory or the destructor; factories and records are only borrowed. The free functions
 * at the end forward to one shared registry.
 */
#include "core/ObjectsFactory.h"

#include <string>

namespace Velto::Runtime
{

namespace
{

bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

// "<class id>-<interface id>"; a null id counts as empty.
std::string MakeKey(const char* typeId, const char* interfaceId)
{
    std::string key = typeId != nullptr ? typeId : "";
    key += '-';
    if (interfaceId != nullptr)
        key += interfaceId;
    return key;
}

} // namespace

CObjectsFactory::CObjectsFactory()
{
    m_factories.max_load_factor(1.0f);
}

CObjectsFactory::~CObjectsFactory()
{
    for (auto it = m_factories.begin(); it != m_factories.end();)
    {
        // The map frees only its node, so the key text is deleted by hand, and only after the
        // entry that points to it is gone.
        const char* key = it->first;
        it = m_factories.erase(it);
        delete[] key;
    }
}

IObjectFactory* CObjectsFactory::Find(const char* typeId, const char* interfaceId) const
{
    if (m_factories.empty())
        return nullptr;
    const std::string key = MakeKey(typeId, interfaceId);
    // The temporary key serves for the search because keys are matched by their text, not by
    // address.
    const auto it = m_factories.find(key.c_str());
    return it != m_factories.end() ? it->second : nullptr;
}

void* CObjectsFactory::CreateObject(const char* typeId, const char* interfaceId)
{
    IObjectFactory* factory = Find(typeId, interfaceId);
    return factory != nullptr ? factory->CreateObject(typeId, interfaceId) : nullptr;
}

void* CObjectsFactory::CreateObject(const char* id)
{
    return CreateObject(id, id);
}

bool CObjectsFactory::IsFactoryRegistered(const char* typeId, const char* interfaceId) const
{
    return Find(typeId, interfaceId) != nullptr;
}

bool CObjectsFactory::RegisterFactory(const char* typeId, const char* interfaceId, IObjectFactory* factory)
{
    // A null factory would be called by the next CreateObject of the key; empty ids make keys that
    // no real type has.
    if (factory == nullptr || IsEmpty(typeId) || IsEmpty(interfaceId))
        return false;
    const std::string key = MakeKey(typeId, interfaceId);
    if (m_factories.find(key.c_str()) != m_factories.end())
        return false;
    // The map stores the bare pointer, so the key needs a heap copy that outlives the local
    // string; the extra byte holds the terminating zero.
    char* copy = new char[key.size() + 1];
    std::memcpy(copy, key.c_str(), key.size() + 1);
    m_factories.emplace(copy, factory);
    return true;
}

void CObjectsFactory::UnregisterFactory(const char* typeId, const char* interfaceId)
{
    if (m_factories.empty())
        return;
    const std::string key = MakeKey(typeId, interfaceId);
    const auto it = m_factories.find(key.c_str());
    if (it == m_factories.end())
        return;
    // Fetched before the erase, which invalidates the iterator.
    const char* stored = it->first;
    m_factories.erase(it);
    delete[] stored;
}

int CObjectsFactory::GetFactoryCount() const
{
    return static_cast<int>(m_factories.size());
}

bool CObjectsFactory::RegisterTypeInfo(const IRTTypeInfo& record)
{
    if (IsEmpty(record.GetId()))
        return false;
    for (const IRTTypeInfo* listed : m_typeInfos)
    {
        // Records are told apart by address: a second record with an id already listed is
        // accepted, and FindTypeInfo then answers the earlier one.
        if (listed == &record)
            return false;
    }
    m_typeInfos.push_back(&record);
    return true;
}

const IRTTypeInfo* CObjectsFactory::FindTypeInfo(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    for (const IRTTypeInfo* listed : m_typeInfos)
    {
        // Listed ids were checked for null on registration, so only the argument needs the test
        // above.
        if (std::strcmp(listed->GetId(), id) == 0)
            return listed;
    }
    return nullptr;
}

int CObjectsFactory::GetTypeInfoCount() const
{
    return static_cast<int>(m_typeInfos.size());
}

const IRTTypeInfo* CObjectsFactory::GetTypeInfoAt(int index) const
{
    if (index < 0 || index >= GetTypeInfoCount())
        return nullptr;
    return m_typeInfos[static_cast<std::size_t>(index)];
}

CObjectsFactory& GetObjectsFactory()
{
    // Built on first use, so a static initialiser in another unit can register before this unit's
    // own statics are set up.
    static CObjectsFactory registry;
    return registry;
}

bool IsFactoryRegistered(const char* typeId, const char* interfaceId)
{
    return GetObjectsFactory().IsFactoryRegistered(typeId, interfaceId);
}

void* CreateObject(const char* typeId, const char* interfaceId)
{
    return GetObjectsFactory().CreateObject(typeId, interfaceId);
}

void* CreateObject(const char* id)
{
    return GetObjectsFactory().CreateObject(id);
}

bool RegisterFactory(const char* typeId, const char* interfaceId, IObjectFactory* factory)
{
    return GetObjectsFactory().RegisterFactory(typeId, interfaceId, factory);
}

void UnregisterFactory(const char* typeId, const char* interfaceId)
{
    GetObjectsFactory().UnregisterFactory(typeId, interfaceId);
}

bool RegisterTypeInfo(const IRTTypeInfo& record)
{
    return GetObjectsFactory().RegisterTypeInfo(record);
}

const IRTTypeInfo* FindTypeInfo(const char* id)
{
    return GetObjectsFactory().FindTypeInfo(id);
}

} // namespace Velto::Runtime
