/*
 * Pins the constants a plug-in binary must agree on with the host: interface identifiers, exported
 * function names and speaker arrangement bits. A mismatch in any of them would not show at compile
 * time, so the tests compare them with literal values and with each other.
 */
#include "platform/vst3/VST3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// The root identifier reads the same in both byte orders, because its first eight bytes hold only
// zeros and a C0 follows. The component's identifier settles it: in COM order its first word would
// be reversed, with 0x31 at index 0 and 0xE8 at index 3.
TEST(InterfaceIdTest, RootIdentifierInNonComByteOrder)
{
    const unsigned char expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(FUnknown::iid.data, expected, 16), 0);
    // The first word of a non-root identifier reads in order too.
    EXPECT_EQ(static_cast<unsigned char>(IComponent::iid.data[0]), 0xE8);
    EXPECT_EQ(static_cast<unsigned char>(IComponent::iid.data[3]), 0x31);
}

TEST(InterfaceIdTest, EveryInterfaceHasItsOwnIdentifier)
{
    const FUID ids[] = {FUnknown::iid,          IPluginBase::iid,        IPluginFactory::iid,  IPluginFactory2::iid,
                        IBStream::iid,          IComponent::iid,         IAudioProcessor::iid, IEditController::iid,
                        IEditController2::iid,  IComponentHandler::iid,  IComponentHandler2::iid,
                        IConnectionPoint::iid,  IMessage::iid,           IAttributeList::iid,  IHostApplication::iid,
                        IUnitInfo::iid,         IUnitHandler::iid,       IMidiMapping::iid,    IEventList::iid,
                        IParameterChanges::iid, IParamValueQueue::iid,   IPlugView::iid,       IPlugFrame::iid};
    // The insert reports false for a text already present, so two interfaces sharing an identifier
    // fail with that identifier printed.
    std::set<std::string> seen;
    for (const FUID& id : ids)
    {
        char text[FUID::kStringSize];
        id.toString(text);
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
}

TEST(InterfaceIdTest, ModuleNamesForThisPlatform)
{
    EXPECT_STREQ(kGetPluginFactoryName, "GetPluginFactory");
    EXPECT_STREQ(kModuleEntryName, "ModuleEntry");
    EXPECT_STREQ(kModuleExitName, "ModuleExit");
    EXPECT_STREQ(kModuleExtension, "vst3");
    EXPECT_EQ(SpeakerArr::getChannelCount(SpeakerArr::k71Cine), 8);
    EXPECT_EQ(SpeakerArr::getChannelCount(SpeakerArr::kMono), 1);
    // The channel count is the number of set bits, so 64 set bits give 64 channels.
    EXPECT_EQ(SpeakerArr::getChannelCount(~0ull), 64);
}

} // namespace
