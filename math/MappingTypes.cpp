/*
 * Turns a mapping type into its two names and into a pair of library functions, one for each
 * direction. The type is the index into all three tables, so their rows must stay in the same
 * order.
 */
#include "math/MappingTypes.h"

#include "math/LibraryFunction.h"

namespace Velto::Math
{

const char* const MappingTypeNames[kMappingTypesCount] = {"Log3", "Log2",   "Log1", "Log0",   "Square Root",
                                                          "Log",  "Linear", "Exp",  "Square", "Exp0",
                                                          "Exp1", "Exp2",   "Exp3"};

const char* const MappingResponseNames[kMappingTypesCount] = {
    "Fast 5", "Fast 4", "Fast 3", "Fast 2", "Fast 1", "Fast",  "Linear",
    "Slow",   "Slow 1", "Slow 2", "Slow 3", "Slow 4", "Slow 5"};

void GetMappingFunctionPair(std::int32_t type, const IFunction*& curve, const IFunction*& inverse)
{
    using Accessor = const IFunction* (*)();
    struct Pair
    {
        Accessor curve;
        Accessor inverse;
    };
    // Row 4 gives square root with square as its inverse, and row 8 holds the same two swapped.
    // The rows store accessors, so a function is fetched only for the type asked for.
    static constexpr Pair kPairs[kMappingTypesCount] = {
        {&GetNormLog3Function, &GetNormExp3Function}, {&GetNormLog2Function, &GetNormExp2Function},
        {&GetNormLog1Function, &GetNormExp1Function}, {&GetIdentityFunction, &GetIdentityFunction},
        {&GetSquareRootFunction, &GetSquareFunction}, {&GetNormLogFunction, &GetNormExpFunction},
        {&GetIdentityFunction, &GetIdentityFunction}, {&GetNormExpFunction, &GetNormLogFunction},
        {&GetSquareFunction, &GetSquareRootFunction}, {&GetIdentityFunction, &GetIdentityFunction},
        {&GetNormExp1Function, &GetNormLog1Function}, {&GetNormExp2Function, &GetNormLog2Function},
        {&GetNormExp3Function, &GetNormLog3Function},
    };
    // The cast folds both range checks into one: type -1 becomes 4294967295, which is not below
    // 13, so it takes the identity path as 13 does.
    const auto index = static_cast<std::uint32_t>(type);
    if (index >= static_cast<std::uint32_t>(kMappingTypesCount))
    {
        curve = inverse = GetIdentityFunction();
        return;
    }
    curve = kPairs[index].curve();
    inverse = kPairs[index].inverse();
}

} // namespace Velto::Math
