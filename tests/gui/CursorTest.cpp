/*
 * Checks how cursor objects share and release one native cursor, using the native retain count as
 * the witness. Copies hold a common reference that goes with the last of them, an adapter can hand
 * its reference out, and a light widget can be given its own cursor again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LightWidgetTestSupport.h"
#include "gui/Cursor.h"
#include "platform/appkit/AppKit.h"

using Velto::GUI::CCursor;
using Velto::GUI::CCursorAdapter;
using Velto::GUI::ICursor;

namespace
{
// The cursor classes take over one reference, while the shared system cursors are only borrowed,
// so each is retained before it is handed in.
NSCursor* Retained(NSCursor* cursor)
{
    return static_cast<NSCursor*>(cursor->retain());
}
} // namespace

TEST(Cursor, CopiesShareTheNativeCursorUntilTheLastGoes)
{
    NSCursor* hand = NSCursor::pointingHandCursor();
    const auto before = hand->retainCount();
    // One native reference serves both copies: the count is before + 1 with two owners or one, and
    // returns to before when the clone goes.
    auto first = std::make_unique<CCursor>(Retained(hand));
    std::unique_ptr<ICursor> clone(first->Clone());
    EXPECT_EQ(first->GetShareCount(), 2);
    first.reset();
    EXPECT_EQ(clone->GetNativeCursor(), hand);
    EXPECT_EQ(hand->retainCount(), before + 1);
    clone.reset();
    EXPECT_EQ(hand->retainCount(), before);
}

TEST(Cursor, SettingAnotherShapeLeavesEarlierCopiesAlone)
{
    CCursor cursor(Retained(NSCursor::arrowCursor()));
    std::unique_ptr<ICursor> clone(cursor.Clone());
    cursor.SetNativeCursor(Retained(NSCursor::IBeamCursor()));
    EXPECT_EQ(clone->GetNativeCursor(), NSCursor::arrowCursor());
    EXPECT_EQ(cursor.GetNativeCursor(), NSCursor::IBeamCursor());

    // A cursor without a native one can still be cloned; the clone is empty too.
    CCursor empty(nullptr);
    std::unique_ptr<ICursor> emptyClone(empty.Clone());
    EXPECT_EQ(emptyClone->GetNativeCursor(), nullptr);
}

TEST(Cursor, DetachingHandsTheNativeCursorOutOnce)
{
    NSCursor* cross = NSCursor::crosshairCursor();
    const auto before = cross->retainCount();
    CCursorAdapter adapter(Retained(cross));
    EXPECT_EQ(adapter.DetachNativeCursor(), cross);
    EXPECT_EQ(adapter.DetachNativeCursor(), nullptr);
    // Detaching does not release, so the reference now belongs to the test, which gives it back
    // below.
    EXPECT_EQ(cross->retainCount(), before + 1);
    cross->release();
}

TEST(Cursor, ALightWidgetTakesItsOwnCursorBack)
{
    std::vector<std::string> log;
    TessellarTest::CPanel panel(log, "panel", TessellarTest::C2DRectangle(0, 0, 4, 4));
    ASSERT_NE(panel.GetCursor(), nullptr);
    EXPECT_EQ(panel.GetCursor()->GetNativeCursor(), NSCursor::arrowCursor());
    // Giving a widget the cursor it holds must not read the freed one.
    panel.SetCursor(panel.GetCursor());
    EXPECT_EQ(panel.GetCursor()->GetNativeCursor(), NSCursor::arrowCursor());
    panel.SetCursor(nullptr);
    EXPECT_EQ(panel.GetCursor(), nullptr);
}
