#pragma once

// Formula builders turn the syntax tree of a formula into a tree of math objects of one kind: a
// constant, a function of one variable or a function of two variables. Every node becomes a new
// object, nothing is evaluated or folded: literals become constants, names become variables or
// pi, operators and calls become combinations or compositions of clones of the shared library
// functions. The returned root owns the whole tree and shares no object with any other tree.
//
// Every Build step returns a new object that the caller owns, or null; a step that fails destroys
// what it made and what it was handed. One failing node makes the whole formula fail. Nothing
// throws out of Compile: an exception while parsing or building gives null.
//
// Threads: a builder is used by one thread; separate builders share nothing but the library's
// shared instances, which they only clone.

#include "core/CharString.h"
#include "math/FunctionInterfaces.h"
#include "math/formula/FormulaSyntax.h"

template <class I> class TLocalFormulaBuilder
{
public:
    // Deeper trees (long operator chains) are refused, so building and evaluating stay bounded.
    static constexpr int kMaxTreeDepth = 512;

    TLocalFormulaBuilder() = default;
    TLocalFormulaBuilder(const TLocalFormulaBuilder&) = delete;
    TLocalFormulaBuilder& operator=(const TLocalFormulaBuilder&) = delete;
    virtual ~TLocalFormulaBuilder() = default;

    // Null for a null text or an invalid formula.
    I* Compile(const char* text);
    I* Build(Velto::Math::FormulaNode node);
    // Takes combineFunction over. The node's two children are built, first then second, and
    // joined by a combination that owns both and the combine function.
    I* BuildCombination(Velto::Math::FormulaNode node, Velto::Math::IBinaryFunction* combineFunction);

    // The object of a PARAM node.
    virtual I* BuildParameter(Velto::Math::FormulaNode node) = 0;
    // Takes function over and applies it to the value of the node's only child.
    virtual I* BuildComposition(Velto::Math::FormulaNode node, Velto::Math::IFunction* function);
    // Calls of the library: exp, log, cosh, sinh, tanh, sqrt, cos, sin, tan, floor, ceil, round,
    // abs with one argument; min, max with two. Nothing takes three.
    virtual I* BuildUnaryCall(Velto::Math::FormulaNode node);
    virtual I* BuildBinaryCall(Velto::Math::FormulaNode node);
    virtual I* BuildTernaryCall(Velto::Math::FormulaNode node);

protected:
    // A constant of the builder's kind.
    static I* MakeConstant(double value);
    // Whether the library has a function of that name taking that many arguments.
    static bool IsLibraryCall(std::string_view name, int argumentCount);

private:
    int m_depth = 0;
};

extern template class TLocalFormulaBuilder<Velto::Math::IConstant>;
extern template class TLocalFormulaBuilder<Velto::Math::IFunction>;
extern template class TLocalFormulaBuilder<Velto::Math::IBinaryFunction>;

// Constants only: "pi" is the one name.
class CConstantFormulaBuilder : public TLocalFormulaBuilder<Velto::Math::IConstant>
{
public:
    Velto::Math::IConstant* BuildParameter(Velto::Math::FormulaNode node) override;
};

// Functions of one variable: "pi", then the variable name.
class CFunctionFormulaBuilder : public TLocalFormulaBuilder<Velto::Math::IFunction>
{
public:
    explicit CFunctionFormulaBuilder(const char* variableName = "x") : m_variableName(variableName) {}

    Velto::Math::IFunction* BuildParameter(Velto::Math::FormulaNode node) override;

    void SetVariableName(const char* name) { m_variableName = name; }
    const Velto::Core::CCharString& GetVariableName() const { return m_variableName; }

private:
    Velto::Core::CCharString m_variableName;
};

// Functions of two variables: "pi", then the first name, then the second (equal names mean the
// first variable).
class CBinaryFunctionFormulaBuilder : public TLocalFormulaBuilder<Velto::Math::IBinaryFunction>
{
public:
    explicit CBinaryFunctionFormulaBuilder(const char* firstVariableName = "x",
                                           const char* secondVariableName = "y")
        : m_firstVariableName(firstVariableName), m_secondVariableName(secondVariableName)
    {
    }

    Velto::Math::IBinaryFunction* BuildParameter(Velto::Math::FormulaNode node) override;

    void SetFirstVariableName(const char* name) { m_firstVariableName = name; }
    void SetSecondVariableName(const char* name) { m_secondVariableName = name; }
    const Velto::Core::CCharString& GetFirstVariableName() const { return m_firstVariableName; }
    const Velto::Core::CCharString& GetSecondVariableName() const { return m_secondVariableName; }

private:
    Velto::Core::CCharString m_firstVariableName;
    Velto::Core::CCharString m_secondVariableName;
};

namespace Velto::Math
{

// The double nearest to pi.
inline constexpr double kFormulaPi = 3.141592653589793;

// The name of a PARAM node (its IDENT child's text), or empty when the node has another shape.
std::string_view GetFormulaParameterName(FormulaNode node);

} // namespace Velto::Math
