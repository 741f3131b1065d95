/*
 * Opens a unit's editor control through a C call that checks its handle and pointers, then leaves
 * the work to the view object behind the handle.
 */
#include "platform/audiounit/AUCarbonView.h"

namespace
{
constexpr OSStatus kBadComponentInstance = static_cast<OSStatus>(0x80008001);
constexpr OSStatus kParamErr = -50;
} // namespace

extern "C"
{

    OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView inView, AudioUnit inAudioUnit, WindowRef inWindow,
                                       HIViewRef inParentControl, const Float32Point* inLocation,
                                       const Float32Point* inSize, HIViewRef* outControl)
    {
        // A handle without an object and an object of another kind both come out as null here.
        auto* view = dynamic_cast<AudioUnitStandIn::CAudioUnitCarbonViewObject*>(
            AudioUnitStandIn::GetUnitObject(inView));
        if (view == nullptr)
        {
            return kBadComponentInstance;
        }
        // Both points are dereferenced in the call below, so null has to stop here.
        if (inLocation == nullptr || inSize == nullptr || outControl == nullptr)
        {
            return kParamErr;
        }
        *outControl = nullptr;
        return view->CreateCarbonView(inAudioUnit, inWindow, inParentControl, *inLocation, *inSize,
                                      outControl);
    }

} // extern "C"
