#pragma once

// The compile operations of the formula language. Each takes the formula text (a NUL-terminated
// C string) and returns a new object that the caller owns, or null when the text is null or the
// formula is invalid. Nothing else is reported to the caller (lexical and syntax errors go to the
// standard error stream). The operations keep no state between calls and may run on any thread.
//
//   BuildConstant ("2^10")                          1024
//   BuildFunction ("sin(x) * gain", "x")            null: "gain" is no variable
//   BuildParametrizedFunction ("sin(x) * gain", "x") a curve with the constant parameter "gain"

#include "math/FunctionInterfaces.h"
#include "math/formula/ParametrizedFunction.h"

namespace Velto::Math
{

IConstant* BuildConstant(const char* text);
IFunction* BuildFunction(const char* text, const char* variableName);
IBinaryFunction* BuildBinaryFunction(const char* text, const char* firstVariableName,
                                     const char* secondVariableName);

TIParametrizedFunction<IConstant>* BuildParametrizedConstant(const char* text);
TIParametrizedFunction<IFunction>* BuildParametrizedFunction(const char* text, const char* variableName);
TIParametrizedFunction<IBinaryFunction>* BuildParametrizedBinaryFunction(const char* text,
                                                                         const char* firstVariableName,
                                                                         const char* secondVariableName);

} // namespace Velto::Math
