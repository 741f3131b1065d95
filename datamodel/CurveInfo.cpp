/*
 * Narrows the shared two-axis description to curves: the constructors and Set pick X and Y out of
 * the source and leave copying, relaying and notifying to TFunctionInfo.
 */
#include "datamodel/CurveInfo.h"

namespace Velto::DataModel::Objects
{

CCurveInfo::CCurveInfo(const char* name, const char* comment) : TFunctionInfo(name, comment) {}

CCurveInfo::CCurveInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                       const IConstParamInfo& yInfo, const Math::IFunction* defaultFunction)
    : TFunctionInfo(name, comment, defaultFunction, xInfo, yInfo)
{
}

CCurveInfo::CCurveInfo(const CCurveInfo& other) : TFunctionInfo(other) {}

CCurveInfo::CCurveInfo(const IConstCurveInfo& other) : TFunctionInfo(other, AxesOf(other)) {}

CCurveInfo& CCurveInfo::operator=(const CCurveInfo& other)
{
    // Reaches Set through the interface, so a constant the other made on demand is cloned and
    // becomes a set default here, unlike in the copy constructor.
    Set(other);
    return *this;
}

CCurveInfo& CCurveInfo::operator=(const IConstCurveInfo& other)
{
    Set(other);
    return *this;
}

CCurveInfo::~CCurveInfo() = default;

void CCurveInfo::Set(const IConstCurveInfo& other)
{
    Assign(other, AxesOf(other), EDefaultFunction::kClone);
}

} // namespace Velto::DataModel::Objects
