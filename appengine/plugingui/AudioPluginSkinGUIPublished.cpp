// What the skin GUI itself publishes into every skin it loads: its actions, one MIDI menu action
// per plug-in control, and the current preset's name and modified flag.

#include "appengine/plugingui/AudioPluginSkinGUI.h"

#include "appengine/model/SkinModel.h"
#include "appengine/plugingui/MIDIAutomSetupCommand.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/plugin/MIDIController.h"
#include "datamodel/Action.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "serialization/IncrementalHistoryManager.h"

#include <cstring>
#include <functional>

namespace Velto::Audio::Plugin
{

namespace
{

// Creates the skin GUI's named actions once and hands them to each skin model that is loaded. A
// constant table gives their ids, captions and needs, and an array in the same order gives their
// work, so table index, work and m_guiActions entry always belong together. MakeGUIActions must
// run before PublishGUIObjects, which reads the actions by that index and first sets their enabled
// states. The models only borrow actions, while the wrappers for the preset's name and modified
// flag pass to the model. Those wrappers read from the GUI object and are refreshed by its
// notifications.
class CWorkCommand final : public Core::ICommand
{
public:
    explicit CWorkCommand(std::function<void()> work) : m_work(std::move(work)) {}
    void Execute() override { m_work(); }

private:
    std::function<void()> m_work;
};

// Which connection an action needs besides the skin's reference to it.
enum class ENeeds
{
    kNothing,
    kHistory,
    kPresets,
};

// One row ties an id to its caption and its condition. The id is what a skin uses to refer to the
// action and what GetGUIAction looks up, so renaming it breaks both.
struct SActionEntry
{
    const char* id;
    // Null leaves the action's name unset.
    const char* caption;
    // Decides whether the action is published at all; whether it is enabled is set separately.
    ENeeds needs;
};

// In the order they are published.
constexpr SActionEntry kGUIActions[] = {
    {"OpenMenu", nullptr, ENeeds::kNothing},
    {"OpenPresetsMenu", "Presets", ENeeds::kNothing},
    {"DisplayAbout", "About", ENeeds::kNothing},
    {"OpenManual", "User Manual", ENeeds::kNothing},
    {"OpenWebsite", "Check for Updates", ENeeds::kNothing},
    {"Undo", "Undo", ENeeds::kHistory},
    {"Redo", "Redo", ENeeds::kHistory},
    {"LoadPreset", "Load...", ENeeds::kPresets},
    {"SavePreset", "Save As...", ENeeds::kPresets},
    {"SaveCurrentPreset", "Save", ENeeds::kPresets},
    {"SaveAsDefaultPreset", "Save As User Default", ENeeds::kPresets},
    {"NextPreset", "Next Preset", ENeeds::kPresets},
    {"PreviousPreset", "Previous Preset", ENeeds::kPresets},
    {"ResetPresetMIDISettings", nullptr, ENeeds::kNothing},
};

} // namespace

void CAudioPluginSkinGUI::MakeGUIActions()
{
    // Menus and dialogs run modally: the asynchronous ones leave the skin's event first.
    auto later = [this](std::function<void()> work) { return [this, work] { PostGuarded(work); }; };
    // Must follow the order of kGUIActions row by row, since the loop below pairs them by index.
    // Entries wrapped in `later` are posted and run after the triggering event; the others run
    // within it.
    const std::function<void()> work[] = {
        later([this] { OpenMenu(); }),
        later([this] { OpenPresetsMenu(); }),
        later([this] { DisplayAbout(); }),
        [this] { OpenManual(); },
        [this] { OpenWebsite(); },
        later(
            [this]
            {
                // The history is looked up when the posted work runs, not when the action is made,
                // so a history that has gone in the meantime is simply skipped.
                if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
                    history->Undo();
            }),
        later(
            [this]
            {
                if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
                    history->Redo();
            }),
        later([this] { LoadPreset(); }),
        [this] { SavePreset(); },
        [this] { SaveCurrentPreset(); },
        [this] { SaveAsDefaultPreset(); },
        later([this] { NextPreset(); }),
        later([this] { PreviousPreset(); }),
        [this] { ResetPresetMIDISettings(); },
    };
    // Catches a row added to only one of the two lists. It cannot see a different order: two
    // swapped entries would compile and run each other's work.
    static_assert(std::size(kGUIActions) == std::size(work));
    for (std::size_t i = 0; i < std::size(kGUIActions); ++i)
    {
        // The action owns its command, and the command holds its own copy of the closure, so the
        // local array may go when this method returns.
        auto action = std::make_unique<DataModel::CAction>(new CWorkCommand(work[i]), Core::kOwned);
        if (kGUIActions[i].caption != nullptr)
            action->GetActionInfo().SetName(kGUIActions[i].caption);
        // m_guiActions is the owner. It holds pointers, so the actions keep their addresses when
        // the vector grows, and models can go on borrowing them. A second run would append a
        // second set.
        m_guiActions.emplace_back(kGUIActions[i].id, std::move(action));
    }
}

// Returns a borrowed pointer, or null for an unknown or null id. Callers test for null, so the
// state updates also work before the actions exist.
DataModel::CAction* CAudioPluginSkinGUI::GetGUIAction(const char* id) const
{
    for (const auto& [name, action] : m_guiActions)
        if (id != nullptr && name == id)
            return action.get();
    return nullptr;
}

// All actions are created whatever the connections offer, so "Undo" and "Redo" exist even without
// a history; they are then disabled.
void CAudioPluginSkinGUI::UpdateHistoryActions()
{
    Serialization::IHistoryManager* history = m_connections.GetUndoHistory();
    if (DataModel::CAction* undo = GetGUIAction("Undo"))
        undo->SetEnabled(history != nullptr && history->CanUndo());
    if (DataModel::CAction* redo = GetGUIAction("Redo"))
        redo->SetEnabled(history != nullptr && history->CanRedo());
}

void CAudioPluginSkinGUI::OnControlSetupChanged()
{
    // Counts the change as an edit first, so whoever hears the state notification after it finds
    // the edit already registered.
    OnPluginValueEdited();
    m_stateChanged.Notify();
}

// Runs for a model that is being filled. A null filter lets everything through; otherwise only ids
// that the filter contains are wanted.
void CAudioPluginSkinGUI::PublishGUIObjects(AppEngine::ISkinModel& model, const AppEngine::ISkinModelExposure* filter)
{
    // Enabled states are brought up to date before anything is added, so a skin starts with the
    // right ones instead of those from the last load.
    const bool saving = m_connections.GetOptions().serializeState;
    if (DataModel::CAction* save = GetGUIAction("SavePreset"))
        save->SetEnabled(saving);
    if (DataModel::CAction* save = GetGUIAction("SaveCurrentPreset"))
        save->SetEnabled(CanSaveCurrentPreset());
    if (DataModel::CAction* save = GetGUIAction("SaveAsDefaultPreset"))
        save->SetEnabled(saving);
    UpdateHistoryActions();

    for (std::size_t i = 0; i < std::size(kGUIActions); ++i)
    {
        const SActionEntry& entry = kGUIActions[i];
        // An action whose connection is missing is left out of the model, not just disabled.
        if (entry.needs == ENeeds::kHistory && m_connections.GetUndoHistory() == nullptr)
            continue;
        if (entry.needs == ENeeds::kPresets && m_connections.GetPresetsManager() == nullptr)
            continue;
        // Lent, not given: the same action serves each skin that is loaded, so m_guiActions has to
        // outlive the models.
        model.AddAction(entry.id, m_guiActions[i].second.get(), filter, Core::kBorrowed);
    }

    IMIDIController* controller = m_connections.GetMIDIController();
    if (controller == nullptr || m_lastCC == nullptr)
        return;
    auto controlSetup = [&](const char* side, Containers::IVector<IMIDICCSetting>& settings, bool output,
                            Core::TIValue<bool>* flag)
    {
        for (int i = 0; i < settings.GetCount(); ++i)
        {
            // The first input gives "Show_dsp.input0_ControlSetup". Skins refer to this text, so
            // its parts and the count from 0 are fixed.
            const std::string id = std::string("Show_") + side + std::to_string(i) + "_ControlSetup";
            // Tested before the command is built, so a skin that shows few of these menus does not
            // cost one command and one stored action per control.
            if (filter != nullptr && !filter->Contains(id.c_str()))
                continue;
            // Stays null when there are more CC settings than parameters, or no parameter list at
            // all. With 10 settings and 8 parameters, the actions for 8 and 9 are made without
            // parameter information.
            const DataModel::Objects::IConstParamInfo* info = nullptr;
            if (!output && m_connections.GetInputParams() != nullptr && i < m_connections.GetInputParams()->GetCount())
                info = &m_connections.GetInputParams()->GetAt(i).GetInfo();
            if (output && m_connections.GetOutputParams() != nullptr && i < m_connections.GetOutputParams()->GetCount())
                info = &m_connections.GetOutputParams()->GetAt(i).GetInfo();
            // The command for all controls of the same side, so an input's menu leads to the
            // inputs and an output's to the outputs.
            Core::ICommand* allControls = &m_inputControlsSettings;
            if (output)
                allControls = &m_outputControlsSettings;
            // Works on the controller's own setting and not on a copy, so the controller's list
            // has to stay in place while these actions exist.
            auto* command = new CMIDIAutomSetupCommand(m_skin, settings.GetAt(i), *m_lastCC, info,
                                                       m_skin.GetSkinData(), flag, output, &m_controlSetupChanged,
                                                       allControls);
            auto action = std::make_unique<DataModel::CAction>(command, Core::kOwned);
            model.AddAction(id.c_str(), action.get(), filter, Core::kBorrowed);
            // The model has only borrowed the action, so it is kept here. Moving the unique_ptr
            // does not move the action itself, and the address given to the model stays good.
            m_controlSetupActions.push_back(std::move(action));
        }
    };
    controlSetup("dsp.input", controller->GetInputCCSettings(), false, m_connections.GetMIDIInputDefault());
    controlSetup("dsp.output", controller->GetOutputCCSettings(), true, m_connections.GetMIDIOutputDefault());

    using namespace DataModel::Objects;
    if (filter == nullptr || filter->Contains("current_preset.name"))
    {
        using CName = DataModel::TConstCaptureValueWrapper<CAudioPluginSkinGUI, IConstStringInfo, CStringInfo,
                                                           const char*>;
        // Holds no text of its own: it reads the name through the getter, and m_presetNameChanged
        // tells it when to read again. UpdateCurrentPreset fires that after storing a new name.
        auto* name = new CName(this, &CAudioPluginSkinGUI::GetCurrentPresetNameText, &m_presetNameChanged);
        name->GetDescription().SetName("Preset Name");
        name->GetDescription().SetDefaultValue("No Name");
        // Owned by the model, unlike the actions: a wrapper is made for each model and goes with
        // it.
        model.AddWrappedConstString("current_preset.name", name, filter, Core::kOwned);
    }
    if (filter == nullptr || filter->Contains("current_preset.modified"))
    {
        using CModified = DataModel::TConstCaptureValueWrapper<CAudioPluginSkinGUI, IConstParamInfo, CParamInfo, double>;
        auto* modified =
            new CModified(this, &CAudioPluginSkinGUI::GetPresetModifiedValue, &m_presetModifiedChanged);
        // The flag is published as a number, 0 for unmodified and 1 for modified, starting at 0.
        modified->GetDescription().Set(CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0, "Preset Modified"));
        model.AddWrappedConstParam("current_preset.modified", modified, filter, Core::kOwned);
    }
}

} // namespace Velto::Audio::Plugin
