#pragma once

// The two interfaces through which code meets a loaded plug-in, whatever it is: a hosted VST 2,
// VST 3 or Audio Unit plug-in (the format adapters implement them) or the framework's own plug-in
// core (CAudioPluginFromCore). IAudioPlugin is the plug-in (state, product information, presets,
// processor, editor); IAudioProcessor its audio side.
//
// Threads: Process on the host's audio thread; every other operation on the host's control thread
// (the GUI thread for the editor). Init must precede Process; the caller never runs Init, Start,
// Reset or Stop while Process runs on another thread.

#include "core/DataStream.h"
#include "core/TypeInfo.h"
#include "core/VectorInterfaces.h"
#include "datamodel/CaptureObject.h"

namespace Velto::Audio::DSP
{
class IConstFilterProductInfo;
class IIOConfiguration;
class IProcessInfo;
struct CProcessData;
struct CProcessSetup;
} // namespace Velto::Audio::DSP

namespace Velto::Audio::Plugin
{

class IPreset;
class IPluginEditor;

using IConstPluginParams = Containers::IConstVector<DataModel::ICaptureParam>;
using IPluginParams = Containers::IVector<DataModel::ICaptureParam>;

class IAudioProcessor
{
public:
    // Any thread; the objects live as long as the processor.
    virtual const DSP::IProcessInfo& GetProcessInfo() const = 0;
    virtual const DSP::IIOConfiguration& GetIOConfiguration() const = 0;
    virtual int GetTailSize() const = 0;
    virtual int GetLatency() const = 0;
    // Control thread: set up for processing.
    virtual void Init(double sampleRate, const DSP::CProcessSetup& setup) = 0;
    // Control thread: re-applies the last Init settings without resetting values.
    virtual void Start() = 0;
    // Audio thread: one block.
    virtual void Process(const DSP::CProcessData& data) = 0;
    // Control thread.
    virtual void Reset() = 0;
    virtual void Stop() = 0;
    virtual void SetBypass(bool bypassed) = 0;
    virtual bool IsBypassed() const = 0;
    // Inputs first, then outputs.
    virtual const IConstPluginParams& GetParams() const = 0;
    virtual IPluginParams& GetParams() = 0;
    // An index at or past the count is ignored.
    virtual void SetParameterValue(int index, double value) = 0;
    virtual ~IAudioProcessor() = default;
};

class IAudioPlugin : public virtual Serialization::ISerializable
{
public:
    // May be null.
    virtual const DSP::IConstFilterProductInfo* GetProductInfo() const = 0;
    // The same processor for the plug-in's whole life: hosts keep the pointer.
    virtual IAudioProcessor* GetAudioProcessor() = 0;
    // Null when the plug-in has no editor.
    virtual IPluginEditor* GetEditor() = 0;
    // The plug-in's own presets; valid as long as the plug-in.
    virtual Containers::IVector<IPreset>& GetPresets() = 0;
    ~IAudioPlugin() override = default;
};

} // namespace Velto::Audio::Plugin

VELTO_TYPE_INFO(Velto::Audio::Plugin::IAudioPlugin, "IAudioPlugin", "{E900AD5C-B0A3-480f-A963-328411029EE6}")
