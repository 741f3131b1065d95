// The holder between threads: the audio thread runs a slot while the user-interface side keeps
// publishing new copies of its value and re-initialising the shared processor; replaced values are
// released by a message loop, never on the audio thread.

#include "HostingTestSupport.h"

#include "audio/pluginhost/ReclaimQueue.h"
#include "core/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Velto::Audio::PluginHost::Test
{
namespace
{

// Waits for what another thread brings about; generous, so that only a real failure trips it.
template <class F> bool Eventually(F done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ProcessorHolderThreads, SetUpsOfCopiesNeverOverlapABlockAndReleasesLeaveTheAudioThread)
{
    System::CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    CReclaimQueue queue(256);
    queue.Attach(&loop, 5);

    CDestructionLog log;
    auto* processor = new CFakeProcessor(2, 2, 8);
    std::unique_ptr<CFakePluginValue> model(MakeValue(processor, &log));
    std::atomic<IPropertyValueItem*> mailbox{MakeItem(model->Clone())};
    auto holder = std::make_unique<CProcessorHolder>(&queue);
    holder->SetMonoLimit(2);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // A value the holder refused because the message loop has not yet taken back what it retired
    // (a loop starved by a busy machine): offered again at the next block, never dropped here.
    IPropertyValueItem* pending = nullptr;
    std::thread audio(
        [&]
        {
            t_audioThread = true;
            CSlotPath path(2, 2, 32);
            while (!stop.load())
            {
                // The product takes a new value at the start of a block.
                if (pending == nullptr)
                    pending = mailbox.exchange(nullptr);
                if (pending != nullptr && holder->SetPropertyValue(pending))
                {
                    pending->Release(); // the holder keeps its own reference
                    pending = nullptr;
                }
                holder->Process(path.block, &path.scratch);
                holder->UpdateLatency();
                holder->GetChannelLatency(1);
                ++blocks;
            }
        });

    // The user-interface side: copies re-initialised with new settings, each published in turn.
    for (int i = 0; i < 400; ++i)
    {
        auto* copy = dynamic_cast<CFakePluginValue*>(model->Clone());
        DSP::AudioInitInfo info;
        info.sampleRate = 48000.0;
        info.maxBlockSize = 64 + i;
        info.connectedInputsCount = 2;
        info.connectedOutputsCount = 1 + i % 2;
        copy->Init(info);
        if (IPropertyValueItem* stale = mailbox.exchange(MakeItem(copy)))
            stale->Release(); // never reached the audio side
        if (i % 50 == 0)
        {
            EXPECT_TRUE(Eventually([&] { return mailbox.load() == nullptr; }));
        }
    }
    ASSERT_TRUE(Eventually([&] { return blocks.load() > 100; }));
    stop.store(true);
    audio.join();

    EXPECT_FALSE(processor->initDuringProcess) << "a set-up ran while a block was processed";
    EXPECT_GT(processor->initCount, 0);
    EXPECT_EQ(g_valuesDestroyedOnAudioThread.load(), 0);

    if (IPropertyValueItem* left = mailbox.exchange(nullptr))
        left->Release();
    if (pending != nullptr)
        pending->Release();
    holder.reset();
    model.reset();
    EXPECT_TRUE(Eventually([&] { return queue.GetQueuedCount() == 0; }));
    queue.Attach(nullptr, 0);
    queue.Drain();
    loop.Stop();
    EXPECT_EQ(log.count.load(), 1);
}

TEST(ReclaimQueueThreads, ManyProducersOneLoopEveryItemReleasedOnce)
{
    System::CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    CReclaimQueue queue(64);
    queue.Attach(&loop, 1);

    constexpr int kProducers = 4;
    constexpr int kItems = 500;
    CDestructionLog log;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&]
            {
                t_audioThread = true;
                std::vector<IPropertyValueItem*> items;
                for (int i = 0; i < kItems; ++i)
                    items.push_back(MakeItem(MakeValue(new CFakeProcessor(1, 1), &log)));
                for (IPropertyValueItem* item : items)
                    while (!queue.Push(item))
                        std::this_thread::yield(); // full: the loop will make room
            });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(Eventually([&] { return log.count.load() == kProducers * kItems; }));
    queue.Attach(nullptr, 0);
    loop.Stop();
    EXPECT_EQ(log.count.load(), kProducers * kItems);
    EXPECT_NE(log.thread.load(), std::this_thread::get_id());
}

TEST(ReclaimQueueThreads, TheSharedQueueIsDrainedByTheSharedLoop)
{
    CDestructionLog log;
    {
        CProcessorHolder holder; // the process-wide queue
        IPropertyValueItem* first = MakeItem(MakeValue(new CFakeProcessor(1, 1), &log));
        IPropertyValueItem* second = MakeItem(new DataModel::Objects::CEmptyDynamicPropertyValue());
        ASSERT_TRUE(holder.SetPropertyValue(first));
        first->Release();
        ASSERT_TRUE(holder.SetPropertyValue(second));
        second->Release();
        EXPECT_TRUE(Eventually([&] { return log.count.load() == 1; }));
    }
    EXPECT_NE(log.thread.load(), std::this_thread::get_id());
}

// What the holders retired is released by the time the last of them is gone, whether the shared
// loop came to it first or not, and no queue is left for the program's exit to drain.
TEST(ReclaimQueueThreads, TheSharedQueueGoesWithItsLastHolderAndWhatItHeld)
{
    ASSERT_EQ(CSharedReclaimQueue::GetHoldCount(), 0);
    constexpr int kRetired = 200;
    CDestructionLog log;
    auto first = std::make_unique<CProcessorHolder>();
    auto last = std::make_unique<CProcessorHolder>();
    EXPECT_EQ(CSharedReclaimQueue::GetHoldCount(), 2);
    for (int i = 0; i < kRetired; ++i)
    {
        CProcessorHolder& holder = i % 2 == 0 ? *first : *last;
        IPropertyValueItem* item = MakeItem(MakeValue(new CFakeProcessor(1, 1), &log));
        ASSERT_TRUE(holder.SetPropertyValue(item));
        item->Release();
    }
    first.reset();
    EXPECT_EQ(CSharedReclaimQueue::GetHoldCount(), 1);
    last.reset();
    EXPECT_EQ(log.count.load(), kRetired);
    EXPECT_EQ(CSharedReclaimQueue::GetHoldCount(), 0);
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
