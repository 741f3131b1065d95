#pragma once

// Audio Units for tests and the demo, registered only by RegisterFakeAudioUnits() (production code
// registers nothing). Manufacturer code 'TsFk' for all of them; names in "Manufacturer: Name" form
// unless noted.
//
// | unit          | type | subtype | name                          | buses (in / out)  | channel table        |
// |---------------|------|---------|-------------------------------|-------------------|----------------------|
// | gain          | aufx | fgan    | "Tessellar Fakes: Gain"       | 1x2 / 1x2         | {-1,-1}, {1,2}       |
// | delay         | aufx | fdly    | "Tessellar Fakes: Delay"      | 1x2 / 1x2         | none (stream formats) |
// | pair          | aufx | fpar    | "Tessellar Fakes: Pair"       | 1x2 / 1x2         | {2,2}, {1,2}         |
// | router        | aumf | frtr    | "Tessellar Fakes: Router"     | 2x2 / 2x2         | {2,2}, {1,1}         |
// | synth         | aumu | fsyn    | "Tessellar Fakes: Synth"      | 0 / 1x2           | {0,2}                |
// | MIDI echo     | aumi | fmid    | "Tessellar Fakes:MIDI Echo"   | 0 / 0             | none                 |
// | tone          | augn | fton    | "Tessellar Fakes: Tone"       | 0 / 1x2 + 1x0     | none                 |
// | panner        | aupn | fpan    | "Panner Without Maker"        | 1x1 / 1x2         | {1,2}                |
// | nameless      | aufx | fnon    | "" (empty)                    | 1x2 / 1x2         | none                 |
// | mixer         | aumx | fmix    | "Tessellar Fakes: Mixer"      | 1x2 / 1x2         | none                 |
//
// Gain: parameters 0 "Gain" (linear gain 0..2, default 1, text "<v> x"), 1 "Mode" (indexed 1..3,
// names "Soft", "Medium", "Hard", no text of its own), 2 "Mute" (boolean), 3 "Cutoff" (hertz
// 20..20000, logarithmic, name as CFString), 4 "Controller" (MIDI controller 0..127), 5 "Distance"
// (custom unit "furlongs"); factory presets 0 "Unity", 5 "Loud", 7 "Quiet"; latency 0, tail 0.5 s;
// can bypass itself. Output = input x Gain (0 while muted).
// Delay: output = input delayed by 64 frames; latency 64 frames; no bypass, no presets, one
// parameter 0 "Feedback" (percent), tail -1 s (endless).
// Router: output bus k = input bus k x 0.5 (k + 1).
// Synth: note-on gives a sine at the note's pitch from the note's sample offset, velocity / 127 in
// amplitude, until note-off; every note-on/off is echoed to MIDI out at its offset, as a packet list
// of an empty packet followed by the message transposed +12; asks the host callbacks once per
// render. Parameter 0 "Volume" (decibels -60..6, default 0).
// MIDI echo: short messages received are sent out at the next render transposed +12.
// Tone: output bus 0 gives a constant 0.25; output bus 1 has 0 channels.
// Panner: mono in, stereo out (left x (1 - pan) / 2, right x (1 + pan) / 2), parameter 0 "Pan"
// (pan -1..1).

#include "platform/audiounit/AudioUnitBase.h"

namespace AudioUnitStandIn
{

inline constexpr OSType kFakeManufacturer = FourCC("TsFk");

inline constexpr ComponentDescription kFakeGainEffect{FourCC("aufx"), FourCC("fgan"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeDelayEffect{FourCC("aufx"), FourCC("fdly"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakePairEffect{FourCC("aufx"), FourCC("fpar"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeRouter{FourCC("aumf"), FourCC("frtr"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeSynth{FourCC("aumu"), FourCC("fsyn"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeMIDIEcho{FourCC("aumi"), FourCC("fmid"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeTone{FourCC("augn"), FourCC("fton"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakePanner{FourCC("aupn"), FourCC("fpan"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeNameless{FourCC("aufx"), FourCC("fnon"), kFakeManufacturer, 0, 0};
inline constexpr ComponentDescription kFakeMixer{FourCC("aumx"), FourCC("fmix"), kFakeManufacturer, 0, 0};

// Registers the units above once per process (later calls do nothing).
void RegisterFakeAudioUnits();

// The synth, for tests that look inside it (GetUnitObject + dynamic_cast).
class CFakeSynth : public CAudioUnitBase
{
public:
    CFakeSynth();
    // What the host callbacks answered at the last render (0 when a callback is missing).
    struct HostContext
    {
        Float64 beat = 0, tempo = 0;
        UInt32 samplesToNextBeat = 0;
        Float32 numerator = 0;
        UInt32 denominator = 0;
        Float64 downBeat = 0;
        Boolean playing = 0, changed = 0, cycling = 0;
        Float64 samplePosition = 0, cycleStart = 0, cycleEnd = 0;
    };
    const HostContext& GetLastHostContext() const { return m_context; }
    // Packet lists sent from the render start with an empty packet (true by default).
    void SetLeadingEmptyPacket(bool on) { m_leadingEmptyPacket = on; }

protected:
    OSStatus RenderBus(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                       UInt32 frames, AudioBufferList* ioData) override;

private:
    HostContext m_context;
    bool m_leadingEmptyPacket = true;
    int m_note = -1;
    Float64 m_phase = 0;
    Float32 m_amplitude = 0;
};

} // namespace AudioUnitStandIn
