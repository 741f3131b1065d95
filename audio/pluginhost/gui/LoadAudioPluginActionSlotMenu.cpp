// The slot menu: built anew for the slot's state each time the skin triggers the action, popped
// up over the host widget, and thrown away once the chosen command has run. Also the small
// commands the menu runs directly (editor, bypass, undo tracking).

#include "audio/plugin/AudioPlugin.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "audio/pluginhost/gui/SlotClipboard.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "datamodel/Action.h"
#include "gui/NativeHandles.h"
#include "gui/mac/Menu.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/NSView.h"
#include "serialization/Preset.h"

#include <functional>
#include <memory>
#include <vector>

namespace Velto::Audio::PluginHost
{

namespace
{

// Borrows the preset by reference instead of copying it, so the command is good just as long as
// the plug-in keeps its preset list. The menu item that owns the command goes with the menu, at
// the latest when CLoadAudioPluginAction::Execute returns.
class CPresetCommand final : public Core::ICommand
{
public:
    explicit CPresetCommand(Plugin::IPreset& preset) : m_preset(preset) {}
    void Execute() override { m_preset.Load(); }

private:
    Plugin::IPreset& m_preset;
};

// Tells the plug-in format of a reference by asking it for the interface with that class id. Null
// answers false, so callers need no check of their own.
bool Answers(const IAudioPluginPropertyValue* value, const char* classId)
{
    return value != nullptr && value->GetInterface(classId) != nullptr;
}

} // namespace

// The preset items are handed over with true, so they go with the submenu, and the submenu
// likewise with the menu; the items made in Execute are passed with false because a vector there
// owns them.
void CLoadAudioPluginAction::AddPresetsMenu(GUI::CPopupMenu& menu)
{
    auto* presets = new GUI::CMenu("Presets");
    int count = 0;
    if (m_plugin != nullptr)
    {
        Containers::IVector<Plugin::IPreset>& list = m_plugin->Get().GetPresets();
        count = list.GetCount();
        for (int i = 0; i < count; ++i)
        {
            Plugin::IPreset& preset = list.GetAt(i);
            auto* item = new DataModel::CAction(new CPresetCommand(preset), Core::kOwned);
            item->GetActionInfo().SetName(preset.GetName());
            presets->AddItem(item, true, "");
        }
    }
    // The submenu is added even without presets and then greyed: count stays 0 when m_plugin is
    // null or its list is empty. AddSubMenu returns the index that EnableItem needs.
    menu.EnableItem(menu.AddSubMenu(presets, true), count > 0);
}

// The slot's state is read once at the top and decides which items appear. For a reference whose
// plug-in is not loaded the order is More Info, Relocate (VST or VST3 references), Bypass greyed,
// the load and paste commands, No Plug-in and Track Undo; an empty slot begins with the load
// commands.
void CLoadAudioPluginAction::Execute()
{
    if (m_pluginProperty == nullptr || m_sampleRate == nullptr)
        return;
    IAudioPluginPropertyValue* reference = CurrentPluginValue();
    const bool holds = reference != nullptr;
    const bool loaded = IsPluginLoaded();
    // An empty slot is not missing: there has to be a reference whose plug-in is not loaded.
    const bool missing = holds && !loaded;
    const bool canPaste = SlotClipboard::HoldsReference();

    // The items only borrow these: they go after the menu (declared first, destroyed last).
    std::vector<std::unique_ptr<DataModel::CAction>> actions;
    // Returns a plain pointer that stays valid while the vector grows: growth moves the
    // unique_ptrs, not the actions they point to.
    auto item =
        [this, &actions](const char* text, void (CLoadAudioPluginAction::*command)(), bool enabled = true)
    {
        auto action = std::make_unique<DataModel::CAction>(
            new Core::TCommand<CLoadAudioPluginAction>(this, command), Core::kOwned);
        action->GetActionInfo().SetName(text);
        action->SetEnabled(enabled);
        actions.push_back(std::move(action));
        return actions.back().get();
    };
    GUI::CPopupMenu menu;

    if (holds)
    {
        const char* editorText = missing ? "More Info" : IsEditorShown() ? "Hide Editor" : "Show Editor";
        menu.AddItem(item(editorText, &CLoadAudioPluginAction::ToggleEditor), false, "");
    }
    if (missing && Answers(reference, Runtime::TTypeInfo<VSTHost::CVSTPluginPropertyValue>::TypeId))
        menu.AddItem(item("Relocate...", &CLoadAudioPluginAction::RelocateVST), false, "");
    if (missing && Answers(reference, Runtime::TTypeInfo<VST3Host::CVST3PluginPropertyValue>::TypeId))
        menu.AddItem(item("Relocate...", &CLoadAudioPluginAction::RelocateVST3), false, "");
    if (holds)
    {
        // Shown for any held reference but enabled just when the plug-in is loaded. The check mark
        // comes from the processor itself and stays off when there is none.
        const int bypass =
            menu.AddItem(item("Bypass", &CLoadAudioPluginAction::ToggleBypass, loaded), false, "");
        IAudioPluginItem* plugin = reference->GetPlugin();
        const Plugin::IAudioProcessor* processor =
            plugin != nullptr ? plugin->Get().GetAudioProcessor() : nullptr;
        menu.CheckItem(bypass, processor != nullptr && processor->IsBypassed());
    }
    if (loaded && holds)
        AddPresetsMenu(menu);
    if (loaded)
    {
        menu.AddItem(item("Cut", &CLoadAudioPluginAction::Cut), false, "");
        menu.AddItem(item("Copy", &CLoadAudioPluginAction::Copy), false, "");
        menu.AddItem(item("Center Editor", &CLoadAudioPluginAction::CenterEditor), false, "");
    }
    if (holds)
        menu.AddSeparator();
    menu.AddItem(item("Load VST...", &CLoadAudioPluginAction::LoadVST), false, "");
    menu.AddItem(item("Load VST3...", &CLoadAudioPluginAction::LoadVST3), false, "");
    menu.AddItem(item("Load AU...", &CLoadAudioPluginAction::LoadAU), false, "");
    menu.AddItem(item("Paste", &CLoadAudioPluginAction::Paste, canPaste), false, "");
    if (m_mappingProperty != nullptr)
        menu.AddItem(item("Paste with Map", &CLoadAudioPluginAction::PasteWithMap,
                          canPaste && SlotClipboard::HoldsParamsMap()),
                     false, "");
    // A kept record can be let go of like a reference.
    if (holds || CurrentKeptRecord() != nullptr)
        menu.AddItem(item("No Plug-in", &CLoadAudioPluginAction::Unload), false, "");
    menu.AddSeparator();

    // An m_slotIndex of -1 keeps out the parameter map menu and both MIDI menus, whatever else the
    // slot holds.
    if (loaded && holds && m_mappingProperty != nullptr && m_slotIndex != -1)
        AddParamsMapMenu(menu);
    const bool routable = loaded && m_routingProperty != nullptr && m_slotIndex != -1;
    if (routable && !m_attributes.midiInputPorts.empty())
        AddMIDIInputMenu(menu);
    if (routable && !m_attributes.midiOutputPorts.empty())
        AddMIDIOutputMenu(menu);
    if (loaded)
    {
        menu.AddItem(item("Audio I/O...", &CLoadAudioPluginAction::EditAudioIO), false, "");
        menu.AddSeparator();
    }
    if (loaded && m_customName != nullptr && m_pluginName != nullptr)
        menu.AddItem(item("Rename...", &CLoadAudioPluginAction::Rename), false, "");
    const int trackUndo =
        menu.AddItem(item("Track Undo", &CLoadAudioPluginAction::ToggleTrackUndo), false, "");
    menu.CheckItem(trackUndo, m_trackUndo.load());

    if (m_hostWidget == nullptr)
        return;
    // Popup must finish before the function ends, since menu and actions are locals and the items
    // point into the latter.
    m_popupPosition = GUI::GetMouseScreenPosition();
    menu.Popup(m_hostWidget->GetNativeHandle(), m_popupPosition);
}

// Asks for the opposite of the current state. "More Info" runs this too, so it also has to serve a
// reference whose plug-in is not loaded.
void CLoadAudioPluginAction::ToggleEditor()
{
    ShowEditorOrReportMissing(!IsEditorShown(), true);
}

void CLoadAudioPluginAction::CenterEditor()
{
    if (!m_editorWindow || !m_editorWindow->IsCreated())
        ShowEditor(true, true);
    if (!m_editorWindow)
        return;
    GUI::CenterWindowOnScreen(*m_editorWindow);
    m_editorWindow->BringToFront();
}

void CLoadAudioPluginAction::ToggleBypass()
{
    if (CurrentPluginValue() == nullptr || !IsPluginLoaded())
        return;
    Plugin::IAudioProcessor* processor = Processor();
    if (processor == nullptr)
        return;
    const bool bypassed = !processor->IsBypassed();
    processor->SetBypass(bypassed);
    // The parameter mirrors the state after the processor has taken it, as 1.0 for bypassed and
    // 0.0 for not; UpdateStatus comes last so that it sees both.
    if (m_bypass != nullptr)
        m_bypass->SetValue(bypassed ? 1.0 : 0.0);
    UpdateStatus();
}

void CLoadAudioPluginAction::ToggleTrackUndo()
{
    const bool track = !m_trackUndo.load();
    // Stored before the parameter moves, so code notified by SetValue already finds the new flag.
    // Without m_trackUndoParam the flag alone changes.
    m_trackUndo.store(track);
    if (m_trackUndoParam == nullptr)
        return;
    m_trackUndoParam->StartCapture();
    m_trackUndoParam->SetValue(track ? 1.0 : 0.0);
    m_trackUndoParam->StopCapture();
}

} // namespace Velto::Audio::PluginHost
