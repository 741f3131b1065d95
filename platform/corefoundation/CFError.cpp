/*
 * Turns the description held by an error into a new UTF-8 string object; a null error gives a null
 * string.
 */
#include "platform/corefoundation/CFError.h"

#include "platform/corefoundation/CFRuntime.h"

extern "C"
{

    CFStringRef CFErrorCopyDescription(CFErrorRef error)
    {
        if (error == nullptr)
        {
            return nullptr;
        }
        return CFStringCreateWithCString(kCFAllocatorDefault, error->description.c_str(),
                                         kCFStringEncodingUTF8);
    }

} // extern "C"
