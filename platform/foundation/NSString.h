#pragma once

#include "platform/corefoundation/CFString.h"
#include "platform/foundation/NSObject.h"

// An immutable UTF-8 text over a CoreFoundation string (bridged, as on the Mac).
class NSString : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased; null for a null text or bytes that are not valid UTF-8.
    static NSString* stringWithUTF8String(const char* text);

    const char* UTF8String() const;
    bool isEqualToString(const NSString* other) const;
    bool isEqual(const NSObject* other) const override;

protected:
    explicit NSString(CFStringRef string) : m_string(string) {}
    ~NSString() override;

private:
    CFStringRef m_string;
};
