#pragma once

// Stand-in for CoreFoundation arrays. The callbacks decide what the array does with its values:
// kCFTypeArrayCallBacks retains and releases CoreFoundation objects; null callbacks keep plain
// pointers that the array neither retains nor releases (arrays of records, as the Audio Unit
// factory presets are).
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFType.h"

extern "C"
{

    typedef const struct CFArrayObject* CFArrayRef;
    typedef struct CFArrayObject* CFMutableArrayRef;

    typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
    typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
    typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
    typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

    struct CFArrayCallBacks
    {
        CFIndex version;
        CFArrayRetainCallBack retain;
        CFArrayReleaseCallBack release;
        CFArrayCopyDescriptionCallBack copyDescription;
        CFArrayEqualCallBack equal;
    };

    extern const CFArrayCallBacks kCFTypeArrayCallBacks;

    // A new array of `count` values (one reference, owned by the caller); null for a negative count
    // or null values with a positive count.
    CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                             const CFArrayCallBacks* callBacks);
    // `capacity` 0 means unbounded, otherwise the most values it may hold.
    CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                           const CFArrayCallBacks* callBacks);
    // Does nothing past the array's capacity.
    void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
    CFIndex CFArrayGetCount(CFArrayRef array);
    // The value at the index, not retained; null for an index out of range.
    const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
    CFTypeID CFArrayGetTypeID(void);

} // extern "C"

