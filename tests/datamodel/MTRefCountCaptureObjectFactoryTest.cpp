/*
 * Checks how input factories store, replace and free reference-counted items, for curves,
 * surfaces, properties and strings. A store makes a new current item and marks the input changed;
 * a consumer pass under the lock moves the filter's reference to it. The replaced item waits in a
 * pending list until nobody but the factory holds it, and a walk over that list then frees it. Two
 * further string cases cover null and empty texts and capture notifications on a factory without a
 * list.
 */
#include "datamodel/MTRefCountCaptureObjectFactory.h"

#include "Counter.h"
#include "FactoryKinds.h"
#include "FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velto;
using Velto::Tests::CCounter;

namespace
{

// Two inputs of one kind whose descriptions default to 0.5 and 1.5, the owner's input lock and
// its consumption pass.
template <class Kind> class MTRefCountCaptureObjectFactoryTest : public testing::Test
{
protected:
    using Factory = Tests::TInputFactory<Kind>;
    using List = Tests::TInputList<Kind>;
    using Item = typename Factory::Item;

    // The defaults are set before the list is built, because its first items come from the
    // descriptions. The listener is attached last, so the change count starts at zero for each
    // case.
    MTRefCountCaptureObjectFactoryTest()
    {
        Kind::SetDefault(infos[0], 0.5);
        Kind::SetDefault(infos[1], 1.5);
        infoVector.items = {&infos[0], &infos[1]};
        list = std::make_unique<List>(infoVector, &lock);
        consumer = std::make_unique<Tests::TInputConsumer<List>>(*list);
        Input().GetValueChangedEvent().AddListener(&changed.command);
    }
    ~MTRefCountCaptureObjectFactoryTest() override
    {
        // One case destroys the list itself after detaching the listener, and Input() would then
        // go through a null pointer.
        if (list != nullptr)
            Input().GetValueChangedEvent().DetachListener(&changed.command);
    }

    Factory& Input() { return list->GetFactory(0); }
    // Reads the factory's item, which can be newer than the one the filter holds until the next
    // pass.
    double Current() { return Kind::Read(Input().GetCurrentItem()->Get()); }

    // The order of the members matters: destruction runs backwards, so the consumer goes before
    // the list it refers to, and the list before its lock and descriptions.
    typename Kind::CInfo infos[2];
    Tests::TPointerVector<typename Kind::IInfo> infoVector;
    System::CCriticalSection lock;
    std::unique_ptr<List> list;
    std::unique_ptr<Tests::TInputConsumer<List>> consumer;
    CCounter changed;
};

using Kinds =
    testing::Types<Tests::CCurveKind, Tests::CSurfaceKind, Tests::CPropertyKind, Tests::CStringKind>;
// Each typed case below runs once per kind, so five cases make twenty runs.
TYPED_TEST_SUITE(MTRefCountCaptureObjectFactoryTest, Kinds);

TYPED_TEST(MTRefCountCaptureObjectFactoryTest, NewListHoldsTheDefaultsAndHandsEveryInputOver)
{
    using Kind = TypeParam;
    ASSERT_EQ(this->list->GetCount(), 2);
    EXPECT_TRUE(this->list->GetFactory(0).IsChanged());
    EXPECT_EQ(this->consumer->Pass(this->lock), 2) << "the first pass hands every input to the filter";
    EXPECT_EQ(Kind::Read(this->consumer->GetItem(0)->Get()), 0.5);
    EXPECT_EQ(Kind::Read(this->consumer->GetItem(1)->Get()), 1.5);
    // A pass returns how many inputs it took over; nothing was stored since the last one, so there
    // is nothing to take.
    EXPECT_EQ(this->consumer->Pass(this->lock), 0);

    auto* copy = this->list->GetAt(1).CreateValue();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Kind::ReadCopy(copy), 1.5);
    // The caller owns the copy, and the kind knows how to free it: a text is an array, a curve a
    // single object.
    Kind::FreeCopy(copy);
}

TYPED_TEST(MTRefCountCaptureObjectFactoryTest, StoringTheCurrentValueAgainDoesNothing)
{
    auto& input = this->Input();
    // A new list marks its inputs as changed, so the mark is cleared first to show that the equal
    // store does not set it.
    input.ClearChanged();
    auto* item = input.GetCurrentItem();
    input.SetValue(item->Get()); // equal for every kind, the functions by identity
    EXPECT_EQ(input.GetCurrentItem(), item);
    EXPECT_FALSE(input.IsChanged());
    EXPECT_EQ(this->changed.count, 0);
    EXPECT_EQ(input.GetPendingCount(), 0);
}

TYPED_TEST(MTRefCountCaptureObjectFactoryTest, LifeOfOneInputValue)
{
    using Kind = TypeParam;
    auto& input = this->Input();
    this->consumer->Pass(this->lock);
    auto* a = input.GetCurrentItem();
    EXPECT_EQ(a->GetRefCount(), 2) << "the factory's reference and the filter's";

    const auto b = Kind::Make(2.0);
    input.SetValue(Kind::Arg(b));
    EXPECT_EQ(this->changed.count, 1);
    EXPECT_TRUE(input.IsChanged());
    EXPECT_EQ(this->Current(), 2.0);
    EXPECT_EQ(input.GetPendingCount(), 1) << "the replaced item waits, still held by the filter";
    // The count stays at 2 because the factory's reference moves with the item to the pending list
    // instead of being dropped.
    EXPECT_EQ(a->GetRefCount(), 2);

    input.ReleaseUnusedItems();
    EXPECT_EQ(input.GetPendingCount(), 1) << "held items survive any number of walks";
    EXPECT_EQ(Kind::Read(this->consumer->GetItem(0)->Get()), 0.5) << "the filter still reads its value";

    // The pass moves the filter's reference from the old item to the new one: the old count goes
    // from 2 to 1, the new one from 1 to 2.
    EXPECT_EQ(this->consumer->Pass(this->lock), 1);
    EXPECT_EQ(a->GetRefCount(), 1) << "the pass frees nothing";
    EXPECT_EQ(input.GetCurrentItem()->GetRefCount(), 2);
    // Only the pending list still holds the old item, so this walk frees it and the pointer a must
    // not be used afterwards.
    input.ReleaseUnusedItems();
    EXPECT_EQ(input.GetPendingCount(), 0);
}

TYPED_TEST(MTRefCountCaptureObjectFactoryTest, AdoptedValuesAreOwnedAlsoWhenEqual)
{
    using Kind = TypeParam;
    auto& input = this->Input();
    input.AdoptValue(Kind::Adopted(3.0));
    EXPECT_EQ(this->Current(), 3.0);
    EXPECT_EQ(this->changed.count, 1);
    EXPECT_EQ(input.GetPendingCount(), 0) << "nobody held the default: freed within the store";

    // Kinds compared by identity would treat a second 3.0 object as a new value, so this part
    // applies only to kinds compared by value.
    if constexpr (Kind::kComparesByValue)
    {
        auto* item = input.GetCurrentItem();
        input.ClearChanged();
        input.AdoptValue(Kind::Adopted(3.0)); // equal: queued and freed, never made current
        EXPECT_EQ(input.GetCurrentItem(), item);
        EXPECT_FALSE(input.IsChanged());
        EXPECT_EQ(this->changed.count, 1);
        EXPECT_EQ(input.GetPendingCount(), 0);
    }
}

TYPED_TEST(MTRefCountCaptureObjectFactoryTest, DestroyingTheListLeavesTheFiltersItemsAlive)
{
    using Kind = TypeParam;
    this->consumer->Pass(this->lock);
    this->Input().SetValue(Kind::Arg(Kind::Make(7.0))); // the default goes to pending, held by the filter
    this->Input().GetValueChangedEvent().DetachListener(&this->changed.command);
    this->list.reset(); // releases pending items whatever their count
    EXPECT_EQ(Kind::Read(this->consumer->GetItem(0)->Get()), 0.5);
    // The count falls from 2 to 1 as the list gives up its reference, which leaves the filter as
    // the only owner.
    EXPECT_EQ(this->consumer->GetItem(0)->GetRefCount(), 1);
    this->consumer->ReleaseAll(); // the last reference frees it
}

TEST(MTRefCountStringFactoryTest, NullAndEmptyTexts)
{
    using Factory = Tests::TInputFactory<Tests::CStringKind>;
    // A factory outside a list gets no default, so it has no item until the first store.
    Factory factory;
    EXPECT_EQ(factory.CreateValue(), nullptr) << "nothing stored yet";

    CCounter changed;
    factory.GetValueChangedEvent().AddListener(&changed.command);
    factory.SetValue(nullptr);
    ASSERT_NE(factory.GetCurrentItem(), nullptr);
    EXPECT_STREQ(factory.GetCurrentItem()->Get(), "") << "an item never answers null";
    factory.SetValue(nullptr);
    EXPECT_EQ(changed.count, 2) << "null never equals the current text";

    std::unique_ptr<char[]> copy(factory.CreateValue());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "");

    // The two null stores each counted as a change although both left an empty text; an empty
    // string is compared by content and adds none, so the count stays at 2.
    factory.SetValue("");
    EXPECT_EQ(changed.count, 2) << "\"\" equals the empty text";
    factory.GetValueChangedEvent().DetachListener(&changed.command);
}

TEST(MTRefCountStringFactoryTest, GesturesNotifyOnlyOnTransitions)
{
    Tests::TInputFactory<Tests::CStringKind> factory;
    CCounter started, ended;
    factory.GetCaptureStartedEvent().AddListener(&started.command);
    factory.GetCaptureEndedEvent().AddListener(&ended.command);
    // Stopping without a running capture changes no state and so notifies nobody, just like the
    // second start below.
    factory.StopCapture();
    factory.StartCapture();
    factory.StartCapture();
    EXPECT_TRUE(factory.IsCapturing());
    factory.StopCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
    factory.GetCaptureStartedEvent().DetachListener(&started.command);
    factory.GetCaptureEndedEvent().DetachListener(&ended.command);
}

} // namespace
