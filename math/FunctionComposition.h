#pragma once

// Compositions feed the result of a math object into a function of one variable: f(c) for a
// constant argument, f(g(x, y)) for an argument of two variables. Formulas compile a one-variable
// library call applied to a constant or to an expression of x and y into these. Both parts are
// holders; the factory-made objects and a reset part use the shared identity and average, borrowed.

#include "core/Ownership.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::Math
{

class CConstantComposition : public IConstant
{
public:
    // Owns a clone of the identity and a constant 0.
    CConstantComposition();
    // Both parts take the same flag; a null part is replaced by its default.
    CConstantComposition(const IFunction* function, const IConstant* constant, std::int32_t owned);
    CConstantComposition(const CConstantComposition& other) = default;
    CConstantComposition& operator=(const CConstantComposition&) = delete;
    ~CConstantComposition() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // True only when both fields were read, also from an incremental stream.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue() const override { return m_function->GetValue(m_constFunction->GetValue()); }
    IConstant* Clone() const override { return new CConstantComposition(*this); }

    const IFunction* GetFunction() const { return m_function.GetObject(); }
    const IConstant* GetConstant() const { return m_constFunction.GetObject(); }

private:
    Core::TOwnershipWithClone<const IFunction> m_function;
    Core::TOwnershipWithClone<const IConstant> m_constFunction;
};

class CBinaryFunctionComposition : public IBinaryFunction
{
public:
    // Borrows the shared identity and the shared average.
    CBinaryFunctionComposition();
    CBinaryFunctionComposition(const IFunction* function, const IBinaryFunction* binaryFunction,
                               std::int32_t owned);
    CBinaryFunctionComposition(const CBinaryFunctionComposition& other) = default;
    CBinaryFunctionComposition& operator=(const CBinaryFunctionComposition&) = delete;
    ~CBinaryFunctionComposition() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double x, double y) const override
    {
        return m_function->GetValue(m_binaryFunction->GetValue(x, y));
    }
    IBinaryFunction* Clone() const override { return new CBinaryFunctionComposition(*this); }

    const IFunction* GetFunction() const { return m_function.GetObject(); }
    const IBinaryFunction* GetBinaryFunction() const { return m_binaryFunction.GetObject(); }

private:
    Core::TOwnershipWithClone<const IFunction> m_function;
    Core::TOwnershipWithClone<const IBinaryFunction> m_binaryFunction;
};

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::CConstantComposition, "CConstantComposition",
                "{83F37E7C-0ABF-4083-9F35-DD6310CC0951}")
VELTO_TYPE_INFO(Velto::Math::CBinaryFunctionComposition, "CBinaryFunctionComposition",
                "{D9BEEC6F-C530-46c7-A19C-FF009E5E2C26}")
