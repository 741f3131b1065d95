/*
 * Compares raw pixels and raw bytes to pin down what a plug-in view draws and what the host is
 * sent when its window size changes. The view tests paint into an offscreen port and copy its
 * pixels before and after a draw; a plain custom view first proves that the method notices drawing
 * at all. The token tests check the record's layout on its own, then post it through the bound
 * host library and compare what the test host received. That second step needs the host started
 * and the library bound first.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/QuickDraw.h"
#include "protools/adapter/HostWindowSizeToken.h"
#include "protools/adapter/RTASPluginView.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/hostlibs/DAEEntries.h"

using namespace VeltoExt::RTASPlugin;

namespace
{

// Returns a copy, so a later draw into the same port leaves it unchanged. The flush makes cairo
// finish pending drawing before the memory is read, and rows are counted by stride because they
// may carry padding.
std::vector<unsigned char> Pixels(CGrafPtr port)
{
    cairo_surface_t* surface = CarbonStandIn::PortSurfaceForTesting(port);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return {data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface)};
}

// A port painted red all over, current while the test draws.
struct RedPort
{
    RedPort()
    {
        // The current port is shared state, so the previous one is kept here before the switch and
        // put back by the destructor.
        GetPort(&saved);
        SetPort(port);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        // Rect runs top, left, bottom, right: 30 high and 40 wide, the same area as
        // NewOffscreenPort(40, 30).
        const Rect all{0, 0, 30, 40};
        PaintRect(&all);
    }
    ~RedPort()
    {
        // Restored before the disposal, so the current port never refers to a port that is already
        // gone.
        SetPort(saved);
        CarbonStandIn::DisposeOffscreenPort(port);
    }
    CGrafPtr port = CarbonStandIn::NewOffscreenPort(40, 30);
    GrafPtr saved = nullptr;
};

// Stands for the GUI; the views only hold its address.
IRTASPluginGUI* SomeGUI()
{
    // Static, so each call gives the same address and the tests can compare pointers. It is only
    // an int: the result must not be dereferenced.
    static int gui = 0;
    return reinterpret_cast<IRTASPluginGUI*>(&gui);
}

} // namespace

TEST(RTASPluginView, ViewsMadeOneAfterAnotherAreDistinctAndShareTheGUI)
{
    CRTASPluginView first(SomeGUI());
    CRTASPluginView second(SomeGUI());
    EXPECT_NE(&first, &second);
    EXPECT_EQ(first.GetGUI(), SomeGUI());
    EXPECT_EQ(second.GetGUI(), SomeGUI());
    EXPECT_EQ(CRTASPluginView(nullptr).GetGUI(), nullptr);
}

TEST(RTASPluginView, DrawingLeavesThePortAsItWas)
{
    const Rect area{0, 0, 30, 40};
    {
        // A plain custom view erases its area, so the port shows when something is drawn.
        RedPort red;
        CCustomView plain;
        plain.SetRect(area);
        plain.SetPort(red.port);
        const std::vector<unsigned char> before = Pixels(red.port);
        plain.Draw(area);
        EXPECT_NE(Pixels(red.port), before);
    }
    RedPort red;
    CRTASPluginView view(SomeGUI());
    view.SetRect(area);
    view.SetPort(red.port);
    const std::vector<unsigned char> before = Pixels(red.port);
    view.Draw(area);
    EXPECT_EQ(Pixels(red.port), before);
}

TEST(HostWindowSizeToken, HoldsTheReferenceTheCodesAndItsSize)
{
    // Four different bytes in the reference make a wrong byte order visible. The fields add up to
    // the size in the last one: 4 + 16 + 4 + 8 + 4 + 2 = 38.
    const CHostWindowSizeToken token = MakeHostWindowSizeChangedToken(0x01020304);
    // Little-endian host order: each number's low byte first.
    const std::uint8_t expected[kHostWindowSizeTokenSize] = {0x04, 0x03, 0x02, 0x01, // host reference
                                                             'V',  'T',  'E',  'S',  // 'SETV'
                                                             'S',  'R',  'N',  'W',  // 'WNRS'
                                                             'N',  'D',  'G',  'D',  // 'DGDN'
                                                             'c',  'o',  'r',  'P',  // 'Proc'
                                                             0x04, 0x03, 0x02, 0x01, // host reference again
                                                             0,    0,    0,    0,
                                                             0,    0,    0,    0, // two zero words
                                                             0,    0,    0,    0, // reserved
                                                             38,   0};            // record size
    EXPECT_EQ(std::memcmp(token.data(), expected, sizeof expected), 0);
}

class HostWindowSizeNotice : public HostLibsTest
{
};

TEST_F(HostWindowSizeNotice, ReachesTheHostByteForByteAndAnswersItsCode)
{
    ProToolsStandIn::CProToolsHost& host = StartHost();
    ASSERT_EQ(BindDAELibAccess(), 0);
    // A negative reference shows that the sign survives the trip through the token.
    EXPECT_EQ(PostHostWindowSizeChanged(-77), 0);
    ASSERT_EQ(host.SentTokens().size(), 1u);
    const CHostWindowSizeToken token = MakeHostWindowSizeChangedToken(-77);
    EXPECT_EQ(host.SentTokens()[0].bytes, std::vector<std::uint8_t>(token.begin(), token.end()));
    EXPECT_EQ(host.SentTokens()[0].Type(), FourCC("SETV"));
    EXPECT_EQ(host.SentTokens()[0].SubType(), FourCC("WNRS"));
    EXPECT_EQ(host.SentTokens()[0].Length(), 38);
}

TEST_F(HostWindowSizeNotice, PassesOnTheAnswerOfAnUnboundHostLibrary)
{
    ReleaseDAELibAccess();
    EXPECT_EQ(PostHostWindowSizeChanged(1), -2812);
}
