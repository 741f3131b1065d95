// The plug-in's objects as a skin model sees them: GUI-side copies behind timer proxies that move
// only when the model's timer ticks, writes that reach the plug-in at once, and the listeners of
// the writable copies.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/PluginModelLoader.h"
#include "appengine/model/SkinModel.h"
#include "appengine/model/SkinModelExposure.h"
#include "appengine/parser/SkinParser.h"
#include "audio/plugin/GUIConnections.h"
#include "audio/plugin/MIDIController.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/Value.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "../../core/FakeTimerProvider.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace PluginObjectsPublishingTests
{
namespace
{

using namespace Velto;
using DataModel::ICaptureParam;
using DataModel::IConstCaptureParam;

// Owns objects of type T and shows them through the interface I, which T must implement. Each
// object has its own allocation, so references from Add and pointers kept by a test stay valid
// when the list grows.
template <class I, class T> struct TTestVector final : Containers::IVector<I>
{
    int GetCount() const override { return static_cast<int>(items.size()); }
    const I& GetAt(int index) const override { return *items[index]; }
    I& GetAt(int index) override { return *items[index]; }
    // Appends a real parameter with a range from 0 to max and a default of 0. The order of the
    // calls decides the published index: the first input added becomes dsp.input0.
    T& Add(const char* name, double max)
    {
        items.push_back(std::make_unique<T>());
        items.back()->GetParamInfo().Set(
            DataModel::Objects::CParamInfo(DataModel::Objects::kParamTypeReal, 0.0, max, 0.0, name));
        return *items.back();
    }
    std::vector<std::unique_ptr<T>> items;
};

// A plain int is enough here, since the test itself makes the writes and ticks the timers on its
// own thread.
struct SCounter final : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// A plug-in of two input parameters, one output parameter, a sample rate and a MIDI controller.
struct PluginObjects : testing::Test
{
    // Fills the connection record with pointers to the fixture's members. Gain becomes dsp.input0,
    // Mix dsp.input1 and Level dsp.output0, the ids used throughout the tests.
    PluginObjects()
    {
        gain = &inputs.Add("Gain", 1.0);
        inputs.Add("Mix", 1.0);
        outputs.Add("Level", 1.0);
        auto& items = connections.GetItems();
        items.inputParams = &inputs;
        items.outputParams = reinterpret_cast<Containers::IVector<IConstCaptureParam>*>(&outputsView);
        items.sampleRate = &sampleRate;
        items.midiController = &controller;
        // The view forwards every call to its source without a null check, so this must be set
        // before anything is published from the record.
        outputsView.source = &outputs;
    }

    // A null filter publishes everything. Writes to input parameters are reported to a and b,
    // writes to MIDI input settings to c and writes to MIDI output settings to d.
    void Publish(const AppEngine::ISkinModelExposure* filter)
    {
        AppEngine::PublishPluginObjects(connections, model, filter, &a, &b, &c, &d, false);
    }

    // Finds read-only and writable parameters alike, and gives null for an id that was not
    // published.
    IConstCaptureParam* Const(const char* id)
    {
        return AppEngine::FindTypedObject<IConstCaptureParam>(model.GetObjects(), id, false);
    }
    // Gives null for an object that exists but cannot be written, so it must not be used to prove
    // that an id is absent altogether.
    ICaptureParam* Writable(const char* id)
    {
        return AppEngine::FindTypedObject<ICaptureParam>(model.GetObjects(), id, false);
    }

    // The output parameters as the read-only vector the record carries.
    struct SConstView final : Containers::IVector<IConstCaptureParam>
    {
        int GetCount() const override { return source->GetCount(); }
        const IConstCaptureParam& GetAt(int index) const override { return source->GetAt(index); }
        IConstCaptureParam& GetAt(int index) override { return source->GetAt(index); }
        TTestVector<ICaptureParam, DataModel::Objects::CCaptureParam>* source = nullptr;
    };

    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    TTestVector<ICaptureParam, DataModel::Objects::CCaptureParam> inputs;
    TTestVector<ICaptureParam, DataModel::Objects::CCaptureParam> outputs;
    SConstView outputsView;
    // Points into inputs, which owns the parameter. It stands for the plug-in's side, as opposed
    // to the model's copy.
    DataModel::Objects::CCaptureParam* gain = nullptr;
    Core::TValue<double> sampleRate{44100.0};
    // Two input settings and one output setting, matching the parameters added in the constructor.
    Audio::Plugin::CMIDIController controller{2, 1};
    Audio::Plugin::CGUIConnections connections;
    SCounter a, b, c, d;
    // Declared last so that it is destroyed first, while the timers, parameters and listeners that
    // its published objects use still exist.
    AppEngine::CSkinModel model{&timers, &invoker, nullptr};
};

TEST_F(PluginObjects, CopiesMoveOnlyWithTheTimerAndSkinWritesReachThePluginAtOnce)
{
    Publish(nullptr);
    ICaptureParam* copy = Writable("dsp.input0");
    IConstCaptureParam* rate = Const("dsp.sample_rate");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(rate, nullptr);
    EXPECT_STREQ(rate->GetInfo().GetName(), "Sample Rate");
    EXPECT_STREQ(rate->GetInfo().GetUnit(), "Hz");

    gain->SetValue(0.75);
    sampleRate.SetValue(48000.0);
    // The copies still hold what they took over when they were published: 0 for Gain and 44100 for
    // the rate.
    EXPECT_DOUBLE_EQ(copy->GetValue(), 0.0) << "no tick yet";
    EXPECT_DOUBLE_EQ(rate->GetValue(), 44100.0);
    timers.TickAll();
    EXPECT_DOUBLE_EQ(copy->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(rate->GetValue(), 48000.0);

    // The counts are taken after the tick, so that only the skin's write below is measured.
    const int aBefore = a.count;
    const int bBefore = b.count;
    copy->SetValue(0.25);
    // No tick lies between the write and this check: only the way from the plug-in to the skin
    // waits for the timer.
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.25) << "a skin's write goes straight to the plug-in";
    EXPECT_GT(a.count, aBefore);
    EXPECT_GT(b.count, bBefore);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(d.count, 0);
}

TEST_F(PluginObjects, PausedCopiesFreezeAndResume)
{
    Publish(nullptr);
    ICaptureParam* paused = Writable("dsp.output0.paused");
    IConstCaptureParam* level = Const("dsp.output0");
    ASSERT_NE(paused, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(paused->GetInfo().GetName(), "dsp.output0");
    outputs.items[0]->SetValue(0.5);
    timers.TickAll();
    EXPECT_DOUBLE_EQ(level->GetValue(), 0.5);
    paused->SetValue(1.0);
    // The plug-in's own value moves to 0.9 while the switch is on; the tick that follows must
    // leave the copy at 0.5.
    outputs.items[0]->SetValue(0.9);
    timers.TickAll();
    EXPECT_DOUBLE_EQ(level->GetValue(), 0.5);
    paused->SetValue(0.0);
    timers.TickAll();
    // The change made during the pause is not lost. The first tick after it brings 0.9 without
    // another write to the source.
    EXPECT_DOUBLE_EQ(level->GetValue(), 0.9);
}

TEST_F(PluginObjects, MIDISettingsArePublishedPerControlWithTheirSidesListener)
{
    Publish(nullptr);
    ICaptureParam* inputCC = Writable("midi.input1.cc");
    ICaptureParam* outputEnabled = Writable("midi.output0.enabled");
    ASSERT_NE(inputCC, nullptr);
    ASSERT_NE(outputEnabled, nullptr);
    // The description joins the parameter's name and the setting's: input 1 is Mix, hence Mix CC.
    EXPECT_STREQ(inputCC->GetInfo().GetName(), "Mix CC");
    EXPECT_STREQ(Writable("midi.input0.min")->GetInfo().GetName(), "Gain min");
    EXPECT_STREQ(outputEnabled->GetInfo().GetName(), "Level Enabled");
    EXPECT_EQ(Writable("midi.input2.cc"), nullptr) << "one setting per parameter";

    inputCC->SetValue(70.0);
    // The write has reached the controller without a tick, as with the plug-in's parameters.
    EXPECT_EQ(controller.GetInputCCSettings().GetAt(1).GetNumber(), 70);
    // Exact counts show both that one write gives one report and that the other side's listener is
    // not called.
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(d.count, 0);
    outputEnabled->SetValue(1.0);
    EXPECT_TRUE(controller.GetOutputCCSettings().GetAt(0).IsMIDIEnabled());
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(c.count, 1);

    // The last control change: a GUI-side copy that reports on the model's timer.
    EXPECT_NE(model.GetObjects().FindObject("midi.last_message"), nullptr);
    IConstCaptureParam* lastCC = Const("midi.last_message.cc");
    ASSERT_NE(lastCC, nullptr);
    controller.GetLastMessage().SetControllerNumber(12);
    timers.TickAll();
    EXPECT_DOUBLE_EQ(lastCC->GetValue(), 12.0);
}

TEST_F(PluginObjects, AFilterPublishesOnlyWhatTheSkinRefersToBesidesTheLastMessage)
{
    AppEngine::CSkinModelExposure filter;
    // The filter matches whole ids. Naming dsp.input0 lets in neither dsp.input0.paused nor a
    // neighbour such as dsp.input1.
    filter.Add("dsp.input0");
    Publish(&filter);
    EXPECT_NE(Writable("dsp.input0"), nullptr);
    EXPECT_EQ(Writable("dsp.input0.paused"), nullptr);
    EXPECT_EQ(Writable("dsp.input1"), nullptr);
    EXPECT_EQ(Const("dsp.sample_rate"), nullptr);
    EXPECT_EQ(Writable("midi.input0.cc"), nullptr);
    EXPECT_NE(model.GetObjects().FindObject("midi.last_message"), nullptr);
}

TEST_F(PluginObjects, AModelDocumentIsBuiltOverThePluginWithItsVariables)
{
    const auto path = std::filesystem::temp_directory_path() / ("tessellar-" + std::to_string(::getpid()) + "-plugin-objects-model.xml");
    std::ofstream(path) << R"(<MODEL>
  <PARAM id="copied" min="0" max="100" default="$PLUGIN_INPUT_PARAMS_COUNT$"/>
  <EXPOSED_OBJECTS object_ids="dsp.input0;midi.input1.cc"/>
</MODEL>)";
    CoreUtilities::CMemMessageLog log;
    // Nothing is published beforehand: loading publishes the plug-in's objects itself, using the
    // ids in the document as the filter. The listeners for MIDI settings are null, as no setting
    // is written here.
    ASSERT_TRUE(AppEngine::LoadPluginModel(path.string().c_str(), model, connections, log, &a, &b, nullptr, nullptr));
    IConstCaptureParam* copied = Const("copied");
    ASSERT_NE(copied, nullptr);
    // The variable is replaced by the number of input parameters in the record, Gain and Mix.
    EXPECT_DOUBLE_EQ(copied->GetValue(), 2.0) << "PLUGIN_INPUT_PARAMS_COUNT";
    EXPECT_NE(Writable("dsp.input0"), nullptr);
    EXPECT_NE(Writable("midi.input1.cc"), nullptr);
    EXPECT_EQ(Writable("dsp.input1"), nullptr) << "only what the document refers to";
    std::filesystem::remove(path);
}

TEST_F(PluginObjects, ACopyOfTheRecordSharesEveryItemAndAResetOneHoldsNothing)
{
    // Set to the opposite of its reset value, so that the test can see it both copied and cleared
    // again.
    connections.GetItems().options.programChangesOnGUIThread = true;
    auto copy = std::make_unique<Audio::Plugin::CGUIConnections>();
    copy->CopyFrom(connections);
    EXPECT_EQ(copy->GetInputParams(), connections.GetInputParams());
    EXPECT_EQ(copy->GetOutputParams(), connections.GetOutputParams());
    // Comparing addresses shows that the copy refers to the same objects and has not duplicated
    // them.
    EXPECT_EQ(copy->GetSampleRate(), &sampleRate);
    EXPECT_EQ(copy->GetMIDIController(), &controller);
    EXPECT_TRUE(copy->GetOptions().programChangesOnGUIThread);
    copy->Clear();
    EXPECT_EQ(copy->GetInputParams(), nullptr);
    EXPECT_EQ(copy->GetMIDIController(), nullptr);
    // Clearing restores the default options instead of zeroing them: serializeState and the second
    // GUI flag come back as true and the undo depth as 128.
    const Audio::Plugin::CPluginInternalsOptions reset = copy->GetOptions();
    EXPECT_TRUE(reset.serializeState);
    EXPECT_EQ(reset.undoHistoryDepth, 128);
    EXPECT_FALSE(reset.guiFlags[0]);
    EXPECT_TRUE(reset.guiFlags[1]);
    EXPECT_FALSE(reset.guiFlags[2]);
    EXPECT_FALSE(reset.guiFlags[3]);
    EXPECT_FALSE(reset.releaseCustomPropertiesOnGUIThread);
    EXPECT_FALSE(reset.programChangesOnGUIThread);
    copy.reset();
    // The copy is gone by now, and the parameter it pointed to must still be usable.
    gain->SetValue(0.5);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.5) << "the record owned nothing";
}

} // namespace
} // namespace PluginObjectsPublishingTests
