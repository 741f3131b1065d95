#include "appengine/parser/AttributeExpansion.h"

#include "core/NamedAttributes.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Velto::AppEngine
{

bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.GetValues());
    if (!names || !values)
        return false;
    // Collected first: storing a value while walking would change the set under its iterators.
    std::vector<std::pair<Core::CCharString, Core::CCharString>> changed;
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd() && !values->IsEnd(); names->GoToNext(), values->GoToNext())
    {
        const char* value = values->GetValue();
        if (std::strchr(value, '$') == nullptr)
            continue;
        Core::CCharString text(value);
        if (Containers::ReplaceDelimitedNames(dictionary, text, '$'))
            changed.emplace_back(names->GetValue(), std::move(text));
    }
    for (const auto& [name, text] : changed)
        attributes.SetValue(name.GetString(), text.GetString());
    return !changed.empty();
}

} // namespace Velto::AppEngine
