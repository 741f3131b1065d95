#pragma once

// Reference replacement in attribute values: every name written between two '$' that the
// dictionary knows is replaced by its value (the rules of ReplaceDelimitedNames). Values without
// a '$' are not touched, which is most of them.

#include <string>

namespace Velto::Containers
{
class IConstNamedAttributes;
class INamedAttributes;
} // namespace Velto::Containers

namespace Velto::AppEngine
{

// The same for one text: true, with the result in out, when at least one name was replaced.
bool ReplaceReferences(const Containers::IConstNamedAttributes& dictionary, const char* text, std::string& out);

class CXMLNamedAttributes;

// True when at least one value changed.
bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes);
bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, CXMLNamedAttributes& attributes);

} // namespace Velto::AppEngine
