// The drawer, button and pushable-state rows over stand-in owners shaped like the widget
// library's: names, descriptions, which writes notify, and the graph style kept in range.

#include "FakePropertySink.h"
#include "datamodel/wrappers/DrawerWrappers.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using TessellarTest::CCounter;
using TessellarTest::CFakePropertySink;

namespace DrawerWrappersTests
{

enum EGraphStyle
{
    kDots = 0,
    kCurve = 1
};

class CFakeGraph
{
public:
    bool IsAntiAlias() const { return antiAlias; }
    void SetAntiAlias(bool value) { antiAlias = value; }
    EGraphStyle GetGraphStyle() const { return style; }
    // The cast checks nothing, so the style stays within the enumeration only if the caller clamps
    // the value first.
    void SetGraphStyle(int value) { style = static_cast<EGraphStyle>(value); }
    double GetXExtraPixels() const { return extra; }
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return changed; }
    // The event fires on each call, even for an equal size. There is no setter to pair with the
    // getter, which is why the wrapper over it is read-only.
    void Resize(double pixels)
    {
        extra = pixels;
        changed.Notify();
    }
    bool antiAlias = false;
    EGraphStyle style = kCurve;
    double extra = 12;
    Core::CEventProvider changed;
};

class CFakePushable
{
public:
    bool IsPushed() const { return pushed; }
    // The early return is what limits notifications to real changes. The new state is stored
    // before the event, so a listener that reads it back sees the new value.
    void SetPushed(bool value)
    {
        if (value == pushed)
            return;
        pushed = value;
        changed.Notify();
    }
    bool pushed = false;
    Core::CEventProvider changed;
};

// Covers the two ways of announcing side by side: the anti-alias and style wrappers get no owner
// event, while the extra pixels wrapper is given the graph's.
TEST(DrawerWrappers, GraphPropertiesFollowTheirRows)
{
    CFakeGraph graph;
    CFakePropertySink sink;
    // The prefix and the row's name are joined with a dot, giving "g.anti_alias" as the key for
    // later lookups. The sink owns the wrapper that the lambda creates.
    ASSERT_TRUE(PublishParam(sink, "g", DrawerRows::kAntiAlias, [&] {
        return new TDrawerBoolWrapper<CFakeGraph>(&graph, &CFakeGraph::IsAntiAlias, &CFakeGraph::SetAntiAlias);
    }));
    ASSERT_TRUE(PublishParam(sink, "g", DrawerRows::kGraphStyle, [&] {
        return new TDrawerStyleWrapper<CFakeGraph, EGraphStyle>(&graph, &CFakeGraph::GetGraphStyle,
                                                                &CFakeGraph::SetGraphStyle);
    }));
    ASSERT_TRUE(PublishParam(sink, "g", DrawerRows::kXExtraPixels, [&] {
        return new TExtraPixelsWrapper<CFakeGraph>(&graph, &CFakeGraph::GetXExtraPixels,
                                                   &graph.GetExtraPixelsChangedEvent());
    }));
    // Null here means read-only and not missing, since the next line finds the same name through
    // Get.
    EXPECT_EQ(sink.Writable("g.x_extra_pixels"), nullptr) << "read-only";
    EXPECT_EQ(sink.Get("g.x_extra_pixels")->GetInfo().GetMax(), static_cast<double>(INT_MAX));
    EXPECT_EQ(sink.Get("g.graph_style")->GetValue(), 1.0);
    EXPECT_EQ(sink.Get("g.graph_style")->GetInfo().GetDefault(), 1.0);

    CCounter antiAlias, extra;
    sink.Get("g.anti_alias")->GetValueChangedEvent().AddListener(&antiAlias);
    sink.Get("g.x_extra_pixels")->GetValueChangedEvent().AddListener(&extra);
    // Any non-zero number switches the flag on, so 0.5 stores true instead of being truncated to
    // false.
    sink.Writable("g.anti_alias")->SetValue(0.5);
    EXPECT_TRUE(graph.antiAlias);
    sink.Writable("g.anti_alias")->SetValue(0.5);
    EXPECT_EQ(antiAlias.count, 2) << "no owner event: every write notifies";
    sink.Writable("g.anti_alias")->SetValue(-0.0);
    EXPECT_FALSE(graph.antiAlias);
    // The change is made on the graph and not through the wrapper, so the count proves that the
    // wrapper relays the owner's event.
    graph.Resize(30);
    EXPECT_EQ(extra.count, 1);
    EXPECT_EQ(sink.Get("g.x_extra_pixels")->GetValue(), 30.0);

    const struct
    {
        // Values are truncated and then kept within 0 and 1: 0.9 becomes kDots, 5 is held at
        // kCurve and -2 at kDots.
        double written;
        EGraphStyle stored;
    } styles[] = {{0.9, kDots}, {1.0, kCurve}, {5, kCurve}, {-2, kDots}};
    for (const auto& c : styles)
    {
        sink.Writable("g.graph_style")->SetValue(c.written);
        EXPECT_EQ(graph.style, c.stored) << c.written;
    }
    // Both counters are declared after the sink and are destroyed before its wrappers, so they
    // must be detached first.
    sink.Get("g.anti_alias")->GetValueChangedEvent().DetachListener(&antiAlias);
    sink.Get("g.x_extra_pixels")->GetValueChangedEvent().DetachListener(&extra);
    sink.DisconnectAll();
}

TEST(DrawerWrappers, PushedNotifiesOncePerRealChange)
{
    CFakePushable state;
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParam(sink, "button", DrawerRows::kPushed, [&] {
        // Passing the state's event makes the wrapper announce only what SetPushed reports, so the
        // second write of 1 below goes unheard.
        return new TDrawerBoolWrapper<CFakePushable>(&state, &CFakePushable::IsPushed, &CFakePushable::SetPushed,
                                                     nullptr, nullptr, &state.changed);
    }));
    EXPECT_STREQ(sink.Get("button.pushed")->GetInfo().GetName(), "Pushed");
    CCounter notified;
    sink.Get("button.pushed")->GetValueChangedEvent().AddListener(&notified);
    sink.Writable("button.pushed")->SetValue(1);
    sink.Writable("button.pushed")->SetValue(1);
    EXPECT_TRUE(state.pushed);
    EXPECT_EQ(notified.count, 1);
    sink.Get("button.pushed")->GetValueChangedEvent().DetachListener(&notified);
    sink.DisconnectAll();
    // The state itself is still pushed, so reading 0.0 shows that the value no longer comes from
    // the owner.
    EXPECT_EQ(sink.Get("button.pushed")->GetValue(), 0.0) << "disconnected: the description's default";
}

} // namespace DrawerWrappersTests
