/*
 * Saves and loads recorded element trees and replays them into a handler as start and end calls. A
 * replay runs depth first until it meets a content node; then each instance on the way down keeps
 * its unfinished child as pending, which forms a chain from the root instance to the stopping
 * point. Continue on the root instance resumes that chain from the inside outwards. The root
 * instance also holds the parameters that are passed down to expand references in the attributes.
 */
#include "appengine/parser/TemplateNode.h"

#include "appengine/parser/AttributeExpansion.h"
#include "appengine/parser/ParserElementHandler.h"
#include "appengine/parser/SerializableNamedPointer.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "core/NamedAttributesSerializer.h"

#include <string>

namespace Velto::AppEngine
{

namespace
{

// Saved trees are read recursively; a deeper tree than any document could record is refused.
constexpr int kMaxReadDepth = 512;
constexpr std::int32_t kMaxReadChildren = 1 << 20;
// Counts nested node reads on this thread. The recursion passes through the stream's ReadObject,
// which takes no depth argument, so the count is kept here.
thread_local int t_readDepth = 0;

struct CReadDepth
{
    CReadDepth() { ++t_readDepth; }
    ~CReadDepth() { --t_readDepth; }
    CReadDepth(const CReadDepth&) = delete;
    CReadDepth& operator=(const CReadDepth&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

CTemplateNode::CTemplateNode(const char* name, const Containers::IConstNamedAttributes& attributes)
    : m_name(name), m_attributes(attributes)
{
}

CTemplateNode::~CTemplateNode() = default;

CParsedTemplateNodeInstance* CTemplateNode::CreateNodeInstance(const Containers::IConstNamedAttributes& parameters,
                                                               IParserElementHandler* handler)
{
    auto* instance = new CParsedTemplateNodeInstance(handler, this);
    if (instance->Advance(parameters))
    {
        delete instance;
        return nullptr;
    }
    return instance;
}

bool CTemplateNode::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    const bool nameWritten = stream.WriteString("name", m_name.GetString());
    const bool attributesWritten = stream.WriteObject("attributes", Serialization::CNamedAttributesSerializer(m_attributes));
    const bool countWritten = stream.WriteInt("childrenCount", GetChildCount());
    for (int i = 0; i < GetChildCount(); ++i)
        stream.WriteObject(("child" + std::to_string(i)).c_str(), *m_children[static_cast<std::size_t>(i)]);
    return nameWritten && attributesWritten && countWritten;
}

bool CTemplateNode::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    CReadDepth depth;
    // The counter already includes this node, so 512 nested nodes are read and the 513th is
    // refused.
    if (t_readDepth > kMaxReadDepth)
        return false;
    char* name = nullptr;
    const bool nameRead = stream.ReadString("name", name);
    if (nameRead)
        m_name.Adopt(name);
    Serialization::CSerializableNamedAttributes attributes(m_attributes);
    const bool attributesRead = stream.ReadObject("attributes", attributes);
    std::int32_t count = 0;
    const bool countRead = stream.ReadInt("childrenCount", count);
    bool ok = nameRead && attributesRead && countRead;
    // Children are read only when the node's own three values arrived; a count of zero or less
    // leaves a node without children.
    if (ok && count > 0)
    {
        // A failed child is skipped and the next one read; an announced count beyond any recorded
        // element list is refused rather than walked.
        if (count > kMaxReadChildren)
            return false;
        for (int i = 0; i < count; ++i)
        {
            auto child = std::make_unique<CTemplateNode>();
            if (stream.ReadObject(("child" + std::to_string(i)).c_str(), *child))
                m_children.push_back(std::move(child));
            else
                ok = false;
        }
    }
    return ok;
}

// Handing back an instance without advancing it is what suspends the replay: the parent sees a
// pending child and stops. The next Advance on that instance reports completion, and the replay
// goes on behind it.
CParsedTemplateNodeInstance* CTemplateContentNode::CreateNodeInstance(const Containers::IConstNamedAttributes&,
                                                                      IParserElementHandler* handler)
{
    return new CParsedTemplateContentNodeInstance(handler, this);
}

// Sends nothing yet; the first Continue starts the replay. The root's own name is not sent as an
// element, because Continue goes directly to the children.
IParsedTemplateInstance* CTemplateRootNode::CreateInstance(const Containers::IConstNamedAttributes& attributes,
                                                           IParserElementHandler* handler)
{
    return new CParsedTemplateRootNodeInstance(handler, this, attributes);
}

// ---------------------------------------------------------------------------------------------
// Instances

CParsedTemplateNodeInstance::~CParsedTemplateNodeInstance()
{
    delete m_pending;
}

void CParsedTemplateNodeInstance::ResumePending(const Containers::IConstNamedAttributes& parameters)
{
    if (m_pending != nullptr && m_pending->Advance(parameters))
    {
        delete m_pending;
        m_pending = nullptr;
    }
}

bool CParsedTemplateNodeInstance::ReplayChildren(const Containers::IConstNamedAttributes& parameters)
{
    while (m_pending == nullptr && m_nextChild < m_node->GetChildCount())
    {
        // The index moves on before the child runs, so a resumed replay starts with the sibling
        // after the suspended one.
        CTemplateNode* child = m_node->GetChild(m_nextChild++);
        m_pending = child->CreateNodeInstance(parameters, m_handler);
    }
    return m_pending == nullptr;
}

// For children A, content point, B the first call sends the start and A, then returns false with
// m_nextChild at 2. The second call drops the finished content instance, sends B and the end, and
// returns true.
bool CParsedTemplateNodeInstance::Advance(const Containers::IConstNamedAttributes& parameters)
{
    if (m_pending != nullptr)
        ResumePending(parameters);
    else if (!m_started)
    {
        m_started = true;
        // Sets reused per replay nesting level, as the reader reuses its own.
        thread_local std::vector<std::unique_ptr<CXMLNamedAttributes>> sets;
        // StartElement may begin another replay on this thread while this set is still in use, so
        // the level is raised around that call and the inner replay takes the next set. Holding
        // the sets by pointer keeps this one in place when the vector grows.
        thread_local std::size_t level = 0;
        if (level == sets.size())
            sets.push_back(std::make_unique<CXMLNamedAttributes>());
        CXMLNamedAttributes& attributes = *sets[level];
        attributes.Clear();
        const CXMLNamedAttributes& recorded = m_node->GetAttributes();
        // Expansion works on a copy, since the recorded values must keep their references for
        // later replays with other parameters.
        for (int i = 0; i < recorded.GetCount(); ++i)
            attributes.AppendUnique(recorded.GetNameAt(i), recorded.GetValueAt(i));
        // A refused expansion still reaches the reader, which refuses the element.
        ExpandReferences(parameters, attributes, m_handler->GetBudgetAccount());
        ++level;
        m_handler->StartElement(m_node->GetName(), attributes);
        --level;
    }
    if (!ReplayChildren(parameters))
        return false;
    m_handler->EndElement(m_node->GetName());
    return true;
}

// The parameters begin as the root's defaults, and the passed attributes are laid over them: a
// default w="10" and a passed w="20" leave 20.
CParsedTemplateRootNodeInstance::CParsedTemplateRootNodeInstance(IParserElementHandler* handler, CTemplateRootNode* root,
                                                                 const Containers::IConstNamedAttributes& attributes)
    : CParsedTemplateNodeInstance(handler, root), m_root(root), m_parameters(root->GetAttributes())
{
    if (const auto* flat = dynamic_cast<const CXMLNamedAttributes*>(&attributes))
    {
        for (int i = 0; i < flat->GetCount(); ++i)
            m_parameters.SetValue(flat->GetNameAt(i), flat->GetValueAt(i));
    }
    else
        Serialization::CopyNamedAttributes(attributes, m_parameters);
    ++m_root->m_instanceCount;
}

CParsedTemplateRootNodeInstance::~CParsedTemplateRootNodeInstance()
{
    --m_root->m_instanceCount;
}

// False means the replay stands at a content point, where the caller can send the inner content
// before calling again. True means all children are done; a further call sends nothing.
bool CParsedTemplateRootNodeInstance::Continue()
{
    ResumePending(m_parameters);
    return ReplayChildren(m_parameters);
}

void CParsedTemplateRootNodeInstance::ExpandText(const char* text, char** out)
{
    if (out == nullptr)
        return;
    // The names are replaced in a copy, so the given text stays as it was; the caller owns the
    // duplicate.
    Core::CCharString copy(text);
    Containers::ReplaceDelimitedNames(m_parameters, copy, '$');
    *out = copy.Duplicate();
}

} // namespace Velto::AppEngine
