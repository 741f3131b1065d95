/*
 * Checks the order and ownership rules of a queue of heap-allocated commands. Commands note
 * numbers in a log as they run, and a shared counter tells how many were destroyed, so both order
 * and deletion can be asserted.
 */
#include "core/PendingCommandQueue.h"

#include "TimingTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using TessellarTest::CFunctionCommand;
using TessellarTest::CRunLog;
using Velto::System::CPendingCommandQueue;

TEST(CPendingCommandQueue, RunsInOrderAndDeletes)
{
    std::atomic<int> destroyed{0};
    CRunLog log;
    CPendingCommandQueue queue;
    queue.Push(new CFunctionCommand([&] { log.Add(1); }, &destroyed));
    queue.Push(new CFunctionCommand(
        [&] {
            log.Add(2);
            queue.Push(new CFunctionCommand([&] { log.Add(3); }, &destroyed));
        },
        &destroyed));
    // A null entry is accepted and adds nothing: the log still holds three numbers and the counter
    // still reads 3.
    queue.Push(nullptr);
    queue.RunAll();
    EXPECT_EQ(log.Get(), (std::vector<int>{1, 2, 3})) << "work pushed by a running command runs in the same pass";
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(CPendingCommandQueue, RemoveHandsBackEveryEntry)
{
    std::atomic<int> destroyed{0};
    CRunLog log;
    auto* removed = new CFunctionCommand([&] { log.Add(9); }, &destroyed);
    {
        CPendingCommandQueue queue;
        queue.Push(removed);
        queue.Push(new CFunctionCommand([&] { log.Add(1); }, &destroyed));
        queue.Push(removed);
        // The same pointer sits first and last; an entry left behind would log 9 in the queue's
        // destructor. The caller owns the command again and deletes it below.
        queue.Remove(removed);
    } // the destructor runs what is left
    EXPECT_EQ(log.Get(), (std::vector<int>{1}));
    EXPECT_EQ(destroyed.load(), 1);
    delete removed;
}

} // namespace
