/*
 * Checks the reference counting, interface queries and aggregation of DOA::CUnknown, plus the
 * GetInterface helper. An object starts with one reference and deletes itself when the
 * non-delegating release reaches 0, so the tests never call delete and watch destruction through
 * counters.
 */
#include <gtest/gtest.h>

#include "protools/library/shell/Unknown.h"

namespace
{

class CCountedObject : public DOA::CUnknown
{
public:
    using DOA::CUnknown::CUnknown;
    // Runs through the base class release, which makes self-deletion visible after the pointer is
    // no longer usable.
    ~CCountedObject() override { ++destroyed; }
    static inline int destroyed = 0;
};

// A host-style interface handed out with GetInterface.
class CInterface final : public DOA::IUnknown
{
public:
    SInt32 QueryInterface(const FicInterfaceID&, void**) override { return 0; }
    UInt32 AddRef() override { return ++count; }
    // Never deletes, which lets the test keep this object on the stack.
    UInt32 Release() override { return --count; }
    UInt32 count = 1;
};

TEST(UnknownTest, ReferenceCounts)
{
    const std::int32_t live = DOA::CUnknown::GetLiveObjectCount();
    CCountedObject::destroyed = 0;

    auto* fresh = new CCountedObject();
    EXPECT_EQ(DOA::CUnknown::GetLiveObjectCount(), live + 1);
    EXPECT_EQ(fresh->GetOuter(), fresh);
    EXPECT_EQ(fresh->NonDelegatingRelease(), 0);
    EXPECT_EQ(CCountedObject::destroyed, 1);
    EXPECT_EQ(DOA::CUnknown::GetLiveObjectCount(), live);

    auto* kept = new CCountedObject();
    EXPECT_EQ(kept->NonDelegatingAddRef(), 2);
    EXPECT_EQ(kept->NonDelegatingRelease(), 1);
    EXPECT_EQ(CCountedObject::destroyed, 1);
    EXPECT_EQ(kept->NonDelegatingRelease(), 0);
    EXPECT_EQ(CCountedObject::destroyed, 2);
}

TEST(UnknownTest, QueryForTheRootAndOtherInterfaces)
{
    auto* object = new CCountedObject();
    // A non-null start value shows that a failed query really writes null.
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->NonDelegatingQueryInterface(DOA::kIID_IUnknown, &answer), 0);
    // The root query answers with the non-delegating base, whose address can differ from the
    // object's own, hence the cast.
    EXPECT_EQ(answer, static_cast<DOA::INondelegatingUnknown*>(object));
    EXPECT_EQ(object->GetReferenceCount(), 2);

    FicInterfaceID other = DOA::kIID_IUnknown;
    // A comparison that skipped any tail bytes would accept this identifier.
    other.fBytes[15] ^= 1; // differs in the last byte only
    answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->NonDelegatingQueryInterface(other, &answer), static_cast<std::int32_t>(0x80004002u));
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(object->GetReferenceCount(), 2);

    // Two releases: one for creation, one for the successful query.
    object->NonDelegatingRelease();
    object->NonDelegatingRelease();
}

TEST(UnknownTest, AggregatedObjectsKnowTheirOuter)
{
    auto* outer = new CCountedObject();
    // The inner object reports the outer one it was given; with a null outer, as below, it reports
    // itself.
    auto* inner = new CCountedObject(outer);
    EXPECT_EQ(inner->GetOuter(), outer);
    auto* alone = new CCountedObject(nullptr);
    EXPECT_EQ(alone->GetOuter(), alone);
    inner->NonDelegatingRelease();
    alone->NonDelegatingRelease();
    outer->NonDelegatingRelease();
}

TEST(UnknownTest, GetInterfaceAddsAReference)
{
    CInterface interface;
    void* out = nullptr;
    EXPECT_EQ(DOA::GetInterface(nullptr, &interface, &out), 0);
    EXPECT_EQ(out, static_cast<DOA::IUnknown*>(&interface));
    EXPECT_EQ(interface.count, 2u);
    static_cast<DOA::IUnknown*>(out)->Release();
    EXPECT_EQ(interface.count, 1u);
}

} // namespace
