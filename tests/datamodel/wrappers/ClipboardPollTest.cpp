// The paste command's clipboard poll: when it looks, what it writes, and its timer.

#include "core/FakeTimerProvider.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/wrappers/ClipboardPoll.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velto;
using namespace Velto::DataModel;

namespace ClipboardPollTests
{

using TessellarTest::CCounter;

// A clipboard that holds one format name and counts replacements.
class CFakeClipboard : public System::IClipboard
{
public:
    // Clear and SetData both raise the change count, even when the format stays the same. That
    // count is how a replacement can be noticed without reading the content.
    bool Clear() override
    {
        format.clear();
        ++changes;
        return true;
    }
    bool SetData(const void*, int, const char* name) override
    {
        format = name;
        ++changes;
        return true;
    }
    bool HasFormat(const char* name) const override { return format == name; }
    int GetChangeCount() const override { return changes; }
    Core::IConstBuffer* GetData(const char*) const override { return nullptr; }
    Containers::IConstValueIterator<const char*>* GetFormats() const override { return nullptr; }

    std::string format;
    int changes = 0;
};

class ClipboardPollTest : public testing::Test
{
protected:
    ClipboardPollTest()
    {
        // The poll writes 0 or 1 to this parameter, so its range has to reach 1.
        enabled.GetParamInfo().SetMax(1.0);
        enabled.GetValueSetEvent().AddListener(&sets);
        enabled.GetCaptureStartedEvent().AddListener(&started);
    }
    ~ClipboardPollTest() override
    {
        // The counters are declared after the parameter and are destroyed before it, so they are
        // detached while both still exist.
        enabled.GetValueSetEvent().DetachListener(&sets);
        enabled.GetCaptureStartedEvent().DetachListener(&started);
    }

    CFakeClipboard clipboard;
    TessellarTest::CFakeTimerProvider timers;
    int asked = 0;
    // The predicate counts its own calls in asked, which lets tests tell a real look at the
    // clipboard from a tick that was skipped. The clipboard and timers are declared above because
    // the poll is constructed from them.
    CClipboardPoll poll{clipboard, timers, [this](const System::IClipboard& c) {
                            ++asked;
                            return c.HasFormat("preset");
                        }};
    Objects::CCaptureParam enabled;
    CCounter sets, started;
};

TEST_F(ClipboardPollTest, ConnectingPollsOnceAndStartsTheTimer)
{
    // Filled before connecting and never ticked afterwards, so the 1.0 below can come only from
    // the look that Connect itself takes.
    clipboard.SetData("x", 1, "preset");
    poll.Connect(&enabled);
    EXPECT_EQ(enabled.GetValue(), 1.0);
    EXPECT_EQ(timers.GetPeriod(&poll.GetPollCommand()), 500);
    EXPECT_EQ(started.count, 1) << "the write is one gesture";
    EXPECT_FALSE(enabled.IsCapturing());
}

TEST_F(ClipboardPollTest, LooksOnlyWhenTheContentWasReplaced)
{
    poll.Connect(&enabled);
    EXPECT_EQ(enabled.GetValue(), 0.0);
    const int setsAfterConnect = sets.count;
    timers.TickAll();
    timers.TickAll();
    // The one call was made by Connect. Neither tick adds another, because the change count has
    // not moved.
    EXPECT_EQ(asked, 1) << "an unchanged clipboard is not read again";
    EXPECT_EQ(sets.count, setsAfterConnect);

    const struct
    {
        const char* format;
        double enabled;
    } steps[] = {{"preset", 1.0}, {"text", 0.0}, {"preset", 1.0}, {"preset", 1.0}};
    // Every step replaces the content, including the repeated "preset", so the predicate runs on
    // each tick: 1 call from Connect plus 4 here gives the 5 checked below.
    for (const auto& step : steps)
    {
        clipboard.SetData("x", 1, step.format);
        timers.TickAll();
        EXPECT_EQ(enabled.GetValue(), step.enabled) << step.format;
    }
    EXPECT_EQ(asked, 5);
}

TEST_F(ClipboardPollTest, LeavesARunningGestureToItsOwner)
{
    poll.Connect(&enabled);
    enabled.StartCapture();
    // Taken after the test's own StartCapture, so any further start would come from the poll's
    // write.
    const int before = started.count;
    clipboard.SetData("x", 1, "preset");
    timers.TickAll();
    EXPECT_EQ(enabled.GetValue(), 1.0);
    EXPECT_TRUE(enabled.IsCapturing()) << "the owner's gesture is not ended by the poll";
    EXPECT_EQ(started.count, before);
    enabled.StopCapture();
}

TEST_F(ClipboardPollTest, DisconnectedPollTouchesNothing)
{
    poll.Connect(&enabled);
    poll.Disconnect();
    EXPECT_FALSE(timers.IsRegistered(&poll.GetPollCommand()));
    clipboard.SetData("x", 1, "preset");
    // Polling directly, without the timer, must also leave the parameter alone once disconnected,
    // although the clipboard now holds a preset.
    poll.Poll();
    EXPECT_EQ(enabled.GetValue(), 0.0);
    poll.Connect(&enabled);
    EXPECT_EQ(enabled.GetValue(), 1.0) << "a new connection looks at once";
}

} // namespace ClipboardPollTests
