#pragma once

// The three kinds of math object: a constant, a function of one variable (a curve, x to y) and a
// function of two variables (a surface, x and y to z). Curves and surfaces of the data model hold
// them, mappings and links use them, formulas compile into trees of them and the plug-in state
// stores them. Each one names its class (`GetTypeId`), writes and reads its own fields, and can be
// re-created from its class id through the type registry when state is read back.
//
// Composite objects keep their parts in TOwnershipWithClone holders; a part that is one of the
// shared library instances (GetIdentityFunction, GetAverageBinaryFunction, ...) is held without
// ownership and is never changed or deleted by its holder.
//
// Threads: no math object locks. GetValue, GetTypeId, Clone and SerializeTo only read the object
// and may run on several threads at once; DeSerializeFrom changes it and must not overlap any
// other use of the same object.

#include "core/DataStream.h"
#include "core/TypeInfo.h"

namespace Velto::Math
{

class IConstant : public virtual Serialization::ITypeSerializable
{
public:
    ~IConstant() override = default;
    virtual double GetValue() const = 0;
    // A new, independent copy that the caller owns (also for shared instances).
    virtual IConstant* Clone() const = 0;
};

class IFunction : public virtual Serialization::ITypeSerializable
{
public:
    ~IFunction() override = default;
    virtual double GetValue(double x) const = 0;
    // A new, independent copy that the caller owns (also for shared instances).
    virtual IFunction* Clone() const = 0;
};

class IBinaryFunction : public virtual Serialization::ITypeSerializable
{
public:
    ~IBinaryFunction() override = default;
    virtual double GetValue(double x, double y) const = 0;
    // A new, independent copy that the caller owns (also for shared instances).
    virtual IBinaryFunction* Clone() const = 0;
};

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::IConstant, "IConstant", "{EAD44198-7EE3-4880-BC12-476597EF40AA}")
VELTO_TYPE_INFO(Velto::Math::IFunction, "IFunction", "{EC7456EE-AA8C-421c-B49E-3E5CA6519665}")
VELTO_TYPE_INFO(Velto::Math::IBinaryFunction, "IBinaryFunction", "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}")
