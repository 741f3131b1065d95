/*
 * Keeps one function behind each proxy and moves it to and from stored state. Constructors and
 * callers go through SetFunction, which turns null into the shared default, and the readers put
 * back the same default through their own reset. GetValue therefore can forward without a null
 * check. The stored form holds just the function, not whether the proxy owned it.
 */
#include "math/FunctionProxy.h"

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "math/LibraryFunction.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"

VELTO_REGISTER_FACTORY(Velto::Math::CFunctionProxy, Velto::Math::IFunction)
VELTO_REGISTER_FACTORY(Velto::Math::CBinaryFunctionProxy, Velto::Math::IBinaryFunction)

namespace Velto::Math
{

namespace
{

// One key serves both proxy classes.
constexpr const char* kProxiedFunctionKey = "value";

} // namespace

// The holder starts out default-constructed and is filled here, so null is handled in a single
// place.
CFunctionProxy::CFunctionProxy(const IFunction* function, std::int32_t owned)
{
    SetFunction(function, owned);
}

void CFunctionProxy::SetFunction(const IFunction* function, std::int32_t owned)
{
    if (function == nullptr)
        ResetToDefault();
    else
        m_value.Set(function, owned);
}

// The identity returns x itself, so a proxy reset this way evaluates to its own argument.
void CFunctionProxy::ResetToDefault()
{
    m_value.Set(GetIdentityFunction(), Core::kBorrowed);
}

bool CFunctionProxy::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject(kProxiedFunctionKey, Serialization::CTypeSerializer(m_value.GetObject()));
}

bool CFunctionProxy::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // The read must stand to the left of ||: with IsIncremental first, an incremental stream would
    // short-circuit and the function would never be read. In this order the stream kind affects
    // only the result.
    return ReadHolderField(stream, kProxiedFunctionKey, m_value,
                           [](auto& holder) { holder.Set(GetIdentityFunction(), Core::kBorrowed); }) ||
           stream.IsIncremental();
}

const char* CFunctionProxy::GetTypeId() const
{
    return Runtime::TTypeInfo<CFunctionProxy>::TypeId;
}

CBinaryFunctionProxy::CBinaryFunctionProxy(const IBinaryFunction* function, std::int32_t owned)
{
    SetFunction(function, owned);
}

void CBinaryFunctionProxy::SetFunction(const IBinaryFunction* function, std::int32_t owned)
{
    if (function == nullptr)
        ResetToDefault();
    else
        m_value.Set(function, owned);
}

// The default must be borrowed, as other holders use the same shared average.
void CBinaryFunctionProxy::ResetToDefault()
{
    m_value.Set(GetAverageBinaryFunction(), Core::kBorrowed);
}

bool CBinaryFunctionProxy::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject(kProxiedFunctionKey, Serialization::CTypeSerializer(m_value.GetObject()));
}

bool CBinaryFunctionProxy::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // As in CFunctionProxy, the read comes first so that it runs for both kinds of stream.
    return ReadHolderField(stream, kProxiedFunctionKey, m_value,
                           [](auto& holder) { holder.Set(GetAverageBinaryFunction(), Core::kBorrowed); }) ||
           stream.IsIncremental();
}

const char* CBinaryFunctionProxy::GetTypeId() const
{
    return Runtime::TTypeInfo<CBinaryFunctionProxy>::TypeId;
}

} // namespace Velto::Math
