/*
 * Builds, copies, stores and reads back the three parts of a combination: two operands and the
 * function that joins them. The shared template code works on a single ownership flag, and that
 * flag decides whether a part may be deleted or changed or must be cloned first. The constructors
 * that take parts store them as passed and then call EnsureParts, so evaluation can use the
 * pointers without a null check. DeSerializeFrom reads into working pointers and settles them into
 * the fields at the end, after which the combination owns all three parts. The derived classes
 * supply the default operand and the type id.
 */
#include "math/FunctionsCombination.h"

#include "core/ObjectsFactory.h"
#include "core/Ownership.h"
#include "core/TypeSerializer.h"
#include "math/Constant.h"
#include "math/LibraryFunction.h"
#include "math/PartDeSerializer.h"

// Each combination is registered under the interface of its own operands. It also implements that
// interface, so it can serve as an operand of another combination of the same kind.
VELTO_REGISTER_FACTORY(Velto::Math::CConstantsCombination, Velto::Math::IConstant)
VELTO_REGISTER_FACTORY(Velto::Math::CFunctionsCombination, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CBinaryFunctionsCombination, Velto::Math::IBinaryFunction)

namespace Velto::Math
{

namespace
{

// SerializeTo and DeSerializeFrom share these keys. They belong to the stored form, so renaming
// one loses the match with data already written.
constexpr const char* kFunc1Key = "func1";
constexpr const char* kFunc2Key = "func2";
constexpr const char* kCombineKey = "combineFunction";

// Null stays null, which lets EnsureParts clone a partly filled set and add the defaults
// afterwards.
template <class T> const T* CloneOf(const T* object)
{
    return object != nullptr ? object->Clone() : nullptr;
}

} // namespace

// With kOwned the three pointers must be separate heap objects, because DeleteOwnedParts deletes
// each one. Borrowed pointers may repeat and must outlive the combination or its next successful
// takeover by cloning.
template <class I>
TNFunctionsCombination<I>::TNFunctionsCombination(const I* func1, const I* func2,
                                                  const IBinaryFunction* combineFunction, std::int32_t owned)
    : m_func1(func1), m_func2(func2), m_combineFunction(combineFunction), m_owned(owned)
{
}

// The source's flag plays no part: even a copy of a borrowing combination gets its own clones. If
// the source uses one shared instance three times, the copy holds three separate objects.
template <class I>
TNFunctionsCombination<I>::TNFunctionsCombination(const TNFunctionsCombination& other)
    : I(other), m_func1(CloneOf(other.m_func1)), m_func2(CloneOf(other.m_func2)),
      m_combineFunction(CloneOf(other.m_combineFunction)), m_owned(Core::kOwned)
{
}

template <class I> TNFunctionsCombination<I>::~TNFunctionsCombination()
{
    DeleteOwnedParts();
}

template <class I> void TNFunctionsCombination<I>::DeleteOwnedParts()
{
    // Any flag value other than kOwned counts as borrowed, so nothing is deleted.
    if (m_owned != Core::kOwned)
        return;
    delete m_func1;
    delete m_func2;
    delete m_combineFunction;
    m_func1 = m_func2 = nullptr;
    m_combineFunction = nullptr;
}

// Calls the virtual CreateDefaultFunction, so it must run from the derived constructor body;
// during the base constructor the override is not yet reachable. Example: (f, null, c, kBorrowed)
// becomes a clone of f, a new default operand and a clone of c, with the flag set to kOwned.
template <class I> void TNFunctionsCombination<I>::EnsureParts()
{
    // A complete set is left as it is, so a borrowing combination with all its parts goes on
    // borrowing.
    if (m_func1 != nullptr && m_func2 != nullptr && m_combineFunction != nullptr)
        return;
    if (m_owned != Core::kOwned)
    {
        m_func1 = CloneOf(m_func1);
        m_func2 = CloneOf(m_func2);
        m_combineFunction = CloneOf(m_combineFunction);
        m_owned = Core::kOwned;
    }
    if (m_func1 == nullptr)
        m_func1 = CreateDefaultFunction();
    if (m_func2 == nullptr)
        m_func2 = CreateDefaultFunction();
    // The shared average has static storage and must not be deleted, so an owning combination
    // takes a clone.
    if (m_combineFunction == nullptr)
        m_combineFunction = GetAverageBinaryFunction()->Clone();
}

template <class I> bool TNFunctionsCombination<I>::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    // Every field is written even after a failure, so a reader gets as much as possible.
    const bool wrote1 = stream.WriteObject(kFunc1Key, Serialization::CTypeSerializer(m_func1));
    const bool wrote2 = stream.WriteObject(kFunc2Key, Serialization::CTypeSerializer(m_func2));
    const bool wrote3 = stream.WriteObject(kCombineKey, Serialization::CTypeSerializer(m_combineFunction));
    // The results are joined only after all three calls, because && on the calls themselves would
    // skip the later writes.
    return wrote1 && wrote2 && wrote3;
}

template <class I>
bool TNFunctionsCombination<I>::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    // An incremental update changes private copies, never borrowed objects.
    if (m_owned != Core::kOwned && incremental)
    {
        // This has to happen before owned is computed below, so that the readers start from the
        // clones and the clones count as owned.
        m_func1 = CloneOf(m_func1);
        m_func2 = CloneOf(m_func2);
        m_combineFunction = CloneOf(m_combineFunction);
        m_owned = Core::kOwned;
    }
    const bool owned = m_owned == Core::kOwned;

    // Owned parts are handed to the readers so that a part of the stored class is read in place.
    const I* work1 = owned ? m_func1 : nullptr;
    const I* work2 = owned ? m_func2 : nullptr;
    const IBinaryFunction* work3 = owned ? m_combineFunction : nullptr;

    TPartDeSerializer<I> reader1(work1);
    // A full read that fails here switches to a new default operand. In an owning combination that
    // object differs from m_func1, so settle deletes the old part and stores the default. An
    // incremental failure adds no default.
    const bool read1 = stream.ReadObject(kFunc1Key, reader1);
    if (!read1 && !incremental)
        work1 = CreateDefaultFunction();
    TPartDeSerializer<I> reader2(work2);
    const bool read2 = stream.ReadObject(kFunc2Key, reader2);
    if (!read2 && !incremental)
        work2 = CreateDefaultFunction();
    TPartDeSerializer<IBinaryFunction> reader3(work3);
    const bool read3 = stream.ReadObject(kCombineKey, reader3);
    if (!read3 && !incremental)
        work3 = GetAverageBinaryFunction()->Clone();

    // A null working part (a stored empty part, or an incremental read that failed) keeps the
    // current part. The combination owns all three afterwards, so a kept part that was borrowed
    // is replaced by its clone: the shared instance must never be deleted later.
    auto settle = [owned](const auto*& current, const auto* work)
    {
        // Here owned is false only for a full read into a borrowing combination, since an
        // incremental read has already taken ownership above.
        if (work == nullptr)
        {
            if (!owned)
                current = CloneOf(current);
            return;
        }
        // When a part was read in place, work and current are the same object, and deleting it
        // would leave a dangling pointer. A borrowed current is simply let go.
        if (owned && work != current)
            delete current;
        current = work;
    };
    settle(m_func1, work1);
    settle(m_func2, work2);
    settle(m_combineFunction, work3);
    m_owned = Core::kOwned;
    // An incremental read reports success even if parts could not be read. A full read returns
    // false when one failed, yet still leaves the combination usable with the defaults.
    return (read1 && read2 && read3) || incremental;
}

// The header declares these three instantiations extern, so the template bodies are generated
// here. Another operand kind needs a line in both places.
template class TNFunctionsCombination<IConstant>;
template class TNFunctionsCombination<IFunction>;
template class TNFunctionsCombination<IBinaryFunction>;

// ---------------------------------------------------------------------------------------------

CConstantsCombination::CConstantsCombination()
    : TNFunctionsCombination(new CConstant(0.0), new CConstant(0.0), GetAverageBinaryFunction()->Clone(),
                             Core::kOwned)
{
}

CConstantsCombination::CConstantsCombination(const IConstant* func1, const IConstant* func2,
                                             const IBinaryFunction* combineFunction, std::int32_t owned)
    : TNFunctionsCombination(func1, func2, combineFunction, owned)
{
    EnsureParts();
}

const char* CConstantsCombination::GetTypeId() const
{
    return Runtime::TTypeInfo<CConstantsCombination>::TypeId;
}

IConstant* CConstantsCombination::CreateDefaultFunction() const
{
    return new CConstant(0.0);
}

// Evaluates to x itself: for x = 3 the average of 3 and 3 is 3.
CFunctionsCombination::CFunctionsCombination()
    : TNFunctionsCombination(GetIdentityFunction(), GetIdentityFunction(), GetAverageBinaryFunction(),
                             Core::kBorrowed)
{
}

CFunctionsCombination::CFunctionsCombination(const IFunction* func1, const IFunction* func2,
                                             const IBinaryFunction* combineFunction, std::int32_t owned)
    : TNFunctionsCombination(func1, func2, combineFunction, owned)
{
    EnsureParts();
}

const char* CFunctionsCombination::GetTypeId() const
{
    return Runtime::TTypeInfo<CFunctionsCombination>::TypeId;
}

IFunction* CFunctionsCombination::CreateDefaultFunction() const
{
    return GetIdentityFunction()->Clone();
}

// Evaluates to the plain average: for (2, 4) both operands give 3, and the average of 3 and 3 is
// 3.
CBinaryFunctionsCombination::CBinaryFunctionsCombination()
    : TNFunctionsCombination(GetAverageBinaryFunction(), GetAverageBinaryFunction(),
                             GetAverageBinaryFunction(), Core::kBorrowed)
{
}

CBinaryFunctionsCombination::CBinaryFunctionsCombination(const IBinaryFunction* func1,
                                                         const IBinaryFunction* func2,
                                                         const IBinaryFunction* combineFunction,
                                                         std::int32_t owned)
    : TNFunctionsCombination(func1, func2, combineFunction, owned)
{
    EnsureParts();
}

const char* CBinaryFunctionsCombination::GetTypeId() const
{
    return Runtime::TTypeInfo<CBinaryFunctionsCombination>::TypeId;
}

IBinaryFunction* CBinaryFunctionsCombination::CreateDefaultFunction() const
{
    return GetAverageBinaryFunction()->Clone();
}

} // namespace Velto::Math
