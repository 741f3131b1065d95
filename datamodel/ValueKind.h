#pragma once

// What the value holders and factories need to know about the value kinds they carry across
// threads. T is the form in which operations take a value:
//   custom property  const IDynamicPropertyValue&    copy: Clone, freed with delete
//   surface          const Math::IBinaryFunction&    copy: Clone, freed with delete
//   curve            const Math::IFunction&          copy: Clone, freed with delete
//   string           const char*                     copy: array new (null stays null), delete[]
// A copy handed to a caller is a new object (or array) that the caller frees.
//
// Threads: everything here is stateless; the shared empty values are immutable and may be read
// from any thread.

#include "core/VectorInterfaces.h"
#include "datamodel/DynamicPropertyValue.h"
#include "math/FunctionInterfaces.h"

#include <cstring>
#include <type_traits>

namespace Velto::DataModel
{

// Process-wide empty values, answered where a holder holds no object: a flat curve and a flat
// surface at 0, and the empty property value. Made on first use, never deleted.
const Math::IFunction& GetEmptyFunction();
const Math::IBinaryFunction& GetEmptyBinaryFunction();
const Objects::IDynamicPropertyValue& GetEmptyPropertyValue();

template <class T> struct TValueKind;

// Object kinds: U is IDynamicPropertyValue, IBinaryFunction or IFunction.
template <class U> struct TValueKind<const U&>
{
    using Value = const U&;
    using Object = U;
    // What a holder keeps: a pointer to a constant object.
    using Held = const U*;
    // A copy handed to a caller.
    using Copy = U*;
    // The filter's own objects as the owner hands them to an output list.
    using ConstVector = Containers::IConstVector<U>;

    static constexpr bool kIsString = false;

    static U* MakeCopy(const U& value) { return value.Clone(); }
    static U* MakeCopy(const U* value) { return value != nullptr ? value->Clone() : nullptr; }
    static void Free(const U* held) { delete held; }
    static const U* AddressOf(const U& value) { return &value; }
    static const U* GetAt(const ConstVector& values, int index) { return &values.GetAt(index); }

    static const U& GetEmpty()
    {
        if constexpr (std::is_same_v<U, Math::IFunction>)
            return GetEmptyFunction();
        else if constexpr (std::is_same_v<U, Math::IBinaryFunction>)
            return GetEmptyBinaryFunction();
        else
            return GetEmptyPropertyValue();
    }

    // The equality of stores into shared items: property values compare by IsEqual, functions by
    // identity (comparing two functions would cost more than storing one).
    static bool IsSame(const U& held, const U& value)
    {
        if constexpr (std::is_same_v<U, Objects::IDynamicPropertyValue>)
            return &held == &value || held.IsEqual(value);
        else
            return &held == &value;
    }
};

template <> struct TValueKind<const char*>
{
    using Value = const char*;
    using Object = char;
    using Held = const char*;
    using Copy = char*;
    using ConstVector = Containers::IConstValueVector<const char*>;

    static constexpr bool kIsString = true;

    // A new array with the text; null gives null.
    static char* MakeCopy(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const std::size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        return copy;
    }
    static void Free(const char* held) { delete[] held; }
    static const char* AddressOf(const char* text) { return text; }
    static const char* GetAt(const ConstVector& values, int index) { return values.GetValue(index); }

    // Two texts differ when the pointers differ and either is null or the bytes differ.
    static bool Differ(const char* a, const char* b)
    {
        if (a == b)
            return false;
        return a == nullptr || b == nullptr || std::strcmp(a, b) != 0;
    }

    static bool IsSame(const char* held, const char* value)
    {
        return held == value || (held != nullptr && value != nullptr && std::strcmp(held, value) == 0);
    }
};

// Copies a description into a factory's own one, default function included (a surface
// description's assignment keeps its own default function).
template <class CInfo, class IInfo> void CopyDescription(CInfo& target, const IInfo& source)
{
    target = source;
    if constexpr (requires { target.SetDefaultFunction(source.GetDefaultFunction()); })
        target.SetDefaultFunction(source.GetDefaultFunction());
}

} // namespace Velto::DataModel
