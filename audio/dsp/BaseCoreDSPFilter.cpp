/*
 * Runs the block protocol shared by filters and gives neutral answers for output kinds a filter
 * does not declare. Init settles configuration, channel counts and sample rate before the derived
 * hooks run; blocks then enter through Process or ProcessSilence, which hand over to OnPreProcess
 * and ProcessBlock. The two share samplesWithoutInput: Process zeroes it, ProcessSilence advances
 * it and weighs it against tail plus latency to choose between rendering and only silencing.
 * Parameter values reach the derived filter through SetProperties, here from Init and from skipped
 * blocks.
 */
#include "audio/dsp/BaseCoreDSPFilter.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/EmptyStream.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/LegacyPresets.h"
#include "audio/dsp/ProcessInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ParamsValues.h"
#include "math/Constant.h"

#include <algorithm>
#include <limits>

namespace Velto::Audio::DSP
{

namespace
{

// An empty value list of a kind whose values are references: GetValue is never called on it (an
// index is always below the count), but must answer something of the right type.
template <class T, class TPlaceholder> class TEmptyValues : public Velto::Containers::IConstValueVector<T>
{
public:
    int GetCount() const override { return 0; }
    T GetValue(int) const override { return m_placeholder; }

private:
    // A member, because T is a reference type: GetValue must return something that outlives the
    // call.
    TPlaceholder m_placeholder{};
};

class CEmptyStringValues : public IConstStringValues
{
public:
    int GetCount() const override { return 0; }
    const char* GetValue(int) const override { return ""; }
};

// Resizes the target first, then overwrites each element with a TCopy built from the source's
// item, so earlier descriptions do not survive a second call.
template <class TCollection, class TSource, class TCopy = typename TCollection::Vector::value_type>
int CopyInfos(TCollection& target, const TSource& source)
{
    const int count = source.GetCount();
    target.GetVector().SetSize(count, true);
    for (int i = 0; i < count; ++i)
        target.GetVector()[i] = TCopy(source.GetAt(i));
    return count;
}

} // namespace

// Written out because the atomic bypass flag cannot be copied and has to be loaded. A field added
// to the class must be added here too, or clones silently get its default.
CBaseCoreDSPFilter::CBaseCoreDSPFilter(const CBaseCoreDSPFilter& other)
    : IFilter(), m_sampleRate(other.m_sampleRate), m_tailSize(other.m_tailSize), m_latency(other.m_latency),
      m_bypassed(other.IsBypassed()), inputChannelCount(other.inputChannelCount),
      outputChannelCount(other.outputChannelCount), m_inputParamInfos(other.m_inputParamInfos),
      m_inputStringInfos(other.m_inputStringInfos), m_inputCurveInfos(other.m_inputCurveInfos),
      m_inputSurfaceInfos(other.m_inputSurfaceInfos),
      m_inputCustomPropertyInfos(other.m_inputCustomPropertyInfos),
      m_outputParamInfos(other.m_outputParamInfos),
      m_privateOutputParamInfos(other.m_privateOutputParamInfos),
      m_outputStringInfos(other.m_outputStringInfos), m_outputCurveInfos(other.m_outputCurveInfos),
      m_outputSurfaceInfos(other.m_outputSurfaceInfos),
      m_outputCustomPropertyInfos(other.m_outputCustomPropertyInfos),
      samplesWithoutInput(other.samplesWithoutInput), m_ioConfigurationIndex(other.m_ioConfigurationIndex)
{
}

void CBaseCoreDSPFilter::Init(double sampleRate, const CProcessSetup& setup)
{
    // Stored first, since GetIOConfiguration below reads it to find the channel limits.
    m_ioConfigurationIndex = setup.ioConfigurationIndex;
    inputChannelCount = setup.inputChannelCount;
    outputChannelCount = setup.outputChannelCount;
    const IIOConfiguration& configuration = GetIOConfiguration();
    const int inputs = configuration.GetInputs().GetCount();
    const int outputs = configuration.GetOutputs().GetCount();
    if (inputChannelCount < 0)
        inputChannelCount = inputs;
    if (outputChannelCount < 0)
        outputChannelCount = outputs;
    // A negative request has become the configuration's full count by now, and a larger one is cut
    // to it: with 2 inputs configured, -1 gives 2, 1 stays 1 and 6 gives 2.
    inputChannelCount = std::min(inputChannelCount, inputs);
    outputChannelCount = std::min(outputChannelCount, outputs);
    m_sampleRate = sampleRate;
    // Comes before any values are applied, so that ApplyInputParamValues finds per-channel state
    // already sized for the new setup. OnReset comes last and therefore clears state with those
    // values in place.
    OnInit(setup);
    if (setup.resetToDefaults)
    {
        CFilterProperties defaults;
        defaults.SetDefaults(*this);
        SetProperties(defaults);
    }
    samplesWithoutInput = 0;
    OnReset();
}

// With no parameter flag raised nothing reaches ApplyInputParamValues, and the values in force
// stay.
void CBaseCoreDSPFilter::SetProperties(const IConstFilterProperties& properties)
{
    if (IsAnyDirty(properties, kParamKind))
        ApplyInputParamValues(properties.GetParamValues());
}

const IIOConfiguration& CBaseCoreDSPFilter::GetIOConfiguration() const
{
    const IProcessInfo& info = GetProcessInfo();
    const auto& configurations = info.GetConfigurations();
    // Any negative index, not only -1, selects the process information's own configuration.
    if (m_ioConfigurationIndex >= 0 && m_ioConfigurationIndex < configurations.GetCount())
        return configurations.GetAt(m_ioConfigurationIndex);
    return info;
}

void CBaseCoreDSPFilter::Process(const CProcessData& data)
{
    // Lives until the function returns, so it covers both OnPreProcess and ProcessBlock.
    const CDenormalsGuard denormals;
    // Real input restarts the wait: the next silent block again counts latency and tail from zero.
    samplesWithoutInput = 0;
    if (data.inputs != nullptr && data.outputs != nullptr)
        OnPreProcess(data.inputs, data.outputs, data.sampleCount, data.variations);
    ProcessBlock(data);
}

// Answers true when the block was rendered, false when it was only silenced or there are no
// outputs; in the latter case the counter does not move.
bool CBaseCoreDSPFilter::ProcessSilence(const CProcessData& data)
{
    if (data.outputs == nullptr)
        return false;
    const CDenormalsGuard denormals;
    const int n = data.sampleCount;
    // A negative tail never runs out, so such a filter renders silence indefinitely. The test uses
    // the count before this block: with a tail of 1000, a latency of 64 and blocks of 512, the
    // counts 0, 512 and 1024 still render and 1536 is the first to skip. The sum is made in 64
    // bits so that two large ints cannot overflow.
    const int tail = GetTailSize();
    // The tail follows the last input sample out of the filter, which comes the latency later.
    if (tail >= 0 && samplesWithoutInput >= static_cast<std::int64_t>(tail) + std::max(GetLatency(), 0) &&
        !KeepsProcessingWithoutInput())
    {
        // Start values go in before OnSkipSamples and end values after it, so the hook sees the
        // parameters as the block opens and the next block begins from where this one finishes.
        if (data.variations != nullptr)
            SetProperties(data.variations->GetStartProperties());
        OnSkipSamples(n);
        SilenceStreams(*data.outputs);
        // The room left is compared instead of the sum, as signed overflow would be undefined;
        // near the limit the counter just stops growing, which still satisfies the tail test.
        if (samplesWithoutInput < std::numeric_limits<std::int64_t>::max() - n)
            samplesWithoutInput += n;
        if (data.variations != nullptr)
            SetProperties(data.variations->GetEndProperties());
        return false;
    }
    if (samplesWithoutInput < std::numeric_limits<std::int64_t>::max() - n)
        samplesWithoutInput += n;
    // Sized by the configuration's input count, not inputChannelCount, and used whatever
    // data.inputs holds. On this path the variations are only passed on, so applying them is left
    // to OnPreProcess and ProcessBlock.
    CEmptyStreams silence(GetIOConfiguration().GetInputs().GetCount(), n);
    OnPreProcess(&silence, data.outputs, n, data.variations);
    // A copy, so the caller's data keeps its own inputs pointer; `silence` is a local and must not
    // be kept by ProcessBlock beyond the call.
    CProcessData silent = data;
    silent.inputs = &silence;
    ProcessBlock(silent);
    return true;
}

// The order is fixed: step 2 may rely on what step 1 has computed.
void CBaseCoreDSPFilter::UpdateOutputParams()
{
    UpdateOutputParamsStep1();
    UpdateOutputParamsStep2();
}

// The empty lists a filter without outputs of a kind answers are built once and never destroyed:
// a thread still at work while another ends the process (a plug-in calling exit(3) from a thread
// of its own, which runs the destructors of statics) reads them until it stops, and would meet an
// object being destroyed.
const IConstParamValues& CBaseCoreDSPFilter::GetOutputParamValues() const
{
    static const CParamsValues& empty = *new CParamsValues(0);
    return empty;
}

const IConstParamValues& CBaseCoreDSPFilter::GetPrivateOutputParamValues() const
{
    static const CParamsValues& empty = *new CParamsValues(0);
    return empty;
}

const IConstStringValues& CBaseCoreDSPFilter::GetOutputStringValues() const
{
    static const CEmptyStringValues& empty = *new CEmptyStringValues();
    return empty;
}

// This list is mutable yet shared by every filter that does not override the accessor, so a filter
// declaring string outputs needs its own.
IDirtyFlags& CBaseCoreDSPFilter::GetOutputStringsDirty()
{
    static CDirtyFlags& empty = *new CDirtyFlags();
    return empty;
}

const IConstCurveValues& CBaseCoreDSPFilter::GetOutputCurveValues() const
{
    static const auto& empty = *new TEmptyValues<const Velto::Math::IFunction&, Velto::Math::CConstantFunction>();
    return empty;
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputCurvesDirty()
{
    static CDirtyFlags& empty = *new CDirtyFlags();
    return empty;
}

const IConstSurfaceValues& CBaseCoreDSPFilter::GetOutputSurfaceValues() const
{
    static const auto& empty =
        *new TEmptyValues<const Velto::Math::IBinaryFunction&, Velto::Math::CConstantBinaryFunction>();
    return empty;
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputSurfacesDirty()
{
    static CDirtyFlags& empty = *new CDirtyFlags();
    return empty;
}

const IConstCustomPropertyValues& CBaseCoreDSPFilter::GetOutputCustomPropertyValues() const
{
    static const auto& empty = *new TEmptyValues<const Velto::DataModel::Objects::IDynamicPropertyValue&,
                                                  Velto::DataModel::Objects::CEmptyDynamicPropertyValue>();
    return empty;
}

IDirtyFlags& CBaseCoreDSPFilter::GetOutputCustomPropertiesDirty()
{
    static CDirtyFlags& empty = *new CDirtyFlags();
    return empty;
}

const ILegacyPresets& CBaseCoreDSPFilter::GetLegacyPresets() const
{
    static const CLegacyPresets& empty = *new CLegacyPresets();
    return empty;
}

// Like the setters below, replaces the whole description list; the matching value accessor is
// separate and has to be overridden to agree with the count.
int CBaseCoreDSPFilter::SetInputParamInfos(const IConstParamInfos& infos)
{
    return CopyInfos(m_inputParamInfos, infos);
}

int CBaseCoreDSPFilter::SetOutputParamInfos(const IConstParamInfos& infos)
{
    return CopyInfos(m_outputParamInfos, infos);
}

int CBaseCoreDSPFilter::SetPrivateOutputParamInfos(const IConstParamInfos& infos)
{
    return CopyInfos(m_privateOutputParamInfos, infos);
}

int CBaseCoreDSPFilter::SetOutputStringInfos(const IConstStringInfos& infos)
{
    return CopyInfos(m_outputStringInfos, infos);
}

int CBaseCoreDSPFilter::SetOutputCurveInfos(const IConstCurveInfos& infos)
{
    return CopyInfos(m_outputCurveInfos, infos);
}

int CBaseCoreDSPFilter::SetOutputSurfaceInfos(const IConstSurfaceInfos& infos)
{
    // Through a temporary: only the converting constructor clones the source's default function.
    return CopyInfos(m_outputSurfaceInfos, infos);
}

} // namespace Velto::Audio::DSP
