/*
 * Each render call first turns the raw block into a view that knows where inputs, side chain and
 * outputs sit, then points the instance's connections at those buffers, and only then lets the
 * process run on them. The process finds its audio through the connections, so connecting must
 * come before AdjustValueA. A failure at any stage goes through FallBack, which changes the host's
 * port entries and leaves the connections as they are. The two callbacks differ in how they treat
 * a null connection and in what they hand to the process.
 */
#include "protools/library/shell/ShellRender.h"

#include "protools/library/process/Process.h"
#include "protools/library/shell/PlugInConnections.h"

namespace
{

// Port numbers are one-based here. With two inputs, a side chain and two outputs, ports[0] and
// ports[1] are the inputs, ports[2] the side chain, and ports[3] and ports[4] the outputs.
struct SBlockView
{
    const S_RTASP_CustomDataRecord* record;
    SFicPortBuffer* const* ports; // the block from entry 3 on
    SInt32 frames;

    float* InputBuffer(SInt32 i) const { return ports[i - 1]->fSamples; }
    float* SideChainBuffer() const { return ports[record->fInputChannelCount]->fSamples; }
    SInt32 FirstOutputEntry() const
    {
        // fSideChainPort is tested only for zero: any side chain takes up exactly one entry, right
        // after the inputs.
        return record->fInputChannelCount + (record->fSideChainPort != 0 ? 1 : 0);
    }
    float* OutputBuffer(SInt32 j) const { return ports[FirstOutputEntry() + j - 1]->fSamples; }
};

SBlockView ViewOf(void** block, const SFicRenderContext* context)
{
    const auto* record = static_cast<const S_RTASP_CustomDataRecord*>(block[2]);
    const SInt32 frames =
        record->fVariableBlocks != 0 ? context->fVariableFrameCount : kShellFixedBlockFrames;
    return {record, reinterpret_cast<SFicPortBuffer* const*>(block + 3), frames};
}

void Connect(SPlugInConnection* connection, float* buffer, SInt32 length)
{
    connection->fBuffer = buffer;
    connection->fLength = length;
}

// Replaces the sample pointers in the port entries themselves, so all outputs end up sharing the
// one fallback buffer. Nothing is copied or cleared.
void FallBack(const SBlockView& view, const SFicRenderContext* context)
{
    for (SInt32 j = 1; j <= view.record->fOutputPortCount; ++j)
    {
        view.ports[view.FirstOutputEntry() + j - 1]->fSamples = context->fFallbackBuffer;
    }
}

// Points the side-chain connection (input table entry s) at the side-chain entry.
void ConnectSideChain(const SBlockView& view, SPlugInConnection* const* inputs)
{
    // The number picks the connection in the input table, while the buffer is found by its place
    // after the inputs. Zero means no side chain, so it must be ruled out before s - 1 is used.
    const SInt32 s = view.record->fSideChainPort;
    if (s != 0 && inputs[s - 1] != nullptr)
    {
        Connect(inputs[s - 1], view.SideChainBuffer(), view.frames);
    }
}

} // namespace

void ShellRenderStrict(void** block, SFicRenderContext* context)
{
    const SBlockView view = ViewOf(block, context);
    const S_RTASP_CustomDataRecord& record = *view.record;
    auto* const* inputs = static_cast<SPlugInConnection* const*>(record.fInputConnections);
    auto* const* outputs = static_cast<SPlugInConnection* const*>(record.fOutputConnections);

    for (SInt32 i = 1; i <= record.fInputChannelCount; ++i)
    {
        if (inputs[i - 1] == nullptr)
        {
            // Leaving here skips both the process call and the has-rendered flag. Connections
            // handled before the null one keep the buffers of this block.
            FallBack(view, context);
            return;
        }
        Connect(inputs[i - 1], view.InputBuffer(i), view.frames);
    }
    for (SInt32 j = 1; j <= record.fOutputPortCount; ++j)
    {
        if (outputs[j - 1] == nullptr)
        {
            FallBack(view, context);
            return;
        }
        Connect(outputs[j - 1], view.OutputBuffer(j), 0);
    }
    ConnectSideChain(view, inputs);

    auto* process = static_cast<CProcess*>(record.fProcess);
    // The word is a local, so whatever the process stores in it is dropped when the callback
    // returns.
    SInt32 word = 0;
    const SInt32 answer = process->AdjustValueA(&word);
    // The flag is set before the answer is looked at, so a block the process refused counts as
    // rendered too.
    process->SetHasRendered(1);
    if (answer != 0)
    {
        FallBack(view, context);
    }
}

void ShellRenderLenient(void** block, SFicRenderContext* context)
{
    const SBlockView view = ViewOf(block, context);
    const S_RTASP_CustomDataRecord& record = *view.record;
    auto* const* inputs = static_cast<SPlugInConnection* const*>(record.fInputConnections);
    auto* const* outputs = static_cast<SPlugInConnection* const*>(record.fOutputConnections);

    for (SInt32 i = 1; i <= record.fInputChannelCount; ++i)
    {
        if (inputs[i - 1] != nullptr)
        {
            Connect(inputs[i - 1], view.InputBuffer(i), view.frames);
        }
    }
    for (SInt32 j = 1; j <= record.fOutputPortCount; ++j)
    {
        if (outputs[j - 1] != nullptr)
        {
            Connect(outputs[j - 1], view.OutputBuffer(j), view.frames);
        }
    }
    ConnectSideChain(view, inputs);

    // An instance without outputs has no first output entry to look at.
    if (record.fOutputPortCount < 1 || outputs[0] == nullptr)
    {
        FallBack(view, context);
        return;
    }
    auto* process = static_cast<CProcess*>(record.fProcess);
    // Working on a copy keeps the context's own word unchanged for later blocks.
    SInt32 word = context->fProcessWord;
    const SInt32 answer = process->AdjustValueA(&word);
    process->SetHasRendered(1);
    if (answer != 0)
    {
        FallBack(view, context);
    }
}
