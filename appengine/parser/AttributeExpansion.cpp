#include "appengine/parser/AttributeExpansion.h"

#include "appengine/parser/XMLNamedAttributes.h"
#include "core/NamedAttributes.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::AppEngine
{

bool ReplaceReferences(const Containers::IConstNamedAttributes& dictionary, const char* text, std::string& out)
{
    const char* open = text != nullptr ? std::strchr(text, '$') : nullptr;
    if (open == nullptr)
        return false;
    thread_local std::string name;
    const char* copiedUpTo = text;
    bool replaced = false;
    while (open != nullptr)
    {
        const char* close = std::strchr(open + 1, '$');
        if (close == nullptr)
            break;
        name.assign(open + 1, static_cast<std::size_t>(close - open - 1));
        const char* value = dictionary.GetValue(name.c_str());
        if (value == nullptr)
        {
            open = close; // an unknown name stays; its closing '$' opens the next candidate
            continue;
        }
        if (!replaced)
            out.clear();
        out.append(copiedUpTo, static_cast<std::size_t>(open - copiedUpTo));
        out.append(value);
        copiedUpTo = close + 1;
        replaced = true;
        open = std::strchr(close + 1, '$');
    }
    if (replaced)
        out.append(copiedUpTo);
    return replaced;
}

bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, CXMLNamedAttributes& attributes)
{
    // The reader's own sets are rewritten in place, without iterators or string copies.
    thread_local std::string expanded;
    bool changed = false;
    for (int i = 0; i < attributes.GetCount(); ++i)
    {
        if (ReplaceReferences(dictionary, attributes.GetValueAt(i), expanded))
        {
            attributes.SetValueAt(i, expanded.c_str());
            changed = true;
        }
    }
    return changed;
}

bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes)
{
    if (auto* flat = dynamic_cast<CXMLNamedAttributes*>(&attributes))
        return ExpandReferences(dictionary, *flat);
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
