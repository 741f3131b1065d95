/*
 * Supplies the shared empty objects, each built on the first call by a thread-safe static
 * initialization. They are held by pointer and never destroyed, so references to them stay usable
 * even during static destruction at exit.
 */
#include "datamodel/ValueKind.h"

#include "math/Constant.h"

namespace Velto::DataModel
{

const Math::IFunction& GetEmptyFunction()
{
    static const Math::CConstantFunction* const instance = new Math::CConstantFunction(0.0);
    return *instance;
}

const Math::IBinaryFunction& GetEmptyBinaryFunction()
{
    static const Math::CConstantBinaryFunction* const instance = new Math::CConstantBinaryFunction(0.0);
    return *instance;
}

const Objects::IDynamicPropertyValue& GetEmptyPropertyValue()
{
    static const Objects::CEmptyDynamicPropertyValue* const instance =
        new Objects::CEmptyDynamicPropertyValue();
    return *instance;
}

} // namespace Velto::DataModel
