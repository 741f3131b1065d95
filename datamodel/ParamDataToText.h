#pragma once

// Shows a value together with the fields of a parameter description, for labels such as
// "0.0 dB (-60.0 to 6.0)". The content template takes, besides "{value}": "{unit}", "{min}",
// "{max}", "{default}" (formatted as the value is), "{comment}", "{name}" and "{text_value}"
// (the text that the description's own converter gives). Other placeholders are copied unchanged.
//
// Threads: as CParamValueToText: the const operations on several threads at once, a setter while
// nobody else uses the converter.

#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"

namespace Velto::DataModel::Objects
{

class CParamDataToText : public CParamValueToText
{
public:
    CParamDataToText(const char* valueFormat = "%.2f", bool valueSuffix = false,
                     const char* content = "{value}");
    // Copies the converter settings only: the source description of the copy is a default one
    // until its owner calls SetParamInfo.
    CParamDataToText(const CParamDataToText& other);

    // Copies the description (its converter and mapper are cloned), then notifies the change event.
    void SetParamInfo(const IConstParamInfo& info);
    const CParamInfo& GetParamInfo() const { return m_info; }

    // First the description's own converter; when it reads nothing, the number by the
    // description's type.
    bool TextToValue(const char* text, double& value) const override;
    IParamValueToText* Clone() const override;

protected:
    bool AppendPlaceholder(const char* name, int length, double x, std::string& out) const override;

private:
    CParamInfo m_info;
};

} // namespace Velto::DataModel::Objects
