/*
 * Boxes an integer in an object handed to the autorelease pool, and compares by class before
 * value, so the downcast is reached only for a number.
 */
#include "platform/foundation/NSNumber.h"

Class NSNumber::classObject()
{
    static objc_class theClass{"NSNumber", NSObject::classObject()};
    return &theClass;
}

Class NSNumber::objectClass() const
{
    return classObject();
}

NSNumber* NSNumber::numberWithInteger(NSInteger value)
{
    auto* number = new NSNumber(value);
    number->autorelease();
    return number;
}

bool NSNumber::isEqual(const NSObject* other) const
{
    return other != nullptr && other->isKindOfClass(classObject()) &&
           static_cast<const NSNumber*>(other)->m_value == m_value;
}
