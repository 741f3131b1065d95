#pragma once

// Classes made at run time for this bundle. Every name carries a suffix unique to the loaded bundle
// image ("_0x..." of its load address), so two copies of the framework in one host never share a
// class; every class registered here is disposed of when the registry goes (bundle unload), after
// the objects of those classes have been detached (the unload queues are emptied first).
//
// Threads: the map is guarded by its lock; making classes is otherwise main-thread work.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/CriticalSection.h"

struct objc_class;
struct objc_selector;
class NSObject;

namespace Velto::GUI
{

// The alignment class_addIvar takes for a pointer-sized ivar (log2 of the pointer's size).
inline constexpr std::uint8_t kPointerIvarAlignment = alignof(void*) == 8 ? 3 : 2;

struct CClassNameHash
{
    std::size_t operator()(const std::string& name) const;
};

class CRuntimeClassRegistry
{
public:
    // The registry of this bundle, keyed by the image base of the module that holds this code.
    static CRuntimeClassRegistry& Instance();

    // A registry for an image base: what a second bundle in the same host would have.
    explicit CRuntimeClassRegistry(const void* imageBase);
    ~CRuntimeClassRegistry();
    CRuntimeClassRegistry(const CRuntimeClassRegistry&) = delete;
    CRuntimeClassRegistry& operator=(const CRuntimeClassRegistry&) = delete;

    const std::string& GetSuffix() const { return m_suffix; }
    // The base name followed by the bundle suffix; empty for null.
    std::string GetUniqueClassName(const char* baseName) const;
    // The unique name, then "_" and the superclass's name: the name of a class made under a
    // superclass for a kind of object.
    std::string GetUniqueSubclassName(const char* baseName, objc_class* superclass) const;

    // False for null. Registers the class with the run time and records it unless its name is
    // recorded already (then the first record stays).
    bool RegisterClass(objc_class* cls);
    // Disposes of the class when it is recorded here.
    void UnregisterClass(const char* name);
    bool IsRecorded(const char* name) const;
    std::size_t GetRecordedCount() const;

    // Hashes of names: 32-bit FNV-1a.
    static std::uint32_t HashName(const char* name);

private:
    std::string m_suffix;
    mutable System::CCriticalSection m_lock;
    std::unordered_map<std::string, objc_class*, CClassNameHash> m_classes;
};

// Free functions of the run time used by the native layer.
objc_class* AllocateClass(const char* name, const char* superclassName);
objc_class* FindClass(const char* name);
const char* GetClassName(objc_class* cls);
NSObject* CreateInstanceOf(const char* name);
objc_class* SetObjectClass(NSObject* object, objc_class* cls);
bool ClassExists(const char* name);
void DisposeClass(objc_class* cls);

// The class made under the superclass for a kind of object (its base name): found by its unique
// name, else made by `make` (given the superclass and that name) and registered.
template <class Make> objc_class* FindOrMakeSubclass(objc_class* superclass, const char* baseName, Make make)
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueSubclassName(baseName, superclass);
    if (objc_class* existing = FindClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = make(superclass, name.c_str());
    registry.RegisterClass(cls);
    return cls;
}

// Where a method of a run-time class passes a message on: the first class from the object's own
// upwards whose implementation of the selector is not `mine`.
objc_class* ClassAbove(NSObject* object, const objc_selector* selector, void (*mine)());

// The pointer an object keeps in an instance variable of its run-time class (as a rule, to the
// framework object it reports to); null when its class has no such variable.
void* GetIvarPointer(NSObject* object, const char* ivarName);

// Pointer hashes of the registries keyed by native handles: p + p / 8 over the whole pointer.
inline std::uintptr_t HashPointer(const void* pointer)
{
    const auto p = reinterpret_cast<std::uintptr_t>(pointer);
    return p + p / 8;
}

struct CPointerHash
{
    std::size_t operator()(const void* pointer) const { return static_cast<std::size_t>(HashPointer(pointer)); }
};

} // namespace Velto::GUI
