#pragma once

// Creation by id. One process-wide registry, `CObjectsFactory`, maps the key
// "<class id>-<interface id>" to the factory that makes that class and hands it out as that
// interface. Each unit with a creatable class registers its factories from its static
// initialiser (VELTO_REGISTER_FACTORY below), in its own unit or in a shared object being opened;
// the first registration of a key wins. Serialized objects carry their class id and are
// re-created from it with `CreateObject`.
//
// Threads: registration happens while the program or a module loads, before other threads use the
// registry; afterwards it is only read, and concurrent reads are safe. `RegisterFactory`,
// `UnregisterFactory` and `RegisterTypeInfo` must not run while another thread reads. A module
// that registered factories must stay loaded while the registry may reach them.

#include "core/StringHash.h"
#include "core/TypeInfo.h"

#include <boost/unordered_map.hpp>

#include <cstring>
#include <new>
#include <vector>

namespace Velto::Runtime
{

class IObjectFactory
{
public:
    // A new object of the class named by typeId, as a pointer to the interface named by
    // interfaceId, or null. The caller owns the object.
    virtual void* CreateObject(const char* typeId, const char* interfaceId) = 0;
    // CreateObject (id, id).
    virtual void* CreateObject(const char* id) = 0;
    virtual ~IObjectFactory() = default;
};

class CObjectsFactory final : public IObjectFactory
{
public:
    CObjectsFactory();
    CObjectsFactory(const CObjectsFactory&) = delete;
    CObjectsFactory& operator=(const CObjectsFactory&) = delete;
    ~CObjectsFactory() override;

    // Asks the factory registered under the pair's key, with the two ids given (not the key);
    // null when none is registered or the factory refuses the ids.
    void* CreateObject(const char* typeId, const char* interfaceId) override;
    void* CreateObject(const char* id) override;

    bool IsFactoryRegistered(const char* typeId, const char* interfaceId) const;

    // False, and nothing changes, when the key is taken (the first registration stays), when an id
    // is null or empty, or when the factory is null. The factory is never owned.
    bool RegisterFactory(const char* typeId, const char* interfaceId, IObjectFactory* factory);
    void UnregisterFactory(const char* typeId, const char* interfaceId);
    int GetFactoryCount() const;

    // The catalogue of type records, in the order they were listed, for lookups by id and for
    // listing what the program knows. A record is listed once; records are never owned.
    bool RegisterTypeInfo(const IRTTypeInfo& record);
    // The first listed record with that id, or null.
    const IRTTypeInfo* FindTypeInfo(const char* id) const;
    int GetTypeInfoCount() const;
    const IRTTypeInfo* GetTypeInfoAt(int index) const;

private:
    using FactoryMap = boost::unordered_map<const char*, IObjectFactory*, CoreUtilities::CCharHash,
                                            CoreUtilities::CCharEquals>;

    IObjectFactory* Find(const char* typeId, const char* interfaceId) const;

    FactoryMap m_factories; // keys are owned array-new copies
    std::vector<const IRTTypeInfo*> m_typeInfos;
};

// The process-wide registry, created on the first call.
CObjectsFactory& GetObjectsFactory();

bool IsFactoryRegistered(const char* typeId, const char* interfaceId);
void* CreateObject(const char* typeId, const char* interfaceId);
void* CreateObject(const char* id);
bool RegisterFactory(const char* typeId, const char* interfaceId, IObjectFactory* factory);
void UnregisterFactory(const char* typeId, const char* interfaceId);
bool RegisterTypeInfo(const IRTTypeInfo& record);
const IRTTypeInfo* FindTypeInfo(const char* id);

// The factory of class T handed out as interface I. It creates only when asked for exactly its own
// pair of ids, so reaching it under another key creates nothing.
template <class T, class I> class TObjectFactory final : public IObjectFactory
{
public:
    void* CreateObject(const char* typeId, const char* interfaceId) override
    {
        if (typeId == nullptr || interfaceId == nullptr)
            return nullptr;
        if (std::strcmp(typeId, TTypeInfo<T>::TypeId) != 0 ||
            std::strcmp(interfaceId, TTypeInfo<I>::TypeId) != 0)
            return nullptr;
        // Value-initialised: scalars start at zero.
        I* object = new (std::nothrow) T();
        return const_cast<void*>(static_cast<const void*>(object));
    }

    void* CreateObject(const char* id) override { return CreateObject(id, id); }

    // One instance per pair for the whole process, made on first use and never destroyed, so the
    // registry may still reach it while other static objects are torn down.
    static TObjectFactory& GetInstance()
    {
        static TObjectFactory* const instance = new TObjectFactory();
        return *instance;
    }

private:
    TObjectFactory() = default;
};

// The registration of TObjectFactory<T, I>: `registered` is the result of `RegisterFactory`,
// computed by the static initialiser of the unit that says VELTO_REGISTER_FACTORY(T, I).
template <class T, class I> struct TStaticFactory
{
    static const bool registered;

    // Lists the class's record, then registers its factory under (id of T, id of I).
    static bool Register()
    {
        RegisterTypeInfo(TTypeInfo<T>::GetInstance());
        return RegisterFactory(TTypeInfo<T>::TypeId, TTypeInfo<I>::TypeId,
                               &TObjectFactory<T, I>::GetInstance());
    }
};

} // namespace Velto::Runtime

// In a source file, at namespace scope; units register in the order of their source. A type whose
// name holds a comma goes through an alias first.
#define VELTO_REGISTER_FACTORY(Type, Interface)                                                              \
    template <>                                                                                              \
    const bool ::Velto::Runtime::TStaticFactory<Type, Interface>::registered =                               \
        ::Velto::Runtime::TStaticFactory<Type, Interface>::Register();
