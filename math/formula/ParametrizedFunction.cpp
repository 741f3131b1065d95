#include "math/formula/ParametrizedFunction.h"

#include "core/StringHash.h"
#include "math/formula/StdConstValueIterator.h"

#include <memory>
#include <string>
#include <string_view>

using Velto::Math::IBinaryFunction;
using Velto::Math::IConstant;
using Velto::Math::IFunction;

namespace
{

// Looks a name up without making a CCharString of it: the hash is the same FNV-1a over the text.
struct SNameEquals
{
    bool operator()(const char* name, const Velto::Core::CCharString& key) const noexcept
    {
        return key == name;
    }
};

template <class Map> auto FindName(Map& map, const char* name)
{
    return map.find(name, Velto::CoreUtilities::CCharHash(), SNameEquals());
}

template <class Map> Velto::Containers::IConstValueIterator<const char*>* MakeNameIterator(const Map& map)
{
    return new Velto::Containers::TStdConstValueIterator<const char*, Map, Velto::Containers::TKeyTextAccess>(
        map);
}

template <class Map, class P> void AddPlaceholder(Map& map, std::string_view name, P* placeholder)
{
    const std::string text(name);
    map[Velto::Core::CCharString(text.c_str())].push_back(placeholder);
}

// Every occurrence gets the same clone, owned by the first one. Handing it to the first deletes the
// previous clone while the others still point at it; they are all replaced in the same walk,
// before anything evaluates them again.
template <class Map, class F> bool SetSharedFunction(Map& map, const char* name, const F* function)
{
    if (name == nullptr || function == nullptr)
        return false;
    const auto entry = FindName(map, name);
    if (entry == map.end())
        return false;
    std::unique_ptr<F> clone(function->Clone());
    bool first = true;
    for (auto* proxy : entry->second)
    {
        proxy->SetFunction(clone.get(), first ? Velto::Core::kOwned : Velto::Core::kBorrowed);
        first = false;
    }
    // The list is never empty, so the first proxy now owns the clone.
    clone.release();
    return true;
}

} // namespace

template <class I> TParametrizedFunction<I>::TParametrizedFunction()
{
    m_constants.max_load_factor(1.0f);
    m_functions.max_load_factor(1.0f);
    m_binaryFunctions.max_load_factor(1.0f);
}

template <class I> TParametrizedFunction<I>::~TParametrizedFunction()
{
    // The lists only point into the compiled tree: drop them first, then the tree (which destroys
    // every placeholder).
    m_constants.clear();
    m_functions.clear();
    m_binaryFunctions.clear();
    delete m_function;
}

template <class I> bool TParametrizedFunction<I>::SetConstant(const char* name, double value)
{
    if (name == nullptr)
        return false;
    const auto entry = FindName(m_constants, name);
    if (entry == m_constants.end())
        return false;
    for (ConstantPlaceholder* placeholder : entry->second)
        placeholder->SetValue(value);
    return true;
}

template <class I> bool TParametrizedFunction<I>::SetFunction(const char* name, const IFunction* function)
{
    return SetSharedFunction(m_functions, name, function);
}

template <class I>
bool TParametrizedFunction<I>::SetBinaryFunction(const char* name, const IBinaryFunction* function)
{
    return SetSharedFunction(m_binaryFunctions, name, function);
}

template <class I>
Velto::Containers::IConstValueIterator<const char*>* TParametrizedFunction<I>::GetConstantNames() const
{
    return MakeNameIterator(m_constants);
}

template <class I>
Velto::Containers::IConstValueIterator<const char*>* TParametrizedFunction<I>::GetFunctionNames() const
{
    return MakeNameIterator(m_functions);
}

template <class I>
Velto::Containers::IConstValueIterator<const char*>* TParametrizedFunction<I>::GetBinaryFunctionNames() const
{
    return MakeNameIterator(m_binaryFunctions);
}

template <class I> void TParametrizedFunction<I>::AttachFunction(I* function)
{
    if (function == m_function)
        return;
    delete m_function;
    m_function = function;
}

template <class I>
void TParametrizedFunction<I>::AddConstantPlaceholder(std::string_view name, ConstantPlaceholder* placeholder)
{
    AddPlaceholder(m_constants, name, placeholder);
}

template <class I>
void TParametrizedFunction<I>::AddFunctionPlaceholder(std::string_view name,
                                                      Velto::Math::CFunctionProxy* placeholder)
{
    AddPlaceholder(m_functions, name, placeholder);
}

template <class I>
void TParametrizedFunction<I>::AddBinaryFunctionPlaceholder(std::string_view name,
                                                            Velto::Math::CBinaryFunctionProxy* placeholder)
{
    AddPlaceholder(m_binaryFunctions, name, placeholder);
}

template class TParametrizedFunction<IConstant>;
template class TParametrizedFunction<IFunction>;
template class TParametrizedFunction<IBinaryFunction>;
