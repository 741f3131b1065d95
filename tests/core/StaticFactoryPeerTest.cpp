// A second unit that registers from its static initialiser; StaticFactoryTest.cpp checks that this
// registration, too, is in the registry when the tests run.

#include "core/ObjectsFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace StaticFactoryPeer
{

class ICounter
{
public:
    virtual int Next() = 0;
    virtual ~ICounter() = default;
};

class CPeerCounter : public ICounter
{
public:
    int Next() override { return ++m_value; }

private:
    int m_value = 0;
};

} // namespace StaticFactoryPeer

// These two identifier strings must stay equal to kPeerInterfaceId and kPeerClassId in
// StaticFactoryTest.cpp. That unit knows this class only by its text, so a mismatch still compiles
// and shows up only when its test runs.
VELTO_TYPE_INFO(StaticFactoryPeer::ICounter, "ICounter", "{E0F1A2B3-C4D5-4E6F-8A9B-0C1D2E3F4A5B}")
VELTO_TYPE_INFO(StaticFactoryPeer::CPeerCounter, "CPeerCounter", "{5B7A2C90-3E1D-4F68-9A0B-C4D2E6F81357}")
VELTO_REGISTER_FACTORY(StaticFactoryPeer::CPeerCounter, StaticFactoryPeer::ICounter)

namespace
{

TEST(TStaticFactory, EachCreatedObjectIsNew)
{
    using StaticFactoryPeer::ICounter;
    const char* classId = Velto::Runtime::TTypeInfo<StaticFactoryPeer::CPeerCounter>::TypeId;
    const char* interfaceId = Velto::Runtime::TTypeInfo<ICounter>::TypeId;
    // The cast must name the interface that interfaceId stands for, so the two change together.
    // The unique_ptr then owns the object and deletes it through ICounter, which needs the virtual
    // destructor.
    std::unique_ptr<ICounter> first(
        static_cast<ICounter*>(Velto::Runtime::CreateObject(classId, interfaceId)));
    std::unique_ptr<ICounter> second(
        static_cast<ICounter*>(Velto::Runtime::CreateObject(classId, interfaceId)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The first counter is advanced to 2 before the second is asked. A shared instance would
    // answer 3 on the last line instead of 1.
    EXPECT_EQ(first->Next(), 1);
    EXPECT_EQ(first->Next(), 2);
    EXPECT_EQ(second->Next(), 1);
}

} // namespace
