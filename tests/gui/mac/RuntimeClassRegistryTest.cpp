/*
 * Checks that Objective-C classes made at run time get names unique to their bundle and vanish
 * with the registry that recorded them. Each registry is built from an address that becomes the
 * name suffix; classes are allocated under that name, handed to RegisterClass, and disposed of
 * when the registry is destroyed. The hash functions are tested separately.
 */
#include <gtest/gtest.h>

#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/objc/Runtime.h"

using Velto::GUI::CRuntimeClassRegistry;

TEST(RuntimeClassRegistry, NamesCarryTheBundleSuffixAndDoNotClashBetweenBundles)
{
    // The addresses are made up and only tell two bundles apart.
    CRuntimeClassRegistry first(reinterpret_cast<const void*>(0x7f00aa000000ull));
    CRuntimeClassRegistry second(reinterpret_cast<const void*>(0x7f00bb000000ull));
    EXPECT_EQ(first.GetUniqueClassName("CWindow"), "CWindow_0x7f00aa000000");
    EXPECT_EQ(first.GetUniqueClassName("CWindow"), first.GetUniqueClassName("CWindow"));
    EXPECT_NE(first.GetUniqueClassName("CWindow"), second.GetUniqueClassName("CWindow"));
    EXPECT_EQ(first.GetUniqueClassName(nullptr), "");

    // Both bundles make "their" class: two classes live side by side.
    const std::string a = first.GetUniqueClassName("CWidget");
    const std::string b = second.GetUniqueClassName("CWidget");
    EXPECT_TRUE(first.RegisterClass(objc_allocateClassPair(NSObject::classObject(), a.c_str(), 0)));
    EXPECT_TRUE(second.RegisterClass(objc_allocateClassPair(NSObject::classObject(), b.c_str(), 0)));
    EXPECT_NE(objc_getClass(a.c_str()), nullptr);
    EXPECT_NE(objc_getClass(b.c_str()), nullptr);
    EXPECT_NE(objc_getClass(a.c_str()), objc_getClass(b.c_str()));
    EXPECT_FALSE(first.RegisterClass(nullptr));
}

TEST(RuntimeClassRegistry, UnloadDisposesOfEveryClassItMade)
{
    std::string name;
    // The runtime's count covers classes from elsewhere too, so the test compares against this
    // starting value.
    const std::size_t before = objc_runtimeClassCount();
    {
        CRuntimeClassRegistry bundle(reinterpret_cast<const void*>(0x1234000ull));
        name = bundle.GetUniqueClassName("CShowHideNotifier_ObjCShowHideTrackerClass");
        objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
        ASSERT_TRUE(bundle.RegisterClass(cls));
        EXPECT_TRUE(bundle.IsRecorded(name.c_str()));
        // Registering a recorded name again keeps the first record.
        EXPECT_TRUE(bundle.RegisterClass(cls));
        EXPECT_EQ(bundle.GetRecordedCount(), 1u);
        EXPECT_EQ(objc_runtimeClassCount(), before + 1);
    }
    EXPECT_EQ(objc_getClass(name.c_str()), nullptr);
    EXPECT_EQ(objc_runtimeClassCount(), before);
}

TEST(RuntimeClassRegistry, HashesAre32BitFnv1aAndPointerHashesKeepTheWholePointer)
{
    EXPECT_EQ(CRuntimeClassRegistry::HashName(""), 0x811c9dc5u);
    // FNV-1a: the offset basis 0x811c9dc5 is xored with 0x61 and multiplied by the prime
    // 0x01000193, keeping 32 bits. An empty name leaves the basis as it is.
    EXPECT_EQ(CRuntimeClassRegistry::HashName("a"), 0xe40c292cu);
    // The two addresses differ only in bit 32; cut to 32 bits, both would be 0.
    const auto high = reinterpret_cast<const void*>(0x100000000ull);
    const auto low = reinterpret_cast<const void*>(0x0ull);
    EXPECT_NE(Velto::GUI::HashPointer(high), Velto::GUI::HashPointer(low)) << "no 32-bit truncation";
}
