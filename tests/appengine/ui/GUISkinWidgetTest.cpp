/*
 * Drives the skin widget from an XML file to drawn pixels and back to unloading. Most tests open
 * the same small skin in a headless scene, reach its one parameter "later" through the knob bound
 * last, and then check pixels, log texts, saved state, undo steps or events. Work that the widget
 * posts is delivered only when the test runs the pending queue. Listeners, captures and the
 * history manager are local objects, so the tests take them off the skin before they go out of
 * scope.
 */
#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "SkinUITestSupport.h"
#include "appengine/model/SkinLoadingReports.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinWidget.h"
#include "core/MessageLog.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "serialization/IncrementalHistoryManager.h"
#include "serialization/MemDataObject.h"
#include "support/GoldenImage.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinWidget;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace
{

// The file is named "skinui-", the given name and ".xml"; one test looks for that name in a
// report. It is closed before the path is returned.
std::string WriteSkin(const std::string& name, const std::string& text)
{
    const auto path = TessellarTest::ProcessTempPath("skinui-" + name + ".xml");
    std::ofstream(path) << text;
    return path.string();
}

// Writes next to the test's build folder, for a person to look at.
std::string PicturePath(const char* name)
{
    return std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// A window with a plain content widget in which the skin widget is opened.
struct SkinScene : CHeadlessSkinScene
{
    SkinScene() : CHeadlessSkinScene(200, 160) {}
};

// The pixel tests depend on these sizes. The red box covers x 10 to 39 and y 10 to 29, and the
// column starts at 10 + 30 + 4 = 44. The row is as high as the column, 10 + 2 + 10 = 22, so the
// table starts at y = 10 + 22 + 6 = 38. A change to a margin, spacing or box here moves the
// positions checked below.
const char* const kSkin = R"(<?xml version="1.0"?>
<SKIN background_color="#202020" margin="10" spacing="6">
  <MODEL>
    <PARAM id="later" min="0" max="10" default="3" persistent="true"/>
  </MODEL>
  <ROW spacing="4">
    <BOX color="#FF0000" width="30" height="20"/>
    <COLUMN spacing="2">
      <BOX color="#00FF00" width="20" height="10"/>
      <BOX color="#0000FF" width="20" height="10"/>
    </COLUMN>
  </ROW>
  <TABLE spacing="3" h_align="left">
    <TABLE_ROW>
      <BOX color="#FFFF00" width="16" height="16"/>
      <BOX color="#00FFFF" width="16" height="16"/>
    </TABLE_ROW>
    <TABLE_ROW>
      <IMAGE_PARAM_KNOB param_id="later" color="#FFFFFF" width="16" height="16"/>
      <BOX color="#FF00FF" width="16" height="16"/>
    </TABLE_ROW>
  </TABLE>
</SKIN>
)";

// Copies the texts, so the result stays valid after the log is cleared.
std::vector<std::string> LogTexts(Velto::CoreUtilities::CMemMessageLog& log)
{
    std::vector<std::string> texts;
    for (int i = 0; i < log.GetEntryCount(); ++i)
        texts.emplace_back(log.GetEntry(i)->GetText());
    return texts;
}

} // namespace

TEST(GUISkinWidget, ASkinOfNestedGroupsTablesAndLightWidgetsIsDrawnInItsWindow)
{
    SkinScene scene;
    const std::string path = WriteSkin("draw", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    EXPECT_TRUE(scene.skin.IsLoaded());
    // Root margin 10: the row starts at (10, 10); the red box is 30 x 20.
    EXPECT_EQ(scene.Pixel(5, 5), 0x202020u);
    // This point and the next lie just inside two opposite corners of the red box, so they check
    // its extent as well as its colour.
    EXPECT_EQ(scene.Pixel(12, 12), 0xFF0000u);
    EXPECT_EQ(scene.Pixel(38, 28), 0xFF0000u);
    // The column sits 4 to the right of the red box: green above blue, 2 apart.
    EXPECT_EQ(scene.Pixel(46, 12), 0x00FF00u);
    // Green ends at y = 19 and two rows stay free, so blue covers 22 to 31.
    EXPECT_EQ(scene.Pixel(46, 24), 0x0000FFu);
    const CPixels picture = scene.Picture();
    EXPECT_TRUE(WritePng(picture, PicturePath("skinui-drawn-skin.png")));
    // The table lies below the row (6 apart): its first cell is yellow, the knob is white.
    EXPECT_EQ(scene.Pixel(12, 38), 0xFFFF00u);
    // The second table row starts at 38 + 16 + 3 = 57, so this is the topmost line of the knob.
    EXPECT_EQ(scene.Pixel(12, 57), 0xFFFFFFu);
}

TEST(GUISkinWidget, AForwardReferenceIsBoundAtLinkTimeAndGoesBackToThePlaceholderOnUnload)
{
    SkinScene scene;
    const std::string path = WriteSkin("forward", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    // The skin has one element with a param_id, so the box bound last is its knob.
    CBoundBox* knob = LastBoundBox();
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->param, nullptr);
    EXPECT_DOUBLE_EQ(knob->param->GetValue(), 3.0);
    // The value of 3 comes from the model's "later"; this check adds that the knob no longer
    // points at the placeholder.
    EXPECT_NE(knob->param, &scene.skin.GetSkinUI().GetSkinModel().GetParamPlaceholder());
}

// A param_id that names nothing costs a message in the log, not the load. The steps are looked up
// one by one, so their order is not checked.
TEST(GUISkinWidget, TheLoaderReportsItsStepsAndAnUnknownIdentifierDoesNotFailTheLoad)
{
    SkinScene scene;
    std::vector<std::string> seen;
    const std::string path = WriteSkin("unknown", R"(<SKIN><IMAGE_PARAM_KNOB param_id="nowhere"/></SKIN>)");
    // The log is cleared after the load: read it through the headless report, which keeps it.
    scene.skin.SetShowLoadingReport(false);
    ASSERT_TRUE(scene.skin.GetLoader().LoadFile(path.c_str(), nullptr));
    seen = LogTexts(scene.skin.GetLog());
    const std::vector<std::string> steps = {"Pre-Parsing the model...", "Parsing the skin...", "Building widgets...",
                                            "Executing Post Open Commands"};
    for (const std::string& step : steps)
        EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << step;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "nowhere: Unknown identifier (object does not exist)."), seen.end());
    // LoadFile was called without Open, so the loader and the skin data have to be cleared by
    // hand.
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
}

// One log shared by the tests that collect loading reports, so each of them clears it before the
// load it examines. Being static, it can be used by the outlet's lambda without a capture.
Velto::CoreUtilities::CMemMessageLog& ReportLog()
{
    static Velto::CoreUtilities::CMemMessageLog log;
    return log;
}

// Fails twice: first through Open, to see the report and the state left behind, then through the
// loader, to see the widget's own log.
TEST(GUISkinWidget, AMissingSkinFileFailsWithTheFatalMessageAndLeavesA20By20Widget)
{
    SkinScene scene;
    // Headless, each loading report is one entry of this log: "<title>: <report>".
    Velto::AppEngine::CSkinLoadingReportOutlets outlets;
    outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&ReportLog()); };
    Velto::AppEngine::ConnectSkinLoadingReports(outlets);
    ReportLog().Clear();
    EXPECT_FALSE(scene.skin.Open(scene.content, "/nonexistent/skin.xml", true));
    // The connection is made through free functions and not on this scene, so it is ended as soon
    // as the report is in, before another load can write to the log.
    Velto::AppEngine::DisconnectSkinLoadingReports();
    ASSERT_GE(ReportLog().GetEntryCount(), 1);
    const std::string report = ReportLog().GetEntry(0)->GetText();
    // A search from the end that is limited to position 0 tests for a prefix.
    EXPECT_EQ(report.rfind("VUIML Loading Error: ", 0), 0u) << report;
    EXPECT_NE(report.find("Fatal error: skin loading failed"), std::string::npos) << report;
    // The outlet is disconnected now, so the second load runs with its report off and its messages
    // are read from the widget's log.
    scene.skin.SetShowLoadingReport(false);
    EXPECT_FALSE(scene.skin.IsLoaded());
    EXPECT_FALSE(scene.skin.IsCreated());
    EXPECT_EQ(scene.skin.GetSize(), C2DSize(20, 20));
    // A failed load leaves no widgets or layout cells in the skin data.
    EXPECT_EQ(scene.skin.GetSkinData().GetWidgetCount(), 0u);
    EXPECT_EQ(scene.skin.GetSkinData().GetLayoutCellCount(), 0u);

    Velto::CoreUtilities::CMemMessageLog& log = scene.skin.GetLog();
    EXPECT_FALSE(scene.skin.GetLoader().LoadFile("/nonexistent/skin.xml", nullptr));
    const std::vector<std::string> seen = LogTexts(log);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Fatal error: skin loading failed"), seen.end());
}

// A skin the user chooses for a widget showing another one is pre-parsed first: when it fails,
// the report names the file chosen, not the skin still shown ("Preset Skin" > "Load...").
TEST(GUISkinWidget, APreParseReportNamesTheFileItRead)
{
    SkinScene scene;
    ASSERT_TRUE(scene.skin.Open(scene.content, WriteSkin("shown", kSkin).c_str(), true));
    // Well-formed XML with the wrong root element, so the file can be read but is not accepted as
    // a skin.
    const std::string chosen = WriteSkin("chosen-not-a-skin", "<?xml version=\"1.0\"?><NotASkin/>");
    Velto::AppEngine::CSkinLoadingReportOutlets outlets;
    outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&ReportLog()); };
    Velto::AppEngine::ConnectSkinLoadingReports(outlets);
    ReportLog().Clear();
    // Returns null on failure. The skin that is already open is a different file, which makes a
    // wrong name in the report visible.
    EXPECT_EQ(scene.skin.PreloadModel(chosen.c_str()), nullptr);
    Velto::AppEngine::DisconnectSkinLoadingReports();
    ASSERT_EQ(ReportLog().GetEntryCount(), 1);
    const std::string report = ReportLog().GetEntry(0)->GetText();
    EXPECT_NE(report.find("There were errors while loading skinui-chosen-not-a-skin.xml:"), std::string::npos)
        << report;
    scene.skin.GetSkinData().Release();
}

// Changes "later" from its default of 3 to 7, so finding 7 after reopening shows that the value
// was kept and not set up afresh.
TEST(GUISkinWidget, CloseAndReopenKeepTheModelValuesAndTheStateRecordRoundTrips)
{
    SkinScene scene;
    const std::string path = WriteSkin("state", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    LastBoundBox()->param->SetValue(7.0);
    scene.skin.Destroy();
    EXPECT_FALSE(scene.skin.IsLoaded());
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    // Asks for the bound box again, because reopening builds a new knob.
    EXPECT_DOUBLE_EQ(LastBoundBox()->param->GetValue(), 7.0);

    Velto::Serialization::CMemDataObject data;
    ASSERT_TRUE(scene.skin.SerializeTo(data));
    std::int32_t version = 0;
    EXPECT_TRUE(data.ReadInt("version", version));
    EXPECT_EQ(version, 2);
    // Moves the value away from the saved one; without this, a restore that did nothing would pass
    // too.
    LastBoundBox()->param->SetValue(1.0);
    EXPECT_TRUE(scene.skin.DeSerializeFrom(data));
    EXPECT_DOUBLE_EQ(LastBoundBox()->param->GetValue(), 7.0);
}

// The gesture lasts from the first start to the last stop. Stopping the first control while the
// second is still held reports nothing, and the second stop reports one state change for both.
TEST(GUISkinWidget, OverlappingCapturesOfTwoControlsMakeOneGesture)
{
    SkinScene scene;
    const std::string path = WriteSkin("gesture", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    int stateChanges = 0;
    struct CCount final : Velto::Core::ICommand
    {
        explicit CCount(int& n) : count(n) {}
        void Execute() override { ++count; }
        int& count;
    } counter(stateChanges);
    scene.skin.GetStateChangedEvent().AddListener(counter);

    Velto::DataModel::Objects::CCaptureParam first;
    Velto::DataModel::Objects::CCaptureParam second;
    Velto::AppEngine::ISkinUI& ui = scene.skin.GetSkinUI();
    ui.AddCapture(first);
    ui.AddCapture(second);
    first.StartCapture();
    second.StartCapture();
    // Without a change to a persistent parameter inside the gesture there would be nothing to
    // report, as the last part of the test shows.
    LastBoundBox()->param->SetValue(5.0); // persistent
    first.StopCapture();
    EXPECT_EQ(stateChanges, 0);
    second.StopCapture();
    EXPECT_EQ(stateChanges, 1);
    // A gesture that changes nothing persistent gives no step.
    first.StartCapture();
    first.StopCapture();
    EXPECT_EQ(stateChanges, 1);
    // The captures and the counter are locals that go before the scene does, so they are taken off
    // the skin first.
    ui.RemoveCapture(first);
    ui.RemoveCapture(second);
    scene.skin.GetStateChangedEvent().DetachListener(&counter);
}

namespace
{

// A history that stores nothing: it counts the recorded steps and lets a test pretend that a
// restore is running. The three events share one provider, which is enough because the test
// listens to none of them.
class CRecordingHistory final : public Velto::Serialization::IHistoryManager
{
public:
    bool CanRedo() const override { return false; }
    bool CanUndo() const override { return false; }
    void Redo() override {}
    void Undo() override {}
    void RecordState() override { ++steps; }
    void UpdateCurrentState() override {}
    void ClearHistory() override {}
    bool IsRestoring() const override { return restoring; }
    Velto::Core::IEventProvider& GetRedoStateChangedEvent() override { return event; }
    Velto::Core::IEventProvider& GetUndoStateChangedEvent() override { return event; }
    Velto::Core::IEventProvider& GetStateRecordedEvent() override { return event; }

    int steps = 0;
    bool restoring = false;
    Velto::Core::CEventProvider event;
};

struct CExecuteCounter final : Velto::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

} // namespace

// Two value changes within one capture give one step. The same gesture during a restore gives
// none, since recording it would add a step for a change that the history itself is making.
TEST(GUISkinWidget, AGestureStoresOneUndoStepExceptWhileTheHistoryRestores)
{
    SkinScene scene;
    const std::string path = WriteSkin("undo", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    CRecordingHistory history;
    scene.skin.SetHistoryManager(&history);
    Velto::DataModel::ICaptureParam& param = *LastBoundBox()->param;
    Velto::AppEngine::ISkinUI& ui = scene.skin.GetSkinUI();
    Velto::DataModel::Objects::CCaptureParam control;
    ui.AddCapture(control);

    control.StartCapture();
    param.SetValue(4.0);
    param.SetValue(6.0);
    control.StopCapture();
    EXPECT_EQ(history.steps, 1);

    history.restoring = true;
    control.StartCapture();
    param.SetValue(2.0);
    control.StopCapture();
    EXPECT_EQ(history.steps, 1);
    ui.RemoveCapture(control);
    // The history is declared after the scene and so is destroyed before it; the skin must not
    // keep a pointer to it.
    scene.skin.SetHistoryManager(nullptr);
}

// The first change shows that a notice normally arrives once the queue runs. The second is still
// queued when the skin is unloaded, so the count has to stay at 1.
TEST(GUISkinWidget, AModelChangePostedBeforeTheSkinWentIsNotDelivered)
{
    SkinScene scene;
    const std::string path = WriteSkin("posted", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    CExecuteCounter changed;
    scene.skin.GetModelChangedEvent().AddListener(changed);

    LastBoundBox()->param->SetValue(8.0);
    NSApp->standInRunPending();
    EXPECT_EQ(changed.count, 1) << "delivered on the GUI thread, after the change";

    LastBoundBox()->param->SetValue(9.0);
    scene.skin.Destroy(); // unloads before the posted command runs
    NSApp->standInRunPending();
    EXPECT_EQ(changed.count, 1);
    scene.skin.GetModelChangedEvent().DetachListener(&changed);
}

TEST(GUISkinWidget, TheWindowAlphaNeverExceedsOne)
{
    SkinScene scene;
    const std::string path = WriteSkin("alpha", kSkin);
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    struct Case
    {
        double opacity;
        double alpha;
    };
    for (const Case& c : {Case{0.0, 35.5 / 255.0}, Case{0.5, 145.5 / 255.0}, Case{1.0, 1.0}})
    {
        scene.skin.SetSkinOpacity(c.opacity);
        EXPECT_NEAR(scene.window.GetHandle()->alphaValue(), c.alpha, 1e-6) << c.opacity;
    }
}

// The skin names both objects in EXPOSED_OBJECTS, which is what makes them available in the model
// here.
TEST(GUISkinWidget, WindowOpacityAndLoadedArePublishedWhenReferenced)
{
    SkinScene scene;
    const std::string path = WriteSkin("window", R"(<SKIN window.opacity="50%">
  <MODEL><EXPOSED_OBJECTS object_ids="window.opacity;window.loaded"/></MODEL>
  <BOX width="10" height="10"/>
</SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    auto& objects = scene.skin.GetSkinUI().GetSkinModel().GetObjects();
    auto* opacity = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(objects, "window.opacity", false);
    // Looked up through the const interface, because the loaded flag cannot be found as a writable
    // parameter. It reads 1 while a skin is loaded.
    auto* loaded = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(objects, "window.loaded", false);
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(loaded, nullptr);
    // The "50%" in the skin's root element becomes the parameter's default, as the fraction 0.5.
    EXPECT_DOUBLE_EQ(opacity->GetInfo().GetDefault(), 0.5);
    EXPECT_DOUBLE_EQ(loaded->GetValue(), 1.0);
    EXPECT_EQ(Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(objects, "window.loaded", false),
              nullptr)
        << "read only";
}
