/*
 * Works out the channel and bus counts for a hosted processor from the request and the processor's
 * own input and output counts. Adjust copies the request, raises its channel counts, settles a
 * surplus on one side and gives mono-to-stereo the last word. The factory keeps a private template
 * and hands out copies of it, so neither callers nor clones share a mapper.
 */
#include "audio/pluginhost/AutoAudioIOMapper.h"

#include "audio/dsp/ProcessInfo.h"

#include <algorithm>
#include <cstring>

namespace Velto::Audio::DSP
{

AudioInitInfo CAutoAudioIOMapper::Adjust(const IProcessInfo& processInfo, const AudioInitInfo& request) const
{
    const int processorInputs = processInfo.GetInputs().GetCount();
    const int processorOutputs = processInfo.GetOutputs().GetCount();

    AudioInitInfo result = request;
    const int in = std::max(request.connectedInputsCount, m_minimumInputs);
    const int out = std::max(request.connectedOutputsCount, m_minimumOutputs);
    result.connectedInputsCount = in;
    result.connectedOutputsCount = out;
    const int common = std::min(in, out);

    if (out < in)
    {
        // Equal processor counts land here too: 4 in and 2 out for a 2-in, 2-out processor become
        // 2 and 2 with one bus each.
        if (processorInputs <= processorOutputs)
        {
            // The processor has no use for the extra inputs.
            result.connectedInputsCount = common;
            result.inputBussesCount = 1;
            result.outputBussesCount = 1;
        }
        else if (in > 0 && result.inputBussesCount <= 1)
        {
            // The extra inputs make a side chain.
            result.inputBussesCount = 2;
        }
    }
    else if (out > in)
    {
        // A processor with more outputs than inputs keeps the surplus: 2 in and 8 out give 8 / 2 =
        // 4 output buses, while 0 in gives 2 and so avoids a division by zero. A requested bus
        // count above 1 stays as it is.
        if (processorInputs >= processorOutputs)
        {
            result.connectedInputsCount = common;
            result.connectedOutputsCount = common;
            result.inputBussesCount = 1;
            result.outputBussesCount = 1;
        }
        else if (out > 0 && result.outputBussesCount <= 1)
        {
            // The extra outputs make auxiliary buses.
            result.outputBussesCount = in != 0 ? out / in : 2;
        }
    }

    // The test reads the request, not the raised counts, and comes last, so its stereo pair
    // replaces whatever the branches above chose.
    if (request.connectedInputsCount == 1 && request.connectedOutputsCount == 2)
    {
        result.connectedInputsCount = 2;
        result.connectedOutputsCount = 2;
        result.inputBussesCount = 1;
        result.outputBussesCount = 1;
    }
    return result;
}

CAutoAudioIOMappingFactory::CAutoAudioIOMappingFactory(const CAutoAudioIOMapper* mapper)
    : m_template(mapper != nullptr ? new CAutoAudioIOMapper(*mapper) : nullptr)
{
}

CAutoAudioIOMappingFactory::CAutoAudioIOMappingFactory(const CAutoAudioIOMappingFactory& other)
    : INamedObjectsFactory(), IClonableNamedObjectsFactory(),
      m_template(other.m_template != nullptr ? new CAutoAudioIOMapper(*other.m_template) : nullptr)
{
}

CAutoAudioIOMappingFactory::~CAutoAudioIOMappingFactory()
{
    delete m_template;
}

void* CAutoAudioIOMappingFactory::GetObject(const char* name, const char* typeId)
{
    if (name == nullptr || typeId == nullptr)
        return nullptr;
    if (std::strcmp(typeId, Runtime::TTypeInfo<IAudioInitConfig>::TypeId) != 0 ||
        std::strcmp(name, kAudioInitConfigName) != 0)
        return nullptr;
    // Converted to the interface before void*, because the base is virtual and its address can
    // differ from the mapper's.
    IAudioInitConfig* mapper =
        m_template != nullptr ? new CAutoAudioIOMapper(*m_template) : new CAutoAudioIOMapper(0, 0);
    return static_cast<void*>(mapper);
}

} // namespace Velto::Audio::DSP
