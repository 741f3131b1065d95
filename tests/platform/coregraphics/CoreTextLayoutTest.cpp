// The shaped texts the CoreText stand-in keeps for its lines: lines of one text in one face share
// them whatever their colour, anything else that changes the layout gets its own, the cache keeps
// a bounded number, and a kept layout draws the pixels a new one draws.

#include <gtest/gtest.h>

#include "CoreTextTestSupport.h"
#include "platform/coretext/CoreTextTesting.h"

namespace
{

using TessellarTest::Drawn;
using TessellarTest::MakeLine;
using TessellarTest::SLineSpec;

TEST(CoreTextLayouts, OneTextInOneFaceIsShapedOnceWhateverItsColour)
{
    CTLineRef first = MakeLine({"Out Gain"});
    struct SCase
    {
        const char* name;
        SLineSpec spec;
        bool shared;
    };
    const SCase cases[] = {
        {"the same text and face", {"Out Gain"}, true},
        {"another colour", {"Out Gain", 13.0, false, 0.9}, true},
        {"another text", {"Out Gain "}, false},
        {"another size", {"Out Gain", 14.0}, false},
        {"underlined", {"Out Gain", 13.0, true}, false},
    };
    CGFloat ascent = 0;
    CGFloat descent = 0;
    const double width = CTLineGetTypographicBounds(first, &ascent, &descent, nullptr);
    for (const SCase& c : cases)
    {
        CTLineRef line = MakeLine(c.spec);
        EXPECT_EQ(CTStandIn::ShareShapedText(first, line), c.shared) << c.name;
        if (c.shared)
        {
            CGFloat a = 0;
            CGFloat d = 0;
            EXPECT_EQ(CTLineGetTypographicBounds(line, &a, &d, nullptr), width) << c.name;
            EXPECT_EQ(a, ascent) << c.name;
            EXPECT_EQ(d, descent) << c.name;
        }
        CFRelease(line);
    }
    CFRelease(first);
}

TEST(CoreTextLayouts, TheCacheKeepsTheMostRecentTextsOnlyAndLinesOutliveIt)
{
    CTLineRef oldest = MakeLine({"the oldest text"});
    const double width = CTLineGetTypographicBounds(oldest, nullptr, nullptr, nullptr);
    const std::vector<std::uint32_t> picture = Drawn(oldest, true);
    // A reading that changes at every tick makes a new text each time.
    for (std::size_t i = 0; i < CTStandIn::kCachedLayoutLimit + 20; ++i)
    {
        CTLineRef reading = MakeLine({"-" + std::to_string(i) + ".5 dB"});
        CFRelease(reading);
    }
    EXPECT_EQ(CTStandIn::GetCachedLayoutCount(), CTStandIn::kCachedLayoutLimit);
    // The line keeps what it was shaped with: it measures and draws as before.
    EXPECT_EQ(CTLineGetTypographicBounds(oldest, nullptr, nullptr, nullptr), width);
    EXPECT_EQ(Drawn(oldest, true), picture);
    CTLineRef again = MakeLine({"the oldest text"});
    EXPECT_FALSE(CTStandIn::ShareShapedText(oldest, again)) << "shaped anew once it left the cache";
    EXPECT_EQ(Drawn(again, true), picture);
    CFRelease(again);
    CFRelease(oldest);
}

TEST(CoreTextLayouts, AKeptLayoutDrawsWhatANewOneDraws)
{
    for (const bool antialias : {true, false})
    {
        CTLineRef line = MakeLine({"Rows \xE2\x96\xB6 Hg"});
        const std::vector<std::uint32_t> first = Drawn(line, antialias);
        EXPECT_EQ(Drawn(line, antialias), first) << antialias;
        CTLineRef other = MakeLine({"Rows \xE2\x96\xB6 Hg", 13.0, false, 0.0});
        EXPECT_EQ(Drawn(other, antialias), first) << antialias;
        bool inked = false;
        for (const std::uint32_t pixel : first)
            inked = inked || pixel != 0;
        EXPECT_TRUE(inked) << antialias;
        CFRelease(other);
        CFRelease(line);
    }
    CTLineRef line = MakeLine({"Rows"});
    EXPECT_NE(Drawn(line, true), Drawn(line, false)) << "each antialiasing keeps its own layout";
    CFRelease(line);
}

} // namespace
