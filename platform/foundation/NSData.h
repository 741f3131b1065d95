#pragma once

#include <vector>

#include "platform/foundation/NSObject.h"

// An immutable block of bytes.
class NSData : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased copy of the bytes; null when bytes is null and length is not 0.
    static NSData* dataWithBytes(const void* bytes, NSUInteger length);

    const void* bytes() const { return m_bytes.data(); }
    NSUInteger length() const { return m_bytes.size(); }
    bool isEqual(const NSObject* other) const override;

protected:
    NSData(const void* bytes, NSUInteger length);
    ~NSData() override = default;

private:
    std::vector<unsigned char> m_bytes;
};
