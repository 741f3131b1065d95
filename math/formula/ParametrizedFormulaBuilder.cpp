#include "math/formula/ParametrizedFormulaBuilder.h"

#include "math/FunctionProxy.h"

#include <memory>

using Velto::Math::FormulaNode;
using Velto::Math::IBinaryFunction;
using Velto::Math::IConstant;
using Velto::Math::IFunction;

template <class I> I* TParametrizedFunctionFormulaBuilder<I>::BuildParameter(FormulaNode node)
{
    if (I* result = Base::BuildParameter(node))
        return result;
    const std::string_view name = Velto::Math::GetFormulaParameterName(node);
    if (name.empty() || m_target == nullptr)
        return nullptr;
    using Placeholder = typename TParametrizedFunction<I>::ConstantPlaceholder;
    auto placeholder = std::make_unique<Placeholder>(0.0);
    m_target->AddConstantPlaceholder(name, placeholder.get());
    return placeholder.release();
}

// A library name with its own number of arguments that the base builder could not build failed in
// its arguments, and they would fail again under a parameter of that name. Not building them twice
// keeps the work linear: at every nesting level of such calls it would double.
template <class I> I* TParametrizedFunctionFormulaBuilder<I>::BuildUnaryCall(FormulaNode node)
{
    const std::string_view name = Velto::Math::GetFormulaNodeText(node);
    if (I* result = Base::BuildUnaryCall(node); result != nullptr || Base::IsLibraryCall(name, 1))
        return result;
    if (Velto::Math::GetFormulaNodeChildCount(node) != 1 || name.empty() || m_target == nullptr)
        return nullptr;
    // Forwards to the identity until the owner sets the function.
    auto proxy = std::make_unique<Velto::Math::CFunctionProxy>();
    m_target->AddFunctionPlaceholder(name, proxy.get());
    return this->BuildComposition(node, proxy.release());
}

template <class I> I* TParametrizedFunctionFormulaBuilder<I>::BuildBinaryCall(FormulaNode node)
{
    const std::string_view name = Velto::Math::GetFormulaNodeText(node);
    if (I* result = Base::BuildBinaryCall(node); result != nullptr || Base::IsLibraryCall(name, 2))
        return result;
    if (Velto::Math::GetFormulaNodeChildCount(node) != 2 || name.empty() || m_target == nullptr)
        return nullptr;
    // Forwards to the average until the owner sets the function.
    auto proxy = std::make_unique<Velto::Math::CBinaryFunctionProxy>();
    m_target->AddBinaryFunctionPlaceholder(name, proxy.get());
    return this->BuildCombination(node, proxy.release());
}

template class TParametrizedFunctionFormulaBuilder<IConstant>;
template class TParametrizedFunctionFormulaBuilder<IFunction>;
template class TParametrizedFunctionFormulaBuilder<IBinaryFunction>;
