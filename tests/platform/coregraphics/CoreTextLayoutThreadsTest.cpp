// A line is drawn from the layout its thread kept for it; drawn on another thread, it is laid out
// there anew. Both give the same pixels: the kept layout draws what a new one draws.

#include <thread>

#include <gtest/gtest.h>

#include "CoreTextTestSupport.h"
#include "platform/coretext/CoreTextTesting.h"

namespace
{

using TessellarTest::Drawn;
using TessellarTest::MakeLine;
using TessellarTest::SLineSpec;

TEST(CoreTextLayoutThreads, AKeptLayoutAndANewOneDrawTheSamePixels)
{
    for (const bool antialias : {true, false})
    {
        CTLineRef line = MakeLine({"Summing \xE2\x96\xB6 Hg 0.25 dB", 10.5});
        const std::vector<std::uint32_t> kept = Drawn(line, antialias);
        ASSERT_EQ(Drawn(line, antialias), kept);
        std::vector<std::uint32_t> elsewhere;
        std::thread([&] { elsewhere = Drawn(line, antialias); }).join();
        EXPECT_EQ(elsewhere, kept) << antialias;
        CFRelease(line);
    }
}

} // namespace
