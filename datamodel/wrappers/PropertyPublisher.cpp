/*
 * Builds parameter and string descriptions apart from the wrapper's own and copies them in whole,
 * and forms the names the publishing templates look up in the sink.
 */
#include "datamodel/wrappers/PropertyPublisher.h"

#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"

namespace Velto::DataModel
{

void DescribeParam(Objects::CParamInfo& info, const SPropertyDescription& row, const char* publishedName,
                   double current)
{
    Objects::IParamValueToText* valueToText = nullptr;
    // Value texts win over a format when a row has both; with neither, the pointer stays null.
    if (row.valueTexts != nullptr)
        valueToText = new Objects::CEnumToText(row.valueTexts, row.firstValue);
    else if (row.format != nullptr)
        valueToText = new Objects::CParamValueToText(row.format, false, "{value}");
    const char* name = row.name != nullptr ? row.name : publishedName;
    // The "cc" row fixes 65, so `current` is ignored there; "enabled" fixes nothing, so a setting
    // that is on gets default 1.
    const double defaultValue = row.fixedDefault ? row.defaultValue : current;
    const Objects::CParamInfo prepared(row.type, row.min, row.max, defaultValue, name != nullptr ? name : "", "", "",
                                       valueToText);
    info.Set(prepared);
}

void DescribeString(Objects::CStringInfo& info, const char* name, const char* defaultValue)
{
    // Filled locally so that `info` takes name and default in a single Set.
    Objects::CStringInfo prepared;
    prepared.SetName(name);
    prepared.SetDefaultValue(defaultValue);
    info.Set(prepared);
}

std::string MakePublishedName(const char* id, const char* property)
{
    // The empty result makes PublishParam and PublishString return false before they call `make`.
    if (id == nullptr || *id == '\0')
        return std::string();
    std::string name(id);
    name += '.';
    // "knob" with "focus" gives "knob.focus"; a null property leaves "knob.".
    if (property != nullptr)
        name += property;
    return name;
}

} // namespace Velto::DataModel
