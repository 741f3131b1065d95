/*
 * Loads fixture modules through the plug-in loader and checks what it reads from their factories,
 * how it pairs a component with its controller, and what it gives back afterwards. The evidence
 * comes from a probe that opens the same module and reads its live object count and its log of
 * initialize, connect, entry and exit calls. The probe holds the module itself, so these can still
 * be read after the adapter is gone. The tests of unloading therefore reset the adapter, or let it
 * go out of scope, first and look at the counts afterwards.
 */
#include "VST3HostTestSupport.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using namespace VST3HostTest;
using Velto::Audio::VST3Host::CreateVST3PluginAdapter;
using Velto::Audio::VST3Host::GetVST3CategoryCode;
using Velto::Audio::VST3Host::GetVST3ModuleUses;
using Velto::Audio::VST3Host::ListVST3AudioModuleClasses;

// Position matters, not just the words: "Fx|Delay|Stereo" gives 6, but "Stereo|Fx|Delay" gives 14,
// the same as an empty or null text. A bare "Fx" gives 2.
TEST(VST3PluginLoader, CategoriesComeFromTheStartOfTheSubCategories)
{
    struct Case
    {
        const char* text;
        int category;
    };
    const Case cases[] = {
        {"Fx|Analyzer", 0},
        {"Fx|Dynamics|Stereo", 1},
        {"Fx|Filter", 4},
        {"Fx|Distortion", 5},
        {"Fx|Delay|Stereo", 6},
        {"Fx|Reverb", 7},
        {"Fx|Modulation", 8},
        {"Instrument|Synth", 10},
        {"Fx|Generator", 11},
        {"Fx|EQ", 2},
        {"Fx", 2},
        {"Stereo|Fx|Delay", 14},
        {"", 14},
        {nullptr, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetVST3CategoryCode(c.text), c.category) << (c.text != nullptr ? c.text : "null");
    EXPECT_STREQ(Velto::Audio::VST3Host::GetSystemVST3Folder(), "/Library/Audio/Plug-Ins/VST3");
    EXPECT_STREQ(Velto::Audio::VST3Host::GetVST3BundleExtension(), "vst3");
}

TEST(VST3PluginLoader, ListsTheAudioClassesOfAModuleInFactoryOrder)
{
    const auto two = ListVST3AudioModuleClasses(ModulePath("VST3FixtureTwoClasses").c_str());
    // The module also has a controller class, which is no audio class and must not be counted.
    ASSERT_EQ(two.GetCount(), 2);
    EXPECT_EQ(two[0].classId, kAlphaCid);
    EXPECT_STREQ(two[0].name.GetString(), "Fixture Alpha");
    EXPECT_EQ(two[1].classId, kBetaCid);
    EXPECT_STREQ(two[1].name.GetString(), "Fixture Beta");

    const auto effect = ListVST3AudioModuleClasses(ModulePath("VST3FixtureEffect").c_str());
    ASSERT_EQ(effect.GetCount(), 1);
    EXPECT_EQ(effect[0].classId, kEffectCid);

    // A path that cannot be loaded, or none at all, gives an empty list rather than an error.
    EXPECT_EQ(ListVST3AudioModuleClasses("/no/such/Module.vst3").GetCount(), 0);
    EXPECT_EQ(ListVST3AudioModuleClasses(nullptr).GetCount(), 0);
}

TEST(VST3PluginLoader, ProductInformationFromTheFactory)
{
    struct Case
    {
        const char* module;
        Steinberg::FUID cid;
        const char* name;
        const char* vendor;
        int category;
    };
    // Without IPluginFactory2 there are no subcategories to read, which gives 13; that differs
    // from the 14 of a subcategory text that matches nothing.
    const Case cases[] = {
        {"VST3FixtureEffect", kEffectCid, "Fixture Effect", "Tessellar Fixtures", 6},
        {"VST3FixtureInstrument", kInstrumentCid, "Fixture Instrument", "Tessellar Fixtures", 10},
        // No IPluginFactory2: the name from getClassInfo, the vendor from the factory, category 13.
        {"VST3FixtureTwoClasses", kBetaCid, "Fixture Beta", "Tessellar Fixtures", 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        SLoaded loaded(c.module, c.cid);
        ASSERT_TRUE(loaded);
        const auto* info = loaded.adapter->GetProductInfo();
        EXPECT_STREQ(info->GetName(), c.name);
        EXPECT_STREQ(info->GetVendor(), c.vendor);
        EXPECT_STREQ(info->GetCopyright(), c.vendor);
        EXPECT_EQ(info->GetCategory(), c.category);
    }
}

TEST(VST3PluginLoader, FailuresGiveNoAdapterAndLeaveNothingAlive)
{
    // Made first, so the module stays loaded and its counters keep their values between the
    // failing attempts.
    CProbe probe("VST3FixtureEffect");
    ASSERT_TRUE(probe);
    EXPECT_EQ(CreateVST3PluginAdapter("/no/such/Module.vst3", kEffectCid), nullptr);
    // Each failure keeps the loader's reason.
    Velto::Core::CCharString why;
    EXPECT_EQ(CreateVST3PluginAdapter("/no/such/Module.vst3", kEffectCid, why), nullptr);
    EXPECT_STREQ(why.GetString(), "no such file");
    EXPECT_EQ(CreateVST3PluginAdapter(ModulePath("VST3FixtureEffect").c_str(), kSingleCid, why), nullptr);
    EXPECT_STREQ(why.GetString(), "the factory made no component of that class");
    // A class the module does not have, and a controller class that is no component.
    EXPECT_EQ(CreateVST3PluginAdapter(ModulePath("VST3FixtureEffect").c_str(), kSingleCid), nullptr);
    // This class does exist in the factory, so the failure comes from asking it for a component,
    // not from an unknown id.
    EXPECT_EQ(CreateVST3PluginAdapter(ModulePath("VST3FixtureTwoClasses").c_str(), kTwoControllerCid),
              nullptr);
    // Objects made on the way to a failure must be released, and the failed attempt must give back
    // its use of the module.
    EXPECT_EQ(probe.LiveObjects(), 0);
    EXPECT_EQ(GetVST3ModuleUses(probe.Bundle()), 0);

    // A refusing entry: nothing is created, and the module is not left entered.
    EXPECT_EQ(probe.Log().moduleEntryCalls, probe.Log().moduleExitCalls);
    // The wrong-class attempts above entered the module and left it again, so the refusal is
    // measured from the count reached by now.
    const int exits = probe.Log().moduleExitCalls;
    probe.Settings().moduleEntryResult = false;
    EXPECT_EQ(CreateVST3PluginAdapter(ModulePath("VST3FixtureEffect").c_str(), kEffectCid), nullptr);
    EXPECT_EQ(CreateVST3PluginAdapter(ModulePath("VST3FixtureEffect").c_str(), kEffectCid, why), nullptr);
    EXPECT_STREQ(why.GetString(), "the module's entry refused");
    EXPECT_EQ(ListVST3AudioModuleClasses(ModulePath("VST3FixtureEffect").c_str()).GetCount(), 0);
    // Covers the whole test: neither an unknown class nor a refused entry gets as far as
    // initializing an object.
    EXPECT_EQ(probe.Log().initializeCalls, 0);
    // A refused entry was never entered, so it must not be paired with an exit call.
    EXPECT_EQ(probe.Log().moduleExitCalls, exits);
    EXPECT_EQ(GetVST3ModuleUses(probe.Bundle()), 0);
}

TEST(VST3PluginLoader, ModuleEntryAndExitStayBalancedAcrossAdaptersAndScans)
{
    CProbe probe("VST3FixtureEffect");
    ASSERT_TRUE(probe);
    const std::string path = ModulePath("VST3FixtureEffect");
    {
        // The module's entry runs for the first user only and its exit after the last. Two
        // adapters and a scan share one entry; the scan gives its use back, which leaves 2, and
        // resetting the first adapter leaves the second still holding the module, so no exit yet.
        std::unique_ptr<CVST3PluginAdapter> first(CreateVST3PluginAdapter(path.c_str(), kEffectCid));
        std::unique_ptr<CVST3PluginAdapter> second(CreateVST3PluginAdapter(path.c_str(), kEffectCid));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ListVST3AudioModuleClasses(path.c_str()).GetCount(), 1);
        EXPECT_EQ(probe.Log().moduleEntryCalls, 1);
        EXPECT_TRUE(probe.Log().moduleEntryHandleValid);
        EXPECT_EQ(GetVST3ModuleUses(probe.Bundle()), 2);
        first.reset();
        EXPECT_EQ(probe.Log().moduleExitCalls, 0);
    }
    EXPECT_EQ(probe.Log().moduleExitCalls, 1);
    EXPECT_EQ(GetVST3ModuleUses(probe.Bundle()), 0);
    // A scan alone enters and leaves.
    EXPECT_EQ(ListVST3AudioModuleClasses(path.c_str()).GetCount(), 1);
    // The log was not reset in between, so the second entry and exit add to the first pair.
    EXPECT_EQ(probe.Log().moduleEntryCalls, 2);
    EXPECT_EQ(probe.Log().moduleExitCalls, 2);
}

// Every object a module made is released once the adapter is gone, for every kind of plug-in.
TEST(VST3PluginLoader, ReferenceCountsReturnToZeroAfterUnload)
{
    struct Case
    {
        const char* module;
        Steinberg::FUID cid;
    };
    const Case cases[] = {
        {"VST3FixtureEffect", kEffectCid},         {"VST3FixtureSingle", kSingleCid},
        {"VST3FixtureInstrument", kInstrumentCid}, {"VST3FixtureLatent", kLatentCid},
        {"VST3FixtureMultiBus", kMultiBusCid},     {"VST3FixtureTwoClasses", kAlphaCid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        // Has to exist before the processor is made and outlive it, so that the count at the end
        // shows whether each timer was removed.
        CManualTimers timers;
        SLoaded loaded(c.module, c.cid);
        ASSERT_TRUE(loaded);
        EXPECT_GT(loaded.probe.LiveObjects(), 0);
        loaded.Processor().Init(48000.0, MakeSetup(256));
        // 300 frames against a set-up of 256, so the release check also covers a block larger than
        // announced.
        CBlock block(2, 2, 300);
        loaded.Processor().Process(block.data);
        Velto::Serialization::CMemDataObject state;
        // The results are not checked, since some of these plug-ins may lack a part of the state;
        // here only the objects these calls create and release matter.
        loaded.adapter->SerializeTo(state);
        loaded.adapter->DeSerializeFrom(state);
        for (int p = 0; p < loaded.adapter->GetPresets().GetCount(); ++p)
            loaded.adapter->GetPresets().GetAt(p).Load();
        // Only the adapter goes; the probe inside loaded stays and keeps the log readable for the
        // checks below.
        loaded.adapter.reset();
        EXPECT_EQ(loaded.probe.LiveObjects(), 0);
        EXPECT_EQ(loaded.Log().initializeCalls, loaded.Log().terminateCalls);
        EXPECT_EQ(loaded.Log().connectCalls, loaded.Log().disconnectCalls);
        EXPECT_EQ(timers.Count(), 0);
    }
}

// The controller is the component itself or the class it names; never another controller class
// of the module, and a single object is initialised and terminated once.
TEST(VST3PluginLoader, ControllerComesFromTheComponentOnly)
{
    struct Case
    {
        const char* module;
        Steinberg::FUID cid;
        bool single;
        int initializeCalls;
        int connectCalls;
    };
    // Two separate parts are initialized once each and connected in both directions, hence 2 and
    // 2. A single object is initialized once and has nothing to connect to. The multi-bus fixture
    // is neither: it has no controller, so it counts one initialize and no connection, and
    // IsSingleObject is false.
    const Case cases[] = {
        {"VST3FixtureEffect", kEffectCid, false, 2, 2},
        {"VST3FixtureSingle", kSingleCid, true, 1, 0},
        // "Fixture Controller" of this module is not Alpha's: Alpha is its own controller.
        {"VST3FixtureTwoClasses", kAlphaCid, true, 1, 0},
        {"VST3FixtureMultiBus", kMultiBusCid, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        SLoaded loaded(c.module, c.cid);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded.adapter->IsSingleObject(), c.single);
        EXPECT_EQ(loaded.Log().initializeCalls, c.initializeCalls);
        EXPECT_EQ(loaded.Log().connectCalls, c.connectCalls);
        EXPECT_TRUE(loaded.Log().hostNameRead);
        EXPECT_EQ(std::u16string(loaded.Log().hostName), u"Tarnwick's VST3 Host");
        const bool hasController = std::strcmp(c.module, "VST3FixtureMultiBus") != 0;
        EXPECT_EQ(loaded.adapter->GetController() != nullptr, hasController);
        loaded.adapter.reset();
        // One terminate for each initialize: a single object seen as both component and controller
        // must not be terminated twice.
        EXPECT_EQ(loaded.Log().terminateCalls, c.initializeCalls);
    }
}

// Nothing here calls Init or restores a state, so the connection, the handler, the knob mode and
// the one hand-over of the component's state to the controller all come from loading.
TEST(VST3PluginLoader, SeparatePartsAreConnectedAndShareTheState)
{
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    // The component's greeting went through a message the host made.
    EXPECT_EQ(loaded.Log().helloReceived, 1);
    EXPECT_EQ(loaded.Log().messageCreateFailures, 0);
    EXPECT_EQ(loaded.Log().controllerSetComponentStateCalls, 1);
    EXPECT_EQ(loaded.Log().setComponentHandlerCalls, 1);
    EXPECT_EQ(loaded.Log().setKnobModeCalls, 1);
    EXPECT_EQ(loaded.Log().lastKnobMode, Steinberg::Vst::kLinearMode);
    // The controller's view is wrapped as the editor, which became its frame.
    EXPECT_NE(loaded.adapter->GetEditor(), nullptr);
    EXPECT_EQ(loaded.Log().viewsCreated, 1);
    EXPECT_TRUE(loaded.Log().viewFrameSet);
}

} // namespace
