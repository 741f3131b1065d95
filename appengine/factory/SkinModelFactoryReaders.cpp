// The attribute readers the element handlers share: descriptions, value formats, link ends and
// the settings of objects published as parameters of the model.

#include "appengine/factory/CapturedValueAdapters.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AttributeReaders.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamTextEnumValueBuilderString.h"
#include "datamodel/ParamValueToText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetDoubleAttribute;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

namespace
{

// Builds the attribute name for an element that describes more than one thing: prefix "x_" and
// name "max" give "x_max". A null prefix gives the bare name, but the name itself must not be
// null.
std::string Prefixed(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + name;
}

// Flags, width and precision of one floating conversion, as written between '%' and 'f'.
bool IsValueFormatBody(const char* text)
{
    // The text must be used up from left to right: "+08.3" passes as flags "+0", width 8 and
    // precision 3. "5." fails because a point needs a digit after it, and ".1f" fails because the
    // letter is left over.
    const char* p = text;
    // The test for the end of the text must come first, since strchr also finds the terminating
    // zero and the loop would run past the end.
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
        ++p;
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold.
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.')
    {
        ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    return *p == '\0';
}

// Fills in the description of an adapter that publishes a setting. A null list of texts or a null
// unit leaves that part of the description untouched.
void Describe(CParamInfo& description, const std::string& name, double min, double max, double value,
              std::int32_t type, const char* texts, const char* unit)
{
    description.SetName(name.c_str());
    description.SetType(type);
    description.SetMin(min);
    description.SetMax(max);
    description.SetDefault(value);
    if (texts != nullptr)
        description.SetValueToText(new CEnumToText(texts, 0), true);
    if (unit != nullptr)
        description.SetUnit(unit);
}

} // namespace

// Reads the type, range, default and texts of a parameter. Attributes that are absent keep what
// the description already holds, so the caller may fill in defaults beforehand. Only a failure to
// add the enumeration string makes it return false.
bool CSkinModelFactory::ReadParamInfo(DataModel::Objects::IParamInfo& description,
                                      const IConstNamedAttributes& attributes, const char* prefix)
{
    description.SetType(ReadParamType(attributes, Prefixed(prefix, "type").c_str()));
    // The boolean range is set before min and max are read, so it serves as their fallback and
    // written limits still replace it.
    if (description.GetType() == DataModel::Objects::kParamTypeBoolean)
    {
        description.SetMin(0.0);
        description.SetMax(1.0);
    }
    const std::string maxName = Prefixed(prefix, "max");
    // Remembered because a range that does not fit the enumeration list is worth a warning only if
    // the element gave a maximum itself.
    const bool maxGiven = attributes.GetValue(maxName.c_str()) != nullptr;
    description.SetMax(GetDoubleAttribute(attributes, maxName.c_str(), description.GetMax()));
    description.SetMin(GetDoubleAttribute(attributes, Prefixed(prefix, "min").c_str(), description.GetMin()));
    description.SetDefault(
        GetDoubleAttribute(attributes, Prefixed(prefix, "default").c_str(), description.GetDefault()));
    description.SetUnit(attributes.GetValue(Prefixed(prefix, "unit").c_str()));
    ReadObjectInfo(description, attributes, prefix);

    auto* converter = new DataModel::Objects::CParamValueToText("%.1f", false, "{value}");
    // The format attributes and "case_sensitive" are read without the prefix, so they are shared
    // by all the descriptions of one element.
    ReadValueFormat(*converter, attributes);
    auto* builder = new DataModel::Objects::CParamTextEnumValueBuilderString(&description, converter);
    builder->SetCaseSensitive(AttributeEquals(attributes, "case_sensitive", "true"));

    const std::string enumName = Prefixed(prefix, "enum_values");
    const char* list = attributes.GetValue(enumName.c_str());
    if (AttributeEquals(attributes, Prefixed(prefix, "type").c_str(), "enumeration") && list != nullptr)
    {
        // Counts the separators, which is one less than the number of values and so equals the
        // width of the range. "low;mid;high" has 2, so with a minimum of 0 the values run from 0
        // to 2. A written maximum of 3 would give a warning and be replaced by 2.
        const auto count = static_cast<double>(std::count(list, list + std::strlen(list), ';'));
        if (maxGiven && description.GetMax() - description.GetMin() != count)
            Log(Core::kSeverityWarning,
                "the number of values in the enumeration list is different from specified min/max range");
        description.SetMax(description.GetMin() + count);
        builder->GetStringInfo().SetDefaultValue(list);
        builder->SetValue(list);
    }
    builder->GetStringInfo().SetName("Enum Values");

    const char* id = attributes.GetValue("id");
    // The builder goes to the model on both paths. If something refers to the list, it becomes a
    // string parameter, such as "wave.enum_values" for id "wave"; otherwise it is added without a
    // name, just to be owned.
    if (IsIdReferenced(id, prefix, "enum_values"))
        return m_model->AddWrappedString((std::string(id) + "." + enumName).c_str(), builder, m_referencedIds,
                                         Core::kOwned);
    m_model->AddDisconnectable(builder, Core::kOwned);
    return true;
}

bool CSkinModelFactory::ReadObjectInfo(DataModel::IObjectInfo& description,
                                       const IConstNamedAttributes& attributes, const char* prefix)
{
    description.SetName(attributes.GetValue(Prefixed(prefix, "name").c_str()));
    description.SetComment(attributes.GetValue(Prefixed(prefix, "comment").c_str()));
    return true;
}

// Applies the formatting attributes to a converter. It returns true even for a bad format, which
// only causes a warning.
bool CSkinModelFactory::ReadValueFormat(DataModel::Objects::CParamValueToText& converter,
                                        const IConstNamedAttributes& attributes)
{
    // The attribute holds just the middle of the conversion: ".2" becomes "%.2f". The converter is
    // asked only after the text has passed the check, and it may still refuse, which leads to the
    // same warning.
    if (const char* value = attributes.GetValue("value_format"))
    {
        // Only flags, width and precision reach the formatter: a skin cannot smuggle in another
        // conversion or a second argument.
        if (!IsValueFormatBody(value) || !converter.SetValueFormat((std::string("%") + value + "f").c_str()))
            Log(Core::kSeverityWarning, std::string(m_parser->GetCurrentElementName()) + ", '" + value +
                                            "' : Invalid value format. Using default.");
    }
    if (const char* content = attributes.GetValue("content"))
        converter.SetContent(content);
    // These settings are written even when their attributes are absent, so whatever the converter
    // held before is overwritten: the flags become false and the number of significant digits -1.
    converter.SetValueSuffix(AttributeEquals(attributes, "value_suffix", "true"));
    converter.SetDropTrailingZeros(AttributeEquals(attributes, "drop_trailing_zeros", "true"));
    converter.SetSignificantDigits(GetIntAttribute(attributes, "significant_digits", -1));
    converter.SetAddSpaceAfterValue(AttributeEquals(attributes, "add_space_after_value", "true"));
    return true;
}

// Prepares the model before its content is built: it disables the model, hands out refresh times
// to the objects already in it, sets its name and replaces the "alive" parameter if needed.
bool CSkinModelFactory::ReadRootAttributes(const IConstNamedAttributes& attributes, bool dynamic)
{
    m_dynamicBuild = dynamic;
    // This must come before any link is made, because links are to be created while the model is
    // disabled.
    m_model->SetEnabled(false);
    const std::int32_t global = GetIntAttribute(attributes, "refresh_time_ms", -1);
    // Names and objects come from two separate iterators that are advanced together, so the loop
    // relies on both using the same order. It stops as soon as either one ends.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_model->GetObjects().GetNames());
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(
        m_model->GetObjects().GetObjects());
    for (names->GoToFirst(), objects->GoToFirst(); !names->IsEnd() && !objects->IsEnd();
         names->GoToNext(), objects->GoToNext())
    {
        // Objects that do not offer the refresh time interface are skipped.
        auto* refresh = static_cast<Core::IRefreshTime*>(
            objects->GetValue().GetInterface(Runtime::TTypeInfo<Core::IRefreshTime>::TypeId));
        if (refresh == nullptr)
            continue;
        // A time written for one object wins over the general one. With refresh_time_ms="100" and
        // meter_refresh_time="20", the object "meter" gets 20 and the others get 100. An object
        // with neither keeps its own time, as -1 stands for absent.
        const std::int32_t own =
            GetIntAttribute(attributes, (std::string(names->GetValue()) + "_refresh_time").c_str(), -1);
        if (own != -1)
            refresh->SetRefreshTime(own);
        else if (global != -1)
            refresh->SetRefreshTime(global);
    }
    m_model->SetName(attributes.GetValue("id"));
    // Only a model without an outer model gets this parameter, and only if something refers to it.
    if (IsReferenced("alive") && m_outerModel == nullptr)
    {
        // The object that holds the name so far has to go first, so that the adapter can be added
        // under the same name.
        m_model->RemoveObject("alive");
        // The adapter reads and switches the enabled state of the model itself. The model is
        // disabled at this point, yet the described default is 1, "alive".
        auto* alive = new DataModel::TParamAdapter<Core::IEnable, bool, Core::IConstEnable>(
            m_model, &Core::IConstEnable::IsEnabled, &Core::IEnable::SetEnabled, nullptr, nullptr,
            &m_model->GetEventProvider());
        Describe(alive->GetDescription(), "alive", 0, 1, 1, DataModel::Objects::kParamTypeBoolean,
                 "asleep;alive", nullptr);
        m_model->AddWrappedParam("alive", alive, m_referencedIds, Core::kOwned);
    }
    return true;
}

bool CSkinModelFactory::OnModelStart(const IConstNamedAttributes& a)
{
    ReadRootAttributes(a, false);
    return true;
}

// Applies the "enabled" attribute and, if something refers to it, publishes the setting as a
// parameter. The object is enabled unless the attribute is exactly "false". An unreferenced
// setting is a normal case and returns true.
bool CSkinModelFactory::ExposeEnabledParam(Core::IEnable& object, const IConstNamedAttributes& attributes,
                                           const char* prefix)
{
    object.SetEnabled(!AttributeEquals(attributes, Prefixed(prefix, "enabled").c_str(), "false"));
    const char* id = attributes.GetValue("id");
    if (!IsIdReferenced(id, prefix, "enabled"))
        return true;
    // The prefix belongs to the setting, not to the id: id "knob" with prefix "x_" gives
    // "knob.x_enabled".
    const std::string name = std::string(id) + "." + Prefixed(prefix, "enabled");
    // The adapter points at the object without owning it, so the object has to live as long as the
    // parameter does.
    auto* adapter = new DataModel::TParamAdapter<Core::IEnable, bool, Core::IConstEnable>(
        &object, &Core::IConstEnable::IsEnabled, &Core::IEnable::SetEnabled, nullptr, nullptr,
        &object.GetEventProvider());
    // The default is read back from the object, so it shows the state just set from the attribute.
    Describe(adapter->GetDescription(), name, 0, 1, object.IsEnabled() ? 1 : 0,
             DataModel::Objects::kParamTypeBoolean, "disabled;enabled", nullptr);
    return m_model->AddWrappedParam(name.c_str(), adapter, m_referencedIds, Core::kOwned);
}

// Follows the same steps as ExposeEnabledParam, but the default is the other way round: the
// setting stays off unless the attribute is exactly "true".
bool CSkinModelFactory::ExposeReverseParam(DataModel::IReverse& object,
                                           const IConstNamedAttributes& attributes, const char* prefix)
{
    object.SetReverse(AttributeEquals(attributes, Prefixed(prefix, "reverse").c_str(), "true"));
    const char* id = attributes.GetValue("id");
    if (!IsIdReferenced(id, prefix, "reverse"))
        return true;
    const std::string name = std::string(id) + "." + Prefixed(prefix, "reverse");
    auto* adapter = new DataModel::CReverseAdapter(&object, &DataModel::IReverse::IsReverse,
                                                   &DataModel::IReverse::SetReverse, nullptr, nullptr,
                                                   &object.GetReverseChangedEvent());
    Describe(adapter->GetDescription(), name, 0, 1, object.IsReverse() ? 1 : 0,
             DataModel::Objects::kParamTypeBoolean, "normal;reverse", nullptr);
    return m_model->AddWrappedParam(name.c_str(), adapter, m_referencedIds, Core::kOwned);
}

// Applies a refresh time and publishes it on request. The attribute name given by the caller
// serves both for reading the value and as the last part of the parameter name.
bool CSkinModelFactory::ExposeRefreshTimeParam(Core::IRefreshTime& object,
                                               const IConstNamedAttributes& attributes,
                                               const char* attributeName)
{
    const char* attribute = attributeName != nullptr ? attributeName : "refresh_time_ms";
    const std::int32_t previous = object.GetRefreshTime();
    // With no attribute, the current time is written back, so the object keeps its value.
    object.SetRefreshTime(GetIntAttribute(attributes, attribute, previous));
    const char* id = attributes.GetValue("id");
    if (!IsIdReferenced(id, nullptr, attribute))
        return true;
    const std::string name = std::string(id) + "." + attribute;
    // Unlike the enabled and reverse adapters, this one is given no change event. Its parameter is
    // described as 0 to 1000000 ms.
    auto* adapter = new DataModel::CRefreshTimeAdapter(&object, &Core::IRefreshTime::GetRefreshTime,
                                                       &Core::IRefreshTime::SetRefreshTime);
    Describe(adapter->GetDescription(), name, 0, 1000000, previous, DataModel::Objects::kParamTypeInteger,
             nullptr, "ms");
    return m_model->AddWrappedParam(name.c_str(), adapter, m_referencedIds, Core::kOwned);
}

namespace
{

// Reads the two ids that a link or a connection needs. An empty attribute counts as missing. Both
// outputs are written before the check, so after a failure they hold whatever was found.
bool ReadEnds(Core::IMessageLog* log, const char* element, const IConstNamedAttributes& attributes,
              const char* firstName, const char* secondName, const char* what, Core::CCharString& first,
              Core::CCharString& second)
{
    const char* a = attributes.GetValue(firstName);
    const char* b = attributes.GetValue(secondName);
    first = a != nullptr ? a : "";
    second = b != nullptr ? b : "";
    if (!first.IsEmpty() && !second.IsEmpty())
        return true;
    if (log != nullptr)
    {
        // Names a single attribute even if both are missing, and then it is the second: a link
        // without "from" and "to" is reported as missing "to".
        const std::string text =
            std::string(element) + what + (second.IsEmpty() ? secondName : firstName) + " attribute.";
        log->Log(Core::kSeverityError, text.c_str(), 0);
    }
    return false;
}

} // namespace

bool CSkinModelFactory::ReadLinkEnds(const IConstNamedAttributes& attributes, Core::CCharString& from,
                                     Core::CCharString& to)
{
    return ReadEnds(m_log, m_parser->GetCurrentElementName(), attributes, "from", "to",
                    ": invalid link, missing ", from, to);
}

// A connection names its ends "id1" and "id2" instead of "from" and "to"; the checks are those of
// ReadLinkEnds.
bool CSkinModelFactory::ReadConnectionEnds(const IConstNamedAttributes& attributes, Core::CCharString& first,
                                           Core::CCharString& second)
{
    return ReadEnds(m_log, m_parser->GetCurrentElementName(), attributes, "id1", "id2",
                    ": invalid connection, missing ", first, second);
}

} // namespace Velto::AppEngine
