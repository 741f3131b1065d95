/*
 * Ties one plug-in slot of a skin to the application model: Connect looks up the model objects,
 * and the plug-in held by the connected property is then mirrored into the name, status, error,
 * bypass and mapping objects. Events from the hosted parameters are handled at once on the model
 * thread; from other threads they leave atomic flags and a mark in the relay, which
 * DrainHostedEvents picks up on a timer. Listeners are retired rather than destroyed while a
 * handler runs, counted by m_handlerDepth. Disconnect undoes Connect in a fixed order, because
 * releasing the plug-in still needs the relay, timers and invoker.
 */
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/KeptRecordPropertyValue.h"
#include "audio/plugin/PluginEditor.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "audio/pluginhost/gui/GenericPluginEditor.h"
#include "audio/pluginhost/gui/PluginEditorWindow.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamPositionMapper.h"
#include "datamodel/StringInfo.h"
#include "gui/WidgetInterfaces.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Velto::Audio::PluginHost
{

namespace
{

// A write that counts as one user edit of the object.
template <class T, class V> void SetCaptured(T* object, V value)
{
    // Many of the model objects are optional and stay null when their id is empty or not found, so
    // callers pass them here unchecked.
    if (object == nullptr)
        return;
    object->StartCapture();
    object->SetValue(value);
    object->StopCapture();
}

// The slot number after the property prefix: every occurrence of the prefix is dropped and the
// rest read as a base-10 number, as strtol reads it; -1 when no digit is taken.
int ParseSlotIndex(const std::string& id)
{
    // With the prefix removed, "12" gives 12 and "12abc" also gives 12, since strtol stops at the
    // first character it cannot use. The -1 returned for unreadable text is the value that
    // StartLearning and UpdateMappedParameters test for before they do anything with mappings.
    std::string rest = id;
    const std::string prefix = CLoadAudioPluginAction::kPluginPropertyPrefix;
    for (std::size_t at = rest.find(prefix); at != std::string::npos; at = rest.find(prefix, at))
        rest.erase(at, prefix.size());
    const char* begin = rest.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would otherwise be taken for ERANGE below.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return -1;
    return static_cast<int>(value);
}

// Work for the model thread that does nothing once its owner's token is cancelled.
class CGuardedWork final : public Core::ICommand
{
public:
    // The token is copied, and copies share one flag. After the owner calls Renew, this copy still
    // refers to the old, cancelled flag, so work queued before a disconnect stays dead even if the
    // action connects again.
    CGuardedWork(CCancellationToken token, std::function<void()> work) : m_token(std::move(token)), m_work(std::move(work)) {}
    void Execute() override
    {
        // The check is made when the work runs, not when it is queued, because the owner may
        // disconnect in between.
        if (!m_token.IsCancelled())
            m_work();
    }

private:
    CCancellationToken m_token;
    std::function<void()> m_work;
};

// Holds back immediate handling of hosted events while listeners are attached or detached.
class CRewiring
{
public:
    // The destructor ends what the constructor began, so early returns in the wiring methods
    // cannot leave the relay held back. The scopes nest: UpdateMappedParameters holds one while it
    // calls ClearMappedParameters, which opens another.
    explicit CRewiring(CHostedEventRelay& relay) : m_relay(relay) { m_relay.BeginRewiring(); }
    ~CRewiring() { m_relay.EndRewiring(); }
    CRewiring(const CRewiring&) = delete;
    CRewiring& operator=(const CRewiring&) = delete;

private:
    CHostedEventRelay& m_relay;
};

} // namespace

template <class T> T* CLoadAudioPluginAction::Find(const std::string& id, AppEngine::IAppModelConnect& model)
{
    Runtime::IDynamicObject* object = model.FindObject(id.c_str());
    if (object == nullptr)
    {
        if (m_log != nullptr)
            m_log->Log(Core::kSeverityError, (id + ": Unknown identifier (object does not exist).").c_str(), 0);
        return nullptr;
    }
    T* result = nullptr;
    if constexpr (std::is_same_v<T, GUI::IWidget>)
    {
        // GetInterface hands back an untyped pointer, so the id asked for and the type in the cast
        // must agree. Widgets are looked up by their own id constant, other types by the id in
        // their type info.
        result = static_cast<GUI::IWidget*>(object->GetInterface(kHostWidgetTypeId));
    }
    else
        result = static_cast<T*>(object->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    if (result == nullptr && m_log != nullptr)
        m_log->Log(Core::kSeverityError,
                   (id + ": Unknown " + "object" + " identifier (wrong object type).").c_str(), 0);
    return result;
}

template <class T> T* CLoadAudioPluginAction::FindIfSet(const std::string& id, AppEngine::IAppModelConnect& model)
{
    // An empty id means the skin did not ask for this object, which is no error; calling Find
    // directly would log one if the lookup fails. Null therefore means either "not wanted" or "not
    // found", and users of these members test for null.
    return id.empty() ? nullptr : Find<T>(id, model);
}

CLoadAudioPluginAction::CLoadAudioPluginAction(Core::ICapture* skinUICapture, Core::ICommand* stateChangedCommand,
                                               Runtime::INamedObjectsFactory* preferences)
    : m_skinUICapture(skinUICapture), m_stateChanged(stateChangedCommand), m_preferences(preferences)
{
}

CLoadAudioPluginAction::~CLoadAudioPluginAction()
{
    // The skin engine disconnects before deleting; a caller that did not still gets a clean end.
    Disconnect();
    // Disconnect renewed the token, which leaves a live flag behind. Cancelling that one too stops
    // work queued since then from running after the action is gone.
    m_token.Cancel();
    // Cleared whatever the handler depth is, unlike in FreeRetired, so that the listeners go while
    // the relay they were built with still exists.
    m_retired.clear();
}

Core::IMessageLog* CLoadAudioPluginAction::SetContext(Core::IMessageLog* log)
{
    // The previous log is handed back so that a caller can put it back afterwards.
    Core::IMessageLog* previous = m_log;
    m_log = log;
    return previous;
}

bool CLoadAudioPluginAction::Connect(AppEngine::IAppModelConnect& model)
{
    // Connecting again starts from a clean state: the old listeners are detached and the old
    // plug-in released before the members below are overwritten, as the old objects could not be
    // reached afterwards.
    Disconnect();
    m_invoker = model.GetThreadInvoker();
    m_timers = model.GetTimerProvider();
    m_relay.SetInvoker(m_invoker);

    const CAttributes& a = m_attributes;
    if (m_log != nullptr && !a.refusedGenericEditorSkinPath.empty())
        m_log->Log(Core::kSeverityError,
                   (a.refusedGenericEditorSkinPath +
                    ": a generic editor skin may be loaded only from the skin's own folder or the skin folders")
                       .c_str(),
                   0);
    m_pluginProperty = Find<IConstProperty>(a.pluginPropertyId, model);
    m_slotIndex = ParseSlotIndex(a.pluginPropertyId);
    m_sampleRate = Find<IConstParam>(a.sampleRateParamId, model);
    m_maxBlockSize = Find<IConstParam>(a.maxBlockSizeParamId, model);
    m_connectedInputs = Find<IConstParam>("dsp.connected_inputs_count", model);
    m_connectedOutputs = Find<IConstParam>("dsp.connected_outputs_count", model);
    m_inputBusses = Find<IConstParam>("dsp.input_busses_count", model);
    m_outputBusses = Find<IConstParam>("dsp.output_busses_count", model);
    m_alive = Find<IConstParam>(kAliveId, model);
    m_hostWidget = Find<GUI::IWidget>(kHostWidgetId, model);

    m_pluginName = FindIfSet<IString>(a.pluginNameStringId, model);
    m_customName = FindIfSet<IString>(a.customNameStringId, model);
    m_error = FindIfSet<IParam>(a.errorParamId, model);
    m_loaded = FindIfSet<IParam>(a.loadedParamId, model);
    m_bypass = FindIfSet<IParam>(a.bypassParamId, model);
    m_showEditor = FindIfSet<IParam>(a.showEditorParamId, model);
    m_hPosition = FindIfSet<IParam>(a.editorHPositionParamId, model);
    m_vPosition = FindIfSet<IParam>(a.editorVPositionParamId, model);
    m_trackUndoParam = FindIfSet<IParam>(a.trackUndoParamId, model);
    m_vstPath = FindIfSet<IConstString>(a.vstPathStringId, model);
    m_mappingProperty = FindIfSet<IProperty>(a.paramMappingPropertyId, model);
    m_routingProperty = FindIfSet<IProperty>(a.midiRoutingPropertyId, model);
    m_message = FindIfSet<IString>(a.messageStringId, model);
    m_status = FindIfSet<IString>(a.statusStringId, model);

    // The three mapping lists are parallel to the entries of the mapping table: entry i drives
    // control i and uses name i and enabled flag i. A failed lookup therefore leaves a null in its
    // place instead of shortening the list, which would shift the later controls to other entries.
    m_mappingControls.assign(a.mappingParamIds.size(), nullptr);
    for (std::size_t i = 0; i < a.mappingParamIds.size(); ++i)
        m_mappingControls[i] = Find<IParam>(a.mappingParamIds[i], model);
    m_mappingNames.assign(a.mappingNameStringIds.size(), nullptr);
    for (std::size_t i = 0; i < a.mappingNameStringIds.size(); ++i)
        m_mappingNames[i] = Find<IString>(a.mappingNameStringIds[i], model);
    m_mappingEnabled.assign(a.mappingEnabledParamIds.size(), nullptr);
    for (std::size_t i = 0; i < a.mappingEnabledParamIds.size(); ++i)
        m_mappingEnabled[i] = Find<IParam>(a.mappingEnabledParamIds[i], model);

    if (m_pluginProperty != nullptr)
    {
        // The property may already hold a plug-in, and no change event will come for that, so the
        // handler is run once by hand. It uses the objects found above, which is why it comes
        // after the lookups.
        m_pluginProperty->GetValueChangedEvent().AddListener(&m_pluginPropertyListener);
        OnPluginPropertyChanged();
    }
    if (m_mappingProperty != nullptr)
        m_mappingProperty->GetValueChangedEvent().AddListener(&m_mappingListener);
    // With a plug-in loaded, the handler above has done this already. The call matters when the
    // slot is empty: it still goes through ClearMappedParameters, which puts unassigned names and
    // flags back to their defaults.
    UpdateMappedParameters();
    if (m_customName != nullptr)
    {
        m_customName->GetValueChangedEvent().AddListener(&m_namesListener);
        UpdatePluginNames();
    }
    if (m_alive != nullptr)
        m_alive->GetValueChangedEvent().AddListener(&m_aliveListener);
    if (m_trackUndoParam != nullptr)
        m_trackUndoParam->GetValueChangedEvent().AddListener(&m_trackUndoListener);
    if (m_bypass != nullptr)
        m_bypass->GetValueChangedEvent().AddListener(&m_bypassListener);
    if (m_showEditor != nullptr)
        m_showEditor->GetValueChangedEvent().AddListener(&m_showEditorListener);
    if (m_hPosition != nullptr)
        m_hPosition->GetValueChangedEvent().AddListener(&m_positionListener);
    if (m_vPosition != nullptr)
        m_vPosition->GetValueChangedEvent().AddListener(&m_positionListener);
    if (m_hostWidget != nullptr)
        m_hostWidget->GetWindowChangedEvent().AddListener(&m_hostWindowListener);
    // Just these three objects decide the answer. Other missing objects are tolerated, and a false
    // result does not undo the listeners attached above; Disconnect does that.
    return m_pluginProperty != nullptr && m_sampleRate != nullptr && m_alive != nullptr;
}

void CLoadAudioPluginAction::Disconnect()
{
    // Work queued before this point must find nothing to do.
    m_token.Renew();
    if (m_hostWidget != nullptr)
        m_hostWidget->GetWindowChangedEvent().DetachListener(&m_hostWindowListener);
    m_hostWidget = nullptr;
    if (m_pluginProperty != nullptr)
        m_pluginProperty->GetValueChangedEvent().DetachListener(&m_pluginPropertyListener);
    if (m_mappingProperty != nullptr)
        m_mappingProperty->GetValueChangedEvent().DetachListener(&m_mappingListener);
    if (m_customName != nullptr)
        m_customName->GetValueChangedEvent().DetachListener(&m_namesListener);
    if (m_trackUndoParam != nullptr)
        m_trackUndoParam->GetValueChangedEvent().DetachListener(&m_trackUndoListener);
    if (m_bypass != nullptr)
        m_bypass->GetValueChangedEvent().DetachListener(&m_bypassListener);
    if (m_showEditor != nullptr)
        m_showEditor->GetValueChangedEvent().DetachListener(&m_showEditorListener);
    if (m_hPosition != nullptr)
        m_hPosition->GetValueChangedEvent().DetachListener(&m_positionListener);
    if (m_vPosition != nullptr)
        m_vPosition->GetValueChangedEvent().DetachListener(&m_positionListener);
    if (m_alive != nullptr)
        m_alive->GetValueChangedEvent().DetachListener(&m_aliveListener);

    // The model objects are forgotten before ReleasePlugin runs. With the mapping property null,
    // ClearMappedParameters stops after retiring its listeners, so a disconnect does not rewrite
    // the mapping names and enabled flags in the model.
    m_mappingProperty = nullptr;
    m_routingProperty = nullptr;
    m_alive = nullptr;
    m_sampleRate = nullptr;
    m_pluginProperty = nullptr;
    m_maxBlockSize = nullptr;
    m_connectedInputs = m_connectedOutputs = m_inputBusses = m_outputBusses = nullptr;
    m_loaded = m_error = m_showEditor = m_bypass = m_hPosition = m_vPosition = m_trackUndoParam = nullptr;

    DestroyEditorWindow();
    // The rename dialog edits the custom-name string, which the action no longer holds.
    m_renameDialog.reset();
    // The plug-in goes while the drain timer and the invoker are still known, so that its
    // listeners are detached before anything they refer to is forgotten.
    ReleasePlugin();
    // Normally ReleasePlugin has stopped the timer already and this call returns at once. It must
    // come before m_timers is cleared, since removing the timer goes through that pointer.
    StopDrainTimer();
    m_relay.SetInvoker(nullptr);
    m_invoker = nullptr;
    m_timers = nullptr;

    m_pluginName = m_customName = m_message = m_status = nullptr;
    m_vstPath = nullptr;
    m_mappingControls.clear();
    m_mappingNames.clear();
    m_mappingEnabled.clear();
    // If a handler of this action is still on the stack, this frees nothing, and the retired
    // listeners wait for a later call or for the destructor.
    FreeRetired();
}

IAudioPluginPropertyValue* CLoadAudioPluginAction::CurrentPluginValue() const
{
    // Null can mean that no property is connected or that its value is not a plug-in reference.
    // OnPluginPropertyChanged and UpdatePluginNames test m_pluginProperty separately where the
    // difference matters.
    if (m_pluginProperty == nullptr)
        return nullptr;
    const DataModel::Objects::IDynamicPropertyValue& value = m_pluginProperty->GetValue();
    return static_cast<IAudioPluginPropertyValue*>(
        const_cast<void*>(value.GetInterface(Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId)));
}

const Plugin::CKeptRecordPropertyValue* CLoadAudioPluginAction::CurrentKeptRecord() const
{
    if (m_pluginProperty == nullptr)
        return nullptr;
    return static_cast<const Plugin::CKeptRecordPropertyValue*>(m_pluginProperty->GetValue().GetInterface(
        Runtime::TTypeInfo<Plugin::CKeptRecordPropertyValue>::TypeId));
}

CParamsMappingTable* CLoadAudioPluginAction::CurrentMappingTable() const
{
    if (m_mappingProperty == nullptr)
        return nullptr;
    const DataModel::Objects::IDynamicPropertyValue& value = m_mappingProperty->GetValue();
    return static_cast<CParamsMappingTable*>(
        const_cast<void*>(value.GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId)));
}

Plugin::IAudioProcessor* CLoadAudioPluginAction::Processor() const
{
    return m_plugin != nullptr ? m_plugin->Get().GetAudioProcessor() : nullptr;
}

bool CLoadAudioPluginAction::HasPluginReference() const
{
    return CurrentPluginValue() != nullptr;
}

void CLoadAudioPluginAction::OnPluginPropertyChanged()
{
    // Read before the teardown below, which may destroy the window or empty it; the last step uses
    // it to decide whether the new plug-in's editor is opened.
    const bool editorWasShown = IsEditorShown();
    IAudioPluginPropertyValue* value = CurrentPluginValue();
    IAudioPluginItem* item = value != nullptr ? value->GetPlugin() : nullptr;
    // The same plug-in again needs no rewiring. Two nulls do not return here: an empty slot, or
    // one whose plug-in failed to load, must still publish its error, name and loaded values.
    if (m_plugin != nullptr && item == m_plugin)
        return;
    // A reference that yields no plug-in counts as unloading just as an empty property does.
    const bool unloading = m_pluginProperty != nullptr && item == nullptr;

    if (m_plugin != nullptr)
    {
        if (m_editorWindow)
        {
            // Unloading destroys the window and resets its stored position and shown state. When
            // another plug-in takes the slot, the window is kept and only emptied, so that it lets
            // go of the old editor before the old plug-in is released.
            if (unloading)
            {
                DestroyEditorWindow();
                SetCaptured(m_hPosition, kUnsetPosition);
                SetCaptured(m_vPosition, kUnsetPosition);
                if (m_showEditor != nullptr)
                {
                    // Writing 0 to the parameter would otherwise look like the user asking to hide
                    // the editor. The former setting is restored rather than set to true, so that
                    // an outer block on reactions is kept.
                    const bool react = m_reactToShowEditor;
                    m_reactToShowEditor = false;
                    if (m_skinUICapture != nullptr)
                        m_skinUICapture->StartCapture();
                    SetCaptured(m_showEditor, 0.0);
                    if (m_skinUICapture != nullptr)
                        m_skinUICapture->StopCapture();
                    m_reactToShowEditor = react;
                }
            }
            else
                m_editorWindow->SetEditor(nullptr, nullptr, nullptr);
        }
        ReleasePlugin();
    }

    if (item != nullptr)
    {
        // The action holds its own reference for as long as m_plugin is set; ReleasePlugin gives
        // it back.
        item->AddRef();
        m_plugin = item;
    }
    if (m_plugin != nullptr)
    {
        AttachHostedListeners(true);
        StartDrainTimer();
        if (m_error != nullptr)
            m_error->SetValue(0.0);
        // The plug-in's own bypass state is taken over here, not the parameter's former value. An
        // item without an audio processor counts as not bypassed.
        if (m_bypass != nullptr)
            m_bypass->SetValue(Processor() != nullptr && Processor()->IsBypassed() ? 1.0 : 0.0);
        if (m_learnMode)
            StartLearning();
        // This comes after StartLearning because it switches off the learners of the parameters it
        // maps, and those must exist first.
        UpdateMappedParameters();
    }
    else if (m_pluginProperty != nullptr)
    {
        // A kept record names a plug-in that does not run as surely as a reference that failed.
        if (m_error != nullptr)
            m_error->SetValue(value != nullptr || CurrentKeptRecord() != nullptr ? 1.0 : 0.0);
        if (m_bypass != nullptr)
            m_bypass->SetValue(0.0);
    }
    UpdatePluginNames();
    if (m_loaded != nullptr)
        m_loaded->SetValue(m_plugin != nullptr ? 1.0 : 0.0);
    if (m_plugin != nullptr)
    {
        // The editor is opened again only if one was showing and the host widget is known;
        // otherwise a window kept from the former plug-in is closed.
        if (editorWasShown && m_hostWidget != nullptr)
            OpenEditor(m_hostWidget);
        else if (m_editorWindow)
            m_editorWindow->Close();
    }
}

void CLoadAudioPluginAction::AttachHostedListeners(bool attach)
{
    CRewiring rewiring(m_relay);
    Plugin::IAudioProcessor* processor = Processor();
    if (processor == nullptr)
        return;
    Plugin::IPluginParams& params = processor->GetParams();
    for (int i = 0; i < params.GetCount(); ++i)
    {
        // The same three listeners are attached to every hosted parameter, so m_captureCount
        // counts open edits over the whole plug-in and not per parameter.
        DataModel::ICaptureParam& param = params.GetAt(i);
        if (attach)
        {
            param.GetCaptureStartedEvent().AddListener(&m_hostedStartedListener);
            param.GetValueChangedEvent().AddListener(&m_hostedChangedListener);
            param.GetCaptureEndedEvent().AddListener(&m_hostedEndedListener);
        }
        else
        {
            param.GetCaptureStartedEvent().DetachListener(&m_hostedStartedListener);
            param.GetValueChangedEvent().DetachListener(&m_hostedChangedListener);
            param.GetCaptureEndedEvent().DetachListener(&m_hostedEndedListener);
        }
    }
}

void CLoadAudioPluginAction::ReleasePlugin()
{
    // Learn mode does not outlast the plug-in. A mode switched on while the slot is empty does
    // survive until the next load, since this method is not called then, and
    // OnPluginPropertyChanged starts the learners at that point.
    m_learnMode = false;
    StopLearning();
    ClearMappedParameters();
    // The generic editor shows the plug-in's parameters as its model, so it goes before the
    // reference to the plug-in is given up.
    m_genericEditor.reset();
    if (m_plugin != nullptr)
    {
        // Detaching waits for a notification in progress on another thread; after it no hosted
        // listener of this action runs for this plug-in.
        AttachHostedListeners(false);
        // The member is cleared before Release, so that code reached from the release finds no
        // plug-in instead of one that is going away.
        IAudioPluginItem* plugin = m_plugin;
        m_plugin = nullptr;
        plugin->Release();
    }
    StopDrainTimer();
    // These resets come after the listeners are detached; done earlier, a late notification could
    // set them again and the next plug-in would start with an edit or change that was not its own.
    // The result of TakePending is dropped for the same reason.
    m_captureCount.store(0);
    m_changePending.store(false);
    m_notifyQueued.store(false);
    m_undoStepQueued.store(false);
    m_relay.TakePending();
    FreeRetired();
}

void CLoadAudioPluginAction::UpdatePluginNames()
{
    UpdateStatus();
    if (m_pluginName == nullptr)
        return;
    if (m_plugin != nullptr)
    {
        const DSP::IConstFilterProductInfo* info = m_plugin->Get().GetProductInfo();
        std::string name = info != nullptr && info->GetName() != nullptr ? info->GetName() : "";
        std::string prefix = m_attributes.displayPrefix;
        const char* custom = m_customName != nullptr ? m_customName->GetValue() : nullptr;
        // A custom name replaces the product name in the slot but is added to the window's prefix.
        // With the product "Comp", the custom name "Bass" and the display prefix "FX ", the slot
        // shows "Bass" and the window gets "FX Bass / ". An empty custom name counts as none.
        if (custom != nullptr && *custom != '\0')
        {
            name = custom;
            prefix += std::string(custom) + " / ";
        }
        m_pluginName->SetValue(name.c_str());
        if (m_editorWindow)
            m_editorWindow->SetTitlePrefix(prefix.c_str());
    }
    else if (m_pluginProperty != nullptr)
        m_pluginName->SetValue(HasPluginReference() || CurrentKeptRecord() != nullptr ? kMissingPluginName
                                                                                     : kNoPluginName);
}

void CLoadAudioPluginAction::UpdateStatus()
{
    if (m_status == nullptr)
        return;
    std::string text;
    if (m_plugin != nullptr)
    {
        const DSP::IConstFilterProductInfo* info = m_plugin->Get().GetProductInfo();
        text = info != nullptr && info->GetName() != nullptr ? info->GetName() : "";
        const char* custom = m_customName != nullptr ? m_customName->GetValue() : nullptr;
        // With the product "Comp" and the custom name "Bass" this gives "Bass (Comp)"; with no
        // product name it gives just "Bass". The bypass text is added after either form.
        if (custom != nullptr && *custom != '\0')
            text = text.empty() ? std::string(custom) : std::string(custom) + " (" + text + ")";
        if (Processor() != nullptr && Processor()->IsBypassed())
            text += kBypassedStatus;
    }
    else if (const IAudioPluginPropertyValue* value = CurrentPluginValue())
    {
        const Core::CCharString name = value->GetPluginName();
        text = MissingStatus(name.GetString() != nullptr ? name.GetString() : "", value->GetMissingReason());
    }
    else if (const Plugin::CKeptRecordPropertyValue* kept = CurrentKeptRecord())
        text = MissingStatus(kept->GetName(), kept->GetReason());
    // The string is written only when the text differs, as this method runs on name and bypass
    // updates that often leave the text as it was.
    const char* shown = m_status->GetValue();
    if (shown == nullptr || text != shown)
        m_status->SetValue(text.c_str());
}

std::string CLoadAudioPluginAction::MissingStatus(const std::string& name, const char* reason)
{
    std::string text = (name.empty() ? std::string(kUnnamedPlugin) : name) + kMissingStatus;
    if (reason != nullptr && *reason != '\0')
        text += std::string(": ") + reason;
    return text;
}

void CLoadAudioPluginAction::OnBypassChanged()
{
    // Any value other than 0 bypasses. The status is refreshed even with no processor, because its
    // text depends on the bypass state when there is one.
    if (m_bypass != nullptr && Processor() != nullptr)
        Processor()->SetBypass(m_bypass->GetValue() != 0.0);
    UpdateStatus();
}

void CLoadAudioPluginAction::OnTrackUndoChanged()
{
    if (m_trackUndoParam != nullptr)
        m_trackUndo.store(m_trackUndoParam->GetValue() != 0.0);
}

void CLoadAudioPluginAction::PostToModelThread(std::function<void()> work)
{
    // Without an invoker, that is before Connect or after Disconnect, the work is dropped and the
    // caller is not told.
    if (m_invoker == nullptr || !work)
        return;
    m_invoker->InvokeAsync(new CGuardedWork(m_token, std::move(work)), true);
}

// ---------------------------------------------------------------------------------------------
// Hosted parameter events

void CLoadAudioPluginAction::StartDrainTimer()
{
    // The running flag makes start and stop safe to repeat: a second start does not add the
    // command twice, and a second stop returns without touching the timer provider.
    if (m_drainTimerRunning || m_timers == nullptr)
        return;
    m_timers->AddTimer(kDrainPeriodMilliseconds, &m_drainCommand);
    m_drainTimerRunning = true;
}

void CLoadAudioPluginAction::StopDrainTimer()
{
    if (!m_drainTimerRunning)
        return;
    m_drainTimerRunning = false;
    if (m_timers != nullptr)
        m_timers->RemoveTimer(&m_drainCommand, false);
}

void CLoadAudioPluginAction::OnHostedCaptureStarted()
{
    m_captureCount.fetch_add(1, std::memory_order_acq_rel);
}

void CLoadAudioPluginAction::OnHostedValueChanged()
{
    // Only the change that raises the flag goes on; later ones return here until the flag is
    // lowered again. A drag that sends a hundred values thus causes one notification, not a
    // hundred.
    if (m_changePending.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_relay.IsModelThread())
        return NotifyStateChanged();
    // The flag is set before the relay is marked, because the drain takes the mark first and reads
    // the flags afterwards. In the opposite order it could take the mark, find no flag, and leave
    // the notification waiting for some later mark.
    m_notifyQueued.store(true, std::memory_order_release);
    m_relay.MarkPending();
}

void CLoadAudioPluginAction::OnHostedCaptureEnded()
{
    // Lowers the count by one but not below 0, so an end without a start does no lasting harm. A
    // failed exchange reloads count, and afterwards it holds the value before the decrement.
    int count = m_captureCount.load(std::memory_order_acquire);
    while (!m_captureCount.compare_exchange_weak(count, std::max(count - 1, 0), std::memory_order_acq_rel))
    {
    }
    // A count of 2 before the decrement means another edit is still open, so the step waits for
    // that one. With 1 the last edit has closed. A stray end, which finds 0, also passes, and
    // RecordUndoStep then decides by the change flag.
    if (count > 1 || !m_trackUndo.load(std::memory_order_acquire))
        return;
    if (m_relay.IsModelThread())
        return RecordUndoStep();
    m_undoStepQueued.store(true, std::memory_order_release);
    m_relay.MarkPending();
}

void CLoadAudioPluginAction::NotifyStateChanged()
{
    if (m_stateChanged != nullptr)
        m_stateChanged->Execute();
}

void CLoadAudioPluginAction::RecordUndoStep()
{
    // Asked again because undo tracking may have been switched off between the queuing of the step
    // and the drain.
    if (!m_trackUndo.load())
        return;
    if (m_captureCount.load() != 0)
    {
        // A new edit began meanwhile: its own end records the step.
        m_changePending.store(false);
        return;
    }
    // An edit that changed no value, such as a click on a knob without moving it, records no step.
    // The flag is lowered before the notification, so a change caused by the notification itself
    // is kept for the next step.
    if (!m_changePending.exchange(false))
        return;
    if (m_skinUICapture != nullptr)
        m_skinUICapture->StartCapture();
    NotifyStateChanged();
    if (m_skinUICapture != nullptr)
        m_skinUICapture->StopCapture();
}

void CLoadAudioPluginAction::DrainHostedEvents()
{
    if (m_token.IsCancelled())
        return;
    // Both checks run on each tick, before the test for pending events, because the states they
    // correct may arise without marking the relay.
    ResynchronizeCaptureCount();
    FollowPluginBypass();
    if (!m_relay.TakePending())
        return;
    // While the depth is above 0, FreeRetired keeps the listeners retired by the handlers below,
    // including the one being run at that moment.
    ++m_handlerDepth;
    if (m_notifyQueued.exchange(false))
        NotifyStateChanged();
    if (m_undoStepQueued.exchange(false))
        RecordUndoStep();
    // By index: a handler may rebuild either list (a learnt mapping rebuilds the mapped controls).
    for (std::size_t i = 0; i < m_learners.size(); ++i)
        if (m_learners[i])
            m_learners[i]->Deliver();
    for (std::size_t i = 0; i < m_mapped.size(); ++i)
        if (m_mapped[i])
            m_mapped[i]->Deliver();
    --m_handlerDepth;
    FreeRetired();
}

void CLoadAudioPluginAction::FollowPluginBypass()
{
    // A plug-in's own bypass control (in its editor, or a program it loads) bypasses it as surely as
    // the slot menu does: the slot's face and status follow it rather than keep what the menu set.
    Plugin::IAudioProcessor* processor = Processor();
    if (m_bypass == nullptr || processor == nullptr)
        return;
    // Written only on a difference, so an unchanged state does not set the parameter on each tick.
    const double bypassed = processor->IsBypassed() ? 1.0 : 0.0;
    if (m_bypass->GetValue() != bypassed)
        m_bypass->SetValue(bypassed);
}

void CLoadAudioPluginAction::ResynchronizeCaptureCount()
{
    // Start and end of an edit come through two providers that may deliver out of order (a start
    // held back while its provider was busy arrives after the end), and plug-ins may end edits they
    // never began: a count left above 0 with no hosted parameter in an edit is corrected here, and
    // the edit it held back is recorded.
    if (m_captureCount.load() == 0 || Processor() == nullptr)
        return;
    const Plugin::IPluginParams& params = Processor()->GetParams();
    // A single parameter still in an edit proves that the count may be right, so it is left alone.
    for (int i = 0; i < params.GetCount(); ++i)
        if (params.GetAt(i).IsCapturing())
            return;
    m_captureCount.store(0);
    if (m_trackUndo.load())
        RecordUndoStep();
}

void CLoadAudioPluginAction::Retire(std::unique_ptr<CParameterListener> listener)
{
    if (!listener)
        return;
    // Disconnected now but destroyed later: the listener may be the very one whose handler led
    // here. Moving it out leaves a null in the list it came from, which the loops in
    // DrainHostedEvents allow for.
    listener->Disconnect();
    m_retired.push_back(std::move(listener));
}

void CLoadAudioPluginAction::FreeRetired()
{
    if (m_handlerDepth == 0)
        m_retired.clear();
}

// ---------------------------------------------------------------------------------------------
// Learning and mapped controls

CLoadAudioPluginAction::CParamLearner* CLoadAudioPluginAction::GetLearner(int index) const
{
    return index >= 0 && index < GetLearnerCount() ? m_learners[static_cast<std::size_t>(index)].get() : nullptr;
}

void CLoadAudioPluginAction::SetLearnMode(bool learn)
{
    if (learn == m_learnMode)
        return;
    m_learnMode = learn;
    if (learn)
        StartLearning();
    else
        StopLearning();
}

void CLoadAudioPluginAction::StartLearning()
{
    CRewiring rewiring(m_relay);
    if (!m_learners.empty())
        return;
    // Learning needs a live plug-in, a table to write to and a known slot number. Nothing is
    // reported if one is missing, and m_learnMode stays as it was set.
    if (m_pluginProperty == nullptr || m_mappingProperty == nullptr || m_slotIndex == -1 ||
        CurrentPluginValue() == nullptr || Processor() == nullptr)
        return;
    Plugin::IPluginParams& params = Processor()->GetParams();
    const int count = params.GetCount();
    std::vector<bool> mapped(static_cast<std::size_t>(std::max(count, 0)), false);
    if (const CParamsMappingTable* table = CurrentMappingTable())
        for (int j = 0; j < table->entries.GetCount(); ++j)
        {
            const auto& entry = table->entries[j];
            // Entries of other slots are passed over, and the range test covers tables made for a
            // plug-in with more parameters. With 10 parameters, an entry for parameter 12 is
            // ignored instead of writing past the vector.
            if (entry.pluginPropIndex == m_slotIndex && entry.paramIndex >= 0 && entry.paramIndex < count)
                mapped[static_cast<std::size_t>(entry.paramIndex)] = true;
        }
    ++m_handlerDepth;
    for (int i = 0; i < count; ++i)
    {
        // One learner is made for each parameter, mapped or not, so that the position in
        // m_learners equals the parameter index, which GetLearner relies on. Learners of mapped
        // parameters are just disabled.
        auto learner = std::make_unique<CParamLearner>(*this, i, params.GetAt(i), m_relay);
        learner->SetEnabled(!mapped[static_cast<std::size_t>(i)]);
        m_learners.push_back(std::move(learner));
    }
    --m_handlerDepth;
}

void CLoadAudioPluginAction::StopLearning()
{
    CRewiring rewiring(m_relay);
    for (auto& learner : m_learners)
        Retire(std::move(learner));
    m_learners.clear();
    FreeRetired();
}

void CLoadAudioPluginAction::CParamLearner::TryLearn()
{
    if (!m_enabled)
        return;
    CLoadAudioPluginAction& action = m_action;
    // The new table may cause this learner to be retired in the middle of the call. The raised
    // depth keeps it allocated, so that writing m_enabled after the update is still valid.
    ++action.m_handlerDepth;
    if (action.m_skinUICapture != nullptr)
        action.m_skinUICapture->StartCapture();
    const bool ok = action.UpdateParamMapping(m_paramIndex);
    // A success disables the learner, so further moves of the same parameter do not toggle the new
    // mapping off again. After a failure it stays enabled and the next move tries once more.
    m_enabled = !ok;
    if (!ok)
        SetCaptured(action.m_message, kMappingFailedMessage);
    if (action.m_skinUICapture != nullptr)
        action.m_skinUICapture->StopCapture();
    --action.m_handlerDepth;
}

void CLoadAudioPluginAction::ClearMappedParameters()
{
    CRewiring rewiring(m_relay);
    // The learners are all enabled first; UpdateMappedParameters then disables those whose
    // parameters are mapped in the current table.
    for (auto& learner : m_learners)
        learner->SetEnabled(true);
    for (auto& mapped : m_mapped)
        Retire(std::move(mapped));
    m_mapped.clear();
    FreeRetired();
    if (m_mappingProperty == nullptr)
        return;
    const CParamsMappingTable* table = CurrentMappingTable();
    // Unassigned means past the end of the table or without a slot or parameter. An entry that
    // belongs to another slot is not unassigned, so its name and flag are left for that slot's
    // action.
    auto unassigned = [table](std::size_t j)
    {
        if (table == nullptr || static_cast<int>(j) >= table->entries.GetCount())
            return true;
        const auto& entry = table->entries[static_cast<int>(j)];
        return entry.pluginPropIndex < 0 || entry.paramIndex < 0;
    };
    for (std::size_t j = 0; j < m_mappingNames.size(); ++j)
        if (m_mappingNames[j] != nullptr && unassigned(j))
            SetCaptured(m_mappingNames[j], m_mappingNames[j]->GetInfo().GetDefaultValue());
    for (std::size_t j = 0; j < m_mappingEnabled.size(); ++j)
        if (m_mappingEnabled[j] != nullptr && unassigned(j))
            SetCaptured(m_mappingEnabled[j], 0.0);
}

void CLoadAudioPluginAction::UpdateMappedParameters()
{
    CRewiring rewiring(m_relay);
    ClearMappedParameters();
    if (m_pluginProperty == nullptr || m_mappingProperty == nullptr || m_slotIndex == -1)
        return;
    IAudioPluginPropertyValue* value = CurrentPluginValue();
    const CParamsMappingTable* table = CurrentMappingTable();
    if (value == nullptr || value->GetPlugin() == nullptr || table == nullptr || Processor() == nullptr)
        return;
    Plugin::IPluginParams& params = Processor()->GetParams();
    // Entries beyond the last control have nothing to drive: with 10 entries and 8 controls, the
    // first 8 are looked at.
    const int count = std::min(table->entries.GetCount(), static_cast<int>(m_mappingControls.size()));
    for (int i = 0; i < count; ++i)
    {
        const auto& entry = table->entries[i];
        IParam* control = m_mappingControls[static_cast<std::size_t>(i)];
        if (entry.pluginPropIndex != m_slotIndex || entry.paramIndex < 0 || entry.paramIndex >= params.GetCount() ||
            control == nullptr)
            continue;
        const DataModel::ICaptureParam& param = params.GetAt(entry.paramIndex);
        auto mapped = std::make_unique<CMappedParameter>(param, *control, m_relay);
        // A mapping made in the middle of an edit, as learning does, missed the start event.
        // Calling the handler by hand opens the control's capture, so that the values that follow
        // pass the test in OnValueChanged and the later end has a start to match.
        if (param.IsCapturing())
            mapped->OnCaptureStarted();
        m_mapped.push_back(std::move(mapped));
        if (CParamLearner* learner = GetLearner(entry.paramIndex))
            learner->SetEnabled(false);
        const auto index = static_cast<std::size_t>(i);
        if (index < m_mappingNames.size() && m_mappingNames[index] != nullptr)
            SetCaptured(m_mappingNames[index], param.GetInfo().GetName());
        if (index < m_mappingEnabled.size() && !m_attributes.mappingEnabledParamIds[index].empty() &&
            m_mappingEnabled[index] != nullptr)
            SetCaptured(m_mappingEnabled[index], 1.0);
    }
}

bool CLoadAudioPluginAction::ToggleParamMapping(CParamsMappingTable& table, int paramIndex)
{
    if (paramIndex == -1)
    {
        // The index -1 clears the whole slot and succeeds even if the slot had no entries. Entries
        // are reset in place, not removed, because an entry's position decides which control it
        // drives.
        for (int j = 0; j < table.entries.GetCount(); ++j)
            if (table.entries[j].pluginPropIndex == m_slotIndex)
                table.entries[j].Reset();
        return true;
    }
    bool wasMapped = false;
    for (int j = 0; j < table.entries.GetCount(); ++j)
    {
        auto& entry = table.entries[j];
        if (entry.pluginPropIndex == m_slotIndex && entry.paramIndex == paramIndex)
        {
            entry.Reset();
            wasMapped = true;
        }
    }
    // A parameter that was mapped is now free, including from duplicate entries, and that alone
    // counts as success; only a parameter that was not mapped looks for a control.
    return wasMapped || MapToFreeControl(table, paramIndex);
}

bool CLoadAudioPluginAction::MapToFreeControl(CParamsMappingTable& table, int paramIndex)
{
    const int controls = static_cast<int>(m_mappingControls.size());
    int target = -1;
    for (int j = 0; j < table.entries.GetCount() && target == -1; ++j)
        if (table.entries[j].IsEmpty())
            target = j;
    if (target == -1)
    {
        // With no empty entry to reuse, the table grows by one if a control exists for it. With 3
        // entries and 8 controls, the count becomes 4 and entry 3 is used; with 8 entries and 8
        // controls the mapping fails.
        const int count = table.entries.GetCount();
        if (count >= controls || count >= CParamsMappingTable::kMaxEntries)
            return false;
        table.entries.SetCount(count + 1);
        table.entries[count].Reset();
        target = count;
    }
    table.entries[target] = CParamsMappingTable::PluginParamIndex(m_slotIndex, paramIndex);
    // Only noted here, since the table is still the caller's copy. SyncMappedControls moves the
    // control once the new table is in the property.
    m_controlsToSync.emplace_back(target, paramIndex);
    return true;
}

void CLoadAudioPluginAction::SyncMappedControls()
{
    // The list is taken over into a local before the loop, because setting a control can lead to
    // another mapping that adds to the member while it is being walked.
    const std::vector<std::pair<int, int>> mapped = std::move(m_controlsToSync);
    m_controlsToSync.clear();
    for (const auto& [target, paramIndex] : mapped)
    {
        // A reaction to the new table may have disconnected the action or replaced its plug-in.
        Plugin::IAudioProcessor* processor = Processor();
        if (target >= static_cast<int>(m_mappingControls.size()) ||
            m_mappingControls[static_cast<std::size_t>(target)] == nullptr || processor == nullptr ||
            paramIndex >= processor->GetParams().GetCount())
            continue;
        // The control starts where the parameter is, so that its next move does not make it jump.
        IParam& control = *m_mappingControls[static_cast<std::size_t>(target)];
        const DataModel::ICaptureParam& param = processor->GetParams().GetAt(paramIndex);
        // The two ranges can differ, so the value travels as a position. With linear mappers, a
        // parameter at 50 in a range of 0 to 200 puts a control of 0 to 10 at 2.5.
        const double position = param.GetInfo().GetPositionMapper().ValueToPosition(param.GetValue());
        SetCaptured(&control, control.GetInfo().GetPositionMapper().PositionToValue(position));
        if (m_message != nullptr)
            SetCaptured(m_message, (std::string(param.GetInfo().GetName()) + " mapped to " +
                                    control.GetInfo().GetName())
                                       .c_str());
    }
}

bool CLoadAudioPluginAction::UpdateParamMapping(int paramIndex)
{
    if (m_mappingProperty == nullptr)
        return false;
    m_mappingProperty->StartCapture();
    CParamsMappingTable copy;
    if (const CParamsMappingTable* table = CurrentMappingTable())
        copy = *table;
    // The toggle works on a copy, so a failure leaves the property untouched and a success reaches
    // its listeners as one new value. The capture is closed in both cases.
    const bool ok = ToggleParamMapping(copy, paramIndex);
    if (ok)
        m_mappingProperty->SetValue(copy);
    // The property may have been disconnected by a reaction to the new table.
    if (m_mappingProperty != nullptr)
        m_mappingProperty->StopCapture();
    SyncMappedControls();
    return ok;
}

CLoadAudioPluginAction::CMappedParameter::~CMappedParameter()
{
    CMappedParameter::Disconnect();
}

void CLoadAudioPluginAction::CMappedParameter::Disconnect()
{
    // The hosted parameter is let go first, so no event from it can reopen the capture that is
    // closed next. With m_control null afterwards, a second call, such as the destructor's after
    // Retire, does nothing to the control.
    CParameterListener::Disconnect();
    if (m_control != nullptr && m_control->IsCapturing())
        OnCaptureEnded();
    m_control = nullptr;
}

void CLoadAudioPluginAction::CMappedParameter::OnCaptureStarted()
{
    // The flag is raised before the control's capture starts and lowered after it stops, so
    // anything that reacts to either sees the capture as the hosted side's own.
    m_hostedEditing = true;
    if (m_control != nullptr)
        m_control->StartCapture();
}

void CLoadAudioPluginAction::CMappedParameter::OnValueChanged()
{
    // The control follows when the plug-in is being edited and the control's capture is open, or
    // when neither is in an edit, as with automation. If only the control is captured, the user is
    // moving it, and following the parameter would pull it from under the hand.
    if (m_param == nullptr || m_control == nullptr || m_hostedEditing != m_control->IsCapturing())
        return;
    const double position = m_param->GetInfo().GetPositionMapper().ValueToPosition(m_param->GetValue());
    m_control->SetValue(m_control->GetInfo().GetPositionMapper().PositionToValue(position));
}

void CLoadAudioPluginAction::CMappedParameter::OnCaptureEnded()
{
    if (m_control != nullptr)
        m_control->StopCapture();
    m_hostedEditing = false;
}

DSP::AudioInitInfo CLoadAudioPluginAction::GetAudioInitInfo() const
{
    // Truncation toward zero, like the model's own integer readings; clamped first, since a skin
    // can give these parameters any range.
    const auto whole = [](const IConstParam* param, int unset) {
        // A missing parameter and a NaN both give the unset value, as converting NaN to an integer
        // is undefined. Otherwise 512.9 becomes 512, and 1e12 becomes 2147483647.
        if (param == nullptr || std::isnan(param->GetValue()))
            return unset;
        return static_cast<int>(std::clamp(param->GetValue(), -2147483648.0, 2147483647.0));
    };
    DSP::AudioInitInfo info;
    // Without the parameter, the sample rate keeps the default of AudioInitInfo.
    if (m_sampleRate != nullptr)
        info.sampleRate = m_sampleRate->GetValue();
    info.maxBlockSize = whole(m_maxBlockSize, 0);
    // Unset is -1 for the connected counts, which keeps "not known" apart from a real count of 0;
    // the block size and the bus counts use 0 instead.
    info.connectedInputsCount = whole(m_connectedInputs, -1);
    info.connectedOutputsCount = whole(m_connectedOutputs, -1);
    info.inputBussesCount = whole(m_inputBusses, 0);
    info.outputBussesCount = whole(m_outputBusses, 0);
    return info;
}

} // namespace Velto::Audio::PluginHost
