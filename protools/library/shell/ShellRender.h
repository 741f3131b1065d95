#pragma once

// The render callbacks of the adaptor plug-in's worker. The host's block holds the instance
// record at entry 2, then one entry per input port (the side-chain port last) and one per output
// port, each pointing at the port's sample buffer for the block. A callback points each
// connection of the instance at its buffer, sets the block length (the context's frame count when
// blocks may vary, else 32), calls the process's AdjustValueA and sets its has-rendered flag; a
// block that cannot be rendered points every output at the context's fallback buffer.
//
// Threads: the host's audio thread. Nothing is allocated or locked.

#include "platform/protools/FicTypes.h"

inline constexpr SInt32 kShellFixedBlockFrames = 32;

// A missing connection ends the block; outputs get the length 0; the process gets a word of 0.
void ShellRenderStrict(void** block, SFicRenderContext* context);
// Missing connections are skipped; outputs get the block length; the process is called only when
// output 1 is connected, with a copy of the context's process word.
void ShellRenderLenient(void** block, SFicRenderContext* context);
