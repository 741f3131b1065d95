// The slot action against a model of our own: look-ups and their messages, the three states the
// skin sees, names, bypass, the shared plug-in reference, and the factory's attributes.

#include "SlotTestSupport.h"
#include "appengine/factory/SkinFactorySupport.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "core/NamedAttributes.h"
#include "datamodel/CustomActionWrapper.h"
#include "support/ProcessTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace SlotTest
{
namespace
{

// Copies the text of each log entry in the order of logging, so a test can compare the whole list
// and catch extra or reordered messages as well as absent ones.
std::vector<std::string> Errors(const CoreUtilities::CMemMessageLog& log)
{
    std::vector<std::string> texts;
    for (int i = 0; i < log.GetEntryCount(); ++i)
        texts.emplace_back(log.GetEntry(i)->GetText());
    return texts;
}

// A filled model and a configured action that is not yet connected, so a test can still change an
// attribute before it calls Connect. The action is declared last and therefore goes first, while
// the model, log and capture it points to still exist.
struct CSlotRig
{
    explicit CSlotRig(int controls = 0)
    {
        FillModel(model, controls);
        ConfigureSlot(action.GetAttributes(), controls);
        action.SetContext(&log);
    }
    DataModel::ICaptureCustomProperty& Property() { return *Find<DataModel::ICaptureCustomProperty>("dsp.input_property3"); }
    DataModel::ICaptureParam& Param(const char* id) { return *Find<DataModel::ICaptureParam>(id); }
    std::string Text(const char* id) { return Find<DataModel::ICaptureString>(id)->GetValue(); }
    template <class T> T* Find(const char* id)
    {
        return static_cast<T*>(model.FindObject(id)->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    }
    // Loads a new plug-in with `params` parameters into the slot's property; answers it.
    CSlotPlugin* Load(int params = 2, Audio::Plugin::IPluginEditor* editor = nullptr)
    {
        auto* plugin = new CSlotPlugin(new CParamsProcessor(params), editor, &destroyed);
        Property().SetValue(*MakeSlotValue(plugin));
        return plugin;
    }

    CFakeModel model;
    CoreUtilities::CMemMessageLog log;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    Test::CDestructionLog destroyed;
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
};

} // namespace

TEST(LoadAudioPluginAction, AMinimalSkinConnectsAndStillLogsTheMissingStandardObjects)
{
    // The model holds just the slot property, the sample rate and the alive parameter, which is
    // the least that connects. Optional ids left empty in the attributes are passed over without a
    // message.
    CFakeModel model;
    model.AddProperty("dsp.input_property7");
    model.AddParam("dsp.sample_rate");
    model.AddParam("alive", 0.0, 1.0, 1.0);
    CoreUtilities::CMemMessageLog log;
    CLoadAudioPluginAction action(nullptr, nullptr, nullptr);
    action.GetAttributes().pluginPropertyId = "dsp.input_property7";
    action.GetAttributes().sampleRateParamId = "dsp.sample_rate";
    action.GetAttributes().maxBlockSizeParamId = "dsp.max_block_size";
    action.SetContext(&log);

    EXPECT_TRUE(action.Connect(model));
    EXPECT_EQ(action.GetSlotIndex(), 7);
    // The list is compared entry by entry, so it also fixes the order of the look-ups. A new
    // standard object looked up by the action needs a line here.
    const std::vector<std::string> expected = {
        "dsp.max_block_size: Unknown identifier (object does not exist).",
        "dsp.connected_inputs_count: Unknown identifier (object does not exist).",
        "dsp.connected_outputs_count: Unknown identifier (object does not exist).",
        "dsp.input_busses_count: Unknown identifier (object does not exist).",
        "dsp.output_busses_count: Unknown identifier (object does not exist).",
        "veltoUI.widget: Unknown identifier (object does not exist).",
    };
    EXPECT_EQ(Errors(log), expected);
    EXPECT_FALSE(action.IsPluginLoaded());
    EXPECT_FALSE(action.HasPluginReference());
}

TEST(LoadAudioPluginAction, ConnectFailsWithoutItsThreeRequiredObjects)
{
    struct Case
    {
        const char* missing;
        bool connects;
    };
    // Each case leaves out one object and keeps the others, so a failure points to that object
    // alone. The block size is the counter-example: without it the slot still connects.
    for (const Case& c : {Case{"dsp.input_property3", false}, Case{"dsp.sample_rate", false}, Case{"alive", false},
                          Case{"dsp.max_block_size", true}})
    {
        CFakeModel model;
        for (const char* id : {"dsp.sample_rate", "dsp.max_block_size", "alive"})
            if (std::string(id) != c.missing)
                model.AddParam(id);
        // The slot's property is not a parameter, so it is added apart from the loop above.
        if (std::string(c.missing) != "dsp.input_property3")
            model.AddProperty("dsp.input_property3");
        CLoadAudioPluginAction action(nullptr, nullptr, nullptr);
        action.GetAttributes().pluginPropertyId = "dsp.input_property3";
        action.GetAttributes().sampleRateParamId = "dsp.sample_rate";
        action.GetAttributes().maxBlockSizeParamId = "dsp.max_block_size";
        EXPECT_EQ(action.Connect(model), c.connects) << c.missing;
    }
}

TEST(LoadAudioPluginAction, AnIdOfTheWrongKindIsLoggedAndLeftUnbound)
{
    CSlotRig rig;
    // The id exists, so the look-up itself succeeds and only the check of its kind fails. Connect
    // must still answer true, because the error parameter is optional.
    rig.action.GetAttributes().errorParamId = "slot.name"; // a string, not a parameter
    ASSERT_TRUE(rig.action.Connect(rig.model));
    const std::vector<std::string> expected = {"veltoUI.widget: Unknown identifier (object does not exist).",
                                               "slot.name: Unknown object identifier (wrong object type)."};
    EXPECT_EQ(Errors(rig.log), expected);
    // A missing plug-in would normally raise the error parameter too. Here that one is unbound,
    // and the name must be written all the same.
    rig.Property().SetValue(*MakeSlotValue(nullptr));
    EXPECT_EQ(rig.Text("slot.name"), CLoadAudioPluginAction::kMissingPluginName);
}

TEST(LoadAudioPluginAction, SlotIndexComesFromTheNumberAfterThePropertyPrefix)
{
    // An id without the prefix is read as a number from its start, which is why "12" gives 12.
    // Blanks before the digits are skipped, and anything without a number gives -1.
    const std::pair<const char*, int> cases[] = {
        {"dsp.input_property3", 3}, {"dsp.input_property63", 63}, {"dsp.input_property", -1},
        {"dsp.input_propertyx", -1}, {"12", 12}, {"", -1}, {"dsp.input_property 5", 5},
    };
    for (const auto& [id, index] : cases)
    {
        CFakeModel model;
        CLoadAudioPluginAction action(nullptr, nullptr, nullptr);
        action.GetAttributes().pluginPropertyId = id;
        // The result is ignored on purpose: the model is empty and cannot satisfy the action, but
        // the index has to be set even so.
        action.Connect(model);
        EXPECT_EQ(action.GetSlotIndex(), index) << id;
    }
}

TEST(LoadAudioPluginAction, TheSkinSeesNoReferenceMissingAndLoaded)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    struct Expect
    {
        std::string name;
        double error, loaded, bypass;
    };
    // Each step checks all four values, so one left over from the state before shows up at once.
    auto check = [&rig](const Expect& e, const char* what)
    {
        EXPECT_EQ(rig.Text("slot.name"), e.name) << what;
        EXPECT_EQ(rig.Param("slot.error").GetValue(), e.error) << what;
        EXPECT_EQ(rig.Param("slot.loaded").GetValue(), e.loaded) << what;
        EXPECT_EQ(rig.Param("slot.bypass").GetValue(), e.bypass) << what;
    };
    check({"No Plug-in", 0, 0, 0}, "empty");

    // A slot value without a plug-in is a reference that could not be resolved. It differs from an
    // empty property: HasPluginReference is true while IsPluginLoaded is false.
    rig.Property().SetValue(*MakeSlotValue(nullptr));
    check({"Plug-In Missing!", 1, 0, 0}, "missing");
    EXPECT_TRUE(rig.action.HasPluginReference());
    EXPECT_FALSE(rig.action.IsPluginLoaded());

    rig.Load();
    check({"Fake Plug-in", 0, 1, 0}, "loaded");
    auto* bypassed = new CSlotPlugin(new CParamsProcessor(1), nullptr, &rig.destroyed);
    // Bypass is set before the plug-in goes into the slot, so the 1 expected below can only come
    // from the action reading the plug-in's state at load.
    bypassed->GetFake().SetBypass(true);
    rig.Property().SetValue(*MakeSlotValue(bypassed));
    check({"Fake Plug-in", 0, 1, 1}, "loaded bypassed");
    EXPECT_EQ(rig.destroyed.count.load(), 1) << "the first plug-in went with its last reference";

    // This drops the second plug-in as well, bringing the count to 2.
    rig.Property().SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    check({"No Plug-in", 0, 0, 0}, "emptied");
    EXPECT_EQ(rig.destroyed.count.load(), 2);
}

// What the slot's tooltip says, state by state; a record the slot keeps because it could not be
// used as it stands shows as a missing plug-in, with why.
TEST(LoadAudioPluginAction, TheStatusSaysWhatTheSlotHoldsAndWhyAPluginIsMissing)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    auto& custom = *rig.Find<DataModel::ICaptureString>("slot.custom_name");
    // The kept record is dereferenced in a later step, so the test has to stop here if none could
    // be made.
    const auto kept = MakeKeptRecord("its type names no known kind");
    ASSERT_NE(kept, nullptr);

    struct SStep
    {
        const char* what;
        std::function<void()> act;
        const char* status;
        const char* name;
        double error;
    };
    // The steps build on each other and cannot be reordered. The custom name set in "renamed" is
    // still there in the later ones: it heads the bypassed status, but it does not hide the
    // missing text once the kept record arrives.
    const SStep steps[] = {
        {"empty", [] {}, "", "No Plug-in", 0.0},
        {"missing", [&] { rig.Property().SetValue(*MakeSlotValue(nullptr)); }, "Fake Plug-in is missing",
         "Plug-In Missing!", 1.0},
        {"loaded", [&] { rig.Load(); }, "Fake Plug-in", "Fake Plug-in", 0.0},
        {"renamed", [&] { custom.SetValue("Lead EQ"); }, "Lead EQ (Fake Plug-in)", "Lead EQ", 0.0},
        {"bypassed", [&] { rig.Param("slot.bypass").SetValue(1.0); }, "Lead EQ (Fake Plug-in), bypassed", "Lead EQ",
         0.0},
        {"kept record", [&] { rig.Property().SetValue(*kept); },
         "The plug-in is missing: its type names no known kind", "Plug-In Missing!", 1.0},
        {"emptied", [&] { rig.Property().SetValue(DataModel::Objects::CEmptyDynamicPropertyValue()); }, "",
         "No Plug-in", 0.0},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(rig.Text("slot.status"), step.status);
        EXPECT_EQ(rig.Text("slot.name"), step.name);
        EXPECT_EQ(rig.Param("slot.error").GetValue(), step.error);
        // Loaded is worked out from the other columns: it is 1.0 when there is no error and the
        // name is not the empty slot's, so "renamed" expects 1.0, while "missing" and "emptied"
        // expect 0.0. The name is made a std::string because comparing two char pointers would
        // compare addresses.
        EXPECT_EQ(rig.Param("slot.loaded").GetValue(), 0.0 + (step.error == 0.0 && std::string(step.name) != "No Plug-in"));
    }
}

TEST(LoadAudioPluginAction, TheActionKeepsThePluginAliveUntilItLetsGo)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    // The inner block ends the test's own hold on the value before the references are counted;
    // otherwise its share could blur the number.
    auto* plugin = new CSlotPlugin(new CParamsProcessor(1), nullptr, &rig.destroyed);
    {
        // A property that changes without a listener in between (the action only hears of it later).
        auto value = MakeSlotValue(plugin);
        rig.Property().SetValue(*value);
    }
    IAudioPluginItem* item = nullptr;
    {
        const auto* value = static_cast<const IAudioPluginPropertyValue*>(
            rig.Property().GetValue().GetInterface(Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId));
        ASSERT_NE(value, nullptr);
        // The item is only watched and no reference is taken, which the count of 2 below relies
        // on. It may be read until the property is emptied.
        item = value->GetPlugin();
    }
    EXPECT_EQ(item->GetRefCount(), 2) << "the property's value and the action";
    rig.action.Disconnect();
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_FALSE(rig.action.IsPluginLoaded());
    // The count was 1 after the disconnect, so emptying the property removes the last reference
    // and the plug-in is destroyed.
    rig.Property().SetValue(DataModel::Objects::CEmptyDynamicPropertyValue());
    EXPECT_EQ(rig.destroyed.count.load(), 1);
}

TEST(LoadAudioPluginAction, AValueSharingTheHeldPluginChangesNothing)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    rig.Load();
    // The two values are spoiled deliberately. If the action treated the copy as a new plug-in, it
    // would write "Fake Plug-in" and 1.0 over them.
    rig.Find<DataModel::ICaptureString>("slot.name")->SetValue("changed by the test");
    rig.Param("slot.loaded").SetValue(0.0);
    // A copy of the current value shares its reference item.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(rig.Property().GetValue().Clone());
    rig.Property().SetValue(*copy);
    EXPECT_EQ(rig.Text("slot.name"), "changed by the test");
    EXPECT_EQ(rig.Param("slot.loaded").GetValue(), 0.0);
}

TEST(LoadAudioPluginAction, NamesFollowTheCustomNameAndAnEmptyOneCountsAsNone)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    rig.Load();
    auto& custom = *rig.Find<DataModel::ICaptureString>("slot.custom_name");
    custom.SetValue("Lead EQ");
    EXPECT_EQ(rig.Text("slot.name"), "Lead EQ");
    // An empty custom name must bring back the plug-in's own name instead of leaving the slot with
    // a blank label.
    custom.SetValue("");
    EXPECT_EQ(rig.Text("slot.name"), "Fake Plug-in");
}

TEST(LoadAudioPluginAction, BypassAndTrackUndoFollowTheirParameters)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    CSlotPlugin* plugin = rig.Load();
    // Bypass is passed on to the plug-in itself in both directions, whereas undo tracking further
    // down is a state of the action and never touches the plug-in.
    rig.Param("slot.bypass").SetValue(1.0);
    EXPECT_TRUE(plugin->GetFake().IsBypassed());
    rig.Param("slot.bypass").SetValue(0.0);
    EXPECT_FALSE(plugin->GetFake().IsBypassed());

    EXPECT_TRUE(rig.action.IsTrackingUndo()) << "kept until the parameter changes";
    rig.Param("slot.track_undo").SetValue(0.0);
    EXPECT_FALSE(rig.action.IsTrackingUndo());
}

TEST(LoadAudioPluginAction, DisconnectDetachesFromEveryModelObject)
{
    CSlotRig rig;
    ASSERT_TRUE(rig.action.Connect(rig.model));
    rig.action.Disconnect();
    // The property still takes the plug-in, but the action must neither show it nor hold it. "No
    // Plug-in" is left from the time it was connected.
    rig.Load();
    rig.Find<DataModel::ICaptureString>("slot.custom_name")->SetValue("late");
    EXPECT_EQ(rig.Text("slot.name"), "No Plug-in") << "nothing listens any more";
    EXPECT_FALSE(rig.action.IsPluginLoaded());
    EXPECT_EQ(rig.destroyed.count.load(), 0) << "the property's value still holds it";
}

// ---------------------------------------------------------------------------------------------
// Factory

class CAttributes : public Containers::IConstNamedAttributes
{
public:
    explicit CAttributes(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
    // An absent attribute answers null and an empty one answers "", a difference the tests of
    // defaults and lists depend on. The returned text belongs to this object and lasts only as
    // long as it does.
    const char* GetValue(const char* name) const override
    {
        auto found = m_values.find(name);
        return found != m_values.end() ? found->second.c_str() : nullptr;
    }
    Containers::IConstValueIterator<const char*>* GetNames() const override { return nullptr; }
    Containers::IConstValueIterator<const char*>* GetValues() const override { return nullptr; }

private:
    std::map<std::string, std::string> m_values;
};

TEST(LoadAudioPluginActionFactory, AnElementWithoutAttributesGetsTheTwoDefaultsOnly)
{
    CLoadAudioPluginActionFactory factory(nullptr, nullptr, nullptr);
    // The sample rate attribute is present but empty, and must get the default just as the absent
    // block size does. The attributes are a temporary that ends with this statement, so the action
    // can use only what the factory has copied into its fields.
    std::unique_ptr<AppEngine::ICustomAction> made(factory.CreateCustomAction(CAttributes(std::map<std::string, std::string>{{"sample_rate_param_id", ""}})));
    auto& action = dynamic_cast<CLoadAudioPluginAction&>(*made);
    const auto& a = action.GetAttributes();
    EXPECT_EQ(a.sampleRateParamId, "dsp.sample_rate");
    EXPECT_EQ(a.maxBlockSizeParamId, "dsp.max_block_size");
    for (const std::string* text : {&a.pluginPropertyId, &a.pluginNameStringId, &a.customNameStringId, &a.statusStringId, &a.errorParamId,
                                    &a.bypassParamId, &a.loadedParamId, &a.showEditorParamId,
                                    &a.editorHPositionParamId, &a.editorVPositionParamId, &a.trackUndoParamId,
                                    &a.vstPathStringId, &a.paramMappingPropertyId, &a.midiRoutingPropertyId,
                                    &a.messageStringId, &a.displayPrefix, &a.genericEditorSkinPath})
        EXPECT_TRUE(text->empty()) << *text;
    EXPECT_TRUE(a.mappingParamIds.empty() && a.midiInputPorts.empty() && a.midiOutputPorts.empty());

    CFakeModel model;
    CoreUtilities::CMemMessageLog log;
    action.SetContext(&log);
    EXPECT_FALSE(action.Connect(model));
    // The slot property is looked up first, and its id is empty, so the message starts directly
    // with the colon.
    EXPECT_EQ(Errors(log).front(), ": Unknown identifier (object does not exist).") << "the empty id is looked up";
}

TEST(LoadAudioPluginActionFactory, AttributesReachTheirFieldsAndListsSplitAtEverySemicolon)
{
    CLoadAudioPluginActionFactory factory(nullptr, nullptr, nullptr);
    // The lists have a semicolon at the end or at the start on purpose. "c0;c1;" gives three
    // pieces with an empty last one, and ";n1" gives an empty first one, so the pieces that follow
    // keep their positions.
    std::unique_ptr<AppEngine::ICustomAction> made(factory.CreateCustomAction(CAttributes(std::map<std::string, std::string>{
        {"plugin_property_id", "dsp.input_property2"},
        {"sample_rate_param_id", "rate"},
        {"plugin_editor_h_position_param_id", "x"},
        {"plugin_status_string_id", "slot2.status"},
        {"display_prefix", " A: "},
        {"generic_editor_skin_path", "generic.xml"},
        {"mapping_parameters_ids", "c0;c1;"},
        {"mapping_parameters_names_strings_ids", ";n1"},
        {"midi_input_ports", "Host;Bus 1"},
        {"midi_output_ports", ""},
    })));
    const auto& a = dynamic_cast<CLoadAudioPluginAction&>(*made).GetAttributes();
    EXPECT_EQ(a.pluginPropertyId, "dsp.input_property2");
    EXPECT_EQ(a.sampleRateParamId, "rate");
    EXPECT_EQ(a.editorHPositionParamId, "x");
    EXPECT_EQ(a.statusStringId, "slot2.status");
    EXPECT_EQ(a.displayPrefix, " A: ") << "texts are not trimmed";
    EXPECT_EQ(a.genericEditorSkinPath, "generic.xml");
    EXPECT_EQ(a.mappingParamIds, (std::vector<std::string>{"c0", "c1", ""}));
    EXPECT_EQ(a.mappingNameStringIds, (std::vector<std::string>{"", "n1"}));
    EXPECT_EQ(a.midiInputPorts, (std::vector<std::string>{"Host", "Bus 1"}));
    // An empty attribute gives a list without entries, not a list with one empty entry.
    EXPECT_TRUE(a.midiOutputPorts.empty());
}

// Text with n semicolons gives n + 1 pieces, so ";;a" gives three. Empty text and null are the
// exceptions and give none. Blanks around a piece stay part of it.
TEST(LoadAudioPluginActionFactory, SplittingKeepsEveryPiece)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}}, {";", {"", ""}}, {"a", {"a"}}, {";;a", {"", "", "a"}}, {" a ; b", {" a ", " b"}},
    };
    for (const auto& [text, pieces] : cases)
        EXPECT_EQ(CLoadAudioPluginActionFactory::SplitList(text), pieces) << text;
    EXPECT_TRUE(CLoadAudioPluginActionFactory::SplitList(nullptr).empty());
}

TEST(LoadAudioPluginActionFactory, ActionsReceiveTheFactorysObjects)
{
    CRecordingCapture capture;
    CStateChanged stateChanged(capture);
    CLoadAudioPluginActionFactory factory(&capture, &stateChanged, nullptr);
    std::unique_ptr<AppEngine::ICustomAction> made(factory.CreateCustomAction(CAttributes(std::map<std::string, std::string>{})));
    // Only the model of this rig is used. Its own action is never connected, so the runs counted
    // below come from the action the factory made.
    CSlotRig rig;
    auto& action = dynamic_cast<CLoadAudioPluginAction&>(*made);
    ConfigureSlot(action.GetAttributes(), 0);
    ASSERT_TRUE(action.Connect(rig.model));
    CSlotPlugin* plugin = rig.Load();
    // The value is set with no capture around it, so there is a first change to tell but no
    // release, and one run is all the tick may add.
    plugin->GetFake().GetParams().GetAt(0).SetValue(3.0);
    rig.model.invoker.SetInvokerThread(true);
    EXPECT_EQ(stateChanged.runs, 0) << "the first change came off the model thread: picked up by the drain";
    rig.model.timers.TickAll();
    EXPECT_EQ(stateChanged.runs, 1);
    // The rig is declared after the action and so goes first. The action has to let go of the
    // model here, while the model still exists.
    action.Disconnect();
}

// The generic editor's skin is a skin file the slot's skin names, taken as a nested skin's is: a
// relative path starts from the skin's own folder, and one that leads elsewhere (an absolute path,
// a ".." out of the folder, a link in it that leads out) leaves the slot without a generic editor
// and is named in the load report. The editor then reads by the same rule.
TEST(LoadAudioPluginActionFactory, TheGenericEditorsSkinComesOnlyFromTheSkinsFolders)
{
    namespace fs = std::filesystem;
    // The folder belongs to this process, so test runs side by side do not disturb each other. It
    // is cleared first because a run that stopped at an assertion leaves its files behind.
    const fs::path root = TessellarTest::ProcessTempPath("generic-editor-skin");
    fs::remove_all(root);
    fs::create_directories(root / "skin/editors");
    fs::create_directories(root / "outside");
    std::ofstream(root / "skin/editors/generic.xml") << "<SKIN/>";
    std::ofstream(root / "outside/generic.xml") << "<SKIN/>";
    // The link lies inside the skin's folder but its target does not. A check of the path's text
    // alone would accept it, so the links have to be resolved first.
    fs::create_symlink(root / "outside/generic.xml", root / "skin/editors/out.xml");
    const std::string inside = (root / "skin/editors/generic.xml").string();
    // Each pair is the attribute as written and the path the action should keep. The first three
    // all come down to the same full path, also the one whose \"..\" stays within the folder; the
    // last three lead out and leave the field empty.
    const std::pair<std::string, std::string> cases[] = {
        {"editors/generic.xml", inside},
        {inside, inside},
        {"editors/../editors/generic.xml", inside},
        {(root / "outside/generic.xml").string(), ""},
        {"../outside/generic.xml", ""},
        {"editors/out.xml", ""},
    };
    for (const auto& [attribute, kept] : cases)
    {
        const fs::path skin = root / "skin/slot.xml";
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the skin is parsed.
        std::ofstream(skin) << R"(<MODEL><ACTION type="load_plugin_action" id="slot" exposed="true"
            generic_editor_skin_path=")" + attribute + R"("/></MODEL>)";
        SkinFactoryTest::CModelRig rig;
        rig.factory = std::make_unique<AppEngine::CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
        // The slot's factory also gets the skin factory, which knows the skin being read and its
        // folders. Without it there would be nothing to measure the path against.
        rig.factory->RegisterCustomActionFactory(
            CLoadAudioPluginActionFactory::kTypeName,
            new CLoadAudioPluginActionFactory(nullptr, nullptr, nullptr, rig.factory.get()), true);
        // The slot finds none of the objects it looks for here: only what it says of its editor counts.
        rig.factory->PreParseAndParseFile(skin.c_str(), true);
        // The model holds the slot inside a wrapper, so the test goes through that to reach the
        // action and its attributes.
        auto* wrapper = dynamic_cast<DataModel::CCustomActionWrapper*>(rig.Find<DataModel::IConstAction>("slot"));
        ASSERT_NE(wrapper, nullptr) << attribute;
        const auto& a = dynamic_cast<CLoadAudioPluginAction&>(*wrapper->GetCustomAction()).GetAttributes();
        EXPECT_EQ(a.genericEditorSkinPath, kept) << attribute;
        // The allowed folders are recorded for refused paths too, not only for the accepted ones.
        EXPECT_TRUE(a.genericEditorSkinFolders.has_value()) << attribute;
        // The message names the attribute as the skin wrote it, not the resolved path. A refused
        // path must be reported exactly once and an accepted one not at all.
        EXPECT_EQ(rig.CountLogged(
                      attribute + ": a generic editor skin may be loaded only from the skin's own folder or the skin folders"),
                  kept.empty() ? 1 : 0)
            << attribute << "\n"
            << testing::PrintToString(rig.Messages(Core::kSeverityError));
    }
    fs::remove_all(root);
}

} // namespace SlotTest
