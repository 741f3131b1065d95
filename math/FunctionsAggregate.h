#pragma once

// Function aggregates: functions of x that hold an ordered list of other functions and combine
// their values. `TFunctionsOperation<&FunctionsLibrary::Op>` folds one library operation (sum,
// difference, product, division) over the list from the left; `CFunctionsComposition` chains the
// list, entry 0 applied first, so [g, f] is f(g(x)). Entries may be null; they are skipped.
//
// One owned flag covers every entry: true, the aggregate deletes an entry when it is replaced,
// dropped by SetCount or when the aggregate is destroyed; false, it only borrows them. The flag
// only ever turns from false to true (a copy, a successful or incremental read, SetOwned).
//
// Stored form: the child "functions" holds "itemCount" and the entries "item0", "item1", ... as
// typed parts ("isNull", "type", content). A stored count is bounded by kMaxStoredCount.
//
// Threads: none; the holder uses an aggregate from one thread at a time.

#include "core/DynamicVector.h"
#include "core/VectorInterfaces.h"
#include "math/FunctionInterfaces.h"
#include "math/FunctionsLibrary.h"

#include <cstdint>

namespace Velto::Math
{

template <class I> class TNFunctionsAggregate : public I, public virtual Containers::ICount
{
public:
    // Stored lists longer than this are refused.
    static constexpr int kMaxStoredCount = 4096;

    ~TNFunctionsAggregate() override;
    TNFunctionsAggregate& operator=(const TNFunctionsAggregate&) = delete;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    int GetCount() const override { return m_functions.m_nCount; }
    // Entries from count on are deleted (when owned) and dropped; new entries are null.
    void SetCount(int count) override;
    // A new aggregate of the same class holding clones of the entries (null stays null), owned.
    virtual TNFunctionsAggregate* CreateCopy() const = 0;
    TNFunctionsAggregate* CopyAggregate() const { return CreateCopy(); }

    const I* GetFunction(int index) const { return m_functions.m_pData[index]; }
    // Deletes the entry's previous function when the aggregate owns it and it is another object.
    void SetFunction(int index, const I* function);
    bool IsOwned() const { return m_owned; }
    // Only ever from borrowing to owning: the entries held from then on are deleted by the aggregate.
    void SetOwned() { m_owned = true; }
    // Deletes owned entries; the count becomes 0.
    void Clear();

protected:
    TNFunctionsAggregate() = default;
    TNFunctionsAggregate(int count, bool owned);
    TNFunctionsAggregate(const TNFunctionsAggregate& other);

    Core::TDynamicVector<const I*, Core::CStepGrowthStrategy> m_functions;
    bool m_owned = false;
};

class CFunctionsComposition final : public TNFunctionsAggregate<IFunction>
{
public:
    CFunctionsComposition() = default;
    // count null entries; the formula compiler uses (2, true).
    CFunctionsComposition(int count, bool owned) : TNFunctionsAggregate(count, owned) {}
    CFunctionsComposition(const CFunctionsComposition& other) = default;
    ~CFunctionsComposition() override = default;

    const char* GetTypeId() const override;
    double GetValue(double x) const override
    {
        const IFunction* const* entry = m_functions.m_pData;
        for (int i = 0, n = m_functions.m_nCount; i < n; ++i)
        {
            if (entry[i] != nullptr)
                x = entry[i]->GetValue(x);
        }
        return x;
    }
    IFunction* Clone() const override { return new CFunctionsComposition(*this); }
    CFunctionsComposition* CreateCopy() const override { return new CFunctionsComposition(*this); }
};

template <BinaryLibraryFunction Op> class TFunctionsOperation final : public TNFunctionsAggregate<IFunction>
{
public:
    TFunctionsOperation() = default;
    TFunctionsOperation(int count, bool owned) : TNFunctionsAggregate(count, owned) {}
    TFunctionsOperation(const TFunctionsOperation& other) = default;
    ~TFunctionsOperation() override = default;

    const char* GetTypeId() const override { return Runtime::TTypeInfo<TFunctionsOperation>::TypeId; }
    // 0 without entries; otherwise entry 0 (0 when null), then Op with each further non-null entry.
    double GetValue(double x) const override
    {
        const int n = m_functions.m_nCount;
        if (n == 0)
            return 0.0;
        const IFunction* const* entry = m_functions.m_pData;
        double r = entry[0] != nullptr ? entry[0]->GetValue(x) : 0.0;
        for (int i = 1; i < n; ++i)
        {
            if (entry[i] != nullptr)
                r = Op(r, entry[i]->GetValue(x));
        }
        return r;
    }
    IFunction* Clone() const override { return new TFunctionsOperation(*this); }
    TFunctionsOperation* CreateCopy() const override { return new TFunctionsOperation(*this); }
};

using CFunctionsSum = TFunctionsOperation<&FunctionsLibrary::Sum>;
using CFunctionsDiff = TFunctionsOperation<&FunctionsLibrary::Difference>;
using CFunctionsProduct = TFunctionsOperation<&FunctionsLibrary::Product>;
using CFunctionsRatio = TFunctionsOperation<&FunctionsLibrary::Division>;

extern template class TNFunctionsAggregate<IFunction>;

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::CFunctionsComposition, "CFunctionsComposition",
                "{C6B18AB7-10C4-46c3-975E-91255060ECA9}")
VELTO_TYPE_INFO(Velto::Math::CFunctionsSum, "CFunctionsSum", "{B8280134-87FF-44ae-809E-1B645160B214}")
VELTO_TYPE_INFO(Velto::Math::CFunctionsDiff, "CFunctionsDiff", "{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}")
VELTO_TYPE_INFO(Velto::Math::CFunctionsProduct, "CFunctionsProduct", "{3D5E106B-C306-476c-8817-24E755168A5C}")
VELTO_TYPE_INFO(Velto::Math::CFunctionsRatio, "CFunctionsRatio", "{41B8F3B2-540C-4c85-B874-FFA435C71129}")
