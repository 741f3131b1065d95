/*
 * Passes the three axes of a surface description to the shared function-description base, which
 * does the storing and copying.
 */
#include "datamodel/SurfaceInfo.h"

namespace Velto::DataModel::Objects
{

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment) : TFunctionInfo(name, comment) {}

CSurfaceInfo::CSurfaceInfo(const char* name, const char* comment, const IConstParamInfo& xInfo,
                           const IConstParamInfo& yInfo, const IConstParamInfo& zInfo)
    : TFunctionInfo(name, comment, nullptr, xInfo, yInfo, zInfo)
{
}

CSurfaceInfo::CSurfaceInfo(const CSurfaceInfo& other) : TFunctionInfo(other) {}

CSurfaceInfo::CSurfaceInfo(const IConstSurfaceInfo& other) : TFunctionInfo(other, AxesOf(other)) {}

CSurfaceInfo& CSurfaceInfo::operator=(const CSurfaceInfo& other)
{
    // Without this overload the implicit memberwise assignment would be chosen for two
    // CSurfaceInfo objects, bypassing Set.
    Set(other);
    return *this;
}

CSurfaceInfo& CSurfaceInfo::operator=(const IConstSurfaceInfo& other)
{
    Set(other);
    return *this;
}

CSurfaceInfo::~CSurfaceInfo() = default;

void CSurfaceInfo::Set(const IConstSurfaceInfo& other)
{
    // Because of kKeep, assigning differs from copy construction: the target retains its own
    // default function.
    Assign(other, AxesOf(other), EDefaultFunction::kKeep);
}

} // namespace Velto::DataModel::Objects
