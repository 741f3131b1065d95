#pragma once

// The wrappers through which a skin model publishes properties of its objects as objects of their
// own: a parameter's ".default", ".min", ".max", ".unit" and ".name" (writable when the
// parameter's description is), a string's ".length", any capture object's ".capturing", an
// action's ".running" and ".name".

#include "core/EventProvider.h"
#include "core/ObjectInfo.h"
#include "datamodel/Action.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/StringLength.h"

namespace Velto::DataModel
{

using CConstParamInfoValueWrapper =
    TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstParamInfo, Objects::CParamInfo,
                              double>;
using CConstParamUnitWrapper = TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstStringInfo,
                                                         Objects::CStringInfo, const char*>;
using CConstObjectNameWrapper =
    TConstCaptureValueWrapper<IConstObjectInfo, Objects::IConstStringInfo, Objects::CStringInfo, const char*>;

using CParamInfoValueWrapper =
    TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstParamInfo, Objects::CParamInfo, double, double,
                         Core::CEventProvider, Objects::IConstParamInfo>;
using CParamUnitWrapper =
    TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstStringInfo, Objects::CStringInfo, const char*,
                         const char*, Core::CEventProvider, Objects::IConstParamInfo>;
using CObjectNameWrapper =
    TCaptureValueWrapper<IObjectInfo, Objects::IConstStringInfo, Objects::CStringInfo, const char*,
                         const char*, Core::CEventProvider, IConstObjectInfo>;

using CCapturingWrapper =
    TConstCaptureValueWrapper<Core::IConstCapture, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
using CRunningWrapper =
    TConstCaptureValueWrapper<IConstAction, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
using CStringLengthWrapper =
    TConstCaptureValueWrapper<AppEngine::CStringLength, Objects::IConstParamInfo, Objects::CParamInfo, int>;

} // namespace Velto::DataModel
