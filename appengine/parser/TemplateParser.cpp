/*
 * Records the elements between BeginTemplate and EndTemplate as a tree and keeps the finished
 * trees by id in a map that can be saved and loaded. BeginTemplate puts a new root on the node
 * stack, StartElement adds a child to the top node and pushes it, and EndElement and EndTemplate
 * pop again, so the calls must be balanced. The map owns the trees while the stack only borrows
 * their nodes. With an empty stack, elements are not recorded.
 */
#include "appengine/parser/TemplateParser.h"

#include "appengine/parser/SerializableNamedPointer.h"
#include "appengine/parser/TemplateNode.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

#include <cstring>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

// ---------------------------------------------------------------------------------------------
// Templates map

CTemplateParser::CTemplatesMap::~CTemplatesMap() = default;

bool CTemplateParser::CTemplatesMap::Insert(const char* id, std::unique_ptr<CTemplateRootNode> root)
{
    return m_templates.Insert(id, std::move(root));
}

IParsedTemplate* CTemplateParser::CTemplatesMap::Find(const char* id) const
{
    return m_templates.Find(id);
}

// Ownership passes to the caller, who must delete the returned template; the map no longer knows
// it.
IParsedTemplate* CTemplateParser::CTemplatesMap::Remove(const char* id)
{
    return m_templates.Remove(id).release();
}

bool CTemplateParser::CTemplatesMap::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("itemsCount", m_templates.GetCount());
    int counter = 0;
    m_templates.ForEach([&](const char* id, CTemplateRootNode& root) {
        // ForEach cannot be stopped from in here, so after a failed write the remaining items are
        // passed over.
        if (!ok)
            return;
        Serialization::TSerializableNamedPointer<CTemplateRootNode> item(id, &root);
        if (stream.WriteObject(("item" + std::to_string(counter)).c_str(), item))
            ++counter;
        else
            ok = false;
    });
    return ok;
}

void CTemplateParser::CTemplatesMap::SetMarkNames(const char* elementName, const char* innerContentName)
{
    m_elementName = elementName;
    m_innerContentName = innerContentName;
}

namespace
{

// The saved form does not tell the inner-content node from other elements. Read back without it,
// a template would replay its inner-content element as an unknown element and put the
// instantiating element's children after its content: the first element named like the mark at
// the template's own level (outside nested templates) is made the content node again.
bool RestoreContentNode(CTemplateNode& parent, const Core::CCharString& elementName, const Core::CCharString& markName)
{
    for (int i = 0; i < parent.GetChildCount(); ++i)
    {
        CTemplateNode* child = parent.GetChild(i);
        if (markName == child->GetName())
        {
            // The copy has to be made first, because ReplaceChild deletes the node it is taken
            // from.
            auto content = std::make_unique<CTemplateContentNode>(child->GetName(), child->GetAttributes());
            parent.ReplaceChild(i, std::move(content));
            return true;
        }
        if (!(elementName == child->GetName()) && RestoreContentNode(*child, elementName, markName))
            return true;
    }
    return false;
}

} // namespace

bool CTemplateParser::CTemplatesMap::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    std::int32_t count = 0;
    if (!stream.ReadInt("itemsCount", count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const std::string key = "item" + std::to_string(i);
        auto root = std::make_unique<CTemplateRootNode>();
        Serialization::TSerializableNamedPointer<CTemplateRootNode> item(key.c_str(), root.get());
        // A failed item ends the read, but the templates inserted before it stay in the map.
        if (!stream.ReadObject(key.c_str(), item))
            return false;
        // Has to run before the tree is moved into the map below. Without a mark name there is
        // nothing to look for.
        if (!m_innerContentName.IsEmpty())
            RestoreContentNode(*root, m_elementName, m_innerContentName);
        m_templates.Insert(item.GetName(), std::move(root)); // an id already held keeps its template
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Recorder

CTemplateParser::CTemplateParser(const char* elementName, const char* innerContentName, Core::IMessageLog* log)
    : m_log(log), m_elementName(elementName), m_innerContentName(innerContentName)
{
    // The map rebuilds content nodes when it is read from a stream, so it needs both names too.
    m_templates.SetMarkNames(elementName, innerContentName);
}

CTemplateParser::~CTemplateParser() = default;

bool CTemplateParser::Matches(const Core::CCharString& reference, const char* name)
{
    // An empty reference matches nothing, so an empty mark name switches its rule off.
    return !reference.IsEmpty() && name != nullptr && reference == name;
}

// False comes back only together with a logged error. Without a log, a missing or repeated id
// gives true although no root was pushed.
bool CTemplateParser::BeginTemplate(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr)
    {
        if (m_log == nullptr)
            return true;
        m_log->Log(Core::kSeverityError, "id attribute missing in template definition.", 0);
        return false;
    }
    if (AddTemplate(id, attributes))
        return true;
    if (m_log == nullptr)
        return true;
    Core::CCharString text("'");
    text.Append(id);
    text.Append("': template already defined.");
    m_log->Log(Core::kSeverityError, text.GetString(), 0);
    return false;
}

bool CTemplateParser::AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes)
{
    auto root = std::make_unique<CTemplateRootNode>(id, attributes);
    // The remaining attributes serve as parameter defaults; the id is the map key and must not
    // become one of them.
    root->GetAttributes().RemoveValue("id");
    // Taken before the move empties root. The stack keeps this borrowed pointer, so the template
    // must stay in the map until EndTemplate.
    CTemplateRootNode* recorded = root.get();
    if (!m_templates.Insert(id, std::move(root)))
        return false;
    m_nodeStack.push_back(recorded);
    return true;
}

void CTemplateParser::StartElement(const char* name, const Containers::IConstNamedAttributes& attributes)
{
    // Counted even when nothing is being recorded, to match the decrement in EndElement, which
    // does not depend on the stack either.
    if (Matches(m_elementName, name))
        ++m_nestingCount;
    if (m_nodeStack.empty())
        return;
    CTemplateNode* parent = m_nodeStack.back();
    std::unique_ptr<CTemplateNode> node;
    // Only a mark at the template's own level counts. Inside a nested template element the count
    // is above 0, and the mark is recorded as an ordinary element.
    if (Matches(m_innerContentName, name) && m_nestingCount == 0)
    {
        // With a log, a second mark draws the warning and becomes an ordinary element; without one
        // it becomes another content node.
        if (!m_innerContentSeen || m_log == nullptr)
        {
            node = std::make_unique<CTemplateContentNode>(name, attributes);
            m_innerContentSeen = true;
        }
        else
        {
            Core::CCharString text(m_innerContentName);
            text.Append(": cannot be used multiple times within a TEMPLATE");
            m_log->Log(Core::kSeverityWarning, text.GetString(), 0);
        }
    }
    if (!node)
        node = std::make_unique<CTemplateNode>(name, attributes);
    CTemplateNode* added = node.get();
    parent->AddChild(std::move(node));
    // Content nodes are pushed too, so that the matching EndElement pops the right entry. Elements
    // recorded below one are not replayed.
    m_nodeStack.push_back(added);
}

void CTemplateParser::EndElement(const char* name)
{
    if (!m_nodeStack.empty())
        m_nodeStack.pop_back();
    if (Matches(m_elementName, name))
        --m_nestingCount;
}

bool CTemplateParser::EndTemplate()
{
    if (!m_nodeStack.empty())
        m_nodeStack.pop_back();
    // Lets the next template have a content point of its own.
    m_innerContentSeen = false;
    return true;
}

void CTemplateParser::Clear()
{
    // The stack points into trees the map owns, so the two must be emptied together.
    m_nodeStack.clear();
    m_templates.Clear();
    m_nestingCount = 0;
    m_innerContentSeen = false;
}

} // namespace Velto::AppEngine
