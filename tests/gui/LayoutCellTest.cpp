/*
 * Checks the layout cells from single options up to nested groups. Leaf cells with a known content
 * size record where they are placed, a minimal group counts how often it is invalidated, and
 * counters listen to change events. A first Layout call fixes the root's origin; with auto layout
 * on, later changes lay out again by themselves, and a child whose size changes passes the work to
 * its parent. The ownership tests destroy cells and groups in either order, so that a stale
 * pointer or a double removal shows under ASan.
 */
#include "gui/LayoutCell.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"

#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;
using Velto::Core::ICommand;
using Velto::Layout::CGroupLayoutCell;
using Velto::Layout::CLayoutCell;
using Velto::Layout::CLayoutOptions;
using Velto::Layout::ELayoutType;
using Velto::Layout::IGroupLayoutCell;
using Velto::Layout::ILayoutCell;
using Velto::Layout::ILayoutOptions;
namespace Align = Velto::Core::Align;

// Attached to a changed event, it turns each notification into one count. The event refers to the
// counter and does not copy it, which is why the tests can read the count afterwards.
class LayoutNotifyCounter : public ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// A leaf whose content has a given size; counts its size updates and records every placement.
class LayoutLeafCell : public TessellarTest::CSizedLeafCell
{
public:
    using CSizedLeafCell::CSizedLeafCell;

    void UpdateSize() override
    {
        ++updates;
        CSizedLeafCell::UpdateSize();
    }
    void Place(const C2DPoint& origin, const C2DPoint& position) override
    {
        // Recorded before the base class acts, so every call is listed, even one that puts the
        // cell where it already was. Tests clear the list after their set-up to see only the
        // placements of one step.
        placements.emplace_back(origin, position);
        CSizedLeafCell::Place(origin, position);
    }

    int updates = 0;
    // Each pair is the origin first, then the position relative to the parent.
    std::vector<std::pair<C2DPoint, C2DPoint>> placements;
};

// Just enough of a group to hold children, borrowed or owned, and count its invalidations.
class LayoutHolderGroup : public CLayoutCell, public IGroupLayoutCell
{
public:
    // Lets go of every child, then deletes the owned ones. Borrowed children live on and must not
    // keep a pointer to a group that is gone.
    ~LayoutHolderGroup() override
    {
        for (Entry& entry : m_entries)
        {
            // Comes before the delete: a cell that still has a parent removes itself from it when
            // destroyed, which would erase an entry from the list this loop is walking.
            entry.cell->SetParent(nullptr, nullptr);
            if (entry.owned)
                delete entry.cell;
        }
    }

    // Stores a private copy of the options and returns that copy, so the caller changes what the
    // cell really uses, not the object passed in. A null cell adds nothing and gives null. With
    // owned set, the group deletes the cell later.
    ILayoutOptions* AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned) override
    {
        if (!cell)
            return nullptr;
        // The options are allocated on their own so that their address survives when the vector
        // grows; the cell and the caller both keep a pointer to them.
        m_entries.push_back({cell, std::make_unique<CLayoutOptions>(options), owned});
        cell->SetParent(this, m_entries.back().options.get());
        return m_entries.back().options.get();
    }
    // Removes the first entry for the cell and does nothing if there is none. The cell is deleted
    // only if it is owned and the caller asks for it; otherwise it stays alive without a parent.
    void RemoveCell(ILayoutCell* cell, bool deleteIfOwned) override
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            if (it->cell != cell)
                continue;
            // Must precede both steps below: it keeps a deleted cell from calling back into this
            // method, and it drops the cell's pointer to the options that the erase destroys.
            cell->SetParent(nullptr, nullptr);
            if (it->owned && deleteIfOwned)
                delete cell;
            m_entries.erase(it);
            // Last, so that the layout it may start no longer meets the removed entry. Adding a
            // cell, by contrast, does not invalidate this group.
            Invalidate();
            return;
        }
    }
    void Invalidate() override
    {
        // Counted before the base class runs, so the tests see requests whether or not a layout
        // follows.
        ++invalidations;
        CLayoutCell::Invalidate();
    }
    void RemoveAll() override {}
    // The group computes no size from its children and does not lay them out, so whatever a
    // child's size or placement shows in these tests comes from the child itself.
    void UpdateSize() override { ClearDirty(); }
    void Place(const C2DPoint& origin, const C2DPoint& position) override
    {
        StorePlacement(origin, position);
    }
    // The setters and getters from here on only satisfy the interface: the setters ignore their
    // values and the getters give fixed ones.
    void SetInsertAfter(ILayoutCell*) override {}
    ILayoutCell* GetInsertAfter() const override { return nullptr; }
    void SetFitWidth(bool) override {}
    void SetFitHeight(bool) override {}
    void SetPreferredSize(const C2DSize&) override {}
    void SetInternalAlignment(Align::EHAlign, Align::EVAlign) override {}
    void SetInternalHAlign(Align::EHAlign) override {}
    Align::EHAlign GetInternalHAlign() const override { return Align::kHAlignLeft; }
    void SetInternalVAlign(Align::EVAlign) override {}
    Align::EVAlign GetInternalVAlign() const override { return Align::kVAlignTop; }
    void SetHMargin(int) override {}
    int GetHMargin() const override { return 0; }
    void SetVMargin(int) override {}
    int GetVMargin() const override { return 0; }

    size_t ChildCount() const { return m_entries.size(); }
    // Compares addresses and never follows the pointer, so a test can ask about a cell that has
    // already been destroyed.
    bool Holds(const ILayoutCell* cell) const
    {
        for (const Entry& entry : m_entries)
            if (entry.cell == cell)
                return true;
        return false;
    }

    // Grows over the group's whole life; a test sets it to 0 just before the step it measures.
    int invalidations = 0;

private:
    struct Entry
    {
        ILayoutCell* cell;
        std::unique_ptr<CLayoutOptions> options;
        bool owned;
    };
    std::vector<Entry> m_entries;
};

// ---------------------------------------------------------------------------------------------
// Options

TEST(LayoutOptions, DefaultsCentreAChildWithNoPositionRelativeSizeOrFlex)
{
    const CLayoutOptions options;
    EXPECT_EQ(Align::kHAlignCenter, options.GetHAlign());
    EXPECT_EQ(Align::kVAlignCenter, options.GetVAlign());
    EXPECT_FALSE(options.IsHPositionSet());
    EXPECT_FALSE(options.IsVPositionSet());
    // A negative relative size means none is set. 0 would not do as the marker, because it is a
    // size that can be asked for.
    EXPECT_LT(options.GetRelativeWidth(), 0.0f);
    EXPECT_LT(options.GetRelativeHeight(), 0.0f);
    EXPECT_EQ(0.0f, options.GetFlex());
}

TEST(LayoutOptions, NotifyOnlyWhenAStoredValueChanges)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*change)(CLayoutOptions&);
        int notifications;
    };
    // The counts are relative to the defaults: centred on both axes, flex 0, no position and no
    // relative size. Setting the centre again therefore gives 0, while a relative height of 0
    // gives 1, because the stored value was negative.
    const Case cases[] = {
        {"same h align", [](CLayoutOptions& o) { o.SetHAlign(Align::kHAlignCenter); }, 0},
        {"new h align", [](CLayoutOptions& o) { o.SetHAlign(Align::kHAlignRight); }, 1},
        {"same v align", [](CLayoutOptions& o) { o.SetVAlign(Align::kVAlignCenter); }, 0},
        {"new v align", [](CLayoutOptions& o) { o.SetVAlign(Align::kVAlignBottom); }, 1},
        // Position 0 is the stored value, but it becomes set: that is a change, once.
        {"h position 0 twice",
         [](CLayoutOptions& o)
         {
             o.SetHPosition(0);
             o.SetHPosition(0);
         },
         1},
        {"v position 0 twice",
         [](CLayoutOptions& o)
         {
             o.SetVPosition(0);
             o.SetVPosition(0);
         },
         1},
        {"v position 3 then 4",
         [](CLayoutOptions& o)
         {
             // Two different values are two changes; there is no merging of successive calls.
             o.SetVPosition(3);
             o.SetVPosition(4);
         },
         2},
        {"same flex", [](CLayoutOptions& o) { o.SetFlex(0.0f); }, 0},
        {"new flex", [](CLayoutOptions& o) { o.SetFlex(2.0f); }, 1},
        {"NaN flex", [](CLayoutOptions& o) { o.SetFlex(std::nanf("")); }, 0},
        {"relative width",
         [](CLayoutOptions& o)
         {
             o.SetRelativeWidth(0.5f);
             // The second call repeats the stored value and adds nothing to the count.
             o.SetRelativeWidth(0.5f);
         },
         1},
        {"relative height", [](CLayoutOptions& o) { o.SetRelativeHeight(0.0f); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New options for each row, so every change is measured against the defaults.
        CLayoutOptions options;
        LayoutNotifyCounter counter;
        options.GetChangedEvent().AddListener(counter);
        c.change(options);
        EXPECT_EQ(c.notifications, counter.count);
    }
}

TEST(LayoutOptions, NaNIsNotStoredSoLayoutNeverComputesWithIt)
{
    CLayoutOptions options;
    // A value other than the default is stored first. This shows that NaN leaves the earlier value
    // in place instead of resetting it.
    options.SetFlex(1.0f);
    options.SetFlex(std::nanf(""));
    options.SetRelativeWidth(std::nanf(""));
    EXPECT_EQ(1.0f, options.GetFlex());
    // Still negative, so the relative width counts as not set.
    EXPECT_LT(options.GetRelativeWidth(), 0.0f);
}

TEST(LayoutOptions, CopyTakesTheValuesButNotTheListeners)
{
    // Each value set here differs from its default, so a member that the copy forgot would be
    // noticed. The horizontal position is left alone to show that an unset state is copied as
    // well.
    CLayoutOptions original;
    original.SetHAlign(Align::kHAlignLeft);
    original.SetVPosition(7);
    original.SetRelativeWidth(0.25f);
    original.SetFlex(3.0f);
    LayoutNotifyCounter counter;
    original.GetChangedEvent().AddListener(counter);

    CLayoutOptions copy(original);
    EXPECT_EQ(Align::kHAlignLeft, copy.GetHAlign());
    EXPECT_TRUE(copy.IsVPositionSet());
    EXPECT_EQ(7, copy.GetVPosition());
    EXPECT_FALSE(copy.IsHPositionSet());
    EXPECT_EQ(0.25f, copy.GetRelativeWidth());
    EXPECT_EQ(3.0f, copy.GetFlex());

    // The original's counter must stay at 0, or a change to one cell's options would lay out the
    // parent of another.
    copy.SetFlex(4.0f);
    EXPECT_EQ(0, counter.count);
}

// ---------------------------------------------------------------------------------------------
// Size under fixed axes and limits

TEST(LayoutCell, SetSizeHonoursFixedAxesAndLimits)
{
    // The results follow from an order: a fixed axis replaces the requested value, then the
    // maximum applies, then the minimum. In the second row a request of 50 x 50 is cut to 40 x 40,
    // and the minimum width of 60 then wins, giving 60 x 40. In the last row the fixed width 25 is
    // still cut to 20.
    struct Case
    {
        const char* name;
        C2DSize fixed; // components < 0: that axis is not fixed
        // In both limits a negative component means no limit on that axis, while 0 is a real
        // limit.
        C2DSize minimum;
        C2DSize maximum;
        C2DSize requested;
        C2DSize expected;
    };
    const Case cases[] = {
        {"free", {-1, -1}, {-1, -1}, {-1, -1}, {50, 30}, {50, 30}},
        {"minimum wins over a smaller maximum", {-1, -1}, {60, -1}, {40, 40}, {50, 50}, {60, 40}},
        {"maximum", {-1, -1}, {-1, -1}, {40, 20}, {50, 50}, {40, 20}},
        {"minimum", {-1, -1}, {10, 70}, {-1, -1}, {5, 50}, {10, 70}},
        {"limits of 0 count", {-1, -1}, {-1, -1}, {0, 0}, {5, 5}, {0, 0}},
        {"fixed width changes only the height", {25, -1}, {-1, -1}, {-1, -1}, {50, 50}, {25, 50}},
        {"fixed height changes only the width", {-1, 15}, {-1, -1}, {-1, -1}, {50, 50}, {50, 15}},
        {"fixed both", {25, 15}, {-1, -1}, {-1, -1}, {50, 50}, {25, 15}},
        // A fixed axis keeps its value, but limits still apply to the result.
        {"fixed width under a maximum", {25, -1}, {-1, -1}, {20, -1}, {50, 50}, {20, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayoutLeafCell cell;
        // The setter is called only for an axis the row wants fixed, because calling it is what
        // fixes the axis. It takes a whole size but uses only its own component.
        if (c.fixed.GetWidth() >= 0)
            cell.SetFixedWidth(c.fixed);
        if (c.fixed.GetHeight() >= 0)
            cell.SetFixedHeight(c.fixed);
        cell.SetMinSize(c.minimum);
        cell.SetMaxSize(c.maximum);
        cell.SetSize(c.requested);
        EXPECT_EQ(c.expected, cell.GetSize());
    }
}

TEST(LayoutCell, SetSizeNotifiesAndDirtiesOnlyOnChange)
{
    LayoutLeafCell cell({30, 20});
    // The first layout takes the size from the content and clears the dirty flag, which gives the
    // clean starting point the checks below need.
    cell.Layout({0, 0});
    ASSERT_FALSE(cell.IsDirty());
    LayoutNotifyCounter counter;
    cell.GetSizeChangedEvent().AddListener(counter);

    cell.SetSize({30, 20});
    EXPECT_EQ(0, counter.count);
    EXPECT_FALSE(cell.IsDirty());

    // One unit on one axis is enough to notify and to make the cell dirty.
    cell.SetSize({31, 20});
    EXPECT_EQ(1, counter.count);
    EXPECT_TRUE(cell.IsDirty());
}

TEST(LayoutCell, FixingAnAxisAtItsCurrentValueStillFixesItButNotifiesNothing)
{
    LayoutLeafCell cell;
    cell.SetSize({30, 20});
    LayoutNotifyCounter counter;
    cell.GetSizeChangedEvent().AddListener(counter);

    // The width is already 30, so nothing changes and no event fires, but from now on the width is
    // held. The height of 99 is ignored.
    cell.SetFixedWidth({30, 99});
    EXPECT_EQ(0, counter.count);
    // Only the height can follow, from 20 to 80, which is the first notification. Fixing both axes
    // at 10 is the second.
    cell.SetSize({80, 80});
    EXPECT_EQ(C2DSize(30, 80), cell.GetSize());

    cell.SetFixedSize({10, 10});
    EXPECT_EQ(C2DSize(10, 10), cell.GetSize());
    EXPECT_EQ(2, counter.count);
}

// ---------------------------------------------------------------------------------------------
// Layout and auto layout

TEST(LayoutCell, LayoutPlacesTheRootAtTheOriginWithPositionZeroAndRelayoutReusesIt)
{
    // A root has no parent to be measured from, so the point given to Layout becomes its origin
    // while its position stays (0, 0).
    LayoutLeafCell cell({40, 10});
    cell.Layout({7, 9});
    EXPECT_EQ(C2DSize(40, 10), cell.GetSize());
    EXPECT_EQ(C2DPoint(7, 9), cell.GetOrigin());
    EXPECT_EQ(C2DPoint(0, 0), cell.GetPosition());

    cell.placements.clear();
    // Takes no point: the cell has to remember (7, 9) from the last Layout.
    cell.Relayout();
    ASSERT_EQ(1u, cell.placements.size());
    EXPECT_EQ(C2DPoint(7, 9), cell.placements[0].first);
}

TEST(LayoutCell, WithAutoLayoutOffChangesOnlyDirtyTheCellUntilItIsSwitchedOn)
{
    LayoutLeafCell cell({40, 10});
    cell.Layout({3, 4});
    cell.placements.clear();

    // The minimum is stored and the cell marked dirty, but the size stays 40 x 10 because no
    // layout runs yet.
    cell.SetMinSize({50, -1});
    EXPECT_TRUE(cell.IsDirty());
    EXPECT_TRUE(cell.placements.empty());
    EXPECT_EQ(C2DSize(40, 10), cell.GetSize());

    // Switching on catches up on the pending change at once: the width rises to the minimum of 50,
    // and the cell is placed once, at the origin it remembers.
    cell.SetAutoLayout(true);
    EXPECT_EQ(C2DSize(50, 10), cell.GetSize());
    ASSERT_EQ(1u, cell.placements.size());
    EXPECT_EQ(C2DPoint(3, 4), cell.placements[0].first);

    // Same limit again: nothing at all.
    cell.SetMinSize({50, -1});
    EXPECT_EQ(1u, cell.placements.size());
}

TEST(LayoutCell, OffsetPlacesTheCellAgainAtOnceWhateverTheAutoLayoutFlag)
{
    LayoutLeafCell cell({10, 10});
    cell.Layout({1, 2});
    cell.placements.clear();
    // Auto layout was never switched on here, yet a new offset places the cell again at once.
    // Repeating the same offset does nothing.
    cell.SetOffset({5, 6});
    EXPECT_EQ(C2DVector(5, 6), cell.GetOffset());
    EXPECT_EQ(1u, cell.placements.size());
    cell.SetOffset({5, 6});
    EXPECT_EQ(1u, cell.placements.size());
}

TEST(LayoutCell, AHiddenRootPlacesItselfWhereItWasAndKeepsItsSize)
{
    LayoutLeafCell cell({10, 10});
    cell.Layout({8, 8});
    cell.SetAutoLayout(true);
    cell.placements.clear();

    // Hiding a cell without a parent still runs one placement, at the origin it had, and does not
    // shrink it to nothing.
    cell.SetVisible(false);
    EXPECT_FALSE(cell.IsShown());
    EXPECT_EQ(C2DSize(10, 10), cell.GetSize());
    ASSERT_EQ(1u, cell.placements.size());
    EXPECT_EQ(C2DPoint(8, 8), cell.placements[0].first);
}

// ---------------------------------------------------------------------------------------------
// Events held back over a layout pass

TEST(LayoutCell, HeldBackEventsNotifyOncePerPassAndNotAtAllWhenNothingMoved)
{
    struct Case
    {
        const char* name;
        // Applied in order while the events are held back, followed by the sizes.
        std::vector<C2DPoint> positions;
        std::vector<C2DSize> sizes;
        int positionNotifications;
        int sizeNotifications;
    };
    // What counts is the state when events come back, compared with the state when they were held
    // back: position (0, 0) and size 10 x 10. Moving to (5, 5) and back gives no event, and moving
    // to (5, 5) and on to (6, 6) gives one.
    const Case cases[] = {
        {"moved and back", {{5, 5}, {0, 0}}, {}, 0, 0},
        {"moved twice", {{5, 5}, {6, 6}}, {}, 1, 0},
        {"resized and back", {}, {{3, 3}, {10, 10}}, 0, 0},
        {"resized twice, moved once", {{1, 0}}, {{3, 3}, {4, 4}}, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayoutLeafCell cell({10, 10});
        cell.Layout({0, 0});
        LayoutNotifyCounter moved;
        LayoutNotifyCounter resized;
        cell.GetPositionChangedEvent().AddListener(moved);
        cell.GetSizeChangedEvent().AddListener(resized);

        // The call returns the previous setting: true the first time, then false twice, as events
        // are already off by then. This lets nested callers restore what they found.
        EXPECT_TRUE(cell.EnableEvents(false));
        EXPECT_FALSE(cell.EnableEvents(false));
        for (const C2DPoint& position : c.positions)
            cell.Place(position, position);
        for (const C2DSize& size : c.sizes)
            cell.SetSize(size);
        // Nothing may come through before the events are switched on again.
        EXPECT_EQ(0, moved.count + resized.count);
        EXPECT_FALSE(cell.EnableEvents(true));

        EXPECT_EQ(c.positionNotifications, moved.count);
        EXPECT_EQ(c.sizeNotifications, resized.count);
    }
}

// ---------------------------------------------------------------------------------------------
// Parents

struct LayoutParentFixture : ::testing::Test
{
    // The group is laid out once and given auto layout, so it reacts to its children as a live
    // parent would. The count is cleared last, because the set-up itself may invalidate.
    LayoutParentFixture()
    {
        group.Layout({0, 0});
        group.SetAutoLayout(true);
        group.invalidations = 0;
    }

    // As a fixture member it outlives the cells declared in a test body, so those cells are
    // destroyed while their parent still exists.
    LayoutHolderGroup group;
};

TEST_F(LayoutParentFixture, AChildWhoseSizeChangesRelaysItsParentOutAndOneThatDoesNotPlacesItself)
{
    LayoutLeafCell child({10, 10});
    group.AddCell(&child, CLayoutOptions(), false);
    child.Layout({0, 0});
    child.SetAutoLayout(true);
    group.invalidations = 0;
    child.placements.clear();

    // The content is still 10 x 10, so the parent has nothing to rearrange and the child only
    // places itself again.
    child.Invalidate();
    EXPECT_EQ(0, group.invalidations);
    EXPECT_EQ(1u, child.placements.size());

    // The wider content takes effect with the Invalidate that follows. The size becomes 12 x 10,
    // and since siblings could be affected, the parent is asked once.
    child.SetContent({12, 10});
    child.Invalidate();
    EXPECT_EQ(1, group.invalidations);
    EXPECT_EQ(C2DSize(12, 10), child.GetSize());
}

TEST_F(LayoutParentFixture, ARelativelySizedAxisIsLeftToTheParent)
{
    LayoutLeafCell child({10, 10});
    CLayoutOptions options;
    // Set on the local options before AddCell, which copies them, so the group's copy already has
    // the relative width.
    options.SetRelativeWidth(0.5f);
    group.AddCell(&child, options, false);
    child.Layout({0, 0});
    child.SetAutoLayout(true);
    group.invalidations = 0;

    child.SetContent({30, 20});
    child.Invalidate();
    // The width stays at 10 although the content is now 30 wide, because the parent computes that
    // axis. The height follows the content to 20, and that change alone makes the parent lay out.
    EXPECT_EQ(C2DSize(10, 20), child.GetSize());
    EXPECT_EQ(1, group.invalidations);
}

TEST_F(LayoutParentFixture, HidingAChildRelaysItsParentOutAndShownFollowsTheParent)
{
    LayoutLeafCell child({10, 10});
    group.AddCell(&child, CLayoutOptions(), false);
    child.SetAutoLayout(true);
    group.invalidations = 0;

    EXPECT_TRUE(child.IsShown());
    // IsVisible gives the child's own flag, which does not change. IsShown also takes the parent
    // into account, so it turns false.
    group.SetVisible(false);
    EXPECT_TRUE(child.IsVisible());
    EXPECT_FALSE(child.IsShown());
    group.SetVisible(true);
    // Cleared again because switching the group's own visibility may have invalidated it.
    group.invalidations = 0;

    // Hiding the child frees or reclaims room in the parent, so the parent is asked to lay out,
    // once.
    child.SetVisible(false);
    EXPECT_EQ(1, group.invalidations);
    EXPECT_FALSE(child.IsShown());
}

TEST_F(LayoutParentFixture, DetachingLeavesNeitherSidePointingAtTheOther)
{
    LayoutLeafCell child;
    // Added as owned although it is on the stack. This proves that detaching does not delete the
    // cell even when the group owns it.
    group.AddCell(&child, CLayoutOptions(), true);
    ASSERT_TRUE(child.HasParent());
    group.invalidations = 0;

    child.DetachFromParent();
    EXPECT_FALSE(child.HasParent());
    // The options belong to the group's entry and go with it, so the cell must not keep the
    // pointer.
    EXPECT_EQ(nullptr, child.GetOptions());
    EXPECT_FALSE(group.Holds(&child));
    EXPECT_EQ(1, group.invalidations);
    // Owned, but detached without deleting: the stack object survives the group's destructor.
}

TEST_F(LayoutParentFixture, ADestroyedBorrowedChildLeavesItsParent)
{
    auto child = std::make_unique<LayoutLeafCell>(C2DSize(10, 10));
    auto sibling = std::make_unique<LayoutLeafCell>(C2DSize(10, 10));
    group.AddCell(child.get(), CLayoutOptions(), false);
    group.AddCell(sibling.get(), CLayoutOptions(), false);

    // Only the address is kept, for the comparison after the cell is gone.
    const ILayoutCell* gone = child.get();
    // The destructor of a borrowed cell has to take it out of the group; the sibling's entry must
    // stay.
    child.reset();
    EXPECT_FALSE(group.Holds(gone));
    EXPECT_TRUE(group.Holds(sibling.get()));
    EXPECT_EQ(1u, group.ChildCount());
    // The group's destructor walks its entries: under ASan a stale one would be a use after free.
}

TEST(LayoutCell, AGroupDeletingAnOwnedChildDoesNotHaveItDetachItselfAgain)
{
    auto group = std::make_unique<LayoutHolderGroup>();
    // Two children are needed: if deleting the first reached back into the group, the list would
    // change before the second is visited.
    group->AddCell(new LayoutLeafCell({1, 1}), CLayoutOptions(), true);
    group->AddCell(new LayoutLeafCell({2, 2}), CLayoutOptions(), true);
    group.reset(); // ASan reports any double removal or leak
}

// ---------------------------------------------------------------------------------------------
// Groups

struct LayoutGroupChild
{
    C2DSize content;
    // Called after the cell has joined the group, with the options the group returned, so it
    // changes the values that the layout reads.
    std::function<void(LayoutLeafCell&, ILayoutOptions&)> setup;
    // The groups are laid out at (0, 0), so an expected origin is measured from the group's corner
    // and includes its margins.
    C2DPoint origin;
    C2DSize size;
};

struct LayoutGroupCase
{
    const char* name;
    ELayoutType type;
    C2DSize preferred; // components < 0: that axis fits its content
    int hMargin;
    int vMargin;
    // The gap between neighbouring shown children along the row or column.
    int spacing;
    Align::EHAlign internalHAlign;
    std::vector<LayoutGroupChild> children;
    // The expected outer size, margins included.
    C2DSize groupSize;
};

// Stands for a child that needs no set-up. An empty std::function could not be called, so the
// table names this one instead.
void LayoutNoSetup(LayoutLeafCell&, ILayoutOptions&) {}

// Lays out each group of the table and compares its size and the place and size of every child. In
// the first row the width is 4 + 10 + 2 + 30 + 4 = 50 and the height 3 + 20 + 3 = 26, and the
// second child starts at 4 + 10 + 2 = 16. Centred across, that child moves down by half of the 10
// spare pixels, to 3 + 5 = 8.
TEST(GroupLayoutCell, PlacesAndSizesItsChildren)
{
    using Velto::Layout::kLayoutHorizontal;
    using Velto::Layout::kLayoutStack;
    using Velto::Layout::kLayoutVertical;
    const auto top = [](LayoutLeafCell&, ILayoutOptions& o) { o.SetVAlign(Align::kVAlignTop); };
    const auto flex1 = [](LayoutLeafCell&, ILayoutOptions& o) { o.SetFlex(1.0f); };
    // Sized first: a hidden child keeps whatever size it had.
    const auto hidden = [](LayoutLeafCell& c, ILayoutOptions&)
    {
        // Without this the hidden child would never get its content size, as the group passes it
        // over. In the hidden row the next child starts at 10 + 3 = 13, so the spacing is counted
        // once, not twice.
        c.UpdateSize();
        c.SetVisible(false);
    };
    // Some results need a closer look. A relative width is taken from the area inside the margins:
    // half of 210 - 10 is 100. A fixed position counts from the group's edge, so 20 stays 20
    // despite the margin of 4, and the next child follows at 30. In a stack the largest flex fills
    // the area and others grow in proportion to it: flex 1 beside 2 takes half of its spare 40 x
    // 30, so 10 x 10 becomes 30 x 25, centred at (10, 7).
    const LayoutGroupCase cases[] = {
        {"row, top-aligned",
         kLayoutHorizontal,
         {-1, -1},
         4,
         3,
         2,
         Align::kHAlignLeft,
         {{{10, 20}, top, {4, 3}, {10, 20}}, {{30, 10}, top, {16, 3}, {30, 10}}},
         {50, 26}},
        {"row, centred across",
         kLayoutHorizontal,
         {-1, -1},
         4,
         3,
         2,
         Align::kHAlignLeft,
         {{{10, 20}, LayoutNoSetup, {4, 3}, {10, 20}}, {{30, 10}, LayoutNoSetup, {16, 8}, {30, 10}}},
         {50, 26}},
        {"column, right then left",
         kLayoutVertical,
         {-1, -1},
         5,
         2,
         1,
         Align::kHAlignLeft,
         {{{10, 4},
           [](LayoutLeafCell&, ILayoutOptions& o) { o.SetHAlign(Align::kHAlignRight); },
           {15, 2},
           {10, 4}},
          {{20, 6},
           [](LayoutLeafCell&, ILayoutOptions& o) { o.SetHAlign(Align::kHAlignLeft); },
           {5, 7},
           {20, 6}}},
         {30, 15}},
        // 10 spare pixels over three equal shares: the remainder is carried, 3 + 4 + 3.
        {"row flex 1, 1, 1",
         kLayoutHorizontal,
         {40, 10},
         0,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10}, flex1, {0, 0}, {13, 10}},
          {{10, 10}, flex1, {13, 0}, {14, 10}},
          {{10, 10}, flex1, {27, 0}, {13, 10}}},
         {40, 10}},
        // A negative flex takes no share, nor does it shrink the others' total: 2 takes all 20.
        {"row flex 2 and -1",
         kLayoutHorizontal,
         {40, 10},
         0,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10}, [](LayoutLeafCell&, ILayoutOptions& o) { o.SetFlex(2.0f); }, {0, 0}, {30, 10}},
          {{10, 10}, [](LayoutLeafCell&, ILayoutOptions& o) { o.SetFlex(-1.0f); }, {30, 0}, {10, 10}}},
         {40, 10}},
        {"stack, only negative flex",
         kLayoutStack,
         {50, 40},
         0,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10}, [](LayoutLeafCell&, ILayoutOptions& o) { o.SetFlex(-1.0f); }, {20, 15}, {10, 10}}},
         {50, 40}},
        {"relative width of the inner area",
         kLayoutHorizontal,
         {210, 20},
         5,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10},
           [](LayoutLeafCell&, ILayoutOptions& o) { o.SetRelativeWidth(0.5f); },
           {5, 5},
           {100, 10}}},
         {210, 20}},
        {"fixed position, then the next continues after it",
         kLayoutHorizontal,
         {-1, -1},
         4,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10}, [](LayoutLeafCell&, ILayoutOptions& o) { o.SetHPosition(20); }, {20, 0}, {10, 10}},
          {{5, 10}, LayoutNoSetup, {30, 0}, {5, 10}}},
         {39, 10}},
        {"hidden child of a column takes no room",
         kLayoutVertical,
         {-1, -1},
         0,
         0,
         3,
         Align::kHAlignLeft,
         {{{10, 10}, LayoutNoSetup, {0, 0}, {10, 10}},
          {{10, 10}, hidden, {0, 0}, {10, 10}},
          {{10, 10}, LayoutNoSetup, {0, 13}, {10, 10}}},
         {10, 23}},
        {"stack, flex 1 and 2",
         kLayoutStack,
         {50, 40},
         0,
         0,
         0,
         Align::kHAlignLeft,
         {{{10, 10}, flex1, {10, 7}, {30, 25}},
          {{20, 20}, [](LayoutLeafCell&, ILayoutOptions& o) { o.SetFlex(2.0f); }, {0, 0}, {50, 40}}},
         {50, 40}},
        // Too narrow: flex shrinks down to the minimum, and right alignment pushes the overflow left.
        {"narrow row, right-aligned",
         kLayoutHorizontal,
         {20, 10},
         0,
         0,
         0,
         Align::kHAlignRight,
         {{{15, 10},
           [](LayoutLeafCell& c, ILayoutOptions& o)
           {
               // The two children need 30 in a width of 20. Giving up all 10 would leave this one
               // 5 wide, but the minimum stops it at 12. The row is then 27 wide, and aligned to
               // the right it starts at 20 - 27 = -7.
               c.SetMinSize({12, -1});
               o.SetFlex(1.0f);
           },
           {-7, 0},
           {12, 10}},
          {{15, 10}, LayoutNoSetup, {5, 0}, {15, 10}}},
         {20, 10}},
    };
    for (const LayoutGroupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGroupLayoutCell group(c.preferred.GetWidth(), c.preferred.GetHeight(), c.hMargin, c.vMargin,
                               c.spacing, c.type);
        // A negative preferred component makes the group fit its content on that axis; otherwise
        // the preferred value is the size and children share or overflow it.
        group.SetFitWidth(c.preferred.GetWidth() < 0);
        group.SetFitHeight(c.preferred.GetHeight() < 0);
        group.SetInternalHAlign(c.internalHAlign);
        // Declared after the group, so the borrowed cells are destroyed first and can still remove
        // themselves from it.
        std::vector<std::unique_ptr<LayoutLeafCell>> cells;
        for (const LayoutGroupChild& child : c.children)
        {
            cells.push_back(std::make_unique<LayoutLeafCell>(child.content));
            ILayoutOptions* options = group.AddCell(cells.back().get(), CLayoutOptions(), false);
            // Stops the test before the options are dereferenced below.
            ASSERT_NE(nullptr, options);
            child.setup(*cells.back(), *options);
        }
        group.Layout({0, 0});

        EXPECT_EQ(c.groupSize, group.GetSize());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            SCOPED_TRACE(i);
            // The cells were added in table order, so the index links each one to its expectation.
            const LayoutGroupChild& child = c.children[i];
            EXPECT_EQ(child.origin, cells[i]->GetOrigin());
            EXPECT_EQ(child.size, cells[i]->GetSize());
            // Positions are relative to the inner area; a hidden child sits at (0, 0).
            const C2DPoint position = cells[i]->IsVisible() ? C2DPoint(child.origin.GetX() - c.hMargin,
                                                                       child.origin.GetY() - c.vMargin)
                                                            : C2DPoint(0, 0);
            EXPECT_EQ(position, cells[i]->GetPosition());
        }
    }
}

TEST(GroupLayoutCell, EmptyGroupsAreAsLargeAsTheirMargins)
{
    // With nothing inside, only the margins along the layout direction count: a column is 3 + 3 =
    // 6 high and a row 5 + 5 = 10 wide, with 0 across. The spacing of 4 does not appear, as there
    // are no neighbours.
    CGroupLayoutCell column(0, 0, 5, 3, 4, Velto::Layout::kLayoutVertical);
    column.Layout({0, 0});
    EXPECT_EQ(C2DSize(0, 6), column.GetSize());
    CGroupLayoutCell row(0, 0, 5, 3, 4, Velto::Layout::kLayoutHorizontal);
    row.Layout({0, 0});
    EXPECT_EQ(C2DSize(10, 0), row.GetSize());
}

TEST(GroupLayoutCell, AnEmptyReflowingGroupIsAsLargeAsBothMargins)
{
    CGroupLayoutCell row(0, 0, 5, 3, 4, Velto::Layout::kLayoutHorizontal);
    // Reflow can extend the group in both directions, so here the margins of both axes count: 10 x
    // 6.
    row.SetReflow(true);
    row.Layout({0, 0});
    EXPECT_EQ(C2DSize(10, 6), row.GetSize());
}

// Three cells of length 10 with spacing 1 meet a limit of 25. Two take 10 + 1 + 10 = 21; a third
// would need 32, so it starts a new line at 5, the thickness of the first. The spacing applies
// within a line, not between lines. The column case is the same with the axes swapped.
TEST(GroupLayoutCell, AReflowingRowWrapsWhatDoesNotFitIntoAFurtherRow)
{
    struct Case
    {
        const char* name;
        Velto::Layout::ELayoutType type;
        C2DSize preferred;
        C2DSize expectedSize;
        C2DPoint expected[3];
    };
    const Case cases[] = {
        {"row", Velto::Layout::kLayoutHorizontal, {25, -1}, {25, 10}, {{0, 0}, {11, 0}, {0, 5}}},
        {"column", Velto::Layout::kLayoutVertical, {-1, 25}, {10, 25}, {{0, 0}, {0, 11}, {5, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool row = c.type == Velto::Layout::kLayoutHorizontal;
        CGroupLayoutCell group(c.preferred.GetWidth(), c.preferred.GetHeight(), 0, 0, 1, c.type);
        // The limited axis keeps its preferred size so that there is something to wrap at. The
        // other axis fits, and so grows with the number of lines.
        group.SetFitWidth(!row);
        group.SetFitHeight(row);
        group.SetReflow(true);
        std::vector<std::unique_ptr<LayoutLeafCell>> cells;
        for (int i = 0; i < 3; ++i)
        {
            cells.push_back(std::make_unique<LayoutLeafCell>(row ? C2DSize(10, 5) : C2DSize(5, 10)));
            group.AddCell(cells.back().get(), CLayoutOptions(), false);
        }
        // An origin other than (0, 0) separates the two values checked below: a child's origin
        // includes it, its position does not.
        group.Layout({100, 200});
        EXPECT_EQ(c.expectedSize, group.GetSize());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(C2DPoint(c.expected[i].GetX() + 100, c.expected[i].GetY() + 200),
                      cells[i]->GetOrigin());
            EXPECT_EQ(c.expected[i], cells[i]->GetPosition());
        }
    }
}

TEST(GroupLayoutCell, AChangedChildOptionRelaysTheGroupOut)
{
    CGroupLayoutCell row(0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal);
    LayoutLeafCell a({10, 10});
    LayoutLeafCell b({10, 10});
    row.AddCell(&a, CLayoutOptions(), false);
    ILayoutOptions* options = row.AddCell(&b, CLayoutOptions(), false);
    row.Layout({0, 0});
    // Switched on only after the first layout, so the change below is the one thing that can move
    // the cell.
    row.SetAutoLayout(true);
    ASSERT_EQ(C2DPoint(10, 0), b.GetOrigin());

    // No layout call follows: the change event of the returned options has to reach the group. The
    // cell moves from 10 to 50, and the group grows to 50 + 10 = 60.
    options->SetHPosition(50);
    EXPECT_EQ(C2DPoint(50, 0), b.GetOrigin());
    EXPECT_EQ(C2DSize(60, 10), row.GetSize());
}

struct LayoutGroupFixture : ::testing::Test
{
    // With no margins or spacing, a child's origin in these tests is simply the sum of the widths
    // before it.
    CGroupLayoutCell group{0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal};
};

TEST_F(LayoutGroupFixture, RemovingAChildLeavesItWithoutAParentAndDeletesItOnlyWhenOwnedAndAsked)
{
    auto* kept = new LayoutLeafCell({10, 10});
    auto* deleted = new LayoutLeafCell({10, 10});
    group.AddCell(kept, CLayoutOptions(), true);
    group.AddCell(deleted, CLayoutOptions(), true);

    // Passing false hands an owned cell back, so from here on the test has to delete it.
    group.RemoveCell(kept, false);
    EXPECT_FALSE(kept->HasParent());
    EXPECT_EQ(nullptr, kept->GetOptions());
    // The insertion point is the cell added last. Removing another cell leaves it alone; removing
    // that cell itself with no others left resets it to null.
    EXPECT_EQ(deleted, group.GetInsertAfter());
    // Destroying the removed cell must not reach back into the group (ASan would see it).
    delete kept;

    group.RemoveCell(deleted, true); // ASan reports a leak if this did not delete it
    EXPECT_EQ(nullptr, group.GetInsertAfter());
}

TEST_F(LayoutGroupFixture, ADestroyedBorrowedChildLeavesTheGroup)
{
    LayoutLeafCell stays({10, 10});
    auto goes = std::make_unique<LayoutLeafCell>(C2DSize(10, 10));
    group.AddCell(&stays, CLayoutOptions(), false);
    group.AddCell(goes.get(), CLayoutOptions(), false);
    group.Layout({0, 0});
    group.SetAutoLayout(true);
    ASSERT_EQ(C2DSize(20, 10), group.GetSize());

    // With auto layout on, the destroyed cell's removal lays the group out at once, shrinking the
    // width from 20 to 10. It was also the insertion point, which falls back to the cell before
    // it.
    goes.reset();
    EXPECT_EQ(C2DSize(10, 10), group.GetSize());
    EXPECT_EQ(&stays, group.GetInsertAfter());
    group.Relayout(); // a stale entry would be read here
    // The group belongs to the fixture and outlives this local cell, so the cell is taken out
    // before it goes.
    group.RemoveCell(&stays, false);
}

TEST_F(LayoutGroupFixture, InsertionPointOrdersNewChildren)
{
    // The widths 1, 2, 4 and 8 add up to a different sum for each selection, so an origin tells
    // exactly which cells lie before it.
    LayoutLeafCell a({1, 1});
    LayoutLeafCell b({2, 1});
    LayoutLeafCell c({4, 1});
    LayoutLeafCell d({8, 1});
    group.AddCell(&a, CLayoutOptions(), false);
    // Null means the front, so b goes before a. Each added cell then becomes the insertion point
    // itself, which puts c after b and not at the front.
    group.SetInsertAfter(nullptr);
    group.AddCell(&b, CLayoutOptions(), false);
    group.AddCell(&c, CLayoutOptions(), false);
    EXPECT_EQ(&c, group.GetInsertAfter());
    group.Layout({0, 0});
    // b, c, a from left to right.
    EXPECT_EQ(0, b.GetOrigin().GetX());
    EXPECT_EQ(2, c.GetOrigin().GetX());
    // b and c lie before it: 2 + 4 = 6.
    EXPECT_EQ(6, a.GetOrigin().GetX());

    // Also resets the insertion point, so d and a are then added in plain order and a starts at 8,
    // the width of d.
    group.RemoveAll();
    EXPECT_FALSE(a.HasParent());
    group.AddCell(&d, CLayoutOptions(), false);
    group.AddCell(&a, CLayoutOptions(), false);
    EXPECT_EQ(&a, group.GetInsertAfter());
    group.Layout({0, 0});
    EXPECT_EQ(8, a.GetOrigin().GetX());
    // The cells are locals and the fixture's group outlives them, so it has to let go of them
    // here.
    group.RemoveAll();
}

TEST(GroupLayoutCell, ANestedOwnedTreeIsDeletedWithItsRoot)
{
    auto root = std::make_unique<CGroupLayoutCell>(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    auto* inner = new CGroupLayoutCell(0, 0, 1, 1, 0, Velto::Layout::kLayoutHorizontal);
    // Ownership is passed level by level: the root owns the inner group, and that group owns its
    // leaf.
    root->AddCell(inner, CLayoutOptions(), true);
    inner->AddCell(new LayoutLeafCell({3, 3}), CLayoutOptions(), true);
    root->Layout({0, 0});
    // The leaf of 3 x 3 plus a margin of 1 on every side of the inner group; the root adds none of
    // its own.
    EXPECT_EQ(C2DSize(5, 5), root->GetSize());
    root.reset(); // ASan: no leak, no second removal
}

} // namespace
