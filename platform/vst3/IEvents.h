/*
 * Defines the events that accompany a block of audio. Event holds the fields common to all kinds,
 * and its type tells which member of the union is meaningful, so type must be checked before the
 * union is read. IEventList hands events over by index and takes new ones through addEvent. Field
 * order and sizes are shared with separately built modules and must not change.
 */
#pragma once

// Note and data events passed with each process call.

#include "platform/vst3/FUnknown.h"
#include "platform/vst3/VSTTypes.h"

namespace Steinberg::Vst
{

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    // Tuning comes last here but before velocity in NoteOnEvent, so one record cannot be read as
    // the other.
    float tuning;
};

struct DataEvent
{
    enum DataTypes : uint32
    {
        kMidiSysEx = 0
    };

    uint32 size;
    uint32 type;
    // Copying the event copies this pointer and not the size bytes behind it, so data needed after
    // the process call must be copied separately.
    const uint8* bytes;
};

struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent
{
    uint32 typeId;
    int32 noteId;
    double value;
};

struct NoteExpressionTextEvent
{
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

struct Event
{
    enum EventFlags : uint16
    {
        kIsLive = 1 << 0,
        kUserReserved1 = 1 << 14,
        kUserReserved2 = 1 << 15
    };
    enum EventTypes : uint16
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // Far outside the run from 0 to 7, so a table indexed by type needs a separate case for
        // it.
        kLegacyMIDICCOutEvent = 65535
    };

    int32 busIndex;
    // Counted from the start of the block: 0 is its first sample.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown
{
public:
    virtual int32 PLUGIN_API getEventCount() = 0;
    // The index runs from 0 to getEventCount() - 1. Use e after checking that the call succeeded.
    virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0;
    virtual tresult PLUGIN_API addEvent(Event& e) = 0;

    TESSELLAR_VST3_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)
};

} // namespace Steinberg::Vst
