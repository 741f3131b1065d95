/*
 * Checks how the plug-in's core writes its state and reads it back: the exact document, round
 * trips, older versions, missing fields, refused documents, and what blocks and the filter's
 * upkeep see during a read. The usual path is to build the plug-in, change values, save them with
 * Write, change them again, load with Read and compare. Parameters are restored from the old
 * versions tested here too, whereas objects such as input strings are read from version 3 on and
 * otherwise return to their defaults. Host parameter 0 is the bypass, which shifts the filter's
 * parameters up by one.
 */
#include "AudioPluginTestSupport.h"
#include "TestProperty.h"

#include "audio/dsp/FilterUpkeep.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Velto::Audio::Plugin::Test
{
namespace
{

using Serialization::CMemDataObject;
using Serialization::CXmlDataObject;

struct AudioPluginInternalsState : testing::Test
{
    // Core and plug-in are built from the same parameters, so the serializeState option is set
    // once, before either of them is constructed.
    void Make(const CTestFilterConfig& config, bool serializeState = true)
    {
        filter = new CTestFilter(config);
        CPluginInternalsParams params = MakeParams(filter);
        params.options.serializeState = serializeState;
        auto* core = new CAudioPluginInternalsBase(params, settings);
        plugin = std::make_unique<CAudioPluginFromCore>("test", params, core);
    }
    CAudioPluginInternalsBase& Core() { return plugin->GetCore(); }
    CAudioPluginFromCore::CAudioProcessor& Processor() { return plugin->GetProcessor(); }

    // Returns the saved state as text, so that two states can be compared as strings. It uses
    // EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    std::string Write()
    {
        CXmlDataObject xml("Preset");
        EXPECT_TRUE(Core().SerializePresetState(xml));
        char* text = nullptr;
        EXPECT_TRUE(xml.SaveToString(text));
        // Copied before the array is freed. A null text becomes an empty string, as a std::string
        // must not be built from null.
        std::string result = text != nullptr ? text : "";
        delete[] text;
        return result;
    }
    // Text that does not parse fails the test, while the core's own answer is returned, so that a
    // test can also expect a refusal.
    bool Read(const std::string& text)
    {
        CXmlDataObject xml("Preset");
        EXPECT_TRUE(xml.Parse(text.c_str(), text.size()));
        return Core().DeSerializePresetState(xml);
    }
    std::string Name()
    {
        // The core hands over a new array; the string returned is built from it before the
        // unique_ptr frees it.
        std::unique_ptr<char[]> name(Core().GetCurrentPresetName());
        return name.get();
    }

    CTestStaticSettings settings;
    CTestFilter* filter = nullptr;
    std::unique_ptr<CAudioPluginFromCore> plugin;
};

TEST_F(AudioPluginInternalsState, KnownFilterWritesTheReferenceDocument)
{
    Make(CTestFilterConfig());
    Processor().SetParameterValue(1, 0.5);
    // Compared character by character, so a change in the order of attributes, in the number
    // format or in the empty elements fails here. The count of 2 is the bypass, p0, and the
    // filter's one parameter, p1.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Preset version=\"4\" progName=\"Default Settings\" MIDIInputDefault=\"1\" MIDIOutputDefault=\"1\">"
        "<inputParams count=\"2\" p0=\"0\" p1=\"0.5\"/><inputStrings/><inputCurves/><inputSurfaces/>"
        "<inputCustomProperties/><model/></Preset>";
    EXPECT_EQ(Write(), expected);
}

TEST_F(AudioPluginInternalsState, StateRoundTripsThroughTheChunk)
{
    CTestFilterConfig config;
    config.params = 3;
    config.inputStrings = 2;
    Make(config);
    Processor().SetParameterValue(1, 0.25);
    Processor().SetParameterValue(3, 0.75);
    Core().GetInputStrings().GetFactory(1).SetValue("hello");
    Core().GetMIDIInputDefault().SetValue(false);
    Core().GetMIDIController().GetInputCCSettings().GetAt(2).SetNumber(42);
    const std::string saved = Write();

    // Everything checked below is moved away from its saved value first; otherwise a read that did
    // nothing would pass.
    Processor().SetParameterValue(1, 0.0);
    Processor().SetParameterValue(3, 0.0);
    Core().GetInputStrings().GetFactory(1).SetValue("changed");
    Core().GetMIDIController().GetInputCCSettings().GetAt(2).SetNumber(1);
    ASSERT_TRUE(Read(saved));

    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(3).GetValue(), 0.75);
    std::unique_ptr<char[]> text(Core().GetInputStrings().GetFactory(1).CreateValue());
    EXPECT_STREQ(text.get(), "hello");
    EXPECT_EQ(Core().GetMIDIController().GetInputCCSettings().GetAt(2).GetNumber(), 42);
    // Saving again and comparing the whole text also covers the fields that are not checked one by
    // one.
    EXPECT_EQ(Write(), saved);
}

// A state whose document nested deeper than can be read is read without what lay too deep, and
// the hosting log names the place.
TEST_F(AudioPluginInternalsState, AStateNestedTooDeepIsReadAndThePlaceIsNamed)
{
    CTestFilterConfig config;
    config.params = 3;
    Make(config);
    std::string deep;
    // Builds d0 to d99, one inside the other; the second loop closes them in reverse order, which
    // keeps the document well formed.
    for (int i = 0; i < 100; ++i)
        deep += "<d" + std::to_string(i) + ">";
    for (int i = 99; i >= 0; --i)
        deep += "</d" + std::to_string(i) + ">";
    const std::string text = "<Preset version=\"4\" progName=\"Deep\"><inputParams count=\"4\" p2=\"0.5\"/>"
                             "<model><kept>" + deep + "</kept></model></Preset>";
    CoreUtilities::CMemMessageLog log;
    // The log is a local, so the previous one returns straight after the read, before an ASSERT
    // can leave the test.
    Core::IMessageLog* previous = SetHostingMessageLog(&log);
    const bool read = Read(text);
    SetHostingMessageLog(previous);
    EXPECT_TRUE(read);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(2).GetValue(), 0.5);
    EXPECT_EQ(Name(), "Deep");
    ASSERT_EQ(log.GetEntryCount(), 1);
    // Preset, model and kept are levels 1 to 3, so element d(i) is at level i + 4. That puts d94
    // at level 98, the last one read, and d95 is the first left out.
    EXPECT_STREQ(log.GetEntry(0)->GetText(), "the state's <Preset><model><kept>...<d94> holds elements nested deeper "
                                             "than 98 levels: they are left out, and the rest is read");
}

TEST_F(AudioPluginInternalsState, VersionTwoKeepsParametersAndResetsObjects)
{
    CTestFilterConfig config;
    config.inputStrings = 1;
    Make(config);
    // An edited value tells a reset from a string left untouched: after the read it must be
    // "default0", neither "edited" nor the document's "ignored".
    Core().GetInputStrings().GetFactory(0).SetValue("edited");
    ASSERT_TRUE(Read("<Preset version=\"2\" progName=\"Old\"><inputParams count=\"2\" p0=\"0\" p1=\"0.5\"/>"
                     "<inputStrings count=\"1\" s0=\"ignored\"/></Preset>"));
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.5);
    std::unique_ptr<char[]> text(Core().GetInputStrings().GetFactory(0).CreateValue());
    EXPECT_STREQ(text.get(), "default0");
    EXPECT_EQ(Name(), "Old");
}

TEST_F(AudioPluginInternalsState, MissingFieldsTakeDefaultsOnAFullStream)
{
    CTestFilterConfig config;
    config.params = 4; // five host parameters with Bypass
    config.paramDefault = 0.1;
    Make(config);
    // The values start at 0.9, so a parameter that kept its old value can be told from one that
    // took its default of 0.1.
    for (int i = 1; i < 5; ++i)
        Processor().SetParameterValue(i, 0.9);
    // The count of 3 covers p0 to p2. Parameters 3 and 4 are not in the document and take their
    // defaults.
    ASSERT_TRUE(Read("<Preset version=\"4\"><inputParams count=\"3\" p0=\"1\" p1=\"0.2\" p2=\"0.3\"/></Preset>"));
    EXPECT_DOUBLE_EQ(Processor().GetParameter(0).GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(2).GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(3).GetValue(), 0.1);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(4).GetValue(), 0.1);
    // Without "progName" the preset is "Default".
    EXPECT_EQ(Name(), "Default");
}

TEST_F(AudioPluginInternalsState, DocumentsOfAnotherKindChangeNothing)
{
    Make(CTestFilterConfig());
    Processor().SetParameterValue(1, 0.6);
    const std::string before = Write();
    // The version and the fields are those of a preset, and the name of the root element is what
    // sets the document apart. If its p1 of 0.1 were applied, it would replace the 0.6 and show in
    // the comparison.
    const char* foreign[] = {
        "<GlobalSettings version=\"4\" progName=\"X\"><inputParams count=\"2\" p1=\"0.1\"/></GlobalSettings>",
    };
    for (const char* document : foreign)
    {
        SCOPED_TRACE(document);
        EXPECT_FALSE(Read(document));
        EXPECT_EQ(Write(), before);
    }
}

// A preset name holding a control character restores, and the state then saves whole.
TEST_F(AudioPluginInternalsState, WhatRestoresSaves)
{
    Make(CTestFilterConfig());
    ASSERT_TRUE(Read("<Preset version=\"4\" progName=\"Tab\x01Name\"/>"));
    // The three bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. It takes the place
    // of the control character 0x01, which XML 1.0 does not allow in a document.
    EXPECT_EQ(Name(), "Tab\xEF\xBF\xBDName");
    const std::string saved = Write(); // fails the test when the state does not save whole
    EXPECT_NE(saved.find("progName=\"Tab\xEF\xBF\xBDName\""), std::string::npos) << saved;
}

// States saved before the version key existed still load, as version 0.
TEST_F(AudioPluginInternalsState, StatesWithoutVersionReadAsVersionZero)
{
    CTestFilterConfig config;
    config.inputStrings = 1;
    Make(config);
    Core().GetInputStrings().GetFactory(0).SetValue("edited");
    Processor().SetParameterValue(1, 0.6);
    ASSERT_TRUE(Read("<Preset progName=\"Before versions\"><inputParams count=\"2\" p0=\"0\" p1=\"0.25\"/>"
                     "<inputStrings count=\"1\" s0=\"ignored\"/></Preset>"));
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.25);
    EXPECT_EQ(Name(), "Before versions");
    std::unique_ptr<char[]> text(Core().GetInputStrings().GetFactory(0).CreateValue());
    EXPECT_STREQ(text.get(), "default0") << "objects are read from version 3 on";
}

TEST_F(AudioPluginInternalsState, WithoutSerializeStateTheChunkIsEmptyAndStandsForTheDefaults)
{
    Make(CTestFilterConfig(), false);
    Processor().SetParameterValue(1, 0.6);
    const std::string chunk = Write();
    EXPECT_EQ(chunk, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset/>");
    // The chunk names no parameter, yet reading it succeeds and takes parameter 1 from 0.6 back to
    // its default of 0.
    EXPECT_TRUE(Read(chunk));
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.0);
}

TEST_F(AudioPluginInternalsState, UndoSnapshotsCarryThePresetFilePath)
{
    Make(CTestFilterConfig());
    Containers::CNamedAttributes undo;
    // This attribute on a data object tells the core that it is dealing with an undo snapshot. The
    // chunk below is created without it and so gets no file path.
    undo.SetValue("ApplicativeContext", "Undo");
    CMemDataObject chunk;
    ASSERT_TRUE(Core().SerializeTo(chunk));
    EXPECT_FALSE(chunk.HasValue("currentPresetFilePath"));

    // Written by hand with little more than the path, which gives the core a path to carry before
    // it writes a snapshot of its own.
    CMemDataObject snapshot(&undo);
    snapshot.WriteInt("version", 4);
    snapshot.WriteString("currentPresetFilePath", "/presets/a.preset");
    ASSERT_TRUE(Core().DeSerializeFrom(snapshot));
    std::unique_ptr<char[]> path(Core().GetCurrentPresetFilePath());
    EXPECT_STREQ(path.get(), "/presets/a.preset");

    CMemDataObject written(&undo);
    ASSERT_TRUE(Core().SerializeTo(written));
    EXPECT_TRUE(written.HasValue("currentPresetFilePath"));

    // A chunk or a preset empties it.
    ASSERT_TRUE(Core().DeSerializeFrom(chunk));
    path.reset(Core().GetCurrentPresetFilePath());
    EXPECT_STREQ(path.get(), "");
}

TEST_F(AudioPluginInternalsState, InternalDSPStateIsSavedUnderTheCoreLock)
{
    CTestFilterConfig config;
    config.internalState = true;
    Make(config);
    // A filter with internal DSP state makes the core use its lock.
    EXPECT_TRUE(Core().UsesCoreLock());
    filter->GetState().value = 17;
    const std::string saved = Write();
    EXPECT_NE(saved.find("<internalDSPState value=\"17\"/>"), std::string::npos);
    // Cleared so that the 17 expected afterwards can come from nowhere but the document.
    filter->GetState().value = 0;
    ASSERT_TRUE(Read(saved));
    EXPECT_EQ(filter->GetState().value.load(), 17);
}

// A block that comes while a state is read (the host's audio thread, an undo on the GUI thread)
// takes none of it: the state reaches the filter whole in the first block after the read, never a
// value read early together with the objects of before.
TEST_F(AudioPluginInternalsState, ABlockDuringAStateReadTakesNoneOfItAndTheNextTakesItWhole)
{
    CTestFilterConfig config;
    config.params = 2;
    config.internalState = true;
    Make(config);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 64;
    setup.variationCapacity = 2;
    Core().SetProcessingInfo(44100.0, setup);
    auto& params = *Core().GetHostInputParams();
    params.GetAt(1).SetValue(0.75);
    const std::string saved = Write();
    params.GetAt(1).SetValue(0.0);

    // Opens the processing that EndProcessing closes at the end. In between, each PrepareBlock
    // that returns variations is followed by CommitVariations.
    ASSERT_TRUE(Core().BeginProcessing());
    // Takes the values set so far, so that whatever a later block is given stems from the read.
    if (Core().PrepareBlock(64) != nullptr)
        Core().CommitVariations();
    bool tookDuringRead = false;
    // Called from inside Read, while the filter's internal state is being read, which places a
    // block in the middle of the read without a second thread. An ASSERT in here leaves the
    // lambda, not the test.
    filter->GetState().onRead = [&]
    {
        // The input values are read by now.
        ASSERT_EQ(params.GetAt(1).GetValue(), 0.75);
        tookDuringRead = Core().PrepareBlock(64) != nullptr;
        if (tookDuringRead)
            Core().CommitVariations();
    };
    ASSERT_TRUE(Read(saved));
    // The callback refers to locals of this test, while the filter belongs to the plug-in held by
    // the fixture, so it is removed once the read is over.
    filter->GetState().onRead = nullptr;
    EXPECT_FALSE(tookDuringRead) << "a block during the read took part of the state";

    const DSP::IConstFilterPropertiesVariations* variations = Core().PrepareBlock(64);
    ASSERT_NE(variations, nullptr) << "the block after the read takes the state";
    // Index 0 here is the filter's own first parameter, the same as host parameter 1 set above.
    EXPECT_EQ(variations->GetEndProperties().GetParamValues().GetValue(0), 0.75);
    Core().CommitVariations();
    Core().EndProcessing();
}

// A filter with two custom properties and an upkeep that notes the pair of values (their first
// numbers) each upkeep is given.
class CPairUpkeepFilter final : public CTestFilter, public DSP::IFilterUpkeep
{
public:
    using SPair = std::pair<double, double>;
    CPairUpkeepFilter() { m_inputCustomPropertyInfos.GetVector().SetSize(2, true); }
    // A clone starts with an empty record of its own, so upkeeps given to it do not appear in what
    // the test takes from the original.
    IFilter* Clone() const override { return new CPairUpkeepFilter(); }
    int Upkeep(const DSP::IConstCustomPropertyItems& values) override
    {
        // Gives -1 for a value that is absent or of another type. The test stores 1 and 2, so such
        // a pair can't pass for a whole state.
        const auto first = [&](int index)
        {
            const auto* item = values.GetCount() > index ? values.GetValue(index) : nullptr;
            const auto* property = item != nullptr ? static_cast<const PluginTest::CTestProperty*>(
                                                         item->Get().GetInterface(PluginTest::CTestProperty::kTypeId))
                                                   : nullptr;
            return property != nullptr ? property->a : -1.0;
        };
        const std::lock_guard<std::mutex> lock(m_lock);
        m_seen.emplace_back(first(0), first(1));
        return 0;
    }
    // What the upkeeps were given since the last call.
    std::vector<SPair> Take()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // Returns the record and empties it in one step under the lock, so that no pair noted at
        // the same time is lost or returned twice.
        return std::exchange(m_seen, {});
    }

private:
    // Guards m_seen, so that Upkeep and Take may be called from different threads.
    std::mutex m_lock;
    std::vector<SPair> m_seen;
};

// A state being read reaches the blocks whole (above), and so the filter's upkeep: never the
// values of one property from the state with those of another from before (a chain would
// prepare for a pairing no block meets), and once whole before a block can take them.
TEST_F(AudioPluginInternalsState, TheFiltersUpkeepMeetsAStatesValuesWhole)
{
    // Built by hand because Make creates a plain CTestFilter. The pointer of the derived type is
    // kept for Take.
    auto* pairs = new CPairUpkeepFilter();
    filter = pairs;
    CPluginInternalsParams params = MakeParams(pairs);
    auto* core = new CAudioPluginInternalsBase(params, settings);
    plugin = std::make_unique<CAudioPluginFromCore>("test", params, core);
    auto& properties = Core().GetInputCustomProperties();
    // Stores the two properties one after the other, so an upkeep between the two steps may
    // rightly see a mixed pair such as (2, 1).
    const auto store = [&](double a)
    {
        for (int i = 0; i < 2; ++i)
            properties.GetFactory(i).AdoptValue(*new PluginTest::CTestProperty(a, 0.0));
    };
    store(1.0);
    const std::string saved = Write();
    store(2.0);
    // Looks at the last pair alone, since mixed ones may come before it. Take also empties the
    // record, so that those do not count against the read that follows.
    ASSERT_EQ(pairs->Take().back(), CPairUpkeepFilter::SPair(2.0, 2.0)) << "a store's own upkeep sees it";

    ASSERT_TRUE(Read(saved));
    const std::vector<CPairUpkeepFilter::SPair> seen = pairs->Take();
    ASSERT_FALSE(seen.empty());
    // An upkeep during the read may still meet the old pair (2, 2) or already the new one (1, 1).
    // A pair such as (1, 2) would mean that the state arrived in parts.
    for (const CPairUpkeepFilter::SPair& pair : seen)
        EXPECT_TRUE(pair == CPairUpkeepFilter::SPair(2.0, 2.0) || pair == CPairUpkeepFilter::SPair(1.0, 1.0))
            << pair.first << ", " << pair.second;
    EXPECT_EQ(seen.back(), CPairUpkeepFilter::SPair(1.0, 1.0)) << "the read ends with an upkeep of the state";
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
