#pragma once

// What the real-time and the AudioSuite effect processes share in making and serving their shell:
// the shell made from the type's identity, the fall-back of a block that cannot be rendered, and
// the editable extra name.

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/protools/FicTypes.h"
#include "protools/library/process/EffectShellOwner.h"

class CAdaptorPlugIn;
class CProcess;
struct SPlugInConnection;

// The extra name a process may edit in place.
inline constexpr SInt32 kEditableExtraNameKey = 5;
// Room of the host's buffer for an extra name (a 32-byte Pascal string).
inline constexpr std::size_t kMaxEditableName = 31;

// Makes the shell of an instance over its connection tables. A construction that throws a 32-bit
// (or the containers' 16-bit) code answers it. When `tableSize` is not 0 the shell's own render
// callbacks read the tables: a shell whose input, output or side-chain port would lie beyond them
// is refused with -7106.
SInt32 MakeEffectShell(const SEffectIdentity& identity, SInt32 instanceID, CProcess* process,
                       SPlugInConnection** inputs, SPlugInConnection** outputs,
                       FicRenderCallbackProc callback, SInt32 tableSize, SInt32 sideChainPort,
                       std::unique_ptr<CAdaptorPlugIn>* shell);

// Points every output entry of the block at the context's fallback buffer.
void PointOutputsAtFallback(void** block, const SFicRenderContext* context);

// Hands the Pascal name to `edit` as a C string of at most 31 characters and writes back what the
// hook leaves there; the hook's answer.
template <typename Edit> SInt32 EditPascalName(UInt8* name, Edit edit)
{
    char text[kMaxEditableName + 1] = {};
    const std::size_t length = std::min<std::size_t>(name[0], kMaxEditableName);
    std::memcpy(text, name + 1, length);
    const SInt32 answer = edit(text);
    text[kMaxEditableName] = 0;
    const std::size_t edited = std::strlen(text);
    name[0] = static_cast<UInt8>(edited);
    std::memcpy(name + 1, text, edited);
    return answer;
}
