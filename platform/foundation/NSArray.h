#pragma once

#include <vector>

#include "platform/foundation/NSObject.h"

// An immutable ordered list of objects, each retained by the array.
class NSArray : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Autoreleased. Null entries are skipped (the Mac refuses them).
    static NSArray* array();
    static NSArray* arrayWithObject(NSObject* object);
    static NSArray* arrayWithObjects(NSObject* const* objects, NSUInteger count);

    NSUInteger count() const { return m_objects.size(); }
    // Null for an index out of range (the Mac raises instead).
    NSObject* objectAtIndex(NSUInteger index) const;
    // By isEqual:, as on the Mac.
    bool containsObject(const NSObject* object) const;

protected:
    NSArray(NSObject* const* objects, NSUInteger count);
    ~NSArray() override;

private:
    std::vector<NSObject*> m_objects;
};
