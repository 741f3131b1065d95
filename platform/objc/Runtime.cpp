/*
 * Keeps classes, selectors, protocols and instance variable values in one set of locked tables,
 * and finds methods by walking from a class up its superclasses. A class is allocated, given its
 * instance variables, then registered; objc_getClass answers it only from then on. Each thread
 * remembers recent lookups without a lock, and a shared generation number voids them when a method
 * is added or a class disposed of. Building the tables also gives NSObject two hooks: one sends an
 * object "dealloc", the other drops its variable values.
 */
#include "platform/objc/Runtime.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One exists per text, so two selectors are the same exactly when their addresses are.
struct objc_selector
{
    std::string name;
};

struct objc_protocol
{
    std::string name;
};

namespace
{

// What the tables know of one class itself; anything inherited is found by following the
// superclass links, not copied here.
struct ClassInfo
{
    std::unordered_map<SEL, IMP> methods;
    // Names only: the values are filed per object in the tables.
    std::vector<std::string> ivars;
    std::unordered_set<Protocol*> protocols;
    ObjCFactory factory = nullptr; // built-in classes only
    bool builtIn = false;
    // False between allocation and registration, the only time instance variables may be added.
    bool registered = false;
    std::string name; // run-time classes own their name here
};

struct Tables
{
    std::recursive_mutex lock;
    // Held by pointer and never removed, so an SEL stays valid for the life of the process.
    std::unordered_map<std::string, std::unique_ptr<objc_selector>> selectors;
    // Entries keep their address while the map grows, which the name pointer of a run-time class
    // relies on.
    std::unordered_map<Class, ClassInfo> classes;
    std::unordered_map<std::string, Class> byName; // registered or being made
    std::unordered_map<std::string, std::unique_ptr<objc_protocol>> protocols;
    // Instance variable values per object, by name.
    std::unordered_map<const NSObject*, std::map<std::string, void*>> ivarValues;
};

void SendDealloc(NSObject* object);
void ObjectDestroyed(NSObject* object);

// Moves, under the tables' lock, whenever a lookup made before may answer otherwise now (a method
// added, a class gone, whose address a new class may take).
std::atomic<std::uint64_t> g_methodsGeneration{0};

// The lookups this thread made last, by class and selector, each with the generation it was made
// in: a window asks the same few methods of the same few classes many times a redraw, and each
// walk up the classes takes the tables' lock and a hash a class. A small table of fixed places, so
// it never grows; the only record of lookups made.
class CRecentLookups
{
public:
    static CRecentLookups& OfThisThread()
    {
        // One table per thread, so finding and keeping need no lock.
        static thread_local CRecentLookups lookups;
        return lookups;
    }

    // Tells a hit by its result and not by `imp`, because a kept answer may itself be null: the
    // class has no such method.
    bool Find(Class cls, SEL selector, std::uint64_t generation, IMP& imp) const
    {
        const SEntry& entry = m_entries[Place(cls, selector)];
        if (entry.cls != cls || entry.selector != selector || entry.generation != generation || !entry.used)
            return false;
        imp = entry.imp;
        return true;
    }
    void Keep(Class cls, SEL selector, std::uint64_t generation, IMP imp)
    {
        // Overwrites whatever held the place; two pairs that share one only cost each other a new
        // walk.
        m_entries[Place(cls, selector)] = {cls, selector, generation, imp, true};
    }

private:
    static constexpr std::size_t kPlaces = 256;
    static std::size_t Place(Class cls, SEL selector)
    {
        const auto a = reinterpret_cast<std::uintptr_t>(cls);
        const auto b = reinterpret_cast<std::uintptr_t>(selector);
        // The low four bits are dropped, as aligned addresses vary little there. For example,
        // class 0x1230 and selector 0x5670 give 0x123 ^ 0x567 ^ 0x5 = 0x441, and modulo 256 that
        // is place 65.
        return ((a >> 4) ^ (b >> 4) ^ (b >> 12)) % kPlaces;
    }
    struct SEntry
    {
        Class cls = nullptr;
        SEL selector = nullptr;
        std::uint64_t generation = 0;
        IMP imp = nullptr;
        bool used = false;
    };
    SEntry m_entries[kPlaces];
};

// The root's "dealloc", where a chain of super-sends ends; the object is gone once it returns.
void NativeDealloc(id self, SEL)
{
    self->destroyNow();
}

// Instances of classes made directly under the root class.
class CPlainObject final : public NSObject
{
};

id MakePlainObject()
{
    return new CPlainObject();
}

Tables& GetTables()
{
    // Never destroyed: objects may be released while the process ends.
    static Tables* tables = []
    {
        auto* made = new Tables();
        // The root class answers "dealloc", so every chain of deallocations ends in a delete.
        auto& dealloc = made->selectors["dealloc"];
        // Made by hand, since sel_registerName would call GetTables again while its static is
        // still being initialized.
        dealloc = std::make_unique<objc_selector>(objc_selector{"dealloc"});
        Class root = NSObject::classObject();
        ClassInfo& info = made->classes[root];
        info.builtIn = true;
        info.registered = true;
        info.factory = &MakePlainObject;
        info.methods[dealloc.get()] = objc_imp(&NativeDealloc);
        made->byName[root->name] = root;
        NSObject::setRuntimeHooks(&SendDealloc, &ObjectDestroyed);
        return made;
    }();
    return *tables;
}

// Looks the method up from the object's current class, so a "dealloc" added to a run-time class
// runs before the root's. No table lock is held during the call, which leaves the method free to
// use the run time from any thread.
void SendDealloc(NSObject* object)
{
    IMP imp = class_getMethodImplementation(object->getClass(), sel_registerName("dealloc"));
    if (imp == nullptr)
    {
        // No class in the chain answers, so the object is deleted directly instead of being left
        // alive.
        object->destroyNow();
        return;
    }
    reinterpret_cast<void (*)(id, SEL)>(imp)(object, sel_registerName("dealloc"));
}

// Drops the values filed under the object's address; otherwise a later object at the same address
// would find them as its own.
void ObjectDestroyed(NSObject* object)
{
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    tables.ivarValues.erase(object);
}

// The caller holds the tables' lock. Matches the name against the class and its superclasses, so a
// variable declared by a parent serves objects of the derived class too.
bool DeclaresIvar(Tables& tables, Class cls, const std::string& name)
{
    for (Class c = cls; c != nullptr; c = c->superclass)
    {
        auto it = tables.classes.find(c);
        if (it == tables.classes.end())
        {
            // A class without an entry declares nothing, but its superclasses may, so the walk
            // goes on.
            continue;
        }
        for (const std::string& ivar : it->second.ivars)
        {
            if (ivar == name)
            {
                return true;
            }
        }
    }
    return false;
}

} // namespace

SEL sel_registerName(const char* name)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    // Makes an empty slot for a new text; a filled one means the text was registered before, and
    // its selector is answered again.
    auto& slot = tables.selectors[name];
    if (!slot)
    {
        slot = std::make_unique<objc_selector>(objc_selector{name});
    }
    return slot.get();
}

const char* sel_getName(SEL selector)
{
    // Needs no lock, because a selector's text does not change after it is made.
    return selector == nullptr ? nullptr : selector->name.c_str();
}

Class objc_allocateClassPair(Class superclass, const char* name, std::size_t)
{
    if (name == nullptr || *name == '\0')
    {
        return nullptr;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    // The name is taken from allocation on, so two classes being made at once cannot share it.
    if (tables.byName.count(name) != 0)
    {
        return nullptr;
    }
    auto* cls = new objc_class{nullptr, superclass};
    ClassInfo& info = tables.classes[cls];
    info.name = name;
    // Points into the table entry, so the name lives exactly as long as that entry.
    cls->name = info.name.c_str();
    tables.byName[name] = cls;
    return cls;
}

void objc_registerClassPair(Class cls)
{
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.classes.find(cls);
    if (it != tables.classes.end())
    {
        it->second.registered = true;
    }
}

void objc_disposeClassPair(Class cls)
{
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.classes.find(cls);
    // Built-in classes are left alone: they were not allocated here, so they must not be deleted
    // here.
    if (it == tables.classes.end() || it->second.builtIn)
    {
        return;
    }
    // Goes first, as the name used as key belongs to the entry erased next.
    tables.byName.erase(it->second.name);
    tables.classes.erase(it);
    // Moves before the class is freed, so no kept lookup can answer for a new class that gets the
    // same address.
    g_methodsGeneration.fetch_add(1, std::memory_order_release);
    delete cls;
}

Class objc_getClass(const char* name)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.byName.find(name);
    if (it == tables.byName.end())
    {
        return nullptr;
    }
    auto info = tables.classes.find(it->second);
    // A class still being made is in the name table too, but is answered as null until it is
    // registered.
    return info != tables.classes.end() && info->second.registered ? it->second : nullptr;
}

const char* class_getName(Class cls)
{
    // Null gives the text "nil" here, whereas sel_getName and protocol_getName answer null for
    // null.
    return cls == nullptr ? "nil" : cls->name;
}

Class class_getSuperclass(Class cls)
{
    return cls == nullptr ? nullptr : cls->superclass;
}

// Works before and after registration, and for a class the tables have not met, which gets an
// entry here. A subclass may add a selector its superclass has: the lookup starts at the subclass
// and finds that one first.
bool class_addMethod(Class cls, SEL selector, IMP implementation, const char*)
{
    if (cls == nullptr || selector == nullptr || implementation == nullptr)
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    ClassInfo& info = tables.classes[cls];
    // Moved under the lock and before the insertion: a lookup that reads the new number must wait
    // for the lock, and then sees the method. A refused duplicate moves it too, which costs only
    // fresh walks.
    g_methodsGeneration.fetch_add(1, std::memory_order_release);
    // As on the Mac: a method the class already has (itself, not inherited) is kept.
    return info.methods.emplace(selector, implementation).second;
}

bool class_addIvar(Class cls, const char* name, std::size_t size, std::uint8_t alignment, const char*)
{
    // The alignment is a power of two: where pointers are 8 bytes, 3 means 8 and passes, while 4
    // means 16 and is refused.
    if (cls == nullptr || name == nullptr || size > sizeof(void*) || (1u << alignment) > alignof(void*))
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.classes.find(cls);
    if (it == tables.classes.end() || it->second.registered || it->second.builtIn)
    {
        return false;
    }
    // Only the class's own names are compared. A superclass may have the same name, and since
    // values are filed by object and name alone, both then stand for one value.
    for (const std::string& ivar : it->second.ivars)
    {
        if (ivar == name)
        {
            return false;
        }
    }
    it->second.ivars.emplace_back(name);
    return true;
}

IMP class_getMethodImplementation(Class cls, SEL selector)
{
    if (selector == nullptr)
    {
        return nullptr;
    }
    // Read before the tables: a change made after this lookup's answer marks it stale.
    const std::uint64_t generation = g_methodsGeneration.load(std::memory_order_acquire);
    CRecentLookups& recent = CRecentLookups::OfThisThread();
    IMP kept = nullptr;
    if (recent.Find(cls, selector, generation, kept))
    {
        return kept;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    IMP found = nullptr;
    // Stops at the first class that has the method, so the nearest override wins. A null class
    // makes no step and gives null.
    for (Class c = cls; c != nullptr && found == nullptr; c = c->superclass)
    {
        auto it = tables.classes.find(c);
        if (it == tables.classes.end())
        {
            continue;
        }
        auto method = it->second.methods.find(selector);
        if (method != it->second.methods.end())
        {
            found = method->second;
        }
    }
    // Filed under the number read at the start, not the current one. If the number was 5 and an
    // added method made it 6 meanwhile, this answer is kept under 5 and the next lookup, asking
    // with 6, walks again. Null answers are kept as well, so repeated questions for a missing
    // method stay cheap.
    recent.Keep(cls, selector, generation, found);
    return found;
}

Protocol* objc_allocateProtocol(const char* name)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto& slot = tables.protocols[name];
    // A filled slot means the name is in use; unlike sel_registerName, this does not answer the
    // existing one.
    if (slot != nullptr)
    {
        return nullptr;
    }
    slot = std::make_unique<objc_protocol>(objc_protocol{name});
    return slot.get();
}

Protocol* objc_getProtocol(const char* name)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.protocols.find(name);
    return it != tables.protocols.end() ? it->second.get() : nullptr;
}

const char* protocol_getName(Protocol* protocol)
{
    return protocol != nullptr ? protocol->name.c_str() : nullptr;
}

// False also for a protocol the class itself already has, and for a class without an entry; none
// is made here, unlike in class_addMethod.
bool class_addProtocol(Class cls, Protocol* protocol)
{
    if (cls == nullptr || protocol == nullptr)
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    auto it = tables.classes.find(cls);
    return it != tables.classes.end() && it->second.protocols.insert(protocol).second;
}

bool class_conformsToProtocol(Class cls, Protocol* protocol)
{
    if (protocol == nullptr)
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    // Checks classes only: a protocol counts when it was added to the class or to one of its
    // superclasses.
    for (Class c = cls; c != nullptr; c = c->superclass)
    {
        auto it = tables.classes.find(c);
        if (it != tables.classes.end() && it->second.protocols.count(protocol) != 0)
        {
            return true;
        }
    }
    return false;
}

bool class_respondsToSelector(Class cls, SEL selector)
{
    // A null selector needs no test here, as the lookup answers null for it.
    return cls != nullptr && class_getMethodImplementation(cls, selector) != nullptr;
}

// Finds the factory by walking up from the class, then switches the new object to the class asked
// for. For a run-time class under the root, the root's factory makes a plain object whose class is
// then set.
id class_createInstance(Class cls, std::size_t)
{
    ObjCFactory factory = nullptr;
    {
        Tables& tables = GetTables();
        std::lock_guard<std::recursive_mutex> guard(tables.lock);
        // Run-time classes have no factory and are passed over, as is a built-in one registered
        // with a null factory.
        for (Class c = cls; c != nullptr && factory == nullptr; c = c->superclass)
        {
            auto it = tables.classes.find(c);
            if (it != tables.classes.end() && it->second.builtIn)
            {
                factory = it->second.factory;
            }
        }
    }
    if (factory == nullptr)
    {
        return nullptr;
    }
    // Called after the lock is released, so constructing an object does not hold up other threads'
    // lookups.
    id object = factory();
    // An object that is already of the class asked for needs no switch.
    if (object != nullptr && object->objectClass() != cls)
    {
        object->setRuntimeClass(cls);
    }
    return object;
}

Class object_getClass(id object)
{
    return object == nullptr ? nullptr : object->getClass();
}

Class object_setClass(id object, Class cls)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    Class previous = object->getClass();
    // Going back to the object's own built-in class clears the run-time class instead of storing
    // it; a null class clears it as well.
    object->setRuntimeClass(cls == object->objectClass() ? nullptr : cls);
    return previous;
}

bool object_setInstanceVariable(id object, const char* name, void* value)
{
    if (object == nullptr || name == nullptr)
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    // Checked against the object's class at this moment: after a switch to a class that lacks the
    // variable, its value is kept but cannot be reached until the object is switched back.
    if (!DeclaresIvar(tables, object->getClass(), name))
    {
        return false;
    }
    object->markRuntimeState();
    tables.ivarValues[object][name] = value;
    return true;
}

bool object_getInstanceVariable(id object, const char* name, void** value)
{
    if (object == nullptr || name == nullptr)
    {
        return false;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    if (!DeclaresIvar(tables, object->getClass(), name))
    {
        return false;
    }
    // A declared variable that was never set reads as null and still counts as success.
    void* found = nullptr;
    auto object_it = tables.ivarValues.find(object);
    if (object_it != tables.ivarValues.end())
    {
        auto it = object_it->second.find(name);
        if (it != object_it->second.end())
        {
            found = it->second;
        }
    }
    if (value != nullptr)
    {
        *value = found;
    }
    return true;
}

void objc_registerBuiltInClass(Class cls, ObjCFactory factory)
{
    if (cls == nullptr)
    {
        return;
    }
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    // Keeps an existing entry, so methods added before this call stay. The generation need not
    // move, because no method changes.
    ClassInfo& info = tables.classes[cls];
    info.builtIn = true;
    info.registered = true;
    info.factory = factory;
    tables.byName[cls->name] = cls;
}

std::size_t objc_runtimeClassCount()
{
    Tables& tables = GetTables();
    std::lock_guard<std::recursive_mutex> guard(tables.lock);
    std::size_t count = 0;
    for (const auto& [cls, info] : tables.classes)
    {
        // Classes allocated but not yet registered are left out, as are the built-in ones.
        count += !info.builtIn && info.registered ? 1 : 0;
    }
    return count;
}
