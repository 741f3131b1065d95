#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/appkit/NSView.h"
#include "platform/objc/Runtime.h"

namespace
{

int Describe(id, SEL)
{
    return 3;
}

} // namespace

// A thread keeps the lookups it made: one that looked a method up before another thread added it
// finds it afterwards, its kept answer gone with the change.
TEST(ObjCRuntimeThreads, AThreadsKeptLookupDoesNotOutliveAChangeMadeElsewhere)
{
    Class cls = objc_allocateClassPair(NSObject::classObject(), "RuntimeThreadsTestLookups", 0);
    ASSERT_NE(cls, nullptr);
    objc_registerClassPair(cls);
    SEL selector = sel_registerName("runtimeThreadsTestDescribe");
    std::promise<void> asked;
    std::promise<void> added;
    std::future<void> askedDone = asked.get_future();
    std::future<void> addedDone = added.get_future();
    IMP before = objc_imp(&Describe);
    IMP after = nullptr;
    std::thread asker(
        [&]
        {
            before = class_getMethodImplementation(cls, selector);
            asked.set_value();
            addedDone.wait();
            after = class_getMethodImplementation(cls, selector);
        });
    askedDone.wait();
    EXPECT_TRUE(class_addMethod(cls, selector, objc_imp(&Describe), "i@:"));
    added.set_value();
    asker.join();
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(after, objc_imp(&Describe));
    objc_disposeClassPair(cls);
}
