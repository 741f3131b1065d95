// What skins see of their layout and 3D views: names and descriptions of a real group and its
// child, conversions into alignments, layout types, sizes and offsets, which writes notify, and
// the OpenGL view's transform and driver strings, the latter against Mesa's own.

#include "FakePropertySink.h"
#include "support/GLViewsDrawn.h"
#include "WrappersTestSupport.h"
#include "datamodel/wrappers/LayoutWrappers.h"
#include "gui/LayoutOptions.h"
#include "gui/LayoutTestSupport.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <set>
#include <string>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;
using Velto::Layout::CGroupLayoutCell;
using Velto::Layout::CLayoutOptions;
using TessellarTest::CCounter;
using TessellarTest::CFake3DObject;
using TessellarTest::CFakePropertySink;
using TessellarTest::CPoolScope;
using TessellarTest::ExpectDescription;
using TessellarTest::SDescriptionCase;

namespace LayoutWrappersTests
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row holding one leaf, laid out and following its changes.
struct LayoutScene
{
    LayoutScene()
    {
        // This has to come first, because it yields the options that the last call publishes. The
        // row is laid out before publishing, so the cells already have their sizes when the
        // descriptions are made: leaf.width gets the default 100.
        options = row.AddCell(&leaf, CLayoutOptions(), false);
        row.Layout({0, 0});
        row.SetAutoLayout(true);
        // The row is passed a second time as a group, which gives it the internal alignments. The
        // leaf passes null there and gets none.
        PublishCellProperties(sink, "row", row, &row, LayoutRows::MarginRow("h_margin"),
                              LayoutRows::MarginRow("v_margin"));
        PublishGroupProperties(sink, "row", row, LayoutRows::MarginRow("spacing", 0, 20));
        PublishCellProperties(sink, "leaf", leaf, nullptr, LayoutRows::MarginRow("h_margin"),
                              LayoutRows::MarginRow("v_margin"));
        PublishLayoutOptions(sink, "leaf", *options);
    }
    // Runs while the row, the leaf and the options still exist, so the wrappers let go of them in
    // time.
    ~LayoutScene() { sink.DisconnectAll(); }

    // Dereferences the lookup unchecked, so the name must have been published as writable.
    CFakePropertySink::Param& Param(const std::string& name) { return *sink.Writable(name); }

    // The 2 and the 4 return as the defaults of row.h_margin and row.spacing in the description
    // test, so changing them here means changing them there.
    CGroupLayoutCell row{0, 0, 2, 3, 4, Velto::Layout::kLayoutHorizontal};
    TessellarTest::CSizedLeafCell leaf{C2DSize(100, 10)};
    // Set by AddCell in the constructor and not deleted by the scene.
    Layout::ILayoutOptions* options = nullptr;
    CFakePropertySink sink;
};

TEST(LayoutWrappers, CellsGroupsAndOptionsPublishTheirNames)
{
    LayoutScene scene;
    const std::set<std::string> group{"row.display",   "row.internal_v_align", "row.internal_h_align",
                                      "row.h_margin",  "row.v_margin",         "row.width",
                                      "row.height",    "row.min_width",        "row.min_height",
                                      "row.max_width", "row.max_height",       "row.h_position",
                                      "row.v_position", "row.h_offset",        "row.v_offset",
                                      "row.reflow",    "row.spacing",          "row.layout_type"};
    const std::set<std::string> names = scene.sink.Names();
    // Only checks that the listed names are present, so an additional property does not fail the
    // test. Names that must be missing need a check of their own, as for the leaf below.
    for (const std::string& name : group)
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const char* name : {"leaf.display", "leaf.h_align", "leaf.v_align", "leaf.flex", "leaf.width"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("leaf.internal_h_align"), 0u) << "a leaf is no group";
    // A null result alone could also mean that the name is absent, but the group list above has
    // already found it.
    EXPECT_EQ(scene.sink.Writable("row.h_position"), nullptr) << "positions are the layout's";
}

TEST(LayoutWrappers, DescriptionsFollowTheRows)
{
    LayoutScene scene;
    const struct
    {
        SDescriptionCase description;
        const char* text; // the description's text for the value 2 (or 1 for switches)
    } rows[] = {
        {{"row.layout_type", kParamTypeInteger, 0, 2, 0, "row.layout_type"}, "stack"},
        {{"row.internal_h_align", kParamTypeInteger, 0, 2, 0, "row.internal_h_align"}, "right"},
        {{"row.reflow", kParamTypeBoolean, 0, 1, 0, "row.reflow"}, "On"},
        {{"row.display", kParamTypeBoolean, 0, 1, 1, "row.display"}, "true"},
        {{"row.spacing", kParamTypeInteger, 0, 20, 4, "row.spacing"}, "2"},
        {{"row.h_margin", kParamTypeInteger, -100, 100, 2, "row.h_margin"}, "2"},
        {{"leaf.h_align", kParamTypeInteger, 0, 2, 1, "H Align"}, "right"},
        {{"leaf.flex", kParamTypeReal, 0, 100, 0, "Flex"}, "2"},
        {{"leaf.width", kParamTypeInteger, 0, INT_MAX, 100, "Width"}, nullptr},
        {{"leaf.min_width", kParamTypeInteger, -1, INT_MAX, -1, "Min Width"}, nullptr},
        {{"leaf.h_offset", kParamTypeInteger, 0, INT_MAX, 0, "Horizontal Offset"}, nullptr},
    };
    for (const auto& row : rows)
    {
        const IConstParamInfo& info = scene.sink.Get(row.description.what)->GetInfo();
        ExpectDescription(info, row.description);
        // The same string serves as the lookup key and as the label of the expected description,
        // so a failure names the property.
        if (row.text != nullptr)
        {
            char* text = nullptr;
            // Switches are asked for the text of 1 because 2 lies outside their range of 0 to 1.
            // The text is returned in a new array that the caller has to free with delete[].
            info.GetValueToText().ValueToText(row.description.type == kParamTypeBoolean ? 1.0 : 2.0, text);
            EXPECT_STREQ(text, row.text) << row.description.what;
            delete[] text;
        }
    }
}

// One write by published name, with the enumeration value the layout should hold afterwards.
struct SEnumCase
{
    const char* name;
    double written;
    int stored;
};

class LayoutEnumWriteTest : public testing::TestWithParam<SEnumCase>
{
};

// Truncated toward zero, then kept within 0..2: the layout indexes its tables with these.
TEST_P(LayoutEnumWriteTest, TruncatesAndClampsEnumerations)
{
    LayoutScene scene;
    const SEnumCase& c = GetParam();
    scene.Param(c.name).SetValue(c.written);
    const std::string name = c.name;
    // Reads the result from the layout objects and not through the wrapper, so an error in the
    // wrapper's getter cannot hide a wrong write. Any name not listed falls through to the leaf's
    // vertical alignment, so a case for a new property needs its own branch here.
    const int stored = name == "row.layout_type"        ? static_cast<int>(scene.row.GetLayoutType())
                       : name == "row.internal_h_align" ? static_cast<int>(scene.row.GetInternalHAlign())
                       : name == "row.internal_v_align" ? static_cast<int>(scene.row.GetInternalVAlign())
                       : name == "leaf.h_align"         ? static_cast<int>(scene.options->GetHAlign())
                                                        : static_cast<int>(scene.options->GetVAlign());
    EXPECT_EQ(stored, c.stored);
    // Reading through the wrapper must agree with the stored value, so a write of 2.7 reads back
    // as 2.
    EXPECT_EQ(scene.sink.Get(c.name)->GetValue(), c.stored);
}

// 1.999 becoming 1 and -0.5 becoming 0 show truncation, while 9 becoming 2 and -3 becoming 0 show
// the clamp. 1e300 does not fit an int, so it must be limited before the conversion, which would
// otherwise be undefined. NaN ends at 1 and not at either limit, so it is not handled as a very
// large or small number.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutEnumWriteTest,
    testing::Values(SEnumCase{"row.layout_type", 2.7, 2}, SEnumCase{"row.layout_type", 1.999, 1},
                    SEnumCase{"row.layout_type", -0.5, 0}, SEnumCase{"row.layout_type", 9, 2},
                    SEnumCase{"row.internal_h_align", 7, 2}, SEnumCase{"row.internal_v_align", -3, 0},
                    SEnumCase{"leaf.h_align", 1.9, 1}, SEnumCase{"leaf.h_align", 2, 2}, SEnumCase{"leaf.v_align", 7, 2},
                    SEnumCase{"leaf.v_align", kNaN, 1}, SEnumCase{"row.layout_type", 1e300, 2}));

TEST(LayoutWrappers, WritingAWidthFixesItWithOneSizeEvent)
{
    LayoutScene scene;
    // One counter listens to the cell and the other to the wrapper, so the test can show that a
    // single write is not announced twice on either side.
    CCounter sized, wrapperNotified;
    scene.leaf.GetSizeChangedEvent().AddListener(&sized);
    scene.sink.Get("leaf.width")->GetValueChangedEvent().AddListener(&wrapperNotified);
    scene.Param("leaf.width").SetValue(120);
    EXPECT_EQ(scene.leaf.GetSize(), C2DSize(120, 10));
    EXPECT_EQ(sized.count, 1);
    EXPECT_EQ(wrapperNotified.count, 1) << "the cell's size event is the wrapper's";
    scene.Param("leaf.width").SetValue(120);
    EXPECT_EQ(sized.count, 1) << "a repeat changes nothing";
    EXPECT_EQ(wrapperNotified.count, 1);
    // The new content would give the leaf a natural width of 50. After the invalidation and
    // relayout it must still be 120, which shows that the write fixed the width and did not just
    // resize the cell once.
    scene.leaf.SetContent(C2DSize(50, 30));
    scene.leaf.Invalidate();
    scene.row.Relayout();
    EXPECT_EQ(scene.leaf.GetSize().GetWidth(), 120) << "the width stays fixed";
    // The counters are declared after the scene and are destroyed before it, so they are detached
    // here.
    scene.leaf.GetSizeChangedEvent().DetachListener(&sized);
    scene.sink.Get("leaf.width")->GetValueChangedEvent().DetachListener(&wrapperNotified);
}

TEST(LayoutWrappers, OffsetsAndLimitsChangeOneMember)
{
    LayoutScene scene;
    // Both members start at values other than zero, so a write that rebuilt the whole offset would
    // lose the 5. The 7.9 is truncated to 7.
    scene.leaf.SetOffset(C2DVector(3, 5));
    scene.Param("leaf.h_offset").SetValue(7.9);
    EXPECT_EQ(scene.leaf.GetOffset().GetX(), 7);
    EXPECT_EQ(scene.leaf.GetOffset().GetY(), 5);
    scene.Param("leaf.max_width").SetValue(80);
    // The second write must keep the 80 set just before. For a maximum, -1 stands for no limit.
    scene.Param("leaf.max_height").SetValue(-1);
    EXPECT_EQ(scene.leaf.GetMaxSize(), C2DSize(80, -1));
    scene.Param("leaf.max_width").SetValue(-1);
    EXPECT_EQ(scene.leaf.GetMaxSize().GetWidth(), -1) << "no limit again";
}

TEST(LayoutWrappers, WritesWithoutAnOwnerEventNotifyEveryTime)
{
    LayoutScene scene;
    CCounter notified;
    scene.sink.Get("row.spacing")->GetValueChangedEvent().AddListener(&notified);
    // The spacing is 4 from the start, so neither write changes anything, and both are still
    // announced.
    scene.Param("row.spacing").SetValue(4);
    scene.Param("row.spacing").SetValue(4);
    EXPECT_EQ(notified.count, 2);
    scene.sink.Get("row.spacing")->GetValueChangedEvent().DetachListener(&notified);

    // The leaf is visible already. The check catches a conversion that truncates 0.4 to 0 and
    // hides it.
    scene.Param("leaf.display").SetValue(0.4);
    EXPECT_TRUE(scene.leaf.IsVisible());
    scene.Param("leaf.display").SetValue(kNaN);
    EXPECT_FALSE(scene.leaf.IsVisible());
    // Set on the leaf directly, so the 1.0 read next can come only from asking the cell again.
    scene.leaf.SetVisible(true);
    EXPECT_EQ(scene.sink.Get("leaf.display")->GetValue(), 1.0) << "read afresh";
    scene.Param("leaf.flex").SetValue(12.5);
    // 12.5 has an exact float representation, so plain equality is enough.
    EXPECT_EQ(scene.options->GetFlex(), 12.5f);
}

TEST(LayoutWrappers, ThreeDObjectOpacityIsTheNearestFloat)
{
    CFake3DObject object;
    CFakePropertySink sink;
    ASSERT_TRUE(PublishParam(sink, "curves", LayoutRows::kOpacity, [&] {
        return new T3DObjectFloatWrapper<CFake3DObject>(&object, &CFake3DObject::GetOpacity,
                                                        &CFake3DObject::SetOpacity);
    }));
    sink.Writable("curves.opacity")->SetValue(0.1);
    // The opacity is stored as a float. The nearest float to 0.1, widened back to double, is the
    // number expected here, so a comparison with 0.1 itself would fail.
    EXPECT_EQ(sink.Get("curves.opacity")->GetValue(), 0.10000000149011612);
    sink.Writable("curves.opacity")->SetValue(1e300);
    // 1e300 is beyond the range of float, where a plain conversion is undefined, so the wrapper
    // holds it at the largest finite value.
    EXPECT_EQ(object.opacity, std::numeric_limits<float>::max()) << "never an undefined conversion";
}

// Publishes the view before it is created, so the test can follow the driver strings from empty to
// filled. Then it checks the transform, which relays the view's own events, and the axis ratios,
// which have none.
TEST(LayoutWrappers, GLViewPublishesItsTransformAndTheDriversStrings)
{
    // Declared first so that it is destroyed last, after the window, the view and the sink.
    CPoolScope pool;
    GUI::CFrameWindow window;
    window.SetSize(C2DSize(64, 70));
    ASSERT_TRUE(window.Create(nullptr));
    GUI::OpenGL::COpenGLWidget view;
    view.SetSize(C2DSize(64, 48));
    CFakePropertySink sink;
    EXPECT_EQ(PublishGLViewProperties(sink, "view", view), 12);
    for (const char* name : {"view.vendor", "view.renderer", "view.version"})
        EXPECT_STREQ(sink.GetString(name)->GetInfo().GetDefaultValue(), "") << name << ": no context yet";
    CCounter told;
    // Attached before the view is created, because the strings may arrive at any point from there
    // on and the test counts that arrival.
    sink.GetString("view.renderer")->GetValueChangedEvent().AddListener(&told);

    ASSERT_TRUE(view.Create(static_cast<GUI::IWindow&>(window)));
    window.SetVisible(true);
    TessellarTest::DrawUntilGLViewsDrawn(window.GetHandle());
    // The driver's texts come from the renderer, which made the view's context with the view or,
    // when none was ready, once one was: the skin is told when they come.
    ASSERT_EQ(view.GetRefusal(), "") << "no OpenGL context from the renderer";
    EXPECT_EQ(told.count, 1);
    sink.GetString("view.renderer")->GetValueChangedEvent().DetachListener(&told);
    // Built only now because the table copies the view's string pointers when it is initialised,
    // and the driver's texts exist only once the view has its context.
    const struct
    {
        const char* name;
        const char* driver;
    } strings[] = {{"view.vendor", view.GetGLVendor()},
                   {"view.renderer", view.GetGLRenderer()},
                   {"view.version", view.GetGLVersion()}};
    for (const auto& s : strings)
    {
        EXPECT_NE(std::string(s.driver), "") << s.name;
        EXPECT_STREQ(sink.GetString(s.name)->GetValue(), s.driver) << s.name;
    }

    CCounter rx, started;
    sink.Get("view.transform.rx")->GetValueChangedEvent().AddListener(&rx);
    // Listens on one transform parameter while the capture below is started on the view itself. A
    // count of 1 therefore shows that the view's gesture reaches the parameter without a write.
    sink.Get("view.transform.tz")->GetCaptureStartedEvent().AddListener(&started);
    sink.Writable("view.transform.rx")->SetValue(45);
    EXPECT_NEAR(view.GetRotationX(), 45.0f, 1e-4);
    EXPECT_NEAR(sink.Get("view.transform.rx")->GetValue(), 45.0, 1e-4);
    EXPECT_EQ(rx.count, 1) << "the view's own rotation event";
    EXPECT_EQ(sink.Get("view.transform.tz")->GetInfo().GetMin(), -20.0);
    view.GetCapture().StartCapture();
    EXPECT_EQ(started.count, 1) << "a mouse drag is a gesture on the transform";
    EXPECT_TRUE(sink.Get("view.transform.tz")->IsCapturing());
    // Ends the gesture so that the ratio writes below happen outside any capture.
    view.GetCapture().StopCapture();

    // The axis ratios scale the scene; the view has no event for them, so the wrapper announces
    // each write made through it.
    CCounter ratio;
    sink.Get("view.y_ratio")->GetValueChangedEvent().AddListener(&ratio);
    const struct
    {
        const char* name;
        // A pointer to the matching getter lets the loop read each scale from the view itself and
        // compare it with what the wrapper reports.
        float (GUI::OpenGL::COpenGLWidget::*scale)() const;
    } ratios[] = {{"view.x_ratio", &GUI::OpenGL::COpenGLWidget::GetScaleX},
                  {"view.y_ratio", &GUI::OpenGL::COpenGLWidget::GetScaleY},
                  {"view.z_ratio", &GUI::OpenGL::COpenGLWidget::GetScaleZ}};
    for (const auto& r : ratios)
    {
        EXPECT_EQ(sink.Get(r.name)->GetInfo().GetMin(), 0.0) << r.name;
        EXPECT_EQ(sink.Get(r.name)->GetInfo().GetMax(), 1.0) << r.name;
        // Read before this pass writes anything to the ratio, so it also shows that the earlier
        // passes left the other axes at 1.0.
        EXPECT_EQ(sink.Get(r.name)->GetValue(), 1.0) << r.name << ": the view's scale when published";
        // 0.25 is exact in both float and double, so both checks below can use plain equality.
        sink.Writable(r.name)->SetValue(0.25);
        EXPECT_EQ((view.*r.scale)(), 0.25f) << r.name;
        EXPECT_EQ(sink.Get(r.name)->GetValue(), 0.25) << r.name;
    }
    // The loop writes all three ratios but the counter listens only to y, so 1 means that writes
    // to x and z are not announced there.
    EXPECT_EQ(ratio.count, 1);
    // The counters are destroyed before the sink, so they are detached first. The wrappers are
    // then disconnected while the view is still alive.
    sink.Get("view.y_ratio")->GetValueChangedEvent().DetachListener(&ratio);
    sink.Get("view.transform.rx")->GetValueChangedEvent().DetachListener(&rx);
    sink.Get("view.transform.tz")->GetCaptureStartedEvent().DetachListener(&started);
    sink.DisconnectAll();
}

} // namespace LayoutWrappersTests
