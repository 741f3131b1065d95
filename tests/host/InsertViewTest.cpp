// The insert's view as the host opens it, off-screen: the factory skin's slots are the plug-in's
// own slots (a hosted plug-in's name, "No Plug-in" or "Plug-In Missing!", lit while it runs), and
// the host's slot report reads what they show.

#include "HostTestSettings.h"
#include "host/InsertView.h"
#include "host/ProToolsSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using namespace Velto::OfflineHost;
using HostTest::FixturePath;
using HostTest::MakePreset;
using HostTest::SlotRecord;

struct CShownSlot
{
    std::string name;
    double loaded = -1.0;
    double error = -1.0;
};

CShownSlot ReadShownSlot(const CInsertView& view, int slot)
{
    CShownSlot shown;
    const std::string prefix = "slot" + std::to_string(slot);
    std::string text;
    EXPECT_EQ(view.ReadObject(prefix + ".name", shown.name, shown.loaded), CInsertView::EObject::kString) << slot;
    EXPECT_EQ(view.ReadObject(prefix + ".loaded", text, shown.loaded), CInsertView::EObject::kParam) << slot;
    EXPECT_EQ(view.ReadObject(prefix + ".error", text, shown.error), CInsertView::EObject::kParam) << slot;
    return shown;
}

class InsertViewTest : public testing::Test
{
protected:
    void SetUp() override { setenv("TESSELLAR_HEADLESS", "1", 1); }
    void TearDown() override { unsetenv("TESSELLAR_HEADLESS"); }
};

TEST_F(InsertViewTest, TheSkinsSlotsShowWhatTheInsertsSlotsHold)
{
    // Slot 0 runs the effect fixture, slot 8 names a plug-in that is not there, slot 9 (column 2,
    // row 2) runs the fixture again; every other slot is empty.
    const std::string preset = MakePreset(
        "p1=\"3\" p2=\"2\"", SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25) +
                                 SlotRecord(8, "/nonexistent/folder/Missing", kFixtureEffectID, 0.5) +
                                 SlotRecord(9, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.5));
    CProToolsSession session;
    const int insert = HostTest::OpenInsertWithState(session, preset);
    ASSERT_GE(insert, 0);
    CInsertView view(session, insert);
    std::string error;
    ASSERT_TRUE(view.Open(error)) << error;
    std::string report;
    ASSERT_TRUE(view.Capture("", report, error)) << error;
    EXPECT_EQ(report, "") << "the factory skin loads with no error and no warning";

    struct SCase
    {
        int slot;
        const char* name;
        double loaded;
        double error;
    };
    const SCase cases[] = {
        {0, "Fixture Effect", 1.0, 0.0}, {9, "Fixture Effect", 1.0, 0.0}, {8, "Plug-In Missing!", 0.0, 1.0},
        {1, "No Plug-in", 0.0, 0.0},     {63, "No Plug-in", 0.0, 0.0},
    };
    for (const SCase& c : cases)
    {
        const CShownSlot shown = ReadShownSlot(view, c.slot);
        EXPECT_EQ(shown.name, c.name) << c.slot;
        EXPECT_EQ(shown.loaded, c.loaded) << c.slot;
        EXPECT_EQ(shown.error, c.error) << c.slot;
    }
    std::string text;
    double value = 0.0;
    EXPECT_EQ(view.ReadObject("slot64.name", text, value), CInsertView::EObject::kNone) << "64 slots, from 0";

    // A new state reaches the shown slots: slot 0 emptied, slot 1 filled.
    ASSERT_TRUE(session.SetState(
        insert, MakePreset("p1=\"3\" p2=\"2\"", SlotRecord(1, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.5))));
    view.Run();
    EXPECT_EQ(ReadShownSlot(view, 0).name, "No Plug-in");
    EXPECT_EQ(ReadShownSlot(view, 1).name, "Fixture Effect");
    EXPECT_EQ(ReadShownSlot(view, 1).loaded, 1.0);

    // Without an open view nothing is read.
    view.Close();
    EXPECT_EQ(view.ReadObject("slot1.name", text, value), CInsertView::EObject::kNone);
}

// Views of several inserts open at once, the first-made insert removed while the others show
// theirs, and views opened again after every insert went: each shows its own insert's slots.
TEST_F(InsertViewTest, ViewsOfManyInsertsComeAndGoInAnyOrder)
{
    const std::string withFixture =
        MakePreset("p1=\"3\" p2=\"2\"", SlotRecord(0, FixturePath("VST2FixtureEffect"), kFixtureEffectID, 0.25));
    const std::string empty = MakePreset("p1=\"3\" p2=\"2\"", "");
    CProToolsSession session;
    const int first = HostTest::OpenInsertWithState(session, withFixture);
    ASSERT_GE(first, 0);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        std::string error;
        const int a = round == 0 ? first : session.Insert(2, 2, error);
        const int b = session.Insert(2, 2, error);
        const int c = session.Insert(2, 2, error);
        ASSERT_GE(a, 0) << error;
        ASSERT_GE(b, 0) << error;
        ASSERT_GE(c, 0) << error;
        ASSERT_TRUE(session.SetState(a, withFixture));
        ASSERT_TRUE(session.SetState(b, empty));
        ASSERT_TRUE(session.SetState(c, withFixture));
        auto viewA = std::make_unique<CInsertView>(session, a);
        CInsertView viewB(session, b);
        CInsertView viewC(session, c);
        for (CInsertView* view : {viewA.get(), &viewB, &viewC})
            ASSERT_TRUE(view->Open(error)) << error;
        EXPECT_EQ(ReadShownSlot(*viewA, 0).name, "Fixture Effect");
        EXPECT_EQ(ReadShownSlot(viewB, 0).name, "No Plug-in");

        // The host closes the window and removes the insert; or (the second time) removes the
        // insert with its window still open and disposes of the window after.
        if (round == 0)
            viewA->Close();
        session.Remove(a);
        viewB.Run();
        viewA.reset();
        for (CInsertView* view : {&viewB, &viewC})
        {
            view->Run();
            std::string report;
            ASSERT_TRUE(view->Capture("", report, error)) << error;
            EXPECT_EQ(report, "");
        }
        EXPECT_EQ(ReadShownSlot(viewB, 0).name, "No Plug-in");
        EXPECT_EQ(ReadShownSlot(viewC, 0).name, "Fixture Effect");
        EXPECT_EQ(ReadShownSlot(viewC, 0).loaded, 1.0);

        viewC.Close();
        session.Remove(c);
        viewB.Run();
        EXPECT_EQ(ReadShownSlot(viewB, 0).name, "No Plug-in");
        viewB.Close();
        session.Remove(b);
    }
}

} // namespace
