#pragma once

// Reading a document's text into the XML library's tree, keeping what the library alone would
// refuse or lose. A document is anyone's (a preset from another machine, a state a host kept, a
// paste), and what we do not read of it goes back as it came (kept records), so the text is read
// as XML reads it rather than as the library does:
// - a declared encoding other than UTF-8 (or a UTF-16 byte order mark) is turned into UTF-8, and the
//   declaration says so; an encoding nobody here knows, or bytes that are not of it, refuse the
//   document;
// - processing instructions are kept where they stand (the library takes any "<?" for a declaration
//   and refuses one that is not at the start);
// - text made only of white space is kept where no printer of ours could have written it: as an
//   element's whole content ("<sp> </sp>"), after text in the same element or one around it (from
//   there on the library's printer indents nothing), on a line with markup (a printer's indentation
//   starts each line: "<b>x</b> <i>y</i>", "<w> <b/></w>"), and wherever xml:space="preserve"
//   holds; elsewhere it is the indentation a printer writes between elements, and goes as the
//   library drops it;
// - elements nested deeper than the library reads (kMaxElementDepth) are left out with what they
//   hold, and the places are told, so that the rest of the document is read instead of none;
// - elements with more than CXmlWideAttributes::kNativeAttributes attributes keep the rest in their
//   sets (XmlWideAttributes.h), read in linear time.
//
// Threads: as the document: one thread at a time.

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velto::Serialization
{

// The deepest an element may be nested (the root is at 1): the library refuses a document with one
// deeper.
inline constexpr int kMaxElementDepth = 98;

struct SXmlReading
{
    // Why the document was refused before the library read it ("" when it was not).
    std::string problem;
    // Each element whose children nested too deep were left out, by the names of the elements from
    // the root down to it (the first three and the element's own, as "<Preset><inputCustomProperties>
    // <obj0>...<d95>"), once.
    std::vector<std::string> depthCuts;
};

// What to tell the user of a place where elements nested too deep were left out.
std::string DescribeDepthCut(const std::string& place);

// Parses `text` into the document, which must have a CXmlWideAttributeStore for the wide sets
// (without one every attribute stays in its element). False (and an empty document) when the text
// is not a document, an element repeats an attribute, the attribute checks the library would make
// exceed `maxChecks`, or its encoding cannot be read (`reading.problem` then says why).
bool ReadXmlDocument(tinyxml2::XMLDocument& document, const char* text, std::size_t length,
                     std::uint64_t maxChecks, SXmlReading& reading);

} // namespace Velto::Serialization
