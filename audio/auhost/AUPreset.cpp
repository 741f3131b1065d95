/*
 * Finds a preset's name by walking the unit's factory list, and loads one by handing the unit its
 * number. The unit handle is borrowed and must outlive the calls made here.
 */
#include "audio/auhost/AUPreset.h"

#include "audio/auhost/CFStringToCharString.h"
#include "platform/audiounit/AudioUnitProperties.h"

namespace Velto::Audio::AUHost
{

const char* CAUPreset::GetName() const
{
    if (m_unit == nullptr)
        return m_name.GetString();
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof(presets);
    if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                             &size) != noErr ||
        presets == nullptr)
        return m_name.GetString();
    const CFIndex count = CFArrayGetCount(presets);
    for (CFIndex i = 0; i < count; ++i)
    {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
        if (preset != nullptr && preset->presetNumber == m_presetNumber)
        {
            // CFStringToCharString empties its target first, so a failed conversion straight into
            // m_name would lose the last name seen.
            Core::CCharString name;
            if (CFStringToCharString(preset->presetName, name))
                m_name = name;
            break;
        }
    }
    // The caller owns the returned array; its entries may die with it, so the name is copied
    // before this.
    CFRelease(presets);
    return m_name.GetString();
}

bool CAUPreset::Load()
{
    if (m_unit == nullptr)
        return false;
    CFStringRef empty = CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);
    const AUPreset preset{m_presetNumber, empty};
    const OSStatus result = AudioUnitSetProperty(m_unit, kAudioUnitProperty_PresentPreset,
                                                 kAudioUnitScope_Global, 0, &preset, sizeof(preset));
    // CFRelease crashes on null, which a failed string creation gives.
    if (empty != nullptr)
        CFRelease(empty);
    return result == noErr;
}

} // namespace Velto::Audio::AUHost
