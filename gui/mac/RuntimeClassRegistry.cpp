/*
 * Names, registers and disposes of Objective-C classes made at run time, and wraps a few run-time
 * calls. A class goes from allocation, through the methods and variables its maker adds, to
 * RegisterClass, which makes it usable and records it under the lock; the destructor disposes of
 * whatever is still recorded. The free functions keep no state, and DisposeClass leaves the
 * registry's records alone.
 */
#include "gui/mac/RuntimeClassRegistry.h"

#include <cstdio>

#include "core/ModuleLocation.h"
#include "platform/objc/Runtime.h"

namespace Velto::GUI
{

std::size_t CClassNameHash::operator()(const std::string& name) const
{
    return CRuntimeClassRegistry::HashName(name.c_str());
}

CRuntimeClassRegistry& CRuntimeClassRegistry::Instance()
{
    // Destroyed at unload, after the adapters' unload queues (they are made after it, so they go
    // first), so no object still runs a class of this bundle when its classes are disposed of.
    static CRuntimeClassRegistry registry(System::CModuleLocation::FromAddress(nullptr).GetBaseAddress());
    return registry;
}

CRuntimeClassRegistry::CRuntimeClassRegistry(const void* imageBase)
{
    // With 8-byte pointers the longest text is 3 + 16 characters and the final null, 20 bytes of
    // the 26 here.
    char text[2 + 2 * sizeof(void*) + 8];
    std::snprintf(text, sizeof text, "_0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(imageBase)));
    m_suffix = text;
}

CRuntimeClassRegistry::~CRuntimeClassRegistry()
{
    m_lock.Lock();
    for (auto& [name, cls] : m_classes)
    {
        objc_disposeClassPair(cls);
    }
    m_classes.clear();
    m_lock.Unlock();
}

std::string CRuntimeClassRegistry::GetUniqueClassName(const char* baseName) const
{
    return baseName == nullptr ? std::string() : std::string(baseName) + m_suffix;
}

std::string CRuntimeClassRegistry::GetUniqueSubclassName(const char* baseName, objc_class* superclass) const
{
    // Base name "Foo", image base 0x1000 and superclass NSView give "Foo_0x1000_NSView".
    return GetUniqueClassName(baseName) + "_" + class_getName(superclass);
}

bool CRuntimeClassRegistry::RegisterClass(objc_class* cls)
{
    if (cls == nullptr)
    {
        return false;
    }
    objc_registerClassPair(cls);
    const char* name = class_getName(cls);
    m_lock.Lock();
    if (name != nullptr && *name != '\0')
    {
        // emplace leaves an entry of the same name as it is.
        m_classes.emplace(name, cls);
    }
    m_lock.Unlock();
    return true;
}

void CRuntimeClassRegistry::UnregisterClass(const char* name)
{
    if (name == nullptr)
    {
        return;
    }
    m_lock.Lock();
    auto it = m_classes.find(name);
    if (it != m_classes.end())
    {
        // The run time requires that no instance or subclass of the class is left by now.
        objc_disposeClassPair(it->second);
        m_classes.erase(it);
    }
    m_lock.Unlock();
}

bool CRuntimeClassRegistry::IsRecorded(const char* name) const
{
    m_lock.Lock();
    // The null test comes first because the lookup builds a std::string from the name.
    const bool found = name != nullptr && m_classes.count(name) != 0;
    m_lock.Unlock();
    return found;
}

std::size_t CRuntimeClassRegistry::GetRecordedCount() const
{
    m_lock.Lock();
    const std::size_t count = m_classes.size();
    m_lock.Unlock();
    return count;
}

std::uint32_t CRuntimeClassRegistry::HashName(const char* name)
{
    std::uint32_t hash = 0x811c9dc5u;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c)
    {
        // The cast keeps bytes above 0x7f from being sign-extended into the upper bits. "a" hashes
        // to 0xe40c292c; null and empty names both give the starting value.
        hash ^= static_cast<unsigned char>(*c);
        hash *= 16777619u;
    }
    return hash;
}

objc_class* AllocateClass(const char* name, const char* superclassName)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    objc_class* superclass = superclassName != nullptr ? objc_getClass(superclassName) : NSObject::classObject();
    return objc_allocateClassPair(superclass, name, 0);
}

objc_class* ClassAbove(NSObject* object, SEL selector, IMP mine)
{
    objc_class* cls = object_getClass(object);
    // The lookup includes inherited methods, so a subclass made over ours at run time also answers
    // `mine` and is passed by. Starting from the object's direct superclass instead could find
    // `mine` again and recurse without end.
    while (cls != nullptr && class_getMethodImplementation(cls, selector) == mine)
    {
        cls = class_getSuperclass(cls);
    }
    return cls;
}

void* GetIvarPointer(NSObject* object, const char* ivarName)
{
    void* pointer = nullptr;
    return object_getInstanceVariable(object, ivarName, &pointer) ? pointer : nullptr;
}

objc_class* FindClass(const char* name)
{
    return name == nullptr ? nullptr : objc_getClass(name);
}

const char* GetClassName(objc_class* cls)
{
    return class_getName(cls);
}

NSObject* CreateInstanceOf(const char* name)
{
    objc_class* cls = FindClass(name);
    return cls == nullptr ? nullptr : class_createInstance(cls, 0);
}

objc_class* SetObjectClass(NSObject* object, objc_class* cls)
{
    // Answers the class the object had before, so a caller can put it back.
    return object == nullptr ? nullptr : object_setClass(object, cls);
}

bool ClassExists(const char* name)
{
    return FindClass(name) != nullptr;
}

void DisposeClass(objc_class* cls)
{
    objc_disposeClassPair(cls);
}

} // namespace Velto::GUI
