/*
 * Checks how a product's channel configurations become the effect types that the host sees, and
 * how its names are shortened to fit. The first half calls the pure functions directly: stem
 * formats, categories, type codes and name lists are compared with tables. The second half loads a
 * whole group into a test host, through the CreatePlugInGroup entry defined here, and reads the
 * same facts back from the registered types. Type codes tie the halves together: they carry a
 * configuration's index and a mode, either as four digits or as a plain number.
 */
#include <gtest/gtest.h>

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPluginTestSupport.h"
#include "audio/dsp/ProcessInfo.h"
#include "protools/adapter/RTASProcessGroup.h"

#include <string>
#include <vector>

using namespace VeltoExt::RTASPlugin;
using Velto::Audio::DSP::CBusInfo;
using Velto::Audio::DSP::CIOConfiguration;
using Velto::Audio::DSP::CProcessInfo;

namespace RTASProcessGroupTests
{
namespace
{

std::string Code(std::uint32_t code)
{
    // High byte first, so 0x30303130 reads "0010". A zero byte ends the text early, which is why
    // tests of plain type numbers compare the integers instead.
    const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code), '\0'};
    return text;
}

// A configuration of plain channel counts, or of buses when counts are given for them.
CIOConfiguration Configuration(int inputs, int outputs, std::vector<int> inputBuses = {},
                               std::vector<int> outputBuses = {})
{
    std::vector<CBusInfo> in;
    std::vector<CBusInfo> out;
    // Buses lie end to end, and first is the channel where the next one starts: counts {2, 1} give
    // buses starting at 0 and 2.
    int first = 0;
    for (int channels : inputBuses)
    {
        in.emplace_back("in", first, channels);
        first += channels;
    }
    // Output channels are numbered from zero again, apart from the inputs.
    first = 0;
    for (int channels : outputBuses)
    {
        out.emplace_back("out", first, channels);
        first += channels;
    }
    // As soon as one bus is given, the plain counts are ignored and the numbers passed on are bus
    // counts: Configuration(4, 2, {2, 2}, {2}) has two input buses and one output bus.
    if (in.empty() && out.empty())
        return CIOConfiguration(inputs, outputs);
    return CIOConfiguration(static_cast<int>(in.size()), static_cast<int>(out.size()), in.empty() ? nullptr : in.data(),
                            out.empty() ? nullptr : out.data(), nullptr);
}

struct SExpectedType
{
    // The code is four digits: the third is the configuration's index in the product's list, the
    // fourth the mode. The formats below are stem formats, not channel counts, so stereo is 1.
    const char* code;
    SInt32 input;
    SInt32 output;
    bool sideChain;
};


TEST(RTASProcessGroup, StemFormatsAndCategories)
{
    // Indexed by channel count: 3 channels give 2, while 9 and 10 have no format and give -100.
    // Zero channels give -1 in this mode.
    const std::vector<SInt32> mode0 = {-1, 0, 1, 2, 3, 5, 6, 8, 10, -100, -100};
    for (int channels = 0; channels <= 10; ++channels)
    {
        EXPECT_EQ(StemFormatForChannels(channels, 0), mode0[static_cast<std::size_t>(channels)]) << channels;
        // Mode 1 knows a second format for 4, 6 and 7 channels only. This is why a 6/6
        // configuration yields two types and a 2/2 configuration one.
        const SInt32 alternative = channels == 4 ? 4 : channels == 6 ? 7 : channels == 7 ? 9 : -100;
        EXPECT_EQ(StemFormatForChannels(channels, 1), alternative) << channels;
        EXPECT_EQ(StemFormatForChannels(channels, 2), -100);
        EXPECT_EQ(StemFormatForChannels(channels, 3), -1);
    }
    const std::vector<SInt32> categories = {0, 2, 8192, 1, 8192, 64, 16, 8, 32, 0, 2048, 2048, 0, 0, 0};
    for (int c = 0; c < 15; ++c)
        EXPECT_EQ(HostCategoryOf(c), categories[static_cast<std::size_t>(c)]) << c;
    // Indices just past either end of the table fall back to 0.
    EXPECT_EQ(HostCategoryOf(15), 0);
    EXPECT_EQ(HostCategoryOf(-1), 0);
}

TEST(RTASProcessGroup, OneTypePerOfferedConfigurationAndMode)
{
    struct SCase
    {
        const char* what;
        std::vector<CIOConfiguration> configurations;
        std::vector<SExpectedType> types;
    };
    // Types come sorted by channel counts, but codes keep the list index: with stereo at 0 and
    // mono at 1, mono comes first as "0010". A second input bus sets the flag without changing the
    // input format, and an instrument without inputs reports its output format for both sides.
    // When two configurations come to the same counts, only the one with the side chain remains.
    const std::vector<SCase> cases = {
        {"mono", {Configuration(1, 1)}, {{"0000", 0, 0, false}}},
        {"stereo", {Configuration(2, 2)}, {{"0000", 1, 1, false}}},
        {"mono and stereo", {Configuration(2, 2), Configuration(1, 1)}, {{"0010", 0, 0, false}, {"0000", 1, 1, false}}},
        {"6/6: both modes", {Configuration(6, 6)}, {{"0000", 6, 6, false}, {"0001", 7, 7, false}}},
        {"10 channels on a bus: none", {Configuration(10, 10, {10}, {10})}, {}},
        {"9 channels on a bus: none", {Configuration(9, 9, {9}, {9})}, {}},
        {"side chain", {Configuration(4, 2, {2, 2}, {2})}, {{"0000", 1, 1, true}}},
        {"instrument", {Configuration(0, 2)}, {{"0000", 1, 1, false}}},
        {"same counts twice: the side chain wins",
         {Configuration(2, 2), Configuration(3, 2, {2, 1}, {2})},
         {{"0010", 1, 1, true}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CProcessInfo info(static_cast<int>(c.configurations.size()), c.configurations.data(), -1);
        const std::vector<SRTASEffectTypeSpec> specs = DescribeEffectTypes(info, false);
        // Stops here on a wrong count, so the loop below can't index past the expected types.
        ASSERT_EQ(specs.size(), c.types.size());
        for (std::size_t i = 0; i < specs.size(); ++i)
        {
            EXPECT_EQ(Code(specs[i].typeCode), c.types[i].code) << i;
            EXPECT_EQ(specs[i].inputFormat, c.types[i].input) << i;
            EXPECT_EQ(specs[i].outputFormat, c.types[i].output) << i;
            EXPECT_EQ(specs[i].multipleInputBuses, c.types[i].sideChain) << i;
        }
    }
}

TEST(RTASProcessGroup, WithoutAListTheMainConfigurationIsOffered)
{
    // Four channels have a format in mode 0 and in mode 1, hence two types; two channels have one
    // in mode 0 only.
    for (int channels : {2, 4})
    {
        const CProcessInfo info(channels, channels);
        const std::vector<SRTASEffectTypeSpec> specs = DescribeEffectTypes(info, false);
        ASSERT_EQ(specs.size(), channels == 4 ? 2u : 1u);
        EXPECT_EQ(Code(specs[0].typeCode), "0000");
        if (channels == 4)
        {
            EXPECT_EQ(Code(specs[1].typeCode), "0001");
        }
    }
    // Plain numbers: mode * C + k.
    const std::vector<CIOConfiguration> two = {Configuration(2, 2), Configuration(6, 6)};
    const CProcessInfo info(2, two.data(), -1);
    const std::vector<SRTASEffectTypeSpec> specs = DescribeEffectTypes(info, true);
    ASSERT_EQ(specs.size(), 3u);
    // With C = 2 configurations, 2/2 (k = 0) gives 0, and 6/6 (k = 1) gives 1 in mode 0 and 1 * 2
    // + 1 = 3 in mode 1.
    EXPECT_EQ(specs[0].typeCode, 0u);
    EXPECT_EQ(specs[1].typeCode, 1u);
    EXPECT_EQ(specs[2].typeCode, 3u);
}

TEST(RTASProcessGroup, PlainNumbersAndTheExtraTypeEachDoTheirOwnJob)
{
    struct SCase
    {
        const char* what;
        std::vector<CIOConfiguration> configurations;
        bool plainNumbers;
        bool extraType;
        std::vector<std::uint32_t> codes;
    };
    const std::uint32_t c0000 = 0x30303030;
    const std::uint32_t c0001 = 0x30303031;
    const std::uint32_t c0003 = 0x30303033;
    const std::uint32_t c0010 = 0x30303130;
    // The extra type comes last, ending in digit 3 or being the plain number 3. It needs a single
    // configuration that yields a type and isn't mono to mono. With two configurations, plain
    // numbers still follow the list index, so mono, sorted first, is 1 and stereo 0.
    const std::vector<SCase> cases = {
        {"stereo, neither", {Configuration(2, 2)}, false, false, {c0000}},
        {"stereo, plain numbers only", {Configuration(2, 2)}, true, false, {0}},
        {"stereo, extra type only", {Configuration(2, 2)}, false, true, {c0000, c0003}},
        {"stereo, both", {Configuration(2, 2)}, true, true, {0, 3}},
        {"6/6, extra type after both modes", {Configuration(6, 6)}, false, true, {c0000, c0001, c0003}},
        {"6/6, both", {Configuration(6, 6)}, true, true, {0, 1, 3}},
        {"instrument, extra type", {Configuration(0, 2)}, false, true, {c0000, c0003}},
        {"mono to mono gets no extra type", {Configuration(1, 1)}, false, true, {c0000}},
        {"two configurations get no extra type", {Configuration(2, 2), Configuration(1, 1)}, false, true,
         {c0010, c0000}},
        {"two configurations, plain numbers", {Configuration(2, 2), Configuration(1, 1)}, true, true, {1, 0}},
        {"no type, no extra type", {Configuration(10, 10, {10}, {10})}, false, true, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CProcessInfo info(static_cast<int>(c.configurations.size()), c.configurations.data(), -1);
        const std::vector<SRTASEffectTypeSpec> specs = DescribeEffectTypes(info, c.plainNumbers, c.extraType);
        std::vector<std::uint32_t> codes;
        for (const SRTASEffectTypeSpec& spec : specs)
            codes.push_back(spec.typeCode);
        EXPECT_EQ(codes, c.codes);
        // The extra type is its configuration's mode 0 type again.
        if (c.extraType && specs.size() > c.configurations.size() && c.configurations.size() == 1)
        {
            // Having more types than configurations shows that the extra type was really added:
            // mono to mono asks for one, stays at a single type and skips these checks.
            EXPECT_EQ(specs.back().configuration, specs.front().configuration);
            EXPECT_EQ(specs.back().inputFormat, specs.front().inputFormat);
            EXPECT_EQ(specs.back().outputFormat, specs.front().outputFormat);
            EXPECT_EQ(specs.back().multipleInputBuses, specs.front().multipleInputBuses);
        }
    }
}

TEST(RTASProcessGroup, NameListAtTheHostsWidths)
{
    struct SCase
    {
        const char* name;
        const char* shortName;
        const char* list;
    };
    // Each line of a list is the name for a smaller width. The last case shrinks from 31
    // characters to 14, 12, 8 and 4, dropping spaces and then inner letters. The channel word goes
    // into the names for mono and dual, but not for stereo.
    for (const SCase& c : std::vector<SCase>{
             {"Chain (Mono)", "Chain (Mono)", "Chain M\nChain\nChain\nChain\nChan"},
             {"Tessellar Chain (Stereo)", "Tessellar", "Tessellar Chain\nTessellar\nTessellar\nTessellr\nTslr"},
             {"Tessellar Multi-Effect Chain Host (Dual)", "Tessellar(Dual)",
              "TessellarMultiEffectChainHostDl\nTessellar Dual\nTessellarDul\nTssllrDl\nTsrD"},
         })
    {
        const Velto::Audio::DSP::CFilterProductInfo info("Tarnwick Audio", c.name, "1.0", nullptr, nullptr,
                                                         Velto::Audio::DSP::kCategoryUnclassified, c.shortName);
        EXPECT_STREQ(BuildNameList(info).GetString(), c.list) << c.name;
    }
}

} // namespace
} // namespace RTASProcessGroupTests

// --- the group as the host loads it --------------------------------------------------------------

#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/TestGroup.h"

CProcessGroupInterface* CreatePlugInGroup()
{
    // Hands over the group that a test left in the slot and empties it, so another call without a
    // new group returns null instead of the same pointer twice.
    CProcessGroupInterface* group = NextTestGroup();
    NextTestGroup() = nullptr;
    return group;
}

namespace RTASProcessGroupTests
{
namespace
{

CDSPProcess* CreateNothing(CEffectType&)
{
    // Enough for a test that only looks at registration and never needs a running process.
    return nullptr;
}

std::string PascalText(const char* pascal)
{
    // The first byte is the length and the text has no terminator. The unsigned cast keeps lengths
    // above 127 from turning negative.
    return std::string(pascal + 1, static_cast<unsigned char>(pascal[0]));
}

TEST(RTASProcessGroup, RegistersIdentityAndTypesWithTheHost)
{
    const std::vector<CIOConfiguration> configurations = {Configuration(2, 2), Configuration(6, 6),
                                                          Configuration(4, 2, {2, 2}, {2})};
    const CProcessInfo info(static_cast<int>(configurations.size()), configurations.data(), -1);
    const Velto::Audio::DSP::CFilterProductInfo product("Tarnwick Audio", "Tessellar Chain (Stereo)", "1.0", nullptr,
                                                        nullptr, 6, "Tessellar");
    ProToolsStandIn::CProToolsHost host;
    auto* group = new CRTASProcessGroup(0x54736C72, 0x74726E77, &CreateNothing, product, info, 1);
    CTestBundleOnDisk bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    // Declared after the host and the bundle, so it is destroyed before either of them.
    CScopedPlugIn plugIn(bundle.Bundle(), group);
    ASSERT_EQ(plugIn.result, 0);
    ASSERT_EQ(group->EnableTypes(3), 0);
    EXPECT_EQ(group->GetVersion(), 1);
    EXPECT_EQ(group->GetManufacturerID(), 0x74726E77u);
    char name[64];
    // The 64 byte buffer has room for the length byte and up to 31 characters.
    ASSERT_EQ(group->GetProductName(name, 31), 0);
    EXPECT_EQ(PascalText(name), "Tessellar Chain");

    struct SType
    {
        const char* code;
        SInt32 input;
        SInt32 output;
        bool sideChain;
    };
    // Offered by channel counts: 2/2 (the side chain wins over the plain stereo one), then 6/6.
    const std::vector<SType> expected = {{"0020", 1, 1, true}, {"0010", 6, 6, false}, {"0011", 7, 7, false}};
    // The codes show the sorting and the replacement together: "0020" is the side chain
    // configuration at index 2, index 0 has disappeared, and index 1 appears twice, once for each
    // mode.
    ASSERT_EQ(group->GetTypes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto* type = dynamic_cast<CEffectTypeRTAS*>(group->GetTypes()[i]);
        ASSERT_NE(type, nullptr);
        OSType id = 0;
        type->GetTypeID(&id);
        EXPECT_EQ(Code(id), expected[i].code);
        EXPECT_EQ(type->GetPlugInCode(), 0x54736C72u);
        // The product was made with category 6, which HostCategoryOf turns into 16.
        EXPECT_EQ(type->GetCategoryValue(), 16);
        EXPECT_EQ(type->GetInputFormat(), expected[i].input);
        EXPECT_EQ(type->GetOutputFormat(), expected[i].output);
        EXPECT_EQ(type->GetSideChainFormat(), 0);
        for (SInt32 capability : {8, 48, 55, 60})
            EXPECT_TRUE(type->HasGestalt(capability)) << capability;
        // This capability follows the second input bus, so "0020" alone has it here, although the
        // side chain format above is 0 for each type.
        EXPECT_EQ(type->HasGestalt(5), expected[i].sideChain);
        EXPECT_FALSE(type->HasGestalt(41));
        // Asking for 8 characters picks the shortened "Tessellr" rather than cutting "Tessellar
        // Chain" at the eighth letter.
        ASSERT_EQ(type->GetTypeName(8, name), 0);
        EXPECT_EQ(PascalText(name), "Tessellr");
    }
}

// A stereo product's filter.
Velto::Audio::DSP::IFilter* CreateStereoFilter()
{
    return new Velto::Audio::Plugin::Test::CTestFilter();
}

TEST(RTASProcessGroup, TheGroupHookSetsEachFlagApart)
{
    struct SCase
    {
        bool plainNumbers;
        bool extraType;
        std::vector<OSType> ids;
    };
    // All four combinations of the two flags, so that one flag leaking into the other shows up.
    // The ids are "0000" and "0003" as digits, or 0 and 3 as plain numbers.
    const std::vector<SCase> cases = {
        {false, false, {0x30303030}},
        {true, false, {0}},
        {false, true, {0x30303030, 0x30303033}},
        {true, true, {0, 3}},
    };
    const std::vector<CIOConfiguration> configurations = {Configuration(2, 2)};
    const CProcessInfo info(1, configurations.data(), -1);
    const Velto::Audio::DSP::CFilterProductInfo product("Tarnwick Audio", "Tessellar Chain", "1.0");
    CTestBundleOnDisk bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.plainNumbers) + " " + std::to_string(c.extraType));
        // Each round gets its own host and group, so no types carry over from the round before.
        ProToolsStandIn::CProToolsHost host;
        SRTASGroupProduct hook;
        hook.productTypeCode = 0x54736C72;
        hook.manufacturerCode = 0x74726E77;
        hook.productInfo = &product;
        hook.createFilter = &CreateStereoFilter;
        hook.plainTypeNumbers = c.plainNumbers;
        hook.extraEffectType = c.extraType;
        // The factory's result is cast to the concrete class, and a group of another kind ends the
        // test at the check below.
        auto* group = dynamic_cast<CRTASProcessGroup*>(CreateRTASProcessGroup(hook));
        ASSERT_NE(group, nullptr);
        CScopedPlugIn plugIn(bundle.Bundle(), group);
        ASSERT_EQ(plugIn.result, 0);
        std::vector<OSType> ids;
        // Ids are gathered in registration order, and the comparison depends on that order.
        for (CProcessType* type : group->GetTypes())
        {
            OSType id = 0;
            type->GetTypeID(&id);
            ids.push_back(id);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

} // namespace
} // namespace RTASProcessGroupTests
