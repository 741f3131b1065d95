/*
 * Turns formula text into constants, functions of one or two variables, or versions of these with
 * named parameters. The plain operations hand the text to a builder made for that call. The
 * parametrized ones go through CompileParametrized, which lends the builder a target to collect
 * placeholders while the formula compiles, then joins the compiled function to that target.
 */
#include "math/formula/FormulaCompiler.h"

#include "math/formula/FormulaBuilder.h"
#include "math/formula/ParametrizedFormulaBuilder.h"

#include <memory>

namespace Velto::Math
{

namespace
{

template <class I, class Builder>
TIParametrizedFunction<I>* CompileParametrized(Builder& builder, const char* text)
{
    if (text == nullptr)
        return nullptr;
    try
    {
        // A failed compile destroys the parametrized function with every list it filled.
        auto target = std::make_unique<TParametrizedFunction<I>>();
        // The target must be set before Compile: for a name or call it cannot resolve, the builder
        // registers a placeholder there, and without a target it gives up with null. In "sin(x) *
        // gain" with variable "x", "gain" becomes a constant placeholder holding 0.0.
        builder.SetTarget(target.get());
        I* function = builder.Compile(text);
        // The builder belongs to the caller and outlives the target when compilation yields null,
        // so its pointer is withdrawn first.
        builder.SetTarget(nullptr);
        if (function == nullptr)
            return nullptr;
        target->AttachFunction(function);
        // Ownership leaves the smart pointer only after attaching, so an exception up to here
        // still destroys the target.
        return target.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace

IConstant* BuildConstant(const char* text)
{
    CConstantFormulaBuilder builder;
    return builder.Compile(text);
}

IFunction* BuildFunction(const char* text, const char* variableName)
{
    try
    {
        CFunctionFormulaBuilder builder(variableName);
        return builder.Compile(text);
    }
    catch (...)
    {
        return nullptr;
    }
}

IBinaryFunction* BuildBinaryFunction(const char* text, const char* firstVariableName,
                                     const char* secondVariableName)
{
    try
    {
        CBinaryFunctionFormulaBuilder builder(firstVariableName, secondVariableName);
        return builder.Compile(text);
    }
    catch (...)
    {
        return nullptr;
    }
}

TIParametrizedFunction<IConstant>* BuildParametrizedConstant(const char* text)
{
    TParametrizedFunctionFormulaBuilder<IConstant> builder;
    return CompileParametrized<IConstant>(builder, text);
}

TIParametrizedFunction<IFunction>* BuildParametrizedFunction(const char* text, const char* variableName)
{
    // CompileParametrized catches what compiling throws; this block also covers constructing the
    // builder, which happens before that call.
    try
    {
        CParametrizedFunctionFormulaBuilder builder(variableName);
        return CompileParametrized<IFunction>(builder, text);
    }
    catch (...)
    {
        return nullptr;
    }
}

TIParametrizedFunction<IBinaryFunction>* BuildParametrizedBinaryFunction(const char* text,
                                                                         const char* firstVariableName,
                                                                         const char* secondVariableName)
{
    try
    {
        CParametrizedBinaryFunctionFormulaBuilder builder(firstVariableName, secondVariableName);
        return CompileParametrized<IBinaryFunction>(builder, text);
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace Velto::Math
