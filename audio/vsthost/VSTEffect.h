#pragma once

// Small helpers for talking to a hosted VST 2 effect. Everything an effect hands back is untrusted:
// texts are read into zeroed buffers and terminated at the buffer's last byte, counts are clamped,
// and missing function pointers act as "nothing to do".
//
// Threads: whatever thread the caller is on; none of these locks.

#include "platform/vst2/VST2.h"

#include <cstring>

namespace Velto::Audio::VSTHost
{

// Upper bounds on what an effect may declare; a record with more is treated as having this many.
inline constexpr VstInt32 kMaxEffectChannels = 1024;
inline constexpr VstInt32 kMaxEffectParams = 65536;
inline constexpr VstInt32 kMaxEffectPrograms = 65536;

inline VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f)
{
    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Asks the effect for a text: the buffer is zeroed first and always ends with a NUL afterwards,
// whatever the effect wrote.
inline void ReadEffectText(AEffect* effect, VstInt32 opcode, VstInt32 index, char* buffer, int size)
{
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    Dispatch(effect, opcode, index, 0, buffer, 0.0f);
    buffer[size - 1] = '\0';
}

inline float GetEffectParameter(AEffect* effect, VstInt32 index)
{
    return effect != nullptr && effect->getParameter != nullptr ? effect->getParameter(effect, index) : 0.0f;
}

inline void SetEffectParameter(AEffect* effect, VstInt32 index, float value)
{
    if (effect != nullptr && effect->setParameter != nullptr)
        effect->setParameter(effect, index, value);
}

inline VstInt32 ClampCount(VstInt32 count, VstInt32 maximum)
{
    return count < 0 ? 0 : (count > maximum ? maximum : count);
}

inline VstInt32 GetEffectInputCount(const AEffect* effect)
{
    return effect != nullptr ? ClampCount(effect->numInputs, kMaxEffectChannels) : 0;
}

inline VstInt32 GetEffectOutputCount(const AEffect* effect)
{
    return effect != nullptr ? ClampCount(effect->numOutputs, kMaxEffectChannels) : 0;
}

inline VstInt32 GetEffectParamCount(const AEffect* effect)
{
    return effect != nullptr ? ClampCount(effect->numParams, kMaxEffectParams) : 0;
}

inline VstInt32 GetEffectProgramCount(const AEffect* effect)
{
    return effect != nullptr ? ClampCount(effect->numPrograms, kMaxEffectPrograms) : 0;
}

} // namespace Velto::Audio::VSTHost
