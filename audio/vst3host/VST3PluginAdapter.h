#pragma once

// One class of a VST 3 module as a framework plug-in: product information, the audio processor
// (with the parameters), one preset per program of the root unit's program list, and the state
// record:
//
//   "version"          int   1
//   "bypassed"         bool  the processor's bypass
//   "chunk"            data  what the component's getState wrote
//   "controllerChunk"  data  what the controller's getState wrote (plug-ins with a controller)
//
// The blocks are the plug-in's own formats, stored as they are.
//
// A plug-in that refuses the state it is given (its component's or its controller's setState does
// not answer kResultOk) runs on with its own values, but the record it refused is kept and written
// in the place of its own state until the plug-in's own state changes (see RefusedRecord.h): a
// document read and saved again keeps the settings the plug-in could not take.
//
// A plug-in's controller is the component itself (a single-object plug-in) or an object of the
// class the component names (getControllerClassId). A single object is initialised, connected and
// terminated once, as the component. The editor wraps the controller's "editor" view when it can be
// shown on this system; else GetEditor answers null.
//
// The adapter keeps its module entered (see VST3PluginLoader.h) and its bundle loaded until every
// object of the plug-in has been released.
//
// Threads: construction, destruction, state and presets on the control thread; the processor is
// driven from the audio thread; the controller may call back on its own threads.

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/vst3host/VST3AudioProcessor.h"
#include "audio/vst3host/VST3ComponentHandler.h"
#include "audio/vst3host/VST3HostApplication.h"
#include "audio/vst3host/VST3Preset.h"
#include "audio/vst3host/VST3StateData.h"
#include "core/Collection.h"
#include "platform/corefoundation/CFBundle.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/IEditController.h"
#include "serialization/RefusedRecord.h"

#include <memory>
#include <string>

namespace Velto::Audio::VST3Host
{

class CVST3EditorAdapter;

class CVST3PluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    static constexpr std::int32_t kStateVersion = 1;

    // Made by the loader: takes its own references on the component and the controller (which may
    // be the component itself, or null), takes over the host application (already given to
    // initialize), the module use and the bundle reference. The controller's state follows the
    // component's, the component handler is installed and the presets are read.
    CVST3PluginAdapter(Steinberg::Vst::IComponent* component, Steinberg::Vst::IAudioProcessor* processor,
                       Steinberg::Vst::IEditController* controller, CVST3HostApplication* hostApplication,
                       CFBundleRef bundle, const DSP::IConstFilterProductInfo& productInfo);
    CVST3PluginAdapter(const CVST3PluginAdapter&) = delete;
    CVST3PluginAdapter& operator=(const CVST3PluginAdapter&) = delete;
    // Disconnects, terminates and releases the plug-in, then leaves the module.
    ~CVST3PluginAdapter() override;

    // True when "version", "bypassed" and "chunk" were written (and "controllerChunk" whenever the
    // controller gave a state); the kept record instead, as long as a refused one is kept.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Missing keys change nothing; true when "version", "bypassed" and "chunk" were read and the
    // plug-in took what it was given, else the stream's IsIncremental. A component that refuses
    // its state gets nothing more of the record (its controller neither); a refused record is
    // kept, and a state taken forgets it.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // Why the plug-in refused the state the last DeSerializeFrom gave it ("its component refused
    // its saved state (setState answered kResultFalse)"); "" when it took it, or was given none.
    const std::string& GetStateRefusal() const { return m_stateRefusal; }
    // True while a refused record is kept to be written in the place of the plug-in's state.
    bool KeepsRefusedRecord() const { return m_refused.IsKept(); }

    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_productInfo; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return m_processor.get(); }
    Plugin::IPluginEditor* GetEditor() override;
    Containers::IVector<Plugin::IPreset>& GetPresets() override { return m_presets; }

    CVST3AudioProcessor& GetProcessor() { return *m_processor; }
    Steinberg::Vst::IComponent* GetComponent() const { return m_component; }
    // Null without a controller.
    Steinberg::Vst::IEditController* GetController() const { return m_controller; }
    CVST3ComponentHandler* GetComponentHandler() const { return m_handler; }
    bool IsSingleObject() const { return m_singleObject; }
    // Null without a view this system can show.
    CVST3EditorAdapter* GetEditorAdapter() const { return m_editor; }

private:
    void ConnectParts(bool connect);
    void BuildPresets();
    // The plug-in's own state, whatever record is kept.
    bool WriteOwnState(Serialization::IWriteDataStream& stream) const;
    void KeepRefusedRecord(const Serialization::IReadDataStream& stream);

    DSP::CFilterProductInfo m_productInfo;
    CFBundleRef m_bundle;
    Steinberg::Vst::IComponent* m_component;       // one reference
    Steinberg::Vst::IEditController* m_controller; // one reference, or null
    bool m_singleObject = false;
    std::unique_ptr<CVST3AudioProcessor> m_processor;
    std::unique_ptr<CVST3HostApplication> m_hostApplication;
    CVST3ComponentHandler* m_handler = nullptr; // one reference, null without a controller
    CVST3EditorAdapter* m_editor = nullptr;     // the first reference, null without a view
    CoreUtilities::TDynamicCollection<CVST3Preset, Plugin::IPreset, Containers::IVector<Plugin::IPreset>>
        m_presets;
    std::string m_stateRefusal;
    // Forgotten by a save once the plug-in's own state has changed.
    mutable Serialization::TRefusedRecord<CVST3StateData> m_refused;
};

// The framework's category code for a class's sub-categories text (a prefix test).
int GetVST3CategoryCode(const char* subCategories);

} // namespace Velto::Audio::VST3Host
