/*
 * Makes an effect's shell, turning numeric codes thrown by its construction into results, and
 * redirects the outputs of a block that cannot be rendered. The shell is built in a local pointer
 * and handed over only after the port checks, so on a non-zero result the caller's pointer is
 * unchanged.
 */
#include "protools/library/process/EffectShellSupport.h"

#include "protools/library/shell/AdaptorPlugIn.h"
#include "protools/library/shell/PlugInConnections.h"

namespace
{

// Taking the value as unsigned keeps a set top bit from being sign-extended where the word is
// wider than 32 bits.
FicDescriptionWord Word(UInt32 value)
{
    return static_cast<FicDescriptionWord>(value);
}

} // namespace

SInt32 MakeEffectShell(const SEffectIdentity& identity, SInt32 instanceID, CProcess* process,
                       SPlugInConnection** inputs, SPlugInConnection** outputs,
                       FicRenderCallbackProc callback, SInt32 tableSize, SInt32 sideChainPort,
                       std::unique_ptr<CAdaptorPlugIn>* shell)
{
    SPlugInIdentity words;
    words.words[0] = Word(identity.manufacturerID);
    words.words[1] = Word(identity.productID);
    words.words[2] = Word(identity.typeID);
    words.words[3] = static_cast<FicDescriptionWord>(identity.hostContext);
    words.words[4] = Word(static_cast<UInt32>(instanceID));
    std::unique_ptr<CAdaptorPlugIn> made;
    try
    {
        // Only thrown SInt32 and SInt16 codes become results; any other exception, such as a
        // failed allocation, passes through to the caller.
        made = std::make_unique<CAdaptorPlugIn>(words, process, inputs, outputs, callback);
    }
    catch (SInt32 code)
    {
        return code;
    }
    catch (SInt16 code)
    {
        return code;
    }
    // With a table of 8, an output count of 9 is refused, while a side-chain port of 0 passes.
    if (tableSize != 0 && (made->GetInputPortCount() > tableSize || made->GetOutputPortCount() > tableSize ||
                           sideChainPort < 0 || sideChainPort > tableSize))
    {
        return kConnBadPort;
    }
    *shell = std::move(made);
    return 0;
}

void PointOutputsAtFallback(void** block, const SFicRenderContext* context)
{
    const auto* record = static_cast<const S_RTASP_CustomDataRecord*>(block[2]);
    const SInt32 first = record->fInputChannelCount + (record->fSideChainPort != 0 ? 1 : 0);
    auto* const* ports = reinterpret_cast<SFicPortBuffer* const*>(block + 3);
    for (SInt32 j = 0; j < record->fOutputPortCount; ++j)
    {
        // Swaps the pointer in the port's buffer record; no samples are copied or cleared.
        ports[first + j]->fSamples = context->fFallbackBuffer;
    }
}
