#pragma once

// Proxies forward every evaluation to a function they hold, so that their holders keep one object
// while the function behind it is replaced or read from stored state. A proxy never holds nothing:
// without a function of its own it borrows a shared default, the identity (CFunctionProxy) or
// the average (CBinaryFunctionProxy); a stored empty part puts that default back.

#include "core/Ownership.h"
#include "math/FunctionInterfaces.h"

#include <cstdint>

namespace Velto::Math
{

class CFunctionProxy : public IFunction
{
public:
    // A null function means the shared identity, borrowed whatever the flag says.
    explicit CFunctionProxy(const IFunction* function = nullptr, std::int32_t owned = Core::kBorrowed);
    // The copy owns a clone of the source's function, shared default included.
    CFunctionProxy(const CFunctionProxy& other) = default;
    CFunctionProxy& operator=(const CFunctionProxy&) = delete;
    ~CFunctionProxy() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double x) const override { return m_value->GetValue(x); }
    IFunction* Clone() const override { return new CFunctionProxy(*this); }

    // Deletes the previous function when it was owned and is not the new one.
    void SetFunction(const IFunction* function, std::int32_t owned);
    const IFunction* GetFunction() const { return m_value.GetObject(); }
    bool OwnsFunction() const { return m_value.IsOwned(); }

private:
    void ResetToDefault();

    Core::TOwnershipWithClone<const IFunction> m_value;
};

class CBinaryFunctionProxy : public IBinaryFunction
{
public:
    // A null function means the shared average, borrowed whatever the flag says.
    explicit CBinaryFunctionProxy(const IBinaryFunction* function = nullptr,
                                  std::int32_t owned = Core::kBorrowed);
    CBinaryFunctionProxy(const CBinaryFunctionProxy& other) = default;
    CBinaryFunctionProxy& operator=(const CBinaryFunctionProxy&) = delete;
    ~CBinaryFunctionProxy() override = default;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    const char* GetTypeId() const override;
    double GetValue(double x, double y) const override { return m_value->GetValue(x, y); }
    IBinaryFunction* Clone() const override { return new CBinaryFunctionProxy(*this); }

    void SetFunction(const IBinaryFunction* function, std::int32_t owned);
    const IBinaryFunction* GetFunction() const { return m_value.GetObject(); }
    bool OwnsFunction() const { return m_value.IsOwned(); }

private:
    void ResetToDefault();

    Core::TOwnershipWithClone<const IBinaryFunction> m_value;
};

} // namespace Velto::Math

VELTO_TYPE_INFO(Velto::Math::CFunctionProxy, "CFunctionProxy", "{709DCE8B-8C2B-44c4-AF00-EF02D7F53121}")
VELTO_TYPE_INFO(Velto::Math::CBinaryFunctionProxy, "CBinaryFunctionProxy",
                "{3F409A8F-20F5-4531-80DA-99441215C125}")
