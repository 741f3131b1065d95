#pragma once

// The base of every filter of the system: it holds the descriptions of the inputs and outputs,
// the channel counts and sample rate of the last Init, the tail and latency, and it runs the block
// protocol: Process renders through ProcessBlock; ProcessSilence keeps rendering silent input
// while the latency and then the tail last, then only silences the outputs (applying the block's
// start and end values so that parameter changes are never lost).
//
// A derived filter provides Clone (through a copy constructor that copies the base first),
// GetProductInfo, GetProcessInfo and ProcessBlock; fills its descriptions in its constructor;
// sizes per-channel state in OnInit (never in ProcessBlock); applies parameters in
// ApplyInputParamValues; clears state in OnReset; overrides the value and dirty-flag accessors of
// every output kind it declares.
//
// Threads: see IFilter. Nothing on the block path allocates here.

#include "audio/dsp/Dirty.h"
#include "audio/dsp/Filter.h"
#include "core/Collection.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"

#include <atomic>
#include <cstdint>

namespace Velto::Audio::DSP
{

class CBaseCoreDSPFilter : public virtual IFilter
{
public:
    template <class C, class I>
    using TInfos = Velto::CoreUtilities::TDynamicCollection<C, I, Velto::Containers::IConstVector<I>>;
    using CParamInfos =
        TInfos<Velto::DataModel::Objects::CParamInfo, Velto::DataModel::Objects::IConstParamInfo>;
    using CStringInfos =
        TInfos<Velto::DataModel::Objects::CStringInfo, Velto::DataModel::Objects::IConstStringInfo>;
    using CCurveInfos =
        TInfos<Velto::DataModel::Objects::CCurveInfo, Velto::DataModel::Objects::IConstCurveInfo>;
    using CSurfaceInfos =
        TInfos<Velto::DataModel::Objects::CSurfaceInfo, Velto::DataModel::Objects::IConstSurfaceInfo>;
    using CCustomPropertyInfos = TInfos<Velto::DataModel::Objects::CCustomPropertyInfo,
                                        Velto::DataModel::Objects::IConstCustomPropertyInfo>;
    using CDirtyFlags =
        Velto::CoreUtilities::TDynamicCollection<Velto::Core::CDirty, Velto::Core::IDirty, IDirtyFlags>;

    CBaseCoreDSPFilter() = default;
    // Every field and description, the silent-sample counter and configuration index included.
    CBaseCoreDSPFilter(const CBaseCoreDSPFilter& other);
    CBaseCoreDSPFilter& operator=(const CBaseCoreDSPFilter&) = delete;
    ~CBaseCoreDSPFilter() override = default;

    void Init(double sampleRate, const CProcessSetup& setup) override;
    void Stop() override {}

    const IConstParamInfos& GetInputParamInfos() const override { return m_inputParamInfos; }
    const IConstStringInfos& GetInputStringInfos() const override { return m_inputStringInfos; }
    const IConstCurveInfos& GetInputCurveInfos() const override { return m_inputCurveInfos; }
    const IConstSurfaceInfos& GetInputSurfaceInfos() const override { return m_inputSurfaceInfos; }
    const IConstCustomPropertyInfos& GetInputCustomPropertyInfos() const override
    {
        return m_inputCustomPropertyInfos;
    }
    // Applies the whole parameter vector when a parameter flag is raised; other kinds are ignored.
    void SetProperties(const IConstFilterProperties& properties) override;

    // The configuration of the last Init's index; the process information itself for -1 or an
    // index outside the list.
    const IIOConfiguration& GetIOConfiguration() const override;
    int GetTailSize() const override { return m_tailSize; }
    int GetLatency() const override { return m_latency; }

    void Process(const CProcessData& data) override;
    bool ProcessSilence(const CProcessData& data) override;
    void Reset() override { OnReset(); }
    bool HandlesBypass() const override { return false; }
    void SetBypass(bool bypassed) override { m_bypassed.store(bypassed, std::memory_order_relaxed); }
    Velto::Serialization::ISerializable* GetInternalDSPState() override { return nullptr; }
    IOutputDataSync* GetOutputDataSync() override { return nullptr; }

    void UpdateOutputParams() override;
    void UpdateOutputObjects() override {}

    const IConstParamInfos& GetOutputParamInfos() const override { return m_outputParamInfos; }
    const IConstParamValues& GetOutputParamValues() const override;
    const IConstParamInfos& GetPrivateOutputParamInfos() const override { return m_privateOutputParamInfos; }
    const IConstParamValues& GetPrivateOutputParamValues() const override;
    const IConstStringInfos& GetOutputStringInfos() const override { return m_outputStringInfos; }
    const IConstStringValues& GetOutputStringValues() const override;
    IDirtyFlags& GetOutputStringsDirty() override;
    const IConstCurveInfos& GetOutputCurveInfos() const override { return m_outputCurveInfos; }
    const IConstCurveValues& GetOutputCurveValues() const override;
    IDirtyFlags& GetOutputCurvesDirty() override;
    const IConstSurfaceInfos& GetOutputSurfaceInfos() const override { return m_outputSurfaceInfos; }
    const IConstSurfaceValues& GetOutputSurfaceValues() const override;
    IDirtyFlags& GetOutputSurfacesDirty() override;
    const IConstCustomPropertyInfos& GetOutputCustomPropertyInfos() const override
    {
        return m_outputCustomPropertyInfos;
    }
    const IConstCustomPropertyValues& GetOutputCustomPropertyValues() const override;
    IDirtyFlags& GetOutputCustomPropertiesDirty() override;
    const ILegacyPresets& GetLegacyPresets() const override;

    double GetSampleRate() const { return m_sampleRate; }
    bool IsBypassed() const { return m_bypassed.load(std::memory_order_relaxed); }
    int GetInputChannelCount() const { return inputChannelCount; }
    int GetOutputChannelCount() const { return outputChannelCount; }
    std::int64_t GetSamplesWithoutInput() const { return samplesWithoutInput; }
    int GetIOConfigurationIndex() const { return m_ioConfigurationIndex; }

protected:
    // Set-up thread (Init), or wherever parameter values are applied (the audio thread in a block).
    virtual void ApplyInputParamValues(const IConstParamValues&) {}
    // Audio thread: a block that is only silenced.
    virtual void OnSkipSamples(int) {}
    virtual void UpdateOutputParamsStep1() {}
    virtual void UpdateOutputParamsStep2() {}
    // Set-up thread, after channel counts and sample rate are stored: size per-channel state here.
    virtual void OnInit(const CProcessSetup&) {}
    virtual void OnReset() {}
    // Audio thread.
    virtual void ProcessBlock(const CProcessData&) {}
    // True keeps the filter rendering silent input after its tail has elapsed.
    virtual bool KeepsProcessingWithoutInput() const { return false; }
    // Audio thread, before ProcessBlock.
    virtual void OnPreProcess(IAudioStreams* /*inputs*/, IAudioStreams* /*outputs*/, int /*count*/,
                              const IConstFilterPropertiesVariations* /*variations*/)
    {
    }

    // Each resizes the collection to the source's count, copies every element and answers the count.
    int SetInputParamInfos(const IConstParamInfos& infos);
    int SetOutputParamInfos(const IConstParamInfos& infos);
    int SetPrivateOutputParamInfos(const IConstParamInfos& infos);
    int SetOutputStringInfos(const IConstStringInfos& infos);
    int SetOutputCurveInfos(const IConstCurveInfos& infos);
    int SetOutputSurfaceInfos(const IConstSurfaceInfos& infos);

    void SetTailSize(int samples) { m_tailSize = samples; }
    void SetLatency(int samples) { m_latency = samples; }

    double m_sampleRate = 0.0;
    int m_tailSize = 0;
    int m_latency = 0;
    std::atomic<bool> m_bypassed{false};
    // Inputs and outputs in use, set by Init.
    int inputChannelCount = 0;
    int outputChannelCount = 0;
    CParamInfos m_inputParamInfos;
    CStringInfos m_inputStringInfos;
    CCurveInfos m_inputCurveInfos;
    CSurfaceInfos m_inputSurfaceInfos;
    CCustomPropertyInfos m_inputCustomPropertyInfos;
    CParamInfos m_outputParamInfos;
    CParamInfos m_privateOutputParamInfos;
    CStringInfos m_outputStringInfos;
    CCurveInfos m_outputCurveInfos;
    CSurfaceInfos m_outputSurfaceInfos;
    CCustomPropertyInfos m_outputCustomPropertyInfos;
    // Samples ProcessSilence rendered since the last Process or Init.
    std::int64_t samplesWithoutInput = 0;
    int m_ioConfigurationIndex = -1;
};

} // namespace Velto::Audio::DSP
