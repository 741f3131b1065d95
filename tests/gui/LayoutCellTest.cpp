#include "gui/LayoutCell.h"
#include "gui/LayoutOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;
using Velto::Core::ICommand;
using Velto::Layout::CLayoutCell;
using Velto::Layout::CLayoutOptions;
using Velto::Layout::IGroupLayoutCell;
using Velto::Layout::ILayoutCell;
using Velto::Layout::ILayoutOptions;
namespace Align = Velto::Core::Align;

class LayoutNotifyCounter : public ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// A leaf whose content has a given size; records every placement.
class LayoutLeafCell : public CLayoutCell
{
public:
    explicit LayoutLeafCell(C2DSize content = {}) : m_content(content) {}

    void RemoveAll() override {}
    void UpdateSize() override
    {
        ++updates;
        if (!IsDirty())
            return;
        SetSize(m_content);
        ClearDirty();
    }
    void Place(const C2DPoint& origin, const C2DPoint& position) override
    {
        placements.emplace_back(origin, position);
        StorePlacement(origin, position);
    }
    void SetContent(C2DSize content) { m_content = content; }

    int updates = 0;
    std::vector<std::pair<C2DPoint, C2DPoint>> placements;

private:
    C2DSize m_content;
};

// Just enough of a group to hold children, borrowed or owned, and count its invalidations.
class LayoutHolderGroup : public CLayoutCell, public IGroupLayoutCell
{
public:
    ~LayoutHolderGroup() override
    {
        for (Entry& entry : m_entries)
        {
            entry.cell->SetParent(nullptr, nullptr);
            if (entry.owned)
                delete entry.cell;
        }
    }

    ILayoutOptions* AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned) override
    {
        if (!cell)
            return nullptr;
        m_entries.push_back({cell, std::make_unique<CLayoutOptions>(options), owned});
        cell->SetParent(this, m_entries.back().options.get());
        return m_entries.back().options.get();
    }
    void RemoveCell(ILayoutCell* cell, bool deleteIfOwned) override
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        {
            if (it->cell != cell)
                continue;
            cell->SetParent(nullptr, nullptr);
            if (it->owned && deleteIfOwned)
                delete cell;
            m_entries.erase(it);
            Invalidate();
            return;
        }
    }
    void Invalidate() override
    {
        ++invalidations;
        CLayoutCell::Invalidate();
    }
    void RemoveAll() override {}
    void UpdateSize() override { ClearDirty(); }
    void Place(const C2DPoint& origin, const C2DPoint& position) override { StorePlacement(origin, position); }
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
    bool Holds(const ILayoutCell* cell) const
    {
        for (const Entry& entry : m_entries)
            if (entry.cell == cell)
                return true;
        return false;
    }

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
    EXPECT_LT(options.GetRelativeWidth(), 0.0f);
    EXPECT_LT(options.GetRelativeHeight(), 0.0f);
    EXPECT_EQ(0.0f, options.GetFlex());
}

TEST(LayoutOptions, NotifyOnlyWhenAStoredValueChanges)
{
    struct Case
    {
        const char* name;
        void (*change)(CLayoutOptions&);
        int notifications;
    };
    const Case cases[] = {
        {"same h align", [](CLayoutOptions& o) { o.SetHAlign(Align::kHAlignCenter); }, 0},
        {"new h align", [](CLayoutOptions& o) { o.SetHAlign(Align::kHAlignRight); }, 1},
        {"same v align", [](CLayoutOptions& o) { o.SetVAlign(Align::kVAlignCenter); }, 0},
        {"new v align", [](CLayoutOptions& o) { o.SetVAlign(Align::kVAlignBottom); }, 1},
        // Position 0 is the stored value, but it becomes set: that is a change, once.
        {"h position 0 twice", [](CLayoutOptions& o) { o.SetHPosition(0); o.SetHPosition(0); }, 1},
        {"v position 0 twice", [](CLayoutOptions& o) { o.SetVPosition(0); o.SetVPosition(0); }, 1},
        {"v position 3 then 4", [](CLayoutOptions& o) { o.SetVPosition(3); o.SetVPosition(4); }, 2},
        {"same flex", [](CLayoutOptions& o) { o.SetFlex(0.0f); }, 0},
        {"new flex", [](CLayoutOptions& o) { o.SetFlex(2.0f); }, 1},
        {"NaN flex", [](CLayoutOptions& o) { o.SetFlex(std::nanf("")); }, 0},
        {"relative width", [](CLayoutOptions& o) { o.SetRelativeWidth(0.5f); o.SetRelativeWidth(0.5f); }, 1},
        {"relative height", [](CLayoutOptions& o) { o.SetRelativeHeight(0.0f); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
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
    options.SetFlex(1.0f);
    options.SetFlex(std::nanf(""));
    options.SetRelativeWidth(std::nanf(""));
    EXPECT_EQ(1.0f, options.GetFlex());
    EXPECT_LT(options.GetRelativeWidth(), 0.0f);
}

TEST(LayoutOptions, CopyTakesTheValuesButNotTheListeners)
{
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

    copy.SetFlex(4.0f);
    EXPECT_EQ(0, counter.count);
}

// ---------------------------------------------------------------------------------------------
// Size under fixed axes and limits

TEST(LayoutCell, SetSizeHonoursFixedAxesAndLimits)
{
    struct Case
    {
        const char* name;
        C2DSize fixed; // components < 0: that axis is not fixed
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
    cell.Layout({0, 0});
    ASSERT_FALSE(cell.IsDirty());
    LayoutNotifyCounter counter;
    cell.GetSizeChangedEvent().AddListener(counter);

    cell.SetSize({30, 20});
    EXPECT_EQ(0, counter.count);
    EXPECT_FALSE(cell.IsDirty());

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

    cell.SetFixedWidth({30, 99});
    EXPECT_EQ(0, counter.count);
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
    LayoutLeafCell cell({40, 10});
    cell.Layout({7, 9});
    EXPECT_EQ(C2DSize(40, 10), cell.GetSize());
    EXPECT_EQ(C2DPoint(7, 9), cell.GetOrigin());
    EXPECT_EQ(C2DPoint(0, 0), cell.GetPosition());

    cell.placements.clear();
    cell.Relayout();
    ASSERT_EQ(1u, cell.placements.size());
    EXPECT_EQ(C2DPoint(7, 9), cell.placements[0].first);
}

TEST(LayoutCell, WithAutoLayoutOffChangesOnlyDirtyTheCellUntilItIsSwitchedOn)
{
    LayoutLeafCell cell({40, 10});
    cell.Layout({3, 4});
    cell.placements.clear();

    cell.SetMinSize({50, -1});
    EXPECT_TRUE(cell.IsDirty());
    EXPECT_TRUE(cell.placements.empty());
    EXPECT_EQ(C2DSize(40, 10), cell.GetSize());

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
        std::vector<C2DPoint> positions;
        std::vector<C2DSize> sizes;
        int positionNotifications;
        int sizeNotifications;
    };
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

        EXPECT_TRUE(cell.EnableEvents(false));
        EXPECT_FALSE(cell.EnableEvents(false));
        for (const C2DPoint& position : c.positions)
            cell.Place(position, position);
        for (const C2DSize& size : c.sizes)
            cell.SetSize(size);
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
    LayoutParentFixture()
    {
        group.Layout({0, 0});
        group.SetAutoLayout(true);
        group.invalidations = 0;
    }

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

    child.Invalidate();
    EXPECT_EQ(0, group.invalidations);
    EXPECT_EQ(1u, child.placements.size());

    child.SetContent({12, 10});
    child.Invalidate();
    EXPECT_EQ(1, group.invalidations);
    EXPECT_EQ(C2DSize(12, 10), child.GetSize());
}

TEST_F(LayoutParentFixture, ARelativelySizedAxisIsLeftToTheParent)
{
    LayoutLeafCell child({10, 10});
    CLayoutOptions options;
    options.SetRelativeWidth(0.5f);
    group.AddCell(&child, options, false);
    child.Layout({0, 0});
    child.SetAutoLayout(true);
    group.invalidations = 0;

    child.SetContent({30, 20});
    child.Invalidate();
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
    group.SetVisible(false);
    EXPECT_TRUE(child.IsVisible());
    EXPECT_FALSE(child.IsShown());
    group.SetVisible(true);
    group.invalidations = 0;

    child.SetVisible(false);
    EXPECT_EQ(1, group.invalidations);
    EXPECT_FALSE(child.IsShown());
}

TEST_F(LayoutParentFixture, DetachingLeavesNeitherSidePointingAtTheOther)
{
    LayoutLeafCell child;
    group.AddCell(&child, CLayoutOptions(), true);
    ASSERT_TRUE(child.HasParent());
    group.invalidations = 0;

    child.DetachFromParent();
    EXPECT_FALSE(child.HasParent());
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

    const ILayoutCell* gone = child.get();
    child.reset();
    EXPECT_FALSE(group.Holds(gone));
    EXPECT_TRUE(group.Holds(sibling.get()));
    EXPECT_EQ(1u, group.ChildCount());
    // The group's destructor walks its entries: under ASan a stale one would be a use after free.
}

TEST(LayoutCell, AGroupDeletingAnOwnedChildDoesNotHaveItDetachItselfAgain)
{
    auto group = std::make_unique<LayoutHolderGroup>();
    group->AddCell(new LayoutLeafCell({1, 1}), CLayoutOptions(), true);
    group->AddCell(new LayoutLeafCell({2, 2}), CLayoutOptions(), true);
    group.reset(); // ASan reports any double removal or leak
}

} // namespace
