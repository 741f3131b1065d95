#pragma once

// One slot of the plug-in grid as the skin sees it: the custom action "load_plugin_action".
//
// The action binds itself, by identifier, to objects of the skin's application model: the custom
// property that holds the slot's hosted plug-in value, the product-wide mapping and routing table
// properties, the parameters and strings that show the slot's name and state, the forty mapping
// controls, and the skin's host widget. Every change of the plug-in property is followed: the
// action takes its own counted reference to the loaded plug-in (so the instance lives while the
// action works with it, whatever happens to the property), publishes names and state, listens to
// the hosted parameters, keeps the mapped controls and the editor window in step, and lets go of
// all of it when the plug-in goes.
//
// Threads. Everything runs on the model thread (the GUI thread that drives the skin) except the
// listeners on hosted parameters, which hosted plug-ins notify on any thread, the audio thread
// included. Those touch only atomics; work for the model thread is picked up there at once when
// the event came on that thread, else by a drain timer of the model's timer provider that runs
// only while a plug-in is held. So the audio thread never locks, allocates or queues. The action
// releases its plug-in reference on the model thread only, never on the audio thread.
//
// Work queued for later on the model thread (PostToModelThread) carries a cancellation token that
// Disconnect cancels: queued work never reaches a disconnected or deleted action.

#include "audio/dsp/AudioInit.h"
#include "audio/pluginhost/SharedAudioPlugin.h"
#include "audio/pluginhost/gui/CancellationToken.h"
#include "audio/pluginhost/gui/ParameterListener.h"
#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CustomAction.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velto::Runtime
{
class INamedObjectsFactory;
}
namespace Velto::GUI
{
class IWidget;
class CPopupMenu;
} // namespace Velto::GUI
namespace Velto::DataModel::GUIWidgets
{
class CGUISysStringFineEditDialog;
}
namespace Velto::Audio::Plugin
{
class CAudioPluginSkinGUI;
class CKeptRecordPropertyValue;
class IPluginEditor;
} // namespace Velto::Audio::Plugin

namespace Velto::Audio::PluginHost
{

class CGenericPluginEditor;
class CPluginEditorWindow;
class CParamsMappingTable;
class IAudioPluginPropertyValue;

class CLoadAudioPluginAction : public virtual AppEngine::ICustomAction
{
public:
    // The texts the user reads.
    static constexpr const char* kNoPluginName = "No Plug-in";
    static constexpr const char* kMissingPluginName = "Plug-In Missing!";
    static constexpr const char* kMappingFailedMessage = "Mapping failed: no control available.";
    // The status string's texts: "<name>, bypassed"; "<name> is missing: <reason>".
    static constexpr const char* kBypassedStatus = ", bypassed";
    static constexpr const char* kMissingStatus = " is missing";
    static constexpr const char* kUnnamedPlugin = "The plug-in";
    static constexpr const char* kPluginPropertyPrefix = "dsp.input_property";
    static constexpr const char* kHostWidgetId = "veltoUI.widget";
    static constexpr const char* kAliveId = "alive";
    // The interface id under which the skin widget publishes itself as "veltoUI.widget".
    static constexpr const char* kHostWidgetTypeId = "{38101C8C-BF9A-4DC9-A467-2ED34D14D7CB}";
    static constexpr double kUnsetPosition = 9999999.0;
    // How often hosted-parameter events left by other threads are picked up.
    static constexpr int kDrainPeriodMilliseconds = 20;

    // The argument of the MIDI input menu commands.
    struct MIDIInSpec
    {
        std::int32_t port = 0;
        std::int32_t channel = 0;
    };

    class CParamLearner;
    class CMappedParameter;

    // The three objects of the plug-in GUI, none owned (each may be null).
    CLoadAudioPluginAction(Core::ICapture* skinUICapture, Core::ICommand* stateChangedCommand,
                           Runtime::INamedObjectsFactory* preferences);
    // Does not disconnect: the skin engine did (Disconnect also runs here when it did not).
    ~CLoadAudioPluginAction() override;
    CLoadAudioPluginAction(const CLoadAudioPluginAction&) = delete;
    CLoadAudioPluginAction& operator=(const CLoadAudioPluginAction&) = delete;

    // ICustomAction (model thread).
    Core::IMessageLog* SetContext(Core::IMessageLog* log) override;
    // True when the plug-in property, the sample-rate parameter and "alive" were found.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    // Builds the slot menu for the slot's current state, pops it up over the host widget and runs the
    // chosen command before returning.
    void Execute() override;
    bool OpensContextMenu() const override { return true; }

    // The attributes, set by the factory before Connect.
    struct CAttributes
    {
        std::string pluginPropertyId, sampleRateParamId, maxBlockSizeParamId, pluginNameStringId,
            customNameStringId, errorParamId, bypassParamId, loadedParamId, showEditorParamId, editorHPositionParamId,
            editorVPositionParamId, trackUndoParamId, vstPathStringId, paramMappingPropertyId, midiRoutingPropertyId,
            messageStringId;
        // The string that tells the user what the slot holds: the plug-in's full name (custom name
        // first), whether it is bypassed, or why it is missing; empty for an empty slot. A skin
        // shows it as the slot's tooltip.
        std::string statusStringId;
        std::vector<std::string> mappingParamIds, mappingNameStringIds, mappingEnabledParamIds;
        std::string genericEditorSkinPath, displayPrefix;
        // Where the generic editor's skin and what it reads may come from, when the slot's skin
        // named it: unset for a slot configured by the program itself. A path the skin gave
        // elsewhere is kept apart, to be reported, and leaves the slot without a generic editor.
        std::optional<std::vector<std::string>> genericEditorSkinFolders;
        std::string refusedGenericEditorSkinPath;
        std::vector<std::string> midiInputPorts, midiOutputPorts;
    };
    CAttributes& GetAttributes() { return m_attributes; }
    const CAttributes& GetAttributes() const { return m_attributes; }

    // Queries (model thread).
    bool IsPluginLoaded() const { return m_plugin != nullptr; }
    bool HasPluginReference() const;
    int GetSlotIndex() const { return m_slotIndex; }
    bool IsLearning() const { return m_learnMode; }
    bool IsTrackingUndo() const { return m_trackUndo; }
    bool IsEditorShown() const;
    bool IsAlive() const;
    bool HasEditorPosition() const;
    CPluginEditorWindow* GetEditorWindow() const { return m_editorWindow.get(); }
    int GetLearnerCount() const { return static_cast<int>(m_learners.size()); }
    CParamLearner* GetLearner(int index) const;
    int GetMappedParameterCount() const { return static_cast<int>(m_mapped.size()); }

    // Commands (model thread).
    void ShowEditor(bool show, bool updateParameter);
    void OpenEditor(GUI::IWidget* owner);
    Plugin::IPluginEditor* GetPluginEditor(IAudioPluginItem& plugin);
    void ApplyEditorPosition();
    void StartLearning();
    void StopLearning();
    void SetLearnMode(bool learn);
    void UpdateMappedParameters();
    void ClearMappedParameters();
    // Maps the parameter to the first free control, or unmaps it when it is mapped; -1 unmaps every
    // parameter of this slot. False when the table has no free control or no mapping property is bound.
    bool UpdateParamMapping(int paramIndex);
    // A control it maps is set to its parameter's value by SyncMappedControls, which the caller runs
    // once the table is the property's value and its gesture has ended.
    bool ToggleParamMapping(CParamsMappingTable& table, int paramIndex);
    // Maps the parameter to the first free control even when another control drives it already, as
    // a hand-made table may have it. False when no control is free.
    bool MapToFreeControl(CParamsMappingTable& table, int paramIndex);
    // Sets each control that ToggleParamMapping mapped since the last call to its parameter's value.
    // The chain takes a new table from the property only after its gesture, but control values at
    // once: set sooner, a control would drive, for a block or more, the parameter it drove before.
    void SyncMappedControls();
    void ReleasePlugin();
    // The audio settings a newly created hosted plug-in starts with, read from the model now.
    DSP::AudioInitInfo GetAudioInitInfo() const;

    // Slot menu commands (model thread).
    void ToggleEditor();
    void CenterEditor();
    void ToggleBypass();
    void ToggleTrackUndo();
    void ShowEditorOrReportMissing(bool show, bool updateParameter);

    // Loading and relocating from a file the user picks.
    void LoadVST();
    void LoadVST3();
    void LoadAU();
    void RelocateVST();
    void RelocateVST3();

    // The slot clipboard.
    void Cut();
    void Copy();
    void Paste();
    void PasteWithMap();
    void Unload();

    // Rename and the audio I/O dialog.
    void Rename();
    void EditAudioIO();

    // Parameter mapping and MIDI routing commands, and the submenus that offer them.
    void MapAllParams();
    void ToggleLearnMode();
    void ToggleParam(int paramIndex);
    void ConnectMIDIInput(MIDIInSpec spec);
    void DisconnectMIDIInput(MIDIInSpec spec);
    void ConnectMIDIOutput(int port);
    void DisconnectMIDIOutput(int port);
    void AddParamsMapMenu(GUI::CPopupMenu& menu);
    void AddMIDIInputMenu(GUI::CPopupMenu& menu);
    void AddMIDIOutputMenu(GUI::CPopupMenu& menu);

    // Runs the work later on the model thread unless the action disconnects or goes first.
    void PostToModelThread(std::function<void()> work);
    // Model thread: picks up hosted-parameter events left by other threads (the drain timer's work).
    void DrainHostedEvents();
    // Model thread: the slot's bypass value takes the plug-in's, where the plug-in changed it.
    void FollowPluginBypass();

    // The hosted-parameter tracking listeners (any thread).
    void OnHostedCaptureStarted();
    void OnHostedValueChanged();
    void OnHostedCaptureEnded();

private:
    using IConstParam = DataModel::IConstCaptureParam;
    using IParam = DataModel::ICaptureParam;
    using IString = DataModel::ICaptureString;
    using IConstString = DataModel::IConstCaptureString;
    using IProperty = DataModel::ICaptureCustomProperty;
    using IConstProperty = DataModel::IConstCaptureCustomProperty;

    template <class T> T* Find(const std::string& id, AppEngine::IAppModelConnect& model);
    template <class T> T* FindIfSet(const std::string& id, AppEngine::IAppModelConnect& model);

    IAudioPluginPropertyValue* CurrentPluginValue() const;
    // The record the slot keeps because it could not be used as it stands (its plug-in is
    // missing); null for any other value.
    const Plugin::CKeptRecordPropertyValue* CurrentKeptRecord() const;
    CParamsMappingTable* CurrentMappingTable() const;
    Plugin::IAudioProcessor* Processor() const;
    void AttachHostedListeners(bool attach);
    void ResynchronizeCaptureCount();
    void StartDrainTimer();
    void StopDrainTimer();
    void Retire(std::unique_ptr<CParameterListener> listener);
    void FreeRetired();

    // Model reactions.
    void OnPluginPropertyChanged();
    void OnMappingTableChanged() { UpdateMappedParameters(); }
    void UpdatePluginNames();
    void UpdateStatus();
    static std::string MissingStatus(const std::string& name, const char* reason);
    void OnTrackUndoChanged();
    void OnAliveChanged();
    void OnBypassChanged();
    void OnShowEditorChanged();
    void NotifyStateChanged();
    void RecordUndoStep();
    void OnHostWindowChanged();
    void OnEditorWindowClosed();
    void OnEditorWindowMoved();
    void DestroyEditorWindow();

    // Rename, audio I/O and routing.
    using CRenameDialog = DataModel::GUIWidgets::CGUISysStringFineEditDialog;
    struct CRenameDialogDeleter
    {
        void operator()(CRenameDialog* dialog) const;
    };
    void ReportReopenFailure(const std::string& reason);
    bool IsValidMIDIInSpec(const MIDIInSpec& spec) const;
    template <class Change> void ChangeRoutingTable(Change change);
    std::unique_ptr<CRenameDialog, CRenameDialogDeleter> m_renameDialog;

    CAttributes m_attributes;

    Core::TCommand<CLoadAudioPluginAction> m_pluginPropertyListener{this, &CLoadAudioPluginAction::OnPluginPropertyChanged};
    Core::TCommand<CLoadAudioPluginAction> m_mappingListener{this, &CLoadAudioPluginAction::OnMappingTableChanged};
    Core::TCommand<CLoadAudioPluginAction> m_namesListener{this, &CLoadAudioPluginAction::UpdatePluginNames};
    Core::TCommand<CLoadAudioPluginAction> m_trackUndoListener{this, &CLoadAudioPluginAction::OnTrackUndoChanged};
    Core::TCommand<CLoadAudioPluginAction> m_aliveListener{this, &CLoadAudioPluginAction::OnAliveChanged};
    Core::TCommand<CLoadAudioPluginAction> m_bypassListener{this, &CLoadAudioPluginAction::OnBypassChanged};
    Core::TCommand<CLoadAudioPluginAction> m_showEditorListener{this, &CLoadAudioPluginAction::OnShowEditorChanged};
    Core::TCommand<CLoadAudioPluginAction> m_positionListener{this, &CLoadAudioPluginAction::ApplyEditorPosition};
    Core::TCommand<CLoadAudioPluginAction> m_hostedStartedListener{this, &CLoadAudioPluginAction::OnHostedCaptureStarted};
    Core::TCommand<CLoadAudioPluginAction> m_hostedChangedListener{this, &CLoadAudioPluginAction::OnHostedValueChanged};
    Core::TCommand<CLoadAudioPluginAction> m_hostedEndedListener{this, &CLoadAudioPluginAction::OnHostedCaptureEnded};
    Core::TCommand<CLoadAudioPluginAction> m_hostWindowListener{this, &CLoadAudioPluginAction::OnHostWindowChanged};
    Core::TCommand<CLoadAudioPluginAction> m_editorClosedListener{this, &CLoadAudioPluginAction::OnEditorWindowClosed};
    Core::TCommand<CLoadAudioPluginAction> m_editorMovedListener{this, &CLoadAudioPluginAction::OnEditorWindowMoved};
    Core::TCommand<CLoadAudioPluginAction> m_drainCommand{this, &CLoadAudioPluginAction::DrainHostedEvents};

    Core::IMessageLog* m_log = nullptr;
    System::IThreadInvoker* m_invoker = nullptr;
    System::ITimerProvider* m_timers = nullptr;

    IConstProperty* m_pluginProperty = nullptr;
    IConstParam* m_sampleRate = nullptr;
    IConstParam* m_maxBlockSize = nullptr;
    IConstParam* m_connectedInputs = nullptr;
    IConstParam* m_connectedOutputs = nullptr;
    IConstParam* m_inputBusses = nullptr;
    IConstParam* m_outputBusses = nullptr;
    IString* m_pluginName = nullptr;
    IString* m_customName = nullptr;
    IParam* m_error = nullptr;
    IParam* m_loaded = nullptr;
    IParam* m_bypass = nullptr;
    IParam* m_showEditor = nullptr;
    IParam* m_hPosition = nullptr;
    IParam* m_vPosition = nullptr;
    IParam* m_trackUndoParam = nullptr;
    IConstString* m_vstPath = nullptr;
    IConstParam* m_alive = nullptr;
    IProperty* m_mappingProperty = nullptr;
    IProperty* m_routingProperty = nullptr;
    IString* m_message = nullptr;
    IString* m_status = nullptr;
    std::vector<IParam*> m_mappingControls;
    std::vector<IParam*> m_mappingEnabled;
    std::vector<IString*> m_mappingNames;

    std::vector<std::unique_ptr<CMappedParameter>> m_mapped;
    // Controls mapped by ToggleParamMapping and not yet set: (control, parameter index).
    std::vector<std::pair<int, int>> m_controlsToSync;
    std::vector<std::unique_ptr<CParamLearner>> m_learners;
    // Listeners let go of while one of them may still be on the stack; freed at the next safe point.
    std::vector<std::unique_ptr<CParameterListener>> m_retired;
    int m_handlerDepth = 0;

    std::unique_ptr<CPluginEditorWindow> m_editorWindow;
    IAudioPluginItem* m_plugin = nullptr; // one counted reference; model thread only
    std::unique_ptr<CGenericPluginEditor> m_genericEditor;
    GUI::IWidget* m_hostWidget = nullptr;

    Core::ICapture* m_skinUICapture;
    Core::ICommand* m_stateChanged;
    Runtime::INamedObjectsFactory* m_preferences;

    // Written by hosted-parameter listeners on any thread, read on the model thread.
    std::atomic<int> m_captureCount{0};
    std::atomic<bool> m_changePending{false};
    std::atomic<bool> m_notifyQueued{false};
    std::atomic<bool> m_undoStepQueued{false};
    // Written on the model thread, read by the hosted listeners.
    std::atomic<bool> m_trackUndo{true};
    CHostedEventRelay m_relay;
    bool m_drainTimerRunning = false;

    bool m_reactToShowEditor = true;
    int m_slotIndex = -1;
    bool m_learnMode = false;
    Core::C2DPoint m_popupPosition;
    CCancellationToken m_token;

    // Slot menu, loading and clipboard.
    enum class EPluginFormat
    {
        kVST,
        kVST3,
        kAU,
    };
    // Writable side of the plug-in property (the skin binds its read side); null when it has none.
    IProperty* WritablePluginProperty() const;
    // Connects a new hosted plug-in value as the state reader would: the property's metadata, the
    // preferences, then the current audio settings.
    void ConnectNewValue(IAudioPluginPropertyValue& value);
    // Puts another plug-in (or none) into the slot: the slot's parameters leave the mapping, the
    // custom name becomes `customName`, then the property takes `value` (as one gesture when
    // `asGesture`). False when a reaction to the mapping or the name took the property away.
    bool ReplacePluginValue(const DataModel::Objects::IDynamicPropertyValue& value, const char* customName,
                            bool asGesture);
    void LoadFromFile(EPluginFormat format);
    void RelocateFromFile(EPluginFormat format);
    // The paste itself; false when nothing was pasted.
    bool PasteReference();
    void AddPresetsMenu(GUI::CPopupMenu& menu);
};

// Learns the next touch of one hosted parameter: maps it to the first free control.
class CLoadAudioPluginAction::CParamLearner : public CParameterListener
{
public:
    CParamLearner(CLoadAudioPluginAction& action, int paramIndex, const DataModel::IConstCaptureParam& param,
                  CHostedEventRelay& relay)
        : CParameterListener(param, relay), m_action(action), m_paramIndex(paramIndex)
    {
    }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    int GetParamIndex() const { return m_paramIndex; }
    // Model thread.
    void TryLearn();

protected:
    void OnCaptureStarted() override { TryLearn(); }
    void OnValueChanged() override { TryLearn(); }
    void OnCaptureEnded() override { TryLearn(); }

private:
    CLoadAudioPluginAction& m_action;
    int m_paramIndex;
    bool m_enabled = true;
};

// Makes one mapping control follow its hosted parameter, through normalised positions, without
// writing back what the user does on the control itself.
class CLoadAudioPluginAction::CMappedParameter : public CParameterListener
{
public:
    CMappedParameter(const DataModel::IConstCaptureParam& param, DataModel::ICaptureParam& control,
                     CHostedEventRelay& relay)
        : CParameterListener(param, relay), m_control(&control)
    {
    }
    ~CMappedParameter() override;
    void Disconnect() override;
    void OnCaptureStarted() override;
    void OnValueChanged() override;
    void OnCaptureEnded() override;

private:
    DataModel::ICaptureParam* m_control; // not owned; null after Disconnect
    bool m_hostedEditing = false;
};

} // namespace Velto::Audio::PluginHost
