/*
 * Checks the classes that hold an indexed array of functions of one variable and combine their
 * values by sum, difference, product, ratio or composition. Make fills an aggregate that either
 * owns its entries, in which case it is given fresh clones, or borrows them, in which case it may
 * be given shared instances. CList and Stored write the list format by hand, so a read can meet
 * counts and items that do not match. The tests go from evaluation through ownership to storage,
 * where full and incremental reads treat existing entries differently.
 */
#include "MathTestStreams.h"

#include "core/Ownership.h"
#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Velto::Math;
using namespace MathTest;
using Velto::Core::kOwned;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CTypeSerializer;
using Velto::Serialization::ISerialize;
using Velto::Serialization::IWriteDataStream;

namespace
{

// x + 1, built from library parts.
IFunction* PlusOne()
{
    // The combination is told it owns its parts, so the shared instances go in as clones. The
    // caller owns the raw pointer returned, usually by passing it straight to an owning aggregate.
    return new CFunctionsCombination(GetIdentityFunction()->Clone(), new CConstantFunction(1),
                                     GetSumBinaryFunction()->Clone(), kOwned);
}

// With owned left true, the entries must be heap objects that nothing else deletes. With false
// they must outlive the aggregate, and shared instances are allowed.
template <class Aggregate>
std::unique_ptr<Aggregate> Make(std::initializer_list<const IFunction*> entries, bool owned = true)
{
    // The size is fixed up front so that indexes 0 to size - 1 exist before SetFunction fills
    // them.
    auto aggregate = std::make_unique<Aggregate>(static_cast<int>(entries.size()), owned);
    int i = 0;
    for (const IFunction* entry : entries)
        aggregate->SetFunction(i++, entry);
    return aggregate;
}

// A stored list written by hand: "functions" with "itemCount" and the items given.
class CList final : public ISerialize
{
public:
    // The count is written as given and may disagree with the number of items, or be left out
    // altogether. The item pointers are not owned and must stay valid until the list has been
    // written.
    CList(int count, std::vector<const Velto::Serialization::ITypeSerializable*> items,
          bool writeCount = true)
        : m_count(count), m_items(std::move(items)), m_writeCount(writeCount)
    {
    }
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        // WriteObject takes another ISerialize for the nested level, hence this inner type. Being
        // local to a member function, it may read the private fields of CList.
        struct CInner final : ISerialize
        {
            explicit CInner(const CList& list) : m_list(list) {}
            bool SerializeTo(IWriteDataStream& s) const override
            {
                if (m_list.m_writeCount)
                    s.WriteInt("itemCount", m_list.m_count);
                // Names follow position: item0, item1 and so on. A null pointer is written too,
                // which is how the tests store an empty entry.
                for (std::size_t i = 0; i < m_list.m_items.size(); ++i)
                    s.WriteObject(("item" + std::to_string(i)).c_str(), CTypeSerializer(m_list.m_items[i]));
                return true;
            }
            const CList& m_list;
        };
        return stream.WriteObject("functions", CInner(*this));
    }

private:
    int m_count;
    std::vector<const Velto::Serialization::ITypeSerializable*> m_items;
    bool m_writeCount;
};

// Callers pass a temporary CList that dies at the end of their statement, so the writing has to be
// finished before this returns.
std::unique_ptr<CMemDataObject> Stored(const ISerialize& fields)
{
    auto data = std::make_unique<CMemDataObject>();
    fields.SerializeTo(*data);
    return data;
}

} // namespace

TEST(FunctionsAggregateTest, Operations)
{
    // With no entries even the product and the ratio give 0, not 1, whatever the sign of x.
    for (double x : {-2.0, 0.0, 3.0})
    {
        EXPECT_EQ(CFunctionsSum().GetValue(x), 0.0);
        EXPECT_EQ(CFunctionsDiff().GetValue(x), 0.0);
        EXPECT_EQ(CFunctionsProduct().GetValue(x), 0.0);
        EXPECT_EQ(CFunctionsRatio().GetValue(x), 0.0);
    }
    // 3 * 3 - 3 = 6.
    EXPECT_EQ(
        Make<CFunctionsDiff>({GetSquareFunction()->Clone(), GetIdentityFunction()->Clone()})->GetValue(3), 6);
    // A raw pointer, because the ratio below takes ownership. At x = 5 it gives 5 + 5 = 10, so the
    // ratio is 5 / 10 = 0.5.
    const auto twice = new CFunctionsSum(2, true);
    twice->SetFunction(0, GetIdentityFunction()->Clone());
    twice->SetFunction(1, GetIdentityFunction()->Clone());
    EXPECT_EQ(Make<CFunctionsRatio>({GetIdentityFunction()->Clone(), twice})->GetValue(5), 0.5);
    EXPECT_EQ(Make<CFunctionsRatio>({new CConstantFunction(1), new CConstantFunction(0)})->GetValue(2),
              INFINITY);
    // Entry 0 null counts as 0; later null entries are skipped.
    EXPECT_EQ(Make<CFunctionsProduct>({nullptr, new CConstantFunction(4)})->GetValue(1), 0);
    // 0 + 4 + 2 = 6. In a sum, skipping a null and counting it as 0 look the same; the product
    // above is what shows that entry 0 is not skipped, since it would otherwise give 4.
    EXPECT_EQ(Make<CFunctionsSum>({nullptr, new CConstantFunction(4), nullptr, new CConstantFunction(2)})
                  ->GetValue(1),
              6);
}

TEST(FunctionsAggregateTest, Composition)
{
    // Entry 0 is applied first and its result feeds entry 1: (2 + 1) squared is 9, where the
    // opposite order would give 5.
    EXPECT_EQ(Make<CFunctionsComposition>({PlusOne(), GetSquareFunction()->Clone()})->GetValue(2), 9);
    EXPECT_EQ(Make<CFunctionsComposition>({GetSquareFunction()->Clone(), GetNegateFunction()->Clone()})
                  ->GetValue(3),
              -9);
    EXPECT_EQ(Make<CFunctionsComposition>({GetNegateFunction()->Clone(), GetSquareFunction()->Clone()})
                  ->GetValue(3),
              9);
    // A null entry passes its input on: 1 + 1 + 1 = 3. Counting it as 0 would give 1.
    EXPECT_EQ(Make<CFunctionsComposition>({PlusOne(), nullptr, PlusOne()})->GetValue(1), 3);
    // With no entries x comes back unchanged, unlike the 0 of the other aggregates.
    EXPECT_EQ(CFunctionsComposition().GetValue(-7.5), -7.5);
}

TEST(FunctionsAggregateTest, SetCountDeletesOnlyOwnedEntries)
{
    // Owned entries beyond the new count are deleted (ASan reports a leak otherwise).
    auto owned = Make<CFunctionsSum>({PlusOne(), PlusOne(), PlusOne()});
    owned->SetCount(1);
    EXPECT_EQ(owned->GetCount(), 1);
    // Growing again must yield null slots, not the old pointers, whose objects are gone.
    owned->SetCount(3);
    EXPECT_EQ(owned->GetFunction(1), nullptr);
    EXPECT_EQ(owned->GetFunction(2), nullptr);
    EXPECT_EQ(owned->GetValue(1), 2);

    // Borrowed ones are not (deleting a shared instance would crash).
    auto borrowed =
        Make<CFunctionsSum>({GetSquareFunction(), GetIdentityFunction(), GetExpFunction()}, false);
    borrowed->SetCount(1);
    // Both ways of dropping an entry are covered: SetCount lets go of two functions and the
    // destructor of the last one.
    borrowed.reset();
    EXPECT_EQ(GetExpFunction()->GetValue(0), 1);
}

TEST(FunctionsAggregateTest, CopyOfABorrowingAggregateOwnsDeepCopies)
{
    // The aggregate only borrows this constant, so it is declared first and therefore destroyed
    // last.
    auto constant = std::make_unique<CConstantFunction>(2);
    auto source = Make<CFunctionsProduct>({constant.get(), GetIdentityFunction()}, false);
    std::unique_ptr<TNFunctionsAggregate<IFunction>> copy(source->CreateCopy());
    EXPECT_TRUE(copy->IsOwned());
    EXPECT_NE(copy->GetFunction(0), constant.get());
    EXPECT_NE(copy->GetFunction(1), GetIdentityFunction());
    EXPECT_STREQ(copy->GetTypeId(), source->GetTypeId());
    // The copy goes first, so evaluating the source afterwards (2 * 3 = 6) shows that the two
    // share no entry.
    copy.reset();
    EXPECT_EQ(source->GetValue(3), 6);
    std::unique_ptr<IFunction> clone(source->Clone());
    EXPECT_EQ(clone->GetValue(4), 8);
}

TEST(FunctionsAggregateTest, StoredListRoundTrip)
{
    const auto sum = Make<CFunctionsSum>({GetSquareFunction()->Clone(), new CConstantFunction(0.5)});
    CMemDataObject data;
    ASSERT_TRUE(sum->SerializeTo(data));

    // "functions" holds "itemCount" 2 and "item0", "item1".
    struct CCheck final : Velto::Serialization::IDeSerialize
    {
        bool DeSerializeFrom(const IReadDataStream& s) override
        {
            std::int32_t count = 0;
            // Accepts whatever it is given, so the result of ReadObject depends only on whether
            // the named item is there.
            struct CAny final : Velto::Serialization::IDeSerialize
            {
                bool DeSerializeFrom(const IReadDataStream&) override { return true; }
            } any;
            return s.ReadInt("itemCount", count) && count == 2 && s.ReadObject("item0", any) &&
                   s.ReadObject("item1", any) && !s.ReadObject("item2", any);
        }
    } check;
    EXPECT_TRUE(data.ReadObject("functions", check));

    CFunctionsSum read;
    EXPECT_TRUE(read.DeSerializeFrom(data));
    EXPECT_TRUE(read.IsOwned());
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_STREQ(read.GetFunction(0)->GetTypeId(), GetSquareFunction()->GetTypeId());
    // 3 squared plus 0.5.
    EXPECT_EQ(read.GetValue(3), 9.5);
}

TEST(FunctionsAggregateTest, StoredEmptyEntryStaysNull)
{
    const CConstantFunction one(1);
    const auto stored = Stored(CList(2, {&one, nullptr}));
    CFunctionsSum sum;
    // An empty stored entry is a valid value: the read succeeds and the slot counts towards the
    // size.
    EXPECT_TRUE(sum.DeSerializeFrom(*stored));
    ASSERT_EQ(sum.GetCount(), 2);
    EXPECT_NE(sum.GetFunction(0), nullptr);
    EXPECT_EQ(sum.GetFunction(1), nullptr);
}

// A borrowing aggregate keeps an entry that the stored list leaves empty; it owns afterwards, so
// that entry must be its own clone, not the shared instance (which it would delete later).
TEST(FunctionsAggregateTest, KeptEntriesOfABorrowingAggregateAreCloned)
{
    const CConstantFunction two(2);
    const auto stored = Stored(CList(2, {nullptr, &two}));
    {
        // The inner scope ends the aggregate's life before the shared square function is used
        // again below.
        auto sum = Make<CFunctionsSum>({GetSquareFunction(), GetIdentityFunction()}, false);
        EXPECT_TRUE(sum->DeSerializeFrom(*stored));
        EXPECT_TRUE(sum->IsOwned());
        EXPECT_NE(sum->GetFunction(0), GetSquareFunction());
        // Entry 0 is kept and gives 9, entry 1 is replaced by the stored 2, so the sum is 11.
        EXPECT_EQ(sum->GetValue(3), 11);
    }
    EXPECT_EQ(GetSquareFunction()->GetValue(3), 9);
}

TEST(FunctionsAggregateTest, OwnedEntriesOfTheStoredClassAreReadInPlace)
{
    auto* constant = new CConstantFunction(1);
    auto sum = Make<CFunctionsSum>({constant, PlusOne(), PlusOne()});
    const CConstantFunction stored(5);
    // Two stored items against three existing entries: the constant matches the stored class, the
    // second entry does not and is replaced, and the third is dropped.
    const auto list = Stored(CList(2, {&stored, GetNegateFunction()}));
    EXPECT_TRUE(sum->DeSerializeFrom(*list));
    ASSERT_EQ(sum->GetCount(), 2);
    // The same address proves that the object was updated, not replaced. The sum at 2 is then 5 +
    // (-2) = 3.
    EXPECT_EQ(sum->GetFunction(0), constant);
    EXPECT_EQ(sum->GetValue(2), 3);
}

TEST(FunctionsAggregateTest, FailedReads)
{
    const CConstant wrongInterface(1);
    const CConstantFunction one(1);
    {
        // Full read, an entry that cannot be made: the aggregate is emptied.
        auto sum = Make<CFunctionsSum>({PlusOne()});
        const auto stored = Stored(CList(2, {&one, &wrongInterface}));
        // The first item is readable, yet no partial list is left behind.
        EXPECT_FALSE(sum->DeSerializeFrom(*stored));
        EXPECT_EQ(sum->GetCount(), 0);
    }
    {
        // Incremental read without a count: fails softly, updates owned entries in place, and drops
        // anything it made.
        auto* constant = new CConstantFunction(3);
        auto sum = Make<CFunctionsSum>({constant});
        const CConstantFunction stored(7);
        const auto list = Stored(CList(0, {&stored, &one}, false));
        // With no stored count the aggregate stays at one entry, so item1 has no slot to go to.
        // The call still returns true, and the constant goes from 3 to 7.
        EXPECT_TRUE(sum->DeSerializeFrom(CIncrementalView(*list)));
        ASSERT_EQ(sum->GetCount(), 1);
        EXPECT_EQ(sum->GetFunction(0), constant);
        EXPECT_EQ(sum->GetValue(0), 7);
    }
    {
        // Missing list in a full read.
        auto sum = Make<CFunctionsSum>({PlusOne()});
        CMemDataObject empty;
        EXPECT_FALSE(sum->DeSerializeFrom(empty));
        EXPECT_EQ(sum->GetCount(), 0);
    }
}

// Stored counts are untrusted: a negative or huge count is refused before anything is allocated.
TEST(FunctionsAggregateTest, StoredCountIsBounded)
{
    // The middle value is the first one above the limit, which pins the boundary itself.
    for (int count : {-1, TNFunctionsAggregate<IFunction>::kMaxStoredCount + 1, 0x7fffffff})
    {
        const auto stored = Stored(CList(count, {}));
        CFunctionsComposition composition;
        EXPECT_FALSE(composition.DeSerializeFrom(*stored)) << count;
        EXPECT_EQ(composition.GetCount(), 0);
    }
}

// An incremental read into a borrowing aggregate works on private copies.
TEST(FunctionsAggregateTest, IncrementalReadNeverChangesBorrowedFunctions)
{
    // This object lives on the stack, so an aggregate that became owning while still holding its
    // address would end up deleting it.
    CConstantFunction borrowed(1);
    auto sum = Make<CFunctionsSum>({&borrowed}, false);
    const CConstantFunction stored(4);
    const auto list = Stored(CList(1, {&stored}));
    EXPECT_TRUE(sum->DeSerializeFrom(CIncrementalView(*list)));
    EXPECT_TRUE(sum->IsOwned());
    EXPECT_NE(sum->GetFunction(0), &borrowed);
    EXPECT_EQ(sum->GetValue(0), 4);
    // The copy inside the aggregate took the stored 4; the original must still give 1.
    EXPECT_EQ(borrowed.GetValue(0), 1);
}
