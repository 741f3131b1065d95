// The plug-in settings' wrappers: descriptions of the general page and of the control setup
// dialog, the conversions and range clamping into a MIDI CC setting, who notifies when, and the
// "Use global skin" option reaching the enabled state of the page's widgets through a link.

#include "WrappersTestSupport.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDILearner.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/wrappers/SettingsWrappers.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Audio::Plugin::CMIDICCSetting;

namespace SettingsWrappersTests
{

using TessellarTest::CCounter;
using TessellarTest::ExpectDescription;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SettingsWrappers, GeneralPageDescribesItsTwoSettings)
{
    // The value holders are declared before the wrappers that refer to them, so they are destroyed
    // after them.
    Core::TValue<bool> useGlobal(true);
    Core::TValue<double> rate(30.0);
    // The factory returns a bare pointer that the caller owns; the unique_ptr takes it over at
    // once.
    std::unique_ptr<CBoolSettingWrapper> global(CreateUseGlobalSkinWrapper(useGlobal));
    std::unique_ptr<CDoubleSettingWrapper> refresh(CreateRefreshRateWrapper(rate));
    // The expected row holds a label, the type, minimum, maximum, default and display name.
    ExpectDescription(global->GetInfo(), {"global skin", kParamTypeBoolean, 0, 1, 0, "Use global skin"});
    ExpectDescription(refresh->GetInfo(), {"refresh rate", kParamTypeReal, 1, 500, 20, "Output data refresh rate"});
    // The current values differ from the defaults, 1 against 0 and 30 against 20, so a default
    // taken from the holder or a value taken from the description would be noticed.
    EXPECT_EQ(global->GetValue(), 1.0);
    EXPECT_EQ(refresh->GetValue(), 30.0);
}

TEST(SettingsWrappers, RefreshRateStaysWithin1To500HzAndNotifiesEveryWrite)
{
    Core::TValue<double> rate(20.0);
    std::unique_ptr<CDoubleSettingWrapper> refresh(CreateRefreshRateWrapper(rate));
    CCounter notified;
    refresh->GetValueChangedEvent().AddListener(&notified);

    // 0 and -5 are raised to 1 and 1000 is lowered to 500. NaN has no place in the range and
    // writes the default 20, while 60.5 keeps its fraction.
    const struct
    {
        double written, stored;
    } cases[] = {{20.0, 20.0}, {20.0, 20.0}, {0.0, 1.0}, {-5.0, 1.0}, {1000.0, 500.0}, {kNaN, 20.0}, {60.5, 60.5}};
    for (const auto& c : cases)
    {
        refresh->SetValue(c.written);
        EXPECT_EQ(rate.GetValue(), c.stored) << c.written;
    }
    // Seven rows give seven events, including the repeated 20: the wrapper raises one for each
    // write without comparing values.
    EXPECT_EQ(notified.count, 7) << "the value holder has no event the wrapper listens to";
    refresh->GetValueChangedEvent().DetachListener(&notified);
}

// The rate is brought into 1..500 before the division, so 0 and -3 count as 1 Hz and give 1000 ms,
// and 1e9 counts as 500 Hz and gives 2 ms. NaN uses the default 20 Hz, hence 50 ms. For 3 Hz the
// quotient 333.3 loses its fraction.
TEST(SettingsWrappers, RefreshPeriodNeverDropsToZero)
{
    const struct
    {
        double hz;
        std::int32_t ms;
    } cases[] = {{20, 50}, {500, 2}, {1, 1000}, {0, 1000}, {-3, 1000}, {1e9, 2}, {kNaN, 50}, {3, 333}};
    for (const auto& c : cases)
        EXPECT_EQ(RefreshPeriodFromRate(c.hz), c.ms) << c.hz;
}

TEST(SettingsWrappers, ControlSetupDescriptionsFollowTheChannelFlag)
{
    CMIDICCSetting setting(true);
    SMIDICCSettingWrappers withFlag = CreateMIDICCSettingWrappers(setting, true, true);
    // Both sets wrap the same setting and differ only in the second argument, so differences in
    // their descriptions come from that flag alone.
    SMIDICCSettingWrappers without = CreateMIDICCSettingWrappers(setting, false, true);
    // Fatal, because the automation wrapper is dereferenced below.
    ASSERT_NE(withFlag.automationEnabled, nullptr);
    EXPECT_EQ(without.automationEnabled, nullptr) << "no automation column without the flag";

    ExpectDescription(withFlag.automationEnabled->GetInfo(), {"automation", kParamTypeBoolean, 0, 1, 0,
                                                              "automationEnabled"});
    ExpectDescription(withFlag.midiEnabled->GetInfo(), {"midi", kParamTypeBoolean, 0, 1, 0, "midiEnabled"});
    // The flag moves the lower end of the channel range from 0 to 1, and the default moves with
    // it, so it stays inside the range.
    ExpectDescription(withFlag.channel->GetInfo(), {"channel 1..16", kParamTypeInteger, 1, 16, 1, "channel"});
    ExpectDescription(without.channel->GetInfo(), {"channel 0..16", kParamTypeInteger, 0, 16, 0, "channel"});
    ExpectDescription(withFlag.number->GetInfo(), {"number", kParamTypeInteger, 0, 127, 65, "number"});
    ExpectDescription(withFlag.curve->GetInfo(), {"curve", kParamTypeInteger, 0, 12, 6, "curve"});
}

// The field name selects both the wrapper to write and the getter to check; a name other than
// "channel" or "number" means the curve.
struct SWriteCase
{
    const char* field;
    double written;
    int stored;
};

class MIDICCSettingWriteTest : public testing::TestWithParam<SWriteCase>
{
};

// Whole numbers are truncated toward zero, then kept within the description's range: the
// setting stores what it gets, and the audio side indexes its curve table with it.
TEST_P(MIDICCSettingWriteTest, TruncatesAndClampsWholeNumbers)
{
    const SWriteCase& c = GetParam();
    CMIDICCSetting setting;
    SMIDICCSettingWrappers w = CreateMIDICCSettingWrappers(setting, false, false);
    const std::string field = c.field;
    // A borrowed pointer: the set w keeps ownership and lives until the end of the test.
    CMIDICCSettingIntWrapper* wrapper =
        field == "channel" ? w.channel.get() : (field == "number" ? w.number.get() : w.curve.get());
    wrapper->SetValue(c.written);
    const int stored =
        field == "channel" ? setting.GetChannel() : (field == "number" ? setting.GetNumber() : setting.GetCurve());
    EXPECT_EQ(stored, c.stored);
    // The value is also read back through the wrapper, which must show what was stored and not
    // what was written.
    EXPECT_EQ(wrapper->GetValue(), c.stored);
}

// -0.5 becomes 0 by truncation alone, while -7 is raised to 0 by the range. -1e300 does not fit an
// int and must be limited before it is converted. NaN writes the default of the field concerned: 0
// for the channel, 65 for the number and 6 for the curve.
INSTANTIATE_TEST_SUITE_P(
    Settings, MIDICCSettingWriteTest,
    testing::Values(SWriteCase{"channel", 3.9, 3}, SWriteCase{"channel", -0.5, 0}, SWriteCase{"channel", 20, 16},
                    SWriteCase{"channel", -7, 0}, SWriteCase{"channel", kNaN, 0}, SWriteCase{"number", 64.0, 64},
                    SWriteCase{"number", 200, 127}, SWriteCase{"number", -1e300, 0}, SWriteCase{"number", kNaN, 65},
                    SWriteCase{"curve", 12.5, 12}, SWriteCase{"curve", 200, 12}, SWriteCase{"curve", -1, 0},
                    SWriteCase{"curve", kNaN, 6}));

TEST(SettingsWrappers, ChannelFromOneRefusesAnyChannel)
{
    CMIDICCSetting setting(true);
    SMIDICCSettingWrappers w = CreateMIDICCSettingWrappers(setting, true, true);
    // 0 would stand for any channel; with the range starting at 1 it is raised to 1.
    w.channel->SetValue(0.0);
    EXPECT_EQ(setting.GetChannel(), 1);
}

TEST(SettingsWrappers, FlagsMinAndMaxPassThrough)
{
    CMIDICCSetting setting(false);
    SMIDICCSettingWrappers w = CreateMIDICCSettingWrappers(setting, true, true);
    // A flag is set by any value other than zero and NaN, so 0.5 switches it on.
    w.midiEnabled->SetValue(0.5);
    EXPECT_TRUE(setting.IsMIDIEnabled());
    w.automationEnabled->SetValue(1.0);
    EXPECT_TRUE(setting.IsAutomationEnabled());
    w.midiEnabled->SetValue(0.0);
    EXPECT_FALSE(setting.IsMIDIEnabled());
    w.min->SetValue(0.25);
    // The maximum ends up below the minimum, -3.5 against 0.25, and both are stored as given: the
    // wrappers do not compare or swap the two.
    w.max->SetValue(-3.5);
    EXPECT_EQ(setting.GetMin(), 0.25);
    EXPECT_EQ(setting.GetMax(), -3.5);
}

// The dialog's wrappers listen to the setting's single change event: one change of any field makes
// each of them notify once; the page's wrappers notify only for their own writes.
TEST(SettingsWrappers, OneChannelChangeNotifiesEveryDialogWrapperOnce)
{
    CMIDICCSetting setting(true);
    // The third argument decides whether the wrappers listen to the setting: true for the dialog,
    // false for the page. Both sets share one setting, so a single write shows the difference.
    SMIDICCSettingWrappers dialog = CreateMIDICCSettingWrappers(setting, true, true);
    SMIDICCSettingWrappers page = CreateMIDICCSettingWrappers(setting, true, false);
    // The wrappers have different classes; pointers to their common base let one loop handle them.
    // The position in the array matters later, where index 6 is the dialog's max and index 2 the
    // page's.
    TICaptureObjectWrapper<double, IConstParamInfo>* dialogWrappers[] = {
        dialog.automationEnabled.get(), dialog.midiEnabled.get(), dialog.channel.get(), dialog.number.get(),
        dialog.curve.get(), dialog.min.get(), dialog.max.get()};
    TICaptureObjectWrapper<double, IConstParamInfo>* pageWrappers[] = {page.midiEnabled.get(), page.number.get(),
                                                                       page.max.get()};
    // Sized in full before any listener is added: the events keep the addresses of the elements,
    // which a growing vector would move.
    std::vector<CCounter> dialogCounts(std::size(dialogWrappers));
    std::vector<CCounter> pageCounts(std::size(pageWrappers));
    for (std::size_t i = 0; i < dialogCounts.size(); ++i)
        dialogWrappers[i]->GetValueChangedEvent().AddListener(&dialogCounts[i]);
    for (std::size_t i = 0; i < pageCounts.size(); ++i)
        pageWrappers[i]->GetValueChangedEvent().AddListener(&pageCounts[i]);

    // Written through one wrapper only. The setting's event then reaches all seven, and the
    // writing wrapper must not add an event of its own, which would bring its count to 2.
    dialog.channel->SetValue(5.0);
    for (const CCounter& count : dialogCounts)
        EXPECT_EQ(count.count, 1);
    for (const CCounter& count : pageCounts)
        EXPECT_EQ(count.count, 0);

    dialog.channel->SetValue(5.0);
    for (const CCounter& count : dialogCounts)
        EXPECT_EQ(count.count, 1) << "an unchanged setting fires nothing";

    // Writes back the value already stored, so the setting stays silent and only the page's
    // wrapper, which raises its own event on a write, is counted.
    page.max->SetValue(setting.GetMax());
    EXPECT_EQ(pageCounts[2].count, 1) << "the page's max wrapper notifies even an unchanged write";
    EXPECT_EQ(dialogCounts[6].count, 1) << "the dialog's does not";

    // The counters are declared after the wrappers and would be destroyed first, so they have to
    // be detached before the test ends.
    for (std::size_t i = 0; i < dialogCounts.size(); ++i)
        dialogWrappers[i]->GetValueChangedEvent().DetachListener(&dialogCounts[i]);
    for (std::size_t i = 0; i < pageCounts.size(); ++i)
        pageWrappers[i]->GetValueChangedEvent().DetachListener(&pageCounts[i]);
}

TEST(SettingsWrappers, LearnSwitchFollowsTheLearner)
{
    CMIDICCSetting setting;
    Audio::Plugin::CMIDICCMessage message;
    // The learner is given the message and the setting, so both are declared before it and outlive
    // it.
    Audio::Plugin::CMIDILearner learner(message, setting, false);
    std::unique_ptr<CEnableWrapper> learn(CreateEnableWrapper(learner, SettingsRows::kLearn, true));
    ExpectDescription(learn->GetInfo(), {"learn", kParamTypeBoolean, 0, 1, 0, "learn"});
    CCounter notified;
    learn->GetValueChangedEvent().AddListener(&notified);
    // The learner starts switched off, so the first write is a change and fires, while the second
    // finds it already on.
    learn->SetValue(1.0);
    EXPECT_TRUE(learner.IsEnabled());
    learn->SetValue(1.0);
    EXPECT_EQ(notified.count, 1) << "the learner notifies only a change";
    // Switched off at the learner, not through the wrapper. The wrapper must both show the new
    // state and relay the event, which takes the count from 1 to 2.
    learner.SetEnabled(false);
    EXPECT_EQ(learn->GetValue(), 0.0);
    EXPECT_EQ(notified.count, 2);
    learn->GetValueChangedEvent().DetachListener(&notified);
}

TEST(SettingsWrappers, ParamWrapperFollowsTheParametersGestures)
{
    CCaptureParam curve;
    // The range is set before the value and before the wrapper is created, since the wrapper's
    // description is taken from the parameter.
    curve.GetParamInfo().Set(CParamInfo(kParamTypeInteger, 0, 12, 6, "curve"));
    curve.SetValue(6);
    std::unique_ptr<CCaptureParamWrapper> wrapper(CreateCaptureParamWrapper(curve));
    ExpectDescription(wrapper->GetInfo(), {"copied", kParamTypeInteger, 0, 12, 6, "curve"});
    CCounter notified, started, ended;
    wrapper->GetValueChangedEvent().AddListener(&notified);
    wrapper->GetCaptureStartedEvent().AddListener(&started);
    wrapper->GetCaptureEndedEvent().AddListener(&ended);

    wrapper->StartCapture();
    EXPECT_TRUE(curve.IsCapturing());
    EXPECT_TRUE(wrapper->IsCapturing());
    wrapper->StartCapture();
    EXPECT_EQ(started.count, 1) << "the parameter reports one gesture";
    // The parameter already holds 6, so neither write changes it, yet both are reported. The MIDI
    // setting wrappers that listen to their owner stay silent in the same case.
    wrapper->SetValue(6);
    wrapper->SetValue(6);
    EXPECT_EQ(notified.count, 2) << "the value-set event fires on every set";
    // One stop ends the gesture although it was started twice: starts are not counted, and a
    // single end event is reported.
    wrapper->StopCapture();
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(wrapper->IsCapturing());

    wrapper->GetValueChangedEvent().DetachListener(&notified);
    wrapper->GetCaptureStartedEvent().DetachListener(&started);
    wrapper->GetCaptureEndedEvent().DetachListener(&ended);
}

// A widget's enabled state, as the pages wrap it without listening.
class CFakeEnable : public Core::IEnable
{
public:
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEventProvider() override { return changed; }
    void SetEnabled(bool value) override
    {
        // Reports real changes only, so a relaying wrapper stays silent when the same state is
        // written again.
        if (value != enabled)
        {
            enabled = value;
            changed.Notify();
        }
    }
    // Starts out true, so a false arriving from the option through the link is visible as a
    // change.
    bool enabled = true;
    Core::CEventProvider changed;
};

TEST(SettingsWrappers, GlobalSkinOptionReachesTheWidgetsThroughThePagesLink)
{
    Core::TValue<bool> useGlobal(false);
    std::unique_ptr<CBoolSettingWrapper> option(CreateUseGlobalSkinWrapper(useGlobal));
    CFakeEnable field, browse;
    const SPropertyDescription row{"enabled", "enabled", kParamTypeBoolean, 0, 1};
    // The false flag keeps these wrappers from listening to the widgets; here they serve only as
    // targets that are written to.
    std::unique_ptr<CEnableWrapper> fieldEnabled(CreateEnableWrapper(field, row, false));
    std::unique_ptr<CEnableWrapper> browseEnabled(CreateEnableWrapper(browse, row, false));

    CMultipleCaptureParamLink link;
    // The link is switched on before it gets any ends, so adding a target already carries the
    // option's value over: the widget starts enabled, the option is off, and the widget is
    // disabled at once.
    link.SetEnabled(true);
    link.AddSource(option.get());
    link.AddTarget(fieldEnabled.get());
    EXPECT_FALSE(field.enabled) << "appending a destination propagates once";
    // A target added later is brought into line in the same way, without a new write to the
    // option.
    link.AddTarget(browseEnabled.get());
    EXPECT_FALSE(browse.enabled);

    // The write is stored in the holder and raises the option wrapper's own event; the link passes
    // the value to both target wrappers, which call SetEnabled on their widgets.
    option->SetValue(1.0);
    EXPECT_TRUE(useGlobal.GetValue());
    EXPECT_TRUE(field.enabled);
    EXPECT_TRUE(browse.enabled);
    option->SetValue(0.0);
    EXPECT_FALSE(field.enabled);
    EXPECT_FALSE(browse.enabled);
    // The link works on bare pointers to wrappers owned by this test, so it is released while they
    // still exist.
    link.Disconnect();
}

TEST(SettingsWrappers, ModelObjectEnabledStateTakesItsCurrentStateAsDefault)
{
    CFakeEnable object;
    // Set before the wrapper is created, because the default is taken from the state at that
    // moment: disabled gives 0. Writing the field directly raises no event.
    object.enabled = false;
    const SPropertyDescription enabledRow{"enabled", "object", kParamTypeBoolean, 0, 1, "disabled;enabled"};
    std::unique_ptr<CEnableWrapper> enabled(CreateEnableWrapper(object, enabledRow, true, true));
    EXPECT_EQ(enabled->GetInfo().GetDefault(), 0.0);
    CCounter notified;
    enabled->GetValueChangedEvent().AddListener(&notified);
    object.SetEnabled(true);
    EXPECT_EQ(notified.count, 1) << "the object's own event is relayed";
    // The object is already enabled and does not notify. The count staying at 1 shows that a
    // listening wrapper raises nothing itself.
    enabled->SetValue(1.0);
    EXPECT_EQ(notified.count, 1);
    enabled->GetValueChangedEvent().DetachListener(&notified);
}

} // namespace SettingsWrappersTests
