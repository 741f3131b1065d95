/*
 * Gives a newly read property value its host context, either through the connector registered in
 * one process-wide atomic slot or, without one, through ConnectAudioInit. The description passed
 * to Connect is remembered for Execute, which does nothing until it has one.
 */
#include "audio/plugin/CustomPropertyValuePostCreateCallback.h"

#include "audio/plugin/AudioPluginModel.h"
#include "audio/plugin/SkinModel.h"
#include "core/DynamicObject.h"

#include <atomic>

namespace Velto::Audio::Plugin
{

namespace
{

std::atomic<IHostContextConnector*>& Connector()
{
    static std::atomic<IHostContextConnector*> connector{nullptr};
    return connector;
}

} // namespace

IHostContextConnector* SetHostContextConnector(IHostContextConnector* connector)
{
    // Swapping in one atomic step lets the caller keep the previous connector and put it back
    // later.
    return Connector().exchange(connector, std::memory_order_acq_rel);
}

IHostContextConnector* GetHostContextConnector()
{
    return Connector().load(std::memory_order_acquire);
}

void ConnectAudioInit(DataModel::Objects::IDynamicPropertyValue& value, const DSP::AudioInitInfo& initInfo)
{
    // An unchanged rate is not set again. A value lacking either interface just skips that step.
    if (auto* rate = Runtime::QueryInterface<DSP::ISampleRate>(&value))
        if (rate->GetSampleRate() != initInfo.sampleRate)
            rate->SetSampleRate(initInfo.sampleRate);
    if (auto* init = Runtime::QueryInterface<DSP::IAudioInit>(&value))
        init->Init(initInfo);
}

CCustomPropertyValuePostCreateCallback::CCustomPropertyValuePostCreateCallback(
    IAudioPluginModel& model, const DSP::AudioInitInfo& initInfo)
    : m_model(model), m_initInfo(initInfo)
{
}

void CCustomPropertyValuePostCreateCallback::Execute(DataModel::Objects::IDynamicPropertyValue* value)
{
    if (value == nullptr || m_info == nullptr)
        return;
    // The slot is read once, so test and call use the same connector. A registered connector
    // replaces the fallback entirely.
    if (IHostContextConnector* connector = GetHostContextConnector())
    {
        const ISkinModel* global = m_model.GetGlobalModel();
        connector->Connect(*value, *m_info, global != nullptr ? global->GetNamedObjects() : nullptr,
                           &m_initInfo);
        return;
    }
    ConnectAudioInit(*value, m_initInfo);
}

} // namespace Velto::Audio::Plugin
