#pragma once

// The attribute set the reader fills for each element from the XML library, which hands out
// UTF-16 texts: they are stored as UTF-8, whatever the document's own encoding was.

#include "core/NamedAttributes.h"

#include <string>

namespace Velto::AppEngine
{

// The XML library's character type (UTF-16 code units).
using XMLChar = char16_t;

// Appends the UTF-8 form of a NUL-terminated UTF-16 text to out (after clearing it). An unpaired
// surrogate becomes U+FFFD. Null gives "".
void TranscodeToUtf8(const XMLChar* text, std::string& out);

class CXMLNamedAttributes : public Containers::CNamedAttributes
{
public:
    using Containers::CNamedAttributes::SetValue;

    // An existing name keeps its place and takes the new value.
    void SetValue(const XMLChar* name, const XMLChar* value);

private:
    std::string m_name; // conversion buffers, reused from one pair to the next
    std::string m_value;
};

} // namespace Velto::AppEngine
