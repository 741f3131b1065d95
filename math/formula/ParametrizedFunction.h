#pragma once

// A parametrized formula: a compiled formula whose free names are parameters supplied later. In
// "gain * x + offset" compiled as a curve of x, "gain" and "offset" are constant parameters; in
// "shape(x)" or "mix(x, y)" a call name outside the library is a function parameter of one or two
// variables. Every occurrence of a parameter is a placeholder object inside the compiled tree (a
// constant of the formula's kind, a CFunctionProxy or a CBinaryFunctionProxy); the parametrized
// function keeps, per name, the list of its placeholders, so that one call sets every occurrence.
// The three kinds of parameter are independent: one name can be a constant and a function at once.
//
// Ownership: the parametrized function owns the compiled function (and so every placeholder);
// its lists only point into that tree. A function given to SetFunction or SetBinaryFunction is
// cloned once; all occurrences of the name share that clone, owned by the first occurrence.
//
// Threads: no locks. Setting parameters and evaluating the compiled function touch the same
// placeholders; the owner keeps them on one thread or serialises them.

#include "core/CharString.h"
#include "core/CharStringHash.h"
#include "core/Iterator.h"
#include "math/Constant.h"
#include "math/FunctionInterfaces.h"
#include "math/FunctionProxy.h"

#include <boost/unordered_map.hpp>

#include <string_view>
#include <vector>

namespace Velto::Math
{

template <class I> class TIParametrizedFunction
{
public:
    // The compiled function, owned by this object; null before one is attached.
    virtual I* GetFunction() const = 0;
    // False for a null name or a name that is no constant parameter.
    virtual bool SetConstant(const char* name, double value) = 0;
    // False for a null name, a name that is no function parameter, or a null function. The
    // function is cloned, never taken over.
    virtual bool SetFunction(const char* name, const IFunction* function) = 0;
    virtual bool SetBinaryFunction(const char* name, const IBinaryFunction* function) = 0;
    // New iterators over the parameter names of each kind, in no particular order; the caller
    // deletes them. A name's text stays valid while this object lives.
    virtual Containers::IConstValueIterator<const char*>* GetConstantNames() const = 0;
    virtual Containers::IConstValueIterator<const char*>* GetFunctionNames() const = 0;
    virtual Containers::IConstValueIterator<const char*>* GetBinaryFunctionNames() const = 0;
    virtual ~TIParametrizedFunction() = default;

    // The same operations under the names the skin engine uses for its inputs.
    bool SetParamValue(const char* name, double value) { return SetConstant(name, value); }
    bool SetCurveFunction(const char* name, const IFunction* function) { return SetFunction(name, function); }
    bool SetSurfaceFunction(const char* name, const IBinaryFunction* function)
    {
        return SetBinaryFunction(name, function);
    }
    Containers::IConstValueIterator<const char*>* GetParamNames() const { return GetConstantNames(); }
    Containers::IConstValueIterator<const char*>* GetCurveNames() const { return GetFunctionNames(); }
    Containers::IConstValueIterator<const char*>* GetSurfaceNames() const { return GetBinaryFunctionNames(); }
};

// The placeholder class of a constant parameter in a formula of kind I.
template <class I> struct TConstantPlaceholder;
template <> struct TConstantPlaceholder<IConstant>
{
    using Type = CConstant;
};
template <> struct TConstantPlaceholder<IFunction>
{
    using Type = CConstantFunction;
};
template <> struct TConstantPlaceholder<IBinaryFunction>
{
    using Type = CConstantBinaryFunction;
};

} // namespace Velto::Math

template <class I> class TParametrizedFunction : public virtual Velto::Math::TIParametrizedFunction<I>
{
public:
    using ConstantPlaceholder = typename Velto::Math::TConstantPlaceholder<I>::Type;

    TParametrizedFunction();
    TParametrizedFunction(const TParametrizedFunction&) = delete;
    TParametrizedFunction& operator=(const TParametrizedFunction&) = delete;
    ~TParametrizedFunction() override;

    I* GetFunction() const override { return m_function; }
    bool SetConstant(const char* name, double value) override;
    bool SetFunction(const char* name, const Velto::Math::IFunction* function) override;
    bool SetBinaryFunction(const char* name, const Velto::Math::IBinaryFunction* function) override;
    Velto::Containers::IConstValueIterator<const char*>* GetConstantNames() const override;
    Velto::Containers::IConstValueIterator<const char*>* GetFunctionNames() const override;
    Velto::Containers::IConstValueIterator<const char*>* GetBinaryFunctionNames() const override;

    // Takes the compiled function over and destroys the one held before, if any.
    virtual void AttachFunction(I* function);

    // Used by the builders while they build the tree: appends a placeholder (which belongs to the
    // tree being built) to the name's list, adding the name when it is new.
    void AddConstantPlaceholder(std::string_view name, ConstantPlaceholder* placeholder);
    void AddFunctionPlaceholder(std::string_view name, Velto::Math::CFunctionProxy* placeholder);
    void AddBinaryFunctionPlaceholder(std::string_view name, Velto::Math::CBinaryFunctionProxy* placeholder);

private:
    template <class P>
    using TPlaceholderMap =
        boost::unordered_map<Velto::Core::CCharString, std::vector<P*>, Velto::CoreUtilities::CCharStringHash,
                             Velto::CoreUtilities::CCharStringEquals>;

    TPlaceholderMap<ConstantPlaceholder> m_constants;
    TPlaceholderMap<Velto::Math::CFunctionProxy> m_functions;
    TPlaceholderMap<Velto::Math::CBinaryFunctionProxy> m_binaryFunctions;
    I* m_function = nullptr;
};

extern template class TParametrizedFunction<Velto::Math::IConstant>;
extern template class TParametrizedFunction<Velto::Math::IFunction>;
extern template class TParametrizedFunction<Velto::Math::IBinaryFunction>;
