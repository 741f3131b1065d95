#pragma once

// Stand-in for the Foundation object model, in C++: reference-counted objects with the Mac's
// retain / release / autorelease rules and class objects for isKindOfClass:.
// Methods named like Objective-C selectors keep the first part of the selector.
// Factory methods named xWithY answer autoreleased objects, as on the Mac.

#include <atomic>
#include <cstddef>

typedef long NSInteger;
typedef unsigned long NSUInteger;

// A class object: its name and its superclass (null for a root class). Classes made at run time
// (platform/objc) are objc_class objects too.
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
    // The class the object was built as.
    virtual Class objectClass() const;
    // The object's class as the run time sees it (-class): a class switched in place
    // (object_setClass) wins over the class it was built as.
    Class getClass() const { return m_isa != nullptr ? m_isa : objectClass(); }
    void setRuntimeClass(Class runtimeClass) { m_isa = runtimeClass; }
    bool isKindOfClass(Class aClass) const;

    NSObject* retain();
    // The last release destroys the object.
    void release();
    // Hands one reference to the innermost autorelease pool of the calling thread.
    NSObject* autorelease();
    NSUInteger retainCount() const;

    virtual bool isEqual(const NSObject* other) const;

    // The object run time (platform/objc) routes the last release through "dealloc" and drops the
    // run-time state of an object that goes; without it the last release deletes the object.
    using DeallocHook = void (*)(NSObject* object);
    static void setRuntimeHooks(DeallocHook dealloc, DeallocHook destroyed);
    // The end of every "dealloc" chain: deletes the object.
    void destroyNow() { delete this; }
    void markRuntimeState() { m_hasRuntimeState = true; }

protected:
    NSObject() = default;
    virtual ~NSObject();

private:
    std::atomic<NSUInteger> m_references{1};
    Class m_isa = nullptr;
    bool m_hasRuntimeState = false;
};
