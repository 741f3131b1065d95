/*
 * Builds, stores and reads back the two composition classes, each a pair of an outer function and
 * an inner part that supplies its argument. The constructors and the readers use the same reset
 * helpers for a part that is absent, which keeps both holders filled. That matters because
 * GetValue calls through both holders without a null check. Writing goes through one helper for
 * both classes, while the rule for a successful read differs between them.
 */
#include "math/FunctionComposition.h"

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "math/Constant.h"
#include "math/LibraryFunction.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"

VELTO_REGISTER_FACTORY(Velto::Math::CConstantComposition, Velto::Math::IConstant)
VELTO_REGISTER_FACTORY(Velto::Math::CBinaryFunctionComposition, Velto::Math::IBinaryFunction)

namespace Velto::Math
{

namespace
{

constexpr const char* kFunctionKey = "function";
constexpr const char* kConstFunctionKey = "constFunction";
constexpr const char* kBinaryFunctionKey = "binaryFunction";

// Borrowed, because the identity is a shared instance that a holder must never delete.
void ResetToIdentity(Core::TOwnershipWithClone<const IFunction>& holder)
{
    holder.Set(GetIdentityFunction(), Core::kBorrowed);
}

// Makes a new zero for every holder, so here the holder must own it; borrowing would leak the
// object.
void ResetToZero(Core::TOwnershipWithClone<const IConstant>& holder)
{
    holder.Set(new CConstant(0.0), Core::kOwned);
}

void ResetToAverage(Core::TOwnershipWithClone<const IBinaryFunction>& holder)
{
    holder.Set(GetAverageBinaryFunction(), Core::kBorrowed);
}

// The second part is typed by its serialization base, which lets one helper take both a constant
// and a function of two variables.
bool WriteBoth(Serialization::IWriteDataStream& stream, const char* key1, const IFunction* part1,
               const char* key2, const Serialization::ITypeSerializable* part2)
{
    // Each result is kept in a variable first, so a failure on the first part does not skip
    // writing the second, as a direct && between the calls would.
    const bool wrote1 = stream.WriteObject(key1, Serialization::CTypeSerializer(part1));
    const bool wrote2 = stream.WriteObject(key2, Serialization::CTypeSerializer(part2));
    return wrote1 && wrote2;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CConstantComposition::CConstantComposition()
    : m_function(GetIdentityFunction()->Clone(), Core::kOwned),
      m_constFunction(new CConstant(0.0), Core::kOwned)
{
}

// The flag applies only to the parts passed in. With a null function, a null constant and kOwned,
// the function holder still ends up borrowing the identity, and the constant holder owns its new
// zero.
CConstantComposition::CConstantComposition(const IFunction* function, const IConstant* constant,
                                           std::int32_t owned)
    : m_function(function, owned), m_constFunction(constant, owned)
{
    if (function == nullptr)
        ResetToIdentity(m_function);
    if (constant == nullptr)
        ResetToZero(m_constFunction);
}

bool CConstantComposition::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return WriteBoth(stream, kFunctionKey, m_function.GetObject(), kConstFunctionKey,
                     m_constFunction.GetObject());
}

bool CConstantComposition::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // Both fields are read before the results are combined, so a failed function part does not
    // stop the constant from being read.
    const bool readFunction = ReadHolderField(stream, kFunctionKey, m_function, ResetToIdentity);
    const bool readConstant = ReadHolderField(stream, kConstFunctionKey, m_constFunction, ResetToZero);
    // Unlike the other math classes, an incremental stream too must hold both fields for success.
    return readFunction && readConstant;
}

const char* CConstantComposition::GetTypeId() const
{
    return Runtime::TTypeInfo<CConstantComposition>::TypeId;
}

// ---------------------------------------------------------------------------------------------

CBinaryFunctionComposition::CBinaryFunctionComposition()
    : m_function(GetIdentityFunction(), Core::kBorrowed),
      m_binaryFunction(GetAverageBinaryFunction(), Core::kBorrowed)
{
}

// A null part gets its shared default, borrowed even when the flag says kOwned, since that flag
// was meant for the caller's object.
CBinaryFunctionComposition::CBinaryFunctionComposition(const IFunction* function,
                                                       const IBinaryFunction* binaryFunction,
                                                       std::int32_t owned)
    : m_function(function, owned), m_binaryFunction(binaryFunction, owned)
{
    if (function == nullptr)
        ResetToIdentity(m_function);
    if (binaryFunction == nullptr)
        ResetToAverage(m_binaryFunction);
}

bool CBinaryFunctionComposition::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return WriteBoth(stream, kFunctionKey, m_function.GetObject(), kBinaryFunctionKey,
                     m_binaryFunction.GetObject());
}

bool CBinaryFunctionComposition::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool readFunction = ReadHolderField(stream, kFunctionKey, m_function, ResetToIdentity);
    const bool readBinary = ReadHolderField(stream, kBinaryFunctionKey, m_binaryFunction, ResetToAverage);
    // An incremental stream may carry one part alone: with only the function field present the
    // result is true, whereas a full read of the same data returns false.
    return (readFunction && readBinary) || stream.IsIncremental();
}

const char* CBinaryFunctionComposition::GetTypeId() const
{
    return Runtime::TTypeInfo<CBinaryFunctionComposition>::TypeId;
}

} // namespace Velto::Math
