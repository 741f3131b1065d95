#pragma once

// The DSI-in-use flag as a process-wide variable of its module (DspAccessors.cpp). Only the
// module writes it in a bundle: DetectDSIAccessors sets it and nothing clears it. The module's
// tests start each case from the state of a freshly loaded module.

namespace DspAccessorsState
{
extern bool usesDSIAccessors;
}
