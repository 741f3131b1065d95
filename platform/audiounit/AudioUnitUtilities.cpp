/*
 * Fans Audio Unit parameter and property events out to registered listeners through their run
 * loops. Listeners live in one process-wide list, and a single mutex guards that list together
 * with the registrations, pending values and disposed flags. A notification reads the current
 * value for value changes, matches the event against the registrations and queues work on the run
 * loop of each match; the callback runs later, from that work, with the mutex released. Value
 * changes still waiting are merged per parameter and object, while gesture and property events are
 * queued one by one. A listener has to be created before event types are added to it, and disposal
 * ends its deliveries.
 */
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audiounit/AudioUnitUtilities.h"

// The public listener handle is a raw pointer to this record. The callback, user data, run loop
// and mode are filled in before the record enters the list and are not changed afterwards.
struct AUListenerBase
{
    // Pairs an event pattern with the object handed back to the callback, so one listener can
    // watch several targets and tell them apart.
    struct Registration
    {
        void* object;
        AudioUnitEvent event;
    };

    AUEventListenerProc proc;
    void* userData;
    CFRunLoopRef runLoop;
    CFRunLoopMode mode;
    std::vector<Registration> registrations;
    bool disposed = false;
    // Value changes posted and not yet delivered, by parameter: a newer value replaces the older.
    struct PendingValue
    {
        AudioUnitParameter parameter;
        void* object;
        AudioUnitParameterValue value;
        UInt64 hostTime;
        bool gestureAfter; // a gesture event of the same parameter was posted after it
    };
    // Shared pointers let the queued work and this list refer to the same entry: a merge writes
    // the new value here, and the work already queued picks it up.
    std::vector<std::shared_ptr<PendingValue>> pendingValues;
};

namespace
{

std::mutex& ListenerLock()
{
    static std::mutex lock;
    return lock;
}

// Listeners are kept alive by the run-loop work that refers to them; the registry holds them too.
std::vector<std::shared_ptr<AUListenerBase>>& Listeners()
{
    static auto* list = new std::vector<std::shared_ptr<AUListenerBase>>();
    return *list;
}

// Tests whether a sent event falls under a registered one. The order of the arguments matters,
// because the any-parameter wildcard counts only on the registered side. The event types are
// compared first, since they decide which member of the union may be read.
bool SameTarget(const AudioUnitEvent& registered, const AudioUnitEvent& sent)
{
    if (registered.mEventType != sent.mEventType)
    {
        return false;
    }
    if (sent.mEventType == kAudioUnitEvent_PropertyChange)
    {
        const AudioUnitProperty& a = registered.mArgument.mProperty;
        const AudioUnitProperty& b = sent.mArgument.mProperty;
        return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
               a.mElement == b.mElement;
    }
    const AudioUnitParameter& a = registered.mArgument.mParameter;
    const AudioUnitParameter& b = sent.mArgument.mParameter;
    return a.mAudioUnit == b.mAudioUnit && a.mScope == b.mScope && a.mElement == b.mElement &&
           (a.mParameterID == b.mParameterID || a.mParameterID == kAUParameterListener_AnyParameter);
}

// Exact match without the wildcard, so under one any-parameter registration changes of parameters
// 3 and 5 wait as two separate entries.
bool SameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b)
{
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

bool SameRegistration(const AUListenerBase::Registration& r, void* object, const AudioUnitEvent& event)
{
    // Testing both directions cancels the wildcard. A registration for any parameter covers
    // parameter 5, but 5 does not cover any parameter, so the two count as different and can be
    // added or removed separately.
    return r.object == object && SameTarget(r.event, event) && SameTarget(event, r.event);
}

void Deliver(const std::shared_ptr<AUListenerBase>& listener, void* object, const AudioUnitEvent& event,
             UInt64 hostTime, AudioUnitParameterValue value)
{
    AUEventListenerProc proc;
    void* userData;
    {
        // The lock covers only the disposed check and the copies. It has to be released before the
        // callback, which may itself notify, add or dispose and would otherwise deadlock on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> guard(ListenerLock());
        if (listener->disposed)
        {
            return;
        }
        proc = listener->proc;
        userData = listener->userData;
    }
    proc(userData, object, &event, hostTime, value);
}

} // namespace

extern "C"
{

    // The two unnamed arguments, notification interval and granularity, have no effect here. The
    // list owns the new listener; the caller gets a plain pointer that stays valid until
    // AUListenerDispose.
    OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                                   CFStringRef inRunLoopMode, Float32, Float32, AUEventListenerRef* outListener)
    {
        if (inProc == nullptr || outListener == nullptr)
        {
            return kAudio_ParamError;
        }
        auto listener = std::make_shared<AUListenerBase>();
        listener->proc = inProc;
        listener->userData = inUserData;
        // A null run loop is resolved now, so it means the thread creating the listener, not the
        // one that later notifies.
        listener->runLoop = inRunLoop != nullptr ? inRunLoop : CFRunLoopGetCurrent();
        listener->mode = inRunLoopMode != nullptr ? inRunLoopMode : kCFRunLoopDefaultMode;
        std::lock_guard<std::mutex> guard(ListenerLock());
        Listeners().push_back(listener);
        *outListener = listener.get();
        return noErr;
    }

    OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent)
    {
        if (inListener == nullptr || inEvent == nullptr)
        {
            return kAudio_ParamError;
        }
        std::lock_guard<std::mutex> guard(ListenerLock());
        auto& list = inListener->registrations;
        if (std::none_of(list.begin(), list.end(),
                         [&](const AUListenerBase::Registration& r) { return SameRegistration(r, inObject, *inEvent); }))
        {
            list.push_back({inObject, *inEvent});
        }
        return noErr;
    }

    OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                            const AudioUnitEvent* inEvent)
    {
        if (inListener == nullptr || inEvent == nullptr)
        {
            return kAudio_ParamError;
        }
        std::lock_guard<std::mutex> guard(ListenerLock());
        auto& list = inListener->registrations;
        // Work already queued does not look at the registrations again, so an event posted before
        // the removal is still delivered.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const AUListenerBase::Registration& r) {
                                      return SameRegistration(r, inObject, *inEvent);
                                  }),
                   list.end());
        return noErr;
    }

    OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitEvent* inEvent)
    {
        if (inEvent == nullptr)
        {
            return kAudio_ParamError;
        }
        // A copy, because the queued work outlives the caller's event.
        const AudioUnitEvent event = *inEvent;
        const bool isValue = event.mEventType == kAudioUnitEvent_ParameterValueChange;
        const bool isGesture = event.mEventType == kAudioUnitEvent_BeginParameterChangeGesture ||
                               event.mEventType == kAudioUnitEvent_EndParameterChangeGesture;
        AudioUnitParameterValue value = 0;
        if (isValue)
        {
            const AudioUnitParameter& p = event.mArgument.mParameter;
            // Read before the lock is taken, so the unit's own code does not run under it. If the
            // read fails, the event is still sent, with value 0.
            if (AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) != noErr)
            {
                value = 0;
            }
        }
        const UInt64 hostTime = AudioGetCurrentHostTime();
        (void)inSendingObject;

        // Held while work is queued below. RunLoopPerform must therefore not run the work inline,
        // since that work takes the same lock.
        std::lock_guard<std::mutex> guard(ListenerLock());
        for (const auto& listener : Listeners())
        {
            // A null sender matches no listener, so nobody is skipped.
            if (listener.get() == inSendingListener)
            {
                continue;
            }
            for (const auto& registration : listener->registrations)
            {
                if (!SameTarget(registration.event, event))
                {
                    continue;
                }
                void* object = registration.object;
                AudioUnitEvent delivered = event;
                if (isValue)
                {
                    // Merge with a value change of this parameter still waiting, unless a gesture
                    // event of it was posted since.
                    auto& pending = listener->pendingValues;
                    // The object is part of the match, so two registrations with different objects
                    // each get their own delivery. Example: 0.2 then 0.3 gives one callback with
                    // 0.3; after a gesture end, 0.5 starts a new entry, and the listener hears
                    // 0.3, the gesture end, then 0.5.
                    const auto found = std::find_if(pending.begin(), pending.end(), [&](const auto& p) {
                        return !p->gestureAfter && p->object == object &&
                               SameParameter(p->parameter, event.mArgument.mParameter);
                    });
                    if (found != pending.end())
                    {
                        (*found)->value = value;
                        (*found)->hostTime = hostTime;
                        // The work queued for the first change will deliver the new value, so
                        // nothing more is queued.
                        continue;
                    }
                    auto entry = std::make_shared<AUListenerBase::PendingValue>(
                        AUListenerBase::PendingValue{event.mArgument.mParameter, object, value, hostTime, false});
                    pending.push_back(entry);
                    // A weak reference keeps queued work from extending the listener's life; once
                    // the listener is gone, the work does nothing.
                    std::weak_ptr<AUListenerBase> weak = listener;
                    CFStandIn::RunLoopPerform(listener->runLoop, listener->mode, [weak, entry, delivered]() {
                        auto strong = weak.lock();
                        if (!strong)
                        {
                            return;
                        }
                        AudioUnitParameterValue v;
                        UInt64 t;
                        {
                            // Removing the entry and reading its value happen under one lock. A
                            // change posted before this point is merged into this delivery, and
                            // one posted after it finds no entry and queues its own.
                            std::lock_guard<std::mutex> inner(ListenerLock());
                            auto& list = strong->pendingValues;
                            list.erase(std::remove(list.begin(), list.end(), entry), list.end());
                            v = entry->value;
                            t = entry->hostTime;
                        }
                        Deliver(strong, entry->object, delivered, t, v);
                    });
                    continue;
                }
                if (isGesture)
                {
                    // Closes the waiting values of this parameter to merging, whatever their
                    // object. Without it a later value would overwrite one queued ahead of the
                    // gesture and be heard too early. This is reached only for listeners
                    // registered for the gesture; others go on merging across it.
                    for (auto& p : listener->pendingValues)
                    {
                        if (SameParameter(p->parameter, event.mArgument.mParameter))
                        {
                            p->gestureAfter = true;
                        }
                    }
                }
                std::weak_ptr<AUListenerBase> weak = listener;
                CFStandIn::RunLoopPerform(listener->runLoop, listener->mode, [weak, object, delivered, hostTime]() {
                    if (auto strong = weak.lock())
                    {
                        Deliver(strong, object, delivered, hostTime, 0);
                    }
                });
            }
        }
        return noErr;
    }

    OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                            const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                            UInt32 inBufferOffsetInFrames)
    {
        if (inParameter == nullptr)
        {
            return kAudio_ParamError;
        }
        const OSStatus result = AudioUnitSetParameter(inParameter->mAudioUnit, inParameter->mParameterID,
                                                      inParameter->mScope, inParameter->mElement, inValue,
                                                      inBufferOffsetInFrames);
        // A failed set is returned as it is, and no listener is told.
        if (result != noErr)
        {
            return result;
        }
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = *inParameter;
        // The notification reads the value back from the unit, so listeners receive what the unit
        // reports, which may differ from inValue.
        return AUEventListenerNotify(inSendingListener, inSendingObject, &event);
    }

    OSStatus AUListenerDispose(AUParameterListenerRef inListener)
    {
        if (inListener == nullptr)
        {
            return kAudio_ParamError;
        }
        // Declared outside the locked block so that the last reference, if this is it, is dropped
        // after the lock is released.
        std::shared_ptr<AUListenerBase> keep;
        {
            std::lock_guard<std::mutex> guard(ListenerLock());
            auto& list = Listeners();
            const auto found = std::find_if(list.begin(), list.end(),
                                            [inListener](const auto& l) { return l.get() == inListener; });
            // The handle is only compared with the list, not dereferenced, so an unknown one gives
            // an error.
            if (found == list.end())
            {
                return kAudio_ParamError;
            }
            (*found)->disposed = true;
            // A delivery in progress on another thread may still hold a reference. The disposed
            // flag stops it if it has not yet passed the check in Deliver; a callback past that
            // check runs to its end.
            keep = std::move(*found);
            list.erase(found);
        }
        return noErr;
    }

} // extern "C"
