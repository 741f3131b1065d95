/*
 * Compiles formula text into an owned tree of math objects, with one algorithm shared by
 * constants, functions of one variable and functions of two. Compile parses the text and hands the
 * root to Build, which picks a step by node type; the steps call Build again for their children,
 * so the objects are made from the leaves up. A null from any step travels back up to Compile's
 * caller. TFormulaKind supplies the classes that differ by kind, and each concrete builder's
 * BuildParameter decides which names it knows.
 */
#include "math/formula/FormulaBuilder.h"

#include "core/Ownership.h"
#include "math/Constant.h"
#include "math/FunctionComposition.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string>

using Velto::Math::FormulaNode;
using Velto::Math::IBinaryFunction;
using Velto::Math::IConstant;
using Velto::Math::IFunction;

namespace
{

// What differs by kind: the constant, the combination and the composition classes.
template <class I> struct TFormulaKind;

// kOwned hands the operands and the function to the new object, which is why the build steps
// release their own pointers after these calls.
template <> struct TFormulaKind<IConstant>
{
    static IConstant* MakeConstant(double value) { return new Velto::Math::CConstant(value); }
    static IConstant* MakeCombination(const IConstant* first, const IConstant* second,
                                      const IBinaryFunction* combine)
    {
        return new Velto::Math::CConstantsCombination(first, second, combine, Velto::Core::kOwned);
    }
    static IConstant* MakeComposition(const IFunction* function, const IConstant* argument)
    {
        return new Velto::Math::CConstantComposition(function, argument, Velto::Core::kOwned);
    }
};

template <> struct TFormulaKind<IFunction>
{
    static IFunction* MakeConstant(double value) { return new Velto::Math::CConstantFunction(value); }
    static IFunction* MakeCombination(const IFunction* first, const IFunction* second,
                                      const IBinaryFunction* combine)
    {
        return new Velto::Math::CFunctionsCombination(first, second, combine, Velto::Core::kOwned);
    }
    // The argument's function is evaluated first, the applied function takes its value.
    static IFunction* MakeComposition(const IFunction* function, const IFunction* argument)
    {
        auto* composition = new Velto::Math::CFunctionsComposition(2, true);
        composition->SetFunction(0, argument);
        // For sqrt(x), slot 0 holds the function built for x and slot 1 the square root.
        composition->SetFunction(1, function);
        return composition;
    }
};

template <> struct TFormulaKind<IBinaryFunction>
{
    static IBinaryFunction* MakeConstant(double value)
    {
        return new Velto::Math::CConstantBinaryFunction(value);
    }
    static IBinaryFunction* MakeCombination(const IBinaryFunction* first, const IBinaryFunction* second,
                                            const IBinaryFunction* combine)
    {
        return new Velto::Math::CBinaryFunctionsCombination(first, second, combine, Velto::Core::kOwned);
    }
    static IBinaryFunction* MakeComposition(const IFunction* function, const IBinaryFunction* argument)
    {
        return new Velto::Math::CBinaryFunctionComposition(function, argument, Velto::Core::kOwned);
    }
};

// The library function of each binary operator token, OR (7) to POW (20).
const IBinaryFunction* GetOperatorFunction(int type)
{
    using namespace Velto::Math;
    switch (type)
    {
    case kFormulaOr:
        return GetOrBinaryFunction();
    case kFormulaAnd:
        return GetAndBinaryFunction();
    case kFormulaEquals:
        return GetEqualityBinaryFunction();
    case kFormulaNotEquals:
        return GetNotEqualBinaryFunction();
    case kFormulaLowerThan:
        return GetLowerThanBinaryFunction();
    case kFormulaLowerThanEqual:
        return GetLowerThanEqualBinaryFunction();
    case kFormulaGreaterThan:
        return GetGreaterThanBinaryFunction();
    case kFormulaGreaterThanEqual:
        return GetGreaterThanEqualBinaryFunction();
    case kFormulaPlus:
        return GetSumBinaryFunction();
    case kFormulaMinus:
        return GetDifferenceBinaryFunction();
    case kFormulaMult:
        return GetProductBinaryFunction();
    case kFormulaDiv:
        return GetDivisionBinaryFunction();
    case kFormulaMod:
        return GetModuloBinaryFunction();
    case kFormulaPow:
        return GetPowerBinaryFunction();
    default:
        // Build relies on this null to refuse node types that are neither handled in its own
        // switch nor operators.
        return nullptr;
    }
}

// Compares the whole name, case included, and returns the shared instance or null. Callers must
// clone the result before it goes into a tree, because the tree deletes what it owns.
const IFunction* FindUnaryCall(std::string_view name)
{
    using namespace Velto::Math;
    struct Entry
    {
        std::string_view name;
        const IFunction* (*accessor)();
    };
    static constexpr Entry kCalls[] = {
        {"exp", &GetExpFunction},     {"log", &GetLogFunction},   {"cosh", &GetCoshFunction},
        {"sinh", &GetSinhFunction},   {"tanh", &GetTanhFunction}, {"sqrt", &GetSquareRootFunction},
        {"cos", &GetCosFunction},     {"sin", &GetSinFunction},   {"tan", &GetTanFunction},
        {"floor", &GetFloorFunction}, {"ceil", &GetCeilFunction}, {"round", &GetRoundFunction},
        {"abs", &GetAbsFunction},
    };
    for (const Entry& entry : kCalls)
    {
        if (entry.name == name)
            return entry.accessor();
    }
    return nullptr;
}

const IBinaryFunction* FindBinaryCall(std::string_view name)
{
    if (name == "min")
        return Velto::Math::GetMinBinaryFunction();
    if (name == "max")
        return Velto::Math::GetMaxBinaryFunction();
    return nullptr;
}

// Decimal digits with a point, read the same whatever the process locale says.
bool ParseNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // The fixed format takes no exponent: for "1e5" the conversion stops at the e, and the check
    // below refuses the text.
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::fixed);
    // An out-of-range number still moves ptr past its last digit, so this test rejects trailing
    // characters without rejecting numbers that are merely too large or too small.
    if (result.ptr != last)
        return false;
    if (result.ec == std::errc())
        return true;
    if (result.ec != std::errc::result_out_of_range)
        return false;
    // Beyond the range of a double: the C locale's conversion gives the nearest value (an infinity,
    // or 0 and the subnormals at the small end).
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
        return false;
    // The view need not end in a null character, which strtod_l requires, hence the copy. A 1
    // followed by 400 zeros comes out as infinity.
    const std::string copy(text);
    value = strtod_l(copy.c_str(), nullptr, cLocale);
    return true;
}

// Holds one level of the depth count for as long as it lives, so early returns and exceptions give
// the level back too.
class CDepthGuard
{
public:
    explicit CDepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~CDepthGuard() { --m_depth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

template <class I> I* TLocalFormulaBuilder<I>::Compile(const char* text)
{
    if (text == nullptr)
        return nullptr;
    try
    {
        Velto::Math::CFormulaSyntax syntax;
        if (!syntax.Parse(text))
            return nullptr;
        m_depth = 0;
        return Build(syntax.GetRoot());
    }
    catch (...)
    {
        return nullptr;
    }
}

// Makes the object for one node and, through the step it selects, for everything below it. The
// depth count spans the whole mutual recursion with BuildCombination and BuildComposition.
template <class I> I* TLocalFormulaBuilder<I>::Build(FormulaNode node)
{
    using namespace Velto::Math;
    if (node == nullptr)
        return nullptr;
    CDepthGuard guard(m_depth);
    // The guard has already counted this node, so level 512 is accepted and level 513 refused. A
    // chain of 511 nested operators plus its innermost operand just fits; one more operator makes
    // the formula fail.
    if (m_depth > kMaxTreeDepth)
        return nullptr;

    const int type = GetFormulaNodeType(node);
    switch (type)
    {
    case kFormulaParam:
        return BuildParameter(node);
    case kFormulaNegate:
        // The step takes its function over and may delete it, so it gets a clone and never the
        // shared instance. The formula -3 becomes a negation applied to the constant 3.
        return BuildComposition(node, GetNegateFunction()->Clone());
    case kFormulaNot:
        return BuildComposition(node, GetNotFunction()->Clone());
    case kFormulaInteger:
    case kFormulaFloat:
    {
        double value = 0.0;
        if (!ParseNumber(GetFormulaNodeText(node), value))
            return nullptr;
        return MakeConstant(value);
    }
    case kFormulaBoolean:
        return MakeConstant(GetFormulaNodeText(node) == "true" ? 1.0 : 0.0);
    // An IDENT that arrives here is a call: its text is the function name and its children are the
    // arguments. Variable names sit inside PARAM nodes and go to BuildParameter instead. So min(x,
    // 2) has two children and goes to BuildBinaryCall, while an IDENT without children gives null.
    case kFormulaIdent:
        switch (GetFormulaNodeChildCount(node))
        {
        case 1:
            return BuildUnaryCall(node);
        case 2:
            return BuildBinaryCall(node);
        case 3:
            return BuildTernaryCall(node);
        default:
            return nullptr;
        }
    default:
        break;
    }
    // Types that the switch leaves over are tried as binary operators.
    if (const IBinaryFunction* combine = GetOperatorFunction(type))
        return BuildCombination(node, combine->Clone());
    return nullptr;
}

// In a function of x, the node for x + 2 arrives with a clone of the sum function; child 0 becomes
// an identity, child 1 the constant 2, and the result holds all three.
template <class I>
I* TLocalFormulaBuilder<I>::BuildCombination(FormulaNode node, IBinaryFunction* combineFunction)
{
    // Ownership is taken before the first check, so the function is destroyed on every failing
    // path below.
    std::unique_ptr<IBinaryFunction> combine(combineFunction);
    if (combine == nullptr || Velto::Math::GetFormulaNodeChildCount(node) != 2)
        return nullptr;
    // Both operands are built before either is looked at.
    std::unique_ptr<I> first(Build(Velto::Math::GetFormulaNodeChild(node, 0)));
    std::unique_ptr<I> second(Build(Velto::Math::GetFormulaNodeChild(node, 1)));
    // When just one operand failed, its pointer is null and the other operand is deleted on
    // return.
    if (first == nullptr || second == nullptr)
        return nullptr;
    I* result = TFormulaKind<I>::MakeCombination(first.get(), second.get(), combine.get());
    // Release comes only after the combination exists. If its allocation throws, the three
    // pointers still own their objects and delete them; without the release, the objects would be
    // deleted here while the result still uses them.
    first.release();
    second.release();
    combine.release();
    return result;
}

// The one-operand counterpart of BuildCombination, used for negation, logical not and calls with
// one argument. It follows the same ownership order: take the function over, build the child, join
// them, then release.
template <class I> I* TLocalFormulaBuilder<I>::BuildComposition(FormulaNode node, IFunction* function)
{
    std::unique_ptr<IFunction> applied(function);
    if (applied == nullptr || Velto::Math::GetFormulaNodeChildCount(node) != 1)
        return nullptr;
    std::unique_ptr<I> argument(Build(Velto::Math::GetFormulaNodeChild(node, 0)));
    if (argument == nullptr)
        return nullptr;
    I* result = TFormulaKind<I>::MakeComposition(applied.get(), argument.get());
    applied.release();
    argument.release();
    return result;
}

template <class I> I* TLocalFormulaBuilder<I>::BuildUnaryCall(FormulaNode node)
{
    if (Velto::Math::GetFormulaNodeChildCount(node) != 1)
        return nullptr;
    const IFunction* function = FindUnaryCall(Velto::Math::GetFormulaNodeText(node));
    if (function == nullptr)
        return nullptr;
    // The call node itself is passed on, since its only child is the argument; its text was needed
    // just for the lookup.
    return BuildComposition(node, function->Clone());
}

template <class I> I* TLocalFormulaBuilder<I>::BuildBinaryCall(FormulaNode node)
{
    if (Velto::Math::GetFormulaNodeChildCount(node) != 2)
        return nullptr;
    const IBinaryFunction* function = FindBinaryCall(Velto::Math::GetFormulaNodeText(node));
    if (function == nullptr)
        return nullptr;
    // From here a call is treated like an operator: max(x, 0) becomes a combination of x and 0 in
    // the same way as x + 0, only with another function.
    return BuildCombination(node, function->Clone());
}

// Makes a call with three arguments fail the formula unless a derived builder overrides this step.
template <class I> I* TLocalFormulaBuilder<I>::BuildTernaryCall(FormulaNode /*node*/)
{
    return nullptr;
}

template <class I> I* TLocalFormulaBuilder<I>::MakeConstant(double value)
{
    return TFormulaKind<I>::MakeConstant(value);
}

// Uses the same lookups as the base call steps, so the two agree: "min" is found with two
// arguments but not with one.
template <class I> bool TLocalFormulaBuilder<I>::IsLibraryCall(std::string_view name, int argumentCount)
{
    if (argumentCount == 1)
        return FindUnaryCall(name) != nullptr;
    if (argumentCount == 2)
        return FindBinaryCall(name) != nullptr;
    return false;
}

// The member bodies are defined only in this source file, so these instantiations must follow
// them. Another kind needs its own TFormulaKind specialisation, a line here and an extern
// declaration in the header.
template class TLocalFormulaBuilder<IConstant>;
template class TLocalFormulaBuilder<IFunction>;
template class TLocalFormulaBuilder<IBinaryFunction>;

namespace Velto::Math
{

std::string_view GetFormulaParameterName(FormulaNode node)
{
    if (GetFormulaNodeChildCount(node) != 1)
        return {};
    return GetFormulaNodeText(GetFormulaNodeChild(node, 0));
}

} // namespace Velto::Math

IConstant* CConstantFormulaBuilder::BuildParameter(FormulaNode node)
{
    // A node of the wrong shape gives an empty name, which never equals "pi" and so ends in null
    // without a check of its own.
    if (Velto::Math::GetFormulaParameterName(node) == "pi")
        return new Velto::Math::CConstant(Velto::Math::kFormulaPi);
    return nullptr;
}

IFunction* CFunctionFormulaBuilder::BuildParameter(FormulaNode node)
{
    const std::string_view name = Velto::Math::GetFormulaParameterName(node);
    // Must come before the variable comparison: a builder whose variable name is empty would
    // otherwise accept a malformed node as its variable.
    if (name.empty())
        return nullptr;
    if (name == "pi")
        return new Velto::Math::CConstantFunction(Velto::Math::kFormulaPi);
    // The variable is the input itself, so it becomes an identity: in 2 * x, evaluated at 5, the
    // product receives 2 and 5.
    if (name == std::string_view(m_variableName.GetString()))
        return Velto::Math::GetIdentityFunction()->Clone();
    return nullptr;
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildParameter(FormulaNode node)
{
    const std::string_view name = Velto::Math::GetFormulaParameterName(node);
    if (name.empty())
        return nullptr;
    if (name == "pi")
        return new Velto::Math::CConstantBinaryFunction(Velto::Math::kFormulaPi);
    // Each variable becomes a function that picks one of the two arguments: evaluated at (3, 5),
    // the first name gives 3 and the second gives 5.
    if (name == std::string_view(m_firstVariableName.GetString()))
        return Velto::Math::GetXBinaryFunction()->Clone();
    if (name == std::string_view(m_secondVariableName.GetString()))
        return Velto::Math::GetYBinaryFunction()->Clone();
    return nullptr;
}
