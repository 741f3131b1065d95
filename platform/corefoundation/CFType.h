#pragma once

// Stand-in for the type queries of CoreFoundation: which kind of object a reference holds, and
// equality of values (strings by text, numbers by value, data by bytes, collections by content).

#include "platform/corefoundation/CFBase.h"

extern "C"
{

    typedef unsigned long CFTypeID;
    typedef unsigned long CFHashCode;

    // The type of the object; 0 for null.
    CFTypeID CFGetTypeID(CFTypeRef object);
    // Equal values; two nulls are not compared (false), as on the Mac null is not allowed.
    Boolean CFEqual(CFTypeRef first, CFTypeRef second);
    // A hash that agrees with CFEqual: equal values hash alike. Collections hash by their count
    // only, so that hashing one never walks what it holds.
    CFHashCode CFHash(CFTypeRef object);

    CFTypeID CFStringGetTypeID(void);
    CFTypeID CFURLGetTypeID(void);

} // extern "C"
