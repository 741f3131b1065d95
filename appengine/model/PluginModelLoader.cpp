/*
 * Publishes a plug-in's values to a skin model and loads the skin document into it. A load exports
 * facts about the plug-in as variables, pre-parses the file to collect the identifiers it refers
 * to, publishes copies of the plug-in's objects that pass this filter, adds the objects of other
 * models and then builds the document. The order matters: publishing needs the collected
 * identifiers, and the build needs the published objects. The model owns the copies and their
 * helpers and deletes the later ones first, so an object goes in before those that listen to it.
 */
#include "appengine/model/PluginModelLoader.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinLoading.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/DataFolders.h"
#include "audio/plugin/GUIConnections.h"
#include "audio/plugin/MIDIController.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "datamodel/CallbackHelper.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "datamodel/wrappers/MIDICCWrappers.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

namespace
{

using Audio::Plugin::IPluginGUIConnections;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// A skin model as the plug-in framework holds it: its saved state, enabled state and both change
// events are the skin model's own.
class CPluginSkinModel final : public CSkinModel, public virtual Audio::Plugin::ISkinModel
{
public:
    CPluginSkinModel(System::ITimerProvider& timers, System::IThreadInvoker& invoker)
        : CSkinModel(&timers, &invoker, nullptr)
    {
    }

    // The qualified call reaches the base class. Without the qualification this override would
    // call itself without end; the same holds for SetMessageLog.
    const char* GetName() const override { return CSkinModel::GetName(); }
    Core::IEventProvider& GetStateChangedEvent() override { return GetPersistentChangeEvent(); }
    // The model factory registers every persistent object as tracked too.
    Core::IEventProvider& GetStateModifiedEvent() override { return GetTrackedChangeEvent(); }
    void SetMessageLog(Core::IMessageLog* log) override { CSkinModel::SetMessageLog(log); }
    void AdoptDestroy(Core::IDestroy* object) override { TakeOwnership(object); }
    const Runtime::IConstDynamicObjectsDictionary* GetNamedObjects() const override { return &GetObjects(); }
};

// Who hears the changes of a published object.
enum class EListeners
{
    // Used for the families of plug-in outputs, whose copies are read-only and carry no state to
    // report.
    kNone,
    kBoth,
    kBothUnlessTrigger, // an input parameter: a trigger's changes only signal, they change no state
};

// Makes the GUI-side copies of one plug-in's values in one model; everything made goes to the
// model, owned.
class CPluginObjectsPublisher
{
public:
    // Stores references and plain pointers and owns none of them. Either listener may be null,
    // which Listen takes as nobody to notify.
    CPluginObjectsPublisher(ISkinModel& model, System::ITimerProvider& timers, const ISkinModelExposure* filter,
                            Core::ICommand* listenerA, Core::ICommand* listenerB, bool pollValues)
        : m_model(model), m_timers(timers), m_filter(filter), m_listenerA(listenerA), m_listenerB(listenerB),
          m_poll(pollValues)
    {
    }

    // A plain value of the plug-in, read through a read-only wrapper that gives it a description.
    template <class T> void Single(const char* id, Core::TIValue<T>* source, const CParamInfo& description)
    {
        // A value the plug-in does not offer is treated like one the skin does not ask for:
        // nothing is published and nothing is reported.
        if (source == nullptr || !Wants(id))
            return;
        using CWrapper = DataModel::TConstCaptureValueWrapper<Core::TIConstValue<T>, IConstParamInfo, CParamInfo, T>;
        // Narrows the source to its read-only interface, the type the wrapper is built over, so
        // the published parameter offers no way to write to the plug-in.
        Core::TIConstValue<T>* owner = source;
        auto* wrapper = new CWrapper(owner, &Core::TIConstValue<T>::GetValue, &owner->GetValueChangedEvent());
        wrapper->GetDescription().Set(description);
        // Handed over before its proxy, which listens to it: the model deletes the proxy first.
        m_model.TakeOwnership(new CoreUtilities::TDestroyAdapter<CWrapper>(wrapper));
        auto* proxy = new DataModel::Objects::CConstCaptureParamTimerProxy(*wrapper, m_timers);
        proxy->SetPollSource(m_poll);
        m_model.AddTimerProxyConstParam(id, proxy, m_filter, Core::kOwned);
    }

    // One family of observable objects: a proxy over each item, registered through Add, with its
    // listeners and its paused switch.
    template <class Proxy, auto Add, class Vector>
    void Family(const char* prefix, Vector* items, EListeners listeners, bool pausedNamedAfterObject = false)
    {
        // A null list means the plug-in has no objects of this family.
        if (items == nullptr)
            return;
        for (int i = 0; i < items->GetCount(); ++i)
        {
            // The number is the item's own index, from 0: the prefix "dsp.input" and index 2 give
            // "dsp.input2". Items the filter drops do not shift the numbers of those after them.
            const std::string id = prefix + std::to_string(i);
            if (!Wants(id.c_str()))
                continue;
            auto* proxy = new Proxy(items->GetAt(i), m_timers);
            // Tested at compile time for each proxy type, so a type without SetPollSource can
            // still go through this template.
            if constexpr (requires { proxy->SetPollSource(true); })
                proxy->SetPollSource(m_poll);
            (m_model.*Add)(id.c_str(), proxy, m_filter, Core::kOwned);
            if (listeners != EListeners::kNone)
            {
                // Stays false for proxies whose description has no type, such as one that is not a
                // parameter; they then get both listeners.
                bool trigger = false;
                if constexpr (requires { proxy->GetInfo().GetType(); })
                    trigger = proxy->GetInfo().GetType() == DataModel::Objects::kParamTypeTrigger;
                Listen(*proxy, m_listenerA);
                // Listener B is left out only for a trigger under kBothUnlessTrigger. When
                // LoadPluginModel is called through the loader, A is stateChanged and B is
                // stateModified, so firing a trigger signals a change without marking the state as
                // modified.
                if (listeners == EListeners::kBoth || !trigger)
                    Listen(*proxy, m_listenerB);
            }
            // Comes after the registration, because the switch points to the proxy and has to be
            // the later of the two in the model.
            Paused(id, *proxy, pausedNamedAfterObject);
        }
    }

    // "midi.last_message" and the five copies of each CC setting of both sides; C hears the input
    // settings' copies and D the output ones, besides A and B.
    void MIDI(Audio::Plugin::IMIDIController& controller, const IPluginGUIConnections& connections,
              Core::ICommand* listenerC, Core::ICommand* listenerD)
    {
        using Audio::Plugin::CConstMIDICCMessageTimerProxy;
        // The copy goes to the model before the wrappers that listen to it, so it outlives them.
        auto* copy = new CConstMIDICCMessageTimerProxy(controller.GetLastCCMessage(), m_timers);
        m_model.TakeOwnership(new CoreUtilities::TDestroyAdapter<CConstMIDICCMessageTimerProxy>(copy));
        auto* object = new Runtime::CDynamicObject();
        // Borrowed, because the model already owns the copy through the adapter above; a second
        // owner would delete it twice. The object offers only the refresh time of the copy.
        object->AddMember<Core::IRefreshTime>(copy, Core::kBorrowed);
        // Added whatever the filter contains. Only the channel and cc parameters below are checked
        // against it.
        m_model.GetObjects().AddObject("midi.last_message", object, true);
        // Both wrappers are made in any case. One the filter does not want is not released and is
        // freed together with this local on return.
        DataModel::SLastMessageWrappers last = DataModel::CreateLastMessageWrappers(*copy);
        if (Wants("midi.last_message.channel"))
            m_model.AddWrappedConstParam("midi.last_message.channel", last.channel.release(), m_filter, Core::kOwned);
        if (Wants("midi.last_message.cc"))
            m_model.AddWrappedConstParam("midi.last_message.cc", last.number.release(), m_filter, Core::kOwned);

        Settings("midi.input", controller.GetInputCCSettings(), connections.GetInputParams(), listenerC);
        Settings("midi.output", controller.GetOutputCCSettings(), connections.GetOutputParams(), listenerD);
    }

private:
    // A null filter wants everything, which publishes the complete set of objects.
    bool Wants(const char* id) const { return m_filter == nullptr || m_filter->Contains(id); }

    // A setting is named and ranged after the parameter of the same index: settings beyond the
    // parameters of their side have neither and are left out.
    template <class Params>
    void Settings(const char* prefix, Containers::IVector<Audio::Plugin::IMIDICCSetting>& settings,
                  Params* params, Core::ICommand* listenerSide)
    {
        if (params == nullptr)
            return;
        // Limits the index for both lists at once: with 8 settings and 5 parameters, indexes 0 to
        // 4 are published.
        const int count = std::min(settings.GetCount(), params->GetCount());
        for (int i = 0; i < count; ++i)
        {
            // The common start of the names of one setting's copies: index 3 on the input side
            // gives "midi.input3".
            const std::string base = prefix + std::to_string(i);
            std::vector<DataModel::SMIDICCPublication> publications = DataModel::CreateMIDICCSettingPublications(
                base.c_str(), settings.GetAt(i), params->GetAt(i).GetInfo(), false, m_timers);
            for (DataModel::SMIDICCPublication& publication : publications)
            {
                // A publication that is skipped keeps its adapter and proxy, and both are freed
                // with the vector at the end of this pass.
                if (!Wants(publication.name.c_str()))
                    continue;
                // The wrapper before the proxy that reads it: the model deletes the proxy first.
                m_model.TakeOwnership(publication.adapter.release());
                DataModel::Objects::CCaptureParamTimerProxy* proxy = publication.proxy.release();
                proxy->SetPollSource(m_poll);
                m_model.AddTimerProxyParam(publication.name.c_str(), proxy, m_filter, Core::kOwned);
                Listen(*proxy, m_listenerA);
                Listen(*proxy, m_listenerB);
                // The third listener is the one for this side only, so a change of an input
                // setting can be told from a change of an output setting.
                Listen(*proxy, listenerSide);
            }
        }
    }

    // Ties a listener to an object's change event through a helper that the model owns, so the tie
    // lasts until the model deletes the helper and callers have nothing to disconnect. The
    // listener itself is not owned and has to remain valid for that time.
    void Listen(const Core::IValueChangedEventProvider& object, Core::ICommand* listener)
    {
        if (listener == nullptr)
            return;
        auto* helper = new CoreUtilities::CCallbackHelper(&object.GetValueChangedEvent(), listener);
        m_model.TakeOwnership(new CoreUtilities::TDestroyAdapter<CoreUtilities::CCallbackHelper>(helper));
    }

    // "<id>.paused": freezes the copy at its last value while set.
    template <class Proxy> void Paused(const std::string& id, Proxy& proxy, bool namedAfterObject)
    {
        const std::string name = id + ".paused";
        // The switch is filtered by its own name: a skin that refers to "dsp.input0" but not to
        // "dsp.input0.paused" gets the copy without the switch.
        if (!Wants(name.c_str()))
            return;
        using CWrapper = DataModel::TCaptureValueWrapper<Proxy, IConstParamInfo, CParamInfo, bool, bool>;
        auto* wrapper = new CWrapper(&proxy, &Proxy::IsPaused, &Proxy::SetPaused);
        // Only the name in the description varies, not the identifier. For "dsp.output0" the
        // switch is registered as "dsp.output0.paused" either way, but described as "dsp.output0"
        // when namedAfterObject is set. The range is 0 to 1 and the default 0, running.
        wrapper->GetDescription().Set(CParamInfo(DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, 0.0,
                                                 namedAfterObject ? id.c_str() : name.c_str()));
        m_model.AddWrappedParam(name.c_str(), wrapper, m_filter, Core::kOwned);
    }

    ISkinModel& m_model;
    System::ITimerProvider& m_timers;
    const ISkinModelExposure* m_filter;
    Core::ICommand* m_listenerA;
    Core::ICommand* m_listenerB;
    // Handed to the proxies through SetPollSource, where their type has it.
    bool m_poll;
};

// Describes a count from 0 to max. Callers pass INT_MAX when the real limit is unknown, and a
// double holds that value exactly.
CParamInfo CountInfo(const char* name, int max)
{
    return CParamInfo(DataModel::Objects::kParamTypeInteger, 0.0, static_cast<double>(max), 0.0, name);
}

// The largest number of buses on one side among the current configuration and the supported ones.
int MostBuses(const Audio::DSP::IProcessInfo* info, bool inputs)
{
    // Without process information no limit is known, so the range is left as wide as an int
    // allows.
    if (info == nullptr)
        return INT_MAX;
    // The process information is itself read as a configuration, so one function counts the
    // current setup and the supported ones.
    const auto count = [inputs](const Audio::DSP::IIOConfiguration& configuration)
    { return inputs ? configuration.GetInputBuses().GetCount() : configuration.GetOutputBuses().GetCount(); };
    // Starting with the current configuration gives a result even when the list of supported ones
    // is empty. One bus now and supported setups with 2 and 4 give 4.
    int most = count(*info);
    const auto& configurations = info->GetConfigurations();
    for (int i = 0; i < configurations.GetCount(); ++i)
        most = std::max(most, count(configurations.GetAt(i)));
    return most;
}

// A null list counts as none and gives "0", so a skin can use the variable as a number in both
// cases.
template <class Vector> std::string CountText(const Vector* items)
{
    return std::to_string(items != nullptr ? items->GetCount() : 0);
}

} // namespace

// The XML library keeps state of the thread that starts it, which is freed only with that thread's
// end of the process: started by the first load, that would be the framework's model loop, a
// thread that ends with the last model and leaves that state behind. The loader is made on the
// thread that loads the bundle, which stays. Starting it again later is harmless.
CPluginModelLoader::CPluginModelLoader()
{
    try
    {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    }
    catch (...)
    {
        // The first parse tries again, and reports.
    }
}

// GetSkinModel recognises only this class, so a model given to the load methods below has to be
// one made here.
Audio::Plugin::ISkinModel* CPluginModelLoader::CreateModel(System::ITimerProvider& timers,
                                                           System::IThreadInvoker& invoker)
{
    return new CPluginSkinModel(timers, invoker);
}

// Loads a document without publishing any plug-in objects. A model of another class gives false
// before the file is opened.
bool CPluginModelLoader::LoadModelFile(const char* path, Audio::Plugin::ISkinModel& model, Core::IMessageLog& log)
{
    ISkinModel* skinModel = GetSkinModel(&model);
    return skinModel != nullptr && LoadSkinModel(path, *skinModel, &log);
}

// Converts the framework's models to skin models and passes the work to the free function of the
// same name. The AppEngine qualifier is needed, as the plain name would find this method. The
// shared and global models may be null: the conversion keeps null and the free function skips it.
bool CPluginModelLoader::LoadPluginModel(const char* path, Audio::Plugin::ISkinModel& model,
                                         const IPluginGUIConnections& connections, Core::IMessageLog& log,
                                         Core::ICommand* stateChanged, Core::ICommand* stateModified,
                                         Audio::Plugin::ISkinModel* sharedModel,
                                         Audio::Plugin::ISkinModel* globalModel)
{
    ISkinModel* skinModel = GetSkinModel(&model);
    return skinModel != nullptr && AppEngine::LoadPluginModel(path, *skinModel, connections, log, stateChanged,
                                                              stateModified, GetSkinModel(sharedModel),
                                                              GetSkinModel(globalModel));
}

// Gives null both for a null pointer and for a model of another class, so callers test the result
// once. The class is local to this source file, so code elsewhere needs this function for the
// conversion.
ISkinModel* GetSkinModel(Audio::Plugin::ISkinModel* model)
{
    return dynamic_cast<CPluginSkinModel*>(model);
}

// Runs the two passes over the document with the publishing between them. The variables are
// exported before the first pass so that it already sees them. When that pass fails, the function
// returns before any plug-in object is published.
bool LoadPluginModel(const char* path, ISkinModel& model, const IPluginGUIConnections& connections,
                     Core::IMessageLog& log, Core::ICommand* listenerA, Core::ICommand* listenerB,
                     ISkinModel* firstSharedModel, ISkinModel* secondSharedModel)
{
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    ExportPluginVariables(connections, factory);
    if (!factory.PreParseFile(path))
        return false;
    // The same set filters the plug-in's objects and those of the other models, so only
    // identifiers the document refers to are taken over.
    CSkinModelExposure& referenced = model.GetReferencedIds();
    PublishPluginObjects(connections, model, &referenced, listenerA, listenerB, false);
    for (ISkinModel* other : {firstSharedModel, secondSharedModel})
    {
        if (other != nullptr)
            ShareAllObjectsByReference(model, *other, &referenced);
    }
    // Already pre-parsed: the build pass makes every object of the document.
    return factory.PreParseAndParseFile(path, true);
}

// For callers that do not tell the MIDI sides apart: the two side listeners are null, which Listen
// skips.
void PublishPluginObjects(const IPluginGUIConnections& connections, ISkinModel& model,
                          const ISkinModelExposure* filter, Core::ICommand* listenerA, Core::ICommand* listenerB,
                          bool pollValues)
{
    PublishPluginObjects(connections, model, filter, listenerA, listenerB, nullptr, nullptr, pollValues);
}

// Publishes each family under a fixed prefix, which skins use as part of the identifier. Inputs
// can be changed from the GUI, so their changes go to A and B; outputs are only shown and have no
// listeners. C and D matter for MIDI settings alone.
void PublishPluginObjects(const IPluginGUIConnections& connections, ISkinModel& model,
                          const ISkinModelExposure* filter, Core::ICommand* listenerA, Core::ICommand* listenerB,
                          Core::ICommand* listenerC, Core::ICommand* listenerD, bool pollValues)
{
    using namespace DataModel;
    using namespace DataModel::Objects;
    // The copies are refreshed by timers, so a model without a timer provider gets none of these
    // objects, and no error is raised.
    System::ITimerProvider* timers = model.GetTimerProvider();
    if (timers == nullptr)
        return;
    CPluginObjectsPublisher publish(model, *timers, filter, listenerA, listenerB, pollValues);

    // May be null. It supplies only the upper limits of the four count parameters, which become
    // INT_MAX without it.
    const Audio::DSP::IProcessInfo* process = connections.GetProcessInfo();
    publish.Single("dsp.sample_rate", connections.GetSampleRate(),
                   CParamInfo(kParamTypeReal, 0.0, DBL_MAX, 0.0, "Sample Rate", "Hz"));
    publish.Single("dsp.max_block_size", connections.GetMaxBlockSize(),
                   CParamInfo(kParamTypeReal, 0.0, DBL_MAX, 0.0, "Max Block Size", "samples"));
    publish.Single("dsp.connected_inputs_count", connections.GetConnectedInputsCount(),
                   CountInfo("Connected Audio Inputs", process != nullptr ? process->GetInputs().GetCount() : INT_MAX));
    publish.Single(
        "dsp.connected_outputs_count", connections.GetConnectedOutputsCount(),
        CountInfo("Connected Audio Outputs", process != nullptr ? process->GetOutputs().GetCount() : INT_MAX));
    publish.Single("dsp.input_busses_count", connections.GetInputBusesCount(),
                   CountInfo("Audio Input Busses", MostBuses(process, true)));
    publish.Single("dsp.output_busses_count", connections.GetOutputBusesCount(),
                   CountInfo("Audio Output Busses", MostBuses(process, false)));

    constexpr EListeners none = EListeners::kNone;
    constexpr EListeners both = EListeners::kBoth;
    // The member pointer fixes the registration method at compile time, so a proxy type paired
    // with a method that does not accept it fails to compile.
    publish.Family<CCaptureParamTimerProxy, &ISkinModel::AddTimerProxyParam>(
        "dsp.input", connections.GetInputParams(), EListeners::kBothUnlessTrigger);
    publish.Family<CConstCaptureParamTimerProxy, &ISkinModel::AddTimerProxyConstParam>(
        "dsp.output", connections.GetOutputParams(), none, true);
    publish.Family<CConstCaptureParamTimerProxy, &ISkinModel::AddTimerProxyConstParam>(
        "dsp.private_output", connections.GetPrivateOutputParams(), none, true);
    publish.Family<CCurveTimerProxy, &ISkinModel::AddTimerProxyCurve>("dsp.input_curve",
                                                                      connections.GetInputCurves(), both);
    publish.Family<CConstCurveTimerProxy, &ISkinModel::AddTimerProxyConstCurve>(
        "dsp.output_curve", connections.GetOutputCurves(), none);
    publish.Family<CStringTimerProxy, &ISkinModel::AddTimerProxyString>("dsp.input_string",
                                                                        connections.GetInputStrings(), both);
    publish.Family<CConstStringTimerProxy, &ISkinModel::AddTimerProxyConstString>(
        "dsp.output_string", connections.GetOutputStrings(), none);
    publish.Family<CSurfaceTimerProxy, &ISkinModel::AddTimerProxySurface>(
        "dsp.input_surface", connections.GetInputSurfaces(), both);
    publish.Family<CConstSurfaceTimerProxy, &ISkinModel::AddTimerProxyConstSurface>(
        "dsp.output_surface", connections.GetOutputSurfaces(), none);
    publish.Family<CCustomPropertyTimerProxy, &ISkinModel::AddTimerProxyCustomProperty>(
        "dsp.input_property", connections.GetInputCustomProperties(), both);
    publish.Family<CConstCustomPropertyTimerProxy, &ISkinModel::AddTimerProxyConstCustomProperty>(
        "dsp.output_property", connections.GetOutputCustomProperties(), none);
    // A plug-in without a MIDI controller gets no "midi." objects at all.
    if (Audio::Plugin::IMIDIController* controller = connections.GetMIDIController())
        publish.MIDI(*controller, connections, listenerC, listenerD);
}

// Has to run before the document is read. Numbers are passed as pointers into temporary strings,
// which are valid only until the call ends.
void ExportPluginVariables(const IPluginGUIConnections& connections, CSkinModelFactory& factory)
{
    // Without process information these two variables stay unset, unlike the counts further down,
    // which fall back to "0". The product variables below behave in the same way.
    if (const Audio::DSP::IProcessInfo* process = connections.GetProcessInfo())
    {
        factory.SetVariable("PLUGIN_AUDIO_INPUTS_COUNT", std::to_string(process->GetInputs().GetCount()).c_str());
        factory.SetVariable("PLUGIN_AUDIO_OUTPUTS_COUNT", std::to_string(process->GetOutputs().GetCount()).c_str());
    }
    if (const Audio::DSP::IConstFilterProductInfo* product = connections.GetProductInfo())
    {
        factory.SetVariable("PLUGIN_NAME", product->GetName());
        factory.SetVariable("PLUGIN_VERSION", product->GetVersion());
        factory.SetVariable("PLUGIN_COPYRIGHT", product->GetCopyright());
        factory.SetVariable("PLUGIN_MANUFACTURER", product->GetVendor());
    }
    char* dataFolder = nullptr;
    Audio::Plugin::GetPluginDataFolder(dataFolder);
    // Takes over the array that GetPluginDataFolder returned through its argument and frees it
    // with delete[] at the end of the function, after the variable has been set. If the pointer
    // stayed null, there is nothing to free and the variable becomes empty.
    const std::unique_ptr<char[]> ownedFolder(dataFolder);
    factory.SetVariable("PLUGIN_DATA_PATH", dataFolder != nullptr ? dataFolder : "");
    if (const Audio::Plugin::IAudioPluginDataPath* dataPath = connections.GetDataPath())
        factory.SetVariable("PLUGIN_USER_DOCUMENTS_PATH", dataPath->GetUserDataFolder());
    factory.SetVariable("PLUGIN_INPUT_PARAMS_COUNT", CountText(connections.GetInputParams()).c_str());
    factory.SetVariable("PLUGIN_INPUT_CURVES_COUNT", CountText(connections.GetInputCurves()).c_str());
    factory.SetVariable("PLUGIN_INPUT_SURFACES_COUNT", CountText(connections.GetInputSurfaces()).c_str());
    factory.SetVariable("PLUGIN_INPUT_CUSTOM_PROPERTIES_COUNT",
                        CountText(connections.GetInputCustomProperties()).c_str());
    factory.SetVariable("PLUGIN_OUTPUT_PARAMS_COUNT", CountText(connections.GetOutputParams()).c_str());
    factory.SetVariable("PLUGIN_PRIVATE_OUTPUT_PARAMS_COUNT",
                        CountText(connections.GetPrivateOutputParams()).c_str());
    factory.SetVariable("PLUGIN_OUTPUT_CURVES_COUNT", CountText(connections.GetOutputCurves()).c_str());
    factory.SetVariable("PLUGIN_OUTPUT_SURFACES_COUNT", CountText(connections.GetOutputSurfaces()).c_str());
    factory.SetVariable("PLUGIN_OUTPUT_CUSTOM_PROPERTIES_COUNT",
                        CountText(connections.GetOutputCustomProperties()).c_str());
}

} // namespace Velto::AppEngine
