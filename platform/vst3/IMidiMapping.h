#pragma once

// How a controller maps MIDI controllers (and aftertouch and pitch bend) to its parameters.

#include "platform/vst3/FUnknown.h"
#include "platform/vst3/VSTTypes.h"

namespace Steinberg::Vst
{

enum ControllerNumbers : CtrlNumber
{
    kCtrlBankSelectMSB = 0,
    kCtrlModWheel = 1,
    kCtrlVolume = 7,
    kCtrlPan = 10,
    kCtrlExpression = 11,
    kCtrlSustainOnOff = 64,
    kAfterTouch = 128,
    kPitchBend = 129,
    kCountCtrlNumber = 130
};

class IMidiMapping : public FUnknown
{
public:
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0;

    TESSELLAR_VST3_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)
};

} // namespace Steinberg::Vst
