/*
 * Walks the name lists of a compiled formula and adds each name to the set of referenced
 * identifiers, or logs an error and answers false when there is no formula.
 */
#include "appengine/factory/FormulaReferences.h"

#include <memory>
#include <string>

namespace Velto::AppEngine
{

template <class TFunction>
bool RecordFormulaReferences(Core::IMessageLog* log, ISkinModelExposure& referenced, const char* id,
                             const Math::TIParametrizedFunction<TFunction>* formula)
{
    if (formula == nullptr)
    {
        // The log is optional: without one the failure shows only in the false result.
        if (log != nullptr)
        {
            const std::string text =
                std::string(id != nullptr ? id : "") + ": cannot create object (invalid formula)";
            log->Log(Core::kSeverityError, text.c_str(), 0);
        }
        return false;
    }
    using Names = std::unique_ptr<Containers::IConstValueIterator<const char*>>;
    // The unique_ptrs take over the three iterators, so they are freed on return. The lists share
    // one element type, which lets a single loop serve parameters, curves and surfaces.
    Names lists[] = {Names(formula->GetParamNames()), Names(formula->GetCurveNames()),
                     Names(formula->GetSurfaceNames())};
    for (const Names& names : lists)
    {
        // A null list counts as empty and does not fail the call.
        if (names == nullptr)
            continue;
        for (names->GoToFirst(); !names->IsEnd(); names->GoToNext())
            referenced.Add(names->GetValue());
    }
    return true;
}

// The template body lives in this file, so a further function type needs its own instantiation
// here and an extern declaration in the header.
template bool RecordFormulaReferences<Math::IConstant>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                                       const Math::TIParametrizedFunction<Math::IConstant>*);
template bool RecordFormulaReferences<Math::IFunction>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                                       const Math::TIParametrizedFunction<Math::IFunction>*);
template bool
RecordFormulaReferences<Math::IBinaryFunction>(Core::IMessageLog*, ISkinModelExposure&, const char*,
                                               const Math::TIParametrizedFunction<Math::IBinaryFunction>*);

} // namespace Velto::AppEngine
