// The last-CC message is written on the audio thread while the user interface ticks its proxies,
// and CC settings are read on the audio thread while the user interface edits them. Run under
// ThreadSanitizer.

#include "MIDITestSupport.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/midi/MIDILearner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Velto::Audio::Plugin::CConstMIDICCMessageTimerProxy;
using Velto::Audio::Plugin::CMIDICCMessage;
using Velto::Audio::Plugin::CMIDICCSetting;
using Velto::Audio::Plugin::CMIDILearner;

namespace
{

// The count is a plain int because Execute runs on the thread that calls Tick, the same one that
// reads it.
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++m_count; }
    int m_count = 0;
};

// Follows the whole path: the audio thread writes the message, a tick on this thread makes the
// proxy fire, and the learner then puts channel and number into the setting.
TEST(MIDICCMessageThreads, TheUserInterfaceLearnsWhatTheAudioThreadWrote)
{
    CMIDICCMessage lastMessage;
    TessellarTest::CManualTimerProvider timer;
    CConstMIDICCMessageTimerProxy proxy(lastMessage, timer);
    CMIDICCSetting setting(true);
    CMIDILearner learner(proxy, setting, true);
    CCounter received;
    proxy.GetReceivedEvent().AddListener(received);

    constexpr int kBlocks = 20000;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            CMIDICCMessage block;
            for (int i = 0; i < kBlocks; ++i)
            {
                // Channels run from 1 to 16 and controller numbers from 0 to 127.
                block.SetChannel(1 + i % 16);
                block.SetControllerNumber(i % 128);
                block.SetValue(i % 100);
                lastMessage.Set(block, true);
            }
            done.store(true, std::memory_order_release);
        });

    int ticks = 0;
    while (!done.load(std::memory_order_acquire))
    {
        timer.Tick();
        const int number = setting.GetNumber();
        // Which block a tick sees depends on timing, so only the range can be checked while the
        // writer runs.
        EXPECT_TRUE(number >= 0 && number < 128);
        ++ticks;
    }
    audio.join();
    // The loop can end before the last write was picked up. This tick, after the join, makes the
    // final state certain.
    timer.Tick();

    EXPECT_GE(received.m_count, 1);
    // Each tick fires the event at most once, and the extra one is the tick after the join.
    EXPECT_LE(received.m_count, ticks + 1);
    // The last block is 19999, which gives number 31 and channel 16.
    EXPECT_EQ(setting.GetNumber(), (kBlocks - 1) % 128);
    EXPECT_EQ(setting.GetChannel(), 1 + (kBlocks - 1) % 16);
    // The counter was declared after the proxy and is destroyed first, so it has to be detached
    // here.
    proxy.GetReceivedEvent().DetachListener(&received);
}

// The source notifies on the audio thread, but the counter runs only inside Tick on this thread.
TEST(MIDICCMessageThreads, AListenedSourceNotifiedOnAnotherThreadOnlyRaisesFlags)
{
    TessellarTest::CFakeCCMessage source;
    TessellarTest::CManualTimerProvider timer;
    CConstMIDICCMessageTimerProxy proxy(source, timer);
    CCounter changed;
    proxy.GetChangedEvent().AddListener(changed);

    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                source.m_changed.Notify();
                source.m_received.Notify();
            }
            done.store(true, std::memory_order_release);
        });
    while (!done.load(std::memory_order_acquire))
        timer.Tick();
    audio.join();
    timer.Tick();
    EXPECT_GE(changed.m_count, 1);
    const int count = changed.m_count;
    // Nothing was notified since the last tick, so this one must leave the count alone.
    timer.Tick();
    EXPECT_EQ(changed.m_count, count);
    proxy.GetChangedEvent().DetachListener(&changed);
}

TEST(MIDICCSettingThreads, TheAudioThreadReadsWhileTheUserInterfaceEdits)
{
    CMIDICCSetting setting(true);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            // Uses the values that were read. Every number written below is zero or more, so the
            // sum cannot become negative.
            long sum = 0;
            while (!done.load(std::memory_order_acquire))
            {
                if (setting.IsMIDIEnabled() && setting.GetType() == 0 && setting.GetNumber() >= 0)
                    sum += static_cast<long>(setting.GetMin() + setting.GetMax()) + setting.GetChannel() +
                           setting.GetCurve();
            }
            EXPECT_GE(sum, 0);
        });
    for (int i = 0; i < 20000; ++i)
    {
        setting.SetMIDIEnabled(i % 2 == 0);
        setting.SetNumber(i % 128);
        setting.SetChannel(i % 17);
        setting.SetMin(i % 10);
        setting.SetMax(10 + i % 10);
        setting.SetCurve(i % 13);
    }
    // Ends the reader's loop; the thread must be joined before its object is destroyed.
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(setting.GetNumber(), 19999 % 128);
}

} // namespace
