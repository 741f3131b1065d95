#pragma once

// A combination joins two operands of the same kind with a binary function: both operands are
// evaluated at the same point and the combine function receives (first value, second value).
// Formula operators (arithmetic, comparisons, logic, min, max) compile into combinations.
//
// One owned flag covers the three parts: 1, the combination deletes them; 0, it only borrows them
// (the factory-made objects borrow the shared library instances). The three parts are never null.
// Reading state into a borrowing combination makes it own its parts: a borrowed part that the
// stored data leaves in place is cloned first, so a shared instance is never changed or deleted.

#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::Math
{

template <class I> class TNFunctionsCombination : public I
{
public:
    ~TNFunctionsCombination() override;
    TNFunctionsCombination& operator=(const TNFunctionsCombination&) = delete;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // A new default operand that the caller owns.
    virtual I* CreateDefaultFunction() const = 0;

    const I* GetFunction1() const { return m_func1; }
    const I* GetFunction2() const { return m_func2; }
    const IBinaryFunction* GetCombineFunction() const { return m_combineFunction; }
    std::int32_t GetOwned() const { return m_owned; }

protected:
    // Stores the parts and the flag as passed; the derived constructor then calls EnsureParts.
    TNFunctionsCombination(const I* func1, const I* func2, const IBinaryFunction* combineFunction,
                           std::int32_t owned);
    // Clones of the source's parts, owned.
    TNFunctionsCombination(const TNFunctionsCombination& other);

    // Fills a null part with its default; the combination then owns all three (borrowed ones are
    // cloned), since one flag cannot own some parts and borrow others.
    void EnsureParts();

    const I* m_func1;
    const I* m_func2;
    const IBinaryFunction* m_combineFunction;
    std::int32_t m_owned;

private:
    void DeleteOwnedParts();
};

class CConstantsCombination final : public TNFunctionsCombination<IConstant>
{
public:
    // Two constants 0 and a clone of the average, owned.
    CConstantsCombination();
    CConstantsCombination(const IConstant* func1, const IConstant* func2,
                          const IBinaryFunction* combineFunction, std::int32_t owned);
    CConstantsCombination(const CConstantsCombination& other) = default;
    ~CConstantsCombination() override = default;

    const char* GetTypeId() const override;
    double GetValue() const override
    {
        return m_combineFunction->GetValue(m_func1->GetValue(), m_func2->GetValue());
    }
    IConstant* Clone() const override { return new CConstantsCombination(*this); }
    IConstant* CreateDefaultFunction() const override;
};

class CFunctionsCombination final : public TNFunctionsCombination<IFunction>
{
public:
    // Borrows the shared identity twice and the shared average.
    CFunctionsCombination();
    CFunctionsCombination(const IFunction* func1, const IFunction* func2,
                          const IBinaryFunction* combineFunction, std::int32_t owned);
    CFunctionsCombination(const CFunctionsCombination& other) = default;
    ~CFunctionsCombination() override = default;

    const char* GetTypeId() const override;
    double GetValue(double x) const override
    {
        return m_combineFunction->GetValue(m_func1->GetValue(x), m_func2->GetValue(x));
    }
    IFunction* Clone() const override { return new CFunctionsCombination(*this); }
    IFunction* CreateDefaultFunction() const override;
};

class CBinaryFunctionsCombination final : public TNFunctionsCombination<IBinaryFunction>
{
public:
    // Borrows the shared average for all three parts.
    CBinaryFunctionsCombination();
    CBinaryFunctionsCombination(const IBinaryFunction* func1, const IBinaryFunction* func2,
                                const IBinaryFunction* combineFunction, std::int32_t owned);
    CBinaryFunctionsCombination(const CBinaryFunctionsCombination& other) = default;
    ~CBinaryFunctionsCombination() override = default;

    const char* GetTypeId() const override;
    double GetValue(double x, double y) const override
    {
        return m_combineFunction->GetValue(m_func1->GetValue(x, y), m_func2->GetValue(x, y));
    }
    IBinaryFunction* Clone() const override { return new CBinaryFunctionsCombination(*this); }
    IBinaryFunction* CreateDefaultFunction() const override;
};

extern template class TNFunctionsCombination<IConstant>;
extern template class TNFunctionsCombination<IFunction>;
extern template class TNFunctionsCombination<IBinaryFunction>;

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::CConstantsCombination, "CConstantsCombination",
                "{5145420A-1DCF-449e-8AC4-0006CF96D0F2}")
VELTO_TYPE_INFO(Velto::Math::CFunctionsCombination, "CFunctionsCombination",
                "{FA439331-DF20-4e00-8922-1FEEE83F9B39}")
VELTO_TYPE_INFO(Velto::Math::CBinaryFunctionsCombination, "CBinaryFunctionsCombination",
                "{A8FBFEF4-0FFE-41a6-83AC-D8B94B84AABF}")
