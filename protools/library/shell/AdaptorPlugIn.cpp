/*
 * Turns a process into a shell plug-in. Build takes the channel counts from the process and the
 * options from its type, works out how many ports are needed, creates them and fills the instance
 * record with the results. The base is built without a type, so what is known of the effect comes
 * through the process. A port can sit in the sets of both the plug-in and the worker, which is why
 * DeletePorts goes through all four sets. Build does not publish; the destructor does, once the
 * ports are gone.
 */
#include "protools/library/shell/AdaptorPlugIn.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/process/Process.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/shell/PlugInPort.h"
#include "protools/library/shell/ShellRender.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/HostCodes.h"

namespace
{

enum : SInt32
{
    kGestaltSideChainPort = 5,
    kGestaltLenientRender = 38,
    kGestaltAuxOutputs = 41,
    kGestaltVariableBlocks = 48,
};
constexpr SInt32 kPortAllocationFailure = -9006;

// A null type, a refused selector and a true zero all come back as 0, so callers can read 0 as the
// option being off and need no separate error path.
SInt32 Gestalt(CProcessType* type, SInt32 selector)
{
    SInt32 value = 0;
    if (type == nullptr || type->GetGestalt(selector, &value) != 0)
    {
        return 0;
    }
    return value;
}

} // namespace

CAdaptorPlugIn::CAdaptorPlugIn(const SPlugInIdentity& identity, CProcess* process,
                               SPlugInConnection** inputTable, SPlugInConnection** outputTable,
                               FicRenderCallbackProc callback)
    : CPlugIn(identity), m_worker(this, callback != nullptr ? callback : ShellRenderStrict, m_name)
{
    // The worker already holds a callback at this point. The flag lets Build tell a caller's own
    // choice, which it must keep, from the strict default, which it may still replace.
    Build(process, inputTable, outputTable, callback != nullptr);
}

void CAdaptorPlugIn::Build(CProcess* process, SPlugInConnection** inputTable, SPlugInConnection** outputTable,
                           bool callbackGiven)
{
    CProcessType* type = process->GetProcessType();

    // The type answers a Pascal string; one of 64 characters or more would not leave room for the
    // terminator in our buffer, so the name is cut to what the buffer holds.
    unsigned char typeName[256] = {};
    if (type == nullptr ||
        type->GetTypeName(static_cast<SInt32>(kNameRoom), reinterpret_cast<char*>(typeName)) != 0)
    {
        std::strcpy(m_name, "<unknown>");
    }
    else
    {
        // The first byte holds the length and the text starts at the second. A length byte of 70
        // gives min(70, 63) = 63 characters, with the terminator at index 63.
        const std::size_t length = std::min<std::size_t>(typeName[0], kNameRoom - 1);
        std::memcpy(m_name, typeName + 1, length);
        m_name[length] = 0;
    }

    if (!callbackGiven && Gestalt(type, kGestaltLenientRender) != 0)
    {
        m_worker.SetCallback(ShellRenderLenient);
    }

    SInt16 inputs = 0;
    SInt16 outputs = 0;
    process->GetInputCount(&inputs);
    process->GetOutputCount(&outputs);
    SInt32 channels = inputs;
    SInt32 outputPorts = outputs;

    const bool auxOutputs = Gestalt(type, kGestaltAuxOutputs) != 0;
    if (auxOutputs && type != nullptr)
    {
        const SInt32 instanceID = process->GetInstanceID();
        SInt32 count = 0;
        if (type->HostRequest158(instanceID, &count) == 0)
        {
            for (SInt32 i = 0; i < count; ++i)
            {
                SFicPlugInStemInfo info{};
                info.fKind = 1;
                // A stem counts only if the type answers for it and leaves a nonzero kind. Its
                // channels go into both totals, since each auxiliary output channel is matched by
                // an input channel.
                if (type->HostRequest159(instanceID, i, &info) == 0 && info.fKind != 0)
                {
                    const SInt32 k = ChannelCountOfFormat(info.fStemFormat);
                    outputPorts += k;
                    channels += k;
                }
            }
        }
    }

    const SInt32 sideChain = Gestalt(type, kGestaltSideChainPort);
    // The side-chain answer is a port number rather than a flag; whatever its value, it costs one
    // input port beyond the channels.
    SInt32 inputPorts = sideChain != 0 ? channels + 1 : channels;

    SInt32 variableBlocks = Gestalt(type, kGestaltVariableBlocks);
    if (variableBlocks != 0)
    {
        // FicGestalt leaves this untouched when the engine library or its entry is not found, so
        // starting at zero turns the option off in that case too.
        SInt32 quantum = 0;
        FicGestalt(kVariableQuantumGestalt, &quantum);
        if (quantum == 0)
        {
            variableBlocks = 0;
        }
    }

    // Inputs are raised to match the outputs while the side-chain port is kept. With 1 input, 2
    // outputs, one 2-channel stem and a side chain, channels is 3, outputPorts 4 and inputPorts 4;
    // this step makes inputPorts 5 and channels 4.
    if (auxOutputs && outputPorts > channels)
    {
        inputPorts += outputPorts - channels;
        channels = outputPorts;
    }
    m_inputPortCount = static_cast<SInt16>(inputPorts);
    m_outputPortCount = static_cast<SInt16>(outputPorts);

    try
    {
        for (SInt32 number = 1; number <= inputPorts; ++number)
        {
            // The side-chain number goes to the last input: with three input ports and side chain
            // 9, the ports are numbered 1, 2 and 9.
            const SInt32 portNumber = sideChain != 0 && number == inputPorts ? sideChain : number;
            auto* port = new (std::nothrow) CPlugInInput(this, portNumber);
            if (port == nullptr)
            {
                throw kPortAllocationFailure;
            }
            m_worker.Inputs().Add(port);
        }
        for (SInt32 k = 0; k < outputPorts; ++k)
        {
            auto* port = new (std::nothrow) CPlugInOutput(this, 0);
            if (port == nullptr)
            {
                throw kPortAllocationFailure;
            }
            m_worker.Outputs().Add(port);
        }
        // Publish gathers data blocks through the workers, so the record has to be in this list to
        // be described to the host.
        m_worker.DataBlocks().Add(&m_record);

        m_record.SetPointer(m_processField, process);
        m_record.SetPointer(m_inputTableField, inputTable);
        m_record.SetPointer(m_outputTableField, outputTable);
        m_record.SetLong(m_inputCountField, channels);
        m_record.SetLong(m_outputCountField, outputPorts);
        m_record.SetLong(m_sideChainField, sideChain);
        m_record.SetLong(m_variableBlocksField, variableBlocks);
    }
    catch (...)
    {
        // Ports left behind would stay registered with the host and point at a plug-in that
        // never was.
        DeletePorts();
        // The destructor of an object whose constructor threw does not run, so this is the last
        // point at which the worker's sets and the plug-in's sets are both still alive.
        throw;
    }
}

void CAdaptorPlugIn::DeletePorts()
{
    // A port added to the plug-in but not yet to the worker is found through the plug-in.
    for (CSet<CPlugInPort*>* ports : {&Inputs(), &Outputs(), &m_worker.Inputs(), &m_worker.Outputs()})
    {
        // Positions start at 1. Each pass takes the port out of all four sets before freeing it,
        // so no set keeps a dangling pointer and the first position moves on until the set is
        // empty.
        while (CPlugInPort* port = ports->GetAt(1))
        {
            m_worker.Inputs().Remove(port);
            m_worker.Outputs().Remove(port);
            Inputs().Remove(port);
            Outputs().Remove(port);
            delete port;
        }
    }
}

CAdaptorPlugIn::~CAdaptorPlugIn()
{
    DeletePorts();
    try
    {
        // This cannot be left to the base destructor: Publish walks the workers and their data
        // blocks, and m_worker and m_record are destroyed before the base is.
        Publish();
    }
    catch (...)
    {
        // A description that cannot be built leaves the host with the last one; nothing may leave a
        // destructor.
    }
}
