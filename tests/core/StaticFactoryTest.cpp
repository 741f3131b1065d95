// Registrations made by the static initialisers of two test units (this one and
// StaticFactoryPeerTest.cpp) are all visible once main runs.

#include "core/ObjectsFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace StaticFactoryTest
{

class IShape
{
public:
    virtual int GetCorners() const = 0;
    virtual ~IShape() = default;
};

class CTriangle : public IShape
{
public:
    int GetCorners() const override { return 3; }
};

class CSquare : public IShape
{
public:
    int GetCorners() const override { return 4; }
};

// These three identifiers feed both the type records below and the lookups in the tests, so a
// change here reaches both sides at once.
inline constexpr char kShapeId[] = "{D456893A-13F7-4102-825A-3054E0452D3F}";
inline constexpr char kTriangleId[] = "{21CFE10D-C26C-470E-B993-3570651F8CF6}";
inline constexpr char kSquareId[] = "{9C3E5B1A-0D4F-4E2B-8A61-7F2C9D0E4B35}";
// Registered by the peer unit (StaticFactoryPeerTest.cpp).
inline constexpr char kPeerClassId[] = "{5B7A2C90-3E1D-4F68-9A0B-C4D2E6F81357}";
// The two peer identifiers are copies of literals in the other unit and have to be edited together
// with them.
inline constexpr char kPeerInterfaceId[] = "{E0F1A2B3-C4D5-4E6F-8A9B-0C1D2E3F4A5B}";

} // namespace StaticFactoryTest

VELTO_TYPE_INFO(StaticFactoryTest::IShape, "IShape", StaticFactoryTest::kShapeId)
VELTO_TYPE_INFO(StaticFactoryTest::CTriangle, "CTriangle", StaticFactoryTest::kTriangleId)
VELTO_TYPE_INFO(StaticFactoryTest::CSquare, "CSquare", StaticFactoryTest::kSquareId)

VELTO_REGISTER_FACTORY(StaticFactoryTest::CTriangle, StaticFactoryTest::IShape)
VELTO_REGISTER_FACTORY(StaticFactoryTest::CSquare, StaticFactoryTest::IShape)

namespace
{

using namespace StaticFactoryTest;

struct ShapeCase
{
    const char* classId;
    int corners;
};

TEST(TStaticFactory, UnitRegistrationsAreVisibleInMain)
{
    // The doubled parentheses keep the comma between the template arguments from being read as a
    // separator of macro arguments.
    EXPECT_TRUE((Velto::Runtime::TStaticFactory<CTriangle, IShape>::registered));
    EXPECT_TRUE((Velto::Runtime::TStaticFactory<CSquare, IShape>::registered));
    for (const ShapeCase& shape : {ShapeCase{kTriangleId, 3}, ShapeCase{kSquareId, 4}})
    {
        // The created object is owned here and deleted through IShape, so IShape must keep its
        // virtual destructor.
        std::unique_ptr<IShape> made(
            static_cast<IShape*>(Velto::Runtime::CreateObject(shape.classId, kShapeId)));
        // ASSERT leaves the test before the null pointer is used below, and the streamed
        // identifier tells which of the two shapes failed.
        ASSERT_NE(made, nullptr) << shape.classId;
        EXPECT_EQ(made->GetCorners(), shape.corners);
        // Only as the interface it was registered for.
        EXPECT_EQ(Velto::Runtime::CreateObject(shape.classId), nullptr);
    }
}

TEST(TStaticFactory, RegistrationsOfAnotherUnitAreVisibleToo)
{
    // The class and interface are looked up by text because the peer types are not declared in
    // this unit. Success therefore depends on the registry alone.
    EXPECT_TRUE(Velto::Runtime::IsFactoryRegistered(kPeerClassId, kPeerInterfaceId));
    const Velto::Runtime::IRTTypeInfo* peer = Velto::Runtime::FindTypeInfo(kPeerClassId);
    ASSERT_NE(peer, nullptr);
    EXPECT_STREQ(peer->GetName(), "CPeerCounter");
}

TEST(TStaticFactory, ClassRecordIsListedWhenItsFactoryIsRegistered)
{
    const Velto::Runtime::IRTTypeInfo* record = Velto::Runtime::FindTypeInfo(kTriangleId);
    ASSERT_NE(record, nullptr);
    // Comparing addresses shows that the registry lists the very record TTypeInfo returns, where
    // comparing names would also accept a copy.
    EXPECT_EQ(record, &Velto::Runtime::TTypeInfo<CTriangle>::GetInstance());
    EXPECT_STREQ(record->GetName(), "CTriangle");
}

} // namespace
