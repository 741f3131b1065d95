/*
 * Saves and restores a hosted plug-in's state and steps through its presets, with fixture modules
 * standing in for real plug-ins. A test changes a parameter, the bypass or a fixture setting
 * through the adapter or its processor, then reads the result from two sides: the controller's
 * normalized values and the log the module keeps of the calls it received. Edits reach the
 * component only with the next processed block, so tests that follow a value that far call Init
 * and then Process before they read the logged points.
 */
#include "VST3HostTestSupport.h"

#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace VST3HostTest;
using Velto::Serialization::CMemDataObject;

// A memory data object read as an incremental stream: missing keys mean "unchanged".
class CIncrementalStream : public CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

// The controller's value is normalized, 0 to 1, while the processor's parameter is plain, 0 to 2:
// a plain 1.5 reads 0.75 here.
double GainOf(const SLoaded& loaded)
{
    return loaded.adapter->GetController()->getParamNormalized(kFixtureGainId);
}

TEST(VST3PluginAdapter, StateRoundTripsThroughXmlIntoAnotherInstance)
{
    // Declared before the plug-in so that its processor picks up this provider when it is made,
    // and so that the provider outlives the processor, which may still remove its timers while it
    // is destroyed.
    CManualTimers timers;
    SLoaded source("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(source);
    source.Processor().Init(48000.0, MakeSetup(64));
    // Set and saved at once: the saved component state still holds the edit.
    source.Processor().GetParams().GetAt(0).SetValue(1.5); // Gain, plain 0..2
    Velto::Serialization::CXmlDataObject xml("State");
    ASSERT_TRUE(source.adapter->SerializeTo(xml));
    std::int32_t version = 0;
    EXPECT_TRUE(xml.ReadInt("version", version));
    EXPECT_EQ(version, 1);
    EXPECT_TRUE(xml.HasValue("chunk"));
    EXPECT_TRUE(xml.HasValue("controllerChunk"));
    char* text = nullptr;
    ASSERT_TRUE(xml.SaveToString(text));
    const std::string saved = text;
    delete[] text;
    source.adapter.reset();

    // Making the second probe resets the log, so the call counts below belong to the target alone.
    SLoaded target("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(target);
    target.Processor().Init(48000.0, MakeSetup(64));
    Velto::Serialization::CXmlDataObject read("State");
    ASSERT_TRUE(read.Parse(saved.c_str(), saved.size()));
    EXPECT_TRUE(target.adapter->DeSerializeFrom(read));
    EXPECT_EQ(target.Log().componentSetStateCalls, 1);
    EXPECT_EQ(target.Log().controllerSetStateCalls, 1);
    EXPECT_DOUBLE_EQ(GainOf(target), 0.75);
    EXPECT_DOUBLE_EQ(target.Processor().GetParams().GetAt(0).GetValue(), 1.5);

    // The component has the state's values already: nothing is sent back, and a later edit to the
    // value the host sent before the restore still reaches it.
    CBlock block(2, 2, 32);
    target.Processor().Process(block.data);
    // A point here would mean that the restored value was queued as if it were a host edit.
    EXPECT_EQ(target.Log().pointCount, 0);
    target.Processor().GetParams().GetAt(0).SetValue(1.0);
    target.Processor().Process(block.data);
    ASSERT_EQ(target.Log().pointCount, 1);
    // Plain 1.0 of the range 0 to 2 arrives as 0.5.
    EXPECT_DOUBLE_EQ(target.Log().points[0].value, 0.5);
    EXPECT_DOUBLE_EQ(target.Log().gain, 0.5);
}

TEST(VST3PluginAdapter, FailedComponentStateIsReportedAndNotWritten)
{
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.probe.Settings().componentGetStateFails = true;
    CMemDataObject state;
    // A failing part makes the whole save report false but does not stop the rest: the version and
    // the controller's block are still written, and the failed part leaves no key at all.
    EXPECT_FALSE(loaded.adapter->SerializeTo(state));
    EXPECT_FALSE(state.HasValue("chunk"));
    EXPECT_TRUE(state.HasValue("version"));
    EXPECT_TRUE(state.HasValue("controllerChunk"));
}

TEST(VST3PluginAdapter, PartialRecordsChangeOnlyWhatTheyHold)
{
    SLoaded loaded("VST3FixtureSingle", kSingleCid);
    ASSERT_TRUE(loaded);
    CMemDataObject full;
    // Taken before the bypass is switched on, so this record holds it as off; the last restore
    // below shows that by ending with bypass off.
    ASSERT_TRUE(loaded.adapter->SerializeTo(full));

    // A snapshot without "bypassed": bypass unchanged, success.
    loaded.Processor().SetBypass(true);
    CIncrementalStream snapshot;
    snapshot.WriteInt("version", 1);
    // Success rests on IsIncremental: the same missing key makes an ordinary record fail below.
    EXPECT_TRUE(loaded.adapter->DeSerializeFrom(snapshot));
    EXPECT_TRUE(loaded.Processor().IsBypassed());

    // A complete record without "bypassed" is not whole.
    CMemDataObject missing(full);
    missing.RemoveValue("bypassed");
    EXPECT_FALSE(loaded.adapter->DeSerializeFrom(missing));

    // "chunk" without a controller block still reaches the controller.
    CMemDataObject chunkOnly(full);
    chunkOnly.RemoveValue("controllerChunk");
    // Compared as a difference, because loading and the restore just above may already have added
    // calls.
    const int before = loaded.Log().controllerSetComponentStateCalls;
    EXPECT_TRUE(loaded.adapter->DeSerializeFrom(chunkOnly));
    EXPECT_EQ(loaded.Log().controllerSetComponentStateCalls, before + 1);
    EXPECT_FALSE(loaded.Processor().IsBypassed());
}

TEST(VST3PluginAdapter, PresetsComeFromTheRootUnitsProgramList)
{
    struct Case
    {
        const char* name;
        int programCount;
        int programParamUnit;
        int rootProgramList;
        std::vector<double> values;
    };
    // Values are spread evenly over 0 to 1: program p of n gets p / (n - 1), so five programs step
    // by 0.25, and a single one gets 0.0 without a division by zero. The parameter must sit in
    // unit 0, the root unit, and that unit must name a list; -1 is VST 3's "no program list".
    // Failing either leaves no presets.
    const Case cases[] = {
        {"one program", 1, 0, kFixtureProgramListId, {0.0}},
        {"five programs", 5, 0, kFixtureProgramListId, {0.0, 0.25, 0.5, 0.75, 1.0}},
        {"program parameter outside the root unit", 5, 1, kFixtureProgramListId, {}},
        {"root unit without a list", 5, 0, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The settings have to be in place before the adapter exists. SLoaded makes its adapter in
        // the constructor, so the probe and the adapter are made separately here.
        CProbe settings("VST3FixtureEffect");
        settings.Settings().programCount = c.programCount;
        settings.Settings().programParamUnit = c.programParamUnit;
        settings.Settings().rootProgramList = c.rootProgramList;
        std::unique_ptr<CVST3PluginAdapter> adapter(Velto::Audio::VST3Host::CreateVST3PluginAdapter(
            ModulePath("VST3FixtureEffect").c_str(), kEffectCid));
        ASSERT_NE(adapter, nullptr);
        auto& presets = adapter->GetPresets();
        ASSERT_EQ(presets.GetCount(), static_cast<int>(c.values.size()));
        for (int p = 0; p < presets.GetCount(); ++p)
        {
            // The cast is to a reference, so a preset of another type throws and fails the test.
            const auto& preset = dynamic_cast<const Velto::Audio::VST3Host::CVST3Preset&>(presets.GetAt(p));
            EXPECT_DOUBLE_EQ(preset.GetValue(), c.values[static_cast<std::size_t>(p)]);
            EXPECT_EQ(std::string(preset.GetName()), "Program " + std::to_string(p + 1));
        }
    }
}

TEST(VST3PluginAdapter, LoadingAPresetMovesTheProgramParameterForTheComponent)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    loaded.Processor().Init(48000.0, MakeSetup(64));
    ASSERT_EQ(loaded.adapter->GetPresets().GetCount(), 5);
    // Index 2 of five programs is 2 / 4 = 0.5. The controller has the value at once; the component
    // gets it as a single parameter point in the next block.
    EXPECT_TRUE(loaded.adapter->GetPresets().GetAt(2).Load());
    EXPECT_DOUBLE_EQ(loaded.adapter->GetController()->getParamNormalized(kFixtureProgramId), 0.5);
    CBlock block(2, 2, 32);
    loaded.Processor().Process(block.data);
    ASSERT_EQ(loaded.Log().pointCount, 1);
    EXPECT_EQ(loaded.Log().points[0].id, kFixtureProgramId);
    EXPECT_DOUBLE_EQ(loaded.Log().points[0].value, 0.5);
}

} // namespace
