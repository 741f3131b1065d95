#pragma once

// Connects each custom property value that a state read makes (a slot's hosted plug-in, say) to
// the plug-in's host context before the value is installed: its metadata, the global model's
// objects as its preferences, the sample rate and the audio set-up.
//
// The hosting layer does the connecting (IHostContextConnector, registered process-wide with
// SetHostContextConnector). Until one is registered, values still get the sample rate
// (ISampleRate) and the audio set-up (IAudioInit) they ask for.
//
// Threads: the thread that restores the state; the callback is made for one read.

#include "audio/dsp/AudioInit.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DynamicPropertyValue.h"

namespace Velto::Runtime
{
class IConstDynamicObjectsDictionary;
}

namespace Velto::Audio::Plugin
{

class IAudioPluginModel;

class IHostContextConnector
{
public:
    // namedObjects and initInfo may be null; each step needs its argument and the value's interface.
    virtual void Connect(DataModel::Objects::IDynamicPropertyValue& value,
                         const DataModel::Objects::IConstCustomPropertyInfo& info,
                         const Runtime::IConstDynamicObjectsDictionary* namedObjects,
                         const DSP::AudioInitInfo* initInfo) = 0;
    virtual ~IHostContextConnector() = default;
};

// The process-wide connector (borrowed; null removes it). Answers the previous one.
IHostContextConnector* SetHostContextConnector(IHostContextConnector* connector);
IHostContextConnector* GetHostContextConnector();

// What values get without a registered connector: a different sample rate, then the set-up.
void ConnectAudioInit(DataModel::Objects::IDynamicPropertyValue& value, const DSP::AudioInitInfo& initInfo);

class CCustomPropertyValuePostCreateCallback
    : public virtual IPostCreateCallBack<DataModel::Objects::IDynamicPropertyValue*,
                                         DataModel::Objects::IConstCustomPropertyInfo>
{
public:
    // Borrows the model and the set-up, which the core fills before the read.
    CCustomPropertyValuePostCreateCallback(IAudioPluginModel& model, const DSP::AudioInitInfo& initInfo);
    ~CCustomPropertyValuePostCreateCallback() override = default;

    // The description of the object about to be read.
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override { m_info = &info; }
    // Connects a new value (null is ignored) to the host context.
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override;

private:
    IAudioPluginModel& m_model;
    const DSP::AudioInitInfo& m_initInfo;
    const DataModel::Objects::IConstCustomPropertyInfo* m_info = nullptr;
};

} // namespace Velto::Audio::Plugin
