#include <gtest/gtest.h>

#include <cstring>

#include "platform/carbon/MacEvents.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"

namespace
{

// A stand-in for a host object that answers for a process's lifetime.
class CCountingUnknown : public IACFUnknown
{
public:
    SInt32 QueryInterface(const FicInterfaceID&, void**) override { return -1; }
    UInt32 AddRef() override { return static_cast<UInt32>(++references); }
    UInt32 Release() override { return static_cast<UInt32>(--references); }
    // Starts at 2 so that one Release leaves 1 and a second one would show as 0. Release only
    // counts and never deletes, so the object can live on the stack.
    int references = 2;
};

TEST(ProcessTypeTest, AFreshTypeAnswersItsDefaults)
{
    CTestProcessType typed;
    // Overrides only the two channel counts, so the other answers read from type below are the
    // base class's own.
    struct CPlainType : CProcessType
    {
        SInt32 GetInputChannelCount(SInt32, SInt16* count) override
        {
            *count = 0;
            return 0;
        }
        SInt32 GetOutputChannelCount(SInt32, SInt16* count) override
        {
            *count = 0;
            return 0;
        }
    } type;

    OSType id = 0;
    EXPECT_EQ(type.GetTypeID(&id), 0);
    EXPECT_EQ(id, FourChars("swCl"));
    // Names come back as a length byte followed by the characters: 31 characters and the length
    // fill the 32 bytes exactly.
    unsigned char name[32] = {};
    EXPECT_EQ(type.GetTypeName(31, reinterpret_cast<char*>(name)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Unnamed");
    SFicPlugInStemFormats formats{};
    EXPECT_EQ(type.GetStemFormats(&formats), 0);
    EXPECT_EQ(formats.fFormats[0], -100);
    EXPECT_EQ(formats.fFormats[1], -100);
    EXPECT_EQ(formats.fFormats[2], -100);
    SInt32 value = 9;
    EXPECT_EQ(type.GetGestalt(5, &value), 0);
    EXPECT_EQ(value, 0);
    SInt16 index = 0;
    type.GetTypeIndex(&index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(type.GetInstanceCount(), 0);
    EXPECT_EQ(type.GetTypeFlagPair(nullptr, &value), -9013);
    EXPECT_EQ(type.GetTypeLongChecked(nullptr), -9013);
    SInt32 option = 0;
    EXPECT_EQ(type.GetTypeOption(0, 0, 0, &option), 0);
    EXPECT_EQ(option, 1);
    unsigned char resourceName[8] = {};
    type.GetResourceName(resourceName);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(resourceName + 1), resourceName[0]), "swCl");

    // A type claiming gestalt 29 without stem formats.
    typed.gestalts[29] = 1;
    EXPECT_EQ(typed.GetStemFormats(&formats), -7110);
    EXPECT_EQ(formats.fFormats[1], -100);
}

TEST(ProcessTypeTest, RequestsReachOnlyTheInstanceWithThatID)
{
    CTestProcessType type;
    CTestProcess* five = type.Adopt(5);
    five->AddControl(new CPluginControl_Discrete(FourChars("Ctl1"), "One", 0, 9, 4, 1));
    SInt16 count = 0;
    EXPECT_EQ(type.GetControlCount(5, &count), 0);
    EXPECT_EQ(count, 1);

    // Zero, a negative number and an unused ID next to the real 5: each must be refused without
    // falling through to that instance.
    for (SInt32 id : {0, -5, 6})
    {
        SInt32 value = 0;
        SInt16 shortValue = 0;
        UInt8 flag = 0;
        EXPECT_EQ(type.GetControlCount(id, &shortValue), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.GetControlValue(id, 1, &value), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.SetControlValue(id, 1, 0), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.Idle(id, nullptr), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.HostRequest39(id, 0, 1), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.GetInstanceDSPRefA(id, &value), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.IsInputConnected(id, 1, &flag), kDAEErrNoInstance) << id;
        EXPECT_EQ(type.DeleteInstance(id), kDAEErrNoInstance) << id;
    }
    // The refused SetControlValue calls carried 0; the control still holds 4 in the range 0 to 9,
    // so none of them reached it.
    EXPECT_EQ(five->GetControl(1)->GetValue(), LongToControlValue(4, 0, 9));

    // Forwarders whose instance answer is dropped or moved into the out argument.
    five->SetDSPRefA(71);
    five->SetDSPRefB(72);
    SInt32 ref = 0;
    EXPECT_EQ(type.GetInstanceDSPRefA(5, &ref), 0);
    EXPECT_EQ(ref, 71);
    EXPECT_EQ(type.GetInstanceDSPRefB(5, &ref), 0);
    EXPECT_EQ(ref, 72);
    EXPECT_EQ(type.SetInputPortCount(5, 2), -7152);
    EXPECT_EQ(type.HostRequest101(5), -7000);
    EXPECT_EQ(type.HostRequest120(5, FourChars("PgTL"), 4), -1); // no table: the answer itself
    type.ReleaseInstances();
}

// A failing instance does not stop the round: b answers -11 and c still gets the rate. The first
// failure is kept, so c's later -12 does not replace it.
TEST(ProcessTypeTest, SettingsReachEveryInstanceAndAnswerTheFirstFailure)
{
    CTestProcessType type;
    CTestProcess* a = type.Adopt(1);
    CTestProcess* b = type.Adopt(2);
    CTestProcess* c = type.Adopt(3);
    b->sampleRateAnswer = -11;
    c->sampleRateAnswer = -12;
    EXPECT_EQ(type.SetSampleRate(96000), -11);
    EXPECT_EQ(a->GetSampleRate(), 96000);
    EXPECT_EQ(c->GetSampleRate(), 96000);
    EXPECT_EQ(type.GetSampleRate(), 96000);

    EXPECT_EQ(type.SetInstanceValue(0, 1234), 0);
    EXPECT_EQ(type.GetInstanceValue(), 1234);
    EXPECT_EQ(c->GetInstanceValue(), 1234);

    // The 3 in the first byte comes back as the kind and the 4 in the third as the value. The
    // array is const, so the setter may only read through the cast pointer.
    const unsigned char record[6] = {3, 0, 4, 0, 0, 0};
    type.SetHostFormatRecord(reinterpret_cast<SFicTimeCodeInfo*>(const_cast<unsigned char*>(record)));
    EXPECT_EQ(b->GetHostFormatKind(), 3);
    EXPECT_EQ(b->GetHostFormatValue(), 4);

    type.SetTypeIndex(6);
    EXPECT_EQ(a->GetTypeIndex(), 6);
    EXPECT_EQ(c->GetTypeIndex(), 6);
    type.ReleaseInstances();
}

// Deletion takes two paths: an instance without a lifetime object is destroyed at once, while one
// that has it is shut down and gives up one reference, here from 2 to 1.
TEST(ProcessTypeTest, DeletingAnInstanceReleasesItOnce)
{
    CTestProcessType type;
    bool destroyed = false;
    CTestProcess* plain = type.Adopt(1);
    plain->destroyed = &destroyed;
    CTestProcess* held = type.Adopt(2);
    CCountingUnknown lifetime;
    held->lifetime = &lifetime;

    EXPECT_EQ(type.DeleteInstance(1), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(type.GetInstanceCount(), 1);

    EXPECT_EQ(held->shutdowns, 0);
    EXPECT_EQ(type.DeleteInstance(2), 0);
    // Shut down, then released through its lifetime object exactly once; the object owns it now.
    EXPECT_EQ(held->shutdowns, 1);
    EXPECT_EQ(lifetime.references, 1);
    EXPECT_EQ(type.GetInstanceCount(), 0);
    delete held;
}

TEST(ProcessTypeTest, ReleasingAllInstances)
{
    CTestProcessType type;
    bool destroyed[2] = {false, false};
    type.Adopt(1)->destroyed = &destroyed[0];
    type.Adopt(2)->destroyed = &destroyed[1];
    type.ReleaseInstances();
    EXPECT_TRUE(destroyed[0]);
    EXPECT_TRUE(destroyed[1]);
    EXPECT_EQ(type.GetInstanceCount(), 0);
}

TEST(ProcessTypeTest, TheResourceCacheKeepsTheTenMostRecentlyUsed)
{
    CTestProcessType type;
    const auto key = [](int i) { return FourChars("Rs00") + static_cast<OSType>(i); };
    for (int i = 0; i < 11; ++i)
    {
        // The first byte tells the resources apart, and the nonzero 0xEE makes the end of the data
        // distinct from the zero that follows.
        type.resources[key(i)] = {static_cast<UInt8>(i), 0xEE};
    }
    // 16666 + 1 = 16667 is just over a sixtieth of 1000000, so each use falls in a later sixtieth.
    // Uses with equal times could not be ranked by age.
    const auto tick = [] { CarbonStandIn::AdvanceClock(1000000 / 60 + 1); };

    for (int i = 0; i < 10; ++i)
    {
        tick();
        const SResourceData data = type.GetCachedResource(key(i));
        ASSERT_NE(data.bytes, nullptr);
        EXPECT_EQ(data.size, 2u);
        EXPECT_EQ(data.bytes[0], i);
        EXPECT_EQ(data.bytes[2], 0); // two zero bytes follow the copy
    }
    EXPECT_EQ(type.loads.size(), 10u);
    // Entry 0 used again: entry 1 is now the one used longest ago.
    tick();
    type.GetCachedResource(key(0));
    EXPECT_EQ(type.loads.size(), 10u);
    tick();
    type.GetCachedResource(key(10));
    EXPECT_EQ(type.loads.size(), 11u);
    tick();
    type.GetCachedResource(key(0));
    EXPECT_EQ(type.loads.size(), 11u); // still cached
    tick();
    type.GetCachedResource(key(1));
    EXPECT_EQ(type.loads.size(), 12u); // evicted, read again
    EXPECT_EQ(type.loads.back(), key(1));
}

// The empty answer is cached as well: the second request for a missing resource finds it and reads
// nothing.
TEST(ProcessTypeTest, AMissingResourceIsReadOnce)
{
    CTestProcessType type;
    CarbonStandIn::AdvanceClock(1000000);
    EXPECT_EQ(type.GetCachedResource(FourChars("none")).bytes, nullptr);
    EXPECT_EQ(type.GetCachedResource(FourChars("none")).bytes, nullptr);
    EXPECT_EQ(type.loads.size(), 1u);
}

TEST(ProcessTypeTest, CreatingAnInstancePreloadsTheResourceTables)
{
    CTestProcessType type;
    SInt32 id = 0;
    CarbonStandIn::AdvanceClock(1000000);
    EXPECT_EQ(type.CreateInstance(&id), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(
        std::vector<OSType>(type.loads.begin(), type.loads.end()),
        std::vector<OSType>(CProcessType::kPreloadedTypes.begin(), CProcessType::kPreloadedTypes.end()));
    EXPECT_EQ(type.CreateInstance(&id), 0);
    EXPECT_EQ(id, 2);
    // The ten tables just fit the ten-entry cache, so the second creation finds them all and the
    // count stays at 10.
    EXPECT_EQ(type.loads.size(), 10u); // nothing read again
    EXPECT_EQ(type.Instance(2)->GetProcessType(), &type);
    type.ReleaseInstances();
}

TEST(ProcessTypeTest, ChannelCountsOrThrow)
{
    CTestProcessType type;
    type.inputs = 1;
    type.outputs = 2;
    EXPECT_EQ(type.GetInputChannelCountOrThrow(), 1);
    // Calling through a pointer to a virtual method still reaches the test type's override, which
    // answers 2.
    EXPECT_EQ(type.GetChannelCountOrThrow(&CProcessType::GetOutputChannelCount), 2);
    type.channelAnswer = -7110;
    try
    {
        type.GetOutputChannelCountOrThrow();
        ADD_FAILURE() << "no exception";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), -7110);
    }
}

} // namespace
