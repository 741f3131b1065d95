#pragma once

// Stand-in for CoreFoundation byte blocks.

#include "platform/corefoundation/CFType.h"

extern "C"
{

    typedef const struct CFDataObject* CFDataRef;
    typedef struct CFDataObject* CFMutableDataRef;

    // The allocator that frees nothing: bytes given with it stay the caller's.
    extern const CFAllocatorRef kCFAllocatorNull;

    // A new block holding a copy of the bytes (one reference, owned by the caller). Null for a
    // negative length, or null bytes with a positive length.
    CFDataRef CFDataCreate(CFAllocatorRef allocator, const std::uint8_t* bytes, CFIndex length);
    // A new empty block that can grow; `capacity` 0 means unbounded, otherwise the most it may hold.
    CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
    CFIndex CFDataGetLength(CFDataRef data);
    // The bytes, valid while the block lives and is not changed; null for an empty block.
    const std::uint8_t* CFDataGetBytePtr(CFDataRef data);
    std::uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data);
    // Appends the bytes; does nothing past the block's capacity or for a negative length.
    void CFDataAppendBytes(CFMutableDataRef data, const std::uint8_t* bytes, CFIndex length);
    CFTypeID CFDataGetTypeID(void);

} // extern "C"
