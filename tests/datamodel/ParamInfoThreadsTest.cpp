#include "datamodel/ParamInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Velto::DataModel::Objects;

namespace
{

// Copies of one description, which share its parts, are made, used and destroyed on several
// threads at once, and the first copies of a fresh description (which make the clone of its
// built-in mapper that copies share) race each other.
TEST(ParamInfoThreadsTest, CopiesLiveOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round)
    {
        auto source = std::make_unique<CParamInfo>(2, 0.0, 8.0, 1.0, "Level", "dB", "", new CParamValueToText("%.1f"));
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    ready.fetch_add(1);
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    CParamInfo copy(*source);
                    CParamInfo again(copy);
                    again.SetName("mine");
                    char* text = nullptr;
                    copy.GetValueToText().ValueToText(2.0, text);
                    const std::string shown(text);
                    delete[] text;
                    if (shown != "2.0" || copy.GetPositionMapper().ValueToPosition(2.0) != 0.25 ||
                        std::string(copy.GetName()) != "Level")
                        wrong.fetch_add(1);
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
        // The source goes before a copy that shares its parts.
        const CParamInfo kept(*source);
        source.reset();
        EXPECT_STREQ(kept.GetUnit(), "dB");
        EXPECT_DOUBLE_EQ(kept.GetPositionMapper().ValueToPosition(4.0), 0.5);
    }
}

} // namespace
