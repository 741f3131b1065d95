#pragma once

// Stand-in for the Cocoa object run time: classes made, registered and disposed of at run time,
// methods looked up by selector, pointer-sized instance variables by name, switching an object's
// class in place, and messages sent to an object or to a given superclass.
//
// Objects are Foundation objects (NSObject). A class made at run time derives, at some depth,
// from a class built into the stand-ins (NSObject, NSView, NSWindow, ...); its instances are
// objects of that built-in class whose run-time class is switched. Built-in classes publish the
// messages they answer as methods too (objc_registerBuiltInClass, class_addMethod), so a send,
// a super-send and responds-to treat both kinds alike.
//
// Method implementations are plain functions taking receiver, selector and the arguments; the
// type string is kept for reference only, so a sender must use the signature the method was
// added with.
//
// Threads: class and selector tables and instance variables take a lock; sending does not
// (lookups take the lock briefly).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/NSObject.h"

typedef NSObject* id;
typedef const struct objc_selector* SEL;
typedef void (*IMP)(void);
typedef bool BOOL;

#define YES true
#define NO false

SEL sel_registerName(const char* name); // null for null; the same SEL for the same text
const char* sel_getName(SEL selector);

// Null for a null name or a name already in use by a class that is registered or being made.
Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extraBytes);
void objc_registerClassPair(Class cls);
// Forgets the class and frees it; objects of the class must be gone or switched away first.
void objc_disposeClassPair(Class cls);
// A registered class (made at run time or built in), null when none.
Class objc_getClass(const char* name);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
bool class_addMethod(Class cls, SEL selector, IMP implementation, const char* types);
// Instance variables hold one pointer-sized value: a larger size is refused; alignment is the
// base-2 logarithm, at most that of a pointer. False when the class is registered already or the
// name is taken in the class.
bool class_addIvar(Class cls, const char* name, std::size_t size, std::uint8_t alignment, const char* types);
bool class_respondsToSelector(Class cls, SEL selector);
// The implementation the class (or a superclass) has for the selector; null when none.
IMP class_getMethodImplementation(Class cls, SEL selector);
// A new object of the class, made by the nearest built-in ancestor's factory; null for none.
id class_createInstance(Class cls, std::size_t extraBytes);

Class object_getClass(id object);
// Switches the class in place; answers the previous class (null for a null object). The object's
// instance variables stay as they are.
Class object_setClass(id object, Class cls);
// Instance variables by name: false when the object's class (chain) declares no such variable.
bool object_setInstanceVariable(id object, const char* name, void* value);
bool object_getInstanceVariable(id object, const char* name, void** value);

// Protocols, known by name. A class conforms to the protocols added to it or to a superclass.
typedef struct objc_protocol Protocol;
// Null for a null name or a name in use; the protocol is registered at once and never freed.
Protocol* objc_allocateProtocol(const char* name);
Protocol* objc_getProtocol(const char* name);
const char* protocol_getName(Protocol* protocol);
bool class_addProtocol(Class cls, Protocol* protocol);
bool class_conformsToProtocol(Class cls, Protocol* protocol);

// Built-in classes: known to objc_getClass, and able to make instances of themselves and of
// classes made under them.
using ObjCFactory = id (*)();
void objc_registerBuiltInClass(Class cls, ObjCFactory factory);

// The number of classes registered with the run time that were made at run time (test hook).
std::size_t objc_runtimeClassCount();

// Sending. The implementation found from the receiver's class (or from `from` for a super-send)
// is called with the given arguments; with none, R{} is answered.
template <class R = void, class... A> R objc_msgSendTyped(id self, SEL selector, A... args)
{
    IMP imp = self == nullptr ? nullptr : class_getMethodImplementation(object_getClass(self), selector);
    if (imp == nullptr)
    {
        return R();
    }
    return reinterpret_cast<R (*)(id, SEL, A...)>(imp)(self, selector, args...);
}

template <class R = void, class... A> R objc_msgSendSuperTyped(id self, Class from, SEL selector, A... args)
{
    IMP imp = self == nullptr || from == nullptr ? nullptr : class_getMethodImplementation(from, selector);
    if (imp == nullptr)
    {
        return R();
    }
    return reinterpret_cast<R (*)(id, SEL, A...)>(imp)(self, selector, args...);
}

// Shorthand with the selector by name (looked up on every call: hot paths keep their SEL).
template <class R = void, class... A> R objc_send(id self, const char* selector, A... args)
{
    return objc_msgSendTyped<R, A...>(self, sel_registerName(selector), args...);
}

template <class F> IMP objc_imp(F* function)
{
    return reinterpret_cast<IMP>(function);
}
