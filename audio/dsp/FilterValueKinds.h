#pragma once

// What the property sets of a filter and their adapters ask of a value kind.

#include "audio/dsp/Filter.h"

namespace Velto::Audio::DSP
{

inline bool IsValidKind(int kind)
{
    return kind >= 0 && kind < kValueKindCount;
}

// How many inputs of the kind the filter declares.
inline int KindCount(const IFilter& filter, int kind)
{
    switch (kind)
    {
    case kParamKind:
        return filter.GetInputParamInfos().GetCount();
    case kStringKind:
        return filter.GetInputStringInfos().GetCount();
    case kCurveKind:
        return filter.GetInputCurveInfos().GetCount();
    case kSurfaceKind:
        return filter.GetInputSurfaceInfos().GetCount();
    default:
        return filter.GetInputCustomPropertyInfos().GetCount();
    }
}

} // namespace Velto::Audio::DSP
