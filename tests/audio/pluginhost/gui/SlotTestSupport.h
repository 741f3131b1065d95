/*
 * Builds the surroundings a slot action needs and plays the user in front of it, so tests can
 * drive the real action without a screen. CMenuSlotRig ties the parts together: it fills a
 * CFakeModel, gives the action ids that match, and connects the two. Choose then hands a path to
 * CScriptedUser and runs the action, whose menu comes back through a process-wide hook that
 * records the lines and picks the item. Attributes must be set before Connect, and only one
 * scripted user can be active at a time. The fake plug-ins, editor and captures count what is done
 * to them, so a test can check both results and calls.
 */
#pragma once

// A slot action's world in small: an application model of named objects that a test fills, a
// skin UI capture and a state-changed command that record what they saw, hosted plug-ins with
// parameters and an optional editor, and values that hold them.

#include "../HostingTestSupport.h"
#include "audio/plugin/KeptRecordPropertyValue.h"
#include "audio/plugin/PluginEditor.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "core/DynamicObject.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/MTCaptureParam.h"
#include "gui/WidgetInterfaces.h"
#include "gui/DropDownDialog.h"
#include "gui/mac/Window.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSMenu.h"
#include "platform/appkit/NSPopUpButton.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/appkit/NSWindow.h"
#include "serialization/MemDataObject.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SlotTest
{

using namespace Velto;
using namespace Velto::Audio::PluginHost;
using DataModel::Objects::CCaptureCustomProperty;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureString;

// The application model: objects by id, each answering the interfaces it was registered with.
class CFakeModel : public AppEngine::IAppModelConnect
{
public:
    // A null id is looked up as an empty one, because making a std::string from null is undefined.
    // An unknown id gives null, and a found object stays owned by the model.
    Runtime::IDynamicObject* FindObject(const char* id) override
    {
        auto found = m_objects.find(id != nullptr ? id : "");
        return found != m_objects.end() ? found->second.get() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }
    System::ITimerProvider* GetTimerProvider() override { return &timers; }

    // Registers one parameter under both its changing and its constant interface. The range is set
    // before the value, so that 44100, for example, goes into a parameter that already reaches
    // 192000.
    CCaptureParam& AddParam(const std::string& id, double min = 0.0, double max = 1.0, double value = 0.0)
    {
        auto param = std::make_unique<CCaptureParam>();
        param->GetParamInfo().SetMin(min);
        param->GetParamInfo().SetMax(max);
        param->GetParamInfo().SetName(id.c_str());
        param->SetValue(value);
        Object(id).AddMember<DataModel::ICaptureParam>(param.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureParam>(param.get(), Core::kBorrowed);
        // The vector owns the parameter through a pointer, so the returned reference stays valid
        // when more are added.
        m_params.push_back(std::move(param));
        return *m_params.back();
    }
    CCaptureString& AddString(const std::string& id, const char* defaultText = "")
    {
        auto text = std::make_unique<CCaptureString>();
        // The text is set both as the default and as the current value, so the string starts out
        // at its default.
        text->GetStringInfo().SetDefaultValue(defaultText);
        text->SetValue(defaultText);
        Object(id).AddMember<DataModel::ICaptureString>(text.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureString>(text.get(), Core::kBorrowed);
        m_strings.push_back(std::move(text));
        return *m_strings.back();
    }
    // The property starts without a value of the test's own. Tests give it one through SetValue.
    CCaptureCustomProperty& AddProperty(const std::string& id)
    {
        auto property = std::make_unique<CCaptureCustomProperty>();
        Object(id).AddMember<DataModel::ICaptureCustomProperty>(property.get(), Core::kBorrowed);
        Object(id).AddMember<DataModel::IConstCaptureCustomProperty>(property.get(), Core::kBorrowed);
        m_properties.push_back(std::move(property));
        return *m_properties.back();
    }
    // The widget is found under a type id of the action's own, so it is registered with that id
    // and not by its interface type. It is borrowed and has to outlive its use through the model.
    void AddWidget(GUI::IWidget& widget)
    {
        Object(CLoadAudioPluginAction::kHostWidgetId)
            .AddMember(new Core::TOwnership<GUI::IWidget>(&widget, Core::kBorrowed),
                       CLoadAudioPluginAction::kHostWidgetTypeId);
    }

    TessellarTest::CFakeInvoker invoker;
    TessellarTest::CFakeTimerProvider timers;

private:
    // Makes the object on first use and finds it again later, so several interfaces added under
    // one id end up on the same object.
    Runtime::CDynamicObject& Object(const std::string& id)
    {
        // The map's operator inserts an empty pointer for a new id, which the next lines fill.
        auto& object = m_objects[id];
        if (!object)
            object = std::make_unique<Runtime::CDynamicObject>();
        return *object;
    }

    std::vector<std::unique_ptr<CCaptureParam>> m_params;
    std::vector<std::unique_ptr<CCaptureString>> m_strings;
    std::vector<std::unique_ptr<CCaptureCustomProperty>> m_properties;
    // Declared last and so destroyed first. The objects borrow the parameters, strings and
    // properties above, which must still exist at that point.
    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> m_objects;
};

// The skin UI's capture: counts brackets and whether one is open.
class CRecordingCapture : public Core::ICapture
{
public:
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_started; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_ended; }
    bool IsCapturing() const override { return depth > 0; }
    void StartCapture() override
    {
        // depth is the number of brackets open now, and starts is the number ever opened. After
        // two starts and one stop, depth is 1 and starts is 2.
        ++depth;
        ++starts;
    }
    // There is no lower limit, so a stop without a start shows up as a negative depth.
    void StopCapture() override { --depth; }

    int depth = 0;
    int starts = 0;

private:
    mutable Core::CEventProvider m_started;
    mutable Core::CEventProvider m_ended;
};

// The plug-in GUI's state-changed command: counts its runs, and those inside a skin UI capture.
class CStateChanged : public Core::ICommand
{
public:
    // The capture is held by reference and must outlive the command.
    explicit CStateChanged(const CRecordingCapture& capture) : m_capture(capture) {}
    void Execute() override
    {
        ++runs;
        // The capture is read at the moment of the run, so a command executed just before the
        // bracket opens or just after it closes is not counted here.
        if (m_capture.IsCapturing())
            ++runsInCapture;
    }
    int runs = 0;
    int runsInCapture = 0;

private:
    const CRecordingCapture& m_capture;
};

// The hosted parameters of a fake processor: "P0", "P1"... ranging 0 to 10 (or multi-thread ones).
template <class TParam> class TParamList : public Audio::Plugin::IPluginParams
{
public:
    explicit TParamList(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto param = std::make_unique<TParam>();
            // Ten differs from the 100 of the model's controls, so a mapping that copied values
            // without scaling them would be noticed.
            param->GetParamInfo().SetMax(10.0);
            param->GetParamInfo().SetName(("P" + std::to_string(i)).c_str());
            m_params.push_back(std::move(param));
        }
    }
    int GetCount() const override { return static_cast<int>(m_params.size()); }
    // The index is not checked and must lie from 0 to GetCount() - 1.
    const DataModel::ICaptureParam& GetAt(int index) const override { return *m_params[static_cast<std::size_t>(index)]; }
    DataModel::ICaptureParam& GetAt(int index) override { return *m_params[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::unique_ptr<TParam>> m_params;
};

// A fake processor whose parameters can be of either kind, since the parameter class is the
// template's argument.
template <class TParam> class TParamsProcessor : public Test::CFakeProcessor
{
public:
    explicit TParamsProcessor(int count) : Test::CFakeProcessor(2, 2), params(count) {}
    const Audio::Plugin::IConstPluginParams& GetParams() const override { return params; }
    Audio::Plugin::IPluginParams& GetParams() override { return params; }
    // Public, so that a test holding the processor can set values without going through the
    // plug-in interface.
    TParamList<TParam> params;
};
using CParamsProcessor = TParamsProcessor<CCaptureParam>;

// An editor that records what the window does with it.
class CFakeEditor : public Audio::Plugin::IPluginEditor
{
public:
    // Reports zero until the editor is open, even when Resize has already stored another size.
    Core::C2DSize GetSize() const override { return open ? size : Core::C2DSize(0, 0); }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChanged; }
    bool Open(GUI::IWidget* host) override
    {
        // Attempts are counted before the outcome is known, so a failed open raises opens but
        // leaves open false.
        ++opens;
        open = host != nullptr && opensWell;
        return open;
    }
    void Close() override
    {
        // Closing a closed editor is allowed and not counted: one open and two closes leave closes
        // at 1.
        if (open)
            ++closes;
        open = false;
    }
    void UpdateBounds() override { ++fits; }
    // Plays an editor that changes its own size. The new size is stored before the event, so a
    // listener that asks GetSize gets the new one while the editor is open.
    void Resize(const Core::C2DSize& next)
    {
        size = next;
        sizeChanged.Notify();
    }

    Core::C2DSize size{200, 120};
    bool open = false;
    // Set to false to make Open fail although it is given a host.
    bool opensWell = true;
    int opens = 0;
    int closes = 0;
    int fits = 0;
    Core::CEventProvider sizeChanged;
};

// A hosted plug-in with parameters and, when given, an editor (not owned).
class CSlotPlugin : public Test::CFakePlugin
{
public:
    // The editor is borrowed and must outlive the plug-in. The log is optional and handed on to
    // the base.
    CSlotPlugin(Test::CFakeProcessor* processor, Audio::Plugin::IPluginEditor* editor,
                Test::CDestructionLog* log = nullptr)
        : Test::CFakePlugin(processor, log), m_editor(editor)
    {
    }
    // Null means that the plug-in has no editor of its own.
    Audio::Plugin::IPluginEditor* GetEditor() override { return m_editor; }

private:
    Audio::Plugin::IPluginEditor* m_editor;
};

// A value naming a plug-in: loaded (with the plug-in), or missing (null).
inline std::unique_ptr<Test::CFakePluginValue> MakeSlotValue(Audio::Plugin::IAudioPlugin* plugin)
{
    auto value = std::make_unique<Test::CFakePluginValue>();
    // A null plug-in is not installed, so the value comes back with none, which is the missing
    // state.
    if (plugin != nullptr)
        value->Install(plugin);
    return value;
}

// A record the slot keeps as it stands because no kind can use it: its plug-in is missing.
inline std::unique_ptr<Audio::Plugin::CKeptRecordPropertyValue> MakeKeptRecord(const char* reason)
{
    constexpr const char* kUnknownKind = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
    Serialization::CMemDataObject record;
    // The record says that it is not null and names a kind, so it stands for real content that
    // cannot be used and not for an empty slot.
    record.WriteBool("isNull", false);
    record.WriteString("type", kUnknownKind);
    // FromRecord gives a plain pointer, which is taken into ownership here at once.
    return std::unique_ptr<Audio::Plugin::CKeptRecordPropertyValue>(
        Audio::Plugin::CKeptRecordPropertyValue::FromRecord(kUnknownKind, record, reason));
}

// The ids of a fully configured slot 3.
inline void ConfigureSlot(CLoadAudioPluginAction::CAttributes& a, int controls)
{
    // These ids have to agree with the ones FillModel registers. An id that names no object is
    // looked up as null, which some tests use on purpose.
    a.pluginPropertyId = "dsp.input_property3";
    a.sampleRateParamId = "dsp.sample_rate";
    a.maxBlockSizeParamId = "dsp.max_block_size";
    a.pluginNameStringId = "slot.name";
    a.customNameStringId = "slot.custom_name";
    a.statusStringId = "slot.status";
    a.errorParamId = "slot.error";
    a.bypassParamId = "slot.bypass";
    a.loadedParamId = "slot.loaded";
    a.showEditorParamId = "slot.show_editor";
    a.editorHPositionParamId = "slot.editor_x";
    a.editorVPositionParamId = "slot.editor_y";
    a.trackUndoParamId = "slot.track_undo";
    a.messageStringId = "slot.message";
    // Set even with no controls, so the menu offers "Paste with Map" unless a test clears it.
    a.paramMappingPropertyId = "dsp.input_property64";
    a.displayPrefix = "Slot 3: ";
    // The three lists run in parallel: index i in each belongs to control i. With a count of 0
    // they stay empty.
    for (int i = 0; i < controls; ++i)
    {
        a.mappingParamIds.push_back("control" + std::to_string(i));
        a.mappingNameStringIds.push_back("control" + std::to_string(i) + ".name");
        a.mappingEnabledParamIds.push_back("control" + std::to_string(i) + ".enabled");
    }
}

// The model objects of ConfigureSlot.
inline void FillModel(CFakeModel& model, int controls)
{
    // Has to be called with the same number of controls as ConfigureSlot, or some of the
    // configured control ids would find nothing.
    model.AddProperty("dsp.input_property3");
    model.AddParam("dsp.sample_rate", 0.0, 192000.0, 44100.0);
    model.AddParam("dsp.max_block_size", 0.0, 8192.0, 512.0);
    // These counts and "alive" are not among the ids ConfigureSlot sets. They are present in the
    // model under fixed names.
    for (const char* id : {"dsp.connected_inputs_count", "dsp.connected_outputs_count", "dsp.input_busses_count",
                           "dsp.output_busses_count"})
        model.AddParam(id, 0.0, 64.0, 2.0);
    model.AddParam("alive", 0.0, 1.0, 1.0);
    model.AddString("slot.name");
    model.AddString("slot.custom_name");
    model.AddString("slot.status");
    model.AddString("slot.message");
    for (const char* id : {"slot.error", "slot.bypass", "slot.loaded", "slot.show_editor"})
        model.AddParam(id);
    // Both coordinates start at the action's own marker for an unset position and not at 0, which
    // would be a real place.
    model.AddParam("slot.editor_x", -10000.0, 1.0e7, CLoadAudioPluginAction::kUnsetPosition);
    model.AddParam("slot.editor_y", -10000.0, 1.0e7, CLoadAudioPluginAction::kUnsetPosition);
    // Undo tracking starts on, so a fresh slot's menu shows "Track Undo *".
    model.AddParam("slot.track_undo", 0.0, 1.0, 1.0);
    model.AddProperty("dsp.input_property64");
    for (int i = 0; i < controls; ++i)
    {
        model.AddParam("control" + std::to_string(i), 0.0, 100.0);
        // The default text is what a control's name reads before anything has been mapped to it.
        model.AddString("control" + std::to_string(i) + ".name", "Unassigned");
        model.AddParam("control" + std::to_string(i) + ".enabled");
    }
}

// The user, scripted: answers the slot menu, the file dialogs, the plug-in choice dialog and the
// message boxes, and records what each of them showed.
class CScriptedUser
{
public:
    // One menu item as shown: its text, "-" for a separator; " (off)" follows a disabled item's
    // text, " *" a checked one's, and a submenu's text starts with ">".
    using MenuLines = std::vector<std::string>;

    // The hooks are shared by the whole process and call back into this object. A second user
    // would take them over, and its end would clear them for the first as well.
    CScriptedUser()
    {
        NSMenu::standInSetTrackingHook([this](NSMenu& menu, NSWindow&) { return OnMenu(menu); });
        NSSavePanel::standInSetAnswerHook([this](const NSSavePanel::Request& request) { return OnFile(request); });
        NSAlert::standInSetResponder(
            [this](NSAlert& alert)
            {
                alerts.push_back(alert.messageText() + ": " + alert.informativeText());
                alertStyles.push_back(alert.alertStyle());
                // Each message box is answered with its first button, so a test never waits on
                // one.
                return static_cast<NSInteger>(NSAlertFirstButtonReturn);
            });
        NSApp->standInSetModalIdleHook([this] { return OnModalIdle(); });
    }
    ~CScriptedUser()
    {
        // The hooks hold a pointer to this object, so they must be gone before it is.
        NSMenu::standInSetTrackingHook(nullptr);
        NSSavePanel::standInSetAnswerHook(nullptr);
        NSAlert::standInSetResponder(nullptr);
        NSApp->standInSetModalIdleHook(nullptr);
    }
    // A copy would not receive the callbacks, yet its destructor would switch them off for the
    // original.
    CScriptedUser(const CScriptedUser&) = delete;
    CScriptedUser& operator=(const CScriptedUser&) = delete;

    // The menu's lines and those of its submenus (indented by two spaces per level).
    static MenuLines Describe(NSMenu& menu, const std::string& indent = "")
    {
        // Lists the items of the given menu itself. OnMenu calls it again for each direct submenu.
        MenuLines lines;
        for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
        {
            NSMenuItem* item = menu.itemAtIndex(i);
            // A separator has no text or marks worth recording, so it is written as "-" and the
            // rest is skipped.
            if (item->isSeparatorItem())
            {
                lines.push_back(indent + "-");
                continue;
            }
            // The marks are added in a fixed order, which expected lines have to follow: a submenu
            // that is off reads ">Presets (off)", and an item both off and checked would end in "
            // (off) *".
            std::string line = indent + (item->submenu() != nullptr ? ">" : "") + item->title();
            if (!item->isEnabled())
                line += " (off)";
            if (item->state() != 0)
                line += " *";
            lines.push_back(line);
        }
        return lines;
    }

    // Items to choose, by text, one level per entry ({"Presets", "Loud"}); empty: dismiss the menu.
    std::vector<std::string> menuChoice;
    // The lines of the menu shown last, as they were before the chosen command ran.
    MenuLines menu;
    std::map<std::string, MenuLines> submenus;

    // Paths the file dialogs answer, in order; "" or none left: Cancel.
    std::deque<std::string> files;
    std::vector<NSSavePanel::Request> fileRequests;

    // The plug-in choice dialog: the index to confirm, -1 to cancel; none left: the run is aborted.
    std::deque<int> choices;
    // One title and one item count for each dialog answered, at the same index in both lists.
    std::vector<std::string> choiceTitles;
    std::vector<int> choiceCounts;

    // "title: text" of each message box, with its style.
    std::vector<std::string> alerts;
    // Runs in parallel with alerts.
    std::vector<NSUInteger> alertStyles;

private:
    NSMenuItem* OnMenu(NSMenu& shown)
    {
        // Recorded before the choice is made, so tests see the menu the user would have chosen
        // from.
        menu = Describe(shown);
        submenus.clear();
        // Submenus are stored by their plain title. Only those directly in the menu are kept, and
        // of two with the same title the later one would remain.
        for (NSInteger i = 0; i < shown.numberOfItems(); ++i)
            if (NSMenu* sub = shown.itemAtIndex(i)->submenu())
                submenus[shown.itemAtIndex(i)->title()] = Describe(*sub);
        NSMenu* level = &shown;
        NSMenuItem* chosen = nullptr;
        // Walks one level down for each text. For {"Presets", "Bright"} it finds "Presets" in the
        // menu, goes into its submenu and finds "Bright" there.
        for (const std::string& text : menuChoice)
        {
            // Cleared at each level, so a text not found further down gives no item and not its
            // parent.
            chosen = nullptr;
            // The level is null when the item before had no submenu. The loop then ends at once
            // and nothing is chosen.
            for (NSInteger i = 0; level != nullptr && i < level->numberOfItems(); ++i)
                if (!level->itemAtIndex(i)->isSeparatorItem() && level->itemAtIndex(i)->title() == text)
                {
                    chosen = level->itemAtIndex(i);
                    break;
                }
            if (chosen == nullptr)
                break;
            level = chosen->submenu();
        }
        // A choice serves one menu. Any menu opened later without a new choice is dismissed.
        menuChoice.clear();
        // An item that is off cannot be picked, as with a real menu, so it has the same effect as
        // dismissing the menu.
        return chosen != nullptr && chosen->isEnabled() ? chosen : nullptr;
    }

    NSSavePanel::Answer OnFile(const NSSavePanel::Request& request)
    {
        // Recorded before the answer is looked up, so requests that end in Cancel are counted too.
        fileRequests.push_back(request);
        NSSavePanel::Answer answer;
        if (!files.empty())
        {
            answer.path = files.front();
            files.pop_front();
        }
        // An empty path, whether scripted or left because the list ran out, means Cancel.
        answer.ok = !answer.path.empty();
        return answer;
    }

    bool OnModalIdle()
    {
        // The cast gives null when the modal window is of another kind, and that is handled like
        // having no answer left.
        auto* dialog = dynamic_cast<GUI::Dialogs::CDropDownDialog*>(
            GUI::CWindowBase::GetWindowFromHandle(NSApp->modalWindow()));
        if (dialog == nullptr || choices.empty())
            return false;
        // The title and count are read while the dialog is still open, before the key below closes
        // it.
        choiceTitles.push_back(dialog->GetHandle()->title());
        choiceCounts.push_back(dialog->GetList().GetItemsCount());
        const int choice = choices.front();
        choices.pop_front();
        // The dialog is answered by keys, as a user would: Escape to cancel, or Return once the
        // item is selected.
        if (choice < 0)
            TessellarTest::SendKey(dialog->GetHandle(), NSKeyDown, "\x1b");
        else
        {
            dialog->GetList().SelectItem(choice);
            TessellarTest::SendKey(dialog->GetHandle(), NSKeyDown, "\r");
        }
        return true;
    }
};

// A slot of a fully configured skin over a host widget in a window, connected on the model's
// thread, with a scripted user.
struct CMenuSlotRig
{
    // The model, host window, attributes and thread must all be ready before Connect, so
    // connecting comes last.
    explicit CMenuSlotRig(int controls = 0, bool connect = true)
        : host(widgetLog, "host", Graphics::CColor(40, 40, 40)), hostWindow(widgetLog)
    {
        FillModel(model, controls);
        hostWindow.SetPosition(Core::C2DPoint(10, 10));
        hostWindow.SetSize(Core::C2DSize(300, 200));
        hostWindow.Create(nullptr);
        host.SetSize(Core::C2DSize(300, 200));
        host.Create(hostWindow);
        model.AddWidget(host);
        ConfigureSlot(action.GetAttributes(), controls);
        // Marks the current thread as the model's own before the action connects.
        model.invoker.SetInvokerThread(true);
        // Passing false leaves the action unconnected, so a test can change its attributes first
        // and then call Connect itself.
        if (connect)
            Connect();
    }
    // Disconnects while the model, the host widget and the user still exist.
    ~CMenuSlotRig() { action.Disconnect(); }
    void Connect() { EXPECT_TRUE(action.Connect(model)); }

    // Gives null for an unknown id and for an object without that interface. T must be the very
    // interface type the object was registered with, because the cast goes through an untyped
    // pointer.
    template <class T> T* Find(const std::string& id)
    {
        Runtime::IDynamicObject* object = model.FindObject(id.c_str());
        return object != nullptr ? static_cast<T*>(object->GetInterface(Runtime::TTypeInfo<T>::TypeId)) : nullptr;
    }
    // The result is dereferenced unchecked, so the id must be one that FillModel or the test has
    // added.
    DataModel::ICaptureParam& Param(const std::string& id) { return *Find<DataModel::ICaptureParam>(id); }
    DataModel::ICaptureString& String(const std::string& id) { return *Find<DataModel::ICaptureString>(id); }
    DataModel::ICaptureCustomProperty& Property(const std::string& id = "dsp.input_property3")
    {
        return *Find<DataModel::ICaptureCustomProperty>(id);
    }
    // The current value is given as constant, and the cast lets tests reach its plug-in. Null if
    // the value offers no such interface.
    IAudioPluginPropertyValue* Value()
    {
        return static_cast<IAudioPluginPropertyValue*>(const_cast<void*>(
            Property().GetValue().GetInterface(Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId)));
    }
    // Null covers both a value that names no plug-in at all and one whose plug-in is missing.
    Audio::Plugin::IAudioPlugin* Plugin()
    {
        IAudioPluginPropertyValue* value = Value();
        return value != nullptr && value->GetPlugin() != nullptr ? &value->GetPlugin()->Get() : nullptr;
    }
    // Opens the slot menu and chooses the item (a path through submenus); answers the menu shown.
    CScriptedUser::MenuLines Choose(std::vector<std::string> choice)
    {
        user.menuChoice = std::move(choice);
        // Cleared so that an empty answer means no menu appeared, and not that the last one is
        // still recorded.
        user.menu.clear();
        action.Execute();
        return user.menu;
    }

    // The members are destroyed from the bottom up, so their order matters. The pool comes first
    // and outlives the rest, and the log comes before the two widgets that write to it.
    TessellarTest::CPoolScope pool;
    std::vector<std::string> widgetLog;
    TessellarTest::CTestWidget host;
    TessellarTest::CTestFrameWindow hostWindow;
    CFakeModel model;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    // Holds the addresses of the capture and the command above, which are therefore destroyed
    // after it.
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
    // Declared last, so its hooks are removed before the action and the model go.
    CScriptedUser user;
};

} // namespace SlotTest
