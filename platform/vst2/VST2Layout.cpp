// Compile-time proof that our records sit where 64-bit plug-ins expect their fields.

#include "platform/vst2/VST2.h"

#include <cstddef>

// With 4-byte pointers dispatcher would move from 8 to 4, and the fields after it would shift as
// well.
static_assert(sizeof(void*) == 8, "the VST 2 records below are laid out for 64-bit builds");

static_assert(offsetof(AEffect, magic) == 0);
// magic ends at 4; four bytes of padding align the pointer to 8.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, processDeprecated) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
// flags ends at 60, so padding again precedes this pointer-sized field.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
// The unused fields fill 84 to 96; dropping them would pull object and everything after it
// forward.
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
// The last pointer ends at 136, and the 56 reserved bytes bring the record to 192.
static_assert(sizeof(AEffect) == 192);

static_assert(sizeof(VstEvent) == 32);
// Same size and same leading four fields as VstEvent, so a MIDI event can travel through the
// VstEvent pointers of a list.
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstEvents, reserved) == 8);
// The pointers start at 16, so a list of n events needs 16 + 8 * n bytes.
static_assert(offsetof(VstEvents, events) == 16);

// Eight doubles take 64 bytes and six 32-bit integers 24.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);

static_assert(sizeof(ERect) == 8);
