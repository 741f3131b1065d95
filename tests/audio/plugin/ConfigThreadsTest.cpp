/*
 * Has four threads make and drop holders at the same time, some for a configuration that stays
 * alive and some for ones that come and go, then checks that the use counts add up.
 */
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/PackageInfo.h"

#include "PluginTestSupport.h"

#include <thread>
#include <vector>

namespace
{

using namespace Velto::Audio::Plugin;

class SharedConfigThreads : public PluginTest::CTempHomeTest
{
};

TEST_F(SharedConfigThreads, HoldersComeAndGoOnManyThreads)
{
    const CPackageInfo package("Maker", "Package", "");
    // Kept for the whole test, so every thread has to meet this same configuration; it is the one
    // use left at the end.
    CAudioPluginConfigHolder anchor("Threads", &package);
    Velto::CoreUtilities::TCollection<Velto::DataModel::Objects::CParamInfo,
                                      Velto::DataModel::Objects::IConstParamInfo>
        none;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                {
                    CAudioPluginConfigHolder holder("Threads", &package);
                    EXPECT_EQ(holder.GetConfig(), anchor.GetConfig());
                    holder.GetConfig()->Init(none, none);
                    // Nothing holds these two keys permanently, so their configurations can
                    // disappear and be made anew while other threads ask for them.
                    CAudioPluginConfigHolder own(i % 2 == 0 ? "Even" : "Odd", nullptr);
                    EXPECT_NE(own.GetConfig(), nullptr);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Threads"), 1);
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Even"), 0);
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Odd"), 0);
}

} // namespace
