/*
 * Stores math objects as typed records, re-creates them through the type registry and compares
 * class ids and sampled values with the originals. Sample builders feed one generic round trip
 * check, which gathers the ids it meets so that the coverage can be counted afterwards. Further
 * tests pin what stored documents depend on: the class ids, the layout of a record and the nesting
 * limit. The last group reads records into holders that own or borrow their object, and checks
 * both the result and who owns it.
 */
#include "MathTestStreams.h"

#include "core/ObjectsFactory.h"
#include "math/Constant.h"
#include "math/FunctionComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Velto::Math;
using namespace MathTest;
using Velto::Core::kBorrowed;
using Velto::Core::kOwned;
using Velto::Core::TOwnershipWithClone;
using Velto::Runtime::TTypeInfo;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CXmlDataObject;
using Velto::Serialization::TOwnershipWithCloneTypeDeSerializer;

namespace
{

// The comparison is exact, with no tolerance, because a stored double has to come back unchanged,
// even through XML text. NaN never equals itself, so two NaNs at the same index are matched
// explicitly; without that, a function undefined at a sample point could never pass.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::isnan(a[i]) != std::isnan(b[i]))
            return false;
        if (!std::isnan(a[i]) && a[i] != b[i])
            return false;
    }
    return true;
}

// The size comes from the list, and a null entry still uses up an index: {square, null, negate}
// puts square in slot 0 and negate in slot 2. That way a gap in an aggregate is stored and read as
// well.
template <class Aggregate> Aggregate* MakeAggregate(std::initializer_list<const IFunction*> entries)
{
    auto* aggregate = new Aggregate(static_cast<int>(entries.size()), true);
    int i = 0;
    for (const IFunction* entry : entries)
        aggregate->SetFunction(i++, entry);
    return aggregate;
}

// Default-constructed objects are among the samples so that a composite whose parts were never set
// is stored and read too.
std::vector<std::unique_ptr<IConstant>> ConstantSamples()
{
    std::vector<std::unique_ptr<IConstant>> samples;
    samples.emplace_back(new CConstant(2.5));
    samples.emplace_back(new CConstant(-0.1));
    // A difference is used because it depends on the order of its operands: 2 - 5 and 5 - 2
    // differ, so parts exchanged while stored or read would change the value.
    samples.emplace_back(new CConstantsCombination(new CConstant(2), new CConstant(5),
                                                   GetDifferenceBinaryFunction()->Clone(), kOwned));
    samples.emplace_back(new CConstantsCombination());
    samples.emplace_back(new CConstantComposition(GetSquareFunction()->Clone(), new CConstant(3), kOwned));
    samples.emplace_back(new CConstantComposition());
    return samples;
}

std::vector<std::unique_ptr<IFunction>> FunctionSamples()
{
    std::vector<std::unique_ptr<IFunction>> samples;
    samples.emplace_back(new CConstantFunction(-1.25));
    samples.emplace_back(new CFunctionProxy(new CConstantFunction(4), kOwned));
    samples.emplace_back(new CFunctionProxy());
    samples.emplace_back(new CFunctionsCombination(GetSinFunction()->Clone(), new CConstantFunction(2),
                                                   GetProductBinaryFunction()->Clone(), kOwned));
    samples.emplace_back(new CFunctionsCombination());
    // The middle slot is empty on purpose, so the record must keep the gap and the positions of
    // the entries around it.
    samples.emplace_back(MakeAggregate<CFunctionsComposition>(
        {GetSquareFunction()->Clone(), nullptr, GetNegateFunction()->Clone()}));
    samples.emplace_back(new CFunctionsComposition());
    samples.emplace_back(
        MakeAggregate<CFunctionsSum>({GetIdentityFunction()->Clone(), GetSquareFunction()->Clone()}));
    samples.emplace_back(
        MakeAggregate<CFunctionsDiff>({GetSquareFunction()->Clone(), GetIdentityFunction()->Clone()}));
    samples.emplace_back(MakeAggregate<CFunctionsProduct>({nullptr, new CConstantFunction(3)}));
    // The ratio, like the difference above, changes when its entries change places, so their order
    // is checked as well as their presence.
    samples.emplace_back(
        MakeAggregate<CFunctionsRatio>({new CConstantFunction(1), GetExpFunction()->Clone()}));
    // A tree mixing every composite kind.
    samples.emplace_back(new CFunctionProxy(
        MakeAggregate<CFunctionsSum>(
            {MakeAggregate<CFunctionsComposition>(
                 {GetAbsFunction()->Clone(), GetSquareRootFunction()->Clone()}),
             new CFunctionsCombination(new CFunctionProxy(GetCosFunction()->Clone(), kOwned),
                                       new CConstantFunction(0.5), GetMaxBinaryFunction()->Clone(), kOwned)}),
        kOwned));
// The library list expands this macro once for each function it names, so a function added to that
// list is sampled here without further edits. The samples are clones because the vector deletes
// its elements, while the getters return shared instances.
#define SAMPLE(Name, Id) samples.emplace_back(Get##Name##Function()->Clone());
    VELTO_MATH_UNARY_LIBRARY(SAMPLE)
#undef SAMPLE
    return samples;
}

// The vector owns its elements, so the library surfaces go in as clones here as well.
std::vector<std::unique_ptr<IBinaryFunction>> BinaryFunctionSamples()
{
    std::vector<std::unique_ptr<IBinaryFunction>> samples;
    samples.emplace_back(new CConstantBinaryFunction(3));
    samples.emplace_back(new CBinaryFunctionProxy(GetProductBinaryFunction()->Clone(), kOwned));
    samples.emplace_back(new CBinaryFunctionProxy());
    // Power depends on the order of its operands, so exchanging the x and y parts in storage would
    // show up in the sampled values; a sum would hide it.
    samples.emplace_back(new CBinaryFunctionsCombination(GetXBinaryFunction()->Clone(),
                                                         GetYBinaryFunction()->Clone(),
                                                         GetPowerBinaryFunction()->Clone(), kOwned));
    samples.emplace_back(new CBinaryFunctionsCombination());
    samples.emplace_back(new CBinaryFunctionComposition(GetNegateFunction()->Clone(),
                                                        GetSumBinaryFunction()->Clone(), kOwned));
    samples.emplace_back(new CBinaryFunctionComposition());
#define SAMPLE(Name, Id) samples.emplace_back(Get##Name##BinaryFunction()->Clone());
    VELTO_MATH_BINARY_LIBRARY(SAMPLE)
#undef SAMPLE
    return samples;
}

template <class I>
void CheckRoundTrips(const std::vector<std::unique_ptr<I>>& samples, std::set<std::string>& seenIds)
{
    for (const auto& sample : samples)
    {
        // The trace adds the class id to any failure below, since the expectations themselves show
        // only values.
        SCOPED_TRACE(sample->GetTypeId());
        seenIds.insert(sample->GetTypeId());
        const std::unique_ptr<I> fromMemory = RoundTripMemory<I>(*sample);
        // A fatal assertion returns from this function only: the remaining samples of this list
        // are skipped, but the caller carries on with its next list.
        ASSERT_NE(fromMemory, nullptr);
        // The id is compared apart from the values, because two different classes can agree at all
        // sample points.
        EXPECT_STREQ(fromMemory->GetTypeId(), sample->GetTypeId());
        EXPECT_TRUE(SameValues(Sample(*fromMemory), Sample(*sample)));
        const std::unique_ptr<I> fromXml = RoundTripXml<I>(*sample);
        ASSERT_NE(fromXml, nullptr);
        EXPECT_STREQ(fromXml->GetTypeId(), sample->GetTypeId());
        EXPECT_TRUE(SameValues(Sample(*fromXml), Sample(*sample)));
        // A clone, and a round trip of the round trip, still agree.
        const std::unique_ptr<I> clone(sample->Clone());
        EXPECT_TRUE(SameValues(Sample(*clone), Sample(*sample)));
        // The second trip starts from the object read from XML and goes through memory, so an
        // object that was itself created by reading must be writable again.
        const std::unique_ptr<I> twice = RoundTripMemory<I>(*fromXml);
        ASSERT_NE(twice, nullptr);
        EXPECT_TRUE(SameValues(Sample(*twice), Sample(*sample)));
    }
}

} // namespace

// Every math class, written as a typed part into the memory and XML data objects and re-created
// from its class id through the type registry, evaluates as the original.
TEST(MathSerializationTest, EveryTypeRoundTripsThroughMemoryAndXml)
{
    // One set is shared by the three calls, so an id used by two classes is counted once and makes
    // the total at the end too small.
    std::set<std::string> seen;
    CheckRoundTrips(ConstantSamples(), seen);
    CheckRoundTrips(FunctionSamples(), seen);
    CheckRoundTrips(BinaryFunctionSamples(), seen);

    const char* const composites[] = {
        TTypeInfo<CConstant>::TypeId,
        TTypeInfo<CConstantFunction>::TypeId,
        TTypeInfo<CConstantBinaryFunction>::TypeId,
        TTypeInfo<CFunctionProxy>::TypeId,
        TTypeInfo<CBinaryFunctionProxy>::TypeId,
        TTypeInfo<CConstantsCombination>::TypeId,
        TTypeInfo<CFunctionsCombination>::TypeId,
        TTypeInfo<CBinaryFunctionsCombination>::TypeId,
        TTypeInfo<CConstantComposition>::TypeId,
        TTypeInfo<CBinaryFunctionComposition>::TypeId,
        TTypeInfo<CFunctionsComposition>::TypeId,
        TTypeInfo<CFunctionsSum>::TypeId,
        TTypeInfo<CFunctionsDiff>::TypeId,
        TTypeInfo<CFunctionsProduct>::TypeId,
        TTypeInfo<CFunctionsRatio>::TypeId,
    };
    for (const char* id : composites)
        EXPECT_EQ(seen.count(id), 1u) << id;
    // The 15 classes listed above plus 27 unary and 21 binary library functions make 63 distinct
    // ids. A function added to a library changes the total, and this number has to follow.
    EXPECT_EQ(seen.size(), std::size(composites) + 27 + 21);
}

// Stored records name their class by these id strings, so the literals are repeated here: changing
// an id in the library would make existing documents unreadable, and this test would fail.
TEST(MathSerializationTest, TypeRecordsOfTheClasses)
{
    struct Row
    {
        const char* id;
        const char* interfaceId;
        const char* name;
    };
    // The rows keep these very pointers, which is why the interface can be chosen by comparing
    // addresses further down.
    const char* const constant = TTypeInfo<IConstant>::TypeId;
    const char* const function = TTypeInfo<IFunction>::TypeId;
    const char* const binary = TTypeInfo<IBinaryFunction>::TypeId;
    const Row rows[] = {
        {"{8794ACBA-1CC8-4ab8-902F-3A2C352E66CE}", constant, "CConstant"},
        {"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}", function, "CConstantFunction"},
        {"{D21815E0-885C-4996-B493-90E08E953055}", binary, "CConstantBinaryFunction"},
        {"{709DCE8B-8C2B-44c4-AF00-EF02D7F53121}", function, "CFunctionProxy"},
        {"{3F409A8F-20F5-4531-80DA-99441215C125}", binary, "CBinaryFunctionProxy"},
        {"{5145420A-1DCF-449e-8AC4-0006CF96D0F2}", constant, "CConstantsCombination"},
        {"{FA439331-DF20-4e00-8922-1FEEE83F9B39}", function, "CFunctionsCombination"},
        {"{A8FBFEF4-0FFE-41a6-83AC-D8B94B84AABF}", binary, "CBinaryFunctionsCombination"},
        {"{83F37E7C-0ABF-4083-9F35-DD6310CC0951}", constant, "CConstantComposition"},
        {"{D9BEEC6F-C530-46c7-A19C-FF009E5E2C26}", binary, "CBinaryFunctionComposition"},
        {"{C6B18AB7-10C4-46c3-975E-91255060ECA9}", function, "CFunctionsComposition"},
        {"{B8280134-87FF-44ae-809E-1B645160B214}", function, "CFunctionsSum"},
        {"{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}", function, "CFunctionsDiff"},
        {"{3D5E106B-C306-476c-8817-24E755168A5C}", function, "CFunctionsProduct"},
        {"{41B8F3B2-540C-4c85-B874-FFA435C71129}", function, "CFunctionsRatio"},
    };
    EXPECT_STREQ(constant, "{EAD44198-7EE3-4880-BC12-476597EF40AA}");
    EXPECT_STREQ(function, "{EC7456EE-AA8C-421c-B49E-3E5CA6519665}");
    EXPECT_STREQ(binary, "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto* info = Velto::Runtime::FindTypeInfo(row.id);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->GetName(), row.name);
        EXPECT_TRUE(Velto::Runtime::IsFactoryRegistered(row.id, row.interfaceId));
        auto* created = static_cast<Velto::Serialization::ITypeSerializable*>(nullptr);
        // The cast must name the interface the object was created for before converting to the
        // common base. The conversion can then adjust the pointer if the base lies at another
        // address; a direct cast to the base would skip that.
        if (row.interfaceId == constant)
            created = static_cast<IConstant*>(Velto::Runtime::CreateObject(row.id, row.interfaceId));
        else if (row.interfaceId == function)
            created = static_cast<IFunction*>(Velto::Runtime::CreateObject(row.id, row.interfaceId));
        else
            created = static_cast<IBinaryFunction*>(Velto::Runtime::CreateObject(row.id, row.interfaceId));
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->GetTypeId(), row.id);
        // The object is deleted through the common base, which depends on that base having a
        // virtual destructor.
        delete created;
        // Letter case is part of the id.
        std::string upper = row.id;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Some ids contain no lower case letters. Upper-casing leaves those unchanged and the
        // lookup would rightly succeed, so they are skipped.
        if (upper != row.id)
        {
            EXPECT_EQ(Velto::Runtime::CreateObject(upper.c_str(), row.interfaceId), nullptr);
        }
    }
}

// The stored form of a part: "isNull", "type" and the content child under Base64("content" + id).
TEST(MathSerializationTest, StoredFormOfAPart)
{
    // The record is inspected through raw keys rather than the typed reader. A change made to
    // writer and reader alike would still pass the round trips, but it fails here.
    CMemDataObject data;
    const CConstantFunction constant(0.75);
    ASSERT_TRUE(WritePart(data, &constant));

    struct CInspect final : Velto::Serialization::IDeSerialize
    {
        bool DeSerializeFrom(const IReadDataStream& stream) override
        {
            char* type = nullptr;
            bool isNull = true;
            // The reads stop at the first failure, and then type stays null; the lines below turn
            // that into an empty id, so no null pointer reaches the string.
            const bool ok = stream.ReadBool("isNull", isNull) && !isNull && stream.ReadString("type", type);
            // The stream hands over an array that the caller must free, so it is given an owner at
            // once.
            std::unique_ptr<char[]> owned(type);
            typeId = owned ? owned.get() : "";
            struct CValue final : Velto::Serialization::IDeSerialize
            {
                bool DeSerializeFrom(const IReadDataStream& s) override
                {
                    return s.ReadDouble("value", value);
                }
                double value = 0;
            } content;
            // Base64 of "content{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}".
            const bool hasContent =
                stream.ReadObject("Y29udGVudHs3MkUyRTQ3NS01MjQ4LTQxY2ItQkJFMi05RTFGMUU0QkFGMzB9", content);
            value = content.value;
            // The content is read whether or not the header fields were fine, but success needs
            // both.
            return ok && hasContent;
        }
        std::string typeId;
        double value = 0;
    } inspect;
    ASSERT_TRUE(data.ReadObject("value", inspect));
    EXPECT_EQ(inspect.typeId, "{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}");
    // 0.75 is exact in binary, so plain equality holds.
    EXPECT_EQ(inspect.value, 0.75);
}

// A child written under the plain key "content" reads the same.
TEST(MathSerializationTest, PlainContentKeyIsAccepted)
{
    // The typed writer derives the content key from the class id, so a record with the plain key
    // has to be written by hand.
    struct CPlainPart final : Velto::Serialization::ISerialize
    {
        bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
        {
            const CConstantFunction constant(-6);
            return stream.WriteBool("isNull", false) && stream.WriteString("type", constant.GetTypeId()) &&
                   stream.WriteObject("content", constant);
        }
    };
    CMemDataObject data;
    data.WriteObject("value", CPlainPart());
    const auto read = ReadPart<IFunction>(data);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValue(1), -6);
}

// A document that nests parts beyond the reading depth is refused, not followed until the stack
// runs out; a nesting within the limit reads.
TEST(MathSerializationTest, NestingDepthIsCapped)
{
    // The depth counts every object in the chain, the innermost constant included: chain(1) is the
    // bare constant and chain(3) is a constant inside two proxies. Each proxy owns the one inside
    // it, so deleting the outermost frees them all.
    auto chain = [](int depth)
    {
        IFunction* function = new CConstantFunction(42);
        for (int i = 1; i < depth; ++i)
            function = new CFunctionProxy(function, kOwned);
        return std::unique_ptr<IFunction>(function);
    };
    {
        // A chain of exactly the maximum depth must still read, and one more level must not; the
        // two blocks together pin the limit on both sides.
        const auto shallow = chain(CPartReadDepth::kMaxDepth);
        const auto read = RoundTripMemory<IFunction>(*shallow);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetValue(0), 42);
    }
    {
        const auto deep = chain(CPartReadDepth::kMaxDepth + 1);
        CMemDataObject data;
        // Writing has no such limit, so the document that is too deep can be produced with the
        // normal writer.
        ASSERT_TRUE(WritePart(data, deep.get()));
        EXPECT_EQ(ReadPart<IFunction>(data), nullptr);

        // Read into an existing proxy: the read fails, and the proxy stays usable.
        CFunctionProxy proxy(new CConstantFunction(5), kOwned);
        EXPECT_FALSE(proxy.DeSerializeFrom(data));
        // An argument of 3 tells the outcomes apart: the old constant would give 5 and the stored
        // one 42, while the identity returns 3.
        EXPECT_EQ(proxy.GetValue(3), 3); // reset to the identity
        // The depth counter has to return to zero after a refused read as well, otherwise later
        // reads would start with part of their allowance used up.
        EXPECT_EQ(CPartReadDepth::GetCurrentDepth(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading into holders

// An incremental record that names no class: the fields go to the held object, or, when the holder
// only borrows it, to a private clone that the holder then owns.
class CUpdateRecord final : public Velto::Serialization::ISerialize
{
public:
    // Only a reference to the fields is kept, so they must live until the record has been written.
    // The key is built here because the reader looks for the content under a key that depends on
    // the class id.
    CUpdateRecord(const char* typeId, const Velto::Serialization::ISerialize& fields)
        : m_key(Velto::Serialization::MakeContentKey(typeId)), m_fields(fields)
    {
    }
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        // Neither "isNull" nor "type" is written, and that absence is what makes the record an
        // update of an existing object instead of a description of a new one.
        return stream.WriteObject(m_key.get(), m_fields);
    }

private:
    std::unique_ptr<char[]> m_key;
    const Velto::Serialization::ISerialize& m_fields;
};

TEST(OwnershipWithCloneTypeDeSerializerTest, IncrementalUpdateOfABorrowedObjectMakesAPrivateClone)
{
    const CFunctionProxy borrowed(new CConstantFunction(1), kOwned);
    TOwnershipWithClone<const IFunction> holder(&borrowed, kBorrowed);
    const CFunctionProxy fields(new CConstantFunction(9), kOwned);
    CMemDataObject data;
    data.WriteObject("value", CUpdateRecord(borrowed.GetTypeId(), fields));

    TOwnershipWithCloneTypeDeSerializer<IFunction> reader(holder);
    // The memory object does not report itself as incremental, so it is wrapped. The wrapper also
    // wraps nested objects, so the reader sees an incremental stream at its own level.
    ASSERT_TRUE(CIncrementalView(data).ReadObject("value", reader));
    EXPECT_TRUE(holder.IsOwned());
    EXPECT_NE(holder.GetObject(), &borrowed);
    EXPECT_EQ(holder->GetValue(5), 9);
    // The borrowed proxy must keep its value of 1, because its real owner has not asked for a
    // change.
    EXPECT_EQ(borrowed.GetValue(5), 1);
}

TEST(OwnershipWithCloneTypeDeSerializerTest, IncrementalUpdateOfTheSharedIdentity)
{
    // The identity is one shared instance used throughout the program, so writing into it would
    // affect every other user. The holder must switch to a clone before any field is read.
    TOwnershipWithClone<const IFunction> holder(GetIdentityFunction(), kBorrowed);
    CMemDataObject data;
    // Both temporaries live until the end of this statement, which is long enough because the
    // write finishes within it.
    data.WriteObject("value", CUpdateRecord(GetIdentityFunction()->GetTypeId(), CConstantFunction()));
    TOwnershipWithCloneTypeDeSerializer<IFunction> reader(holder);
    ASSERT_TRUE(CIncrementalView(data).ReadObject("value", reader));
    EXPECT_TRUE(holder.IsOwned());
    EXPECT_NE(holder.GetObject(), GetIdentityFunction());
    // The fields come from a constant, but the record names no class, so the clone stays an
    // identity.
    EXPECT_STREQ(holder->GetTypeId(), GetIdentityFunction()->GetTypeId());
    EXPECT_EQ(GetIdentityFunction()->GetValue(4), 4);
}

TEST(OwnershipWithCloneTypeDeSerializerTest, ClassOfAnotherInterfaceFailsAndHolderKeepsItsObject)
{
    CMemDataObject data;
    const CConstant constant(3);
    // The record is well formed and its class is registered, but under the constant interface, so
    // a holder of functions has to refuse it.
    WritePart(data, &constant);

    auto* held = new CConstantFunction(8);
    TOwnershipWithClone<const IFunction> holder(held, kOwned);
    TOwnershipWithCloneTypeDeSerializer<IFunction> reader(holder);
    EXPECT_FALSE(data.ReadObject("value", reader));
    // The same address with the same value shows that the failed read neither replaced nor altered
    // the object, so a bad document does not cost the holder what it had.
    EXPECT_EQ(holder.GetObject(), held);
    EXPECT_EQ(holder->GetValue(0), 8);
}

TEST(OwnershipWithCloneTypeDeSerializerTest, NullRecordEmptiesTheHolder)
{
    CMemDataObject data;
    WritePart(data, nullptr);
    TOwnershipWithClone<const IFunction> holder(new CConstantFunction(8), kOwned); // deleted by the read
    TOwnershipWithCloneTypeDeSerializer<IFunction> reader(holder);
    // A stored null is a valid value and not a failure, so the read succeeds although the holder
    // ends up empty.
    EXPECT_TRUE(data.ReadObject("value", reader));
    EXPECT_EQ(holder.GetObject(), nullptr);
    EXPECT_TRUE(holder.IsOwned());
}

TEST(OwnershipWithCloneTypeDeSerializerTest, SameClassIsReadInPlace)
{
    CMemDataObject data;
    const CConstantFunction stored(7);
    WritePart(data, &stored);
    auto* held = new CConstantFunction(1);
    TOwnershipWithClone<const IFunction> holder(held, kOwned);
    TOwnershipWithCloneTypeDeSerializer<IFunction> reader(holder);
    EXPECT_TRUE(data.ReadObject("value", reader));
    // The address is compared first because held may be used on the next line only if the read
    // kept the object; a replacement would have freed it.
    EXPECT_EQ(holder.GetObject(), held);
    EXPECT_EQ(held->GetValue(0), 7);

    // A borrowed object of the same class is not changed: a new one is made.
    const CConstantFunction borrowed(2);
    // The holder owned the previous object, so held must not be used from this line on.
    holder.Set(&borrowed, kBorrowed);
    // Reading does not consume the document, so the same record serves a second time.
    EXPECT_TRUE(data.ReadObject("value", reader));
    EXPECT_NE(holder.GetObject(), &borrowed);
    EXPECT_TRUE(holder.IsOwned());
    EXPECT_EQ(holder->GetValue(0), 7);
    EXPECT_EQ(borrowed.GetValue(0), 2);
}
