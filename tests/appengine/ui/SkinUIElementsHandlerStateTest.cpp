/*
 * Checks that the state a handler hands out in the middle of a parse describes the place reached,
 * and that a second handler can go on from it. StateRig opens and closes elements through their
 * registry entries, so the test nests column, table, row and box without any skin text, and has to
 * end them in reverse order. The state is taken inside the box and again after its end, and the
 * second one is restored into another rig.
 */
#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "platform/foundation/NSAutoreleasePool.h"

using Velto::AppEngine::CSkinUIElementsHandler;
using Velto::Containers::CNamedAttributes;

namespace
{

// An open list that outlives the parse, as a window's does.
class CLastingOpenList final : public Velto::AppEngine::ISkinWidgetOpenList
{
public:
    void AddOpenCommand(const void*, Velto::Core::ICommand* command) override { delete command; }
    void RemoveOpenCommand(const void*) override {}
    bool IsTransient() const override { return false; }
};

struct StateRig
{
    StateRig() : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr)
    {
        TessellarTest::RegisterTestElements(registry);
        // The registry is declared after the handler and is not yet built in the initializer list,
        // so its address is passed here in the body.
        handler.SetElementRegistry(&registry);
    }
    // The handler drops its stacks before the data releases the widgets, and the pool is drained
    // last.
    ~StateRig()
    {
        handler.Reset();
        data.Release();
        pool->drain();
    }
    bool Start(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs = {})
    {
        CNamedAttributes attributes;
        for (const auto& [key, value] : pairs)
            attributes.SetValue(key, value);
        return registry.Find(name)->start(handler, attributes);
    }
    // An element marked kWidget is closed by the handler itself, others by their entry's function;
    // an entry without one ends successfully.
    bool End(const char* name)
    {
        const Velto::AppEngine::CSkinUIElementEntry* entry = registry.Find(name);
        if (entry->endKind == Velto::AppEngine::ESkinUIElementEnd::kWidget)
            return handler.EndWidget();
        return entry->end == nullptr || entry->end(handler);
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::CoreUtilities::CMemMessageLog log;
    Velto::AppEngine::CGUISkinData data;
    Velto::AppEngine::CSkinParser parser;
    CSkinUIElementsHandler handler;
    Velto::AppEngine::CSkinUIElementRegistry registry;
};

} // namespace

TEST(SkinUIElementsHandlerState, TheCurrentStateIsWhereTheElementStandsAndRestoringItGoesOnThere)
{
    StateRig rig;
    ASSERT_TRUE(rig.Start("COLUMN", {{"text_color", "#102030"}, {"font_size", "17"}}));
    ASSERT_TRUE(rig.Start("TABLE"));
    ASSERT_TRUE(rig.Start("TABLE_ROW"));
    ASSERT_TRUE(rig.Start("BOX", {{"width", "7"}, {"height", "5"}}));
    Velto::GUI::CLightWidget* box = rig.handler.GetCurrentHostLightWidget();
    ASSERT_NE(box, nullptr);

    CSkinUIElementsHandler::CHandlerState inBox = rig.handler.GetCurrentState();
    EXPECT_EQ(inBox.rootHostEntry.lightWidget, box);
    EXPECT_EQ(inBox.rootContainer, rig.handler.GetCurrentContainer());
    EXPECT_EQ(inBox.rootTable, rig.handler.GetCurrentTable());
    EXPECT_NE(inBox.rootTable, nullptr);
    // The colour was set on the column and has come down through table, row and box.
    EXPECT_EQ(inBox.defaultTextColor, Velto::Graphics::CColor(0x10, 0x20, 0x30));
    EXPECT_EQ(inBox.defaultFont.GetHeight(), rig.handler.GetCurrentFont().GetHeight());
    // The handler's own open list goes away with the parse: nothing built later may use it.
    EXPECT_EQ(inBox.rootOpenList, nullptr);

    EXPECT_TRUE(rig.End("BOX"));
    CLastingOpenList window;
    rig.handler.PushOpenList(&window);
    CSkinUIElementsHandler::CHandlerState afterBox = rig.handler.GetCurrentState();
    EXPECT_EQ(afterBox.rootOpenList, &window);
    // Once ended, the box is no longer the host but the previous entry at the same level.
    EXPECT_EQ(afterBox.previousHostEntry.lightWidget, box);
    EXPECT_EQ(afterBox.rootHostEntry.lightWidget, nullptr);
    Velto::Layout::ILayoutCell* row = afterBox.rootContainer;
    ASSERT_NE(row, nullptr);
    rig.handler.PopOpenList();

    // Another handler given that state goes on in the same row with the same text colour and
    // queues its native widgets with the window.
    StateRig later;
    later.handler.RestoreState(afterBox);
    EXPECT_EQ(later.handler.GetCurrentContainer(), row);
    EXPECT_EQ(later.handler.GetCurrentTextColor(), Velto::Graphics::CColor(0x10, 0x20, 0x30));
    EXPECT_EQ(later.handler.GetCurrentOpenList(), &window);
    // The row was built by rig and the window list is local, so later lets go of both before rig
    // closes its elements.
    later.handler.RestoreState(CSkinUIElementsHandler::CHandlerState());

    EXPECT_TRUE(rig.End("TABLE_ROW"));
    EXPECT_TRUE(rig.End("TABLE"));
    EXPECT_TRUE(rig.End("COLUMN"));
}
