// A parameter written on an "audio" thread and shown through a timer proxy ticked on the test's
// "GUI" thread: the writing side only raises flags, the GUI side publishes at most once per tick,
// and when the writer stops the proxy settles on the source's final state.

#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/MTCaptureParam.h"

#include "core/Command.h"
#include "core/FakeTimerProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Velto::DataModel::Objects;

namespace
{

// GUI-side watcher: runs on the ticking thread only.
class CGuiWatcher
{
public:
    explicit CGuiWatcher(const CCaptureParamTimerProxy& proxy) : m_proxy(proxy) {}

    void OnValue()
    {
        ++values;
        const double value = m_proxy.GetValue();
        if (value < last)
            ++wentBack; // the writer only counts up
        last = value;
    }
    void OnStarted() { ++started; }
    void OnEnded() { ++ended; }

    int values = 0, started = 0, ended = 0, wentBack = 0;
    double last = 0.0;
    Velto::Core::TCommand<CGuiWatcher> valueCommand{this, &CGuiWatcher::OnValue};
    Velto::Core::TCommand<CGuiWatcher> startedCommand{this, &CGuiWatcher::OnStarted};
    Velto::Core::TCommand<CGuiWatcher> endedCommand{this, &CGuiWatcher::OnEnded};

private:
    const CCaptureParamTimerProxy& m_proxy;
};

TEST(CaptureParamTimerProxyThreadsTest, AudioThreadWritesGuiThreadPublishes)
{
    constexpr int kWrites = 20000;
    TessellarTest::CFakeTimerProvider timers;
    CMTCaptureParam param;
    param.GetParamInfo().SetMax(kWrites);
    CCaptureParamTimerProxy proxy(param, timers);
    CGuiWatcher watcher(proxy);
    proxy.GetValueChangedEvent().AddListener(&watcher.valueCommand);
    proxy.GetCaptureStartedEvent().AddListener(&watcher.startedCommand);
    proxy.GetCaptureEndedEvent().AddListener(&watcher.endedCommand);

    std::atomic<bool> writing{true};
    std::thread audio(
        [&]
        {
            for (int i = 1; i <= kWrites; ++i)
            {
                if (i % 500 == 0)
                    param.StartCapture();
                param.SetValue(i);
                if (i % 500 == 250)
                    param.StopCapture();
            }
            param.StopCapture();
            writing.store(false, std::memory_order_release);
        });

    int ticks = 0;
    while (writing.load(std::memory_order_acquire))
    {
        timers.TickAll();
        ++ticks;
        std::this_thread::yield();
    }
    audio.join();
    timers.TickAll();
    ++ticks;

    EXPECT_EQ(proxy.GetValue(), kWrites) << "the last value is published";
    EXPECT_FALSE(proxy.IsCapturing());
    EXPECT_LE(watcher.values, ticks) << "at most one notification per tick";
    EXPECT_EQ(watcher.wentBack, 0);
    EXPECT_EQ(watcher.started, watcher.ended) << "every published gesture start has its end";

    proxy.GetValueChangedEvent().DetachListener(&watcher.valueCommand);
    proxy.GetCaptureStartedEvent().DetachListener(&watcher.startedCommand);
    proxy.GetCaptureEndedEvent().DetachListener(&watcher.endedCommand);
}

TEST(CaptureParamTimerProxyThreadsTest, ProxyGoesWhileTheSourceIsBeingWritten)
{
    CMTCaptureParam param;
    param.GetParamInfo().SetMax(1.0);
    std::atomic<bool> writing{true};
    std::thread audio(
        [&]
        {
            int i = 0;
            while (writing.load(std::memory_order_acquire))
            {
                param.SetValue((++i % 2) ? 0.25 : 0.75);
                (i % 3) ? param.StartCapture() : param.StopCapture();
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        TessellarTest::CFakeTimerProvider timers;
        CCaptureParamTimerProxy proxy(param, timers);
        timers.TickAll();
        proxy.SetValue(0.5);
        proxy.UpdateValue();
        const double value = proxy.GetValue();
        EXPECT_TRUE(value == 0.25 || value == 0.5 || value == 0.75) << value;
    }
    writing.store(false, std::memory_order_release);
    audio.join();
}

// A thread that holds the source's capture-started event (adding a listener, say) when the audio
// thread starts a gesture delivers that start itself, later: the end of a short gesture can reach
// the proxies before its start. They must still settle on the source's state.
TEST(CaptureParamTimerProxyThreadsTest, GestureEndOvertakingItsStartLeavesTheProxyReleased)
{
    TessellarTest::CFakeTimerProvider timers;
    CMTCaptureParam param;
    CConstCaptureParamTimerProxy proxy(param, timers);
    Velto::DataModel::CConstParamMTProxy pull(&param, nullptr, nullptr);

    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    struct CHolder : Velto::Core::ICommand
    {
        CHolder(std::atomic<bool>& h, std::atomic<bool>& r) : holding(h), release(r) {}
        void Execute() override
        {
            holding.store(true, std::memory_order_release);
            while (!release.load(std::memory_order_acquire))
                std::this_thread::yield();
        }
        std::atomic<bool>& holding;
        std::atomic<bool>& release;
    } holder(holding, release);
    param.GetCaptureStartedEvent().AddListener(&holder);
    std::thread other(
        [&] { dynamic_cast<Velto::System::CMTEventProvider&>(param.GetCaptureStartedEvent()).Notify(); });
    while (!holding.load(std::memory_order_acquire))
        std::this_thread::yield();

    param.StartCapture(); // delivered by the other thread once it lets go of the event
    param.StopCapture();
    release.store(true, std::memory_order_release);
    other.join();
    timers.TickAll();

    EXPECT_FALSE(param.IsCapturing());
    EXPECT_FALSE(proxy.IsCapturing());
    EXPECT_FALSE(pull.IsCapturing());
    param.GetCaptureStartedEvent().DetachListener(&holder);
}

} // namespace
