#pragma once

// Stand-in for a unit's Carbon view component: a component (type 'auvw') whose instance makes the
// unit's editor control inside a Carbon window. The stand-in's view components implement
// CAudioUnitCarbonViewObject.

#include "platform/audiounit/AudioUnitRegistry.h"
#include "platform/carbon/HIView.h"

extern "C"
{

    typedef ComponentInstance AudioUnitCarbonView;

    enum : OSType
    {
        kAudioUnitCarbonViewComponentType = 0x61757677 // 'auvw'
    };

    struct Float32Point
    {
        Float32 x;
        Float32 y;
    };

    // Makes the unit's control inside the parent view of the window at the location, asking for
    // the size (the view may choose another). badComponentInstance for something that is not an
    // open Carbon view component; the view's own error otherwise.
    OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit, WindowRef inWindow,
                                       HIViewRef inParentControl, const Float32Point* inLocation,
                                       const Float32Point* inSize, HIViewRef* outControl);

} // extern "C"

namespace AudioUnitStandIn
{

class CAudioUnitCarbonViewObject : public CAudioUnitObject
{
public:
    virtual OSStatus CreateCarbonView(AudioUnit unit, WindowRef window, HIViewRef parent,
                                      const Float32Point& location, const Float32Point& size,
                                      HIViewRef* outControl) = 0;
};

} // namespace AudioUnitStandIn
