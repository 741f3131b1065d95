/*
 * Names the numeric types, speaker bits and speaker arrangements shared by the audio plug-in
 * interfaces. An arrangement is a 64-bit mask of speakers, larger ones being built from smaller
 * ones, and getChannelCount turns such a mask into a number of channels. The assertion at the end
 * pins the masks, because modules exchange them as plain numbers.
 */
#pragma once

// The value types of the audio plug-in interfaces (namespace Steinberg::Vst).

#include "platform/vst3/VST3Types.h"

namespace Steinberg::Vst
{

using TChar = char16;
using String128 = TChar[128];
using CString = const char8*;

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using ParamID = uint32;
using ParamValue = double;
using TQuarterNotes = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using KnobMode = int32;

inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

// Speakers of an arrangement, one bit each.
namespace Speakers
{
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerS = 1ull << 8;
// The same bit as kSpeakerS, so an arrangement cannot hold both: adding the second changes neither
// the mask nor the count.
inline constexpr Speaker kSpeakerCs = kSpeakerS;
inline constexpr Speaker kSpeakerSl = 1ull << 9;
inline constexpr Speaker kSpeakerSr = 1ull << 10;
inline constexpr Speaker kSpeakerTc = 1ull << 11;
inline constexpr Speaker kSpeakerM = 1ull << 19;
} // namespace Speakers

// The arrangements the host offers when it searches bus configurations.
namespace SpeakerArr
{
inline constexpr SpeakerArrangement kEmpty = 0;
// Mono has a speaker bit of its own, so it shares no bit with kStereo and differs from the left
// speaker alone.
inline constexpr SpeakerArrangement kMono = Speakers::kSpeakerM;
inline constexpr SpeakerArrangement kStereo = Speakers::kSpeakerL | Speakers::kSpeakerR;
inline constexpr SpeakerArrangement k30Cine = kStereo | Speakers::kSpeakerC;
inline constexpr SpeakerArrangement k40Cine = k30Cine | Speakers::kSpeakerS;
inline constexpr SpeakerArrangement k50 = k30Cine | Speakers::kSpeakerLs | Speakers::kSpeakerRs;
inline constexpr SpeakerArrangement k51 = k50 | Speakers::kSpeakerLfe;
inline constexpr SpeakerArrangement k61Cine = k51 | Speakers::kSpeakerCs;
inline constexpr SpeakerArrangement k71Cine = k51 | Speakers::kSpeakerLc | Speakers::kSpeakerRc;

// The number of speakers (set bits) of an arrangement.
constexpr int32 getChannelCount(SpeakerArrangement arr)
{
    int32 count = 0;
    // arr & (arr - 1) clears the lowest set bit, so the loop runs once for each speaker: kStereo
    // goes 0x3, 0x2, 0 and counts 2, and kEmpty gives 0.
    for (; arr != 0; arr &= arr - 1)
        ++count;
    return count;
}
} // namespace SpeakerArr

static_assert(SpeakerArr::kMono == 0x80000 && SpeakerArr::kStereo == 0x3 && SpeakerArr::k30Cine == 0x7 &&
              SpeakerArr::k40Cine == 0x107 && SpeakerArr::k50 == 0x37 && SpeakerArr::k51 == 0x3F &&
              SpeakerArr::k61Cine == 0x13F && SpeakerArr::k71Cine == 0xFF);

} // namespace Steinberg::Vst
