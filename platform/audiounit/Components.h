#pragma once

// Stand-in for the Component Manager: the registered components (see AudioUnitRegistry.h), found
// by a description, described by name and information texts, and opened as instances.
//
// Threads: every call may come from any thread; the registry is guarded by a lock.

#include "platform/carbon/MacMemory.h"

extern "C"
{

    // 20 bytes, as on the Mac: three codes, flags and the flags mask.
    struct ComponentDescription
    {
        OSType componentType;
        OSType componentSubType;
        OSType componentManufacturer;
        UInt32 componentFlags;
        UInt32 componentFlagsMask;
    };

    typedef struct ComponentRecord* Component;
    typedef struct ComponentInstanceRecord* ComponentInstance;
    typedef SInt32 ComponentResult;

    // The next registered component after `aComponent` (null: from the start) that matches
    // `looking`: each code matches when it is 0 in `looking` or equal, and the flags match under the
    // mask. A null description matches every component. Null when there is none.
    Component FindNextComponent(Component aComponent, ComponentDescription* looking);
    // The number of registered components that match (null matches all).
    long CountComponents(ComponentDescription* looking);
    // Fills what is asked for: the description, the name and the information text as Pascal strings
    // (length byte, then at most 255 bytes) in handles that are resized to fit. `componentIcon` is
    // accepted and left alone. invalidComponentID for a component that is not registered, memFullErr
    // when a handle cannot be resized.
    OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                           Handle componentInfo, Handle componentIcon);
    // A new instance of the component, or null (not registered, or its factory made nothing).
    ComponentInstance OpenComponent(Component aComponent);
    OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
    // Destroys the instance; invalidComponentID for null or an instance that is already closed.
    OSErr CloseComponent(ComponentInstance aComponentInstance);
    // The component that the instance was opened from.
    Component GetComponentInstanceComponent(ComponentInstance aComponentInstance);

} // extern "C"
