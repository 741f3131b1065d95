/*
 * Checks how components are registered, searched, described and opened, using the fake units as
 * known content. A search yields a component, which gives its description and strings or is opened
 * into an instance that must be closed again. The registry and the count of open instances outlive
 * a single test, so the tests compare with a count taken at the start and unregister the
 * components they add.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"

using namespace AudioUnitStandIn;

namespace
{

// The first byte holds the length and the text follows without a terminator. The cast keeps a
// length of 255 from turning into -1 where char is signed.
std::string PascalText(Handle h)
{
    const auto length = static_cast<unsigned char>((*h)[0]);
    EXPECT_EQ(GetHandleSize(h), length + 1);
    return std::string(*h + 1, length);
}

class ComponentManagerTest : public ::testing::Test
{
protected:
    // Runs before every test in the same process; the exact totals below hold only if registering
    // again adds no duplicates.
    void SetUp() override { RegisterFakeAudioUnits(); }
};

TEST_F(ComponentManagerTest, SearchesTreatZeroCodesAsWildcardsAndHonourTheFlagsMask)
{
    struct Case
    {
        const char* what;
        ComponentDescription looking;
        long fakes; // matching fake units
    };
    // The last two numbers of a description are the flags and their mask. Flags 1 under mask 1 ask
    // for a bit that no fake unit has set, while under mask 0 no bit is compared, so all 10 match.
    const Case cases[] = {
        {"exact", kFakeGainEffect, 1},
        {"any subtype of the fake effects", {FourCC("aufx"), 0, kFakeManufacturer, 0, 0}, 4},
        {"everything of the fake maker", {0, 0, kFakeManufacturer, 0, 0}, 10},
        {"unknown subtype", {FourCC("aufx"), FourCC("none"), kFakeManufacturer, 0, 0}, 0},
        {"flags must match under the mask", {0, 0, kFakeManufacturer, 1, 1}, 0},
        {"flags outside the mask are ignored", {0, 0, kFakeManufacturer, 1, 0}, 10},
    };
    for (const Case& c : cases)
    {
        ComponentDescription looking = c.looking;
        long found = 0;
        // Null starts the search, and passing the last result continues after it until null comes
        // back.
        for (Component comp = FindNextComponent(nullptr, &looking); comp != nullptr;
             comp = FindNextComponent(comp, &looking))
        {
            ComponentDescription d{};
            ASSERT_EQ(GetComponentInfo(comp, &d, nullptr, nullptr, nullptr), noErr);
            found += d.componentManufacturer == kFakeManufacturer ? 1 : 0;
        }
        EXPECT_EQ(found, c.fakes) << c.what;
        if (c.looking.componentManufacturer == kFakeManufacturer)
        {
            EXPECT_EQ(CountComponents(&looking), c.fakes) << c.what;
        }
    }
}

TEST_F(ComponentManagerTest, InfoGivesNameAndInformationAsPascalStrings)
{
    ComponentDescription looking = kFakeMIDIEcho;
    Component comp = FindNextComponent(nullptr, &looking);
    ASSERT_NE(comp, nullptr);
    // Four bytes are too few for either string, so the call has to resize the handles. The name
    // has 25 characters and must leave a handle of 26 bytes, which PascalText checks.
    Handle name = NewHandle(4);
    Handle info = NewHandle(4);
    ComponentDescription d{};
    ASSERT_EQ(GetComponentInfo(comp, &d, name, info, nullptr), noErr);
    EXPECT_EQ(PascalText(name), "Tessellar Fakes:MIDI Echo");
    EXPECT_EQ(PascalText(info), "Echoes MIDI an octave up");
    EXPECT_EQ(d.componentSubType, FourCC("fmid"));
    DisposeHandle(name);
    DisposeHandle(info);

    // A long name is cut to the 255 bytes a Pascal string holds.
    const std::string longName(300, 'n');
    Component longOne = RegisterComponent({FourCC("aufx"), FourCC("long"), FourCC("TsLg"), 0, 0}, longName, "",
                                          [] { return std::make_unique<CAudioUnitObject>(); });
    Handle h = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(longOne, nullptr, h, nullptr, nullptr), noErr);
    EXPECT_EQ(PascalText(h), longName.substr(0, 255));
    DisposeHandle(h);
    EXPECT_TRUE(UnregisterComponent(longOne));
    // With no outputs asked for, the result shows just whether the component is still known.
    EXPECT_EQ(GetComponentInfo(longOne, nullptr, nullptr, nullptr, nullptr), invalidComponentID);
    EXPECT_FALSE(UnregisterComponent(longOne));
}

TEST_F(ComponentManagerTest, OpenAndCloseInstances)
{
    const std::size_t before = GetOpenInstanceCount();
    ComponentDescription looking = kFakeGainEffect;
    Component comp = FindNextComponent(nullptr, &looking);
    AudioUnit unit = OpenComponent(comp);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(GetComponentInstanceComponent(unit), comp);
    EXPECT_NE(dynamic_cast<CAudioUnitBase*>(GetUnitObject(unit)), nullptr);
    EXPECT_EQ(GetOpenInstanceCount(), before + 1);
    EXPECT_EQ(CloseComponent(unit), noErr);
    EXPECT_EQ(GetOpenInstanceCount(), before);
    // The closed reference is used merely as a value to look up: a second close is refused and no
    // object is found for it.
    EXPECT_EQ(CloseComponent(unit), invalidComponentID);
    EXPECT_EQ(GetUnitObject(unit), nullptr);
    EXPECT_EQ(OpenComponent(nullptr), nullptr);
    EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);

    // A factory that makes nothing opens nothing.
    Component broken = RegisterComponent({FourCC("aufx"), FourCC("brkn"), FourCC("TsBr"), 0, 0}, "Broken", "",
                                         [] { return std::unique_ptr<CAudioUnitObject>(); });
    // Starts as a non-null value, so the null check below proves that the failed call wrote to it.
    AudioComponentInstance instance = reinterpret_cast<AudioComponentInstance>(1);
    EXPECT_EQ(AudioComponentInstanceNew(broken, &instance), invalidComponentID);
    EXPECT_EQ(instance, nullptr);
    UnregisterComponent(broken);
}

} // namespace
