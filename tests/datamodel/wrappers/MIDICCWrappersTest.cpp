// The MIDI CC settings as the plug-in GUI publishes them to skins: behind parameter timer proxies,
// with their descriptions, conversions and clamping, and the last received message.

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "core/FakeTimerProvider.h"
#include "datamodel/wrappers/MIDICCWrappers.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Audio::Plugin::CMIDICCMessage;
using Velto::Audio::Plugin::CMIDICCSetting;

namespace MIDICCWrappersTests
{

using TessellarTest::CCounter;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds one MIDI CC setting with its publications. Tests write through a proxy, to a wrapper
// directly, or to the setting itself, and tick the fake timers before they count what the proxies
// report.
class MIDICCPublicationTest : public testing::Test
{
protected:
    MIDICCPublicationTest()
    {
        // The symmetric range, the name "Gain" and the unit are distinctive on purpose of
        // comparison: the min and max properties must show -24..24 and "dB", while channel and CC
        // must keep their own ranges.
        control.Set(CParamInfo(kParamTypeReal, -24.0, 24.0, 0.0, "Gain", "dB"));
        // With the flag false the channel range starts at 0; the ChannelsFromOne test below passes
        // true and gets 1.
        publications = CreateMIDICCSettingPublications("midi.input0", setting, control, false, timers);
        // The map stores pointers into the vector, so publications must not grow or be reassigned
        // after this loop.
        for (SMIDICCPublication& p : publications)
            byName[p.name] = &p;
    }
    ~MIDICCPublicationTest() override
    {
        // Members die in reverse order, counters first, so a counter left attached would be a
        // dangling listener while the proxies are still alive. The destructor body runs before any
        // member goes, which makes it the right place to detach.
        for (auto& [name, counter] : counters)
            byName[name]->proxy->GetValueChangedEvent().DetachListener(&counter);
    }

    // The lookup uses at(), which throws on an unknown name; operator[] would insert a null
    // pointer and then dereference it.
    CCaptureParamTimerProxy& Proxy(const std::string& name) { return *byName.at(name)->proxy; }
    CCounter& Listen(const std::string& name)
    {
        // A std::map never moves its elements, so the address handed to the event stays valid when
        // counters for other names are added later.
        CCounter& counter = counters[name];
        Proxy(name).GetValueChangedEvent().AddListener(&counter);
        return counter;
    }

    // Declaration order matters: publications are built on control, setting and timers, so they
    // come after these three and are destroyed before them.
    CParamInfo control;
    CMIDICCSetting setting{true};
    TessellarTest::CFakeTimerProvider timers;
    std::vector<SMIDICCPublication> publications;
    std::map<std::string, SMIDICCPublication*> byName;
    std::map<std::string, CCounter> counters;
};

TEST_F(MIDICCPublicationTest, PublishesFiveDescribedPropertiesUnderThePrefix)
{
    // Rows stand in publishing order and are compared by index, so a changed order fails as well
    // as a changed description.
    const struct
    {
        const char* key;
        const char* name;
        std::int32_t type;
        double min, max;
    } rows[] = {{"midi.input0.enabled", "Gain Enabled", kParamTypeBoolean, 0, 1},
                {"midi.input0.channel", "Gain Channel", kParamTypeInteger, 0, 16},
                {"midi.input0.cc", "Gain CC", kParamTypeInteger, 0, 127},
                {"midi.input0.min", "Gain min", kParamTypeReal, -24, 24},
                {"midi.input0.max", "Gain max", kParamTypeReal, -24, 24}};
    // A fatal assertion, because the loop indexes publications by row and would read past the end
    // of a shorter vector.
    ASSERT_EQ(publications.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(publications[i].name, rows[i].key);
        const IConstParamInfo& info = publications[i].wrapper->GetInfo();
        EXPECT_STREQ(info.GetName(), rows[i].name);
        EXPECT_EQ(info.GetType(), rows[i].type);
        EXPECT_EQ(info.GetMin(), rows[i].min);
        EXPECT_EQ(info.GetMax(), rows[i].max);
    }
    EXPECT_EQ(byName["midi.input0.cc"]->wrapper->GetInfo().GetDefault(), 65.0);
    EXPECT_STREQ(byName["midi.input0.min"]->wrapper->GetInfo().GetUnit(), "dB");
    EXPECT_EQ(timers.GetCount(), 5u) << "each proxy runs on the model's timer";
}

TEST_F(MIDICCPublicationTest, ARepeatedCCWriteFiresNothing)
{
    CCounter& cc = Listen("midi.input0.cc");
    Proxy("midi.input0.cc").SetValue(64.0);
    // Checked before any tick: the write reaches the setting at once, only the event count needs
    // the timers.
    EXPECT_EQ(setting.GetNumber(), 64);
    timers.TickAll();
    // The first write may be reported more than once, so its count serves as the baseline instead
    // of an exact number.
    const int afterFirst = cc.count;
    EXPECT_GE(afterFirst, 1);
    Proxy("midi.input0.cc").SetValue(64.0);
    timers.TickAll();
    EXPECT_EQ(cc.count, afterFirst) << "the setting did not change, so nothing is republished";
}

TEST_F(MIDICCPublicationTest, OneChannelChangeReachesEveryPropertyOnce)
{
    // Listens to all five properties although only the channel will change, since the wrappers
    // share the setting's one event.
    for (const SMIDICCPublication& p : publications)
        Listen(p.name);
    setting.SetChannel(9); // made elsewhere: MIDI learn, the setup dialog
    timers.TickAll();
    // The second tick shows that the change is not published again: the counts must still be 1
    // after both.
    timers.TickAll();
    EXPECT_EQ(Proxy("midi.input0.channel").GetValue(), 9.0);
    // Every wrapper relays the setting's single event, and each proxy republishes it once.
    for (auto& [name, counter] : counters)
        EXPECT_EQ(counter.count, 1) << name;
}

struct SWriteCase
{
    const char* key;
    double written;
    double stored;
};

// Takes WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and a second such base would be ambiguous.
class MIDICCWriteTest : public MIDICCPublicationTest, public testing::WithParamInterface<SWriteCase>
{
};

TEST_P(MIDICCWriteTest, ConvertsAndClampsBeforeTheSetting)
{
    const SWriteCase& c = GetParam();
    // The write bypasses the proxy, so no tick is needed before the setting is read.
    byName.at(c.key)->wrapper->SetValue(c.written);
    const std::string key = c.key;
    // Picks the getter that matches the key; a key that is none of the four named here is read as
    // the enabled flag, turned into 1 or 0.
    const double stored = key == "midi.input0.channel" ? setting.GetChannel()
                          : key == "midi.input0.cc"    ? setting.GetNumber()
                          : key == "midi.input0.min"   ? setting.GetMin()
                          : key == "midi.input0.max"   ? setting.GetMax()
                                                       : (setting.IsMIDIEnabled() ? 1.0 : 0.0);
    EXPECT_EQ(stored, c.stored);
}

// Channel 3.9 is truncated to 3 and -0.5 to 0, while 40 is clamped to 16. CC 1e12 does not fit an
// int and still ends at 127. The flag takes 0.5 as true and NaN as false; min and max keep their
// fractions.
INSTANTIATE_TEST_SUITE_P(
    MIDICC, MIDICCWriteTest,
    testing::Values(SWriteCase{"midi.input0.channel", 3.9, 3}, SWriteCase{"midi.input0.channel", -0.5, 0},
                    SWriteCase{"midi.input0.channel", 40, 16}, SWriteCase{"midi.input0.channel", kNaN, 0},
                    SWriteCase{"midi.input0.cc", 64, 64}, SWriteCase{"midi.input0.cc", 200, 127},
                    SWriteCase{"midi.input0.cc", 1e12, 127}, SWriteCase{"midi.input0.cc", -3, 0},
                    SWriteCase{"midi.input0.enabled", 0.5, 1}, SWriteCase{"midi.input0.enabled", kNaN, 0},
                    SWriteCase{"midi.input0.min", 0.25, 0.25}, SWriteCase{"midi.input0.max", -7.5, -7.5}));

TEST(MIDICCWrappers, ChannelsFromOneWhereEveryControlHasItsOwn)
{
    CMIDICCSetting setting(true);
    CParamInfo control(kParamTypeReal, 0, 1, 0, "Mix");
    TessellarTest::CFakeTimerProvider timers;
    std::vector<SMIDICCPublication> p = CreateMIDICCSettingPublications("midi.output3", setting, control, true, timers);
    // The channel is second in publishing order; the name is asserted before the index is relied
    // on.
    ASSERT_EQ(p[1].name, "midi.output3.channel");
    EXPECT_EQ(p[1].wrapper->GetInfo().GetMin(), 1.0);
    // 0 lies below the range 1..16 and is raised to 1, so the setting cannot be put on "any
    // channel" from here.
    p[1].wrapper->SetValue(0.0);
    EXPECT_EQ(setting.GetChannel(), 1);
}

TEST(MIDICCWrappers, LastMessageShowsChannelAndControllerNeverTheValue)
{
    CMIDICCMessage message;
    // The wrappers refer to the message, which is declared first and therefore outlives them.
    SLastMessageWrappers last = CreateLastMessageWrappers(message);
    EXPECT_STREQ(last.channel->GetInfo().GetName(), "Channel");
    EXPECT_EQ(last.channel->GetInfo().GetMin(), 1.0);
    EXPECT_EQ(last.channel->GetInfo().GetDefault(), 1.0);
    EXPECT_STREQ(last.number->GetInfo().GetName(), "CC");
    EXPECT_EQ(last.number->GetInfo().GetMax(), 127.0);
    CCounter notified;
    last.number->GetValueChangedEvent().AddListener(&notified);
    message.SetChannel(2);
    message.SetControllerNumber(7);
    message.SetValue(100);
    // Three fields were set, yet the listener counts one event, raised when the pending changes
    // are notified.
    message.NotifyPending();
    EXPECT_EQ(last.number->GetValue(), 7.0);
    EXPECT_EQ(last.channel->GetValue(), 2.0);
    EXPECT_EQ(notified.count, 1) << "the message's changed event is relayed";
    // Only the value differs now. The controller wrapper still notifies, because it relays the
    // event of the whole message, and its own value remains 7.
    message.SetValue(101);
    message.NotifyPending();
    EXPECT_EQ(notified.count, 2) << "also for a new value alone";
    EXPECT_EQ(last.number->GetValue(), 7.0);
    // The counter is declared after the wrappers and dies before them, so it must be detached
    // first.
    last.number->GetValueChangedEvent().DetachListener(&notified);
}

} // namespace MIDICCWrappersTests
