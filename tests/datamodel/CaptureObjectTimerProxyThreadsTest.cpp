// Curve and string timer proxies whose sources are written on another thread while the test's
// "GUI" thread ticks the proxies by hand and reads what they publish.

#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/MTCaptureObjectFactory.h"
#include "datamodel/StringInfo.h"
#include "math/Constant.h"

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/FakeTimerProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;

namespace
{

using CThreadedCurveSource =
    Audio::Plugin::TMTCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;
using CThreadedStringSource =
    Audio::Plugin::TMTCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;

// GUI side: reads the curve at every notification and keeps a snapshot across ticks.
class CCurveReader
{
public:
    explicit CCurveReader(CConstCurveTimerProxy& proxy) : m_proxy(proxy)
    {
        m_proxy.GetValueChangedEvent().AddListener(&m_onValue);
    }
    ~CCurveReader() { m_proxy.GetValueChangedEvent().DetachListener(&m_onValue); }

    int notifications = 0;
    int wentBack = 0;
    double last = 0.0;
    CConstCurveTimerProxy::Snapshot kept;

private:
    void OnValue()
    {
        ++notifications;
        kept = m_proxy.GetSnapshot();
        const double value = kept != nullptr ? kept->GetValue(0.0) : 0.0;
        if (value < last)
            ++wentBack; // the writer only counts up
        last = value;
    }

    CConstCurveTimerProxy& m_proxy;
    Core::TCommand<CCurveReader> m_onValue{this, &CCurveReader::OnValue};
};

TEST(CaptureObjectTimerProxyThreadsTest, ThreeChangesOfAWriterThreadGiveOneNotification)
{
    TessellarTest::CFakeTimerProvider timers;
    CThreadedCurveSource source;
    System::CCriticalSection ownerLock; // the plug-in core's output lock
    source.SetLock(&ownerLock);
    CConstCurveTimerProxy proxy(source, timers);
    CCurveReader reader(proxy);
    std::thread writer(
        [&]
        {
            for (int i = 1; i <= 3; ++i)
                source.SetValue(Math::CConstantFunction(i));
        });
    writer.join();
    timers.TickAll();
    timers.TickAll();
    EXPECT_EQ(reader.notifications, 1);
    EXPECT_EQ(reader.last, 3.0);
}

// A real-time writer at about 10 kHz (a 100 µs block) against a GUI reader ticking as fast as it
// can: the GUI never sees the value go back, and once the writer stops the last value published
// is the writer's last one.
TEST(CaptureObjectTimerProxyThreadsTest, RealTimeWriterAndGuiReaderEndOnTheLastValue)
{
    constexpr int kWrites = 2000;
    TessellarTest::CFakeTimerProvider timers;
    CThreadedCurveSource source;
    System::CCriticalSection ownerLock; // the plug-in core's output lock
    source.SetLock(&ownerLock);
    CConstCurveTimerProxy proxy(source, timers);
    CCurveReader reader(proxy);
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            auto next = std::chrono::steady_clock::now();
            for (int i = 1; i <= kWrites; ++i)
            {
                if (i % 400 == 0)
                    source.StartCapture();
                source.SetValue(Math::CConstantFunction(i));
                if (i % 400 == 200)
                    source.StopCapture();
                next += std::chrono::microseconds(100);
                std::this_thread::sleep_until(next);
            }
            source.StopCapture();
            writing.store(false, std::memory_order_release);
        });
    int ticks = 0;
    while (writing.load(std::memory_order_acquire))
    {
        timers.TickAll();
        ++ticks;
        std::this_thread::yield();
    }
    writer.join();
    timers.TickAll();
    EXPECT_EQ(reader.last, static_cast<double>(kWrites));
    EXPECT_EQ(reader.wentBack, 0);
    EXPECT_FALSE(proxy.IsCapturing());
    EXPECT_LE(reader.notifications, ticks + 1);
    EXPECT_GT(reader.notifications, 0);
}

// The GUI writes through a writable string proxy while another thread writes the same source: the
// proxy ends on the source's final text whichever write came last.
TEST(CaptureObjectTimerProxyThreadsTest, WritableProxyAndForeignWriterEndOnTheSourcesText)
{
    TessellarTest::CFakeTimerProvider timers;
    CThreadedStringSource source;
    System::CCriticalSection ownerLock;
    source.SetLock(&ownerLock);
    CStringTimerProxy proxy(source, timers);
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
                source.SetValue(i % 2 == 0 ? "audio-even" : "audio-odd");
            writing.store(false, std::memory_order_release);
        });
    int round = 0;
    while (writing.load(std::memory_order_acquire))
    {
        proxy.SetValue(++round % 2 == 0 ? "gui-even" : "gui-odd");
        timers.TickAll();
    }
    writer.join();
    timers.TickAll();
    char* final = source.CreateValue();
    ASSERT_NE(proxy.GetValue(), nullptr);
    EXPECT_STREQ(proxy.GetValue(), final);
    delete[] final;
}

} // namespace
