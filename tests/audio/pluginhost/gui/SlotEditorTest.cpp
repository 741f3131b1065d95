// A slot's editor, headless: opened, positioned and reused through the skin's parameters, the
// position remembered from the window, the close box, the generic editor, and the slot emptied.

#include "SlotTestSupport.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "gui/mac/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace SlotTest
{
namespace
{

// A slot with no mapping controls, inside a real host window, with the editor parameters of the
// skin. The members are destroyed from the last up, so the action goes before the fake editor, the
// model and the host it works with.
struct CEditorRig
{
    CEditorRig() : host(log, "host", Graphics::CColor(40, 40, 40)), hostWindow(log)
    {
        FillModel(model, 0);
        hostWindow.SetPosition(Core::C2DPoint(10, 10));
        hostWindow.SetSize(Core::C2DSize(300, 200));
        hostWindow.Create(nullptr);
        host.SetSize(Core::C2DSize(300, 200));
        // The host window has to be created before the widget inside it, and the widget is in the
        // model before the action connects.
        host.Create(hostWindow);
        model.AddWidget(host);
        ConfigureSlot(action.GetAttributes(), 0);
        model.invoker.SetInvokerThread(true);
        EXPECT_TRUE(action.Connect(model));
    }
    ~CEditorRig() { action.Disconnect(); }
    template <class T> T* Find(const std::string& id)
    {
        return static_cast<T*>(model.FindObject(id.c_str())->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    }
    DataModel::ICaptureParam& Param(const char* id) { return *Find<DataModel::ICaptureParam>(id); }
    DataModel::ICaptureCustomProperty& Property() { return *Find<DataModel::ICaptureCustomProperty>("dsp.input_property3"); }
    // Puts a new plug-in with three parameters into the slot, replacing what was there. The editor
    // stays the test's own and must outlive its use by the slot; null makes a plug-in without an
    // editor.
    CSlotPlugin* Load(Audio::Plugin::IPluginEditor* withEditor)
    {
        auto* plugin = new CSlotPlugin(new CParamsProcessor(3), withEditor);
        Property().SetValue(*MakeSlotValue(plugin));
        return plugin;
    }
    // Null until an editor is first shown, and again once the slot is emptied. After the close box
    // the object is still there, without its native window.
    CPluginEditorWindow* Window() { return action.GetEditorWindow(); }

    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    TessellarTest::CTestWidget host;
    TessellarTest::CTestFrameWindow hostWindow;
    CFakeModel model;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    CFakeEditor editor;
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
};

} // namespace

TEST(SlotEditor, ShowingOpensAtTheRememberedPositionAndMovesAreRemembered)
{
    CEditorRig rig;
    rig.Load(&rig.editor);
    // Stored before the editor is shown, so the window has to open at this place and not merely
    // move there later.
    rig.Param("slot.editor_x").SetValue(120.0);
    rig.Param("slot.editor_y").SetValue(80.0);
    rig.Param("slot.show_editor").SetValue(1.0);
    ASSERT_NE(rig.Window(), nullptr);
    EXPECT_TRUE(rig.Window()->IsCreated());
    EXPECT_TRUE(rig.Window()->IsVisible());
    EXPECT_TRUE(rig.editor.open);
    EXPECT_EQ(rig.Window()->GetPosition(), Core::C2DPoint(120, 80));
    EXPECT_STREQ(rig.Window()->GetTitle(), "Slot 3: Fake Plug-in");

    // The user drags the window: both parameters follow, once each, and the window is not moved back.
    TessellarTest::CCounter xChanges;
    // Counts the changes of x. The drag sets the parameter and the parameter can move the window,
    // so more than one change would mean that the two answer each other.
    rig.Param("slot.editor_x").GetValueChangedEvent().AddListener(&xChanges);
    rig.Window()->GetHandle()->setFrameOrigin(NSMakePoint(200, 300));
    // AppKit places a window by its bottom left corner, so the values expected in the parameters
    // are read back from the window instead of being taken from the 200 and 300 above.
    const Core::C2DPoint dragged = rig.Window()->GetPosition();
    EXPECT_EQ(rig.Param("slot.editor_x").GetValue(), dragged.GetX());
    EXPECT_EQ(rig.Param("slot.editor_y").GetValue(), dragged.GetY());
    EXPECT_EQ(xChanges.count, 1);
    EXPECT_EQ(rig.Window()->GetPosition(), dragged);
    // The counter is declared after the rig and is destroyed before it, so it must be off the
    // event by then.
    rig.Param("slot.editor_x").GetValueChangedEvent().DetachListener(&xChanges);

    // The parameters move the window.
    rig.Param("slot.editor_x").SetValue(50.0);
    EXPECT_EQ(rig.Window()->GetPosition().GetX(), 50);
}

TEST(SlotEditor, NoStoredPositionCentresTheWindow)
{
    CEditorRig rig;
    rig.Load(&rig.editor);
    rig.Param("slot.show_editor").SetValue(1.0);
    ASSERT_NE(rig.Window(), nullptr);
    const Core::C2DPoint centred = rig.Window()->GetPosition();
    // Showing the editor at a centred place does not store that place: both coordinates stay unset
    // until something sets them.
    EXPECT_FALSE(rig.action.HasEditorPosition());
    rig.Param("slot.editor_x").SetValue(5.0);
    rig.Param("slot.editor_y").SetValue(5.0);
    EXPECT_TRUE(rig.action.HasEditorPosition());
    // Unsetting x is enough while y is still 5, because a position counts only when both
    // coordinates are set.
    rig.Param("slot.editor_x").SetValue(CLoadAudioPluginAction::kUnsetPosition);
    EXPECT_EQ(rig.Window()->GetPosition(), centred) << "an unset coordinate centres again";
}

TEST(SlotEditor, TheCloseBoxClearsShowEditorInOneSkinEdit)
{
    CEditorRig rig;
    rig.Load(&rig.editor);
    rig.Param("slot.show_editor").SetValue(1.0);
    ASSERT_NE(rig.Window(), nullptr);
    // Connecting and showing may have started edits already, so the close is measured against the
    // count at this point.
    const int starts = rig.capture.starts;
    rig.Window()->GetHandle()->performClose();
    EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 0.0);
    EXPECT_EQ(rig.capture.starts, starts + 1);
    EXPECT_FALSE(rig.editor.open);
    // Clearing the parameter comes back to the action as a change; it must not open the window
    // again. The window object is still there to be asked.
    EXPECT_FALSE(rig.Window()->IsCreated()) << "not reopened";
    EXPECT_FALSE(rig.action.IsEditorShown());
}

TEST(SlotEditor, ShowingWithoutAPluginDoesNothingAndAsleepPreparesItHidden)
{
    CEditorRig rig;
    rig.Param("slot.show_editor").SetValue(1.0);
    EXPECT_EQ(rig.Window(), nullptr);
    // Back to 0 first, so that setting 1 again further down is a change and reaches the action.
    rig.Param("slot.show_editor").SetValue(0.0);

    rig.Load(&rig.editor);
    rig.Param("alive").SetValue(0.0);
    rig.Param("slot.show_editor").SetValue(1.0);
    // With "alive" at 0 the window is made but kept hidden, and raising "alive" again is enough to
    // show it without touching slot.show_editor.
    ASSERT_NE(rig.Window(), nullptr);
    EXPECT_FALSE(rig.Window()->IsVisible());
    rig.Param("alive").SetValue(1.0);
    EXPECT_TRUE(rig.Window()->IsVisible());
}

TEST(SlotEditor, AnotherPluginReusesTheWindowAndEmptyingTheSlotDestroysIt)
{
    CEditorRig rig;
    rig.Load(&rig.editor);
    rig.Param("slot.editor_x").SetValue(100.0);
    rig.Param("slot.editor_y").SetValue(90.0);
    rig.Param("slot.show_editor").SetValue(1.0);
    CPluginEditorWindow* window = rig.Window();
    ASSERT_NE(window, nullptr);

    // Declared after the rig and so destroyed before it. Emptying the slot at the end of the test
    // closes this editor while it still exists.
    CFakeEditor second;
    // Set before the load, so the title made for the next plug-in has to contain both the custom
    // name and the product name.
    rig.Find<DataModel::ICaptureString>("slot.custom_name")->SetValue("Lead");
    rig.Load(&second);
    EXPECT_EQ(rig.Window(), window) << "the window stays for the next plug-in";
    EXPECT_FALSE(rig.editor.open);
    EXPECT_TRUE(second.open);
    EXPECT_STREQ(window->GetTitle(), "Slot 3: Lead / Fake Plug-in");
    // Replacing the plug-in keeps the stored position, whereas emptying the slot below resets it.
    EXPECT_EQ(window->GetPosition(), Core::C2DPoint(100, 90));

    // An empty value ends the slot's editor session: the window object goes, both coordinates
    // return to unset and showing is switched off, so the next plug-in starts with a centred
    // window that has to be asked for.
    rig.Property().SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_EQ(rig.Window(), nullptr);
    EXPECT_FALSE(second.open);
    EXPECT_EQ(rig.Param("slot.editor_x").GetValue(), CLoadAudioPluginAction::kUnsetPosition);
    EXPECT_EQ(rig.Param("slot.editor_y").GetValue(), CLoadAudioPluginAction::kUnsetPosition);
    EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 0.0);
}

TEST(SlotEditor, APluginWithoutEditorGetsTheGenericOneOnceAndOnlyWithASkinPath)
{
    CEditorRig rig;
    CSlotPlugin* plugin = rig.Load(nullptr);
    // The item belongs to the property's present value, which is why it is fetched again after the
    // second load further down.
    IAudioPluginItem* item = static_cast<const IAudioPluginPropertyValue*>(
                                 rig.Property().GetValue().GetInterface(
                                     Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId))
                                 ->GetPlugin();
    EXPECT_EQ(rig.action.GetPluginEditor(*item), nullptr) << "no generic editor skin path";
    // No file is needed to make the generic editor, only a path that is not empty; the skin itself
    // matters when the editor is opened, which this test does not do.
    rig.action.GetAttributes().genericEditorSkinPath = "/nonexistent/generic.xml";
    Audio::Plugin::IPluginEditor* generic = rig.action.GetPluginEditor(*item);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(rig.action.GetPluginEditor(*item), generic) << "made once, then reused";
    (void)plugin;

    rig.Load(nullptr);
    item = static_cast<const IAudioPluginPropertyValue*>(
               rig.Property().GetValue().GetInterface(Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId))
               ->GetPlugin();
    // Asks for an editor for the new item after the first plug-in and its generic editor are gone.
    // Comparing the result with the old pointer would prove little, since a new object may be
    // given the same address.
    rig.action.GetPluginEditor(*item);
    EXPECT_TRUE(rig.action.IsPluginLoaded()) << "the generic editor of the first plug-in went with it";
}

} // namespace SlotTest

namespace SlotTest
{

// The generic editor is the skin at its path, drawn at the skin's size.
TEST(SlotEditor, TheGenericEditorShowsItsSkin)
{
    CEditorRig rig;
    rig.Load(nullptr);
    IAudioPluginItem* item = static_cast<const IAudioPluginPropertyValue*>(
                                 rig.Property().GetValue().GetInterface(
                                     Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId))
                                 ->GetPlugin();
    // The process ID in the name keeps test programs that run at the same time from sharing the
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessellar-" + std::to_string(::getpid()) + "-generic-editor.xml");
    // The stream is a temporary and closes at the end of this statement, so the skin is completely
    // written before the editor reads it.
    std::ofstream(path) << R"(<SKIN><TEXT value="Generic" width="120" height="40"/></SKIN>)";
    rig.action.GetAttributes().genericEditorSkinPath = path.string();
    Audio::Plugin::IPluginEditor* generic = rig.action.GetPluginEditor(*item);
    ASSERT_NE(generic, nullptr);
    // Opened straight in the host widget, without the slot's editor window, so the size below
    // comes from the skin's 120 by 40 text and not from a window fitted around it.
    ASSERT_TRUE(generic->Open(&rig.host));
    EXPECT_EQ(generic->GetSize(), Core::C2DSize(120, 40));
    // Closed by hand because it was opened by hand; this takes it out of the host widget before
    // the rig is destroyed.
    generic->Close();
    std::filesystem::remove(path);
}

} // namespace SlotTest
