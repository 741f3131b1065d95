#pragma once

// Reference replacement in attribute values: every name written between two '$' that the
// dictionary knows is replaced by its value (the rules of ReplaceDelimitedNames). Values without
// a '$' are not touched, which is most of them.
//
// What a replacement writes is charged to the document's budget: a value made of two references
// to a long value doubles at every level, and a chain of such variables would otherwise grow
// without bound.

#include <cstddef>
#include <string>

namespace Velto::Containers
{
class IConstNamedAttributes;
class INamedAttributes;
} // namespace Velto::Containers

namespace Velto::AppEngine
{

class CBudgetAccount;
class CXMLNamedAttributes;

enum class EReplaced
{
    kNone,     // no reference known to the dictionary: out is untouched
    kReplaced, // out holds the text with its references replaced
    kTooLong,  // the result would be longer than the limit: out holds part of it
};

EReplaced ReplaceReferences(const Containers::IConstNamedAttributes& dictionary, const char* text, std::string& out,
                            std::size_t limit);

// Replaces the references of every value. False when the account refused the text the values grew
// to; the values are then left partly expanded. A null account charges nothing.
bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, Containers::INamedAttributes& attributes,
                      CBudgetAccount* account);
bool ExpandReferences(const Containers::IConstNamedAttributes& dictionary, CXMLNamedAttributes& attributes,
                      CBudgetAccount* account);

} // namespace Velto::AppEngine
