/*
 * Copies a block of bytes into an object that compares by content.
 */
#include "platform/foundation/NSData.h"

Class NSData::classObject()
{
    static objc_class theClass{"NSData", NSObject::classObject()};
    return &theClass;
}

Class NSData::objectClass() const
{
    return classObject();
}

NSData::NSData(const void* bytes, NSUInteger length)
    : m_bytes(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length)
{
}

NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length)
{
    if (bytes == nullptr && length != 0)
    {
        return nullptr;
    }
    // An empty block may come with a null pointer, so the constructor gets a real address instead.
    NSData* data = length == 0 ? new NSData("", 0) : new NSData(bytes, length);
    data->autorelease();
    return data;
}

bool NSData::isEqual(const NSObject* other) const
{
    // The kind check must precede the cast.
    return other != nullptr && other->isKindOfClass(classObject()) &&
           static_cast<const NSData*>(other)->m_bytes == m_bytes;
}
