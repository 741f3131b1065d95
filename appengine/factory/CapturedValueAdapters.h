#pragma once

// Settings of model objects shown to skins as parameters of their own: the difference mode of a
// link or connection, the reversed flag, the paused state of a recorder over time, the refresh
// period of a timer-driven object and the item count of a collection. Each adapter reads and
// writes its owner through the owner's operations; only the reverse and count adapters hear of
// changes made elsewhere (their owners have a change event), the others announce their own writes.

#include "core/RefreshTime.h"
#include "core/VectorInterfaces.h"
#include "datamodel/CaptureParamConnection.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureSurfaceFromCurveOverTime.h"
#include "datamodel/Collection.h"
#include "datamodel/CurveFromParamOverTime.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"

namespace Velto::DataModel
{

template <class Owner, class Value, class GetterOwner = Owner>
using TParamAdapter = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, Value, Value,
                                           Core::CEventProvider, GetterOwner>;

using CLinkDiffModeAdapter = TParamAdapter<Objects::CCaptureParamLink, bool>;
using CConnectionDiffModeAdapter = TParamAdapter<Objects::CCaptureParamConnection, bool>;
using CCurveRecorderPausedAdapter = TParamAdapter<Objects::CCurveFromParamOverTime, bool>;
using CSurfaceRecorderPausedAdapter = TParamAdapter<Objects::CCaptureSurfaceFromCurveOverTime, bool>;
using CReverseAdapter = TParamAdapter<IReverse, bool>;
using CRefreshTimeAdapter = TParamAdapter<Core::IRefreshTime, std::int32_t>;
using CCountAdapter = TParamAdapter<Containers::ICount, int, Containers::IConstCount>;
using CConstCountAdapter =
    TConstCaptureValueWrapper<Containers::IConstCount, Objects::IConstParamInfo, Objects::CParamInfo, int>;

} // namespace Velto::DataModel
