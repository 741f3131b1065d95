// Multi-thread proxies between two real message loops: the source model's thread changes texts,
// parameters and curves while the proxies' thread (push) or a reader (pull) follows; the queues
// stay bounded, and a proxy destroyed with posts still queued leaves them nothing to reach.

#include "core/Command.h"
#include "core/MessageLoop.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "math/Constant.h"
#include "support/RealTimeRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;

namespace
{

class CProxyThreadsTask : public Core::ICommand
{
public:
    explicit CProxyThreadsTask(std::function<void()> body) : m_body(std::move(body)) {}
    void Execute() override { m_body(); }

private:
    std::function<void()> m_body;
};

void RunOn(System::CMessageLoop& loop, std::function<void()> body)
{
    CProxyThreadsTask task(std::move(body));
    ASSERT_TRUE(loop.InvokeSync(&task, false));
}

// Waits until everything queued on the loop before this call has run (synchronous calls overtake
// queued ones, so the barrier is queued itself).
void Drain(System::CMessageLoop& loop)
{
    std::promise<void> done;
    loop.InvokeAsync(new CProxyThreadsTask([&] { done.set_value(); }), true);
    done.get_future().wait();
}

// The source model: a text, a parameter and a curve, changed only on its loop.
struct SSourceModel
{
    SSourceModel() { param.GetParamInfo().SetMax(1e9); }

    void Change(int i)
    {
        text.SetValue(std::to_string(i).c_str());
        param.SetValue(i);
        curve.SetValue(Math::CConstantFunction(i));
    }

    CCaptureString text;
    CCaptureParam param;
    CCaptureCurve curve;
};

class MTProxyThreadsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sourceLoop.Start());
        ASSERT_TRUE(proxyLoop.Start());
    }
    void TearDown() override
    {
        proxyLoop.Stop();
        sourceLoop.Stop();
    }

    System::CMessageLoop sourceLoop;
    System::CMessageLoop proxyLoop;
    SSourceModel model;
};

TEST_F(MTProxyThreadsTest, PushProxiesFollowABurstWithABoundedQueue)
{
    constexpr int kChanges = 3000;
    std::unique_ptr<CConstStringMTProxy> text;
    std::unique_ptr<CParamMTProxy> param;
    std::unique_ptr<CConstCurveMTProxy> curve;
    RunOn(proxyLoop,
          [&]
          {
              text = std::make_unique<CConstStringMTProxy>(&model.text, &proxyLoop, &sourceLoop);
              param = std::make_unique<CParamMTProxy>(&model.param, &proxyLoop, &sourceLoop);
              curve = std::make_unique<CConstCurveMTProxy>(&model.curve, &proxyLoop, &sourceLoop);
          });
    std::size_t deepest = 0;
    RunOn(sourceLoop,
          [&]
          {
              for (int i = 1; i <= kChanges; ++i)
              {
                  model.Change(i);
                  deepest = std::max(deepest, proxyLoop.GetQueuedCount());
              }
          });
    Drain(proxyLoop);
    EXPECT_LE(deepest, 3u); // one update per proxy at most
    RunOn(proxyLoop,
          [&]
          {
              EXPECT_STREQ(text->GetValue(), std::to_string(kChanges).c_str());
              EXPECT_EQ(param->GetValue(), kChanges);
              EXPECT_EQ(curve->GetValue().GetValue(0.0), kChanges);
              param->SetValue(-5.0); // clamped to 0 by the source
              param->StartCapture();
          });
    Drain(sourceLoop);
    Drain(proxyLoop);
    RunOn(proxyLoop,
          [&]
          {
              EXPECT_EQ(param->GetValue(), 0.0);
              EXPECT_TRUE(param->IsCapturing());
              param->StopCapture();
              text.reset();
              param.reset();
              curve.reset();
          });
    RunOn(sourceLoop, [&] { EXPECT_FALSE(model.param.IsCapturing()); });
}

TEST_F(MTProxyThreadsTest, PullProxiesReadWhileTheSourceWrites)
{
    constexpr int kChanges = 3000;
    CConstStringMTProxy text(&model.text, nullptr, &sourceLoop);
    CConstParamMTProxy param(&model.param, nullptr, &sourceLoop);
    CCurveMTProxy curve(&model.curve, nullptr, &sourceLoop);
    std::promise<void> written;
    sourceLoop.InvokeAsync(new CProxyThreadsTask(
                               [&]
                               {
                                   for (int i = 1; i <= kChanges; ++i)
                                       model.Change(i);
                                   written.set_value();
                               }),
                           true);
    std::future<void> done = written.get_future();
    double last = 0.0;
    int wentBack = 0;
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    {
        const double value = param.GetValue();
        if (value < last)
            ++wentBack;
        last = value;
        (void)text.GetValue();
        (void)curve.GetValue().GetValue(0.0);
    }
    EXPECT_EQ(wentBack, 0);
    EXPECT_STREQ(text.GetValue(), std::to_string(kChanges).c_str());
    EXPECT_EQ(param.GetValue(), kChanges);
    EXPECT_EQ(curve.GetValue().GetValue(0.0), kChanges);
    curve.SetValue(Math::CConstantFunction(-1.0));
    Drain(sourceLoop);
    RunOn(sourceLoop, [&] { EXPECT_EQ(model.curve.GetValue().GetValue(0.0), -1.0); });
}

TEST_F(MTProxyThreadsTest, DestroyedWhileItsThreadStallsWithPostsQueued)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto text = std::make_unique<CStringMTProxy>(&model.text, &proxyLoop, &sourceLoop);
    auto curve = std::make_unique<CConstCurveMTProxy>(&model.curve, &proxyLoop, &sourceLoop);
    proxyLoop.InvokeAsync(new CProxyThreadsTask([released] { released.wait(); }), true); // the GUI stalls
    RunOn(sourceLoop,
          [&]
          {
              for (int i = 1; i <= 500; ++i)
              {
                  model.Change(i);
                  model.text.StartCapture();
                  model.text.StopCapture();
              }
          });
    EXPECT_LE(proxyLoop.GetQueuedCount(), 1u + 3u); // the stall, two updates and a gesture sync
    text->SetValue("last words");
    text.reset();
    curve.reset();
    release.set_value();
    Drain(proxyLoop);
    RunOn(sourceLoop,
          [&]
          {
              EXPECT_STREQ(model.text.GetValue(), "last words");
              model.Change(7); // no listener left
          });
    Drain(proxyLoop);
    EXPECT_EQ(proxyLoop.GetQueuedCount(), 0u);
}

// A pull-mode proxy read on a thread that must not wait or allocate (the audio thread of a
// plug-in whose custom property reads a model text by name): taking over the source's changes
// neither blocks nor touches the heap on the reading thread.
TEST_F(MTProxyThreadsTest, PullReadsNeitherWaitNorAllocate)
{
    CConstStringMTProxy text(&model.text, nullptr, &sourceLoop);
    CConstParamMTProxy param(&model.param, nullptr, &sourceLoop);
    CConstCurveMTProxy curve(&model.curve, nullptr, &sourceLoop);
    for (int round = 1; round <= 50; ++round)
    {
        RunOn(sourceLoop, [&] { model.Change(round * 1000); });
        Tests::CRealTimeRegion region;
        const char* value = text.GetValue();
        const double number = param.GetValue();
        const double point = curve.GetValue().GetValue(0.0);
        const bool capturing = text.IsCapturing() || param.IsCapturing() || curve.IsCapturing();
        region.Close();
        EXPECT_EQ(region.Allocations(), 0) << "round " << round;
        EXPECT_EQ(region.Locks(), 0) << "round " << round;
        EXPECT_STREQ(value, std::to_string(round * 1000).c_str());
        EXPECT_EQ(number, round * 1000);
        EXPECT_EQ(point, round * 1000);
        EXPECT_FALSE(capturing);
    }
}

// A writable proxy's gestures and writes cross to a source's thread that runs beside the writer,
// stalled at first for longer than the proxy's queue has room, then racing it: whatever the
// source's thread takes when, its gestures stay paired, the values come in the order written, and
// it ends with the proxy's last value, not capturing.
TEST_F(MTProxyThreadsTest, WritesAndGesturesCrossInOrderWhileTheSourceRuns)
{
    constexpr int kGestures = 200;
    constexpr int kWritesEach = 5;
    std::vector<int> log; // source's thread: -1 start, -2 stop, else a value
    struct CLogEntry final : public Core::ICommand
    {
        CLogEntry(std::vector<int>& log, std::function<int()> entry) : log(log), entry(std::move(entry)) {}
        void Execute() override { log.push_back(entry()); }
        std::vector<int>& log;
        std::function<int()> entry;
    };
    CLogEntry started(log, [] { return -1; });
    CLogEntry ended(log, [] { return -2; });
    CLogEntry changed(log, [this] { return static_cast<int>(model.param.GetValue()); });
    RunOn(sourceLoop,
          [&]
          {
              model.param.GetCaptureStartedEvent().AddListener(&started);
              model.param.GetCaptureEndedEvent().AddListener(&ended);
              model.param.GetValueChangedEvent().AddListener(&changed);
          });

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        CParamMTProxy proxy(&model.param, nullptr, &sourceLoop);
        sourceLoop.InvokeAsync(new CProxyThreadsTask([released] { released.wait(); }), true);
        int value = 0;
        for (int g = 0; g < kGestures; ++g)
        {
            if (g == kGestures / 4)
                release.set_value(); // the source's thread catches up while the writer goes on
            proxy.StartCapture();
            for (int w = 0; w < kWritesEach; ++w)
                proxy.SetValue(++value);
            proxy.StopCapture();
        }
        Drain(sourceLoop);
    }
    RunOn(sourceLoop,
          [&]
          {
              model.param.GetCaptureStartedEvent().DetachListener(&started);
              model.param.GetCaptureEndedEvent().DetachListener(&ended);
              model.param.GetValueChangedEvent().DetachListener(&changed);
              EXPECT_FALSE(model.param.IsCapturing());
              EXPECT_EQ(model.param.GetValue(), kGestures * kWritesEach);
          });
    bool open = false;
    int last = 0;
    int gestures = 0;
    for (const int entry : log)
    {
        if (entry == -1)
        {
            EXPECT_FALSE(open) << "a start within a gesture";
            open = true;
            ++gestures;
        }
        else if (entry == -2)
        {
            EXPECT_TRUE(open) << "a stop without its start";
            open = false;
        }
        else
        {
            EXPECT_GT(entry, last) << "a value out of order";
            last = entry;
        }
    }
    EXPECT_FALSE(open);
    EXPECT_GE(gestures, 1);
    EXPECT_EQ(last, kGestures * kWritesEach);
}

} // namespace
