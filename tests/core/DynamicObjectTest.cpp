/*
 * Checks the object that hands out interfaces by textual id. Members are added through ownership
 * holders, found again by exact id with GetInterface or the typed QueryInterface, and removed by
 * id. A counter raised in the destructor of the test object shows when an owned object is deleted
 * and that a borrowed one is left alone.
 */
#include "core/DynamicObject.h"

#include <gtest/gtest.h>

#include <atomic>

namespace TessellarTest
{
// Two interfaces whose ids differ only in the case of one hexadecimal letter.
class ILower
{
public:
    virtual ~ILower() = default;
    virtual int Which() const { return 1; }
};
class IUpper
{
public:
    virtual ~IUpper() = default;
    virtual int Which() const { return 2; }
};
} // namespace TessellarTest

// The ids differ in their last digit only, "a" here and "A" below, so a lookup that ignores case
// would mix up the two interfaces.
VELTO_TYPE_INFO(TessellarTest::ILower, "ILower", "{5A0E2C11-0D3B-4c6e-9a1f-00000000000a}")
VELTO_TYPE_INFO(TessellarTest::IUpper, "IUpper", "{5A0E2C11-0D3B-4c6e-9a1f-00000000000A}")

namespace
{

using TessellarTest::ILower;
using TessellarTest::IUpper;
using Velto::Core::TOwnership;
using Velto::Runtime::CDynamicObject;
using Velto::Runtime::IDynamicObject;
using Velto::Runtime::QueryInterface;

// One object behind both interfaces. The two bases sit at different addresses inside it, so a
// pointer is only right for the interface it was converted to; the Which calls would expose a
// mix-up.
struct CTrackedInterfaces : ILower, IUpper
{
    explicit CTrackedInterfaces(std::atomic<int>& deaths) : m_deaths(deaths) {}
    ~CTrackedInterfaces() override { ++m_deaths; }
    std::atomic<int>& m_deaths;
};

TEST(CDynamicObject, EmptyObjectAnswersNullForEveryId)
{
    const CDynamicObject object;
    EXPECT_EQ(object.GetInterface(nullptr), nullptr);
    EXPECT_EQ(object.GetInterface(""), nullptr);
    EXPECT_EQ(object.GetInterface(Velto::Runtime::TTypeInfo<ILower>::TypeId), nullptr);
    // GetInterface is called on a const and on a non-const object, so that both forms are checked
    // for an unknown id.
    CDynamicObject writable;
    EXPECT_EQ(writable.GetInterface("{X}"), nullptr);
}

TEST(CDynamicObject, MembersAreFoundByCaseSensitiveId)
{
    std::atomic<int> deaths{0};
    CTrackedInterfaces target(deaths);
    CDynamicObject object;
    // The target lives on the stack, so it must be added as borrowed; an owned holder would try to
    // delete it.
    EXPECT_TRUE(object.AddMember<ILower>(&target, Velto::Core::kBorrowed));
    EXPECT_EQ(QueryInterface<IUpper>(&object), nullptr) << "ids differing in letter case are different members";
    EXPECT_TRUE(object.AddMember<IUpper>(&target, Velto::Core::kBorrowed));

    ILower* lower = QueryInterface<ILower>(&object);
    IUpper* upper = QueryInterface<IUpper>(&object);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(lower->Which(), 1);
    EXPECT_EQ(upper->Which(), 2);
    const IDynamicObject& view = object;
    EXPECT_EQ(QueryInterface<ILower>(&view), lower) << "the read-only form answers the same";

    object.RemoveMember(Velto::Runtime::TTypeInfo<ILower>::TypeId);
    // Removing an unknown or a null id does nothing, so of the two members exactly one is left
    // below.
    object.RemoveMember("not there");
    object.RemoveMember(nullptr);
    EXPECT_EQ(QueryInterface<ILower>(&object), nullptr);
    EXPECT_EQ(object.GetMemberCount(), 1u);
    EXPECT_EQ(deaths.load(), 0);
}

TEST(CDynamicObject, RefusedHolderIsDeletedWithWhatItOwns)
{
    std::atomic<int> deaths{0};
    CDynamicObject object;
    auto* first = new CTrackedInterfaces(deaths);
    // AddMember takes over the holder whatever it returns: it is either stored or deleted together
    // with the object it owns. A caller must not touch or delete it after a refusal.
    EXPECT_TRUE(object.AddMember(new TOwnership<ILower>(first, Velto::Core::kOwned), "{id}"));
    EXPECT_FALSE(object.AddMember(new TOwnership<ILower>(new CTrackedInterfaces(deaths), Velto::Core::kOwned),
                                  "{id}"));
    EXPECT_EQ(deaths.load(), 1) << "the second holder and its object are gone";
    // The holder was made for ILower, so the stored address is that of the ILower part, and the
    // expected pointer is converted the same way.
    EXPECT_EQ(object.GetInterface("{id}"), static_cast<ILower*>(first));

    EXPECT_FALSE(object.AddMember(new TOwnership<ILower>(new CTrackedInterfaces(deaths), Velto::Core::kOwned),
                                  ""));
    EXPECT_FALSE(object.AddMember(new TOwnership<ILower>(new CTrackedInterfaces(deaths), Velto::Core::kOwned),
                                  nullptr));
    // One object went with the taken id and two more with the empty and the null id. The first
    // object is still held, so the count is 3 and not 4.
    EXPECT_EQ(deaths.load(), 3);
    EXPECT_FALSE(object.AddMember(nullptr, "{other}"));
}

TEST(CDynamicObject, DestructionDeletesOnlyOwnedObjects)
{
    std::atomic<int> deaths{0};
    CTrackedInterfaces borrowed(deaths);
    {
        // The argument is a wish for the number of buckets, and the table may round it up, hence
        // the check for at least 100.
        CDynamicObject object(100);
        EXPECT_GE(object.GetBucketCount(), 100u);
        object.AddMember<ILower>(new CTrackedInterfaces(deaths), Velto::Core::kOwned);
        object.AddMember<IUpper>(&borrowed, Velto::Core::kBorrowed);
    }
    // The borrowed object was declared outside the block and is still alive here, so the single
    // death belongs to the owned one.
    EXPECT_EQ(deaths.load(), 1);
}

TEST(CDynamicObject, TypeRecords)
{
    EXPECT_STREQ(Velto::Runtime::TTypeInfo<CDynamicObject>::GetInstance().GetName(), "CDynamicObject");
    // Ids are matched letter by letter, so a change of case in one of these texts would already
    // break lookups; the literals pin the exact spelling.
    EXPECT_STREQ(Velto::Runtime::TTypeInfo<CDynamicObject>::TypeId, "{333790A5-1B99-4191-9302-B44A3503D4E4}");
    EXPECT_STREQ(Velto::Runtime::TTypeInfo<IDynamicObject>::TypeId, "{D8677D56-C42F-4831-BB39-F0F1036244A9}");
}

} // namespace
