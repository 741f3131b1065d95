#pragma once

// Stand-in for CoreFoundation numbers and booleans. A number keeps either a 64-bit integer or a
// double; the booleans are two shared constants whose references cost nothing.

#include "platform/corefoundation/CFType.h"

extern "C"
{

    typedef const struct CFNumberObject* CFNumberRef;
    typedef const struct CFBooleanObject* CFBooleanRef;
    typedef CFIndex CFNumberType;

    enum : CFNumberType
    {
        kCFNumberSInt8Type = 1,
        kCFNumberSInt16Type = 2,
        kCFNumberSInt32Type = 3,
        kCFNumberSInt64Type = 4,
        kCFNumberFloat32Type = 5,
        kCFNumberFloat64Type = 6,
        kCFNumberCharType = 7,
        kCFNumberShortType = 8,
        kCFNumberIntType = 9,
        kCFNumberLongType = 10,
        kCFNumberLongLongType = 11,
        kCFNumberFloatType = 12,
        kCFNumberDoubleType = 13,
        kCFNumberCFIndexType = 14
    };

    // A new number from the value at `valuePtr`, read as `theType` (one reference, owned by the
    // caller); null for an unknown type or a null pointer.
    CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
    // kCFNumberSInt64Type for integers, kCFNumberFloat64Type for reals.
    CFNumberType CFNumberGetType(CFNumberRef number);
    Boolean CFNumberIsFloatType(CFNumberRef number);
    // Stores the value as `theType`. False when the conversion loses information (out of range, a
    // fraction dropped); the value is then stored as near as the type allows. False for an unknown type.
    Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
    CFTypeID CFNumberGetTypeID(void);

    extern const CFBooleanRef kCFBooleanTrue;
    extern const CFBooleanRef kCFBooleanFalse;
    Boolean CFBooleanGetValue(CFBooleanRef boolean);
    CFTypeID CFBooleanGetTypeID(void);

} // extern "C"
