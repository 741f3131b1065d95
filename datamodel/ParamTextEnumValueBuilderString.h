#pragma once

// A writable string object whose value is an item list ('Low;Mid;High'): writing the list makes
// the bound parameter description show and accept those words (skins expose it as "Enum Values").
// The enumeration's first value follows the description's min, rounded to an integer. An empty
// list reinstalls the fallback converter, when there is one.
//
// While bound, the builder's converters are installed in the description as borrowed objects.
// Disconnect (also run by the destructor) leaves an owned copy of the converter in use in their
// place, so the description never points at a converter that died with the builder. The
// description must outlive the builder, or Disconnect must run before the description goes.
//
// Threads: one thread at a time, the description's.

#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureString.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"

namespace Velto::DataModel::Objects
{

class CParamTextEnumValueBuilderString : public CCaptureString,
                                         public virtual TICaptureObjectWrapper<const char*, IConstStringInfo>
{
public:
    // The fallback converter is owned; it is installed in the description (borrowed) at once.
    explicit CParamTextEnumValueBuilderString(IParamInfo* description, IParamValueToText* fallback = nullptr);
    ~CParamTextEnumValueBuilderString() override;

    void SetCaseSensitive(bool caseSensitive) { m_enumeration.SetCaseSensitive(caseSensitive); }
    const CEnumToText& GetEnumeration() const { return m_enumeration; }

    // Stops following the description; the builder keeps its value.
    void Disconnect() override;

    void StoreValue(const char* text) override;

private:
    void OnDescriptionChanged();

    CEnumToText m_enumeration;
    IParamValueToText* m_fallback; // owned, may be null
    IParamInfo* m_description;     // borrowed, null once disconnected
    Core::TCommand<CParamTextEnumValueBuilderString> m_listener{
        this, &CParamTextEnumValueBuilderString::OnDescriptionChanged};
};

} // namespace Velto::DataModel::Objects
