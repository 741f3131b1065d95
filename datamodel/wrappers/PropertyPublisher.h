#pragma once

// Publishing properties of skin objects (widgets, windows, cells, drawers, 3D objects) and of the
// plug-in's settings as model parameters and strings, from tables. A table row says how the
// published object is described (type, range, value texts, default); the publisher builds the name
// "<id>.<property>", asks the sink whether the skin refers to it, and only then makes the wrapper,
// describes it and hands it to the sink:
//
//     const SPropertyDescription kFocus{"focus", nullptr, kParamTypeBoolean, 0, 1};
//     PublishParam(sink, id, kFocus,
//                  [&] { return new CObjectBoolWrapper(&widget, &IObject::HasFocus, &IObject::SetFocus,
//                                                      nullptr, nullptr, &widget.GetFocusChangedEvent()); });
//
// The sink is what the skin's element handler registers with (its skin model and the filter of
// names the skin refers to); the plug-in's settings pages and dialogs hold their wrappers
// themselves and use the description part only.
//
// Threads: the thread of the model being built (the GUI thread).

#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace Velto::DataModel
{

// How one published parameter is described.
struct SPropertyDescription
{
    // Appended to the element's id and "." to make the published name.
    const char* property;
    // The description's name; null names it after the published name.
    const char* name;
    std::int32_t type = Objects::kParamTypeReal;
    double min = 0.0;
    double max = 0.0;
    // ";"-separated texts of the values from `firstValue` on, or null.
    const char* valueTexts = nullptr;
    std::int32_t firstValue = 0;
    // A printf format shown in "{value}", or null for the description's own formatting.
    const char* format = nullptr;
    // The default is the property's value when the wrapper is made, unless a fixed one is given.
    bool fixedDefault = false;
    double defaultValue = 0.0;
    // Writes are kept within [min, max] (NaN gives the default) before they reach the owner: for
    // owners that index tables or count with the value.
    bool clampWrites = false;
};

// Fills `info` as the row says; `current` is the property's value now, the default unless the row
// fixes one. The description is prepared apart and copied in once, so listeners hear one change.
void DescribeParam(Objects::CParamInfo& info, const SPropertyDescription& row, const char* publishedName,
                   double current);
void DescribeString(Objects::CStringInfo& info, const char* name, const char* defaultValue);

// "<id>.<property>"; empty when there is no id.
std::string MakePublishedName(const char* id, const char* property);

// Where published wrappers go. Each Add takes the wrapper over, also when it refuses it (a name
// already taken): the sink deletes it then.
class IPropertySink
{
public:
    using Param = TICaptureObjectWrapper<double, Objects::IConstParamInfo>;
    using ConstParam = TIConstCaptureObjectWrapper<double, Objects::IConstParamInfo>;
    using String = TICaptureObjectWrapper<const char*, Objects::IConstStringInfo>;
    using ConstString = TIConstCaptureObjectWrapper<const char*, Objects::IConstStringInfo>;

    // Whether the skin refers to the name; nothing is made for a name it does not refer to.
    virtual bool IsExposed(const char* name) const = 0;
    virtual bool AddParam(const char* name, Param* wrapper) = 0;
    virtual bool AddConstParam(const char* name, ConstParam* wrapper) = 0;
    virtual bool AddString(const char* name, String* wrapper) = 0;
    virtual bool AddConstString(const char* name, ConstString* wrapper) = 0;
    virtual ~IPropertySink() = default;
};

// Makes, describes and registers one parameter wrapper. `make` returns a new wrapper (a writable or
// a read-only parameter wrapper); it runs only for an exposed name. True when the sink took it.
template <class Make> bool PublishParam(IPropertySink& sink, const char* id, const SPropertyDescription& row, Make&& make)
{
    const std::string name = MakePublishedName(id, row.property);
    if (name.empty() || !sink.IsExposed(name.c_str()))
        return false;
    auto* wrapper = make();
    if (wrapper == nullptr)
        return false;
    DescribeParam(wrapper->GetDescription(), row, name.c_str(), wrapper->GetValue());
    using Wrapper = std::remove_pointer_t<decltype(wrapper)>;
    if constexpr (std::is_base_of_v<IPropertySink::Param, Wrapper>)
    {
        // Enumerations clamp by themselves; the row can ask it of other whole numbers.
        if (row.clampWrites)
            wrapper->SetClampToRange(true);
        return sink.AddParam(name.c_str(), wrapper);
    }
    else
        return sink.AddConstParam(name.c_str(), wrapper);
}

// The same for a string wrapper, described under the published name with the given default (the
// property's text when the wrapper is made, when `defaultIsCurrent`; else empty).
template <class Make>
bool PublishString(IPropertySink& sink, const char* id, const char* property, bool defaultIsCurrent, Make&& make)
{
    const std::string name = MakePublishedName(id, property);
    if (name.empty() || !sink.IsExposed(name.c_str()))
        return false;
    auto* wrapper = make();
    if (wrapper == nullptr)
        return false;
    // Copied before the description changes: the value may be the description's own text.
    const std::string current = defaultIsCurrent && wrapper->GetValue() != nullptr ? wrapper->GetValue() : "";
    DescribeString(wrapper->GetDescription(), name.c_str(), current.c_str());
    using Wrapper = std::remove_pointer_t<decltype(wrapper)>;
    if constexpr (std::is_base_of_v<IPropertySink::String, Wrapper>)
        return sink.AddString(name.c_str(), wrapper);
    else
        return sink.AddConstString(name.c_str(), wrapper);
}

} // namespace Velto::DataModel
