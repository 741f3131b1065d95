#pragma once

// Stand-in for the Foundation object model, in C++: reference-counted objects with the Mac's
// retain / release / autorelease rules and class objects for isKindOfClass:.
// Methods named like Objective-C selectors keep the first part of the selector.
// Factory methods named xWithY answer autoreleased objects, as on the Mac.

#include <atomic>
#include <cstddef>

typedef long NSInteger;
typedef unsigned long NSUInteger;

// A class object: its name and its superclass (null for a root class).
struct objc_class
{
    const char* name;
    objc_class* superclass;
};
typedef objc_class* Class;

class NSObject
{
public:
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    static Class classObject();
    // The object's own class (-class).
    virtual Class objectClass() const;
    bool isKindOfClass(Class aClass) const;

    NSObject* retain();
    // The last release destroys the object.
    void release();
    // Hands one reference to the innermost autorelease pool of the calling thread.
    NSObject* autorelease();
    NSUInteger retainCount() const;

    virtual bool isEqual(const NSObject* other) const;

protected:
    NSObject() = default;
    virtual ~NSObject() = default;

private:
    std::atomic<NSUInteger> m_references{1};
};
