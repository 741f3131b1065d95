/*
 * Gives curves, surfaces, custom properties and strings the same static functions, so that one
 * typed test can run over all of them although strings are plain pointers and the others are
 * polymorphic objects. A test either keeps the Owner from Make alive and passes Arg, or takes from
 * Adopted an allocation that the receiver has to free. Read turns a value back into its number,
 * which lets a test compare doubles whatever the kind. The two alias templates at the end derive
 * the factory types from a kind.
 */
#pragma once

// The four value kinds of the factories, for typed tests: how to make a value of a given number,
// hand it over, adopt it, read it back and make it a description's default.

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/Constant.h"

#include "NumberProperty.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>

namespace Velto::Tests
{

// The values are constant functions, so the point at which they are read makes no difference.
struct CCurveKind
{
    using T = const Math::IFunction&;
    using IInfo = DataModel::Objects::IConstCurveInfo;
    using CInfo = DataModel::Objects::CCurveInfo;
    using Owner = std::unique_ptr<Math::IFunction>;
    static constexpr bool kComparesByValue = false;

    static Owner Make(double v) { return std::make_unique<Math::CConstantFunction>(v); }
    // The reference points into owner, which must not be empty and must outlive each use of the
    // result.
    static T Arg(const Owner& owner) { return *owner; }
    // Nothing here keeps the pointer: whoever receives the reference must take its address and
    // delete the object.
    static T Adopted(double v) { return *new Math::CConstantFunction(v); }
    static double Read(T value) { return value.GetValue(0.0); }
    // The copy is dereferenced unchecked, so a caller that may have got null must test for it
    // first.
    static double ReadCopy(const Math::IFunction* copy) { return copy->GetValue(0.0); }
    static void FreeCopy(Math::IFunction* copy) { delete copy; }
    // The constant is a temporary that ends with this statement, so the description has to clone
    // it.
    static void SetDefault(CInfo& info, double v) { info.SetDefaultFunction(Math::CConstantFunction(v)); }
};

struct CSurfaceKind
{
    using T = const Math::IBinaryFunction&;
    using IInfo = DataModel::Objects::IConstSurfaceInfo;
    using CInfo = DataModel::Objects::CSurfaceInfo;
    using Owner = std::unique_ptr<Math::IBinaryFunction>;
    static constexpr bool kComparesByValue = false;

    static Owner Make(double v) { return std::make_unique<Math::CConstantBinaryFunction>(v); }
    static T Arg(const Owner& owner) { return *owner; }
    static T Adopted(double v) { return *new Math::CConstantBinaryFunction(v); }
    static double Read(T value) { return value.GetValue(0.0, 0.0); }
    static double ReadCopy(const Math::IBinaryFunction* copy) { return copy->GetValue(0.0, 0.0); }
    static void FreeCopy(Math::IBinaryFunction* copy) { delete copy; }
    static void SetDefault(CInfo& info, double v)
    {
        info.SetDefaultFunction(Math::CConstantBinaryFunction(v));
    }
};

struct CPropertyKind
{
    using T = const DataModel::Objects::IDynamicPropertyValue&;
    using IInfo = DataModel::Objects::IConstCustomPropertyInfo;
    using CInfo = DataModel::Objects::CCustomPropertyInfo;
    using Owner = std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>;
    static constexpr bool kComparesByValue = true;

    static Owner Make(double v) { return std::make_unique<CNumberProperty>(v); }
    static T Arg(const Owner& owner) { return *owner; }
    static T Adopted(double v) { return *new CNumberProperty(v); }
    static double Read(T value)
    {
        // The static cast is valid only because the type id is asked for first; nothing else
        // checks the type of the object behind the pointer.
        const auto* number =
            static_cast<const CNumberProperty*>(value.GetInterface(CNumberProperty::kTypeId));
        // A value of another type reads as -1, so tests should not use -1 as a real number.
        return number != nullptr ? number->value : -1.0;
    }
    static double ReadCopy(const DataModel::Objects::IDynamicPropertyValue* copy) { return Read(*copy); }
    static void FreeCopy(DataModel::Objects::IDynamicPropertyValue* copy) { delete copy; }
    static void SetDefault(CInfo& info, double v) { info.SetDefaultValue(CNumberProperty(v)); }
};

// Texts travel as bare pointers. The one from Arg is valid only while its std::string lives
// unmodified; the one from Adopted belongs to the receiver.
struct CStringKind
{
    using T = const char*;
    using IInfo = DataModel::Objects::IConstStringInfo;
    using CInfo = DataModel::Objects::CStringInfo;
    using Owner = std::string;
    static constexpr bool kComparesByValue = true;

    static Owner Make(double v)
    {
        // The shortest text that reads back as the same double, such as "0.5" for 0.5, takes at
        // most 24 characters. One byte is held back because to_chars writes no terminator.
        char text[32];
        *std::to_chars(text, text + sizeof(text) - 1, v).ptr = '\0';
        return text;
    }
    static T Arg(const Owner& owner) { return owner.c_str(); }
    static T Adopted(double v)
    {
        const Owner text = Make(v);
        // The extra byte holds the terminator, which memcpy copies along. The array form of new
        // matches the delete[] in FreeCopy.
        char* copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
    static double Read(T value)
    {
        double v = -1.0;
        // On text that does not start with a number from_chars leaves v alone, so the result stays
        // -1. The value must not be null, because strlen reads it.
        std::from_chars(value, value + std::strlen(value), v);
        return v;
    }
    static double ReadCopy(const char* copy) { return Read(copy); }
    static void FreeCopy(char* copy) { delete[] copy; }
    // The string from Make lives until the end of the full expression, so the pointer is valid
    // throughout the call.
    static void SetDefault(CInfo& info, double v) { info.SetDefaultValue(Make(v).c_str()); }
};

template <class Kind>
using TInputFactory = Audio::Plugin::TMTRefCountCaptureObjectFactory<typename Kind::T, typename Kind::IInfo,
                                                                     typename Kind::CInfo>;
template <class Kind>
using TInputList = Audio::Plugin::TMTRefCountCaptureObjectFactories<typename Kind::T, typename Kind::IInfo,
                                                                    typename Kind::CInfo>;

} // namespace Velto::Tests
