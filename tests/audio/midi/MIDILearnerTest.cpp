/*
 * Checks that the learner copies channel and controller number from incoming controller messages
 * into a setting, but only while it is switched on. The fixture uses a fake message that notifies
 * at once and a listener that logs each change of the setting. The last test replaces the fake
 * with the real message behind a timer proxy, so the change reaches the learner only when the
 * timer is ticked by hand.
 */
#include "audio/midi/MIDILearner.h"
#include "MIDITestSupport.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TessellarTest::CFakeCCMessage;
using TessellarTest::CLoggingListener;
using Velto::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Velto::Audio::Plugin::CMIDICCMessage;
using Velto::Audio::Plugin::CMIDICCSetting;
using Velto::Audio::Plugin::CMIDILearner;

namespace
{

class MIDILearnerTest : public testing::Test
{
protected:
    MIDILearnerTest() { m_setting.GetChangedEvent().AddListener(m_settingListener); }
    // Detaching comes first because the listener is declared last and so destroyed before the
    // setting, which would otherwise still refer to it.
    ~MIDILearnerTest() override { m_setting.GetChangedEvent().DetachListener(&m_settingListener); }

    // Returns the changes since the last call and empties the log, so each check counts only its
    // own step.
    int TakeSettingChanges()
    {
        const int count = static_cast<int>(m_settingLog.size());
        m_settingLog.clear();
        return count;
    }

    CFakeCCMessage m_message;
    CMIDICCSetting m_setting{true};
    std::vector<std::string> m_settingLog;
    CLoggingListener m_settingListener{m_settingLog, "setting"};
};

TEST_F(MIDILearnerTest, LearnsNumberAndChannelOnlyWhileOn)
{
    m_setting.SetCurve(3);
    m_setting.SetMin(0.5);
    // Discards whatever the two setters above logged.
    TakeSettingChanges();
    CMIDILearner learner(m_message, m_setting, false);
    EXPECT_FALSE(learner.IsEnabled());

    m_message.Send(5, 74);
    EXPECT_EQ(m_setting.GetNumber(), 0);
    EXPECT_EQ(TakeSettingChanges(), 0);

    learner.SetEnabled(true);
    // Number and channel each notify once, and only when they differ: going from 5/10 to 16/10
    // counts 1, to 1/127 counts 2, and a repeated message 0.
    struct
    {
        int channel;
        int number;
        int changes;
    } const messages[] = {{5, 74, 2}, {5, 74, 0}, {5, 10, 1}, {16, 10, 1}, {1, 127, 2}};
    for (const auto& m : messages)
    {
        m_message.Send(m.channel, m.number, 64);
        EXPECT_EQ(m_setting.GetNumber(), m.number);
        EXPECT_EQ(m_setting.GetChannel(), m.channel);
        EXPECT_EQ(TakeSettingChanges(), m.changes) << m.channel << "/" << m.number;
    }
    EXPECT_TRUE(learner.IsEnabled()); // learning stays on

    // Nothing else of the setting is touched.
    EXPECT_EQ(m_setting.GetCurve(), 3);
    EXPECT_EQ(m_setting.GetMin(), 0.5);
    EXPECT_FALSE(m_setting.IsMIDIEnabled());
    EXPECT_TRUE(m_setting.IsAutomationEnabled());

    learner.SetEnabled(false);
    m_message.Send(2, 2);
    EXPECT_EQ(m_setting.GetNumber(), 127);
}

TEST_F(MIDILearnerTest, TheEnabledEventFiresOnRealChangesOnly)
{
    CMIDILearner learner(m_message, m_setting, false);
    std::vector<std::string> log;
    CLoggingListener listener(log, "enabled");
    learner.GetEventProvider().AddListener(listener);
    // Starting from off, only the first true and the first false after it are changes, hence two
    // entries.
    for (bool enabled : {false, true, true, false, false})
        learner.SetEnabled(enabled);
    EXPECT_EQ(log.size(), 2u);
    // The listener is destroyed before the learner, so it must be detached while both exist.
    learner.GetEventProvider().DetachListener(&listener);
}

TEST_F(MIDILearnerTest, ADestroyedLearnerNoLongerListens)
{
    {
        // The inner scope ends the learner's life while message and setting live on.
        CMIDILearner learner(m_message, m_setting, true);
        EXPECT_TRUE(m_message.m_changed.HasListeners());
    }
    EXPECT_FALSE(m_message.m_changed.HasListeners());
    m_message.Send(3, 33);
    EXPECT_EQ(m_setting.GetNumber(), 0);
}

TEST(MIDILearnerThroughTheProxy, LearnsOnTheTimerTickFromTheAudioSideMessage)
{
    CMIDICCMessage lastMessage; // written on the audio side
    TessellarTest::CManualTimerProvider timer;
    // Each object is declared after those it refers to, so destruction in reverse order keeps the
    // references valid.
    CConstMIDICCMessageTimerProxy proxy(lastMessage, timer);
    CMIDICCSetting setting(true);
    CMIDILearner learner(proxy, setting, false);
    learner.SetEnabled(true);

    CMIDICCMessage block;
    block.SetChannel(7);
    block.SetControllerNumber(21);
    // Storing the block does not reach the learner by itself; the proxy passes the change on
    // during the tick.
    lastMessage.Set(block, true);
    EXPECT_EQ(setting.GetNumber(), 0); // not before the tick
    timer.Tick();
    EXPECT_EQ(setting.GetNumber(), 21);
    EXPECT_EQ(setting.GetChannel(), 7);
}

} // namespace
