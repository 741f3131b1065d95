#pragma once

// What the hosting sources do alike with a plug-in's interfaces and values.

#include <cmath>

#include "platform/vst3/FUnknown.h"

namespace Velto::Audio::VST3Host
{

// Releases the interface (when there is one) and forgets it.
template <class T> void ReleaseInterface(T*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// The object's interface T (a reference the caller releases), or null.
template <class T> T* Query(Steinberg::FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(T::iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<T*>(result);
}

// COM identity: the two pointers reach one object.
inline bool SameObject(Steinberg::FUnknown* a, Steinberg::FUnknown* b)
{
    auto* ua = Query<Steinberg::FUnknown>(a);
    auto* ub = Query<Steinberg::FUnknown>(b);
    const bool same = ua != nullptr && ua == ub;
    if (ua != nullptr)
        ua->release();
    if (ub != nullptr)
        ub->release();
    return same;
}

// Whether a value changed; NaN on either side counts as no change.
inline bool Differs(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a != b;
}

} // namespace Velto::Audio::VST3Host
