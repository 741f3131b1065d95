/*
 * Checks how Audio Units are found in component bundles on disk and opened by their identifier.
 * The listing tests write a bundle into a temporary folder with MakeBundle, list it through Listed
 * and compare names and identifiers with the fake units. A declaration in the bundle is not
 * enough, because the unit must also be installed, so tests that expect units register the fakes
 * first. Other tests cover the text helpers for codes and names, and the opening of a unit by its
 * exact codes.
 */
#include "AUHostTestSupport.h"

#include "audio/auhost/AUPluginLoader.h"
#include "audio/dsp/FilterProductInfo.h"
#include "platform/carbon/MacResourcesTesting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using namespace AUHostTest;
using namespace Velto::Audio::AUHost;
using AudioUnitStandIn::kFakeManufacturer;

// One entry of the AudioComponents array. Only the manufacturer may be null; type and subtype go
// into strings unchecked.
struct SDeclared
{
    const char* type;
    const char* subtype;
    const char* manufacturer; // null: the key is left out
};

// A component bundle Name.component with an XML Info.plist declaring the units, an executable
// file, and optionally 'thng' resources.
std::string MakeBundle(const CTempFolder& folder, const char* name, const char* bundleName,
                       const std::vector<SDeclared>& declared,
                       const std::vector<ComponentDescription>& resources = {})
{
    // The same name serves the folder, the executable and the resource file, and Info.plist names
    // the executable to match.
    const std::string root = folder.Path() + "/" + name + ".component";
    // Parents come before children, since mkdir creates one level at a time. Its results are not
    // checked here; a folder that is missing shows up when the files below are written.
    for (const std::string& dir :
         {root, root + "/Contents", root + "/Contents/MacOS", root + "/Contents/Resources"})
        mkdir(dir.c_str(), 0755);
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleExecutable</key><string>" +
                        std::string(name) + "</string>";
    // Null leaves the key out, so that a test can see which name is used without it.
    if (bundleName != nullptr)
        plist += "<key>CFBundleName</key><string>" + std::string(bundleName) + "</string>";
    plist += "<key>AudioComponents</key><array>";
    for (const SDeclared& unit : declared)
    {
        plist += "<dict><key>type</key><string>" + std::string(unit.type) +
                 "</string><key>subtype</key><string>" + unit.subtype + "</string>";
        if (unit.manufacturer != nullptr)
            plist += "<key>manufacturer</key><string>" + std::string(unit.manufacturer) + "</string>";
        // The same text goes into every entry, so a listed name that is right must have come from
        // somewhere else than this key.
        plist += "<key>name</key><string>ignored</string></dict>";
    }
    plist += "</array></dict></plist>\n";
    EXPECT_TRUE(WriteFile(root + "/Contents/Info.plist", plist.data(), plist.size()));
    // Writing zero bytes still creates the file, so the executable exists but is empty.
    EXPECT_TRUE(WriteFile(root + "/Contents/MacOS/" + name, "", 0));
    if (!resources.empty())
    {
        std::vector<CarbonStandIn::TestResource> list;
        SInt16 id = 128;
        for (const ComponentDescription& description : resources)
        {
            // The resource body is five 32-bit values with the high byte first: type, subtype,
            // manufacturer and two zeros, 20 bytes in all. For 'aufx' the shifts 24, 16, 8 and 0
            // give 'a', 'u', 'f', 'x' in that order, whatever the byte order of the machine.
            std::vector<std::uint8_t> bytes;
            for (OSType code : {description.componentType, description.componentSubType,
                                description.componentManufacturer, 0u, 0u})
                for (int shift = 24; shift >= 0; shift -= 8)
                    bytes.push_back(static_cast<std::uint8_t>(code >> shift));
            // Each resource gets its own id, counting up from 128 in the order of the
            // descriptions.
            list.push_back({FourCC("thng"), id++, bytes});
        }
        EXPECT_TRUE(CarbonStandIn::WriteResourceFile(
            root + "/Contents/Resources/" + name + ".rsrc", list));
    }
    return root;
}

// Copies each name into a std::string, so the result stays valid after the component list is gone.
std::vector<std::pair<std::string, CAUIdentifier>> Listed(const char* path)
{
    const AUComponentList list = ListAudioUnitsInBundle(path);
    std::vector<std::pair<std::string, CAUIdentifier>> result;
    for (int i = 0; i < list.GetCount(); ++i)
        result.emplace_back(list[i].name.GetString(), list[i].id);
    return result;
}

TEST(AUPluginLoader, FourCharacterCodesFromText)
{
    EXPECT_EQ(FourCharCodeFromText("aufx"), FourCC("aufx"));
    // Short text fills the code from the left and leaves zeros at the end: 'a' is 0x61 and 'b' is
    // 0x62. Longer text is cut after four characters, and null counts as empty.
    EXPECT_EQ(FourCharCodeFromText("ab"), 0x61620000u);
    EXPECT_EQ(FourCharCodeFromText("abcdef"), FourCC("abcd"));
    EXPECT_EQ(FourCharCodeFromText(""), 0u);
    EXPECT_EQ(FourCharCodeFromText(nullptr), 0u);
}

TEST(AUPluginLoader, ComponentNamesSplitAtTheFirstColon)
{
    struct Case
    {
        const char* text;
        bool forListing;
        const char* name;
        const char* manufacturer;
    };
    // Only the first colon splits, so "Unit: Two" keeps its own, and blanks and tabs around the
    // split are dropped. Text without a colon is all name. A leading colon leaves no maker: the
    // whole text stays the name, except for a listing, where the colon is removed.
    const Case cases[] = {
        {"Maker: Unit", false, "Unit", "Maker"},
        {"Maker  :\t Unit: Two", false, "Unit: Two", "Maker"},
        {"Plain Name", false, "Plain Name", ""},
        {":Leading", false, ":Leading", ""},
        {":Leading", true, "Leading", ""},
        {"Maker:", true, "", "Maker"},
        {"", false, "", ""},
    };
    for (const Case& c : cases)
    {
        Velto::Core::CCharString name;
        Velto::Core::CCharString manufacturer;
        SplitComponentName(c.text, c.forListing, name, manufacturer);
        EXPECT_STREQ(name.GetString(), c.name) << c.text;
        EXPECT_STREQ(manufacturer.GetString(), c.manufacturer) << c.text;
    }
}

TEST(AUPluginLoader, ListsTheDeclaredInstalledUnitsInOrder)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CTempFolder folder;
    const std::string path = MakeBundle(folder, "Fakes", "Fake Bundle",
                                        {
                                            {"aufx", "fgan", "TsFk"},  // "Tessellar Fakes: Gain"
                                            {"aumx", "fmix", "TsFk"},  // a mixer: not hosted
                                            {"aufx", "zzzz", "TsFk"},  // not installed
                                            {"aupn", "fpan", "TsFk"},  // a name without maker
                                            {"aumi", "fmid", "TsFk"},  // "Tessellar Fakes:MIDI Echo"
                                            {"aufx", "fnon", "TsFk"},  // empty name: the bundle's
                                            {"aumu", "fsyn", nullptr}, // no maker declared
                                            {"aufx", "fgan", "TsFk"},  // listed twice: kept twice
                                        });
    const auto listed = Listed(path.c_str());
    // Eight units are declared; the mixer and the one that is not installed drop out, which leaves
    // six in the declared order. The synth is expected with its full identifier although its
    // declaration gave no manufacturer, so the missing code is filled in from the installed
    // component.
    const std::vector<std::pair<std::string, CAUIdentifier>> expected = {
        {"Gain", IdOf(AudioUnitStandIn::kFakeGainEffect)},
        {"Panner Without Maker", IdOf(AudioUnitStandIn::kFakePanner)},
        {"MIDI Echo", IdOf(AudioUnitStandIn::kFakeMIDIEcho)},
        {"Fake Bundle", IdOf(AudioUnitStandIn::kFakeNameless)},
        {"Synth", IdOf(AudioUnitStandIn::kFakeSynth)},
        {"Gain", IdOf(AudioUnitStandIn::kFakeGainEffect)},
    };
    // The sizes must agree before the loop, which indexes both lists by the same counter.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(listed[i].first, expected[i].first) << i;
        EXPECT_TRUE(listed[i].second == expected[i].second) << i;
    }
    // Every listed entry opens again by its identifier.
    for (const auto& [name, id] : listed)
    {
        std::unique_ptr<Velto::Audio::Plugin::IAudioPlugin> plugin(OpenAudioUnit(id));
        EXPECT_NE(plugin, nullptr) << name;
    }
}

TEST(AUPluginLoader, WithoutBundleNameTheFileNameNamesANamelessUnit)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CTempFolder folder;
    // The dot inside the name shows that only the ".component" ending is removed; cutting at the
    // first dot would give "Quiet".
    const std::string path = MakeBundle(folder, "Quiet.Room", nullptr, {{"aufx", "fnon", "TsFk"}});
    const auto listed = Listed(path.c_str());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "Quiet.Room");
}

TEST(AUPluginLoader, ComponentResourcesAreReadOnlyWhenTheArrayGivesNothing)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    CTempFolder folder;
    const std::vector<ComponentDescription> resources = {
        AudioUnitStandIn::kFakeDelayEffect, AudioUnitStandIn::kFakeMixer, AudioUnitStandIn::kFakeTone};
    // Only a mixer is declared: the resources are read (the mixer there is skipped as well).
    const std::string fallback = MakeBundle(folder, "Old", "Old", {{"aumx", "fmix", "TsFk"}}, resources);
    const auto listed = Listed(fallback.c_str());
    // Of the three resources the mixer is dropped, and the other two keep their order.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, "Delay");
    EXPECT_TRUE(listed[0].second == IdOf(AudioUnitStandIn::kFakeDelayEffect));
    EXPECT_EQ(listed[1].first, "Tone");

    // A declared unit that is installed: the resources are never read.
    const std::string declared = MakeBundle(folder, "New", "New", {{"aufx", "fpar", "TsFk"}}, resources);
    const auto listedNew = Listed(declared.c_str());
    // Reading the resources as well would have added Delay and Tone to this list.
    ASSERT_EQ(listedNew.size(), 1u);
    EXPECT_EQ(listedNew[0].first, "Pair");
}

// Covers a null path, an empty path, a bundle that does not exist, and one whose array is empty
// and which has no resources. Each gives a list of length 0, so a caller can loop over the result
// without a check.
TEST(AUPluginLoader, NothingToListGivesAnEmptyList)
{
    CTempFolder folder;
    EXPECT_EQ(ListAudioUnitsInBundle(nullptr).GetCount(), 0);
    EXPECT_EQ(ListAudioUnitsInBundle("").GetCount(), 0);
    EXPECT_EQ(ListAudioUnitsInBundle((folder.Path() + "/missing.component").c_str()).GetCount(), 0);
    EXPECT_EQ(ListAudioUnitsInBundle(MakeBundle(folder, "Empty", "Empty", {}).c_str()).GetCount(), 0);
    EXPECT_STREQ(GetDefaultAUPluginsFolder(), "/Library/Audio/Plug-ins/Components");
}

TEST(AUPluginLoader, OpensExactlyTheComponentOfAnIdentifier)
{
    AudioUnitStandIn::RegisterFakeAudioUnits();
    // Taken before anything is opened, so the comparison at the end counts only the instances of
    // this test.
    const std::size_t openBefore = AudioUnitStandIn::GetOpenInstanceCount();
    struct Case
    {
        CAUIdentifier id;
        bool opens;
        const char* name;
        const char* vendor;
        int category;
    };
    // Names and vendors are the two halves of the component name: "Tessellar Fakes: Gain" gives
    // "Gain" and "Tessellar Fakes", while the panner has no colon and so no vendor. The mixer
    // opens here although listing a bundle skips it, so that filter belongs to the listing and not
    // to the opening.
    const Case cases[] = {
        {IdOf(AudioUnitStandIn::kFakeGainEffect), true, "Gain", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryEffect},
        {IdOf(AudioUnitStandIn::kFakeRouter), true, "Router", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryEffect},
        {IdOf(AudioUnitStandIn::kFakeSynth), true, "Synth", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryInstrument},
        {IdOf(AudioUnitStandIn::kFakeTone), true, "Tone", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryGenerator},
        {IdOf(AudioUnitStandIn::kFakeMIDIEcho), true, "MIDI Echo", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryMIDIProcessor},
        {IdOf(AudioUnitStandIn::kFakePanner), true, "Panner Without Maker", "",
         Velto::Audio::DSP::kCategoryUnclassified},
        {IdOf(AudioUnitStandIn::kFakeMixer), true, "Mixer", "Tessellar Fakes",
         Velto::Audio::DSP::kCategoryOther},
        // 0 codes are no wildcards: a stored identifier opens its own component or nothing.
        {CAUIdentifier{0, 0, 0}, false, "", "", 0},
        {CAUIdentifier{FourCC("aufx"), 0, 0}, false, "", "", 0},
        {CAUIdentifier{FourCC("aufx"), FourCC("fgan"), 0}, false, "", "", 0},
        {CAUIdentifier{0, FourCC("fgan"), kFakeManufacturer}, false, "", "", 0},
        {CAUIdentifier{FourCC("aufx"), FourCC("zzzz"), kFakeManufacturer}, false, "", "", 0},
    };
    for (const Case& c : cases)
    {
        // The plug-in lives for one turn of the loop, so its unit must be closed again before the
        // next one opens.
        std::unique_ptr<Velto::Audio::Plugin::IAudioPlugin> plugin(OpenAudioUnit(c.id));
        // Stops the test on a mismatch, because the lines below use the plug-in without a further
        // null check.
        ASSERT_EQ(plugin != nullptr, c.opens) << c.name << " " << c.id.subType;
        if (!c.opens)
            continue;
        const auto* adapter = dynamic_cast<CAUPluginAdapter*>(plugin.get());
        ASSERT_NE(adapter, nullptr);
        // The adapter must report the very codes it was opened with, since a stored identifier is
        // what finds the unit again.
        EXPECT_TRUE(adapter->GetIdentifier() == c.id);
        EXPECT_STREQ(plugin->GetProductInfo()->GetName(), c.name);
        EXPECT_STREQ(plugin->GetProductInfo()->GetVendor(), c.vendor);
        EXPECT_EQ(plugin->GetProductInfo()->GetCategory(), c.category) << c.name;
        EXPECT_EQ(plugin->GetEditor(), nullptr);
    }
    // Every unit opened was closed with its plug-in.
    EXPECT_EQ(AudioUnitStandIn::GetOpenInstanceCount(), openBefore);
}

} // namespace
