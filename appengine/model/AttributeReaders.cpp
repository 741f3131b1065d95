/*
 * Turns attribute text into numeric codes, by a table search for response curves and by direct
 * comparisons for parameter types; neither reader keeps state or reports an unknown name.
 */
#include "appengine/model/AttributeReaders.h"

#include "core/NamedAttributes.h"
#include "datamodel/ParamPositionMapper.h"

#include <cstring>

namespace Velto::AppEngine
{

namespace
{

// Linear has no row in the table below: the text "linear" is not found there and gets 6 through
// the fallback.
constexpr int kLinearCurve = 6;

struct SCurveName
{
    const char* name;
    int code;
};

constexpr SCurveName kCurves[] = {
    {"log3", 0}, {"log2", 1},   {"log1", 2},  {"square_root", 4}, {"log", 5},
    {"exp", 7},  {"square", 8}, {"exp1", 10}, {"exp2", 11},       {"exp3", 12},
};

} // namespace

int ReadResponseCurve(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    if (value == nullptr)
        return kLinearCurve;
    for (const SCurveName& curve : kCurves)
        if (std::strcmp(value, curve.name) == 0)
            return curve.code;
    return kLinearCurve;
}

std::int32_t ReadParamType(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    if (value == nullptr)
        return DataModel::Objects::kParamTypeReal;
    if (std::strcmp(value, "boolean") == 0)
        return DataModel::Objects::kParamTypeBoolean;
    // Enumerations share the integer code, so callers cannot tell the two apart by the result.
    if (std::strcmp(value, "integer") == 0 || std::strcmp(value, "enumeration") == 0)
        return DataModel::Objects::kParamTypeInteger;
    return DataModel::Objects::kParamTypeReal;
}

} // namespace Velto::AppEngine
