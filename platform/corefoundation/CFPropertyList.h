#pragma once

// Stand-in for CoreFoundation property lists: dictionaries, arrays, strings, data, numbers and
// booleans, read from and written in the binary format ("bplist00") and read from the XML format.
//
// What is read is untrusted: offsets, counts, object references, nesting depth and sizes are
// bounded, a reference cycle is refused, and a refused input gives null (never part of a list).

#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFStream.h"

extern "C"
{

    typedef CFTypeRef CFPropertyListRef;
    typedef CFIndex CFPropertyListFormat;
    typedef unsigned long CFOptionFlags;
    typedef struct CFErrorObject* CFErrorRef;

    enum : CFPropertyListFormat
    {
        kCFPropertyListOpenStepFormat = 1,
        kCFPropertyListXMLFormat_v1_0 = 100,
        kCFPropertyListBinaryFormat_v1_0 = 200
    };

    enum : CFOptionFlags
    {
        kCFPropertyListImmutable = 0,
        kCFPropertyListMutableContainers = 1,
        kCFPropertyListMutableContainersAndLeaves = 2
    };

    // Reads a property list of `streamLength` bytes from an open stream (0 = to the end of the
    // stream). On input `*format` is ignored; on success it receives the format found. On failure
    // null, and `*errorString` (when given) a new string telling why, owned by the caller.
    // The stand-in always makes containers that can be changed.
    CFPropertyListRef CFPropertyListCreateFromStream(CFAllocatorRef allocator, CFReadStreamRef stream,
                                                     CFIndex streamLength, CFOptionFlags mutabilityOption,
                                                     CFPropertyListFormat* format, CFStringRef* errorString);
    // Writes the list to an open stream in the binary format (the only one written here); the
    // byte count written, or 0 on failure (with `*errorString` as above).
    CFIndex CFPropertyListWriteToStream(CFPropertyListRef propertyList, CFWriteStreamRef stream,
                                        CFPropertyListFormat format, CFStringRef* errorString);
    // The same through data blocks. `*error` is always set to null when given: the stand-in has no
    // error objects, null results tell the failure.
    CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                       CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);
    CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options,
                                                   CFPropertyListFormat* format, CFErrorRef* error);
    // True when the object and everything in it can be written in the format: dictionary keys are
    // strings, no container holds itself, the nesting stays within the reader's limit.
    Boolean CFPropertyListIsValid(CFPropertyListRef propertyList, CFPropertyListFormat format);

} // extern "C"
