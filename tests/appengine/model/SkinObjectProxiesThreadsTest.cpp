// Objects shared between skin models on two threads through multi-thread proxies, with a real
// source thread: the source's changes reach the proxy through the target's queue, the proxy's
// writes reach the source on its own thread, and a proxy destroyed while the source keeps changing
// leaves nothing behind that runs later.

#include "appengine/model/SkinModel.h"
#include "appengine/model/SkinObjectProxies.h"
#include "core/Command.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace SkinProxyThreadsTest
{

using namespace Velto;
using namespace Velto::AppEngine;

class CFunctionCommand : public Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> run) : m_run(std::move(run)) {}
    void Execute() override { m_run(); }

private:
    std::function<void()> m_run;
};

// A queue of commands that one thread runs; any thread may post.
class CQueueInvoker : public System::IThreadInvoker
{
public:
    // What is left runs now: queued proxy work checks by itself whether its proxy is still there.
    ~CQueueInvoker() override { RunQueued(); }

    bool InvokeSync(Core::ICommand* command, bool owned) override
    {
        if (IsInvokerThread())
        {
            Run(command, owned);
            return true;
        }
        std::mutex doneLock;
        std::condition_variable doneSignal;
        bool done = false;
        Post(
            [&, command, owned]
            {
                Run(command, owned);
                std::lock_guard<std::mutex> guard(doneLock);
                done = true;
                doneSignal.notify_one();
            });
        std::unique_lock<std::mutex> wait(doneLock);
        doneSignal.wait(wait, [&] { return done; });
        return true;
    }
    bool InvokeAsync(Core::ICommand* command, bool owned) override
    {
        Post([this, command, owned] { Run(command, owned); });
        return true;
    }
    bool IsInvokerThread() const override { return std::this_thread::get_id() == m_owner; }

    void SetOwner(std::thread::id owner) { m_owner = owner; }
    // Runs what is queued now; answers how many ran.
    int RunQueued()
    {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            batch.swap(m_queue);
        }
        for (auto& work : batch)
            work();
        return static_cast<int>(batch.size());
    }
    void WaitAndRun()
    {
        std::unique_lock<std::mutex> wait(m_lock);
        m_signal.wait(wait, [&] { return !m_queue.empty(); });
        wait.unlock();
        RunQueued();
    }

private:
    static void Run(Core::ICommand* command, bool owned)
    {
        command->Execute();
        if (owned)
            delete command;
    }
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(std::move(work));
        }
        m_signal.notify_one();
    }

    std::mutex m_lock;
    std::condition_variable m_signal;
    std::deque<std::function<void()>> m_queue;
    std::thread::id m_owner = std::this_thread::get_id();
};

// The source model's objects live on their own thread, which runs its queue until told to stop;
// the target model is used on the test's thread, which runs its queue by hand.
class SkinProxyThreads : public testing::Test
{
protected:
    void SetUp() override
    {
        gain.GetParamInfo().SetMax(1000.0);
        source.AddParam("gain", &gain, nullptr, 0);
        source.AddString("title", &title, nullptr, 0);
        worker = std::thread(
            [this]
            {
                sourceThread.SetOwner(std::this_thread::get_id());
                started.set_value();
                while (!stop)
                    sourceThread.WaitAndRun();
            });
        started.get_future().wait();
    }
    void TearDown() override
    {
        target.Clear(); // the proxies leave their sources on the source thread
        sourceThread.InvokeAsync(new CFunctionCommand([this] { stop = true; }), true);
        worker.join();
        source.Clear();
    }
    // Runs on the source thread and waits for it.
    void OnSource(std::function<void()> work)
    {
        sourceThread.InvokeSync(new CFunctionCommand(std::move(work)), true);
    }
    int Share(const char* name)
    {
        return AddProxyOf(*source.GetObjects().FindObject(name), name, target, source, nullptr);
    }
    template <class T> T* Find(const char* name)
    {
        return FindTypedObject<T>(target.GetObjects(), name, false);
    }

    DataModel::Objects::CCaptureParam gain;
    DataModel::Objects::CCaptureString title;
    CQueueInvoker sourceThread;
    CQueueInvoker targetThread;
    CSkinModel source{nullptr, &sourceThread, nullptr};
    CSkinModel target{nullptr, &targetThread, nullptr};
    std::thread worker;
    std::promise<void> started;
    bool stop = false; // written and read on the worker only
};

TEST_F(SkinProxyThreads, ValuesCrossBothWays)
{
    OnSource(
        [this]
        {
            gain.SetValue(5.0);
            title.SetValue("Lead");
        });
    ASSERT_EQ(Share("gain"), 1);
    ASSERT_EQ(Share("title"), 1);
    DataModel::ICaptureParam* proxy = Find<DataModel::ICaptureParam>("gain");
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(proxy, &gain);
    EXPECT_EQ(proxy->GetValue(), 5.0);
    EXPECT_EQ(proxy->GetInfo().GetMax(), 1000.0);
    EXPECT_STREQ(Find<DataModel::ICaptureString>("title")->GetValue(), "Lead");

    OnSource(
        [this]
        {
            for (int i = 1; i <= 100; ++i)
                gain.SetValue(i);
        });
    targetThread.RunQueued();
    EXPECT_EQ(proxy->GetValue(), 100.0);

    proxy->SetValue(42.0);
    Find<DataModel::ICaptureString>("title")->SetValue("Pad");
    double seen = 0.0;
    std::string text;
    OnSource(
        [&]
        {
            seen = gain.GetValue();
            text = title.GetValue();
        });
    EXPECT_EQ(seen, 42.0);
    EXPECT_EQ(text, "Pad");
}

TEST_F(SkinProxyThreads, ProxyGoneWhileTheSourceKeepsChanging)
{
    ASSERT_EQ(Share("gain"), 1);
    sourceThread.InvokeAsync(new CFunctionCommand(
                                 [this]
                                 {
                                     for (int i = 0; i < 1000; ++i)
                                         gain.SetValue(i % 500);
                                 }),
                             true);
    target.Clear(); // detaches on the source thread, after the burst or before it
    targetThread.RunQueued();
    double last = 0.0;
    OnSource([&] { last = gain.GetValue(); });
    EXPECT_EQ(last, 499.0);
}

} // namespace SkinProxyThreadsTest
