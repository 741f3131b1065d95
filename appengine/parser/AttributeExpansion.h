#pragma once

// Reference replacement in attribute values: every name written between two '$' that the
// dictionary knows is replaced by its value (the rules of ReplaceDelimitedNames). Values without
// a '$' are not touched, which is most of them.

namespace Velto::Containers
{
class IConstNamedAttributes;
class INamedAttributes;
} // namespace Velto::Containers

namespace Velto::AppEngine
{

// True when at least one value changed.
bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes);

} // namespace Velto::AppEngine
