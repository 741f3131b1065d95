/*
 * Loads small fixture plug-ins and checks what the host side makes of them: the parameter list,
 * the component handler, the host application object and the text conversions. The parameter tests
 * drive a value from one end, such as the framework, the host's SetParameterValue or the plug-in's
 * own edit, and read it back at the others: the parameter object, the adapter's normalized value,
 * the controller and the fixture's log. The log is live and keeps counting, so tests copy a
 * counter before a step and compare after it. Plain values are in the parameter's own range,
 * normalized ones in 0 to 1; for Gain, 0 to 2, plain is twice normalized.
 */
#include "VST3HostTestSupport.h"

#include "audio/vst3host/VST3ComponentHandler.h"
#include "audio/vst3host/VST3HostApplication.h"
#include "audio/vst3host/VST3HostParamsAdapter.h"
#include "audio/vst3host/VST3Text.h"
#include "platform/vst3/IMessage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace
{

using namespace VST3HostTest;
using Velto::Audio::VST3Host::CVST3ComponentHandler;
using Velto::Audio::VST3Host::CVST3HostParamsAdapter;

// Returns the parameter's text for a value. The converter allocates the text and the caller frees
// it with delete[]. A converter that gives no text leaves the pointer null, which becomes "<null>"
// here so that a test can tell it from an empty text.
std::string Text(const Velto::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText().ValueToText(value, text);
    const std::string result = text != nullptr ? text : "<null>";
    delete[] text;
    return result;
}

// Gain (0, automatable), Mode (1, automatable), Program (2), Hidden (3), Level (4, automatable).
TEST(VST3HostParams, ElementsRunToTheLastAutomatableParameter)
{
    // Declared before the plug-in, so it is destroyed after it and the timers outlast everything
    // that was loaded with them.
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    CVST3HostParamsAdapter& params = loaded.Processor().GetParamsAdapter();
    // Program and Hidden are not automatable but keep their places, because Level at index 4 comes
    // after them. An index in the list is therefore also the plug-in's own parameter index.
    EXPECT_EQ(params.GetParamCount(), 5);
    ASSERT_EQ(params.GetCount(), 5);
    EXPECT_EQ(params.FindAutomatableIndex(kFixtureLevelId), 4);
    // The two lookups differ on purpose: Hidden has index 3 as a parameter, but asking for it as
    // an automatable one gives -1.
    EXPECT_EQ(params.FindAutomatableIndex(kFixtureHiddenId), -1);
    EXPECT_EQ(params.FindParamIndex(kFixtureHiddenId), 3);

    struct Case
    {
        int index;
        const char* name;
        const char* unit;
        std::int32_t type;
        double min;
        double max;
        double defaultValue;
    };
    // One row for each automatable parameter, with the range in plain values. Mode is stepped, so
    // it is an integer from 0 to 11; Level's default is also its maximum.
    const Case cases[] = {
        {0, "Gain", "x", Velto::DataModel::Objects::kParamTypeReal, 0.0, 2.0, 1.0},
        {1, "Mode", "", Velto::DataModel::Objects::kParamTypeInteger, 0.0, 11.0, 0.0},
        {4, "Level", "dB", Velto::DataModel::Objects::kParamTypeReal, -60.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        const auto& info = params.GetAt(c.index).GetInfo();
        EXPECT_STREQ(info.GetName(), c.name);
        EXPECT_STREQ(info.GetComment(), c.name);
        EXPECT_STREQ(info.GetUnit(), c.unit);
        EXPECT_EQ(info.GetType(), c.type) << c.name;
        EXPECT_DOUBLE_EQ(info.GetMin(), c.min) << c.name;
        EXPECT_DOUBLE_EQ(info.GetMax(), c.max) << c.name;
        EXPECT_DOUBLE_EQ(info.GetDefault(), c.defaultValue) << c.name;
    }
    // An on/off parameter (one step) is of type 0.
    SLoaded single("VST3FixtureSingle", kSingleCid);
    ASSERT_TRUE(single);
    EXPECT_EQ(single.Processor().GetParams().GetAt(1).GetInfo().GetType(),
              Velto::DataModel::Objects::kParamTypeBoolean);
    // Without automatable parameters nothing is shown.
    SLoaded multiBus("VST3FixtureMultiBus", kMultiBusCid);
    ASSERT_TRUE(multiBus);
    EXPECT_EQ(multiBus.Processor().GetParams().GetCount(), 0);
}

// Converts values to text and back through the parameter's info. Gain has text conversion from the
// controller; Level and Mode have none, so the host formats the number itself but does not parse
// one.
TEST(VST3HostParams, TextsComeFromTheControllerElseFromTheValue)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    const auto& params = loaded.Processor().GetParams();
    const auto& gain = params.GetAt(0).GetInfo();
    EXPECT_EQ(Text(gain, 1.25), "1.25");
    double value = 0.0;
    EXPECT_TRUE(gain.GetValueToText().TextToValue("0.75", value));
    EXPECT_DOUBLE_EQ(value, 0.75);
    EXPECT_FALSE(gain.GetValueToText().TextToValue("loud", value));
    // No text of the plug-in's own: two decimals for a continuous parameter, none for a stepped one.
    EXPECT_EQ(Text(params.GetAt(4).GetInfo(), -30.5), "-30.50");
    EXPECT_EQ(Text(params.GetAt(1).GetInfo(), 3.0), "3");
    // The output formatted by the host has no counterpart for input: even a plain number such as
    // -3 is refused when the controller does not convert it.
    EXPECT_FALSE(params.GetAt(4).GetInfo().GetValueToText().TextToValue("-3", value));
    // Positions are the controller's normalized values.
    EXPECT_DOUBLE_EQ(gain.GetPositionMapper().ValueToPosition(1.0), 0.5);
    // Gain runs from 0 to 2, so position 0.25 is the plain value 0.5, just as the plain value 1.0
    // sits at position 0.5.
    EXPECT_DOUBLE_EQ(gain.GetPositionMapper().PositionToValue(0.25), 0.5);
}

// Whoever changes a value, its listeners hear of it once.
TEST(VST3HostParams, OneNotificationPerChange)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& params = loaded.Processor().GetParams();
    auto& gain = params.GetAt(0);
    CCounter changed;
    CCounter started;
    CCounter ended;
    gain.GetValueChangedEvent().AddListener(&changed);
    gain.GetCaptureStartedEvent().AddListener(&started);
    gain.GetCaptureEndedEvent().AddListener(&ended);

    // Gain starts at its default of 1.0, so 1.5 is a real change and counts once.
    gain.SetValue(1.5);
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(gain.GetValue(), 1.5);
    gain.SetValue(1.5); // unchanged: nothing
    EXPECT_EQ(changed.count, 1);

    // The plug-in's editor moves it: a gesture and one change.
    EXPECT_EQ(loaded.probe.ControllerEdit(kFixtureGainId, 0.25), Steinberg::kResultOk);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(gain.IsCapturing());
    // The edit arrives normalized and is kept as 0.25, which is the plain value 0.5.
    EXPECT_DOUBLE_EQ(loaded.Processor().GetParamsAdapter().GetNormalizedValue(0), 0.25);

    // Capture from the framework: a stop without a start notifies nothing.
    gain.StopCapture();
    EXPECT_EQ(ended.count, 1);
    // Captures do not nest. The plug-in's gesture made the first start; these two calls add only
    // one, giving 2, and a single stop then ends the capture.
    gain.StartCapture();
    gain.StartCapture();
    EXPECT_EQ(started.count, 2);
    gain.StopCapture();
    EXPECT_EQ(ended.count, 2);

    // The host's own value (SetParameterValue) reaches the component and notifies nobody.
    loaded.Processor().SetParameterValue(0, 1.0);
    // Still 2, although the plain value went from 0.5 to 1.0.
    EXPECT_EQ(changed.count, 2);
    EXPECT_DOUBLE_EQ(loaded.Processor().GetParamsAdapter().GetNormalizedValue(0), 0.5);
    EXPECT_DOUBLE_EQ(gain.GetValue(), 1.0);

    // The counters were declared after the plug-in and are destroyed before it, so they are
    // detached here; otherwise the events would be left with listeners that no longer exist.
    gain.GetValueChangedEvent().DetachListener(&changed);
    gain.GetCaptureStartedEvent().DetachListener(&started);
    gain.GetCaptureEndedEvent().DetachListener(&ended);
}

// Values from the host or a record never hand the plug-in a NaN, a value out of range or a write
// to a parameter it shows but does not take.
TEST(VST3HostParams, WritesAreCheckedBeforeTheyReachThePlugin)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& adapter = loaded.Processor().GetParamsAdapter();
    auto& gain = loaded.Processor().GetParams().GetAt(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        double expected; // plain, Gain runs 0..2
    };
    // The order matters: NaN is ignored, not clamped, so its row expects the 1.5 left by the row
    // before. Infinities and values out of range are clamped to the nearer end, so 7.0 becomes 2.0
    // and is stored as 1.0 normalized.
    const Case cases[] = {{1.5, 1.5}, {nan, 1.5}, {inf, 2.0}, {-inf, 0.0}, {7.0, 2.0}, {-1.0, 0.0}};
    // Both ways in must check alike: the framework's SetValue and the host's SetParameterValue.
    for (bool fromHost : {false, true})
    {
        gain.SetValue(1.5);
        for (const Case& c : cases)
        {
            if (fromHost)
                loaded.Processor().SetParameterValue(0, c.value);
            else
                gain.SetValue(c.value);
            EXPECT_DOUBLE_EQ(gain.GetValue(), c.expected) << c.value << " from host " << fromHost;
            EXPECT_DOUBLE_EQ(adapter.GetNormalizedValue(0), c.expected / 2.0) << c.value;
        }
    }

    auto& hidden = loaded.Processor().GetParams().GetAt(3);
    // Index 3 is Hidden, which is in the list only because Level follows it. Its value of 0.25
    // must survive a write by either way.
    ASSERT_TRUE(adapter.GetItem(3)->IsReadOnly());
    hidden.SetValue(0.75);
    EXPECT_DOUBLE_EQ(hidden.GetValue(), 0.25) << "a read-only parameter refuses our writes";
    loaded.Processor().SetParameterValue(3, 0.75);
    EXPECT_DOUBLE_EQ(hidden.GetValue(), 0.25);
}

// Hidden is not automatable, so an edit by the plug-in's editor notifies no listener, but the
// component still has to get it with the next block.
TEST(VST3HostParams, EditsOfParametersOutsideTheListStillReachTheComponent)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(64));
    // One counter listens to every parameter in the list, so a change reported under a wrong index
    // would be caught too.
    CCounter changed;
    for (int i = 0; i < processor.GetParams().GetCount(); ++i)
        processor.GetParams().GetAt(i).GetValueChangedEvent().AddListener(&changed);
    loaded.probe.ControllerEdit(kFixtureHiddenId, 0.9);
    EXPECT_EQ(changed.count, 0);
    CBlock block(2, 2, 32);
    processor.Process(block.data);
    // Exactly one point means the edit was neither lost nor sent twice, and its value is passed on
    // as the plug-in gave it.
    ASSERT_EQ(loaded.Log().pointCount, 1);
    EXPECT_EQ(loaded.Log().points[0].id, kFixtureHiddenId);
    EXPECT_DOUBLE_EQ(loaded.Log().points[0].value, 0.9);
    for (int i = 0; i < processor.GetParams().GetCount(); ++i)
        processor.GetParams().GetAt(i).GetValueChangedEvent().DetachListener(&changed);
}

// A mapped control moves a parameter from inside the chain's blocks: the component takes the value
// with the next block, the controller (whose thread the audio thread is not) only at the next
// upkeep or timer period, once; the value reads back at once meanwhile.
TEST(VST3HostParams, ValuesFromTheHostReachTheControllerOffTheAudioThread)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    processor.Init(48000.0, MakeSetup(64));
    CBlock block(2, 2, 64);
    // This block runs before any counter is copied, so calls made on the first block do not count
    // against the cases below.
    processor.Process(block.data);
    Steinberg::Vst::IEditController* controller = processor.GetParamsAdapter().GetController();
    ASSERT_NE(controller, nullptr);
    auto& gain = processor.GetParams().GetAt(0);
    const SVST3FixtureLog& log = loaded.Log();

    // The three ways a waiting value gets from the host to the controller.
    enum class EOffTheAudioThread
    {
        kUpkeep,
        kTimer,
        kFlushBeforeASave
    };
    struct Case
    {
        EOffTheAudioThread way;
        const char* offTheAudioThread;
        double plain;
    };
    // Each value differs from the one before, starting from the default of 1.0, so each case has
    // something to deliver. Normalized they are 0.75, 0.25 and 0.625.
    const Case cases[] = {{EOffTheAudioThread::kUpkeep, "upkeep", 1.5},
                          {EOffTheAudioThread::kTimer, "timer", 0.5},
                          {EOffTheAudioThread::kFlushBeforeASave, "flush before a save", 1.25}};
    for (const Case& c : cases)
    {
        // Read before the counters are copied, because this is itself a getParamNormalized call.
        // The matching read after the block likewise comes after the counters are compared.
        const double before = controller->getParamNormalized(kFixtureGainId);
        const int sets = log.setParamNormalizedCalls;
        const int gets = log.getParamNormalizedCalls;
        // The audio thread: the control, then the block.
        processor.SetParameterValue(0, c.plain);
        processor.Process(block.data);
        // Neither setting the value nor processing the block may call the controller, in either
        // direction.
        EXPECT_EQ(log.setParamNormalizedCalls, sets) << c.offTheAudioThread;
        EXPECT_EQ(log.getParamNormalizedCalls, gets) << c.offTheAudioThread;
        EXPECT_DOUBLE_EQ(log.gain, c.plain / 2.0) << "the component has it";
        EXPECT_DOUBLE_EQ(gain.GetValue(), c.plain) << c.offTheAudioThread;
        // The controller still has the old value here, while the parameter object already answers
        // with the new one.
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFixtureGainId), before);

        switch (c.way)
        {
        case EOffTheAudioThread::kUpkeep:
            // The false does not say whether a value was delivered: the later Upkeep, with nothing
            // waiting, answers the same.
            EXPECT_FALSE(processor.Upkeep());
            break;
        case EOffTheAudioThread::kTimer:
            timers.Tick();
            break;
        case EOffTheAudioThread::kFlushBeforeASave:
            processor.FlushParameterChanges();
            break;
        }
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFixtureGainId), c.plain / 2.0)
            << c.offTheAudioThread;
        EXPECT_EQ(log.setParamNormalizedCalls, sets + 1) << c.offTheAudioThread;
        // Both upkeep and timer run again. A value that stayed marked as waiting after delivery
        // would be sent a second time and make the count sets + 2.
        EXPECT_FALSE(processor.Upkeep());
        timers.Tick();
        EXPECT_EQ(log.setParamNormalizedCalls, sets + 1) << "once";
        EXPECT_DOUBLE_EQ(gain.GetValue(), c.plain);
    }

    // The controller announces new values of its own while the host's waits: the host's stays.
    processor.SetParameterValue(0, 1.5);
    EXPECT_EQ(loaded.probe.Restart(Steinberg::Vst::kParamValuesChanged), Steinberg::kResultOk);
    // The controller still holds 0.625 from the last case. Taking its values over now would bring
    // Gain back to 1.25 and lose the host's 1.5.
    EXPECT_DOUBLE_EQ(gain.GetValue(), 1.5);
    processor.Upkeep();
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFixtureGainId), 0.75);

    // The framework sets the value the controller still holds while the host's waits: it is a
    // change, and the later value stays.
    ASSERT_DOUBLE_EQ(controller->getParamNormalized(kFixtureGainId), 0.75);
    processor.SetParameterValue(0, 0.5);
    // The controller holds 0.75 and the host's 0.25 is waiting. Compared with the controller
    // alone, 1.5 would look unchanged and the next upkeep would deliver the outdated 0.25, so the
    // comparison has to take the waiting value into account.
    gain.SetValue(1.5);
    EXPECT_DOUBLE_EQ(processor.GetParamsAdapter().GetNormalizedValue(0), 0.75);
    processor.Upkeep();
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFixtureGainId), 0.75);
    EXPECT_DOUBLE_EQ(gain.GetValue(), 1.5);
}

// The chain asks whether a plug-in is bypassed inside its blocks: the bypass parameter's value as
// the component has it answers, without asking the controller, also one the host just set.
TEST(VST3HostParams, BypassIsReadWithoutTheController)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureSingle", kSingleCid);
    ASSERT_TRUE(loaded);
    auto& processor = loaded.Processor();
    ASSERT_EQ(processor.GetBypassParamIndex(), 1);
    processor.Init(48000.0, MakeSetup(64));
    const SVST3FixtureLog& log = loaded.Log();
    // On first, then off, so that both answers follow from a value just set. Asking again after
    // Upkeep shows that delivery to the controller does not alter the answer.
    for (const double value : {1.0, 0.0})
    {
        const int gets = log.getParamNormalizedCalls;
        processor.SetParameterValue(1, value);
        EXPECT_EQ(processor.IsBypassed(), value > 0.5);
        EXPECT_EQ(log.getParamNormalizedCalls, gets);
        processor.Upkeep();
        EXPECT_EQ(processor.IsBypassed(), value > 0.5);
    }
    // Bypass is switched on first so that the editor's 0.0 below is a real change.
    processor.SetBypass(true);
    EXPECT_TRUE(processor.IsBypassed());
    // The plug-in's editor turns it off.
    loaded.probe.ControllerEdit(kFixtureSingleBypassId, 0.0);
    EXPECT_FALSE(processor.IsBypassed());
}

// Parameter objects can still be reached after Detach. They must then answer zero, no text or
// false, and accept a write without effect on the caller.
TEST(VST3HostParams, DetachedParametersAnswerNothing)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    auto& params = loaded.Processor().GetParamsAdapter();
    params.Detach();
    auto& gain = params.GetAt(0);
    EXPECT_DOUBLE_EQ(gain.GetValue(), 0.0);
    gain.SetValue(1.0);
    EXPECT_DOUBLE_EQ(gain.GetInfo().GetMax(), 0.0);
    EXPECT_EQ(Text(gain.GetInfo(), 1.0), "<null>");
    double value = 0.0;
    EXPECT_FALSE(gain.GetInfo().GetValueToText().TextToValue("1", value));
}

// A plug-in may hold the handler longer than its owner lives, so the handler has to answer every
// call both before and after ClearOwner.
TEST(VST3ComponentHandler, AnswersItsInterfacesAndNothingAfterTheOwnerIsGone)
{
    CManualTimers timers;
    SLoaded loaded("VST3FixtureEffect", kEffectCid);
    ASSERT_TRUE(loaded);
    CVST3ComponentHandler* handler = loaded.adapter->GetComponentHandler();
    ASSERT_NE(handler, nullptr);

    const Steinberg::FUID answered[] = {Steinberg::Vst::IComponentHandler::iid,
                                        Steinberg::Vst::IComponentHandler2::iid,
                                        Steinberg::Vst::IUnitHandler::iid, Steinberg::FUnknown::iid};
    for (const Steinberg::FUID& iid : answered)
    {
        void* object = nullptr;
        EXPECT_EQ(handler->queryInterface(iid, &object), Steinberg::kResultOk);
        ASSERT_NE(object, nullptr);
        // A successful queryInterface hands over a reference, which is given back here; otherwise
        // the count would grow with each interface asked for.
        static_cast<Steinberg::FUnknown*>(object)->release();
    }
    // Starts as a non-null pointer, so the null check below proves that the refusal cleared it.
    void* object = &object;
    EXPECT_EQ(handler->queryInterface(Steinberg::Vst::IMidiMapping::iid, &object), Steinberg::kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(handler->requestOpenEditor("editor"), Steinberg::kNotImplemented);
    // An identifier of no automatable parameter: answered, nothing happens.
    EXPECT_EQ(handler->beginEdit(kFixtureHiddenId), Steinberg::kResultOk);
    EXPECT_EQ(handler->beginEdit(12345), Steinberg::kResultOk);
    EXPECT_FALSE(loaded.Processor().GetParams().GetAt(3).IsCapturing());

    // From here a whole gesture, a restart and a program list change are still answered with
    // kResultOk, but the value stays and no capture starts.
    handler->ClearOwner();
    const double before = loaded.Processor().GetParamsAdapter().GetNormalizedValue(0);
    EXPECT_EQ(handler->beginEdit(kFixtureGainId), Steinberg::kResultOk);
    EXPECT_EQ(handler->performEdit(kFixtureGainId, 0.125), Steinberg::kResultOk);
    EXPECT_EQ(handler->endEdit(kFixtureGainId), Steinberg::kResultOk);
    EXPECT_EQ(handler->restartComponent(Steinberg::Vst::kLatencyChanged), Steinberg::kResultOk);
    EXPECT_EQ(handler->notifyProgramListChange(1, 0), Steinberg::kResultOk);
    EXPECT_EQ(handler->requestOpenEditor("editor"), Steinberg::kNotImplemented);
    EXPECT_DOUBLE_EQ(loaded.Processor().GetParamsAdapter().GetNormalizedValue(0), before);
    EXPECT_FALSE(loaded.Processor().GetParams().GetAt(0).IsCapturing());
}

// The name must come back terminated, and a message made by the host belongs to the caller.
TEST(VST3HostApplication, NamesTheHostAndMakesMessages)
{
    Velto::Audio::VST3Host::CVST3HostApplication host;
    Steinberg::Vst::String128 name;
    // Fills the whole buffer with no terminator in it, so the comparison holds only if getName
    // writes the terminating zero itself.
    for (auto& c : name)
        c = u'#';
    ASSERT_EQ(host.getName(name), Steinberg::kResultOk);
    EXPECT_STREQ(Velto::Audio::VST3Host::UTF16ToUTF8(name).GetString(), "Tarnwick's VST3 Host");
    void* message = nullptr;
    Steinberg::TUID iid;
    Steinberg::Vst::IMessage::iid.toTUID(iid);
    // The same identifier is passed as the class and as the interface wanted.
    ASSERT_EQ(host.createInstance(iid, iid, &message), Steinberg::kResultOk);
    ASSERT_NE(message, nullptr);
    static_cast<Steinberg::Vst::IMessage*>(message)->release();
}

// Texts from a plug-in need not be terminated; surrogates must pair.
TEST(VST3Text, ConversionsStayInsideTheirBuffers)
{
    // All 128 units are used and none is zero, so only the size limit can end the reading. Each x
    // takes one byte in UTF-8, hence the length of 128.
    Steinberg::char16 full[Velto::Audio::VST3Host::kString128Size];
    for (auto& c : full)
        c = u'x';
    EXPECT_EQ(Velto::Audio::VST3Host::UTF16ToUTF8(full).GetLength(), 128);
    const Steinberg::char16 broken[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0};
    // 0xD800 is followed by a letter and 0xDC00 has no high half before it, so each becomes
    // U+FFFD, the bytes EF BF BD. 0xD83D with 0xDE00 is a proper pair and gives four bytes. The
    // literal is split before the b because b is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_STREQ(Velto::Audio::VST3Host::UTF16ToUTF8(broken).GetString(), "a\xEF\xBF\xBD"
                                                                          "b\xEF\xBF\xBD\xF0\x9F\x98\x80");

    Steinberg::char16 small[4];
    // The size counts the terminator, so four units hold three letters.
    Velto::Audio::VST3Host::UTF8ToUTF16("abcdef", small, 4);
    EXPECT_EQ(std::u16string(small), u"abc");
    // A character that does not fit whole is left out.
    Velto::Audio::VST3Host::UTF8ToUTF16("ab\xF0\x9F\x98\x80", small, 4);
    // Two letters, a surrogate pair and the terminator would need five units. Filling the one left
    // with the high half would produce a broken pair.
    EXPECT_EQ(std::u16string(small), u"ab");
    // C3 A9 is the two-byte form of U+00E9. The byte FF cannot occur in UTF-8 and is replaced by
    // U+FFFD.
    Velto::Audio::VST3Host::UTF8ToUTF16("\xC3\xA9\xFF", small, 4);
    EXPECT_EQ(std::u16string(small), u"\u00E9\uFFFD");
    EXPECT_STREQ(Velto::Audio::VST3Host::BoundedText("abcdef", 3).GetString(), "abc");
}

} // namespace
