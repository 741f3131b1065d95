#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/SkinUICollectionItem.h"
#include "appengine/ui/SkinUILoader.h"
#include "core/MessageLog.h"
#include "datamodel/Collection.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "graphics/toolkit/ResourcesManager.h"

#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinData;
using Velto::AppEngine::CSkinParser;

// Named: the test programs are unity builds.
namespace CollectionElementsTest
{

// Counts the cells that are in the group right now.
class CCountingGroup final : public Velto::Layout::CGroupLayoutCell
{
public:
    CCountingGroup() : CGroupLayoutCell(0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal) {}
    Velto::Layout::ILayoutOptions* AddCell(Velto::Layout::ILayoutCell* cell, const Velto::Layout::CLayoutOptions& options,
                                           bool owned) override
    {
        ++cells;
        return CGroupLayoutCell::AddCell(cell, options, owned);
    }
    void RemoveCell(Velto::Layout::ILayoutCell* cell, bool deleteIfOwned) override
    {
        --cells;
        CGroupLayoutCell::RemoveCell(cell, deleteIfOwned);
    }
    int cells = 0;
};

// Counts the times its layout is switched on or off; a group switches each of its cells with it.
class CSwitchCountingGroup final : public Velto::Layout::CGroupLayoutCell
{
public:
    CSwitchCountingGroup() : CGroupLayoutCell(0, 0, 0, 0, 0, Velto::Layout::kLayoutHorizontal) {}
    void SetAutoLayout(bool autoLayout) override
    {
        ++switches;
        CGroupLayoutCell::SetAutoLayout(autoLayout);
    }
    int switches = 0;
};

// SWITCH_PROBE: an empty group of that kind, which the skin owns.
CSwitchCountingGroup*& LastProbe()
{
    static CSwitchCountingGroup* probe = nullptr;
    return probe;
}

bool OnSwitchProbe(CSkinUIElementsHandler& handler, const Velto::Containers::IConstNamedAttributes& attributes)
{
    LastProbe() = new CSwitchCountingGroup;
    return handler.OpenLayoutContainer(LastProbe(), attributes);
}

Velto::DataModel::ICollection* FindCollection(Velto::AppEngine::CGUISkinWidget& skin, const char* id)
{
    return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICollection>(skin.GetSkinData().GetSkinModel().GetObjects(),
                                                                             id, false);
}

// Two rows: the items of "rows" then a red box; below them one blue box per item of "rows"
// (a FOREACH), then a yellow box. Items are 10 wide, 2 apart.
const char* const kCollectionSkin = R"(<?xml version="1.0"?>
<SKIN background_color="#000000">
  <COLUMN>
    <ROW spacing="2">
      <COLLECTION id="rows" count="2" max_count="8">
        <BOX color="#00FF00" width="10" height="10"/>
      </COLLECTION>
      <BOX color="#FF0000" width="10" height="10"/>
    </ROW>
    <ROW spacing="2">
      <FOREACH id="blues" collection_id="rows">
        <BOX color="#0000FF" width="10" height="10"/>
      </FOREACH>
      <BOX color="#FFFF00" width="10" height="10"/>
    </ROW>
  </COLUMN>
</SKIN>
)";

} // namespace CollectionElementsTest

using namespace CollectionElementsTest;

TEST(SkinUICollectionElements, ItemsAppearWhereTheCollectionStoodAndGoWithTheCount)
{
    CHeadlessSkinScene scene;
    ASSERT_TRUE(scene.Open(WriteNestedSkin("collection-count.xml", kCollectionSkin)));
    Velto::DataModel::ICollection* rows = FindCollection(scene.skin, "rows");
    ASSERT_NE(rows, nullptr);
    // The red box is the skin's own; its parent is the root of the light widgets.
    Velto::GUI::CLightWidget* root = scene.skin.GetSkinData().GetLightWidget(0)->GetParent();
    ASSERT_NE(root, nullptr);
    const auto* blues = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCollection>(
        scene.skin.GetSkinData().GetSkinModel().GetObjects(), "blues", false);
    ASSERT_NE(blues, nullptr);

    for (const int count : {2, 5, 1, 0, 3})
    {
        rows->SetCount(count);
        ASSERT_EQ(rows->GetCount(), count);
        EXPECT_EQ(blues->GetCount(), count);
        // One green and one blue box per item, and the red and yellow boxes.
        EXPECT_EQ(root->GetChildCount(), static_cast<std::size_t>(2 * count + 2)) << count;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(scene.Pixel(12 * i + 5, 5), 0x00FF00u) << "item " << i << " of " << count;
            EXPECT_EQ(scene.Pixel(12 * i + 5, 15), 0x0000FFu) << "item " << i << " of " << count;
        }
        EXPECT_EQ(scene.Pixel(12 * count + 5, 5), 0xFF0000u) << "the box after the collection, " << count;
        EXPECT_EQ(scene.Pixel(12 * count + 5, 15), 0xFFFF00u) << count;
    }
    rows->SetCount(4);
    EXPECT_TRUE(WritePng(scene.Picture(), std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path() /
                                              "skinui-collection-items.png"));
}

// The items of a count change are built into the row the collection stands in, and the row is
// laid out once for them all: what the row held already is not gone through item after item (a
// change of N items cost N times the row's cells).
TEST(SkinUICollectionElements, AChangeOfManyItemsGoesThroughTheCellsAroundThemOnce)
{
    CHeadlessSkinScene scene;
    Velto::AppEngine::CSkinUIElementRegistry::GetInstance().Register(
        "SWITCH_PROBE", &OnSwitchProbe, Velto::AppEngine::ESkinUIElementEnd::kOwn, &OnClose);
    ASSERT_TRUE(scene.Open(WriteNestedSkin("collection-once.xml", R"(<SKIN background_color="#000000">
  <ROW spacing="1">
    <COLLECTION id="rows" count="0" max_count="64"><BOX color="#00FF00" width="2" height="10"/></COLLECTION>
    <BOX color="#FF0000" width="10" height="10"/>
    <SWITCH_PROBE/>
  </ROW>
</SKIN>)")));
    Velto::DataModel::ICollection* rows = FindCollection(scene.skin, "rows");
    ASSERT_NE(rows, nullptr);
    CSwitchCountingGroup& probe = *LastProbe();

    for (const int count : {10, 60, 20, 0, 40})
    {
        probe.switches = 0;
        rows->SetCount(count);
        ASSERT_EQ(rows->GetCount(), count);
        EXPECT_LE(probe.switches, 2) << "a change to " << count << " items";
        // Laid out all the same: the red box follows the last item.
        EXPECT_EQ(scene.Pixel(3 * count + 5, 5), 0xFF0000u) << count;
        if (count > 0)
        {
            EXPECT_EQ(scene.Pixel(3 * count - 2, 5), 0x00FF00u) << count;
        }
    }
}

TEST(SkinUICollectionElements, ItemsAreReleasedWithTheSkinAndComeBackOnReopen)
{
    CHeadlessSkinScene scene;
    const std::string path = WriteNestedSkin("collection-reopen.xml", kCollectionSkin);
    ASSERT_TRUE(scene.Open(path));
    FindCollection(scene.skin, "rows")->SetCount(5);
    scene.skin.Destroy();
    EXPECT_EQ(scene.skin.GetSkinData().GetLightWidgetCount(), 0u);
    EXPECT_EQ(scene.skin.GetSkinData().GetLayoutCellCount(), 0u);

    ASSERT_TRUE(scene.Open(path));
    EXPECT_EQ(FindCollection(scene.skin, "rows")->GetCount(), 2) << "the skin's own count";
    EXPECT_EQ(scene.Pixel(29, 5), 0xFF0000u);
}

TEST(SkinUICollectionElements, RefusedAndEmptyCollectionsBuildNothing)
{
    struct Case
    {
        const char* content;
        bool loads;
        const char* message; // in the report, or null
    };
    const Case cases[] = {
        {R"(<COLLECTION count="2"><BOX/></COLLECTION>)", false, "Cannot create collection, id field is empty."},
        {R"(<FOREACH><BOX/></FOREACH>)", false, "collection_id field is empty"},
        {R"(<COLLECTION id="none" count="3"></COLLECTION>)", true, nullptr},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports;
        CHeadlessSkinScene scene;
        const std::string text = std::string("<SKIN background_color=\"#000000\"><ROW>") + c.content +
                                 "<BOX color=\"#FF0000\" width=\"10\" height=\"10\"/></ROW></SKIN>";
        EXPECT_EQ(scene.Open(WriteNestedSkin("collection-refused.xml", text)), c.loads) << c.content;
        if (c.message != nullptr)
        {
            ASSERT_FALSE(Reports().empty()) << c.content;
            EXPECT_NE(Reports().back().find(c.message), std::string::npos) << Reports().back();
        }
        if (c.loads)
        {
            EXPECT_EQ(scene.Pixel(5, 5), 0xFF0000u) << c.content;
        }
    }
}

// A skin of a few hundred bytes that asks for 3,000 items of 200 elements each, more than the
// document's budget of elements holds: the precompiled item has shown what one item costs, so the
// count is refused before any item is built (no charge of the budget is ever refused), in the
// time one item takes rather than the tens of seconds and a gigabyte the items took to build and
// take back; the rest of the skin shows.
TEST(SkinUICollectionElements, ACountBeyondTheBudgetIsRefusedBeforeItsItemsAreBuilt)
{
    ReportCapture reports;
    CHeadlessSkinScene scene;
    scene.Open(WriteNestedSkin("collection-costly.xml", R"(<SKIN background_color="#000000"><ROW>
  <COLLECTION id="rows" count="3000" max_count="4000"><REPEAT count="200"><BOX width="1" height="1"/></REPEAT></COLLECTION>
  <BOX color="#FF0000" width="10" height="10"/></ROW></SKIN>)"));
    const auto& budget = scene.skin.GetLoader().GetHandler().GetParser().GetDocumentBudget();
    EXPECT_EQ(budget->GetRefusalCount(), 0);
    EXPECT_LT(budget->GetUsed(Velto::AppEngine::CDocumentBudget::kElements), 1000);
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(
        Reports().back().find("Collection 'rows': a count of 3000 is refused, the skin goes beyond its limit "
                              "of 524288 elements"),
        std::string::npos)
        << Reports().back();
    EXPECT_EQ(FindCollection(scene.skin, "rows")->GetCount(), 0);
    EXPECT_EQ(scene.Pixel(5, 5), 0xFF0000u);
}

// The handler records what a nested parse puts straight into the captured container, so that
// releasing the nested part takes out exactly its own cells and widgets.
TEST(SkinUIElementsHandlerNestedBuild, ReleasingTheNestedPartRemovesExactlyItsCellsAndWidgets)
{
    RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    CCountingGroup group;
    auto* sibling = new Velto::Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Velto::Layout::kLayoutVertical);
    group.AddCell(sibling, Velto::Layout::CLayoutOptions(), true);
    Velto::GUI::LightWidgets::CGraphicsLightWidget host(new Velto::Graphics::CColorDrawer({0, 0, 0}, true),
                                                        Velto::Core::kOwned);

    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData outer(nullptr, nullptr, &log);
    CGUISkinData nested(nullptr, nullptr, &log);
    {
        CSkinParser parser(&log);
        CSkinUIElementsHandler handler(&log, &parser, &nested, &Velto::GUI::CResourcesManager::GetInstance(), &outer);
        CSkinUIElementsHandler::CHandlerState context;
        context.rootContainer = &group;
        context.rootHostEntry.lightWidget = &host;
        handler.RestoreState(context);
        handler.SetEnableLayout(false);
        parser.SetRootElementName(nullptr);
        ASSERT_TRUE(parser.ParseText(R"(<ROW><BOX/><BOX/></ROW>)"));
        ASSERT_TRUE(parser.ParseText(R"(<BOX/>)"));
        handler.Reset();
    }
    EXPECT_EQ(group.cells, 3) << "the sibling, the row and the box";
    EXPECT_EQ(nested.GetLayoutCellCount(), 2u);
    EXPECT_EQ(host.GetChildCount(), 3u);

    nested.Release();
    EXPECT_EQ(group.cells, 1) << "the sibling stays";
    EXPECT_EQ(host.GetChildCount(), 0u);
    // The group still works: a cell added now goes in after the sibling.
    group.SetInsertAfter(sibling);
    EXPECT_EQ(group.GetInsertAfter(), sibling);
}
