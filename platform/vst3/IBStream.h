#pragma once

// A byte stream the host lends to a plug-in for its state.

#include "platform/vst3/FUnknown.h"

namespace Steinberg
{

enum IStreamSeekMode : int32
{
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2
};

class IBStream : public FUnknown
{
public:
    // The count pointers may be null.
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;

    TESSELLAR_VST3_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
};

} // namespace Steinberg
