/*
 * Expands the two library tables twice: first to register a factory for each function class, then
 * to define the accessor that returns its shared instance. The tables in the header drive both
 * steps, so a new entry there needs no edit here.
 */
#include "math/LibraryFunction.h"

#include "core/ObjectsFactory.h"

// Registration in table order: Identity to Abs, then Average to Y.
#define VELTO_MATH_REGISTER_UNARY(Name, Id)                                                                  \
    VELTO_REGISTER_FACTORY(Velto::Math::TFunction<&Velto::Math::FunctionsLibrary::Name>,                     \
                           Velto::Math::IFunction)
// Id is unused here, but the parameter must stay because the table passes two arguments to
// whatever macro it is given.
#define VELTO_MATH_REGISTER_BINARY(Name, Id)                                                                 \
    VELTO_REGISTER_FACTORY(Velto::Math::TBinaryFunction<&Velto::Math::FunctionsLibrary::Name>,               \
                           Velto::Math::IBinaryFunction)
VELTO_MATH_UNARY_LIBRARY(VELTO_MATH_REGISTER_UNARY)
VELTO_MATH_BINARY_LIBRARY(VELTO_MATH_REGISTER_BINARY)

namespace Velto::Math
{

// Each shared instance lives in static storage made on first use (thread-safe) and is never
// destroyed through a user: its destructor does nothing anyway.
#define VELTO_MATH_UNARY_ACCESSOR(Name, Id)                                                                  \
    const IFunction* Get##Name##Function()                                                                   \
    {                                                                                                        \
        static const TFunction<&FunctionsLibrary::Name> instance{};                                          \
        return &instance;                                                                                    \
    }
// Average becomes GetAverageBinaryFunction. The different suffix keeps a name apart from its unary
// counterpart should both tables ever contain it.
#define VELTO_MATH_BINARY_ACCESSOR(Name, Id)                                                                 \
    const IBinaryFunction* Get##Name##BinaryFunction()                                                       \
    {                                                                                                        \
        static const TBinaryFunction<&FunctionsLibrary::Name> instance{};                                    \
        return &instance;                                                                                    \
    }
// These expansions must match the declarations the header makes from the same tables, and they
// stay inside Velto::Math so that they define those functions.
VELTO_MATH_UNARY_LIBRARY(VELTO_MATH_UNARY_ACCESSOR)
VELTO_MATH_BINARY_LIBRARY(VELTO_MATH_BINARY_ACCESSOR)

} // namespace Velto::Math
