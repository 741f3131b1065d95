#include "MathTestStreams.h"

#include "math/Constant.h"
#include "math/FunctionComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velto::Math;
using namespace MathTest;
using Velto::Core::kBorrowed;
using Velto::Core::kOwned;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CTypeSerializer;
using Velto::Serialization::CXmlDataObject;
using Velto::Serialization::ISerialize;
using Velto::Serialization::IWriteDataStream;

namespace
{

// A record of named typed parts, written as the fields of one object; a null part is stored as an
// empty part ("isNull" true).
class CParts final : public ISerialize
{
public:
    CParts& Add(const char* key, const Velto::Serialization::ITypeSerializable* part)
    {
        m_entries.push_back({key, part});
        return *this;
    }
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool wrote = true;
        for (const auto& entry : m_entries)
            wrote = stream.WriteObject(entry.key, CTypeSerializer(entry.part)) && wrote;
        return wrote;
    }

private:
    struct Entry
    {
        const char* key;
        const Velto::Serialization::ITypeSerializable* part;
    };
    std::vector<Entry> m_entries;
};

// The fields of one object, in a memory data object.
std::unique_ptr<CMemDataObject> Fields(const ISerialize& fields)
{
    auto data = std::make_unique<CMemDataObject>();
    fields.SerializeTo(*data);
    return data;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Constants

TEST(ConstantsTest, ValueAndClone)
{
    const CConstantFunction function;
    EXPECT_EQ(function.GetValue(123), 0);
    CConstantBinaryFunction surface(2);
    std::unique_ptr<IBinaryFunction> clone(surface.Clone());
    surface.SetValue(5);
    EXPECT_EQ(clone->GetValue(1, 1), 2);
    EXPECT_EQ(surface.GetValue(0, 0), 5);
    EXPECT_TRUE(CConstantFunction(3) == CConstantFunction(3));
    EXPECT_TRUE(CConstantFunction(3) != CConstantFunction(4));
}

// A missing "value" resets to 0 and fails in a full read (memory or XML); an incremental read
// keeps the value and succeeds.
TEST(ConstantsTest, MissingValue)
{
    CMemDataObject empty;
    CXmlDataObject emptyXml("Preset");
    {
        CConstant constant(5);
        EXPECT_FALSE(constant.DeSerializeFrom(empty));
        EXPECT_EQ(constant.GetValue(), 0);
    }
    {
        CConstant constant(5);
        EXPECT_FALSE(constant.DeSerializeFrom(emptyXml));
        EXPECT_EQ(constant.GetValue(), 0);
    }
    {
        CConstant constant(5);
        EXPECT_TRUE(constant.DeSerializeFrom(CIncrementalView(empty)));
        EXPECT_EQ(constant.GetValue(), 5);
    }
}

// ---------------------------------------------------------------------------------------------
// Proxies

TEST(FunctionProxyTest, DefaultsAndCopies)
{
    const CFunctionProxy proxy;
    EXPECT_EQ(proxy.GetFunction(), GetIdentityFunction());
    EXPECT_FALSE(proxy.OwnsFunction());
    EXPECT_EQ(proxy.GetValue(4.5), 4.5);
    const CBinaryFunctionProxy binary;
    EXPECT_EQ(binary.GetValue(1, 2), 1.5);

    // A null function with the owned flag still borrows the shared default.
    const CFunctionProxy fromNull(nullptr, kOwned);
    EXPECT_EQ(fromNull.GetFunction(), GetIdentityFunction());
    EXPECT_FALSE(fromNull.OwnsFunction());

    {
        std::unique_ptr<IFunction> clone(proxy.Clone());
        const auto* copy = static_cast<const CFunctionProxy*>(clone.get());
        EXPECT_TRUE(copy->OwnsFunction());
        EXPECT_NE(copy->GetFunction(), GetIdentityFunction());
    }
    EXPECT_EQ(GetIdentityFunction()->GetValue(2), 2);
}

TEST(FunctionProxyTest, ReadingValue)
{
    const CConstantFunction stored(3);
    const auto withValue = Fields(CParts().Add("value", &stored));
    CMemDataObject empty;

    // A stored function replaces the borrowed identity; the identity is untouched.
    CFunctionProxy proxy;
    EXPECT_TRUE(proxy.DeSerializeFrom(*withValue));
    EXPECT_TRUE(proxy.OwnsFunction());
    EXPECT_EQ(proxy.GetValue(10), 3);

    // A full read without "value" deletes the owned function and goes back to the identity.
    EXPECT_FALSE(proxy.DeSerializeFrom(empty));
    EXPECT_EQ(proxy.GetFunction(), GetIdentityFunction());
    EXPECT_EQ(proxy.GetValue(10), 10);

    // An incremental read without it keeps the function.
    CFunctionProxy kept(new CConstantFunction(8), kOwned);
    EXPECT_TRUE(kept.DeSerializeFrom(CIncrementalView(empty)));
    EXPECT_EQ(kept.GetValue(0), 8);

    // An unknown class id: full read resets, incremental keeps.
    CMemDataObject unknown;
    struct CUnknown final : ISerialize
    {
        bool SerializeTo(IWriteDataStream& s) const override
        {
            return s.WriteBool("isNull", false) &&
                   s.WriteString("type", "{00000000-0000-0000-0000-000000000000}");
        }
    };
    unknown.WriteObject("value", CUnknown());
    EXPECT_TRUE(kept.DeSerializeFrom(CIncrementalView(unknown)));
    EXPECT_EQ(kept.GetValue(0), 8);
    EXPECT_FALSE(kept.DeSerializeFrom(unknown));
    EXPECT_EQ(kept.GetValue(6), 6);
}

// A stored empty part must not leave the proxy without a function: evaluating it afterwards used
// to dereference null. It goes back to its default instead.
TEST(FunctionProxyTest, StoredEmptyPartRestoresTheDefault)
{
    const auto nullValue = Fields(CParts().Add("value", nullptr));
    CFunctionProxy proxy(new CConstantFunction(8), kOwned);
    EXPECT_TRUE(proxy.DeSerializeFrom(*nullValue));
    EXPECT_EQ(proxy.GetFunction(), GetIdentityFunction());
    EXPECT_EQ(proxy.GetValue(7), 7);

    CBinaryFunctionProxy binary(GetProductBinaryFunction()->Clone(), kOwned);
    EXPECT_TRUE(binary.DeSerializeFrom(CIncrementalView(*nullValue)));
    EXPECT_EQ(binary.GetFunction(), GetAverageBinaryFunction());
    EXPECT_EQ(binary.GetValue(2, 4), 3);
}

// ---------------------------------------------------------------------------------------------
// Combinations

TEST(FunctionsCombinationTest, EvaluationAndCopies)
{
    // 2 - 5 as the formula builder makes it.
    const CConstantsCombination difference(new CConstant(2), new CConstant(5),
                                           GetDifferenceBinaryFunction()->Clone(), kOwned);
    EXPECT_EQ(difference.GetValue(), -3);
    const auto read = RoundTripMemory<IConstant>(difference);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValue(), -3);

    // A clone outlives its source.
    auto* source = new CFunctionsCombination(GetSquareFunction()->Clone(), new CConstantFunction(1),
                                             GetSumBinaryFunction()->Clone(), kOwned);
    std::unique_ptr<IFunction> clone(source->Clone());
    delete source;
    EXPECT_EQ(clone->GetValue(3), 10);

    const CBinaryFunctionsCombination surfaces(GetXBinaryFunction()->Clone(), GetYBinaryFunction()->Clone(),
                                               GetPowerBinaryFunction()->Clone(), kOwned);
    EXPECT_EQ(surfaces.GetValue(2, 10), 1024);

    const CFunctionsCombination factoryMade;
    EXPECT_EQ(factoryMade.GetOwned(), kBorrowed);
    EXPECT_EQ(factoryMade.GetFunction1(), GetIdentityFunction());
    EXPECT_EQ(factoryMade.GetValue(4), 4);
}

TEST(FunctionsCombinationTest, FullReadWithOnlyFunc1)
{
    const auto fields = Fields(CParts().Add("func1", GetSquareFunction()));
    CFunctionsCombination combination;
    EXPECT_FALSE(combination.DeSerializeFrom(*fields));
    EXPECT_EQ(combination.GetOwned(), kOwned);
    EXPECT_STREQ(combination.GetFunction1()->GetTypeId(), GetSquareFunction()->GetTypeId());
    EXPECT_NE(combination.GetFunction2(), GetIdentityFunction());
    EXPECT_STREQ(combination.GetFunction2()->GetTypeId(), GetIdentityFunction()->GetTypeId());
    EXPECT_NE(combination.GetCombineFunction(), GetAverageBinaryFunction());
    EXPECT_STREQ(combination.GetCombineFunction()->GetTypeId(), GetAverageBinaryFunction()->GetTypeId());
    EXPECT_EQ(combination.GetValue(3), 6); // (9 + 3) / 2
}

TEST(FunctionsCombinationTest, IncrementalReadClonesBorrowedParts)
{
    CMemDataObject empty;
    CBinaryFunctionsCombination combination;
    EXPECT_TRUE(combination.DeSerializeFrom(CIncrementalView(empty)));
    EXPECT_EQ(combination.GetOwned(), kOwned);
    EXPECT_NE(combination.GetFunction1(), GetAverageBinaryFunction());
    EXPECT_NE(combination.GetFunction2(), GetAverageBinaryFunction());
    EXPECT_NE(combination.GetCombineFunction(), GetAverageBinaryFunction());
    EXPECT_EQ(combination.GetValue(1, 3), 2);
}

// A part of the stored class is read in place; one of another class is replaced.
TEST(FunctionsCombinationTest, PartsReadInPlaceOrReplaced)
{
    auto* constant = new CConstantFunction(1);
    auto* square = GetSquareFunction()->Clone();
    CFunctionsCombination combination(constant, square, GetSumBinaryFunction()->Clone(), kOwned);
    const CConstantFunction stored(4);
    const auto fields = Fields(CParts()
                                   .Add("func1", &stored)
                                   .Add("func2", GetNegateFunction())
                                   .Add("combineFunction", GetProductBinaryFunction()));
    EXPECT_TRUE(combination.DeSerializeFrom(*fields));
    EXPECT_EQ(combination.GetFunction1(), constant);
    EXPECT_EQ(constant->GetValue(0), 4);
    EXPECT_STREQ(combination.GetFunction2()->GetTypeId(), GetNegateFunction()->GetTypeId());
    EXPECT_EQ(combination.GetValue(3), -12);
}

// A borrowing combination that reads an empty part keeps that part; it then owns all three, so the
// kept part must be a clone: the shared instance used to be deleted with the combination.
TEST(FunctionsCombinationTest, EmptyPartInABorrowingCombinationIsCloned)
{
    const auto fields = Fields(
        CParts().Add("func1", nullptr).Add("func2", GetSquareFunction()).Add("combineFunction", nullptr));
    {
        CFunctionsCombination combination;
        EXPECT_TRUE(combination.DeSerializeFrom(*fields));
        EXPECT_EQ(combination.GetOwned(), kOwned);
        EXPECT_NE(combination.GetFunction1(), GetIdentityFunction());
        EXPECT_NE(combination.GetCombineFunction(), GetAverageBinaryFunction());
        EXPECT_EQ(combination.GetValue(2), 3); // (2 + 4) / 2
    }
    // The shared instances survived the combination.
    EXPECT_EQ(GetIdentityFunction()->GetValue(5), 5);
    EXPECT_EQ(GetAverageBinaryFunction()->GetValue(1, 2), 1.5);

    // An owning combination simply keeps its own part.
    auto* own = new CConstantFunction(7);
    CFunctionsCombination owning(own, new CConstantFunction(1), GetSumBinaryFunction()->Clone(), kOwned);
    EXPECT_TRUE(owning.DeSerializeFrom(*fields));
    EXPECT_EQ(owning.GetFunction1(), own);
}

// Null parts handed to a constructor become defaults, owned.
TEST(FunctionsCombinationTest, NullPartsBecomeDefaults)
{
    const CFunctionsCombination combination(nullptr, GetSquareFunction(), nullptr, kBorrowed);
    EXPECT_EQ(combination.GetOwned(), kOwned);
    EXPECT_NE(combination.GetFunction2(), GetSquareFunction());
    EXPECT_EQ(combination.GetValue(2), 3);
    const CConstantsCombination constants(nullptr, nullptr, nullptr, kOwned);
    EXPECT_EQ(constants.GetValue(), 0);
}

// ---------------------------------------------------------------------------------------------
// Compositions

TEST(FunctionCompositionTest, EvaluationAndDefaults)
{
    const CBinaryFunctionComposition factoryBinary;
    EXPECT_EQ(factoryBinary.GetValue(1, 4), 2.5);
    EXPECT_EQ(factoryBinary.GetFunction(), GetIdentityFunction());
    const CConstantComposition factoryConstant;
    EXPECT_EQ(factoryConstant.GetValue(), 0);
    EXPECT_NE(factoryConstant.GetFunction(), GetIdentityFunction());

    const CConstantComposition square(GetSquareFunction()->Clone(), new CConstant(-3), kOwned);
    EXPECT_EQ(square.GetValue(), 9);
    const CBinaryFunctionComposition negatedSum(GetNegateFunction()->Clone(), GetSumBinaryFunction()->Clone(),
                                                kOwned);
    EXPECT_EQ(negatedSum.GetValue(2, 3), -5);
}

TEST(FunctionCompositionTest, MissingFields)
{
    CMemDataObject empty;
    {
        // Incremental, neither field: the constant composition fails, the binary one succeeds;
        // both keep their parts.
        CConstantComposition constant(GetSquareFunction()->Clone(), new CConstant(3), kOwned);
        const IFunction* function = constant.GetFunction();
        EXPECT_FALSE(constant.DeSerializeFrom(CIncrementalView(empty)));
        EXPECT_EQ(constant.GetFunction(), function);
        EXPECT_EQ(constant.GetValue(), 9);

        CBinaryFunctionComposition binary(GetNegateFunction()->Clone(), GetSumBinaryFunction()->Clone(),
                                          kOwned);
        EXPECT_TRUE(binary.DeSerializeFrom(CIncrementalView(empty)));
        EXPECT_EQ(binary.GetValue(2, 3), -5);
    }
    {
        // Full read: each part resets to its default.
        CConstantComposition constant(GetSquareFunction()->Clone(), new CConstant(3), kOwned);
        EXPECT_FALSE(constant.DeSerializeFrom(empty));
        EXPECT_EQ(constant.GetFunction(), GetIdentityFunction());
        EXPECT_EQ(constant.GetValue(), 0);

        CBinaryFunctionComposition binary(GetNegateFunction()->Clone(), GetSumBinaryFunction()->Clone(),
                                          kOwned);
        const auto onlyFunction = Fields(CParts().Add("function", GetSquareFunction()));
        EXPECT_FALSE(binary.DeSerializeFrom(*onlyFunction));
        EXPECT_EQ(binary.GetBinaryFunction(), GetAverageBinaryFunction());
        EXPECT_EQ(binary.GetValue(1, 3), 4);
    }
}

// Stored empty parts put the defaults back rather than leaving an empty holder to evaluate.
TEST(FunctionCompositionTest, StoredEmptyPartsRestoreDefaults)
{
    const auto constantFields = Fields(CParts().Add("function", nullptr).Add("constFunction", nullptr));
    CConstantComposition constant(GetSquareFunction()->Clone(), new CConstant(3), kOwned);
    EXPECT_TRUE(constant.DeSerializeFrom(constantFields.operator*()));
    EXPECT_EQ(constant.GetValue(), 0);

    const auto binaryFields = Fields(CParts().Add("function", nullptr).Add("binaryFunction", nullptr));
    CBinaryFunctionComposition binary(GetNegateFunction()->Clone(), GetSumBinaryFunction()->Clone(), kOwned);
    EXPECT_TRUE(binary.DeSerializeFrom(*binaryFields));
    EXPECT_EQ(binary.GetFunction(), GetIdentityFunction());
    EXPECT_EQ(binary.GetBinaryFunction(), GetAverageBinaryFunction());
    EXPECT_EQ(binary.GetValue(1, 2), 1.5);
}
