/*
 * An integer box: the private constructor leaves the factory as the way in, and no member changes
 * the value once it is stored.
 */
#pragma once

#include "platform/foundation/NSObject.h"

// A boxed integer (all the system boxes).
class NSNumber : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased.
    static NSNumber* numberWithInteger(NSInteger value);
    NSInteger integerValue() const { return m_value; }
    bool isEqual(const NSObject* other) const override;

private:
    explicit NSNumber(NSInteger value) : m_value(value) {}
    NSInteger m_value;
};
