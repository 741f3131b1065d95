#pragma once

// Stand-in for the calls that send MIDI to an Audio Unit. Audio thread; no lock.

#include "platform/audiounit/AUComponent.h"

extern "C"
{

    typedef AudioComponentInstance MusicDeviceComponent;

    // A short MIDI message to take effect `inOffsetSampleFrame` frames into the next render.
    // kAudioUnitErr_InvalidProperty (as on the Mac, a selector error) for a unit that takes no MIDI.
    OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                                  UInt32 inOffsetSampleFrame);
    OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength);

} // extern "C"
