#pragma once

// Stand-in for CoreFoundation memory streams: a read stream over bytes, and a write stream that
// collects what is written into buffers it allocates.

#include "platform/corefoundation/CFData.h"

extern "C"
{

    typedef struct CFReadStreamObject* CFReadStreamRef;
    typedef struct CFWriteStreamObject* CFWriteStreamRef;
    typedef CFStringRef CFStreamPropertyKey;

    // Key of the write stream's property holding everything written so far (a CFDataRef).
    extern const CFStreamPropertyKey kCFStreamPropertyDataWritten;

    // A stream over the caller's bytes, which are not copied and must outlive the stream. With
    // kCFAllocatorNull (or null) as `bytesDeallocator` the bytes stay the caller's; with
    // kCFAllocatorDefault the stream frees them with free() when it goes.
    CFReadStreamRef CFReadStreamCreateWithBytesNoCopy(CFAllocatorRef allocator, const std::uint8_t* bytes,
                                                      CFIndex length, CFAllocatorRef bytesDeallocator);
    Boolean CFReadStreamOpen(CFReadStreamRef stream);
    // Up to `bufferLength` bytes: the count read, 0 at the end, -1 when the stream is not open.
    CFIndex CFReadStreamRead(CFReadStreamRef stream, std::uint8_t* buffer, CFIndex bufferLength);
    void CFReadStreamClose(CFReadStreamRef stream);

    CFWriteStreamRef CFWriteStreamCreateWithAllocatedBuffers(CFAllocatorRef allocator,
                                                             CFAllocatorRef bufferAllocator);
    Boolean CFWriteStreamOpen(CFWriteStreamRef stream);
    // The count written, or -1 when the stream is not open (or was closed).
    CFIndex CFWriteStreamWrite(CFWriteStreamRef stream, const std::uint8_t* buffer, CFIndex bufferLength);
    void CFWriteStreamClose(CFWriteStreamRef stream);
    // A new reference to the property's value (owned by the caller); null for an unknown key.
    // kCFStreamPropertyDataWritten answers a copy of the bytes written, also after closing.
    CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef stream, CFStreamPropertyKey propertyName);

} // extern "C"
