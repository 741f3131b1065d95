/*
 * Tests a registry that maps an ordered pair of type id and interface id to a factory, plus the
 * catalogue of type records kept beside it. Tests of registration build their own empty
 * CObjectsFactory and fill it themselves, so they neither see nor disturb the process-wide
 * registry. The LoadedRegistry tests query that shared registry through free functions and expect
 * the basic factories to be there already. Objects come back as void pointers, so a test that
 * receives a real one casts it to the created type before deleting.
 */
#include "core/ObjectsFactory.h"
#include "core/BasicTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

using Velto::Runtime::CObjectsFactory;
using Velto::Runtime::IObjectFactory;
using Velto::Runtime::TObjectFactory;
using Velto::Runtime::TTypeInfo;

constexpr const char* kFloatId = "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}";
constexpr const char* kDoubleId = "{78341601-E4A6-4c98-88F4-79B2619C9AE1}";
// Differs from kDoubleId in the case of one letter, 4C98 against 4c98, to show that ids are
// matched by exact text.
constexpr const char* kDoubleIdOtherCase = "{78341601-E4A6-4C98-88F4-79B2619C9AE1}";
constexpr const char* kCharId = "{48317915-FFB3-43b3-BE98-21A9441D79C3}";
constexpr const char* kIntId = "{3D11DCDA-619C-4c63-A566-527B32603438}";
constexpr const char* kPairA = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kPairB = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

// Remembers what it was asked and answers a marker object it does not own.
class CRecordingFactory : public IObjectFactory
{
public:
    void* CreateObject(const char* typeId, const char* interfaceId) override
    {
        ++calls;
        // Building a std::string from a null pointer is undefined, so a null id is recorded as a
        // visible word.
        lastTypeId = typeId ? typeId : "(null)";
        lastInterfaceId = interfaceId ? interfaceId : "(null)";
        // Points into the factory itself, so a test can tell by address which factory answered.
        // The caller must not delete it, and it is valid as long as the factory lives.
        return &marker;
    }
    void* CreateObject(const char* id) override { return CreateObject(id, id); }

    int calls = 0;
    std::string lastTypeId;
    std::string lastInterfaceId;
    int marker = 0;
};

struct Pair
{
    const char* name;
    const char* typeId;
    const char* interfaceId;
};

void PrintTo(const Pair& pair, std::ostream* os)
{
    *os << pair.name;
}

const Pair kAnyPairs[] = {
    {"float", kFloatId, kFloatId},        {"floatAsDouble", kFloatId, kDoubleId},
    {"nulls", nullptr, nullptr},          {"empty", "", ""},
    {"nullInterface", kFloatId, nullptr},
};

class EmptyRegistry : public testing::TestWithParam<Pair>
{
};

TEST_P(EmptyRegistry, FindsAndCreatesNothing)
{
    // A registry built here starts empty even for the float pair, which the process-wide registry
    // does know.
    CObjectsFactory registry;
    EXPECT_FALSE(registry.IsFactoryRegistered(GetParam().typeId, GetParam().interfaceId));
    EXPECT_EQ(registry.CreateObject(GetParam().typeId, GetParam().interfaceId), nullptr);
    EXPECT_EQ(registry.CreateObject(GetParam().typeId), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pairs, EmptyRegistry, testing::ValuesIn(kAnyPairs),
                         [](const testing::TestParamInfo<Pair>& info)
                         { return std::string(info.param.name); });

// What the process-wide registry answers once the program is loaded.
struct Lookup
{
    const char* name;
    const char* typeId;
    const char* interfaceId;
    bool found;
};

void PrintTo(const Lookup& lookup, std::ostream* os)
{
    *os << lookup.name;
}

class LoadedRegistry : public testing::TestWithParam<Lookup>
{
};

TEST_P(LoadedRegistry, AnswersByExactKey)
{
    const Lookup& lookup = GetParam();
    EXPECT_EQ(Velto::Runtime::IsFactoryRegistered(lookup.typeId, lookup.interfaceId), lookup.found);
    // The ids go in as they are, null included. A found object is a fresh allocation that the
    // branches below delete through its real type, since deleting a void pointer is not valid C++.
    void* object = Velto::Runtime::CreateObject(lookup.typeId, lookup.interfaceId);
    EXPECT_EQ(object != nullptr, lookup.found);
    // Only the three basic factories are in this table; each makes a zero value.
    if (lookup.typeId != nullptr && std::strcmp(lookup.typeId, kFloatId) == 0 && object)
    {
        EXPECT_EQ(*static_cast<float*>(object), 0.0f);
        delete static_cast<float*>(object);
    }
    else if (lookup.typeId != nullptr && std::strcmp(lookup.typeId, kDoubleId) == 0 && object)
    {
        EXPECT_EQ(*static_cast<double*>(object), 0.0);
        delete static_cast<double*>(object);
    }
    else if (lookup.typeId != nullptr && std::strcmp(lookup.typeId, kCharId) == 0 && object)
    {
        EXPECT_EQ(*static_cast<char*>(object), '\0');
        delete static_cast<char*>(object);
    }
    else
    {
        // Reached by every lookup without an object, such as float asked for as double, and also
        // by a type id with no branch above. A new found entry therefore needs its own branch, or
        // this line fails.
        EXPECT_EQ(object, nullptr);
    }
}

// The table separates near misses from real keys. Float and double are each registered with
// themselves, yet the mixed pair is not found. The last entry appends a hyphen to the float id,
// which must not be mistaken for the float key.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoadedRegistry,
    testing::Values(Lookup{"float", kFloatId, kFloatId, true}, Lookup{"double", kDoubleId, kDoubleId, true},
                    Lookup{"char", kCharId, kCharId, true},
                    Lookup{"floatAsDouble", kFloatId, kDoubleId, false},
                    Lookup{"idInOtherLetterCase", kDoubleIdOtherCase, kDoubleIdOtherCase, false},
                    Lookup{"recordWithoutFactory", kIntId, kIntId, false},
                    Lookup{"nullIds", nullptr, nullptr, false},
                    Lookup{"keyTextAsClassId", "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}-", kFloatId, false}),
    [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST(LoadedRegistry, OneIdFormUsesTheIdOnBothSides)
{
    std::unique_ptr<double> value(static_cast<double*>(Velto::Runtime::CreateObject(kDoubleId)));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0.0);
    EXPECT_EQ(Velto::Runtime::CreateObject(kIntId), nullptr);
}

TEST(LoadedRegistry, StaticRegistrationsSucceededBeforeMain)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((Velto::Runtime::TStaticFactory<float, float>::registered));
    EXPECT_TRUE((Velto::Runtime::TStaticFactory<double, double>::registered));
    EXPECT_TRUE((Velto::Runtime::TStaticFactory<char, char>::registered));
}

TEST(Registration, FirstRegistrationOfAKeyWins)
{
    CObjectsFactory registry;
    CRecordingFactory first;
    CRecordingFactory second;
    EXPECT_TRUE(registry.RegisterFactory(kPairA, kPairB, &first));
    // A second factory for the same pair is refused and leaves the first in place: the count stays
    // 1 and the create call below reaches first, not second.
    EXPECT_FALSE(registry.RegisterFactory(kPairA, kPairB, &second));
    EXPECT_EQ(registry.GetFactoryCount(), 1);

    EXPECT_EQ(registry.CreateObject(kPairA, kPairB), &first.marker);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // The factory is handed the ids, not the key.
    EXPECT_EQ(first.lastTypeId, kPairA);
    EXPECT_EQ(first.lastInterfaceId, kPairB);
}

TEST(Registration, PairsAreOrdered)
{
    CObjectsFactory registry;
    CRecordingFactory factory;
    ASSERT_TRUE(registry.RegisterFactory(kPairA, kPairB, &factory));
    // Both ids and their order belong to the key, so with (A, B) registered neither (B, A) nor (A,
    // A) is found.
    EXPECT_FALSE(registry.IsFactoryRegistered(kPairB, kPairA));
    EXPECT_FALSE(registry.IsFactoryRegistered(kPairA, kPairA));
    EXPECT_TRUE(registry.IsFactoryRegistered(kPairA, kPairB));
}

TEST(Registration, FactoryReachedUnderAnotherPairCreatesNothing)
{
    CObjectsFactory registry;
    // Registration accepts the pair without asking whether the factory serves it. TObjectFactory
    // checks the ids itself and answers null for a pair other than its own, so being registered
    // does not guarantee an object.
    ASSERT_TRUE(registry.RegisterFactory(kPairA, kPairB, &TObjectFactory<float, float>::GetInstance()));
    EXPECT_TRUE(registry.IsFactoryRegistered(kPairA, kPairB));
    EXPECT_EQ(registry.CreateObject(kPairA, kPairB), nullptr);
}

TEST(Registration, UnregisterFreesTheKeyForAnotherRegistration)
{
    CObjectsFactory registry;
    CRecordingFactory first;
    CRecordingFactory second;
    ASSERT_TRUE(registry.RegisterFactory(kPairA, kPairB, &first));

    registry.UnregisterFactory(kPairB, kPairA); // never registered
    // Removing an unknown or null pair changes nothing, so the count is still 1.
    registry.UnregisterFactory(nullptr, nullptr);
    EXPECT_EQ(registry.GetFactoryCount(), 1);
    EXPECT_TRUE(registry.IsFactoryRegistered(kPairA, kPairB));

    registry.UnregisterFactory(kPairA, kPairB);
    EXPECT_FALSE(registry.IsFactoryRegistered(kPairA, kPairB));
    EXPECT_EQ(registry.CreateObject(kPairA, kPairB), nullptr);
    EXPECT_EQ(first.calls, 0);

    EXPECT_TRUE(registry.RegisterFactory(kPairA, kPairB, &second));
    EXPECT_EQ(registry.CreateObject(kPairA, kPairB), &second.marker);
}

TEST(Registration, RefusesWhatCouldNotBeCreatedSafely)
{
    CObjectsFactory registry;
    CRecordingFactory factory;
    const Pair refused[] = {{"nullType", nullptr, kPairB},
                            {"nullInterface", kPairA, nullptr},
                            {"emptyType", "", kPairB},
                            {"emptyInterface", kPairA, ""},
                            {"bothNull", nullptr, nullptr}};
    for (const Pair& pair : refused)
    {
        SCOPED_TRACE(pair.name);
        EXPECT_FALSE(registry.RegisterFactory(pair.typeId, pair.interfaceId, &factory));
        EXPECT_EQ(registry.CreateObject(pair.typeId, pair.interfaceId), nullptr);
    }
    // A null factory is refused even with good ids, so no entry is left that would have nothing to
    // call.
    EXPECT_FALSE(registry.RegisterFactory(kPairA, kPairB, nullptr));
    EXPECT_FALSE(registry.IsFactoryRegistered(kPairA, kPairB));
    EXPECT_EQ(registry.GetFactoryCount(), 0);
    EXPECT_EQ(factory.calls, 0);
}

TEST(Registration, ManyKeysGrowTheMapWithoutLosingAny)
{
    CObjectsFactory registry;
    CRecordingFactory factory;
    // The texts stay in this array for the whole test, so the pointers passed to the registry
    // remain valid throughout.
    std::string ids[200];
    for (int i = 0; i < 200; ++i)
    {
        ids[i] = "{" + std::to_string(i) + "}";
        ASSERT_TRUE(registry.RegisterFactory(ids[i].c_str(), kPairB, &factory));
    }
    // Removes the even numbers, leaving 100 of the 200 keys. The check after it expects "{1}" to
    // be found and "{2}" to be gone, so removal must not disturb neighbours that share the
    // interface id.
    for (int i = 0; i < 200; i += 2)
        registry.UnregisterFactory(ids[i].c_str(), kPairB);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(registry.IsFactoryRegistered(ids[i].c_str(), kPairB), i % 2 == 1) << ids[i];
}

TEST(TObjectFactory, CreatesOnlyForItsOwnPair)
{
    IObjectFactory& factory = TObjectFactory<double, double>::GetInstance();
    EXPECT_EQ(&factory, (&TObjectFactory<double, double>::GetInstance()));
    std::unique_ptr<double> value(static_cast<double*>(factory.CreateObject(kDoubleId, kDoubleId)));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0.0);
    EXPECT_EQ(factory.CreateObject(kDoubleId, kFloatId), nullptr);
    EXPECT_EQ(factory.CreateObject(kDoubleIdOtherCase), nullptr);
    EXPECT_EQ(factory.CreateObject(nullptr, kDoubleId), nullptr);
    EXPECT_EQ(factory.CreateObject(nullptr), nullptr);
}

struct RecordText
{
    const Velto::Runtime::IRTTypeInfo* record;
    const char* name;
    const char* id;
};

TEST(TTypeInfo, BasicRecordsCarryTheirNamesAndIds)
{
    const RecordText records[] = {
        {&TTypeInfo<float>::GetInstance(), "Float32", kFloatId},
        {&TTypeInfo<double*>::GetInstance(), "Float64*", "{F0CDC7F7-652A-4060-9F5C-0F90E981AE6E}"},
        {&TTypeInfo<unsigned long>::GetInstance(), "unsigned long", "{E92FC8A6-9D03-477b-A398-00C2F51CED99}"},
        {&TTypeInfo<bool*>::GetInstance(), "bool*", "{99E4F6D8-436A-43f2-A427-80D5CB6EDAC2}"},
    };
    for (const RecordText& expected : records)
    {
        EXPECT_STREQ(expected.record->GetName(), expected.name);
        EXPECT_STREQ(expected.record->GetId(), expected.id);
    }
}

TEST(TTypeInfo, UnsignedIntAndItsPointerShareOneId)
{
    // The two records differ by name but not by id, so a lookup by id cannot tell them apart and
    // yields "Uint32", not the pointer record.
    EXPECT_STREQ(TTypeInfo<unsigned int*>::GetInstance().GetId(),
                 TTypeInfo<unsigned int>::GetInstance().GetId());
    EXPECT_STRNE(TTypeInfo<unsigned int*>::TypeName, TTypeInfo<unsigned int>::TypeName);
    // The catalogue answers the record listed first.
    const Velto::Runtime::IRTTypeInfo* found = Velto::Runtime::FindTypeInfo(TTypeInfo<unsigned int>::TypeId);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetName(), "Uint32");
}

TEST(TTypeInfo, CatalogueListsEveryBasicRecordOnce)
{
    const Velto::Runtime::IRTTypeInfo* const basic[] = {
        &TTypeInfo<float>::GetInstance(),
        &TTypeInfo<double>::GetInstance(),
        &TTypeInfo<int>::GetInstance(),
        &TTypeInfo<unsigned int>::GetInstance(),
        &TTypeInfo<char>::GetInstance(),
        &TTypeInfo<unsigned char>::GetInstance(),
        &TTypeInfo<long>::GetInstance(),
        &TTypeInfo<unsigned long>::GetInstance(),
        &TTypeInfo<bool>::GetInstance(),
        &TTypeInfo<float*>::GetInstance(),
        &TTypeInfo<double*>::GetInstance(),
        &TTypeInfo<int*>::GetInstance(),
        &TTypeInfo<unsigned int*>::GetInstance(),
        &TTypeInfo<unsigned char*>::GetInstance(),
        &TTypeInfo<char*>::GetInstance(),
        &TTypeInfo<long*>::GetInstance(),
        &TTypeInfo<unsigned long*>::GetInstance(),
        &TTypeInfo<bool*>::GetInstance(),
    };
    const CObjectsFactory& registry = Velto::Runtime::GetObjectsFactory();
    for (const Velto::Runtime::IRTTypeInfo* record : basic)
    {
        int listed = 0;
        // Counts matches by address across the catalogue. A result of 0 means the record is
        // missing and 2 means it was listed twice; records outside this array do not matter.
        for (int i = 0; i < registry.GetTypeInfoCount(); ++i)
            listed += registry.GetTypeInfoAt(i) == record ? 1 : 0;
        EXPECT_EQ(listed, 1) << record->GetName();
    }
    // Valid indexes run from 0 to the count minus 1, and the positions just outside answer null.
    EXPECT_EQ(registry.GetTypeInfoAt(-1), nullptr);
    EXPECT_EQ(registry.GetTypeInfoAt(registry.GetTypeInfoCount()), nullptr);
    // Registering a record already in the catalogue is refused, which keeps it listed once.
    EXPECT_FALSE(Velto::Runtime::RegisterTypeInfo(TTypeInfo<float>::GetInstance()));
}

} // namespace
