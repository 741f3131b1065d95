/*
 * Drives a plug-in built around a test filter the way a host would, and checks its parameters,
 * bypass, silent blocks, MIDI controllers and legacy presets. Make wires filter, core and plug-in
 * together; the tests then act through the processor and look at the host parameters or at what
 * the filter recorded. Host parameter 0 is the bypass, so the filter's parameter n is host
 * parameter n + 1. Tests that process blocks call Init first.
 */
#include "AudioPluginTestSupport.h"

#include "audio/dsp/AudioStreams.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginLegacyPresets.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "serialization/XmlDataObject.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::Audio::Plugin::Test
{
namespace
{

using TessellarTest::CCounter;

// The order of the members matters: settings is declared before plugin, so it is destroyed after
// the plug-in whose core was built with it.
struct AudioPluginFromCore : testing::Test
{
    // Has to run before Processor() or plugin is used, because both pointers are null until then.
    // The filter pointer is kept for looking at what the filter received; the fixture does not
    // delete it.
    void Make(const CTestFilterConfig& config)
    {
        filter = new CTestFilter(config);
        auto* core = new CAudioPluginInternalsBase(MakeParams(filter), settings);
        plugin = std::make_unique<CAudioPluginFromCore>("test", MakeParams(filter), core);
    }
    CAudioPluginFromCore::CAudioProcessor& Processor() { return plugin->GetProcessor(); }

    CTestStaticSettings settings;
    CTestFilter* filter = nullptr;
    std::unique_ptr<CAudioPluginFromCore> plugin;
};

// A stereo block of 16 frames whose input starts with `first` on both channels.
struct CStereoBlock
{
    // Each array holds both channels one after the other: channel k starts at 16 * k, so in[0] and
    // in[16] are the first frames of the two channels.
    explicit CStereoBlock(float first)
    {
        in[0] = first;
        in[16] = first;
        for (int k = 0; k < 2; ++k)
        {
            inputs.GetStream(k).Set(in + 16 * k, 16, 0, 1, false);
            outputs.GetStream(k).Set(out + 16 * k, 16, 0, 1, false);
        }
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.sampleCount = 16;
    }
    // The process data points at this object's own streams, so the data of a copy would still lead
    // to the original's streams.
    CStereoBlock(const CStereoBlock&) = delete;
    CStereoBlock& operator=(const CStereoBlock&) = delete;

    // The samples after the first of each channel stay zero, so the value passed to the
    // constructor alone decides whether the block is silent.
    float in[32] = {};
    float out[32] = {};
    DSP::CAudioStreams inputs{2};
    DSP::CAudioStreams outputs{2};
    DSP::CProcessData data;
};

TEST_F(AudioPluginFromCore, ParametersMirrorInputsThenOutputs)
{
    CTestFilterConfig config;
    config.params = 2;
    config.outputParams = 2;
    config.paramDefault = 0.3;
    Make(config);
    IPluginParams& params = Processor().GetParams();
    // The bypass, two inputs and two outputs make 5: index 3 is the first output, and index 5 used
    // below is one past the end.
    ASSERT_EQ(params.GetCount(), 5);
    EXPECT_STREQ(params.GetAt(3).GetInfo().GetName(), "Out0");
    EXPECT_DOUBLE_EQ(params.GetAt(1).GetValue(), 0.3);
    Processor().SetParameterValue(5, 0.9); // past the end: nothing
    Processor().SetParameterValue(1, 7.0); // clamped to the maximum
    EXPECT_DOUBLE_EQ(params.GetAt(1).GetValue(), 1.0);
    EXPECT_EQ(plugin->GetEditor(), nullptr);
    EXPECT_STREQ(plugin->GetProductInfo()->GetName(), "Test Filter");
}

// A state is outside input: every input parameter it restores ends inside its description's range
// (here 0 to 1, the bypass too), and a value that is no number at all ("nan", "inf") counts as
// absent (the default on a full state) and is reported, instead of becoming the maximum.
TEST_F(AudioPluginFromCore, RestoredParametersStayInsideTheirRangesAndNonNumbersAreReported)
{
    struct Case
    {
        // The digit in the key is the host index, so "p0" is the bypass and "p1" the filter's
        // first parameter.
        const char* key;
        const char* stored;
        double restored;
        bool reported;
    };
    // A huge but finite number such as 1e308 is clamped to 1 without a report, while inf is
    // reported and gives the default: 0.3 for the filter's parameters, 0 for the bypass.
    const Case cases[] = {
        {"p1", "7", 1.0, false},     {"p1", "-3", 0.0, false},   {"p2", "1e308", 1.0, false},
        {"p1", "0.25", 0.25, false}, {"p0", "2", 1.0, false},    {"p1", "nan", 0.3, true},
        {"p2", "inf", 0.3, true},    {"p2", "-inf", 0.3, true},  {"p0", "inf", 0.0, true},
    };
    CTestFilterConfig config;
    config.params = 2;
    config.paramDefault = 0.3;
    Make(config);
    IPluginParams& params = Processor().GetParams();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // The count covers the bypass and two parameters, but a single value is present, as in
        // p1="7"; the others count as absent.
        const std::string text = std::string("<Preset version=\"4\"><inputParams count=\"3\" ") + c.key + "=\"" +
                                 c.stored + "\"/></Preset>";
        Serialization::CXmlDataObject xml("Preset");
        ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
        CoreUtilities::CMemMessageLog log;
        // The log lives for one turn of the loop, so the previous one must be back before the turn
        // ends. It is put back ahead of the ASSERT below, which can leave the test early.
        Core::IMessageLog* previous = SetHostingMessageLog(&log);
        EXPECT_TRUE(plugin->DeSerializeFrom(xml));
        SetHostingMessageLog(previous);
        const int index = c.key[1] - '0';
        EXPECT_EQ(params.GetAt(index).GetValue(), c.restored);
        // Stops here on a wrong count, so that GetEntry(0) is not asked of an empty log.
        ASSERT_EQ(log.GetEntryCount(), c.reported ? 1 : 0);
        if (c.reported)
        {
            const std::string entry = log.GetEntry(0)->GetText();
            EXPECT_NE(entry.find(std::string("(") + c.key + "): the state holds "), std::string::npos) << entry;
            EXPECT_NE(entry.find("keeps its default value"), std::string::npos) << entry;
        }
        for (int i = 0; i < params.GetCount(); ++i)
            EXPECT_TRUE(std::isfinite(params.GetAt(i).GetValue()));
    }
}

// With no capture running, SetBypass opens and closes one of its own, hence one start and one end.
// With a capture already open it changes the value and leaves that capture to whoever started it.
TEST_F(AudioPluginFromCore, BypassIsAGestureUnlessOneIsRunning)
{
    Make(CTestFilterConfig());
    CAudioPluginFromCore::CParameter& bypass = Processor().GetParameter(0);
    CCounter started;
    CCounter ended;
    bypass.GetCaptureStartedEvent().AddListener(started);
    bypass.GetCaptureEndedEvent().AddListener(ended);
    Processor().SetBypass(true);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
    EXPECT_TRUE(Processor().IsBypassed());

    bypass.StartCapture(); // the GUI holds the control
    Processor().SetBypass(false);
    EXPECT_TRUE(bypass.IsCapturing());
    bypass.StopCapture();
    // The counters are locals while the plug-in belongs to the fixture and outlives them, so they
    // are detached before the test body ends.
    bypass.GetCaptureStartedEvent().DetachListener(&started);
    bypass.GetCaptureEndedEvent().DetachListener(&ended);

    // The bypass is a continuous value read as a switch: exactly 0.5 is still off, and anything
    // tested above it, here 0.51, is on.
    for (auto [value, bypassed] : {std::pair{0.5, false}, std::pair{0.51, true}})
    {
        Processor().SetParameterValue(0, value);
        EXPECT_EQ(Processor().IsBypassed(), bypassed) << value;
    }
}

TEST_F(AudioPluginFromCore, StartRepeatsInitWithoutResettingValues)
{
    Make(CTestFilterConfig());
    DSP::CProcessSetup setup;
    // The flag is on for this first Init. Start then repeats the initialisation with the same rate
    // but with the flag cleared; if it stayed set, the 0.8 stored in between would go back to the
    // default.
    setup.resetToDefaults = true;
    setup.maxBlockSize = 128;
    Processor().Init(48000.0, setup);
    Processor().SetParameterValue(1, 0.8);
    Processor().Start();
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.8);
    EXPECT_FALSE(Processor().GetSetup().resetToDefaults);
    EXPECT_EQ(Processor().GetSampleRate(), 48000.0);
}

TEST_F(AudioPluginFromCore, SilentInputsTakeTheSilencePath)
{
    Make(CTestFilterConfig());
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 16;
    Processor().Init(48000.0, setup);
    struct Case
    {
        float first;
        bool processed;
    };
    // One sample of 0.001 per channel is enough for the filter to be called; a block of zeros does
    // not reach it.
    for (const Case& c : {Case{0.0f, false}, Case{0.001f, true}})
    {
        CStereoBlock block(c.first);
        // The counter runs on across the cases, so each case compares it with its value just
        // before the block.
        const int before = filter->processCalls.load();
        Processor().Process(block.data);
        EXPECT_EQ(filter->processCalls.load() > before, c.processed) << c.first;
    }
}

// The core compares only the input values that moved since the last block: every value set
// between blocks must still reach the filter on the next one, whichever parameter it is, and a
// value set back and forth before a block arrives as it ends.
TEST_F(AudioPluginFromCore, ValuesSetBetweenBlocksReachTheFilterOnTheNext)
{
    CTestFilterConfig config;
    config.params = 70; // past one word of change bits
    Make(config);
    DSP::CProcessSetup setup;
    setup.maxBlockSize = 16;
    Processor().Init(48000.0, setup);
    CStereoBlock block(0.5f);
    // Two blocks run before the cases, so that the core has already taken its initial values and
    // the cases test later changes.
    Processor().Process(block.data);
    Processor().Process(block.data);

    struct Case
    {
        std::vector<std::pair<int, double>> sets; // parameter (0: bypass), value
        // Counted without the bypass, so it is one less than the host index: host parameter 64 is
        // the filter's 63.
        int filterParam;
        double expected;
    };
    // The cases build on each other. The last sets nothing and still expects 0.6 at filter
    // parameter 2, which the case before stored through host parameter 3. Host indices 64, 65 and
    // 70 lie beyond the first 64 values.
    const Case cases[] = {
        {{{1, 0.25}}, 0, 0.25},
        {{{64, 0.5}}, 63, 0.5},
        {{{65, 0.75}}, 64, 0.75},
        {{{70, 0.125}}, 69, 0.125},
        {{{2, 0.9}, {2, 0.1}}, 1, 0.1},
        {{{3, 0.6}, {65, 0.3}}, 64, 0.3},
        {{}, 2, 0.6},
    };
    for (const Case& c : cases)
    {
        for (const auto& [param, value] : c.sets)
            Processor().SetParameterValue(param, value);
        Processor().Process(block.data);
        EXPECT_DOUBLE_EQ(filter->GetAppliedParam(c.filterParam), c.expected) << "filter parameter " << c.filterParam;
    }
}

TEST_F(AudioPluginFromCore, MIDIWithoutControllersLeavesTheLastMessageAlone)
{
    Make(CTestFilterConfig());
    Processor().Init(48000.0, DSP::CProcessSetup());
    // Held by reference, so the checks below see what each processed block did to the message.
    CMIDICCMessage& last = plugin->GetCore().GetMIDIController().GetLastMessage();
    // A list of one event whose bytes are rewritten in place between the two blocks.
    struct CEvents : Containers::IConstVector<MIDI::IConstMIDIEvent>
    {
        int GetCount() const override { return 1; }
        const MIDI::IConstMIDIEvent& GetAt(int) const override { return event; }
        MIDI::CMIDIEvent event;
    } events;
    events.event.GetWritableData()[0] = 0x90; // note on
    events.event.GetWritableData()[1] = 60;
    events.event.GetWritableData()[2] = 100;
    DSP::CProcessData data;
    data.midiInput = &events;
    Processor().Process(data);
    EXPECT_EQ(last.GetReceivedCount(), 0u);

    events.event.GetWritableData()[0] = 0xB3; // controller 60 on channel 4
    Processor().Process(data);
    EXPECT_EQ(last.GetReceivedCount(), 1u);
    // In 0xB3 the upper half, 0xB, marks a control change and the lower half is the channel
    // counted from zero: 3 there is 4 here. The second byte is still 60 from the note and is now
    // the controller number.
    EXPECT_EQ(last.GetChannel(), 4);
    EXPECT_EQ(last.GetControllerNumber(), 60);
}

TEST_F(AudioPluginFromCore, LegacyPresetsApplyTheirKinds)
{
    // Indexed like the filter's parameters: value 0 belongs to host parameter 1 and value 1 to
    // host parameter 2.
    DSP::CParamsValues values(2);
    values.SetValue(0, 0.25);
    values.SetValue(1, 0.5);
    // For a preset of kind 1 the values act as marks: the 1.0 at index 1 has host parameter 2
    // drawn at random, while index 0, not set here, leaves host parameter 1 alone.
    DSP::CParamsValues randomValues(2);
    randomValues.SetValue(1, 1.0);
    CTestFilterConfig config;
    config.params = 2;
    config.paramDefault = 0.7;
    config.legacyPresets.emplace_back(0, values, "Values", "");
    config.legacyPresets.emplace_back(1, randomValues, "Random", "");
    config.legacyPresets.emplace_back(2, values, "Other", "");
    Make(config);
    IPresets& presets = plugin->GetPresets();
    ASSERT_EQ(presets.GetCount(), 3);
    EXPECT_STREQ(presets.GetAt(2).GetName(), "Other");
    EXPECT_EQ(plugin->GetCore().GetPresetsTree().GetItems().GetCount(), 3);

    CCounter gestures;
    Processor().GetParameter(2).GetCaptureEndedEvent().AddListener(gestures);
    // The bypass is switched on first, so that the 0 expected after loading shows the preset
    // turned it off.
    Processor().SetParameterValue(0, 1.0);
    ASSERT_TRUE(presets.GetAt(0).Load());
    EXPECT_DOUBLE_EQ(Processor().GetParameter(0).GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(Processor().GetParameter(2).GetValue(), 0.5);
    EXPECT_EQ(gestures.count, 1);
    Processor().GetParameter(2).GetCaptureEndedEvent().DetachListener(&gestures);

    ASSERT_TRUE(presets.GetAt(1).Load()); // parameter 1 unchanged, 2 random within its range
    EXPECT_DOUBLE_EQ(Processor().GetParameter(1).GetValue(), 0.25);
    EXPECT_GE(Processor().GetParameter(2).GetValue(), 0.0);
    EXPECT_LE(Processor().GetParameter(2).GetValue(), 1.0);

    Processor().SetParameterValue(0, 1.0);
    ASSERT_TRUE(presets.GetAt(2).Load()); // only current preset and Bypass
    EXPECT_DOUBLE_EQ(Processor().GetParameter(0).GetValue(), 0.0);
    EXPECT_EQ(plugin->GetCore().GetCurrentPresetIndex(), 2);
    // The name comes back as an array that the caller has to free, hence the unique_ptr.
    std::unique_ptr<char[]> name(plugin->GetCore().GetCurrentPresetName());
    EXPECT_STREQ(name.get(), "Other");

    // A default-constructed preset belongs to no plug-in: its name is empty, not null, and loading
    // it reports failure.
    CAudioPluginLegacyPreset detached;
    EXPECT_STREQ(detached.GetName(), "");
    EXPECT_FALSE(detached.Load());
}

} // namespace
} // namespace Velto::Audio::Plugin::Test
