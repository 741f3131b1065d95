/*
 * Exercises the Objective-C runtime functions on classes built while the test runs. A class is
 * allocated, given its instance variables, registered, instantiated and at last disposed of, and
 * the tests check what each stage allows. Small C functions serve as method bodies; their
 * different return values show which one a message reached. Classes are found by name across the
 * process, so each test uses names of its own and disposes of its classes at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/appkit/NSView.h"
#include "platform/objc/Runtime.h"

namespace
{

int DescribeBase(id, SEL)
{
    return 1;
}

// Takes the superclass from the object's own class, so it suits only objects whose class holds
// this method itself. In a subclass that merely inherits it, the super-send would arrive here
// again.
int DescribeDerived(id self, SEL selector)
{
    // Super-send: the base's answer plus this class's own.
    return 10 + objc_msgSendSuperTyped<int>(self, class_getSuperclass(object_getClass(self)), selector);
}

// Shared by the process, so the test sets it to zero before counting.
int g_deallocs = 0;

// Counts, then passes the message on, because the inherited dealloc still has to free the object.
void CountingDealloc(id self, SEL selector)
{
    ++g_deallocs;
    objc_msgSendSuperTyped<void>(self, class_getSuperclass(object_getClass(self)), selector);
}

// A class pair made for one test and disposed of after it.
struct ScopedClass
{
    // Leaves the class unregistered, so a test can still add instance variables.
    ScopedClass(Class superclass, const char* name) : cls(objc_allocateClassPair(superclass, name, 0)) {}
    // Locals are destroyed in reverse order, so a subclass declared after its base goes first.
    // Objects of the class must be released before this runs.
    ~ScopedClass() { objc_disposeClassPair(cls); }
    Class cls;
};

} // namespace

TEST(ObjCRuntime, ClassPairsAreRegisteredFoundByNameAndDisposed)
{
    Class cls = objc_allocateClassPair(NSObject::classObject(), "RuntimeTestPair", 0);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(objc_getClass("RuntimeTestPair"), nullptr) << "not registered yet";
    // Allocating a pair already reserves its name, although lookup finds it only after
    // registration.
    EXPECT_EQ(objc_allocateClassPair(NSObject::classObject(), "RuntimeTestPair", 0), nullptr) << "name in use";
    objc_registerClassPair(cls);
    EXPECT_EQ(objc_getClass("RuntimeTestPair"), cls);
    EXPECT_STREQ(class_getName(cls), "RuntimeTestPair");
    objc_disposeClassPair(cls);
    EXPECT_EQ(objc_getClass("RuntimeTestPair"), nullptr);
    EXPECT_EQ(objc_getClass(nullptr), nullptr);
    EXPECT_EQ(objc_allocateClassPair(NSObject::classObject(), nullptr, 0), nullptr);
}

TEST(ObjCRuntime, InstanceVariablesArePointerSized)
{
    ScopedClass holder(NSObject::classObject(), "RuntimeTestIvars");
    // The alignment is given as a power of two: 3 means 8 bytes, 2 means 4.
    const std::uint8_t pointerAlignment = alignof(void*) == 8 ? 3 : 2;
    EXPECT_TRUE(class_addIvar(holder.cls, "back", sizeof(void*), pointerAlignment, "^v"));
    EXPECT_FALSE(class_addIvar(holder.cls, "back", sizeof(void*), pointerAlignment, "^v")) << "name taken";
    // Refused for its size, since the name is new: 16 bytes where pointers take 8.
    EXPECT_FALSE(class_addIvar(holder.cls, "wide", 2 * sizeof(void*), pointerAlignment, "{pair}"));
    objc_registerClassPair(holder.cls);
    EXPECT_FALSE(class_addIvar(holder.cls, "late", sizeof(void*), pointerAlignment, "^v")) << "after registering";

    id object = class_createInstance(holder.cls, 0);
    ASSERT_NE(object, nullptr);
    // A pointer above 4 GiB must come back whole.
    void* far = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7f12345678ull));
    EXPECT_TRUE(object_setInstanceVariable(object, "back", far));
    void* read = nullptr;
    EXPECT_TRUE(object_getInstanceVariable(object, "back", &read));
    EXPECT_EQ(read, far);
    EXPECT_FALSE(object_setInstanceVariable(object, "undeclared", far));
    object->release();
}

TEST(ObjCRuntime, SwitchingTheClassKeepsStateAndChangesBehaviour)
{
    ScopedClass base(NSView::classObject(), "RuntimeTestBaseView");
    class_addMethod(base.cls, sel_registerName("describe"), objc_imp(&DescribeBase), "i@:");
    class_addIvar(base.cls, "tag", sizeof(void*), 3, "^v");
    objc_registerClassPair(base.cls);
    // Adds a method but no instance variables, so an object of the base class has all the storage
    // this class needs.
    ScopedClass derived(base.cls, "RuntimeTestDerivedView");
    class_addMethod(derived.cls, sel_registerName("describe"), objc_imp(&DescribeDerived), "i@:");
    objc_registerClassPair(derived.cls);

    auto* view = static_cast<NSView*>(class_createInstance(base.cls, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isKindOfClass(NSView::classObject()));
    view->setFrame(NSMakeRect(1, 2, 30, 40));
    int marker = 0;
    object_setInstanceVariable(view, "tag", &marker);
    EXPECT_EQ(objc_send<int>(view, "describe"), 1);

    // The call returns the class the object had before.
    EXPECT_EQ(object_setClass(view, derived.cls), base.cls);
    // The derived method adds 10 to the base's 1.
    EXPECT_EQ(objc_send<int>(view, "describe"), 11);
    void* tag = nullptr;
    EXPECT_TRUE(object_getInstanceVariable(view, "tag", &tag));
    // Both the added variable and the view's own frame must survive the switch.
    EXPECT_EQ(tag, &marker);
    EXPECT_EQ(view->frame().size.width, 30);
    EXPECT_TRUE(class_respondsToSelector(object_getClass(view), sel_registerName("describe")));
    EXPECT_TRUE(class_respondsToSelector(object_getClass(view), sel_registerName("drawRect:"))) << "built-in";
    EXPECT_FALSE(class_respondsToSelector(object_getClass(view), sel_registerName("noSuchMessage")));

    object_setClass(view, base.cls);
    EXPECT_EQ(objc_send<int>(view, "describe"), 1);
    EXPECT_EQ(object_setClass(nullptr, base.cls), nullptr);
    view->release();
}

TEST(ObjCRuntime, TheLastReleaseGoesThroughDealloc)
{
    ScopedClass holder(NSObject::classObject(), "RuntimeTestDealloc");
    class_addMethod(holder.cls, sel_registerName("dealloc"), objc_imp(&CountingDealloc), "v@:");
    objc_registerClassPair(holder.cls);
    g_deallocs = 0;
    id object = class_createInstance(holder.cls, 0);
    // The count goes 1, 2, 1, 0, and only the step to 0 may send dealloc.
    object->retain();
    object->release();
    EXPECT_EQ(g_deallocs, 0);
    object->release();
    EXPECT_EQ(g_deallocs, 1);
}

TEST(ObjCRuntime, ProtocolsAreKnownByNameAndInheritedBySubclasses)
{
    Protocol* protocol = objc_allocateProtocol("TsRuntimeTestProtocol");
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(objc_allocateProtocol("TsRuntimeTestProtocol"), nullptr) << "the name is taken";
    EXPECT_EQ(objc_getProtocol("TsRuntimeTestProtocol"), protocol);
    EXPECT_EQ(objc_getProtocol("TsNoSuchProtocol"), nullptr);

    Class base = objc_allocateClassPair(NSObject::classObject(), "TsProtocolBase", 0);
    objc_registerClassPair(base);
    Class derived = objc_allocateClassPair(base, "TsProtocolDerived", 0);
    objc_registerClassPair(derived);
    // Asked before the protocol is added as well as after, so the answer for the subclass has to
    // change once its base adopts it.
    EXPECT_FALSE(class_conformsToProtocol(derived, protocol));
    EXPECT_TRUE(class_addProtocol(base, protocol));
    EXPECT_TRUE(class_conformsToProtocol(base, protocol));
    EXPECT_TRUE(class_conformsToProtocol(derived, protocol));
    // Conformance passes down to subclasses, not up to the superclass.
    EXPECT_FALSE(class_conformsToProtocol(NSObject::classObject(), protocol));
    EXPECT_FALSE(class_conformsToProtocol(base, nullptr));
    // The subclass goes first, while its superclass still exists.
    objc_disposeClassPair(derived);
    objc_disposeClassPair(base);
}

namespace
{

// Returns 2, unlike the other two, so an answer left from the disposed class could not be mistaken
// for theirs.
int DescribeOther(id, SEL)
{
    return 2;
}

} // namespace

// Lookups are kept per thread for speed: each must still answer what the classes hold now, after a
// method is added anywhere up the chain and after a class goes and another takes its address.
TEST(ObjCRuntime, LookupsAnswerTheClassesAsTheyAreNow)
{
    SEL describe = sel_registerName("runtimeTestDescribeNow");
    ScopedClass base(NSObject::classObject(), "RuntimeTestLookupBase");
    objc_registerClassPair(base.cls);
    ScopedClass derived(base.cls, "RuntimeTestLookupDerived");
    objc_registerClassPair(derived.cls);

    // This miss comes first on purpose: if it were remembered, the method added to the base next
    // would stay hidden from the subclass.
    EXPECT_EQ(class_getMethodImplementation(derived.cls, describe), nullptr);
    ASSERT_TRUE(class_addMethod(base.cls, describe, objc_imp(&DescribeBase), "i@:"));
    EXPECT_EQ(class_getMethodImplementation(derived.cls, describe), objc_imp(&DescribeBase)) << "added up the chain";
    // The lookup has just found the base's method; the subclass's own must now replace that
    // answer.
    ASSERT_TRUE(class_addMethod(derived.cls, describe, objc_imp(&DescribeDerived), "i@:"));
    EXPECT_EQ(class_getMethodImplementation(derived.cls, describe), objc_imp(&DescribeDerived)) << "added on the class";

    // A class gone: a new one at its address (as the allocator may give) answers only its own.
    Class gone = objc_allocateClassPair(NSObject::classObject(), "RuntimeTestLookupGone", 0);
    ASSERT_TRUE(class_addMethod(gone, describe, objc_imp(&DescribeOther), "i@:"));
    // Looks the method up once, so that an answer for this address may be kept before the class
    // goes.
    EXPECT_EQ(class_getMethodImplementation(gone, describe), objc_imp(&DescribeOther));
    objc_disposeClassPair(gone);
    Class next = objc_allocateClassPair(NSObject::classObject(), "RuntimeTestLookupNext", 0);
    ASSERT_NE(next, nullptr);
    // Must be null whether or not the address was reused; a leftover answer would give
    // DescribeOther.
    EXPECT_EQ(class_getMethodImplementation(next, describe), nullptr)
        << (next == gone ? "the new class took the old one's address" : "a new class");
    objc_disposeClassPair(next);
}
