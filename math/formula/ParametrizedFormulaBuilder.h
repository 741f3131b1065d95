#pragma once

// Builders of parametrized formulas: the plain builders, except that a name that is neither "pi"
// nor a variable becomes a constant parameter, and a call with one or two arguments whose name is
// not a library function of that many arguments becomes a function parameter of one or two
// variables ("exp(x)" is the library; "exp(x, 1)" has the binary-function parameter "exp").
// Parameters are registered in the target while the tree is built, depth first, left operand
// before right, a call's own placeholder before those of its arguments. Without a target the
// builders build exactly what the plain ones build.

#include "math/formula/FormulaBuilder.h"
#include "math/formula/ParametrizedFunction.h"

namespace Velto::Math
{

// The plain builder each parametrized builder extends.
template <class I> struct TPlainFormulaBuilder;
template <> struct TPlainFormulaBuilder<IConstant>
{
    using Type = CConstantFormulaBuilder;
};
template <> struct TPlainFormulaBuilder<IFunction>
{
    using Type = CFunctionFormulaBuilder;
};
template <> struct TPlainFormulaBuilder<IBinaryFunction>
{
    using Type = CBinaryFunctionFormulaBuilder;
};

} // namespace Velto::Math

template <class I>
class TParametrizedFunctionFormulaBuilder : public Velto::Math::TPlainFormulaBuilder<I>::Type
{
    using Base = typename Velto::Math::TPlainFormulaBuilder<I>::Type;

public:
    using Base::Base;

    // The parametrized function being filled; borrowed, may be null.
    void SetTarget(TParametrizedFunction<I>* target) { m_target = target; }
    TParametrizedFunction<I>* GetTarget() const { return m_target; }

    I* BuildParameter(Velto::Math::FormulaNode node) override;
    I* BuildUnaryCall(Velto::Math::FormulaNode node) override;
    I* BuildBinaryCall(Velto::Math::FormulaNode node) override;

private:
    TParametrizedFunction<I>* m_target = nullptr;
};

extern template class TParametrizedFunctionFormulaBuilder<Velto::Math::IConstant>;
extern template class TParametrizedFunctionFormulaBuilder<Velto::Math::IFunction>;
extern template class TParametrizedFunctionFormulaBuilder<Velto::Math::IBinaryFunction>;

class CParametrizedFunctionFormulaBuilder : public TParametrizedFunctionFormulaBuilder<Velto::Math::IFunction>
{
public:
    explicit CParametrizedFunctionFormulaBuilder(const char* variableName = "x")
        : TParametrizedFunctionFormulaBuilder<Velto::Math::IFunction>(variableName)
    {
    }
};

class CParametrizedBinaryFunctionFormulaBuilder
    : public TParametrizedFunctionFormulaBuilder<Velto::Math::IBinaryFunction>
{
public:
    explicit CParametrizedBinaryFunctionFormulaBuilder(const char* firstVariableName = "x",
                                                       const char* secondVariableName = "y")
        : TParametrizedFunctionFormulaBuilder<Velto::Math::IBinaryFunction>(firstVariableName,
                                                                            secondVariableName)
    {
    }
};
