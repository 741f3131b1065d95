#pragma once

// The host callback handed to every VST 2 effect: what the host tells an effect about itself, and
// where the effect's calls back (automation, gestures, MIDI, time information) go. An effect is
// served through the adapter kept in its resvd1, and only while that adapter is ready; any other
// effect, and any effect while its entry point runs, gets the defaults.
//
// Effects are created one at a time, process-wide: the current shell id that a shell bundle reads
// through audioMasterCurrentId while its entry point runs belongs to that one creation.
//
// Threads: the callback runs on whatever thread the effect calls it from and takes no lock of its
// own (the processor locks what it hands over); processing-time opcodes come from the audio thread.

#include "platform/vst2/VST2.h"

namespace Velto::Audio::VSTHost
{

inline constexpr VstIntPtr kHostVSTVersion = 2400;
inline constexpr const char* kHostVendorString = "Tarnwick Audio";
inline constexpr const char* kHostProductString = "Tarnwick's VST Host";
inline constexpr VstIntPtr kHostVendorVersion = 1000;

VstIntPtr VSTHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                          float opt);

// What audioMasterCurrentId answers now: the shell id of the effect being created, else 0.
VstInt32 GetCurrentShellPluginID();

// Held on the thread that makes an effect (its entry point and its adapter), by code that knows
// the rate and block size the effect will run at: until the effect's processor is set up the
// callback answers these instead of the defaults (44100 and 512), so that an effect that builds
// its filters at creation builds them for the real rate; the new processor starts from them too.
// A value not above 0 leaves its default. Scopes nest; the innermost counts.
class CEffectAudioSettingsScope
{
public:
    CEffectAudioSettingsScope(double sampleRate, int blockSize);
    ~CEffectAudioSettingsScope();
    CEffectAudioSettingsScope(const CEffectAudioSettingsScope&) = delete;
    CEffectAudioSettingsScope& operator=(const CEffectAudioSettingsScope&) = delete;

    // What this thread's innermost scope says, 0 without one.
    static double GetSampleRate();
    static int GetBlockSize();

private:
    double m_previousRate;
    int m_previousBlockSize;
};

// Held around a call of an entry point: serialises effect creation process-wide, sets the current
// shell id for the call and makes the callback answer defaults to the effect being created on this
// thread. The id goes back to 0 when the scope ends.
class CEffectCreationScope
{
public:
    explicit CEffectCreationScope(VstInt32 shellId);
    ~CEffectCreationScope();
    CEffectCreationScope(const CEffectCreationScope&) = delete;
    CEffectCreationScope& operator=(const CEffectCreationScope&) = delete;
};

} // namespace Velto::Audio::VSTHost
