/*
 * Holds objects in order: the factories go through arrayWithObjects, which returns an autoreleased
 * array, and the destructor gives back the references the constructor took.
 */
#include "platform/foundation/NSArray.h"

Class NSArray::classObject()
{
    static objc_class theClass{"NSArray", NSObject::classObject()};
    return &theClass;
}

Class NSArray::objectClass() const
{
    return classObject();
}

NSArray::NSArray(NSObject* const* objects, NSUInteger count)
{
    for (NSUInteger i = 0; i < count; ++i)
    {
        // Skipping closes the gap, so {a, null, b} gives a count of 2 with b at index 1.
        if (objects[i] != nullptr)
        {
            m_objects.push_back(objects[i]->retain());
        }
    }
}

NSArray::~NSArray()
{
    for (NSObject* object : m_objects)
    {
        object->release();
    }
}

NSArray* NSArray::array()
{
    return arrayWithObjects(nullptr, 0);
}

NSArray* NSArray::arrayWithObject(NSObject* object)
{
    return arrayWithObjects(&object, 1);
}

NSArray* NSArray::arrayWithObjects(NSObject* const* objects, NSUInteger count)
{
    // A null list counts as empty, so the constructor does not index it.
    auto* result = new NSArray(objects, objects == nullptr ? 0 : count);
    result->autorelease();
    return result;
}

NSObject* NSArray::objectAtIndex(NSUInteger index) const
{
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

bool NSArray::containsObject(const NSObject* object) const
{
    for (const NSObject* item : m_objects)
    {
        if (item->isEqual(object))
        {
            return true;
        }
    }
    return false;
}
