/*
 * Copies an element's attributes and child nodes into a document of its own, and later appends
 * them to another element through a stream. Take fills the attribute list and hangs the node
 * copies under one root element; the other methods read just those two, so they do not go back to
 * the source element.
 */
#include "serialization/XmlRecordImage.h"

#include "serialization/MemDataObject.h"
#include "serialization/XmlWideAttributes.h"

#include <new>
#include <unordered_set>

namespace Velto::Serialization
{

std::shared_ptr<const CXmlRecordImage> CXmlRecordImage::Take(const tinyxml2::XMLElement& element,
                                                             const std::function<bool(const std::string&)>& passes)
{
    std::shared_ptr<CXmlRecordImage> image(new (std::nothrow) CXmlRecordImage());
    if (image == nullptr)
        return nullptr;
    ForEachXmlAttribute(element,
                        [&](const char* name, const char* text)
                        {
                            if (passes == nullptr || passes(name))
                                image->m_attributes.emplace_back(name, text);
                        });
    tinyxml2::XMLDocument& document = image->m_nodes.GetDocument();
    tinyxml2::XMLElement* root = document.NewElement("image");
    document.InsertEndChild(root);
    for (const tinyxml2::XMLNode* node = element.FirstChild(); node != nullptr; node = node->NextSibling())
    {
        const tinyxml2::XMLElement* child = node->ToElement();
        // Elements alone are asked about by name; texts, comments and CDATA sections are kept
        // whatever the filter says.
        if (child != nullptr && passes != nullptr && !passes(child->Name()))
            continue;
        // A plain DeepClone would leave behind the attributes an element keeps in its wide set, so
        // elements go through CloneXmlElement.
        tinyxml2::XMLNode* copy = child != nullptr ? CloneXmlElement(*child, document) : node->DeepClone(&document);
        if (copy == nullptr)
            return nullptr;
        root->InsertEndChild(copy);
    }
    return image;
}

bool CXmlRecordImage::HoldsKeysOf(const CMemDataObject& record) const
{
    std::unordered_set<std::string> keys;
    for (const auto& [name, text] : m_attributes)
        keys.insert(name);
    const tinyxml2::XMLElement* root = m_nodes.GetDocument().RootElement();
    for (const tinyxml2::XMLElement* child = root != nullptr ? root->FirstChildElement() : nullptr; child != nullptr;
         child = child->NextSiblingElement())
        keys.insert(child->Name());
    // With equal sizes, finding each image key in the record is enough to show that it has no
    // others: keys a and b against a record of three entries fail here already.
    if (keys.size() != static_cast<std::size_t>(record.GetCount()))
        return false;
    for (const std::string& key : keys)
        if (!record.HasValue(key.c_str()))
            return false;
    return true;
}

bool CXmlRecordImage::IsEmpty() const
{
    const tinyxml2::XMLElement* root = m_nodes.GetDocument().RootElement();
    return m_attributes.empty() && (root == nullptr || root->FirstChild() == nullptr);
}

bool CXmlRecordImage::WriteInto(CXmlBaseDataObject& stream) const
{
    bool written = true;
    // The call stands left of && so that one refused attribute does not stop the ones after it
    // from being written.
    for (const auto& [name, text] : m_attributes)
        written = stream.WriteString(name.c_str(), text.c_str()) && written;
    const tinyxml2::XMLElement* root = m_nodes.GetDocument().RootElement();
    for (const tinyxml2::XMLNode* node = root != nullptr ? root->FirstChild() : nullptr; node != nullptr;
         node = node->NextSibling())
        written = stream.AppendCopy(*node) && written;
    return written;
}

} // namespace Velto::Serialization
