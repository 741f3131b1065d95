/*
 * Picks the constant that the adapter evaluates; null is replaced by a zero, so GetValue can
 * dereference it without a check.
 */
#include "datamodel/ConstantToCaptureParamAdapter.h"

#include "math/Constant.h"

namespace Velto::DataModel::Objects
{

CConstantToCaptureParamAdapter::CConstantToCaptureParamAdapter(const Math::IConstant* constant, bool owned)
{
    if (constant)
        m_constant.Set(constant, owned ? Core::kOwned : Core::kBorrowed);
    else
        m_constant.Set(new Math::CConstant(0.0), Core::kOwned);
}

} // namespace Velto::DataModel::Objects
