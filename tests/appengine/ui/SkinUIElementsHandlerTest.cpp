/*
 * Tests how the handler turns skin attributes into fonts, layout options and widget settings, how
 * it publishes them as objects that scripts read or write, and how it places widgets in their
 * hosts. HandlerRig gives a test a handler with its own data, parser and log. Names get an object
 * only when they are among the model's referenced ids, so the tests add them before the attributes
 * are read. Placement tests restore a state with a root host, then push a font, place a light
 * widget and end it. The rest cover the empty graphics, capture events and a single open command.
 */
#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/EmptyGraphics.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/OpenWidgetCommands.h"
#include "appengine/ui/PushableWidgetState.h"
#include "core/MessageLog.h"
#include "datamodel/ParamInfo.h"
#include "graphics/Font.h"
#include "gui/CustomWidget.h"
#include "gui/LightWidget.h"

#include <clocale>
#include <limits>
#include <memory>
#include <string>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinData;
using Velto::AppEngine::CSkinParser;
using Velto::Containers::CNamedAttributes;

namespace
{

// A handler over its own skin data and reader, outside any widget.
struct HandlerRig
{
    // Members are built in declaration order, so the log exists before data, parser and handler
    // receive its address.
    HandlerRig() : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr) {}
    // The handler empties its stacks while the widgets still exist; only then does the data
    // release them.
    ~HandlerRig()
    {
        handler.Reset();
        data.Release();
    }

    Velto::AppEngine::ISkinModel& Model() { return data.GetSkinModel(); }
    // Gives null for a read-only object as well as for a missing one, which is how the tests tell
    // writable names from the others.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(Model().GetObjects(), id, false);
    }
    // Finds writable and read-only objects alike, so null here means that nothing is published
    // under the id.
    Velto::DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(Model().GetObjects(), id, false);
    }

    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData data;
    CSkinParser parser;
    CSkinUIElementsHandler handler;
};

CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

} // namespace

// A plain number replaces the size, a sign adds to or takes from the inherited one, and a
// percentage scales it. With 12 by 8 inherited, 120% gives 14.4 and 9.6, cut to 14 and 9, while
// +50% adds 6 to the height and gives 18.
TEST(SkinUIFontAttributes, SizesAreReadAgainstTheInheritedFont)
{
    struct Case
    {
        const char* name;
        const char* value;
        // Height expected after the call; a negative result ends at 0, as 12 - 20 does.
        int height;
        // Width expected after the call. A font_size without a percent sign sets it to 0, whereas
        // font_height keeps the inherited 8. Text that is no size, such as big, leaves both values
        // alone.
        int width;
    };
    // Inherited height 12, width 8.
    const Case cases[] = {
        {"font_size", "120%", 14, 9}, {"font_size", "+2", 14, 0},      {"font_size", "-20", 0, 0},
        {"font_size", "10", 10, 0},   {"font_height", "-2", 10, 8},    {"font_height", "+50%", 18, 8},
        {"font_height", "7", 7, 8},   {"font_width", "50%", 12, 4},    {"font_size", "big", 12, 8},
        // A unit or a fraction after the number is passed over; an exponent is no size.
        {"font_size", "12pt", 12, 0}, {"font_width", "50.5%", 12, 4},  {"font_size", "1e3", 12, 8},
    };
    for (const Case& c : cases)
    {
        // ReadFontAttributes changes the font it is given, so each case needs a new one that
        // starts from 12 by 8.
        Velto::Graphics::CFontDescription font;
        font.SetHeight(12);
        font.SetWidth(8);
        CSkinUIElementsHandler::ReadFontAttributes(font, Attributes({{c.name, c.value}}));
        EXPECT_EQ(font.GetHeight(), c.height) << c.name << "=" << c.value;
        EXPECT_EQ(font.GetWidth(), c.width) << c.name << "=" << c.value;
    }
    Velto::Graphics::CFontDescription font;
    font.SetHeight(12);
    font.SetWeight(400);
    CSkinUIElementsHandler::ReadFontAttributes(
        font, Attributes({{"font_size", "30"}, {"font_height", "20"}, {"font_weight", "600"}}));
    EXPECT_EQ(font.GetHeight(), 20) << "font_height overrides font_size";
    EXPECT_EQ(font.GetWeight(), 400) << "only bold and normal change the weight";
}

TEST(SkinUISmallAttributes, EnumerationsCompareExactly)
{
    EXPECT_EQ(CSkinUIElementsHandler::ReadResetModifierKey(Attributes({{"reset_modifier_key", "shift"}})), 0);
    EXPECT_EQ(CSkinUIElementsHandler::ReadResetModifierKey(Attributes({{"reset_modifier_key", "ctrl"}})), 2);
    EXPECT_EQ(CSkinUIElementsHandler::ReadDrawStyle(Attributes({{"draw_style", "Points"}}), ""), 2);
    // The second argument is a prefix for the attribute name, so x_ makes the reader look for
    // x_draw_style. ReadPenStyle takes the whole name instead.
    EXPECT_EQ(CSkinUIElementsHandler::ReadDrawStyle(Attributes({{"x_draw_style", "wireframe"}}), "x_"), 1);
    EXPECT_EQ(CSkinUIElementsHandler::ReadPenStyle(Attributes({{"pen_style", "dash_dot"}}), "pen_style"), 3);
    // A percentage is divided by 100, a plain number is taken as it stands, and the result is held
    // between 0 and 1: 150% becomes 1.5 and ends at 1.
    EXPECT_EQ(CSkinUIElementsHandler::ReadOpacity("50%", 1.0), 0.5);
    EXPECT_EQ(CSkinUIElementsHandler::ReadOpacity("150%", 1.0), 1.0);
    EXPECT_EQ(CSkinUIElementsHandler::ReadOpacity("-1", 1.0), 0.0);
    EXPECT_EQ(CSkinUIElementsHandler::ReadOpacity("0.5", 1.0), 0.5);
}

TEST(SkinUILayoutAttributes, PlacementOptionsAreReadFromTheirAttributes)
{
    HandlerRig rig;
    struct Case
    {
        const char* width;
        // Relative width expected, as a fraction. It stays at -1 unless a number comes first and a
        // percent sign follows, so 80 and %50 set nothing. Unlike an opacity it is not held to 1,
        // and 120% gives 1.2.
        float ratio;
    };
    for (const Case& c : {Case{"50%", 0.5f}, Case{"50%%", 0.5f}, Case{"%50", -1.0f}, Case{"120%", 1.2f}, Case{"80", -1.0f}})
    {
        Velto::Layout::CLayoutOptions options;
        EXPECT_TRUE(rig.handler.ReadLayoutOptions(&options, Attributes({{"width", c.width}, {"h_align", "center"}})));
        EXPECT_FLOAT_EQ(options.GetRelativeWidth(), c.ratio) << c.width;
        EXPECT_EQ(options.GetHAlign(), Velto::Core::Align::kHAlignCenter);
    }
    Velto::Layout::CLayoutOptions options;
    rig.handler.ReadLayoutOptions(&options, Attributes({{"h_align", "right"}, {"v_position", "x"}, {"flex", "2"}}));
    EXPECT_EQ(options.GetHAlign(), Velto::Core::Align::kHAlignRight);
    // The presence of the attribute decides whether a position is set; text that cannot be read as
    // a number still counts, with the value 0.
    EXPECT_TRUE(options.IsVPositionSet());
    EXPECT_EQ(options.GetVPosition(), 0);
    EXPECT_FLOAT_EQ(options.GetFlex(), 2.0f);

    // The published flexibility: a script's value beyond the float range is the largest float.
    Velto::Layout::CLayoutOptions published;
    rig.Model().GetReferencedIds().Add("cell.flex");
    ASSERT_TRUE(rig.handler.ReadLayoutOptions(&published, Attributes({{"id", "cell"}, {"flex", "3"}})));
    ASSERT_NE(rig.Param("cell.flex"), nullptr);
    // The write goes through the published object straight into the options that were read, with
    // no second read of the attributes.
    rig.Param("cell.flex")->SetValue(12.5);
    EXPECT_EQ(published.GetFlex(), 12.5f);
    // 1e300 fits a double but no float, and converting it directly would be undefined behaviour in
    // C++, so the value has to be limited first.
    rig.Param("cell.flex")->SetValue(1e300);
    EXPECT_EQ(published.GetFlex(), std::numeric_limits<float>::max());
}

// Under a locale whose decimal separator is a comma, skins still write their numbers with a point.
TEST(SkinUISmallAttributes, FractionsIgnoreTheProcessLocale)
{
    HandlerRig rig;
    // A null argument only asks for the current locale. The name is copied because the next
    // setlocale call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Systems spell the encoding differently, so both forms are tried. A failed call changes
    // nothing, which is why the skip needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    // A reader that followed the locale would stop at the point and take 0.5 for 0. The results
    // are only gathered here and compared once the old locale is back, so that the checks and
    // later tests run under the usual one.
    const double opacity = CSkinUIElementsHandler::ReadOpacity("0.5", 1.0);
    const double percent = CSkinUIElementsHandler::ReadOpacity("12.5%", 1.0);
    Velto::Layout::CLayoutOptions options;
    rig.handler.ReadLayoutOptions(&options, Attributes({{"width", "12.5%"}}));
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(opacity, 0.5);
    EXPECT_EQ(percent, 0.125);
    EXPECT_FLOAT_EQ(options.GetRelativeWidth(), 0.125f);
}

TEST(SkinUILayoutAttributes, EveryGroupAttributeIsPublishedWritableOrReadOnlyAsItsTableSays)
{
    // The cell outlives the model that publishes it, as the skin's cells do.
    Velto::Layout::CGroupLayoutCell cell(0, 0, 3, 4, 5, Velto::Layout::kLayoutHorizontal);
    HandlerRig rig;
    // The pattern stands for all names that begin with g. and so makes a single read publish every
    // row of the table below.
    rig.Model().GetReferencedIds().Add("g.*");
    ASSERT_TRUE(rig.handler.ReadGroupLayoutAttributes(
        cell, Attributes({{"id", "g"}, {"display", "no"}, {"h_offset", "-5"}, {"reflow", "true"}})));
    EXPECT_TRUE(cell.IsVisible()) << "only \"false\" hides";
    EXPECT_EQ(cell.GetOffset().GetX(), -5);
    struct Row
    {
        const char* name;
        // Writable rows must be found by both lookups, the others by ConstParam alone.
        bool writable;
        // Value expected right after the read. Margins 3 and 4 and spacing 5 come from the cell's
        // constructor, h_offset and reflow from the attributes, and the limits on width and height
        // show -1 because none was given.
        double value;
    };
    const Row rows[] = {
        {"g.h_margin", true, 3},         {"g.v_margin", true, 4},         {"g.internal_h_align", true, 1},
        {"g.internal_v_align", true, 1}, {"g.display", true, 1},          {"g.width", true, 0},
        {"g.height", true, 0},           {"g.min_width", true, -1},       {"g.min_height", true, -1},
        {"g.max_width", true, -1},       {"g.max_height", true, -1},      {"g.h_position", false, 0},
        {"g.v_position", false, 0},      {"g.h_offset", true, -5},        {"g.v_offset", true, 0},
        {"g.layout_type", true, 0},      {"g.spacing", true, 5},          {"g.reflow", true, 1},
    };
    for (const Row& row : rows)
    {
        Velto::DataModel::IConstCaptureParam* object = rig.ConstParam(row.name);
        // Stops the test at a missing object, since the checks after it use the pointer.
        ASSERT_NE(object, nullptr) << row.name;
        EXPECT_EQ(rig.Param(row.name) != nullptr, row.writable) << row.name;
        EXPECT_DOUBLE_EQ(object->GetValue(), row.value) << row.name;
    }
    // Writes reach the cell, converted by the description's type.
    rig.Param("g.h_margin")->SetValue(7.9);
    EXPECT_EQ(cell.GetHMargin(), 7);
    rig.Param("g.layout_type")->SetValue(2.7);
    EXPECT_EQ(cell.GetLayoutType(), Velto::Layout::kLayoutStack);
    rig.Param("g.spacing")->SetValue(500);
    EXPECT_EQ(cell.GetSpacing(), 100) << "clamped to max_spacing";
}

TEST(SkinUIPublication, OnlyReferencedNamesArePublishedAndATakenNameFails)
{
    Velto::Layout::CGroupLayoutCell first(0, 0, 0, 0, 2, Velto::Layout::kLayoutVertical);
    Velto::Layout::CGroupLayoutCell second(0, 0, 0, 0, 2, Velto::Layout::kLayoutVertical);
    HandlerRig rig;
    rig.Model().GetReferencedIds().Add("a.spacing");
    // Attributes that nobody refers to are passed over without an error: the read succeeds
    // although only the spacing gets an object.
    EXPECT_TRUE(rig.handler.ReadGroupLayoutAttributes(first, Attributes({{"id", "a"}})));
    EXPECT_NE(rig.Param("a.spacing"), nullptr);
    EXPECT_EQ(rig.ConstParam("a.h_margin"), nullptr);
    EXPECT_EQ(rig.ConstParam("a.layout_type"), nullptr);
    // The second cell has the same id and would need the name a.spacing again. The name is taken,
    // so the whole read reports failure.
    EXPECT_FALSE(rig.handler.ReadGroupLayoutAttributes(second, Attributes({{"id", "a"}})));
}

TEST(SkinUIElementsHandler, ResetAfterAParseThatStoppedHalfWayLeavesNothingBehind)
{
    // Fills the shared registry, as HandlerRig sets none of its own on the handler.
    RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    HandlerRig rig;
    CSkinUIElementsHandler& h = rig.handler;
    // None of the pushes from here on has a matching pop, which leaves the stacks as a parse
    // broken off between start and end would.
    h.PushFontAndTextColor(Attributes({{"text_color", "#102030"}}), false);
    EXPECT_EQ(h.GetCurrentTextColor().GetGreen(), 0x20);
    h.Push3DContainer(&rig);
    h.PushMenu(&rig);
    // The handler can serve as an open list itself. Its queue of commands is separate from the
    // stack of lists, and Reset has to clear both.
    h.PushOpenList(&h);
    h.SetCurrentPopupMenu(&rig);
    h.PushHostEntry({});
    // The command holds null widgets and is never run; it only has to be gone from the queue after
    // Reset.
    h.AddOpenCommand(&rig, new TOpenWindowCommand<Velto::GUI::IWidget>(nullptr, nullptr));
    h.Reset();
    EXPECT_EQ(h.GetFontDepth(), 0u);
    EXPECT_EQ(h.GetTextColorDepth(), 0u);
    EXPECT_EQ(h.Get3DContainerDepth(), 0u);
    EXPECT_EQ(h.GetMenuDepth(), 0u);
    EXPECT_EQ(h.GetOpenListDepth(), 0u);
    EXPECT_EQ(h.GetHostDepth(), 0u);
    EXPECT_EQ(h.GetOpenCommandCount(), 0u);
    EXPECT_EQ(h.GetCurrentPopupMenu(), nullptr);
    // An end without a start leaves empty stacks empty.
    EXPECT_TRUE(h.EndWidget());
    EXPECT_EQ(h.GetContainerDepth(), 0u);
}

TEST(SkinUIGraphics, TheEmptyGraphicsHitsItsAreaOnlyWhenAskedTo)
{
    Velto::Graphics::C2DEmptyGraphics graphics(true, true);
    graphics.SetSize(Velto::Core::C2DSize(10, 5));
    // The area includes its first column and row but not its far edges: with a size of 10 by 5, x
    // runs from 0 to 9 and y from 0 to 4, so (9, 4) is the last point inside.
    EXPECT_TRUE(graphics.HitTest(Velto::Core::C2DPoint(9, 4)));
    EXPECT_FALSE(graphics.HitTest(Velto::Core::C2DPoint(10, 4)));
    EXPECT_FALSE(graphics.HitTest(Velto::Core::C2DPoint(-1, 0)));
    graphics.SetHit(false);
    EXPECT_FALSE(graphics.HitTest(Velto::Core::C2DPoint(0, 0)));
    // Switching the hits off leaves the alpha setting as it was.
    EXPECT_TRUE(graphics.UsesAlpha());
}

TEST(SkinUIData, OverlappingCapturesGiveOneBeginAndOneEnd)
{
    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData data(nullptr, nullptr, &log);
    int begins = 0;
    int ends = 0;
    struct CCount final : Velto::Core::ICommand
    {
        explicit CCount(int& n) : count(n) {}
        void Execute() override { ++count; }
        int& count;
    } onBegin(begins), onEnd(ends);
    data.GetCaptureStartedEvent().AddListener(onBegin);
    data.GetCaptureEndedEvent().AddListener(onEnd);
    Velto::DataModel::Objects::CCaptureParam first;
    Velto::DataModel::Objects::CCaptureParam second;
    // From here on the data follows the captures of both parameters and counts them together.
    data.AddCapture(first);
    data.AddCapture(second);
    // The number of running captures goes 1, 2, 1, 0 over these four calls. Only the step up from
    // 0 notifies a begin, and only the step back to 0 notifies an end.
    first.StartCapture();
    second.StartCapture();
    first.StopCapture();
    second.StopCapture();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    data.StopCapture(); // without a begin: ignored
    EXPECT_EQ(ends, 1);
    // Leaves one capture running, so that Release has something to drop; the count returns to 0
    // without an end event.
    first.StartCapture();
    data.Release();
    EXPECT_EQ(data.GetCaptureCount(), 0);
    EXPECT_EQ(ends, 1) << "a release notifies nothing";
    // The listeners are locals declared after data and are destroyed before it, so they have to be
    // taken off its events first.
    data.GetCaptureStartedEvent().DetachListener(&onBegin);
    data.GetCaptureEndedEvent().DetachListener(&onEnd);
}

namespace
{

// A native widget whose creation fails; it counts the placements asked of it.
class CRefusingWidget final : public Velto::GUI::CWidget
{
public:
    // Counts the request instead of moving anything, which lets a test see whether an open command
    // got as far as placing the widget.
    void PlaceAbove(Velto::GUI::IWidget&) override { ++placements; }
    int placements = 0;

protected:
    bool CreateNative(Velto::GUI::IWidget&) override { return false; }
};

// The widget owns its drawer through kOwned. The box itself passes to whoever places it: the skin
// data, or the adapter when light widgets are off.
Velto::GUI::CLightWidget* NewBox()
{
    return new Velto::GUI::LightWidgets::CGraphicsLightWidget(
        new Velto::Graphics::CColorDrawer(Velto::Graphics::CColor(1, 2, 3), true), Velto::Core::kOwned);
}

} // namespace

TEST(SkinUIPlacement, WithoutLightWidgetsEachGetsAnAdapterQueuedAboveThePreviousOne)
{
    // Declared before the rig, so that it still exists when the rig's destructor releases the
    // widgets placed in it.
    Velto::GUI::CCustomWidget root(false);
    HandlerRig rig;
    CSkinUIElementsHandler& h = rig.handler;
    CSkinUIElementsHandler::CHandlerState state;
    state.rootHostEntry.widget = &root;
    // With light widgets off, a box cannot be drawn by its host directly and is wrapped in a
    // native widget of its own.
    state.lightWidgetsEnabled = false;
    h.RestoreState(state);
    const CNamedAttributes none;

    // Each placement is preceded by a push because EndWidget takes one level off the font stack as
    // well; the depth of 0 at the end checks that the two balance.
    h.PushFontAndTextColor(none, false);
    EXPECT_TRUE(h.PlaceLightWidget(NewBox(), none, true, Velto::Core::C2DSize(5, 5), false, false, true, true));
    h.EndWidget();
    // After its end the first box is the previous entry, and the widget kept there is its adapter,
    // which the second command must name as sibling.
    Velto::GUI::IWidget* first = h.GetPreviousHostEntry().widget;
    h.PushFontAndTextColor(none, false);
    EXPECT_TRUE(h.PlaceLightWidget(NewBox(), none, true, Velto::Core::C2DSize(5, 5), false, false, true, true));
    h.EndWidget();

    EXPECT_EQ(rig.data.GetWidgetCount(), 2u);
    EXPECT_EQ(rig.data.GetLightWidgetCount(), 0u) << "the adapters own their light widgets";
    // Placing only queues the opening, in order of placement, so index 0 belongs to the first box.
    ASSERT_EQ(h.GetOpenCommandCount(), 2u);
    using OpenInWidget = TOpenWidgetCommand<Velto::GUI::IWidget>;
    const auto* opensFirst = dynamic_cast<const OpenInWidget*>(h.GetOpenCommand(0));
    const auto* opensSecond = dynamic_cast<const OpenInWidget*>(h.GetOpenCommand(1));
    ASSERT_NE(opensFirst, nullptr);
    ASSERT_NE(opensSecond, nullptr);
    EXPECT_EQ(opensFirst->GetSibling(), nullptr);
    EXPECT_EQ(opensSecond->GetSibling(), first);
    EXPECT_EQ(h.GetHostDepth(), 0u);
    EXPECT_EQ(h.GetContainerDepth(), 0u);
    EXPECT_EQ(h.GetFontDepth(), 0u);
}

TEST(SkinUIPlacement, LightWidgetsGoIntoTheEnclosingHostWithoutANativeWidget)
{
    Velto::GUI::LightWidgets::CGraphicsLightWidget host(
        new Velto::Graphics::CColorDrawer(Velto::Graphics::CColor(0, 0, 0), true), Velto::Core::kOwned);
    HandlerRig rig;
    CSkinUIElementsHandler& h = rig.handler;
    CSkinUIElementsHandler::CHandlerState state;
    // With a light widget as root host and light widgets left enabled, the box becomes a child of
    // that host.
    state.rootHostEntry.lightWidget = &host;
    h.RestoreState(state);
    const CNamedAttributes none;
    h.PushFontAndTextColor(none, false);
    Velto::GUI::CLightWidget* box = NewBox();
    EXPECT_TRUE(h.PlaceLightWidget(box, Attributes({{"mouse_sensitive", "no"}}), false, Velto::Core::C2DSize(5, 5),
                                   false, false, true, true));
    // The box stays the current host until EndWidget, so this has to be checked before the widget
    // is ended.
    EXPECT_EQ(h.GetCurrentHostLightWidget(), box) << "nested widgets go inside it";
    EXPECT_FALSE(box->AcceptsMouse()) << "only \"true\" makes it sensitive when the default is off";
    h.EndWidget();
    EXPECT_EQ(host.GetChildCount(), 1u);
    // No native widget was needed, so there is nothing to open later.
    EXPECT_EQ(h.GetOpenCommandCount(), 0u);
    EXPECT_EQ(rig.data.GetLightWidgetCount(), 1u);
    // Released early to see the effect on the host, which is still alive here. The rig's
    // destructor calls Release again, so a repeated call has to do no harm.
    rig.data.Release();
    EXPECT_EQ(host.GetChildCount(), 0u) << "released widgets leave their host";
}

// A native widget draws through a kept bitmap (mode 2) only with the default offscreen type; "card"
// and "none", and a buffer switched off, draw straight into the view (mode 1).
TEST(SkinUIPlacement, OnlyTheDefaultOffscreenTypeKeepsABitmap)
{
    struct SCase
    {
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        // Drawing mode expected. The type is compared exactly, so Card with a capital counts as
        // the default, while card wins even with both switches on. Either switch turned off is
        // enough for mode 1.
        int mode;
    };
    const SCase cases[] = {
        {{}, 2},
        {{{"offscreen_type", "default"}}, 2},
        {{{"offscreen_type", "card"}}, 1},
        {{{"offscreen_type", "none"}}, 1},
        {{{"offscreen_type", "Card"}}, 2},
        {{{"offscreen_type", "card"}, {"anti_flicker", "true"}, {"buffered", "true"}}, 1},
        {{{"anti_flicker", "false"}}, 1},
        {{{"buffered", "no"}}, 1},
        {{{"anti_flicker", "true"}, {"buffered", "true"}}, 2},
    };
    for (const SCase& c : cases)
    {
        HandlerRig rig;
        // The mode stays on the widget, so each case needs a new one.
        Velto::GUI::CCustomWidget widget(false);
        rig.handler.ApplyWidgetAttributes(widget, Attributes(c.attributes));
        std::string said;
        for (const auto& [name, value] : c.attributes)
            said += std::string(name) + "=" + value + " ";
        EXPECT_EQ(widget.GetDrawingMode(), c.mode) << said;
    }
}

TEST(SkinUIPlacement, AWidgetWhoseCreationFailedIsNotPlacedAboveItsSibling)
{
    Velto::GUI::CCustomWidget parent(false);
    Velto::GUI::CCustomWidget sibling(false);
    CRefusingWidget widget;
    TOpenWidgetCommand<Velto::GUI::IWidget> open(&widget, &parent, &sibling);
    // The command creates the widget in its parent before placing it above the sibling.
    // CreateNative returns false here, so the second step must be left out although a sibling was
    // given.
    open.Execute();
    EXPECT_FALSE(widget.IsCreated());
    EXPECT_EQ(widget.placements, 0);
}

namespace
{

std::string ValueText(const Velto::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText().ValueToText(value, text);
    // ValueToText hands over an array that the caller must delete. Holding it here frees it on
    // return, after the result has been copied, and a null pointer is harmless to the owner.
    const std::unique_ptr<char[]> owned(text);
    // Building a std::string from a null pointer is undefined, so a missing text becomes a visible
    // marker in the failure message.
    return text != nullptr ? std::string(text) : std::string("<null>");
}

} // namespace

TEST(SkinUIPublication, EachWidgetAttributeIsDescribedByItsRow)
{
    // The widget and its state outlive the model that publishes them, as the skin's widgets do.
    Velto::GUI::LightWidgets::CGraphicsLightWidget widget(
        new Velto::Graphics::CColorDrawer(Velto::Graphics::CColor(1, 2, 3), true), Velto::Core::kOwned);
    Velto::AppEngine::CPushableWidgetState state(widget);
    HandlerRig rig;
    for (const char* name : {"w.mouse_over", "w.focus", "w.opacity", "w.pushed"})
        rig.Model().GetReferencedIds().Add(name);
    const CNamedAttributes attributes = Attributes({{"id", "w"}, {"opacity", "0.5"}});
    ASSERT_TRUE(rig.handler.ApplyLightWidgetAttributes(widget, attributes));
    // Whether the widget is pushed is kept in state and not in the widget, so a separate call
    // publishes it under the same id.
    ASSERT_TRUE(rig.handler.PublishPushedState(state, attributes));
    struct Row
    {
        const char* name;
        bool writable;
        const char* description;
        std::int32_t type;
        // Default given in the description; for the opacity it is the 0.5 from the attribute and
        // not a fixed value.
        double defaultValue;
        // Text the description makes of the value 1: two decimals for a real number, and a word of
        // its own for the pushed state.
        const char* textOfOne;
    };
    using namespace Velto::DataModel::Objects;
    const Row rows[] = {
        // A boolean without value texts shows whole numbers, as every boolean description does.
        {"w.mouse_over", false, "Mouse Over", kParamTypeBoolean, 0, "1"},
        {"w.focus", true, "Focus", kParamTypeBoolean, 0, "1"},
        {"w.opacity", true, "Opacity", kParamTypeReal, 0.5, "1.00"},
        {"w.pushed", true, "Pushed", kParamTypeBoolean, 0, "down"},
    };
    for (const Row& row : rows)
    {
        Velto::DataModel::IConstCaptureParam* object = rig.ConstParam(row.name);
        ASSERT_NE(object, nullptr) << row.name;
        // The mouse_over state can only be read, while the other three accept writes.
        EXPECT_EQ(rig.Param(row.name) != nullptr, row.writable) << row.name;
        const IConstParamInfo& info = object->GetInfo();
        EXPECT_STREQ(info.GetName(), row.description) << row.name;
        EXPECT_EQ(info.GetType(), row.type) << row.name;
        // The range is 0 to 1 for booleans and opacity alike, so the table needs no columns for
        // it.
        EXPECT_DOUBLE_EQ(info.GetMin(), 0.0) << row.name;
        EXPECT_DOUBLE_EQ(info.GetMax(), 1.0) << row.name;
        EXPECT_DOUBLE_EQ(info.GetDefault(), row.defaultValue) << row.name;
        EXPECT_EQ(ValueText(info, 1.0), row.textOfOne) << row.name;
    }
    // Cutting 0.25 to a whole number would give 0 and not push, so the value has to be compared
    // with 0 before any conversion.
    rig.Param("w.pushed")->SetValue(0.25);
    EXPECT_TRUE(state.IsPushed()) << "any value but 0 pushes";
    // A script's opacity far beyond the range reaches the widget as its end, never as an undefined
    // narrowing.
    rig.Param("w.opacity")->SetValue(1e300);
    EXPECT_EQ(widget.GetOpacity(), 1.0f);
    rig.Param("w.opacity")->SetValue(-1e300);
    EXPECT_EQ(widget.GetOpacity(), 0.0f);
}
