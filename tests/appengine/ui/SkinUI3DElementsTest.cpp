// The 3D view elements: refused placements with their messages and balanced stacks, the
// viewer's capture and published objects, and a whole skin with a surface, a grid and a
// script-drawn object, drawn off-screen and read back.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUI3DElements.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "gui/mac/Window.h"
#include "gui/widgets/3DObjectBase.h"
#include "gui/widgets/GUI3DObjectViewer.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "scripting/ASAppScriptEngine.h"
#include "support/GLViewsDrawn.h"
#include "support/GoldenImage.h"
#include "support/XvfbFixture.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace SkinUI3DTests
{

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinData;
using Velto::AppEngine::CSkinParser;
using Velto::AppEngine::CSkinUIElementRegistry;
using Velto::Containers::CNamedAttributes;
using Velto::GUI::OpenGL::CGUI3DObjectViewer;

// Counts the notifications of one event while it lives.
struct WidgetsEventCounter
{
    // The event is kept by reference and must outlive the counter. The listener can be added here
    // because the members, the command among them, are ready before the constructor's body runs.
    explicit WidgetsEventCounter(Velto::Core::IEventProvider& provider) : event(provider)
    {
        event.AddListener(command);
    }
    // Takes the listener off by its address while the command still exists, so that a later
    // notification does not reach a dead object. A counter declared after its rig is destroyed
    // first, with the event still there.
    ~WidgetsEventCounter() { event.DetachListener(&command); }
    void Count() { ++count; }
    Velto::Core::IEventProvider& event;
    // Bound to this very object: a copy of the counter would carry a command that still counts in
    // the original, so a counter is to stay where it was made.
    Velto::Core::TCommand<WidgetsEventCounter> command{this, &WidgetsEventCounter::Count};
    int count = 0;
};

// Stands in for the attributes the parser would read from an element, all of them as texts: a
// width of 40 is given as "40". An empty list gives an element without attributes.
CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

// A handler over its own skin data, driving the 3D elements one call at a time.
struct ElementRig
{
    // The data and the parser are given the log's address, and the handler is given all three, so
    // the order in which the members are declared matters. The elements go into the rig's own
    // registry, whereas Skin3DScene uses the process-wide one.
    ElementRig() : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr)
    {
        Velto::AppEngine::Register3DViewElements(registry);
    }
    // The handler is emptied before the data it works on is released. Both happen in the body,
    // while all members still exist, including the script engines the model may have been given.
    ~ElementRig()
    {
        handler.Reset();
        data.Release();
    }

    // Calls the element's start function directly, without any XML. The name has to be a
    // registered one, since the result of the lookup is used unchecked. True means that the
    // element was accepted.
    bool Start(const char* element, const CNamedAttributes& attributes)
    {
        return registry.Find(element)->start(handler, attributes);
    }
    // Pairing is up to the caller: each start needs its end, innermost first, and this holds for a
    // refused start too, because it has also been put on the 3D stack.
    bool End(const char* element) { return registry.Find(element)->end(handler); }
    Velto::AppEngine::ISkinModel& Model() { return data.GetSkinModel(); }
    // Gives null if the model has no such object of type T, which is why the tests assert the
    // pointer before they use it. The object belongs to the model.
    template <class T> T* Find(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<T>(Model().GetObjects(), id, false);
    }
    // The viewer of the VIEW_3D just started.
    CGUI3DObjectViewer* Viewer() { return dynamic_cast<CGUI3DObjectViewer*>(handler.GetCurrentHostWidget()); }
    // Counts the direct children of the viewer's root, so an object nested in a surface does not
    // show here. It needs a current viewer and is to be called between the start and the end of a
    // VIEW_3D.
    std::size_t SceneSize()
    {
        auto* root = dynamic_cast<Velto::GUI::OpenGL::C3DObjectBase*>(&Viewer()->GetRoot());
        return root != nullptr ? root->GetChildCount() : 0;
    }
    // The log is not cleared between calls, so this may be the message of an earlier one. Whoever
    // expects no message has to compare the number of entries instead.
    std::string LastMessage()
    {
        const int count = log.GetEntryCount();
        return count > 0 ? log.GetEntry(count - 1)->GetText() : "";
    }

    // Declared first and so destroyed last: the members below hold its address.
    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData data;
    CSkinParser parser;
    CSkinUIElementsHandler handler;
    CSkinUIElementRegistry registry;
    // Not connected by the rig itself. A test that wants scripts hands it to the model; in the
    // others the model has no engine, which the stack test relies on for one of its messages.
    Velto::AppEngineAngelScript::CASAppScriptEngineFactory engines;
};

// Takes one rig through a fixed series of starts and ends and compares the result, the message and
// both stack depths after each. A refused start still raises the 3D depth by one and its end
// lowers it again, so the ends balance whether or not an element was accepted.
TEST(SkinUI3DElements, RefusedElementsReportAndLeaveTheStacksAsTheyWere)
{
    ElementRig rig;
    struct CStep
    {
        const char* element;
        CNamedAttributes attributes;
        bool start;          // otherwise the end
        bool result;
        const char* message; // the newest message after the call; "" for none new
        // Counts refused elements too: a VIEW_3D refused inside a surface takes it from 2 to 3,
        // and the XY_CURVES_3D refused within that one to 4.
        std::size_t depth3D;
        // Rises with an accepted VIEW_3D alone; the refused one leaves it at 1.
        std::size_t hostDepth;
    };
    const std::string none;
    // The steps build on one another, so one cannot be moved or taken out by itself. The curves
    // are refused although a viewer is open further out, because the innermost entry is the
    // refused view. A message does not always mean refusal: GL_OBJECT_3D without a script engine
    // reports it and yet returns true. The last two steps show that a view can be started again
    // once all has been closed.
    const CStep steps[] = {
        {"GRID_3D", {}, true, false, "Cannot create 3D Object outside of a 3D Viewer", 1, 0},
        {"GRID_3D", {}, false, true, "", 0, 0},
        {"VIEW_3D", Attributes({{"width", "40"}, {"height", "30"}}), true, true, "", 1, 1},
        {"COLOR_SURFACE_3D", {}, true, true, "", 2, 1},
        {"VIEW_3D", {}, true, false, "Cannot instantiate a 3D viewer within another", 3, 1},
        {"XY_CURVES_3D", {}, true, false, "Cannot create 3D Object outside of a 3D Viewer", 4, 1},
        {"XY_CURVES_3D", {}, false, true, "", 3, 1},
        {"VIEW_3D", {}, false, true, "", 2, 1},
        {"GL_OBJECT_3D", {}, true, true, "no script engine available, cannot use script.", 3, 1},
        {"GL_OBJECT_3D", {}, false, true, "", 2, 1},
        {"COLOR_SURFACE_3D", {}, false, true, "", 1, 1},
        {"VIEW_3D", {}, false, true, "", 0, 0},
        {"VIEW_3D", Attributes({{"width", "40"}, {"height", "30"}}), true, true, "", 1, 1},
        {"VIEW_3D", {}, false, true, "", 0, 0},
    };
    int step = 0;
    for (const CStep& s : steps)
    {
        // Taken before the call, as it is the one way to tell "no new message" from an old one
        // that is still the newest.
        const int messages = rig.log.GetEntryCount();
        const bool result = s.start ? rig.Start(s.element, s.attributes) : rig.End(s.element);
        EXPECT_EQ(result, s.result) << "step " << step;
        if (*s.message != '\0')
            EXPECT_EQ(rig.LastMessage(), s.message) << "step " << step;
        else
            EXPECT_EQ(rig.log.GetEntryCount(), messages) << "step " << step << ": " << rig.LastMessage();
        // Compared after each step and not just at the end, since a missing push and a missing pop
        // would cancel out by then.
        EXPECT_EQ(rig.handler.Get3DContainerDepth(), s.depth3D) << "step " << step;
        EXPECT_EQ(rig.handler.GetHostDepth(), s.hostDepth) << "step " << step;
        ++step;
    }
}

// A script object without a script is refused and adds nothing to the scene; one with a script
// becomes a child of the viewer's root.
TEST(SkinUI3DElements, ScriptObjectsNeedARenderScriptAndAScriptEngine)
{
    ElementRig rig;
    // Without an engine the element complains about that instead of its script, as the stack
    // test's GL_OBJECT_3D step without attributes shows, and the check of the script would not be
    // reached.
    rig.Model().SetScriptEngineFactory(&rig.engines);
    ASSERT_TRUE(rig.Start("VIEW_3D", {}));
    // An attribute that is absent and one that is empty have to be treated alike.
    for (const CNamedAttributes& attributes : {CNamedAttributes(), Attributes({{"render_script", ""}})})
    {
        EXPECT_FALSE(rig.Start("GL_OBJECT_3D", attributes));
        EXPECT_EQ(rig.LastMessage(), "render_script attribute is empty");
        // One for the view and one for the refused object, which stays on the stack until the end
        // called next.
        EXPECT_EQ(rig.handler.Get3DContainerDepth(), 2u);
        EXPECT_TRUE(rig.End("GL_OBJECT_3D"));
    }
    // Shows that the refused objects left the view current; SceneSize() also uses this pointer
    // without a check.
    ASSERT_NE(rig.Viewer(), nullptr);
    EXPECT_EQ(rig.SceneSize(), 0u);
    EXPECT_TRUE(rig.Start("GL_OBJECT_3D", Attributes({{"render_script", "glBegin(GL_LINES); glEnd();"}})));
    EXPECT_TRUE(rig.End("GL_OBJECT_3D"));
    EXPECT_EQ(rig.SceneSize(), 1u);
    EXPECT_TRUE(rig.End("VIEW_3D"));
}

// Whether the view's capture was registered cannot be asked directly. It is seen from outside: the
// viewer's own capture is started, and the skin data reports capturing if it knows that capture.
TEST(SkinUI3DElements, TheViewRegistersItsCaptureOnlyWithAnId)
{
    struct CCase
    {
        const char* id;
        bool registered;
    };
    // The null pointer stands for a VIEW_3D without an id attribute, as distinct from one whose id
    // is empty. Neither registers.
    for (const CCase& c : {CCase{nullptr, false}, CCase{"", false}, CCase{"view", true}})
    {
        ElementRig rig;
        CNamedAttributes attributes;
        if (c.id != nullptr)
            attributes.SetValue("id", c.id);
        ASSERT_TRUE(rig.Start("VIEW_3D", attributes));
        CGUI3DObjectViewer* viewer = rig.Viewer();
        ASSERT_NE(viewer, nullptr);
        viewer->GetCapture().StartCapture();
        EXPECT_EQ(rig.data.IsCapturing(), c.registered) << (c.id != nullptr ? c.id : "no id");
        // Stopped before the view is ended, so that the rig is not taken down with a capture still
        // running.
        viewer->GetCapture().StopCapture();
        // Nothing referenced: nothing published.
        EXPECT_EQ(rig.Model().GetObjects().FindObject("view.x_ratio"), nullptr);
        EXPECT_TRUE(rig.End("VIEW_3D"));
    }
}

// Follows the published parameters both ways: what is written to a parameter reaches the viewer,
// and what changes in the viewer reaches the parameter and its listeners.
TEST(SkinUI3DElements, TheViewPublishesItsTransformAndStartsAtHome)
{
    ElementRig rig;
    // The names have to be added before the view starts, because it publishes just what the skin
    // refers to. "v.renderer" is left out on purpose and checked at the end.
    for (const char* name : {"v.x_ratio", "v.transform.rz", "v.transform.tz", "v.vendor", "v.version"})
        rig.Model().GetReferencedIds().Add(name);
    ASSERT_TRUE(rig.Start("VIEW_3D", Attributes({{"id", "v"}, {"transform.rz", "30"}, {"y_ratio", "0.5"}})));
    CGUI3DObjectViewer* viewer = rig.Viewer();
    ASSERT_NE(viewer, nullptr);
    // Home: the given rotation, the default distance of 2 in front of the camera.
    EXPECT_FLOAT_EQ(viewer->GetRotationZ(), 30.0f);
    EXPECT_FLOAT_EQ(viewer->GetTranslationZ(), -2.0f);
    EXPECT_FLOAT_EQ(viewer->GetScaleY(), 0.5f);

    auto* rz = rig.Find<Velto::DataModel::ICaptureParam>("v.transform.rz");
    auto* tz = rig.Find<Velto::DataModel::ICaptureParam>("v.transform.tz");
    auto* ratio = rig.Find<Velto::DataModel::ICaptureParam>("v.x_ratio");
    ASSERT_TRUE(rz != nullptr && tz != nullptr && ratio != nullptr);
    EXPECT_NEAR(rz->GetValue(), 30.0, 1e-4);
    EXPECT_EQ(rz->GetInfo().GetMin(), -180.0);
    // The home distance of -2 lies within this range of -20 to 0: the scene can be moved away from
    // the camera as far as 20, but not behind it.
    EXPECT_EQ(tz->GetInfo().GetMin(), -20.0);
    EXPECT_EQ(tz->GetInfo().GetMax(), 0.0);
    rz->SetValue(90.0);
    EXPECT_NEAR(viewer->GetRotationZ(), 90.0f, 1e-4);
    // A change made in the view reaches the parameter's listeners.
    WidgetsEventCounter changed(tz->GetValueChangedEvent());
    // The counter was attached just before this call, so the earlier writes are not in its count,
    // and the 1 expected below also excludes a second notification for the same change.
    viewer->SetTranslationZ(-5.0f);
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(tz->GetValue(), -5.0);
    // The x ratio acts on the horizontal scale alone, as the y_ratio attribute did on the vertical
    // one above.
    ratio->SetValue(0.25);
    EXPECT_FLOAT_EQ(viewer->GetScaleX(), 0.25f);
    // The texts of the OpenGL implementation exist before the view has a context.
    auto* vendor = rig.Find<Velto::DataModel::IConstCaptureString>("v.vendor");
    ASSERT_NE(vendor, nullptr);
    // Empty, but not missing: a skin can refer to the text from the start, and it is filled once a
    // context exists, as the test of the whole skin checks.
    EXPECT_STREQ(vendor->GetValue(), "");
    EXPECT_EQ(rig.Model().GetObjects().FindObject("v.renderer"), nullptr) << "not referenced";
    EXPECT_TRUE(rig.End("VIEW_3D"));
}

// The flag is compared as a text, case included, so "True" and "1" leave the viewpoint unsaved
// like any other value.
TEST(SkinUI3DElements, OnlyExactlyTrueMakesTheViewpointPersistent)
{
    for (const char* flag : {"true", "True", "1"})
    {
        // A new rig for each flag, so that ids made persistent by "true" cannot be found in the
        // runs after it.
        ElementRig rig;
        // With all six referenced, a missing persistent id cannot be put down to a parameter that
        // was not published.
        for (const char* suffix : {"tx", "ty", "tz", "rx", "ry", "rz"})
            rig.Model().GetReferencedIds().Add((std::string("v.transform.") + suffix).c_str());
        ASSERT_TRUE(rig.Start("VIEW_3D", Attributes({{"id", "v"}, {"persistent_viewpoint", flag}})));
        const bool persistent = std::string(flag) == "true";
        for (const char* suffix : {"tx", "ty", "tz", "rx", "ry", "rz"})
        {
            const std::string name = std::string("v.transform.") + suffix;
            EXPECT_EQ(rig.handler.GetModelFactory().GetPersistentIds().Contains(name.c_str()), persistent)
                << flag << " " << name;
        }
        EXPECT_TRUE(rig.End("VIEW_3D"));
    }
}

// Follows a surface's attributes into its published parameters, then writes values outside their
// ranges, and last nests a curve in the surface. The objects publish under their own ids, without
// the view's, which has none here.
TEST(SkinUI3DElements, ObjectAttributesAndTheirPublications)
{
    ElementRig rig;
    for (const char* name : {"s.visible", "s.opacity", "s.draw_style", "s.z_zoom", "c.positions_count"})
        rig.Model().GetReferencedIds().Add(name);
    ASSERT_TRUE(rig.Start("VIEW_3D", {}));
    // Only exactly "false" hides; "points" draws points although the published range is 1..2.
    ASSERT_TRUE(rig.Start("COLOR_SURFACE_3D", Attributes({{"id", "s"}, {"visible", "FALSE"}, {"draw_style", "points"},
                                                          {"opacity", "0.5"}, {"z_position", "0.25"},
                                                          {"z_zoom", "2"}})));
    auto* visible = rig.Find<Velto::DataModel::ICaptureParam>("s.visible");
    auto* opacity = rig.Find<Velto::DataModel::ICaptureParam>("s.opacity");
    auto* style = rig.Find<Velto::DataModel::ICaptureParam>("s.draw_style");
    ASSERT_TRUE(visible != nullptr && opacity != nullptr && style != nullptr);
    // "FALSE" in capitals is not the word that hides, so the surface stays visible.
    EXPECT_EQ(visible->GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(opacity->GetValue(), 0.5);
    // The attribute's style 0 is kept although the published minimum is 1. Limits apply to what is
    // written through the parameter later: 9 becomes 2, and a NaN falls back to the default 0,
    // which is then raised to 1.
    EXPECT_EQ(style->GetValue(), 0.0);
    EXPECT_EQ(style->GetInfo().GetMin(), 1.0);
    // The axes are read and published as every viewer's are.
    auto* zoom = rig.Find<Velto::DataModel::ICaptureParam>("s.z_zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetValue(), 2.0);
    visible->SetValue(0.0);
    style->SetValue(1.0);
    EXPECT_EQ(visible->GetValue(), 0.0);
    EXPECT_EQ(style->GetValue(), 1.0);
    // What a script may write: a style beyond the surface's two, an opacity beyond the float range.
    style->SetValue(9.0);
    EXPECT_EQ(style->GetValue(), 2.0) << "solid, the last style";
    style->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(style->GetValue(), 1.0) << "the default (points, as the element set it), kept within 1..2";
    opacity->SetValue(1e300);
    // The opacity is limited to what a float can hold, not to 0..1. A double such as 1e300 must be
    // cut before it is converted, because C++ leaves the conversion of a value outside the float
    // range undefined.
    EXPECT_EQ(opacity->GetValue(), static_cast<double>(std::numeric_limits<float>::max()));

    // Nested in the surface: a child of the surface, not of the root.
    ASSERT_TRUE(rig.Start("XY_CURVES_3D", Attributes({{"id", "c"}, {"positions_count", "16"}})));
    auto* count = rig.Find<Velto::DataModel::ICaptureParam>("c.positions_count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 16.0);
    EXPECT_EQ(count->GetInfo().GetType(), 1);
    EXPECT_TRUE(rig.End("XY_CURVES_3D"));
    EXPECT_TRUE(rig.End("COLOR_SURFACE_3D"));
    // Two objects were made, but the root has one child: had the curve been attached to the root,
    // this would be 2.
    EXPECT_EQ(rig.SceneSize(), 1u);
    EXPECT_TRUE(rig.End("VIEW_3D"));
}

// A turned surface with its grid and, drawn by script at the scene's origin (the centre of the
// view) above the surface, a yellow marker; a grey box below the view.
const char* const kSkin = R"(<?xml version="1.0"?>
<SKIN background_color="#202830" margin="8" spacing="6">
  <MODEL>
    <FORMULA_SURFACE id="wave" x_variable="u" y_variable="v" formula="(u + v) / 2"
                     x_min="0" x_max="1" y_min="0" y_max="1" z_min="0" z_max="1"/>
    <PARAM id="axis" min="0" max="1" default="0"/>
    <EXPOSED_OBJECTS object_ids="view.vendor;marker.Invalidate;surface.draw_style"/>
  </MODEL>
  <VIEW_3D id="view" width="180" height="130" transform.rx="-35" transform.rz="-25" persistent_viewpoint="true">
    <COLOR_SURFACE_3D id="surface" surface_id="wave" low_color="#0000FF" high_color="#FF0000" x_positions_count="16" y_positions_count="16"
                      x_position="-0.5" y_position="-0.5" z_position="-0.8">
      <GRID_3D x_param_info_id="axis.info" y_param_info_id="axis.info" z_param_info_id="axis.info"/>
    </COLOR_SURFACE_3D>
    <GL_OBJECT_3D id="marker" render_script="glColor3f(1, 1, 0); glBegin(GL_QUADS);
      glVertex3f(-0.08, -0.08, 0); glVertex3f(0.08, -0.08, 0); glVertex3f(0.08, 0.08, 0);
      glVertex3f(-0.08, 0.08, 0); glEnd();"/>
  </VIEW_3D>
  <BOX color="#808080" width="180" height="12"/>
</SKIN>
)";

// The name goes into the file's name, so that the tests of this process do not write over each
// other's skin. The stream is a temporary that closes at the end of its statement, so the file is
// complete before its path is returned.
std::string WriteSkin(const char* name)
{
    const auto path = TessellarTest::ProcessTempPath(std::string("skinui-3d-") + name + ".xml");
    std::ofstream(path) << kSkin;
    return path.string();
}

// Puts the pictures beside the fixtures folder, not in it: with fixtures in /a/fixtures,
// "view.png" becomes /a/view.png.
std::string PicturePath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

struct Skin3DScene
{
    // Makes all that must be there before a skin is opened: the elements, the script engines for
    // GL_OBJECT_3D, and a visible window with the content widget the skin goes into.
    Skin3DScene()
    {
        RegisterTestElements(CSkinUIElementRegistry::GetInstance());
        skin.GetSkinUI().GetSkinModel().SetScriptEngineFactory(&engines);
        window.SetPosition(Velto::Core::C2DPoint(100, 100));
        // The 22 are the frame's title bar, which leaves 200 x 170 for the content. The skin needs
        // 8 + 180 + 8 = 196 by 8 + 130 + 6 + 12 + 8 = 164 and so fits whole.
        window.SetSize(Velto::Core::C2DSize(200, 170 + 22));
        window.SetTitle("3D view");
        // The window comes first, as the content is created inside it.
        window.Create(nullptr);
        content.SetSize(Velto::Core::C2DSize(200, 170));
        content.Create(window);
        window.SetVisible(true);
    }
    // A destructor's body runs before the members go, so the pool is drained while the window and
    // the skin still exist. Draining also releases the pool, so it must not be deleted as well.
    ~Skin3DScene() { pool->drain(); }

    // Draws first, so a change made just before the call is already in the answer. The coordinates
    // are those of the content, counted from its top left, and are not checked against its size:
    // in a picture 200 wide, (4, 4) is entry 804.
    std::uint32_t Pixel(int x, int y)
    {
        TessellarTest::DrawUntilGLViewsDrawn(window.GetHandle());
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        // The mask drops the top eight bits, so colours can be compared as 0xRRGGBB.
        return pixels[y * width + x] & 0xFFFFFF;
    }
    // Returns a copy, because the window's own pixels change with the next drawing.
    CPixels Picture()
    {
        TessellarTest::DrawUntilGLViewsDrawn(window.GetHandle());
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return CopyPixels(pixels, width, height, width);
    }
    // Looks at the 180 x 130 pixels of the view, 23,400 in all, and counts those of exactly the
    // skin's background colour; a pixel blended at the edge of a line does not count. It tells how
    // much of the view the objects leave uncovered.
    int BackgroundPixelsInView()
    {
        int count = 0;
        for (int y = 8; y < 8 + 130; ++y)
            for (int x = 8; x < 8 + 180; ++x)
                count += Pixel(x, y) == 0x202830u ? 1 : 0;
        return count;
    }
    // Leaves warnings out and returns the texts themselves, so that a comparison with an empty
    // list prints what went wrong.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        auto& log = skin.GetLog();
        for (int i = 0; i < log.GetEntryCount(); ++i)
            if (log.GetEntry(i)->GetSeverity() == Velto::Core::kSeverityError)
                errors.emplace_back(log.GetEntry(i)->GetText());
        return errors;
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::AppEngineAngelScript::CASAppScriptEngineFactory engines;
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

// Opens the skin in a headless window and checks it by single pixels whose colours are certain,
// then by the published objects, and last by how the picture changes with the draw style. The
// pictures are written to be looked at and are not compared with stored ones.
TEST(SkinUI3DView, ASkinShowsASurfaceItsGridAndAScriptDrawnObject)
{
    Skin3DScene scene;
    const std::string path = WriteSkin("headless");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    EXPECT_TRUE(scene.skin.IsLoaded());
    // Checked apart from Open's answer, so that an error reported by a skin that opened all the
    // same is not missed.
    EXPECT_EQ(scene.Errors(), std::vector<std::string>{});
    const CPixels picture = scene.Picture();
    EXPECT_TRUE(WritePng(picture, PicturePath("skinui-3d-view.png")));

    // The view (180 x 130 at the margin) over the skin's background; the marker lies on the
    // camera's axis, at the view's centre; the box below the view.
    EXPECT_EQ(scene.Pixel(8 + 90, 8 + 65), 0xFFFF00u);
    // Inside the margin of 8, where no element lies.
    EXPECT_EQ(scene.Pixel(4, 4), 0x202830u);
    // The height is the margin of 8, the view's 130, the spacing of 6 and half of the box's 12:
    // 150, the middle of the grey box.
    EXPECT_EQ(scene.Pixel(20, 8 + 130 + 6 + 6), 0x808080u);

    Velto::AppEngine::ISkinModel& model = scene.skin.GetSkinUI().GetSkinModel();
    auto* vendor = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureString>(model.GetObjects(),
                                                                                           "view.vendor", false);
    ASSERT_NE(vendor, nullptr);
    EXPECT_STRNE(vendor->GetValue(), "") << "read when the view's context was made";
    // The rotation is not among the skin's exposed objects; it is found here because of
    // persistent_viewpoint="true".
    EXPECT_NE(model.GetPersistentObjects().FindObject("view.transform.rx"), nullptr);
    auto* invalidate = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstAction>(model.GetObjects(),
                                                                                        "marker.Invalidate", false);
    ASSERT_NE(invalidate, nullptr);
    // Shows that the action is published and can be called from outside the script; its effect is
    // not checked.
    invalidate->Execute();

    // The published draw style turns the surface into outlines; the marker stays filled.
    auto* style = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(model.GetObjects(),
                                                                                    "surface.draw_style", false);
    ASSERT_NE(style, nullptr);
    // Taken while the surface is still filled, as the measure for the outlines. It cannot be taken
    // later, since it is counted from the window as it is then drawn.
    const int solidHoles = scene.BackgroundPixelsInView();
    style->SetValue(1.0);
    EXPECT_EQ(scene.Pixel(8 + 90, 8 + 65), 0xFFFF00u);
    // The 200 pixels on top keep a few changed edge pixels from passing as outlines.
    EXPECT_GT(scene.BackgroundPixelsInView(), solidHoles + 200) << "the background shows between the lines";
    EXPECT_TRUE(WritePng(scene.Picture(), PicturePath("skinui-3d-view-wireframe.png")));

    // Unloading releases the script before the model deletes it: nothing is left to draw.
    scene.skin.Unload();
}

// Adds nothing to the fixture with its virtual X display; it gives the tests that need a screen a
// suite of their own, apart from the headless ones.
class Skin3DOnDisplay : public CXvfbFixture
{
};

// Repeats the check of the marker and the background on the X screen itself, where the headless
// test reads the window's own pixels.
TEST_F(Skin3DOnDisplay, TheViewShowsOnScreen)
{
    {
        Skin3DScene scene;
        const std::string path = WriteSkin("x11");
        ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
        // Has the view drawn once before the screen is polled for it; how soon the result appears
        // on the display is not known, hence the wait for the marker that follows.
        TessellarTest::DrawUntilGLViewsDrawn(scene.window.GetHandle());
        // Content (x, y) is screen (100 + x, 122 + y) below the frame's title bar.
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 8 + 90, 122 + 8 + 65) == 0xFFFF00u; })) << "marker on screen";
        // Needs no wait of its own, as the marker has already arrived. The point is (104, 126) on
        // the screen, inside the skin's margin.
        EXPECT_EQ(ScreenPixel(100 + 4, 122 + 4), 0x202830u);
        SaveScreenshot(PicturePath("skinui-3d-view-x11.png").c_str());
    }
}

} // namespace SkinUI3DTests
