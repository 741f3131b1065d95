/*
 * Holds the slots with output parameters: each clears the outputs that are not null, then answers
 * its failure code.
 */
#include "protools/library/shell/PlugInUserInterface.h"

SInt16 CPlugInUserInterface::Slot3(SInt32, UInt8* out)
{
    if (out != nullptr)
    {
        *out = 0;
    }
    return kShellNotImplemented;
}

SInt16 CPlugInUserInterface::Slot16(SInt32, UInt8* outByte, SInt32* outWord)
{
    if (outByte != nullptr)
    {
        *outByte = 0;
    }
    if (outWord != nullptr)
    {
        *outWord = 0;
    }
    return kShellNotImplemented;
}

// Repeats the clearing because only the answered code differs from the base slot.
SInt16 CDefaultPlugInUserInterface::Slot3(SInt32, UInt8* out)
{
    if (out != nullptr)
    {
        *out = 0;
    }
    return kUnsupported;
}
