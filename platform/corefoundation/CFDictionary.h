#pragma once

// Stand-in for CoreFoundation dictionaries. Keys compare with CFEqual (as
// kCFTypeDictionaryKeyCallBacks does on the Mac) and keep the order in which they were first set,
// so that what is written out from a dictionary is reproducible. Null callbacks keep plain
// pointers, compared by address and neither retained nor released.

#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFType.h"

extern "C"
{

    typedef const struct CFDictionaryObject* CFDictionaryRef;
    typedef struct CFDictionaryObject* CFMutableDictionaryRef;

    typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
    typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
    typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
    typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
    typedef unsigned long (*CFDictionaryHashCallBack)(const void* value);

    struct CFDictionaryKeyCallBacks
    {
        CFIndex version;
        CFDictionaryRetainCallBack retain;
        CFDictionaryReleaseCallBack release;
        CFDictionaryCopyDescriptionCallBack copyDescription;
        CFDictionaryEqualCallBack equal;
        CFDictionaryHashCallBack hash;
    };

    struct CFDictionaryValueCallBacks
    {
        CFIndex version;
        CFDictionaryRetainCallBack retain;
        CFDictionaryReleaseCallBack release;
        CFDictionaryCopyDescriptionCallBack copyDescription;
        CFDictionaryEqualCallBack equal;
    };

    extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
    extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

    // A new dictionary of `count` pairs (one reference, owned by the caller); a later pair with an
    // equal key replaces the earlier value. Null for a negative count or null arrays with a positive count.
    CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                       CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                       const CFDictionaryValueCallBacks* valueCallBacks);
    // `capacity` 0 means unbounded, otherwise the most pairs it may hold.
    CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                     const CFDictionaryKeyCallBacks* keyCallBacks,
                                                     const CFDictionaryValueCallBacks* valueCallBacks);
    // Adds the pair or replaces the value of an equal key; a new key past the capacity is dropped.
    void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
    void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key);
    // The value of the key, not retained; null when absent.
    const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
    Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key);
    CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
    // Fills the arrays (either may be null) with the pairs in the dictionary's order, not retained.
    void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);
    CFTypeID CFDictionaryGetTypeID(void);

} // extern "C"
