/*
 * Wraps a CoreFoundation string: the factory creates it, the object holds that one reference, and
 * the destructor gives it back. Equality checks the class first, then compares the UTF-8 bytes.
 */
#include "platform/foundation/NSString.h"

#include <cstring>

Class NSString::classObject()
{
    static objc_class theClass{"NSString", NSObject::classObject()};
    return &theClass;
}

Class NSString::objectClass() const
{
    return classObject();
}

NSString* NSString::stringWithUTF8String(const char* text)
{
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (string == nullptr)
    {
        return nullptr;
    }
    NSString* result = new NSString(string);
    result->autorelease();
    return result;
}

NSString::~NSString()
{
    CFRelease(m_string);
}

const char* NSString::UTF8String() const
{
    // The characters belong to m_string, so the pointer must not be used after this object is
    // destroyed.
    return CFStringGetCStringPtr(m_string, kCFStringEncodingUTF8);
}

bool NSString::isEqualToString(const NSString* other) const
{
    return other != nullptr && std::strcmp(UTF8String(), other->UTF8String()) == 0;
}

bool NSString::isEqual(const NSObject* other) const
{
    return other != nullptr && other->isKindOfClass(classObject()) &&
           isEqualToString(static_cast<const NSString*>(other));
}
