// The slot menu, headless: what it offers for an empty, a missing and a loaded slot, and the small
// commands it runs itself (editor, bypass, undo tracking).

#include "SlotTestSupport.h"
#include "audio/auhost/AUPluginPropertyValue.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "fixtures/vst3_plugins/VST3FixtureProbe.h"
#include "core/Clipboard.h"
#include "serialization/ObjectClipboard.h"
#include "serialization/Preset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace SlotTest
{
namespace
{

using Lines = CScriptedUser::MenuLines;

// These three items stand together in the same order in the menu of an empty, a missing, a kept
// and a loaded slot, so the cases below share them.
const Lines kLoads = {"Load VST...", "Load VST3...", "Load AU..."};

// The menus are compared line by line, so the order of the parts is the order expected on screen.
Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// References whose plug-in is not on this machine.
std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> MissingVST()
{
    // The path does not exist, so the value keeps its reference but has no plug-in, which is what
    // the menu treats as missing.
    auto value = std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>();
    value->LoadPlugin("/nonexistent/Gone.vst", 0x54667845);
    return value;
}
std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> MissingVST3()
{
    auto value = std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>();
    value->LoadPlugin("/nonexistent/Gone.vst3", Steinberg::FUID(1, 2, 3, 4));
    return value;
}
std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> MissingAU()
{
    auto value = std::make_unique<Audio::AUHost::CAUPluginPropertyValue>();
    // A component is opened by its codes and a name, not by a path. In the menu test the missing
    // Audio Unit is the one missing kind without "Relocate...".
    value->OpenComponent(0x61756678, 0x6e6f7065, 0x5473466b, "Ghost");
    return value;
}

// Puts a bare plug-in reference on the system clipboard, with no parameter map beside it. That
// enables "Paste" and leaves "Paste with Map" off. The clipboard outlives the test's rig, so
// whoever calls this has to clear it afterwards.
void PutReferenceOnClipboard()
{
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    clipboard.Clear();
    clipboard.CopyTyped(*MissingVST(), "{1CB9A905-C305-400d-8779-1D74B17255AB}", "");
}

} // namespace

// Each case brings a fresh slot into one state and compares the whole menu, so an item that is
// extra, absent, out of order or wrongly marked fails the case.
TEST(SlotMenu, OffersWhatTheSlotsStateAllows)
{
    struct Case
    {
        const char* name;
        // When false, the mapping property's id is cleared before connecting, and "Paste with Map"
        // is then left out of the menu altogether instead of being shown as off.
        bool mappingBound;
        // Runs after the slot is connected, so the slot has to follow the change and not merely
        // read it at the start.
        std::function<void(CMenuSlotRig&)> arrange;
        Lines expected;
    };
    // The plug-in has two parameters and no editor or presets of its own. The menu still offers
    // "Show Editor", while the presets submenu is off.
    const auto loadFake = [](CMenuSlotRig& rig)
    { rig.Property().SetValue(*MakeSlotValue(new CSlotPlugin(new CParamsProcessor(2), nullptr))); };
    const std::vector<Case> cases = {
        {"empty", true, [](CMenuSlotRig&) {},
         Join({kLoads, {"Paste (off)", "Paste with Map (off)", "-", "Track Undo *"}})},
        {"empty without a mapping property", false, [](CMenuSlotRig&) {},
         Join({kLoads, {"Paste (off)", "-", "Track Undo *"}})},
        {"empty with a reference on the clipboard", true, [](CMenuSlotRig&) { PutReferenceOnClipboard(); },
         Join({kLoads, {"Paste", "Paste with Map (off)", "-", "Track Undo *"}})},
        {"missing VST 2", true, [](CMenuSlotRig& rig) { rig.Property().SetValue(*MissingVST()); },
         Join({{"More Info", "Relocate...", "Bypass (off)", "-"},
               kLoads,
               {"Paste (off)", "Paste with Map (off)", "No Plug-in", "-", "Track Undo *"}})},
        {"missing VST 3", true, [](CMenuSlotRig& rig) { rig.Property().SetValue(*MissingVST3()); },
         Join({{"More Info", "Relocate...", "Bypass (off)", "-"},
               kLoads,
               {"Paste (off)", "Paste with Map (off)", "No Plug-in", "-", "Track Undo *"}})},
        {"missing Audio Unit", true, [](CMenuSlotRig& rig) { rig.Property().SetValue(*MissingAU()); },
         Join({{"More Info", "Bypass (off)", "-"},
               kLoads,
               {"Paste (off)", "Paste with Map (off)", "No Plug-in", "-", "Track Undo *"}})},
        // A kept record can be let go of, or loaded over.
        {"a record kept as it stands", true, [](CMenuSlotRig& rig) { rig.Property().SetValue(*MakeKeptRecord("no kind")); },
         Join({kLoads, {"Paste (off)", "Paste with Map (off)", "No Plug-in", "-", "Track Undo *"}})},
        {"loaded", false, loadFake,
         Join({{"Show Editor", "Bypass", ">Presets (off)", "Cut", "Copy", "Center Editor", "-"},
               kLoads,
               {"Paste (off)", "No Plug-in", "-", "Audio I/O...", "-", "Rename...", "Track Undo *"}})},
        {"loaded, bypassed, editor shown, undo not tracked", false,
         [&](CMenuSlotRig& rig)
         {
             loadFake(rig);
             // Bypass and editor are set through the model's parameters here, not through the
             // menu, and the menu has to show them all the same.
             rig.Param("slot.bypass").SetValue(1.0);
             rig.Param("slot.show_editor").SetValue(1.0);
             // FillModel starts undo tracking at 1, so a single toggle turns it off and "Track
             // Undo" loses its mark.
             rig.action.ToggleTrackUndo();
             PutReferenceOnClipboard();
         },
         Join({{"Hide Editor", "Bypass *", ">Presets (off)", "Cut", "Copy", "Center Editor", "-"},
               kLoads,
               {"Paste", "No Plug-in", "-", "Audio I/O...", "-", "Rename...", "Track Undo"}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a reference left by an earlier case would enable "Paste" in the next one.
        System::GetSystemClipboard().Clear();
        // The rig is built unconnected because the attributes have to be changed before Connect.
        CMenuSlotRig rig(0, false);
        if (!c.mappingBound)
            rig.action.GetAttributes().paramMappingPropertyId.clear();
        rig.Connect();
        c.arrange(rig);
        // An empty choice dismisses the menu, so the lines are read without running a command.
        EXPECT_EQ(rig.Choose({}), c.expected);
    }
    // The last case leaves a reference on the clipboard, which later tests must not find.
    System::GetSystemClipboard().Clear();
}

TEST(SlotMenu, RenameNeedsBothNameStringsAndNothingShowsWithoutTheRequiredObjects)
{
    {
        CMenuSlotRig rig(0, false);
        // The custom name's id stays set, so one absent string out of the two is enough to drop
        // "Rename...".
        rig.action.GetAttributes().pluginNameStringId.clear();
        rig.Connect();
        rig.Property().SetValue(*MakeSlotValue(new CSlotPlugin(new CParamsProcessor(1), nullptr)));
        const Lines menu = rig.Choose({});
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "Rename..."), 0);
        // Shows that the menu did open. An empty menu would also have no "Rename...".
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "Audio I/O..."), 1);
    }
    {
        // No sample-rate parameter: no menu at all.
        CMenuSlotRig rig(0, false);
        rig.action.GetAttributes().sampleRateParamId = "dsp.no_such_rate";
        // Connects directly, because the rig's own Connect expects success and would fail the test
        // here.
        rig.action.Connect(rig.model);
        // Choose clears the recorded menu first, so an empty answer means that none was shown.
        EXPECT_TRUE(rig.Choose({}).empty());
    }
}

TEST(SlotMenu, ThePresetsSubmenuListsAndLoadsThePluginsPresets)
{
    struct CPreset : Audio::Plugin::IPreset
    {
        explicit CPreset(const char* text) : name(text) {}
        const char* GetName() const override { return name; }
        // Counts the call and reports success in one expression: the first load makes the count 1,
        // which is greater than 0.
        bool Load() override { return ++loads > 0; }
        const char* name;
        int loads = 0;
    };
    // Holds plain pointers to presets that belong to the plug-in below, so it must not be used
    // after the plug-in is gone.
    class CPresetList : public Containers::IVector<Audio::Plugin::IPreset>
    {
    public:
        int GetCount() const override { return static_cast<int>(items.size()); }
        const Audio::Plugin::IPreset& GetAt(int i) const override
        {
            return *items[static_cast<std::size_t>(i)];
        }
        Audio::Plugin::IPreset& GetAt(int i) override { return *items[static_cast<std::size_t>(i)]; }
        std::vector<Audio::Plugin::IPreset*> items;
    };
    class CPresetPlugin : public CSlotPlugin
    {
    public:
        // The list points at this object's own members, so a copied plug-in would still list the
        // presets of the first one.
        CPresetPlugin() : CSlotPlugin(new CParamsProcessor(1), nullptr) { m_list.items = {&first, &second}; }
        Containers::IVector<Audio::Plugin::IPreset>& GetPresets() override { return m_list; }
        CPreset first{"Warm"};
        CPreset second{"Bright"};

    private:
        CPresetList m_list;
    };
    CMenuSlotRig rig;
    // The pointer is kept to read the load counters after the slot has been given the plug-in.
    auto* plugin = new CPresetPlugin();
    rig.Property().SetValue(*MakeSlotValue(plugin));
    // The path uses plain titles. The ">" that marks a submenu exists in the recorded lines, not
    // in the title that is matched.
    rig.Choose({"Presets", "Bright"});
    EXPECT_EQ(rig.user.submenus["Presets"], (Lines{"Warm", "Bright"}));
    // The preset that was not chosen must stay untouched, which shows that the item's position is
    // carried through to the right preset.
    EXPECT_EQ(plugin->first.loads, 0);
    EXPECT_EQ(plugin->second.loads, 1);
}

TEST(SlotMenu, BypassAndTrackUndoToggleBackAndForth)
{
    CMenuSlotRig rig;
    auto* processor = new CParamsProcessor(1);
    rig.Property().SetValue(*MakeSlotValue(new CSlotPlugin(processor, nullptr)));
    TessellarTest::CCounter bypassCaptures;
    TessellarTest::CCounter undoCaptures;
    rig.Param("slot.bypass").GetCaptureStartedEvent().AddListener(&bypassCaptures);
    rig.Param("slot.track_undo").GetCaptureStartedEvent().AddListener(&undoCaptures);

    // One menu item and the state expected after it. The steps share one slot, so each starts
    // where the one before ended, and undoCaptures is a running total: 0, 0, 1, 2.
    struct Step
    {
        const char* item;
        bool bypassed;
        double bypassParam;
        bool tracking;
        double trackParam;
        int undoCaptures;
    };
    for (const Step& step :
         {Step{"Bypass", true, 1.0, true, 1.0, 0}, Step{"Bypass", false, 0.0, true, 1.0, 0},
          Step{"Track Undo", false, 0.0, false, 0.0, 1}, Step{"Track Undo", false, 0.0, true, 1.0, 2}})
    {
        SCOPED_TRACE(step.item);
        rig.Choose({step.item});
        // The processor and the parameter are checked side by side, since either could change
        // without the other.
        EXPECT_EQ(processor->IsBypassed(), step.bypassed);
        EXPECT_EQ(rig.Param("slot.bypass").GetValue(), step.bypassParam);
        EXPECT_EQ(rig.action.IsTrackingUndo(), step.tracking);
        EXPECT_EQ(rig.Param("slot.track_undo").GetValue(), step.trackParam);
        EXPECT_EQ(undoCaptures.count, step.undoCaptures) << "each toggle is one capture";
    }
    EXPECT_EQ(bypassCaptures.count, 0) << "bypass is written directly";
    // The counters are destroyed before the rig, whose parameters would otherwise hold listeners
    // that no longer exist.
    rig.Param("slot.bypass").GetCaptureStartedEvent().DetachListener(&bypassCaptures);
    rig.Param("slot.track_undo").GetCaptureStartedEvent().DetachListener(&undoCaptures);
}

// A plug-in with a bypass parameter of its own, moved in its editor: the slot's face, status and
// menu follow the plug-in, and the menu's Bypass then acts from where the plug-in stands.
TEST(SlotMenu, BypassFollowsThePluginsOwnBypassControl)
{
    CMenuSlotRig rig;
    Audio::VST3Host::CVST3PluginPropertyValue value;
    value.LoadPlugin((std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/VST3FixtureSingle.vst3").c_str(),
                     Steinberg::FUID(VST3_FIXTURE_SINGLE_CID));
    rig.Property().SetValue(value);
    Audio::Plugin::IAudioPlugin* plugin = rig.Plugin();
    ASSERT_NE(plugin, nullptr);
    Audio::Plugin::IAudioProcessor* processor = plugin->GetAudioProcessor();
    ASSERT_NE(processor, nullptr);
    // The parameter is found by its name, so the test does not depend on where the plug-in lists
    // it.
    DataModel::ICaptureParam* bypass = nullptr;
    for (int i = 0; i < processor->GetParams().GetCount(); ++i)
        if (std::string(processor->GetParams().GetAt(i).GetInfo().GetName()) == "Bypass")
            bypass = &processor->GetParams().GetAt(i);
    ASSERT_NE(bypass, nullptr);
    const auto status = [&rig] { return std::string(rig.String("slot.status").GetValue()); };
    // The later checks look for the word in the status, so it must be absent at the start.
    ASSERT_EQ(status().find("bypassed"), std::string::npos);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool bypassed;
    };
    // The order matters. The third step leaves the plug-in bypassed, so the menu's toggle must
    // turn bypass off. A slot still holding the earlier "off" would turn it on instead.
    const std::vector<Step> steps = {
        {"the editor's Bypass on", [&] { bypass->SetValue(bypass->GetInfo().GetMax()); }, true},
        {"the editor's Bypass off", [&] { bypass->SetValue(bypass->GetInfo().GetMin()); }, false},
        {"the editor's Bypass on again", [&] { bypass->SetValue(bypass->GetInfo().GetMax()); }, true},
        {"the menu's Bypass", [&] { rig.Choose({"Bypass"}); }, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        // The model's timers run when the test ticks them, so whatever the slot picks up on a
        // timer is done before the checks.
        rig.model.timers.TickAll();
        EXPECT_EQ(processor->IsBypassed(), step.bypassed);
        EXPECT_EQ(rig.Param("slot.bypass").GetValue(), step.bypassed ? 1.0 : 0.0);
        EXPECT_EQ(status().find(", bypassed") != std::string::npos, step.bypassed) << status();
    }
}

TEST(SlotMenu, TheEditorItemsShowHideAndCentreTheEditor)
{
    CFakeEditor editor; // outlives the slot's editor window
    CMenuSlotRig rig;
    rig.Property().SetValue(*MakeSlotValue(new CSlotPlugin(new CParamsProcessor(1), &editor)));

    rig.Choose({"Show Editor"});
    ASSERT_NE(rig.action.GetEditorWindow(), nullptr);
    EXPECT_TRUE(rig.action.GetEditorWindow()->IsCreated());
    EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 1.0);
    EXPECT_TRUE(editor.open);

    rig.Choose({"Hide Editor"});
    // Hiding closes the window but keeps the window object, so the pointer can still be asked.
    EXPECT_FALSE(rig.action.GetEditorWindow()->IsCreated());
    EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 0.0);

    // "Center Editor" opens a closed editor, then centres it; a moved window comes back to the centre.
    rig.Choose({"Center Editor"});
    ASSERT_TRUE(rig.action.GetEditorWindow()->IsCreated());
    EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 1.0);
    // Taken from the first centring, so the test needs no knowledge of the screen's size. The move
    // to (3, 4) then gives the second centring something to undo.
    const Core::C2DPoint centred = rig.action.GetEditorWindow()->GetPosition();
    rig.action.GetEditorWindow()->SetPosition(Core::C2DPoint(3, 4));
    rig.Choose({"Center Editor"});
    EXPECT_EQ(rig.action.GetEditorWindow()->GetPosition(), centred);
    EXPECT_TRUE(rig.user.alerts.empty());
}

// A plug-in with no editor of its own, in a slot with no generic editor: showing it opens nothing,
// and the menu keeps offering to show it rather than to hide a window that is not there.
TEST(SlotMenu, APluginWithoutAnEditorIsNeverCountedAsShown)
{
    CMenuSlotRig rig;
    rig.Property().SetValue(*MakeSlotValue(new CSlotPlugin(new CParamsProcessor(1), nullptr)));
    // The three choices share one slot. Items are found by their text, so the last "Show Editor"
    // can be chosen only if the item has not turned into "Hide Editor".
    for (const char* item : {"Show Editor", "Center Editor", "Show Editor"})
    {
        SCOPED_TRACE(item);
        rig.Choose({item});
        EXPECT_EQ(rig.Param("slot.show_editor").GetValue(), 0.0);
        EXPECT_FALSE(rig.action.IsEditorShown());
        // Either no window object was made, or there is one that was not created on screen. Both
        // count as nothing shown.
        EXPECT_TRUE(rig.action.GetEditorWindow() == nullptr || !rig.action.GetEditorWindow()->IsCreated());
    }
}

} // namespace SlotTest
