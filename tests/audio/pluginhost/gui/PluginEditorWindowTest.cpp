// The editor window on its own, headless: each editor in a new native window sized to it, the
// title, closing in every way, and the 50 ms fit on the manual clock.

#include "SlotTestSupport.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"

#include <gtest/gtest.h>

namespace SlotTest
{
namespace
{

// Puts the run loop on a manual clock that starts at 1000 s and turns manual mode off again on
// destruction, so a later test does not inherit a clock that stands still. Declare it before the
// window rig: it then outlives the window and its fit timer.
struct CManualClock
{
    CManualClock() { CFStandIn::SetManualClock(true, 1000.0); }
    ~CManualClock() { CFStandIn::SetManualClock(false); }
    void Advance(double seconds)
    {
        CFStandIn::AdvanceManualClock(seconds);
        // A zero timeout makes the pass take what is due now and return without waiting. Because a
        // pass also returns after one handled source, the loop repeats until a pass reports none.
        while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) == kCFRunLoopRunHandledSource)
        {
        }
    }
};

// Destruction runs from the last member up, so the window goes while the editor and the product
// information it was given by address still exist, and the pool is drained last.
struct CWindowRig
{
    TessellarTest::CPoolScope pool;
    Audio::DSP::CFilterProductInfo info{"Vendor", "Flanger", "1.0", "", "", Audio::DSP::kCategoryEffect};
    CFakeEditor editor;
    CPluginEditorWindow window;
};

} // namespace

TEST(PluginEditorWindow, ShowsAnEditorInANewWindowSizedToIt)
{
    CWindowRig rig;
    rig.window.SetTitlePrefix("Slot 1: ");
    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr));
    EXPECT_TRUE(rig.window.IsCreated());
    EXPECT_TRUE(rig.editor.open);
    EXPECT_EQ(rig.window.GetContentWidget()->GetSize(), Core::C2DSize(200, 120));
    EXPECT_STREQ(rig.window.GetTitle(), "Slot 1: Flanger") << "no separator of the window's own";
    EXPECT_TRUE(rig.window.IsFitTimerRunning());

    rig.editor.Resize(Core::C2DSize(260, 150));
    EXPECT_EQ(rig.window.GetContentWidget()->GetSize(), Core::C2DSize(260, 150)) << "the window follows the editor";
}

TEST(PluginEditorWindow, TitlesWithAndWithoutProductInformation)
{
    CWindowRig rig;
    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, nullptr, nullptr));
    EXPECT_STREQ(rig.window.GetTitle(), "Plug-In");
    rig.window.SetTitlePrefix("A / ");
    EXPECT_STREQ(rig.window.GetTitle(), "A / Plug-In");
    // A title set directly replaces prefix and name together. It serves as a marker here: it would
    // be lost if the equal prefix on the next line caused the title to be rebuilt.
    rig.window.SetTitle("set elsewhere");
    rig.window.SetTitlePrefix("A / ");
    EXPECT_STREQ(rig.window.GetTitle(), "set elsewhere") << "an equal prefix changes nothing";
    // Null differs from the stored "A / ", so the title is rebuilt as an empty prefix plus the
    // fallback name, which also drops the text set elsewhere.
    rig.window.SetTitlePrefix(nullptr);
    EXPECT_STREQ(rig.window.GetTitle(), "Plug-In");
}

TEST(PluginEditorWindow, ANullEditorClosesWhatIsShownAndKeepsTheTitle)
{
    CWindowRig rig;
    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr));
    // The result tells whether an editor is now shown, so closing without a successor answers
    // false although nothing failed.
    EXPECT_FALSE(rig.window.SetEditor(nullptr, nullptr, nullptr));
    EXPECT_FALSE(rig.editor.open);
    EXPECT_FALSE(rig.window.IsCreated());
    EXPECT_FALSE(rig.window.IsFitTimerRunning());
    EXPECT_STREQ(rig.window.GetTitle(), "Flanger");
}

TEST(PluginEditorWindow, ASecondEditorReplacesTheFirstInANewWindow)
{
    CFakeEditor second; // outlives the window that holds it
    CWindowRig rig;
    second.size = Core::C2DSize(90, 60);
    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr));
    ASSERT_TRUE(rig.window.SetEditor(&second, nullptr, nullptr));
    EXPECT_FALSE(rig.editor.open);
    EXPECT_EQ(rig.editor.closes, 1) << "closed once, however many closes reached it";
    EXPECT_TRUE(second.open);
    EXPECT_EQ(rig.window.GetContentWidget()->GetSize(), Core::C2DSize(90, 60));
    rig.editor.Resize(Core::C2DSize(300, 300));
    EXPECT_EQ(rig.window.GetContentWidget()->GetSize(), Core::C2DSize(90, 60)) << "the first editor is not heard";
}

TEST(PluginEditorWindow, AnEditorThatWillNotOpenLeavesNoWindow)
{
    CWindowRig rig;
    rig.editor.opensWell = false;
    rig.window.SetTitlePrefix("S: ");
    EXPECT_FALSE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr));
    EXPECT_FALSE(rig.window.IsCreated());
    EXPECT_FALSE(rig.window.IsFitTimerRunning());
    EXPECT_STREQ(rig.window.GetTitle(), "S: Flanger");
    EXPECT_EQ(rig.window.GetEditor(), &rig.editor) << "held, closed, until the next editor";
}

TEST(PluginEditorWindow, TheCloseBoxClosesTheEditorAndStopsTheFitButTheWindowObjectStays)
{
    CManualClock clock;
    CWindowRig rig;
    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr));
    // The step of 62.5 ms is longer than one 50 ms period and shorter than two, and as 1/16 s it
    // has an exact binary value. The clock reaches 62.5 and then 125 ms, so the fits due at 50 and
    // 100 ms have run and a third is not yet due.
    clock.Advance(0.0625);
    clock.Advance(0.0625);
    EXPECT_EQ(rig.editor.fits, 2) << "re-fitted every 50 ms";
    rig.window.GetHandle()->performClose();
    EXPECT_FALSE(rig.editor.open);
    EXPECT_FALSE(rig.window.IsCreated());
    EXPECT_FALSE(rig.window.IsFitTimerRunning());
    // Counted after the close, so a fit made during closing does not matter; the 250 ms that
    // follow would hold five more periods if the timer were still running.
    const int fits = rig.editor.fits;
    clock.Advance(0.25);
    EXPECT_EQ(rig.editor.fits, fits);

    ASSERT_TRUE(rig.window.SetEditor(&rig.editor, &rig.info, nullptr)) << "and can show an editor again";
    EXPECT_TRUE(rig.editor.open);
}

} // namespace SlotTest
