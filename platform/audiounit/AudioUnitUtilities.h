#pragma once

// Stand-in for the Audio Unit parameter event listeners: a listener registers for parameter events
// (value changes and change gestures) and hears of them on its run loop.
//
// AUEventListenerNotify (and AUParameterSet) post an event to every listener registered for that
// parameter of that unit, except the sending listener. Delivery runs in the listener's run loop in
// the mode it was created with; a value change still waiting for delivery is replaced by a newer one
// of the same parameter (the granularity of the Mac, without its clock). Gesture events are never
// merged.
//
// Threads: every call from any thread. A disposed listener receives nothing more; dispose on the
// listener's run-loop thread to be sure that no callback of it is running.

#include "platform/audiounit/AudioUnitProperties.h"
#include "platform/corefoundation/CFRunLoop.h"

extern "C"
{

    typedef UInt32 AudioUnitEventType;
    enum : AudioUnitEventType
    {
        kAudioUnitEvent_ParameterValueChange = 0,
        kAudioUnitEvent_BeginParameterChangeGesture = 1,
        kAudioUnitEvent_EndParameterChangeGesture = 2,
        kAudioUnitEvent_PropertyChange = 3
    };

    // Every parameter of the unit in that scope and element.
    enum : AudioUnitParameterID
    {
        kAUParameterListener_AnyParameter = 0xFFFFFFFFu
    };

    struct AudioUnitParameter
    {
        AudioUnit mAudioUnit;
        AudioUnitParameterID mParameterID;
        AudioUnitScope mScope;
        AudioUnitElement mElement;
    };

    struct AudioUnitProperty
    {
        AudioUnit mAudioUnit;
        AudioUnitPropertyID mPropertyID;
        AudioUnitScope mScope;
        AudioUnitElement mElement;
    };

    struct AudioUnitEvent
    {
        AudioUnitEventType mEventType;
        union
        {
            AudioUnitParameter mParameter;
            AudioUnitProperty mProperty;
        } mArgument;
    };

    typedef struct AUListenerBase* AUParameterListenerRef;
    typedef AUParameterListenerRef AUEventListenerRef;

    // inObject: the object given when the event type was added; inParameterValue: the parameter's
    // value when the event was sent (value changes), else 0.
    typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                        UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

    // A new listener delivering on `inRunLoop` (null: the current thread's) in `inRunLoopMode` (null:
    // the default mode). kAudio_ParamError for a null callback or out pointer.
    OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                                   CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                                   Float32 inValueChangeGranularity, AUEventListenerRef* outListener);
    // Registers for one event type of one parameter (or property); inObject comes back in callbacks.
    // Adding the same registration twice delivers once.
    OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                         const AudioUnitEvent* inEvent);
    OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                            const AudioUnitEvent* inEvent);
    // Posts the event to the listeners registered for it; the sending listener is skipped.
    // Parameter value events carry the parameter's value read from the unit at this moment.
    OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitEvent* inEvent);
    // Sets a global-or-other parameter and notifies its listeners (except the sender).
    OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                            const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                            UInt32 inBufferOffsetInFrames);
    // Disposes of the listener; events still waiting for it are dropped.
    OSStatus AUListenerDispose(AUParameterListenerRef inListener);

} // extern "C"
