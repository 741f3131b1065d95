/*
 * Tests collections that build, follow and remove numbered items as their count changes. The first
 * part puts a collection over fake item factories that write what they are asked into a journal,
 * so that the order and content of the calls can be compared as text. The second part loads MODEL
 * texts through a rig and looks up the objects that the items publish, such as rows[1].gain.
 * Several tests rely on scopes for their order: a journal outlives the collection whose items
 * write to it, and a watch goes before the collection it listens to.
 */
#include "appengine/collections/SkinCollection.h"
#include "appengine/collections/SkinCollectionItem.h"
#include "appengine/collections/SkinModelCollectionItem.h"
#include "appengine/factory/SkinFactorySupport.h"
#include "appengine/parser/DocumentBudget.h"
#include "datamodel/ModelState.h"
#include "support/LeakCheck.h"

#include <algorithm>
#include <functional>

namespace SkinCollectionTest
{

using namespace Velto;
using namespace Velto::AppEngine;
using SkinFactoryTest::CModelRig;

// ---------------------------------------------------------------------------------------------
// Collections over an item factory that writes down what it is asked

class CJournal
{
public:
    void Add(std::string entry) { entries.push_back(std::move(entry)); }
    std::vector<std::string> entries;
};

// Writes disconnecting and deletion as separate entries, so a test can see that a whole batch was
// disconnected before the first item of it was deleted. The destructor writes too, so the journal
// must outlive the item.
class CJournalItem : public ISkinCollectionItem
{
public:
    CJournalItem(CJournal& journal, int index) : m_journal(journal), m_index(index) {}
    ~CJournalItem() override { m_journal.Add("delete " + std::to_string(m_index)); }
    void Disconnect() override { m_journal.Add("disconnect " + std::to_string(m_index)); }

private:
    CJournal& m_journal;
    int m_index;
};

// Holds items by index as raw pointers that it owns. A change is bracketed by BeginUpdate and
// EndUpdate: the slots grow at the start and shrink at the end, so an index used in between is
// valid in both directions.
class CJournalFactory : public ISkinCollectionItemFactory
{
public:
    explicit CJournalFactory(CJournal& journal) : m_journal(journal) {}
    ~CJournalFactory() override
    {
        // Slots that DeleteItem emptied, or that were not filled, hold null, and deleting null
        // does nothing.
        for (ISkinCollectionItem* item : m_items)
            delete item;
    }
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    void BeginUpdate(int delta) override
    {
        // Growing happens here because Create writes straight into a slot: from 1 item with a
        // delta of 2 there are 3 slots, the last two null. A negative delta changes nothing yet,
        // as the items to go must still be found by their index.
        m_journal.Add("begin " + std::to_string(delta));
        if (delta > 0)
            m_items.resize(m_items.size() + static_cast<std::size_t>(delta), nullptr);
    }
    bool CreateItem(int index, const Containers::IConstNamedAttributes& parameters) override
    {
        return Create(index, parameters, "create ");
    }
    bool CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters) override
    {
        return Create(index, parameters, "precompile ");
    }
    void DeleteItem(int index) override
    {
        delete m_items[static_cast<std::size_t>(index)];
        // Without the null, the factory's destructor would delete the item a second time if the
        // slot were still there.
        m_items[static_cast<std::size_t>(index)] = nullptr;
    }
    ISkinCollectionItem* GetItem(int index) override { return m_items[static_cast<std::size_t>(index)]; }
    void EndUpdate(int delta) override
    {
        m_journal.Add("end " + std::to_string(delta));
        // Cuts from the end, so the deleted items must be the last ones: 5 slots and a delta of -3
        // leave 2. Their slots must have been emptied by DeleteItem before, or the items would
        // leak.
        if (delta < 0)
            m_items.resize(m_items.size() - static_cast<std::size_t>(-delta));
    }

    // Called with the index once an item stands in its slot but before EndUpdate, which lets a
    // test change the count in the middle of a build.
    std::function<void(int)> onCreate;

private:
    // Shared by the real and the precompiled path, which differ just in the word written. The
    // parameter names are tried in a fixed order and missing ones are left out, so the entry has
    // one predictable text, such as "create 1 item_id=rows[1]".
    bool Create(int index, const Containers::IConstNamedAttributes& parameters, const char* what)
    {
        std::string entry = what + std::to_string(index);
        for (const char* name : {"item_id", "row", "rows_row", "bands_row"})
            if (const char* value = parameters.GetValue(name))
                entry += std::string(" ") + name + "=" + value;
        m_journal.Add(entry);
        // The slot is expected to be null; an item already there would be lost without being
        // deleted.
        m_items[static_cast<std::size_t>(index)] = new CJournalItem(m_journal, index);
        if (onCreate)
            onCreate(index);
        return true;
    }

    CJournal& m_journal;
    std::vector<ISkinCollectionItem*> m_items;
};

// Listens to both events of a collection.
class CEventWatch
{
public:
    CEventWatch(CJournal& journal, DataModel::IConstCollection& collection)
        : m_journal(journal), m_collection(collection)
    {
        collection.GetCountChangingEvent().AddListener(m_changing);
        collection.GetCountChangedEvent().AddListener(m_changed);
    }
    // The events hold on to the two command members, so these must be detached while the
    // collection is still alive. The tests declare the watch after the collection, which makes it
    // go first.
    ~CEventWatch()
    {
        m_collection.GetCountChangingEvent().DetachListener(&m_changing);
        m_collection.GetCountChangedEvent().DetachListener(&m_changed);
    }

private:
    // Writes the count the event announces, whereas OnChanged asks the collection, so a "changed"
    // entry also shows that the new count was in place when the event came.
    void OnChanging(int count) { m_journal.Add("changing " + std::to_string(count)); }
    void OnChanged() { m_journal.Add("changed " + std::to_string(m_collection.GetCount())); }

    CJournal& m_journal;
    DataModel::IConstCollection& m_collection;
    Core::TArgCommand<CEventWatch, int> m_changing{this, &CEventWatch::OnChanging};
    Core::TCommand<CEventWatch> m_changed{this, &CEventWatch::OnChanged};
};

// One change from a count to another, with the complete journal it must leave. The whole list is
// compared, so an extra call or a different order fails as much as a missing one.
struct SCountChangeCase
{
    const char* name;
    int from;
    int to;
    std::vector<std::string> expected;
};

class SkinCollectionCountChangeTest : public testing::TestWithParam<SCountChangeCase>
{
};

TEST_P(SkinCollectionCountChangeTest, AnnouncesThenBuildsOrRemovesInOrder)
{
    const SCountChangeCase& c = GetParam();
    CJournal journal;
    CSkinCollection rows("rows");
    rows.SetItemFactory(new CJournalFactory(journal));
    rows.SetCount(c.from);
    CEventWatch watch(journal, rows);
    // Drops what building the first items wrote, so that the expected list describes the second
    // change alone.
    journal.entries.clear();
    rows.SetCount(c.to);
    EXPECT_EQ(journal.entries, c.expected);
    // The factory's slots and the collection's count are changed separately, so they are checked
    // against each other.
    EXPECT_EQ(rows.GetItemFactory()->GetCount(), rows.GetCount());
}

// In the last case -7 is raised to 0 before anything is announced, hence "changing 0" and a delta
// of -1 from one item. The case with an equal count expects an empty journal: no event, and no
// empty update bracket either.
INSTANTIATE_TEST_SUITE_P(
    SkinCollection, SkinCollectionCountChangeTest,
    testing::Values(
        SCountChangeCase{"Grow",
                         1,
                         3,
                         {"changing 3", "begin 2", "create 1 item_id=rows[1]", "create 2 item_id=rows[2]",
                          "end 2", "changed 3"}},
        // Newest first: what the last item put into a shared container leaves from its end.
        SCountChangeCase{"ShrinkDisconnectsEveryRemovedItemBeforeDeletingOne",
                         5,
                         2,
                         {"changing 2", "begin -3", "disconnect 4", "disconnect 3", "disconnect 2",
                          "delete 4", "delete 3", "delete 2", "end -3", "changed 2"}},
        SCountChangeCase{"SameCountAnnouncesNothing", 2, 2, {}},
        SCountChangeCase{"NegativeIsRaisedToTheMinimum",
                         1,
                         -7,
                         {"changing 0", "begin -1", "disconnect 0", "delete 0", "end -1", "changed 0"}}),
    [](const testing::TestParamInfo<SCountChangeCase>& info) { return std::string(info.param.name); });

TEST(SkinCollection, OutOfRangeCountsAreClampedAndReported)
{
    CoreUtilities::CMemMessageLog log;
    CSkinModel model(nullptr, nullptr, &log);
    CSkinCollection rows("rows");
    rows.SetLog(CCollectionLog(nullptr, &model));
    // With the range 1 to 4, a request of -2 gives 1 and 9 gives 4, each with one Error, while 4
    // itself is inside the range and stays silent.
    rows.SetRange(1, 4);
    const struct
    {
        int requested;
        int count;
        bool reported;
    } cases[] = {{3, 3, false},        {-2, 1, true}, {9, 4, true},
                 {INT32_MAX, 4, true}, {0, 1, true},  {4, 4, false}};
    for (const auto& c : cases)
    {
        // Each row counts its own Errors, so those of the row before must go first.
        log.Clear();
        rows.SetCount(c.requested);
        EXPECT_EQ(rows.GetCount(), c.count) << c.requested;
        EXPECT_EQ(log.GetMessageCount(Core::kSeverityError), c.reported ? 1 : 0) << c.requested;
    }
    // The range itself has bounds as well: a maximum of 1000000 is cut to kMaxItemCount, and where
    // minimum and maximum cross, as in 7 and 3, the minimum comes down to the maximum.
    rows.SetRange(0, 1000000);
    EXPECT_EQ(rows.GetMaxCount(), CSkinCollectionBase::kMaxItemCount);
    rows.SetRange(7, 3);
    EXPECT_EQ(rows.GetMinCount(), 3);
}

TEST(SkinCollection, PrecompiledItemIsBuiltOnceAndDiscardedSilently)
{
    CJournal journal;
    CSkinCollection rows("rows");
    rows.SetItemFactory(new CJournalFactory(journal));
    // The watch is there from the start so that a count event for the precompiled item would show
    // up in the journal; the expected list has none before "changing 2".
    CEventWatch watch(journal, rows);
    EXPECT_TRUE(rows.Precompile());
    // The second call succeeds without building again: the journal has a single "precompile 0".
    EXPECT_TRUE(rows.Precompile());
    // The precompiled item sits in slot 0, which the first real item needs. The request is
    // therefore held back, and its entries come after "end -1" in the expected list.
    rows.SetCount(2); // waits for the precompiled item to go
    // Disconnecting and discarding are two steps, in this order: "disconnect 0" stands before the
    // update bracket that deletes the item.
    rows.DisconnectPrecompiledItem();
    rows.DiscardPrecompiledItem();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"begin 1", "precompile 0 item_id=rows[]", "end 1",
                                                         "disconnect 0", "begin -1", "delete 0", "end -1",
                                                         "changing 2", "begin 2", "create 0 item_id=rows[0]",
                                                         "create 1 item_id=rows[1]", "end 2", "changed 2"}));
}

// An item factory whose items cost the document: each charges elements to the budget, and the
// precompiled item may cost another amount than the real ones.
class CCostlyFactory final : public CJournalFactory
{
public:
    // Items built before the collection learns their price are charged as they are built. A
    // precompiled cost of -1 is not charged, because the test then does not call Precompile.
    CCostlyFactory(CJournal& journal, CDocumentBudget& budget, std::int64_t precompiledCost,
                   std::int64_t itemCost)
        : CJournalFactory(journal), m_budget(budget), m_precompiledCost(precompiledCost), m_itemCost(itemCost)
    {
    }
    bool CreatePrecompiledItem(int index, const Containers::IConstNamedAttributes& parameters) override
    {
        // Charged before the item is built, as the cost of its content would be known to the
        // budget by the time the item is finished.
        m_budget.Charge(CDocumentBudget::kElements, m_precompiledCost);
        return CJournalFactory::CreatePrecompiledItem(index, parameters);
    }
    bool CreateItem(int index, const Containers::IConstNamedAttributes& parameters) override
    {
        m_budget.Charge(CDocumentBudget::kElements, m_itemCost);
        return CJournalFactory::CreateItem(index, parameters);
    }
    // Gives the collection the budget that the items charge, so that it can compare the cost of
    // one item with what is left.
    CDocumentBudget* GetDocumentBudget() const override { return &m_budget; }

private:
    CDocumentBudget& m_budget;
    std::int64_t m_precompiledCost;
    std::int64_t m_itemCost;
};

// What an item costs is known before the rest of a count change is built: from the precompiled
// item, else from the first item, and again from every item built (one dearer than the precompiled
// one). A change the document cannot hold is refused with nothing more built and nothing
// announced, and the budget is as it was.
TEST(SkinCollection, ACountTheBudgetCannotHoldIsRefusedOnceOneItemShowsTheCost)
{
    // The limit is 1000 elements. At 200 an item, 10 items need 2000 and are refused, while 4 need
    // 800 and fit. With a precompiled cost of 1, a count of 10 looks like 10 elements at first,
    // and the first real item corrects that to 2000.
    struct Case
    {
        const char* name;
        std::int64_t precompiledCost; // -1: no precompiled item
        std::int64_t itemCost;
        int count;
        int built; // items the change builds
        bool refused;
    };
    const Case cases[] = {
        {"the precompiled item tells", 200, 200, 10, 0, true},
        {"what fits is built", 200, 200, 4, 4, false},
        {"the first item tells", -1, 200, 10, 1, true},
        {"an item dearer than the precompiled one", 1, 200, 10, 1, true},
        {"items dearer than the precompiled one that fit", 1, 200, 4, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CoreUtilities::CMemMessageLog log;
        CSkinModel model(nullptr, nullptr, &log);
        CDocumentBudget budget;
        budget.SetLimit(CDocumentBudget::kElements, 1000);
        CJournal journal;
        {
            // The collection lives in an inner scope so that it and its items are gone before the
            // model is cleared.
            CSkinCollection rows("rows");
            rows.SetLog(CCollectionLog(nullptr, &model));
            rows.SetItemFactory(new CCostlyFactory(journal, budget, c.precompiledCost, c.itemCost));
            // The precompiled item is disconnected and discarded before the count is set, so that
            // SetCount acts at once instead of waiting for it.
            if (c.precompiledCost >= 0)
            {
                rows.Precompile();
                rows.DisconnectPrecompiledItem();
                rows.DiscardPrecompiledItem();
            }
            CEventWatch watch(journal, rows);
            journal.entries.clear();
            rows.SetCount(c.count);
            // Entries that begin with "create " are the real items; the precompiled one is written
            // as "precompile " and was cleared from the journal anyway.
            EXPECT_EQ(std::count_if(journal.entries.begin(), journal.entries.end(),
                                    [](const std::string& entry) { return entry.rfind("create ", 0) == 0; }),
                      c.built);
            EXPECT_EQ(rows.GetCount(), c.refused ? 0 : c.count);
            // A refusal known from the precompiled item comes before the announcement, so
            // "changing 10" is missing there. Where the first item has to tell, the announcement
            // had already gone out once.
            EXPECT_EQ(std::count(journal.entries.begin(), journal.entries.end(),
                                 "changing " + std::to_string(c.count)),
                      c.built > 0 ? 1 : 0);
            const std::string refusal = "Collection 'rows': a count of " + std::to_string(c.count) +
                                        " is refused, the skin goes beyond its limit of 1000 elements";
            // Compares the start of the text, as the message goes on after the limit. The entry
            // count is tested first, so the entry is not asked for when the log is empty.
            EXPECT_EQ(log.GetEntryCount() == 1 &&
                          std::string(log.GetEntry(0)->GetText()).rfind(refusal, 0) == 0,
                      c.refused);
            if (c.refused)
            {
                // The refused items also counted as collection items, and that count must be back
                // at zero although one of them may have been built.
                EXPECT_EQ(budget.GetUsed(CDocumentBudget::kItems), 0);
            }
        }
        model.Clear();
    }
}

TEST(SkinCollection, CountChangedWhileItemsAreBuiltIsAppliedAfterwards)
{
    CJournal journal;
    CSkinCollection rows("rows");
    // The pointer is kept to set the hook, while the collection takes the factory over.
    auto* factory = new CJournalFactory(journal);
    rows.SetItemFactory(factory);
    // Asks for 1 item while item 1 of 3 is being built. Applied on the spot, this would shrink the
    // slots under the running build; the test expects the request to win in the end, with the
    // factory agreeing on the count.
    factory->onCreate = [&](int index)
    {
        if (index == 1)
            rows.SetCount(1);
    };
    rows.SetCount(3);
    EXPECT_EQ(rows.GetCount(), 1);
    EXPECT_EQ(factory->GetCount(), 1);
}

TEST(SkinCollection, ForEachFollowsTheSmallestSourceAndPassesItsItems)
{
    // The sources write into a journal of their own, so the searched one holds the calls of the
    // following collection alone.
    CJournal journal, sources;
    CSkinCollection rows("rows");
    CSkinCollection bands("bands");
    rows.SetItemFactory(new CJournalFactory(sources));
    bands.SetItemFactory(new CJournalFactory(sources));
    CForEachSkinCollection cols("cols");
    // The item name also shapes the names passed for the sources: with "row", the source added as
    // "rows" gives rows_row and "bands" gives bands_row.
    cols.SetItemName("row");
    cols.SetItemFactory(new CJournalFactory(journal));
    cols.AddCollection("rows", rows);
    cols.AddCollection("bands", bands);
    rows.SetCount(3);
    bands.SetCount(5);
    EXPECT_EQ(cols.GetCount(), 3);
    EXPECT_NE(std::find(journal.entries.begin(), journal.entries.end(),
                        "create 1 row=cols[1] rows_row=rows[1] bands_row=bands[1]"),
              journal.entries.end())
        << journal.entries.size();
    // The smaller source decides: with 3 and 5 the follower has 3 items, and after this change 6
    // and 5 give 5.
    rows.SetCount(6);
    EXPECT_EQ(cols.GetCount(), 5);
    cols.Disconnect();
    rows.SetCount(0);
    EXPECT_EQ(cols.GetCount(), 5); // no longer follows
}

// A source that goes before its follower (it lived in an item) leaves it empty, and nothing of it
// is reached afterwards.
TEST(SkinCollection, ForEachLetsGoOfASourceThatIsDestroyed)
{
    CJournal journal;
    CForEachSkinCollection cols("cols");
    cols.SetItemFactory(new CJournalFactory(journal));
    CJournal sources;
    {
        // The source is declared inside the scope and the follower outside, so the source is
        // destroyed while the follower still listens to it. The follower must then fall from 2 to
        // 0 by itself.
        CSkinCollection rows("rows");
        rows.SetItemFactory(new CJournalFactory(sources));
        rows.SetCount(2);
        cols.AddCollection("rows", rows);
        EXPECT_EQ(cols.GetCount(), 2);
    }
    EXPECT_EQ(cols.GetCount(), 0);
    EXPECT_EQ(cols.GetItemFactory()->GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Collections of a MODEL section

bool Has(CModelRig& rig, const std::string& id)
{
    // Finds published objects by their full identifier, so it shows whether an item's content
    // reached the skin, not whether the item exists.
    return rig.model.GetObjects().FindObject(id.c_str()) != nullptr;
}

// Looks up prefix[i]suffix for i from 0 up to upTo and counts the hits, so gaps do not end the
// count. Items from upTo on are not seen: with the default of 8, sixteen cells would count as 8,
// so tests with more items pass a larger bound.
int CountItems(CModelRig& rig, const std::string& prefix, const char* suffix, int upTo = 8)
{
    int count = 0;
    for (int i = 0; i < upTo; ++i)
        count += Has(rig, prefix + "[" + std::to_string(i) + "]" + suffix) ? 1 : 0;
    return count;
}

// Attributes of a COLLECTION element, the number of items it must start with, and whether loading
// has to report one Error.
struct SInitialCountCase
{
    const char* attributes;
    int items;
    bool limitReported;
};

class SkinCollectionInitialCountTest : public testing::TestWithParam<SInitialCountCase>
{
};

// Checks the count in two ways, by the objects the items publish and by what the collection says,
// so a count without items behind it fails.
TEST_P(SkinCollectionInitialCountTest, StartsWithTheCountWithinItsRange)
{
    const SInitialCountCase& c = GetParam();
    CModelRig rig;
    ASSERT_TRUE(rig.Load(std::string(R"(<COLLECTION id="rows" )") + c.attributes +
                             R"(><PARAM id="$item_id$.gain"/></COLLECTION>)",
                         false));
    EXPECT_EQ(CountItems(rig, "rows", ".gain"), c.items);
    EXPECT_EQ(rig.Find<DataModel::ICollection>("rows")->GetCount(), c.items);
    EXPECT_FALSE(Has(rig, "rows[].gain")); // the precompiled item is gone
    EXPECT_EQ(rig.Messages(Core::kSeverityError).size(), c.limitReported ? 1u : 0u);
}

// A start count outside its range is moved into it without a message: 5 within 2 to 4 gives 4, and
// -1 gives 0. With a minimum of 5 and a maximum of 3 the maximum holds, so 9 gives 3. The one
// reported case is a max_count of 100000, although its count of 2 is kept.
INSTANTIATE_TEST_SUITE_P(
    SkinCollection, SkinCollectionInitialCountTest,
    testing::Values(SInitialCountCase{R"(count="5" min_count="2" max_count="4")", 4, false},
                    SInitialCountCase{R"(count="-1")", 0, false},
                    SInitialCountCase{R"(count="9" min_count="5" max_count="3")", 3, false},
                    SInitialCountCase{R"(count="1" min_count="-4")", 1, false},
                    SInitialCountCase{R"(count="2" max_count="100000")", 2, true},
                    SInitialCountCase{"", 0, false}));

TEST(SkinCollection, CountParameterDrivesTheItemsWithinItsRange)
{
    CModelRig rig;
    ASSERT_TRUE(rig.Load(R"(<COLLECTION id="rows" count="1" max_count="6" exposed="true">
                              <PARAM id="$item_id$.gain" persistent="true"/>
                            </COLLECTION>)"));
    // The collection publishes its count as a parameter named after it, with max_count as the
    // maximum and the starting count as the default.
    DataModel::ICaptureParam* count = rig.Param("rows.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetInfo().GetMax(), 6.0);
    EXPECT_EQ(count->GetInfo().GetDefault(), 1.0);
    EXPECT_TRUE(rig.model.GetExposedIds().Contains("rows"));
    const struct
    {
        double written;
        int items;
        bool reported;
    } cases[] = {{3.0, 3, false}, {-5.0, 0, true}, {1e12, 6, true}, {2.0, 2, false}};
    for (const auto& c : cases)
    {
        // Each written value has to account for its own Error, so the log starts empty for each.
        rig.log.Clear();
        count->SetValue(c.written);
        EXPECT_EQ(CountItems(rig, "rows", ".gain"), c.items) << c.written;
        // The parameter must read back the count that was applied, not the one written: 1e12, far
        // beyond an int, reads as 6 and -5 as 0.
        EXPECT_EQ(count->GetValue(), c.items) << c.written;
        EXPECT_EQ(rig.Messages(Core::kSeverityError).size(), c.reported ? 1u : 0u) << c.written;
    }
    // Item objects declared persistent join the state while their item lives.
    EXPECT_NE(rig.model.GetPersistentObjects().FindObject("rows[1].gain"), nullptr);
    // The last count written was 2, so item 2 and its entry in the saved state are gone.
    EXPECT_EQ(rig.model.GetPersistentObjects().FindObject("rows[2].gain"), nullptr);
}

// Here rows names its item parameter "row" while the FOREACH names none. The source parameter is
// still $rows_item_id$, so its second half comes from the follower's item name, not from the
// source's.
TEST(SkinCollection, ItemParametersFollowTheItemName)
{
    CModelRig rig;
    ASSERT_TRUE(
        rig.Load(R"(<COLLECTION id="rows" count="3" item_name="row"><PARAM id="$row$.gain"/></COLLECTION>
                            <COLLECTION id="bands" count="5"><PARAM id="$item_id$.gain"/></COLLECTION>
                            <FOREACH id="cols" collection_id="rows;bands">
                              <PARAM id="$item_id$:$rows_item_id$:$bands_item_id$"/>
                            </FOREACH>)",
                 false));
    EXPECT_TRUE(Has(rig, "rows[2].gain"));
    EXPECT_TRUE(Has(rig, "cols[1]:rows[1]:bands[1]"));
    // Three rows against five bands give three followers, so index 3 is missing although bands[3]
    // exists. With six rows the bands decide, and cols[4] appears.
    EXPECT_FALSE(Has(rig, "cols[3]:rows[3]:bands[3]"));
    EXPECT_EQ(rig.Find<DataModel::IConstCollection>("cols")->GetCount(), 3);
    rig.Find<DataModel::ICollection>("rows")->SetCount(6);
    EXPECT_EQ(rig.Find<DataModel::IConstCollection>("cols")->GetCount(), 5);
    EXPECT_TRUE(Has(rig, "cols[4]:rows[4]:bands[4]"));
}

// Each FOREACH item links to the object of its source's item: shrinking the source must stop those
// links before that object is destroyed (the sanitizer sees it otherwise).
TEST(SkinCollection, ForEachItemsLetGoBeforeTheSourceItemsGo)
{
    CModelRig rig;
    ASSERT_TRUE(
        rig.Load(R"(<COLLECTION id="rows" count="4"><PARAM id="$item_id$.gain" min="0" max="1"/></COLLECTION>
                            <FOREACH id="meters" collection_id="rows">
                              <PARAM id="$item_id$.level" min="0" max="1"/>
                              <PARAM_LINK from="$rows_item_id$.gain" to="$item_id$.level"/>
                            </FOREACH>)"));
    ASSERT_TRUE(Has(rig, "meters[3].level"));
    // Shows that the link works before the shrink; otherwise the later checks could pass with no
    // link at all.
    rig.Param("rows[3].gain")->SetValue(0.5);
    EXPECT_EQ(rig.Param("meters[3].level")->GetValue(), 0.5);
    rig.Find<DataModel::ICollection>("rows")->SetCount(1);
    EXPECT_EQ(CountItems(rig, "meters", ".level"), 1);
    EXPECT_FALSE(Has(rig, "rows[1].gain"));
    // Growing again must build new followers whose links reach the new source objects, so a value
    // written to rows[2].gain arrives in meters[2].level.
    rig.Find<DataModel::ICollection>("rows")->SetCount(3);
    rig.Param("rows[2].gain")->SetValue(0.25);
    EXPECT_EQ(rig.Param("meters[2].level")->GetValue(), 0.25);
}

// Inner content names its own item parameter: the outer replay has already replaced item_id.
TEST(SkinCollection, NestedCollectionsPublishEveryLevelIntoTheSkin)
{
    // The FOREACH stands before the collection it follows, and the PARAM_LINK before the parameter
    // it writes to, so identifiers must be resolved after the content that defines them was built.
    CModelRig rig;
    ASSERT_TRUE(rig.Load(R"(<COLLECTION id="rows" count="3">
                              <FOREACH id="$item_id$.meters" collection_id="$item_id$.cells" item_name="meter">
                                <PARAM id="$meter$.level" exposed="true"/>
                              </FOREACH>
                              <COLLECTION id="$item_id$.cells" count="2" item_name="cell">
                                <PARAM id="$cell$.gain" min="0" max="1" exposed="true"/>
                              </COLLECTION>
                            </COLLECTION>
                            <PARAM_LINK from="rows[0].cells[1].gain" to="out"/><PARAM id="out" min="0" max="1"/>)"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CountItems(rig, "rows[" + std::to_string(i) + "].cells", ".gain"), 2) << i;
    // Sends a value from an object two collections deep to one at the top of the section.
    rig.Param("rows[0].cells[1].gain")->SetValue(0.75);
    EXPECT_EQ(rig.Param("out")->GetValue(), 0.75);
    EXPECT_FALSE(Has(rig, "rows[].cells[].gain"));
    EXPECT_EQ(CountItems(rig, "rows[2].meters", ".level"), 2);
    // Changes one inner collection alone; the meters of the same row must follow from 2 to 4.
    rig.Find<DataModel::ICollection>("rows[1].cells")->SetCount(4);
    EXPECT_EQ(CountItems(rig, "rows[1].cells", ".gain"), 4);
    EXPECT_EQ(CountItems(rig, "rows[1].meters", ".level"), 4);
    rig.Find<DataModel::ICollection>("rows")->SetCount(1);
    // Removing a row takes its inner collection along, including cells[3], which was added after
    // the load. Row 0 must be left as it was.
    EXPECT_FALSE(Has(rig, "rows[1].cells"));
    EXPECT_FALSE(Has(rig, "rows[1].cells[3].gain"));
    EXPECT_TRUE(Has(rig, "rows[0].cells[1].gain"));
}

// A link that names an item's object by its fixed identifier holds that object itself: once the
// item goes, the link must let go of it before the object is destroyed (the sanitizer sees it
// otherwise), and from then on act as a link whose identifier is unknown.
struct SItemLinkCase
{
    const char* name;
    bool nested; // rows[i].cells[j].gain rather than rows[i].gain
    // Added after the base text, so a link may name objects of items declared before it.
    const char* links;
    const char* shrink;              // the collection whose count drops
    int count;                       // to this
    const char* written;             // values written here after the drop must reach nothing freed
    const char* unreached = nullptr; // rebuilt after the drop, not linked: keeps its default
    const char* following = nullptr; // still linked to what is written: follows it
    const char* read = nullptr;      // read after the drop, with what it read gone
    const char* group = nullptr;     // a group that had the object as a member
};

// Both base texts have three rows and a free parameter "out", which the cases use as the other end
// of their links. They differ in whether the gain sits in the row or in a cell of the row.
constexpr const char* kNestedRows = R"(<COLLECTION id="rows" count="3">
                                         <COLLECTION id="$item_id$.cells" count="2" item_name="cell">
                                           <PARAM id="$cell$.gain" min="0" max="1"/>
                                         </COLLECTION>
                                       </COLLECTION>
                                       <PARAM id="out" min="0" max="1"/>)";
constexpr const char* kRows = R"(<COLLECTION id="rows" count="3">
                                   <PARAM id="$item_id$.gain" min="0" max="1"/>
                                 </COLLECTION>
                                 <PARAM id="out" min="0" max="1"/>)";

class SkinCollectionItemLinkTest : public testing::TestWithParam<SItemLinkCase>
{
};

// Each case goes through the same steps: load, drop the items, write, switch the model off and on,
// grow back, write again. The fields left null in a case skip the checks that do not apply to it.
TEST_P(SkinCollectionItemLinkTest, LinksLetGoOfTheObjectsOfDeletedItems)
{
    const SItemLinkCase& c = GetParam();
    CModelRig rig;
    ASSERT_TRUE(rig.Load(std::string(c.nested ? kNestedRows : kRows) + c.links)) << c.name;
    rig.Find<DataModel::ICollection>(c.shrink)->SetCount(c.count);
    auto write = [&](double value)
    {
        if (c.written != nullptr)
            rig.Param(c.written)->SetValue(value);
    };
    // Two different values, so that the second write is a change as well and is passed on to
    // whatever is still linked.
    write(0.5);
    write(0.25);
    if (c.read != nullptr)
    {
        // The input held by the value is gone, so reading must give 0 without reaching for the
        // destroyed object.
        EXPECT_EQ(rig.ConstParam(c.read)->GetValue(), 0.0) << c.name;
    }
    if (c.group != nullptr)
    {
        const auto& members = rig.Find<DataModel::IObjectsGroup>(c.group)->GetMembers();
        // Losing one member must not cost the group the others.
        EXPECT_NE(members.FindObject("out"), nullptr);
        EXPECT_EQ(members.FindObject("rows[2].gain"), nullptr);
    }
    // Switching the model off and on runs over its objects once more; a link that still held the
    // deleted object would touch it here.
    rig.model.SetEnabled(false);
    rig.model.SetEnabled(true);
    // Growing back builds a new object under the old identifier: the link does not reach it.
    rig.Find<DataModel::ICollection>(c.shrink)->SetCount(c.count + 1);
    // A value not written before, so a parameter that reads 0.75 got it from this write and one
    // that reads 0 was not reached.
    write(0.75);
    if (c.unreached != nullptr)
    {
        EXPECT_EQ(rig.Param(c.unreached)->GetValue(), 0.0) << c.name;
    }
    if (c.following != nullptr)
    {
        EXPECT_EQ(rig.Param(c.following)->GetValue(), 0.75) << c.name;
    }
    // The objects are disconnected while all of them still exist, and destroyed after that.
    rig.model.DisconnectObjects();
    rig.model.Clear();
}

// Most cases drop rows from 3 to 2, which deletes rows[2]; NestedSource drops its cells from 2 to
// 1, which deletes cells[1]. In MultiLinkSource the other source, rows[0].gain, lives on, so the
// maximum over what is left must still reach "out". InsideAnotherItem puts the link itself into an
// item of a second collection.
INSTANTIATE_TEST_SUITE_P(
    SkinCollection, SkinCollectionItemLinkTest,
    testing::Values(
        SItemLinkCase{"NestedSource", true, R"(<PARAM_LINK from="rows[2].cells[1].gain" to="out"/>)",
                      "rows[2].cells", 1, "out"},
        SItemLinkCase{"Target", false, R"(<PARAM_LINK from="out" to="rows[2].gain"/>)", "rows", 2, "out",
                      "rows[2].gain"},
        SItemLinkCase{"Connection", false, R"(<PARAM_CONNECTION id1="out" id2="rows[2].gain"/>)", "rows", 2,
                      "out", "rows[2].gain"},
        SItemLinkCase{"MultiLinkSource", false,
                      R"(<PARAM_MULTI_LINK from="rows[0].gain;rows[2].gain" to="out" mux_function="max"/>)",
                      "rows", 2, "rows[0].gain", nullptr, "out"},
        SItemLinkCase{"CurveValueInput", false,
                      R"(<CURVE id="c"/><CURVE_VALUE_PARAM id="v" curve_id="c" x_param_id="rows[2].gain"/>
                           <PARAM_LINK from="v" to="out"/>)",
                      "rows", 2, nullptr, nullptr, nullptr, "v"},
        SItemLinkCase{"GroupMember", false, R"(<GROUP id="g" object_ids="out;rows[2].gain" exposed="true"/>)",
                      "rows", 2, "out", nullptr, nullptr, nullptr, "g"},
        SItemLinkCase{"InsideAnotherItem", false,
                      R"(<COLLECTION id="meters" count="1">
                           <PARAM id="$item_id$.level" min="0" max="1"/>
                           <PARAM_LINK from="out" to="rows[2].gain"/>
                         </COLLECTION>)",
                      "rows", 2, "out", "rows[2].gain"}),
    [](const testing::TestParamInfo<SItemLinkCase>& info) { return std::string(info.param.name); });

TEST(SkinCollection, PrecompiledItemsShowTheScriptModelWhatItemsDeclare)
{
    CModelRig rig;
    // Set before Load, so that the model is loaded with a script engine whose declarations can be
    // read afterwards.
    rig.withScripts = true;
    // The raw string needs a delimiter of its own, because the script text Go() followed by a
    // quote would end a plain one.
    ASSERT_TRUE(
        rig.Load(R"~(<COLLECTION id="rows" count="2"><PARAM id="$item_id$.gain" exposed="true"/></COLLECTION>
                             <ACTION id="go" type="Script" script="Go()" exposed="true"/>)~"));
    ASSERT_NE(rig.engines.last, nullptr);
    const std::vector<std::string>& declared = rig.engines.last->declared;
    // The script model learns the name with empty brackets from the precompiled item, which is
    // gone again by the end of the load, as the next check shows.
    EXPECT_NE(std::find(declared.begin(), declared.end(), "rows[].gain"), declared.end());
    EXPECT_FALSE(Has(rig, "rows[].gain"));
    EXPECT_EQ(CountItems(rig, "rows", ".gain"), 2);
}

struct SRefusedCase
{
    const char* name;
    const char* body;
    const char* message;
};

class SkinCollectionRefusedTest : public testing::TestWithParam<SRefusedCase>
{
};

// A refused collection fails the load but must not upset the rest of the section. Its content may
// appear neither directly, as "inside", nor as an item of a nameless collection, as "[0].inside",
// and the element after it is still read.
TEST_P(SkinCollectionRefusedTest, ConsumesItsContentAndFailsTheParse)
{
    const SRefusedCase& c = GetParam();
    CModelRig rig;
    EXPECT_FALSE(rig.Load(std::string(c.body) + R"(<PARAM id="after"/>)", false));
    EXPECT_TRUE(rig.Logged(c.message));
    EXPECT_FALSE(Has(rig, "inside"));
    EXPECT_FALSE(Has(rig, "[0].inside"));
    EXPECT_TRUE(Has(rig, "after"));
}

INSTANTIATE_TEST_SUITE_P(
    SkinCollection, SkinCollectionRefusedTest,
    testing::Values(SRefusedCase{"CollectionWithoutId",
                                 R"(<COLLECTION count="2"><PARAM id="inside"/></COLLECTION>)",
                                 "Cannot create collection, id field is empty."},
                    SRefusedCase{"ForEachWithoutSources", R"(<FOREACH id="f"><PARAM id="inside"/></FOREACH>)",
                                 "Cannot create \"foreach\" collection, collection_id field is empty."}),
    [](const testing::TestParamInfo<SRefusedCase>& info) { return std::string(info.param.name); });

TEST(SkinCollection, AnonymousForEachBuildsItemsButCannotBeFound)
{
    CModelRig rig;
    EXPECT_TRUE(rig.Load(R"(<COLLECTION id="rows" count="2"/>
                            <FOREACH collection_id="rows"><PARAM id="$rows_item_id$.shadow"/></FOREACH>
                            <FOREACH collection_id="rows"><PARAM id="$rows_item_id$.echo"/></FOREACH>)",
                         false));
    EXPECT_TRUE(Has(rig, "rows[1].shadow"));
    EXPECT_TRUE(Has(rig, "rows[1].echo"));
    // A collection without an identifier must not publish a count parameter either, whose name
    // would be just ".count".
    EXPECT_FALSE(Has(rig, ".count"));

    // A source that is not there fails the section, and the collection counts are then not set.
    CModelRig lost;
    EXPECT_FALSE(lost.Load(R"(<COLLECTION id="rows" count="2"/>
                              <FOREACH id="lost" collection_id="rows;missing"><PARAM id="$item_id$.x"/></FOREACH>)",
                           false));
    EXPECT_TRUE(lost.Logged("missing: Unknown identifier (object does not exist)."));
    // The failed section left rows at 0 too, so the follower is empty.
    EXPECT_EQ(lost.Find<DataModel::IConstCollection>("lost")->GetCount(), 0);
    lost.Find<DataModel::ICollection>("rows")->SetCount(3);
    // The source that was found is followed all the same, so the unknown one does not hold the
    // count at 0.
    EXPECT_EQ(lost.Find<DataModel::IConstCollection>("lost")->GetCount(), 3);
}

// Counts entries whose whole text matches, which tells one message from others of the same
// severity.
int Count(const CoreUtilities::CMemMessageLog& log, const char* text)
{
    int count = 0;
    for (int i = 0; i < log.GetEntryCount(); ++i)
        count += std::string(log.GetEntry(i)->GetText()) == text ? 1 : 0;
    return count;
}

// What an item's content reports reaches the skin's log: during the load through the loader's
// log, afterwards (the loader and its log gone) through the model's. An Error in the precompiled
// item fails the section, which then leaves the counts unset.
TEST(SkinCollection, ItemProblemsReachTheLoadLogThenTheModelLog)
{
    const char* warning = "SCRIPT: current engine does not supports scripts.";
    const char* error = "Cannot create group, id field is empty.";
    CoreUtilities::CMemMessageLog modelLog;
    CSkinModel model(nullptr, nullptr, &modelLog);
    // Both models share a log, so the checks on it after the load cover the one that loaded and
    // the one that failed.
    CSkinModel failed(nullptr, nullptr, &modelLog);
    {
        // The scope ends the life of the loader's log, parser and factories. Items built after it
        // must report elsewhere, as the collections outlive all of these.
        CoreUtilities::CMemMessageLog loadLog;
        CSkinParser parser(&loadLog);
        CSkinModelFactory factory(&loadLog, &parser, &model, nullptr);
        EXPECT_TRUE(factory.PreParseAndParseText(
            R"(<MODEL><COLLECTION id="rows" count="1"><SCRIPT src="item.as"/></COLLECTION></MODEL>)", false));
        // A count of 1 gives two warnings, as the content is built once for the precompiled item
        // and once for the real one.
        EXPECT_EQ(loadLog.GetMessageCount(Core::kSeverityWarning), 2) << "rows[] and rows[0]";
        EXPECT_EQ(Count(loadLog, warning), 2);
        CSkinModelFactory second(&loadLog, &parser, &failed, nullptr);
        EXPECT_FALSE(second.PreParseAndParseText(
            R"(<MODEL><COLLECTION id="cols" count="1"><GROUP/></COLLECTION></MODEL>)", false));
        EXPECT_EQ(loadLog.GetMessageCount(Core::kSeverityError), 2) << "cols[] and the failed section";
    }
    // Nothing from the load may have gone to the model's log as well.
    EXPECT_EQ(modelLog.GetEntryCount(), 0);
    FindTypedObject<DataModel::ICollection>(model.GetObjects(), "rows", false)->SetCount(3);
    // Growing from 1 to 3 builds two items, with one warning each; the precompiled item is not
    // built again.
    EXPECT_EQ(modelLog.GetMessageCount(Core::kSeverityWarning), 2);
    auto* cols = FindTypedObject<DataModel::ICollection>(failed.GetObjects(), "cols", false);
    EXPECT_EQ(cols->GetCount(), 0);
    // The collection of the failed section can still build: its first item reports the missing id
    // once, now to the model's log.
    cols->SetCount(1);
    EXPECT_EQ(modelLog.GetMessageCount(Core::kSeverityError), 1);
    EXPECT_EQ(Count(modelLog, error), 1);
    model.Clear();
    failed.Clear();
}

TEST(SkinCollection, CountIsSavedAndRestoredWithTheModelState)
{
    CModelRig rig;
    ASSERT_TRUE(rig.Load(
        R"(<COLLECTION id="rows" count="2" persistent="true"><PARAM id="$item_id$.gain"/></COLLECTION>)",
        false));
    CModelState state;
    rig.model.SaveState(state);
    // Moves away from the saved count, so that the 2 found at the end can come from the restored
    // state alone.
    rig.Find<DataModel::ICollection>("rows")->SetCount(5);
    rig.model.LoadState(state, false);
    EXPECT_EQ(CountItems(rig, "rows", ".gain"), 2);
}

TEST(SkinCollection, ItemFactoriesWithNothingWaitingAreDeleted)
{
    CModelRig rig;
    ASSERT_TRUE(rig.Load(R"(<COLLECTION id="rows"/>)"));
    CJournal journal;
    // No collection is waiting for an item factory here, yet the call succeeds and takes the
    // pointer over; the test keeps none to delete. Null is accepted in the same way.
    EXPECT_TRUE(rig.factory->SetForEachItemFactory(new CJournalFactory(journal)));
    EXPECT_TRUE(rig.factory->SetCollectionItemFactory(new CJournalFactory(journal)));
    EXPECT_TRUE(rig.factory->SetCollectionItemFactory(nullptr));
}

// The items of all the collections of a document share its budget: a collection inside a
// collection each within its own bound can still ask for more items than a skin may hold. The
// count change that goes beyond the budget is taken back whole (no item of it stays), with an
// Error in the load report, as soon as one item has shown what the items cost (the precompiled
// item holds only one cell), and the budget is whole again afterwards.
TEST(SkinCollection, NestedCollectionsShareTheDocumentsItemBudget)
{
    // A row with its 16 cells takes 17 items. Sixteen rows would need 272 of the 100 allowed, five
    // need 85 and fit, and a sixth would bring them to 102.
    CModelRig rig;
    rig.parser.SetBudgetLimit(CDocumentBudget::kItems, 100);
    // The result is not checked here; what counts is the message in the log and what was built.
    rig.Load(R"(<COLLECTION id="rows" count="16" exposed="true">
                  <COLLECTION id="$item_id$.cells" count="16" item_name="cell"><PARAM id="$cell$.gain" exposed="true"/></COLLECTION>
                </COLLECTION>)");
    const std::string limit = "the skin goes beyond its limit of 100 collection items";
    EXPECT_EQ(rig.CountLogged("Collection 'rows': a count of 16 is refused, " + limit + "; the count stays 0."), 1);
    EXPECT_EQ(rig.CountLogged("Collection 'rows[1].cells': a count of 16 is refused, " + limit +
                              "; the count stays 0."),
              0)
        << "the second item is not built";
    auto* rows = rig.Find<DataModel::ICollection>("rows");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetCount(), 0);
    EXPECT_FALSE(Has(rig, "rows[0].cells"));
    EXPECT_FALSE(Has(rig, "rows[0].cells[0].gain"));

    // What fits is built, and what was taken back is free again.
    rows->SetCount(5);
    EXPECT_EQ(rows->GetCount(), 5);
    // Looks at 32 indices, since the default of 8 would miss half of the cells.
    EXPECT_EQ(CountItems(rig, "rows[4].cells", ".gain", 32), 16);
    rows->SetCount(6);
    EXPECT_EQ(rows->GetCount(), 5);
    EXPECT_FALSE(Has(rig, "rows[5].cells"));
    // Emptying and filling again needs the same 85 items, which fits only if the first five rows
    // gave back what they took.
    rows->SetCount(0);
    rows->SetCount(5);
    EXPECT_EQ(CountItems(rig, "rows[4].cells", ".gain", 32), 16);
}

// The pre-parse pass hands a copy of a collection's attributes to the content recording, taken
// back at the element's end; a document cut short inside the element still gives it back.
TEST(SkinCollection, AForEachLeftOpenLeavesNoMemoryBehind)
{
    {
        // The FOREACH has no closing tag, so its end is not reached. The rig sits in an inner
        // scope because the leak check must run after everything it owns has been released.
        CModelRig rig;
        EXPECT_FALSE(rig.Load(R"(<COLLECTION id="rows" count="1"/><FOREACH collection_id="rows"><PARAM id="$item_id$.x"/>)"));
        EXPECT_FALSE(rig.Messages(Core::kSeverityError).empty());
    }
    EXPECT_FALSE(TessellarTest::LeaksFound());
}

} // namespace SkinCollectionTest
