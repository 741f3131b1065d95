#pragma once

// Stand-in for the base of CoreFoundation: reference-counted objects behind opaque references.
// Only what our code calls is declared, under the names the Mac uses.

#include <cstdint>

extern "C"
{

    typedef unsigned char Boolean;
    typedef long CFIndex;
    typedef const void* CFTypeRef;
    typedef const struct CFAllocatorObject* CFAllocatorRef;

    // The stand-in has a single allocator, the C++ heap; null means it too.
    extern const CFAllocatorRef kCFAllocatorDefault;

    // Takes one more reference and returns the object. Null is not allowed (as on the Mac).
    CFTypeRef CFRetain(CFTypeRef object);
    // Gives back one reference; the last one destroys the object. Null is not allowed.
    void CFRelease(CFTypeRef object);
    CFIndex CFGetRetainCount(CFTypeRef object);

} // extern "C"
