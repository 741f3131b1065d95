#include <gtest/gtest.h>

#include <string>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacDebugging.h"
#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacMemory.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/TestGroup.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/HostUtilities.h"

using ProToolsStandIn::CProToolsHost;

namespace
{

TEST(HostUtilitiesTest, TextForTheHostIsBoundedToItsBuffer)
{
    CTestGroup group;
    group.SetHostCallback(nullptr);
    // Without a callback nothing is sent and the result is 0.
    EXPECT_EQ(SendHostMessage("nobody listens"), 0);
    EXPECT_EQ(SendHostRequest(nullptr), 0);

    CProToolsHost host;
    group.SetHostCallback(CProToolsHost::HostCallback());
    // Message 8 carries text; its answer of 3 must come back as the result of SendHostMessage.
    host.SetMessageAnswer(8, 3);
    EXPECT_EQ(SendHostMessage("hello host"), 3);
    const std::string longText(1000, 'x');
    EXPECT_EQ(SendHostMessage(longText.c_str()), 3);
    // Null text is still sent, as an empty message, so it counts as the third event.
    EXPECT_EQ(SendHostMessage(nullptr), 3);
    const auto texts = host.EventsNamed("message 8");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::string(texts[0].data.begin(), texts[0].data.end()), "hello host");
    EXPECT_EQ(texts[1].data.size(), kMaxHostMessageText);
    EXPECT_TRUE(texts[2].data.empty());
    EXPECT_EQ(host.MessageLog().GetMessageCount(), 3);

    int request = 0;
    EXPECT_EQ(SendHostRequest(&request), 0);
    EXPECT_EQ(host.EventsNamed("message 9").size(), 1u);
    // The host is declared after the group and is destroyed first, so the callback is removed
    // while both still exist.
    group.SetHostCallback(nullptr);
}

TEST(HostUtilitiesTest, InvalidHandlesAreReported)
{
    // Discards messages left from earlier, so that exactly the two bad handles below are counted.
    CarbonStandIn::TakeDebugMessages();
    Handle h = NewHandle(4);
    EXPECT_TRUE(IsValidHandle(h));
    // Keeps the block's address while the handle is made to look empty. It has to go back before
    // the disposer runs, or the block could not be freed through the handle.
    char* block = *h;
    *h = nullptr;
    EXPECT_FALSE(IsValidHandle(h));
    *h = block;
    EXPECT_FALSE(IsValidHandle(nullptr));
    const auto messages = CarbonStandIn::TakeDebugMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], ";printf \"IsValidHandle bad handle:%d\" rd0");
    {
        CHandleDisposer disposer(h);
        // Locals are destroyed in reverse order, so the handle is unlocked before the disposer
        // frees it.
        CHandleLocker locked(h);
    }
    // The sanitizer reports the handle if the disposer did not free it.
}

TEST(HostUtilitiesTest, OwnedWord)
{
    COwnedWord word(42);
    EXPECT_EQ(word.Get(), 42);
    // Take hands over the value and leaves 0 behind, while Get only looks.
    EXPECT_EQ(word.Take(), 42);
    EXPECT_EQ(word.Get(), 0);
}

TEST(HostUtilitiesTest, Keys)
{
    CarbonStandIn::ReleaseAllKeysForTesting();
    EXPECT_FALSE(IsCommandKeyDown());
    const struct
    {
        std::uint16_t key;
        bool (*test)();
    } modifiers[] = {
        {55, IsCommandKeyDown}, {56, IsShiftKeyDown}, {58, IsOptionKeyDown}, {59, IsControlKeyDown}};
    for (const auto& m : modifiers)
    {
        CarbonStandIn::SetKeyDownForTesting(m.key, true);
        EXPECT_TRUE(m.test()) << m.key;
        EXPECT_TRUE(IsKeyDown(m.key));
        CarbonStandIn::SetKeyDownForTesting(m.key, false);
        EXPECT_FALSE(m.test()) << m.key;
    }
    // Far beyond the 128 keys of a Mac key map, so it must read as not pressed.
    EXPECT_FALSE(IsKeyDown(500));
}

TEST(HostUtilitiesTest, DelayWaitsOnTheMicrosecondClock)
{
    // Static, so the hook can use it without a capture; it is reset because its value would
    // survive a repeated run.
    static int reads = 0;
    reads = 0;
    CarbonStandIn::SetClockReadHookForTesting(
        []
        {
            ++reads;
            CarbonStandIn::AdvanceClock(100);
        });
    DelayMicroseconds(1000);
    CarbonStandIn::SetClockReadHookForTesting(nullptr);
    // Each clock read advances time by 100, so a wait of 1000 takes 10 reads, with up to two more
    // for the start and the final check.
    EXPECT_GE(reads, 10);
    EXPECT_LE(reads, 12);
}

// Drawing scopes: whatever the code inside does to the port, clip, device or pixel lock is undone
// on leaving, including when it leaves by an exception.
class DrawingScopesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGWorld(&m_savedPort, &m_savedDevice);
        m_port = CarbonStandIn::NewOffscreenPort(20, 20);
        m_other = CarbonStandIn::NewOffscreenPort(10, 10);
        SetPort(m_port);
    }
    void TearDown() override
    {
        // The saved port becomes current again before the offscreen ports are disposed of, so the
        // current port is never one that is gone.
        SetGWorld(m_savedPort, m_savedDevice);
        CarbonStandIn::DisposeOffscreenPort(m_port);
        CarbonStandIn::DisposeOffscreenPort(m_other);
    }

    CGrafPtr m_port = nullptr;
    CGrafPtr m_other = nullptr;
    CGrafPtr m_savedPort = nullptr;
    GDHandle m_savedDevice = nullptr;
};

TEST_F(DrawingScopesTest, ClipIsPutBackEvenWhenTheScopeThrows)
{
    // A Rect lists top, left, bottom, right, so this one is 6 wide and 5 high.
    const Rect inner{2, 3, 7, 9};
    ClipRect(&inner);
    try
    {
        // Declared inside the try block, so unwinding destroys it before the handler and the
        // checks run.
        CClipSaver saver;
        const Rect wide{0, 0, 20, 20};
        ClipRect(&wide);
        throw CDAEError(-1);
    }
    catch (const CDAEError&)
    {
    }
    RgnHandle clip = NewRgn();
    // Copies the clip into an existing region, which is why one is created first and disposed of
    // afterwards.
    GetClip(clip);
    Rect bounds{};
    GetRegionBounds(clip, &bounds);
    DisposeRgn(clip);
    EXPECT_TRUE(EqualRect(&bounds, &inner));
}

TEST_F(DrawingScopesTest, PortAndDeviceArePutBack)
{
    GDHandle screen = GetDeviceList();
    SetGWorld(m_port, screen);
    {
        CGWorldSaver saver;
        // Changes port and device together, so restoring only one of them would be noticed.
        SetGWorld(m_other, nullptr);
    }
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, m_port);
    EXPECT_EQ(device, screen);
}

TEST_F(DrawingScopesTest, PixelsStayLockedForTheScopeAndForeignPixelsAreRefused)
{
    {
        CPixelsLocker outer(GetPortPixMap(m_port));
        CPixelsLocker inner(GetPortPixMap(m_port));
        // Locks are counted, so the inner scope can end without unlocking the pixels for the outer
        // one.
        EXPECT_EQ(CarbonStandIn::PixelsLockCountForTesting(m_port), 2);
    }
    EXPECT_EQ(CarbonStandIn::PixelsLockCountForTesting(m_port), 0);

    PixMapPtr stray = nullptr;
    // Two kinds of bad handle: a null one, and one that points to a null pointer. The first is
    // spelled with its type because both list elements must have the same type.
    for (PixMapHandle pixels : {PixMapHandle{nullptr}, &stray})
    {
        try
        {
            CPixelsLocker locker(pixels);
            ADD_FAILURE() << "locked pixels no port owns";
        }
        catch (const CDAEError& error)
        {
            EXPECT_EQ(error.GetCode(), kDAEErrUnexpected);
        }
    }
}

} // namespace
