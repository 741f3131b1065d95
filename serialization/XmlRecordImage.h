#pragma once

// What an XML element of a kept record held, as the document had it: its attributes as their
// texts, in order, and its child nodes (elements, repeated ones too, texts, CDATA sections,
// comments) as deep copies. A kept record read from an XML document is written back from its
// image into an XML document, so that what no reader of ours takes apart comes back as it came;
// the typed entries beside it are what readers (a plug-in found again, a memory snapshot) use.
//
// Threads: immutable once made; shared between copies of a record.

#include "serialization/XmlDataObject.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::Serialization
{

class CMemDataObject;

class CXmlRecordImage
{
public:
    // The image of the element's entries whose key `passes` (every one when null): the attributes
    // and child elements so named, and the texts and comments among them. Null when out of memory.
    static std::shared_ptr<const CXmlRecordImage> Take(const tinyxml2::XMLElement& element,
                                                       const std::function<bool(const std::string&)>& passes);

    // True when `record` holds exactly the keys of the image (an attribute and a child element of
    // one name count as one key): the image then stands for the record.
    bool HoldsKeysOf(const CMemDataObject& record) const;

    // True when the element held nothing that the image took.
    bool IsEmpty() const;

    // Appends the image to the stream's element: the attributes through the stream, the child
    // nodes as copies. True when every attribute was taken and every node copied.
    bool WriteInto(CXmlBaseDataObject& stream) const;

private:
    CXmlRecordImage() = default;

    std::vector<std::pair<std::string, std::string>> m_attributes;
    // The copied child nodes are the children of this document's root element.
    CXmlDocHolder m_nodes;
};

} // namespace Velto::Serialization
