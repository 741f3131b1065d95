/*
 * Keeps a process-wide list of components and a set of open instances, and serves lookup,
 * description, opening and closing from them. A component handle is the address of its record and
 * an instance handle the address of its instance record, so both are looked up by address before
 * being dereferenced. One non-recursive mutex guards both collections, and code that may call back
 * in, such as a unit's factory or destructor, runs after it is released. A component must be
 * registered before it can be found or opened.
 */
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audiounit/ComponentRuntime.h"

namespace
{

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Records are never freed: component handles stay valid for the life of the process.
std::vector<ComponentRecord*>& Components()
{
    static auto* list = new std::vector<ComponentRecord*>();
    return *list;
}

// Left undestroyed like the component list, so static destructors at exit do not take it away.
// Access it only with RegistryLock held.
std::set<ComponentInstanceRecord*>& Instances()
{
    static auto* set = new std::set<ComponentInstanceRecord*>();
    return *set;
}

// A zero code is a wildcard only in the search, not in the record. XOR leaves the flag bits that
// differ and the mask keeps those that count: record flags 5 against wanted 1 under mask 3 give 4
// & 3 = 0, a match, while a zero mask ignores flags.
bool Matches(const ComponentRecord& record, const ComponentDescription* looking)
{
    if (looking == nullptr)
    {
        return true;
    }
    const ComponentDescription& d = record.description;
    return (looking->componentType == 0 || looking->componentType == d.componentType) &&
           (looking->componentSubType == 0 || looking->componentSubType == d.componentSubType) &&
           (looking->componentManufacturer == 0 || looking->componentManufacturer == d.componentManufacturer) &&
           ((d.componentFlags ^ looking->componentFlags) & looking->componentFlagsMask) == 0;
}

// Index of a registered component; the list's size when it is not.
std::size_t IndexOf(Component component)
{
    const auto& list = Components();
    const auto found = std::find(list.begin(), list.end(), component);
    // The search compares addresses only, so null or a foreign pointer is never dereferenced; the
    // registered flag is read only from a record found in the list.
    return found == list.end() || !(*found)->registered ? list.size() : static_cast<std::size_t>(found - list.begin());
}

// Text of 300 bytes is cut to 255 in a 256-byte handle; empty text gives a single zero length
// byte.
bool PutPascalString(Handle h, const std::string& text)
{
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    SetHandleSize(h, static_cast<Size>(length + 1));
    if (MemError() != noErr)
    {
        return false;
    }
    (*h)[0] = static_cast<char>(length);
    // The handle is dereferenced only after the resize, since resizing may move its block.
    std::copy_n(text.data(), length, *h + 1);
    return true;
}

} // namespace

namespace AudioUnitStandIn
{

// Duplicates are not checked: registering a description twice gives two records, found in order of
// registration.
Component RegisterComponent(const ComponentDescription& description, const std::string& name, const std::string& info,
                            UnitFactory factory)
{
    auto* record = new ComponentRecord{description, name, info, std::move(factory)};
    std::lock_guard<std::mutex> guard(RegistryLock());
    Components().push_back(record);
    return record;
}

bool UnregisterComponent(Component component)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    const std::size_t index = IndexOf(component);
    if (index == Components().size())
    {
        return false;
    }
    // Only the flag changes, so the positions of other records and the component pointers in open
    // instances stay valid.
    Components()[index]->registered = false;
    return true;
}

// The instance keeps ownership; the pointer must not be used once CloseComponent has deleted the
// instance.
CAudioUnitObject* GetUnitObject(AudioUnit unit)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Instances().count(unit) != 0 ? unit->unit.get() : nullptr;
}

std::size_t GetOpenInstanceCount()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Instances().size();
}

} // namespace AudioUnitStandIn

extern "C"
{

    Component FindNextComponent(Component aComponent, ComponentDescription* looking)
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        const auto& list = Components();
        std::size_t start = 0;
        if (aComponent != nullptr)
        {
            // An unregistered component still serves as a starting point, so a walk can go on when
            // its current component is unregistered midway. Given the first of three records, the
            // search starts at index 1.
            const auto found = std::find(list.begin(), list.end(), aComponent);
            if (found == list.end())
            {
                return nullptr;
            }
            start = static_cast<std::size_t>(found - list.begin()) + 1;
        }
        for (std::size_t i = start; i < list.size(); ++i)
        {
            if (list[i]->registered && Matches(*list[i], looking))
            {
                return list[i];
            }
        }
        return nullptr;
    }

    long CountComponents(ComponentDescription* looking)
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        return static_cast<long>(std::count_if(Components().begin(), Components().end(), [looking](const ComponentRecord* r) {
            return r->registered && Matches(*r, looking);
        }));
    }

    OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                           Handle)
    {
        // Copies are taken under the lock so that the handles can be resized and filled without
        // holding it.
        ComponentDescription description;
        std::string name;
        std::string info;
        {
            std::lock_guard<std::mutex> guard(RegistryLock());
            if (IndexOf(aComponent) == Components().size())
            {
                return invalidComponentID;
            }
            description = aComponent->description;
            name = aComponent->name;
            info = aComponent->info;
        }
        if (cd != nullptr)
        {
            *cd = description;
        }
        if ((componentName != nullptr && !PutPascalString(componentName, name)) ||
            (componentInfo != nullptr && !PutPascalString(componentInfo, info)))
        {
            // The description, and perhaps the name, may already have been written when this is
            // returned.
            return memFullErr;
        }
        return noErr;
    }

    OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
    {
        if (ci == nullptr)
        {
            return paramErr;
        }
        *ci = nullptr;
        AudioUnitStandIn::UnitFactory factory;
        {
            std::lock_guard<std::mutex> guard(RegistryLock());
            if (IndexOf(aComponent) == Components().size())
            {
                return invalidComponentID;
            }
            factory = aComponent->factory;
        }
        // The factory runs without the lock: a unit may look at the registry while it is made.
        std::unique_ptr<AudioUnitStandIn::CAudioUnitObject> object = factory ? factory() : nullptr;
        if (object == nullptr)
        {
            return invalidComponentID;
        }
        // The component may have been unregistered while the factory ran; the instance is made all
        // the same, and its pointer holds because records are never freed.
        auto* instance = new ComponentInstanceRecord(aComponent, std::move(object));
        std::lock_guard<std::mutex> guard(RegistryLock());
        Instances().insert(instance);
        *ci = instance;
        return noErr;
    }

    ComponentInstance OpenComponent(Component aComponent)
    {
        ComponentInstance instance = nullptr;
        return OpenAComponent(aComponent, &instance) == noErr ? instance : nullptr;
    }

    OSErr CloseComponent(ComponentInstance aComponentInstance)
    {
        {
            std::lock_guard<std::mutex> guard(RegistryLock());
            // Erasing decides the owner: of two calls closing the same instance, one gets past
            // this point and the other gets the error without touching the memory.
            if (Instances().erase(aComponentInstance) == 0)
            {
                return invalidComponentID;
            }
            aComponentInstance->magic = 0;
        }
        // Deleted outside the lock, so the unit's destructor can call the registry without
        // deadlock.
        delete aComponentInstance;
        return noErr;
    }

    Component GetComponentInstanceComponent(ComponentInstance aComponentInstance)
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        return Instances().count(aComponentInstance) != 0 ? aComponentInstance->component : nullptr;
    }

} // extern "C"
