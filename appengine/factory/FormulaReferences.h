#pragma once

// The pre-parse step of a formula element: every object name the formula reads becomes a
// referenced identifier, so the build pass makes those objects even when nothing else refers to
// them. An invalid formula (null) is reported as "<id>: cannot create object (invalid formula)".

#include "appengine/model/SkinModelExposure.h"
#include "core/MessageLog.h"
#include "math/formula/ParametrizedFunction.h"

namespace Velto::AppEngine
{

template <class TFunction>
bool RecordFormulaReferences(Core::IMessageLog* log, ISkinModelExposure& referenced, const char* id,
                             const Math::TIParametrizedFunction<TFunction>* formula);

extern template bool
RecordFormulaReferences<Math::IConstant>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                         const Math::TIParametrizedFunction<Math::IConstant>*);
extern template bool
RecordFormulaReferences<Math::IFunction>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                         const Math::TIParametrizedFunction<Math::IFunction>*);
extern template bool
RecordFormulaReferences<Math::IBinaryFunction>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                               const Math::TIParametrizedFunction<Math::IBinaryFunction>*);

} // namespace Velto::AppEngine
