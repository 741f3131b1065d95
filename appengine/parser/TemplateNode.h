#pragma once

// The recorded tree of a template and the replay state of its nodes.
//
// Saved form of a node: "name", "attributes" (child: the attribute set), "childrenCount", then
// "child0", "child1", ... The form does not tell an inner-content node from another: read back,
// it is an ordinary element named as it was recorded.

#include "appengine/parser/ParsedTemplate.h"
#include "core/CharString.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "core/NamedAttributes.h"

#include <memory>
#include <vector>

namespace Velto::AppEngine
{

class CParsedTemplateNodeInstance;

class CTemplateNode : public virtual Serialization::ISerializable
{
public:
    CTemplateNode() = default;
    CTemplateNode(const char* name, const Containers::IConstNamedAttributes& attributes);
    ~CTemplateNode() override;

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Replays the node with the parameters; null when the subtree was replayed completely, else
    // the suspended replay (owned by the caller).
    virtual CParsedTemplateNodeInstance* CreateNodeInstance(const Containers::IConstNamedAttributes& parameters,
                                                            IParserElementHandler* handler);
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const char* GetName() const { return m_name.GetString(); }
    const CXMLNamedAttributes& GetAttributes() const { return m_attributes; }
    CXMLNamedAttributes& GetAttributes() { return m_attributes; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CTemplateNode* GetChild(int index) const { return m_children[static_cast<std::size_t>(index)].get(); }
    void AddChild(std::unique_ptr<CTemplateNode> child) { m_children.push_back(std::move(child)); }
    // The replaced child is deleted; the new one keeps none of its children.
    void ReplaceChild(int index, std::unique_ptr<CTemplateNode> child) { m_children[static_cast<std::size_t>(index)] = std::move(child); }
    virtual bool IsContentNode() const { return false; }

protected:
    Core::CCharString m_name;
    CXMLNamedAttributes m_attributes; // in recorded order; copied for every replay
    std::vector<std::unique_ptr<CTemplateNode>> m_children;
};

// The inner-content point: its replay stops the whole chain of instances above it.
class CTemplateContentNode : public CTemplateNode
{
public:
    using CTemplateNode::CTemplateNode;
    ~CTemplateContentNode() override = default;

    CParsedTemplateNodeInstance* CreateNodeInstance(const Containers::IConstNamedAttributes& parameters,
                                                    IParserElementHandler* handler) override;
    bool IsContentNode() const override { return true; }
};

// The top of a template: its name is the id, its attributes the parameters' defaults, its
// children the recorded content.
class CTemplateRootNode : public CTemplateNode, public IParsedTemplate
{
public:
    using CTemplateNode::CTemplateNode;
    ~CTemplateRootNode() override = default;

    IParsedTemplateInstance* CreateInstance(const Containers::IConstNamedAttributes& attributes,
                                            IParserElementHandler* handler) override;
    int GetInstanceCount() const override { return m_instanceCount; }

private:
    friend class CParsedTemplateRootNodeInstance;
    int m_instanceCount = 0;
};

class CParsedTemplateNodeInstance
{
public:
    CParsedTemplateNodeInstance(IParserElementHandler* handler, CTemplateNode* node) : m_handler(handler), m_node(node) {}
    virtual ~CParsedTemplateNodeInstance();
    CParsedTemplateNodeInstance(const CParsedTemplateNodeInstance&) = delete;
    CParsedTemplateNodeInstance& operator=(const CParsedTemplateNodeInstance&) = delete;

    // Replays on until a child suspends (false) or the node's end was emitted (true).
    virtual bool Advance(const Containers::IConstNamedAttributes& parameters);

protected:
    // Creates children's instances until one suspends; true when none is pending.
    bool ReplayChildren(const Containers::IConstNamedAttributes& parameters);
    void ResumePending(const Containers::IConstNamedAttributes& parameters);

    IParserElementHandler* m_handler; // borrowed
    CTemplateNode* m_node;            // borrowed
    int m_nextChild = 0;
    CParsedTemplateNodeInstance* m_pending = nullptr; // owned
    bool m_started = false;
};

class CParsedTemplateContentNodeInstance : public CParsedTemplateNodeInstance
{
public:
    using CParsedTemplateNodeInstance::CParsedTemplateNodeInstance;
    bool Advance(const Containers::IConstNamedAttributes&) override { return true; }
};

class CParsedTemplateRootNodeInstance : public CParsedTemplateNodeInstance, public IParsedTemplateInstance
{
public:
    CParsedTemplateRootNodeInstance(IParserElementHandler* handler, CTemplateRootNode* root,
                                    const Containers::IConstNamedAttributes& attributes);
    ~CParsedTemplateRootNodeInstance() override;

    bool Continue() override;
    void ExpandText(const char* text, char** out) override;
    const Containers::IConstNamedAttributes* GetParameters() const override { return &m_parameters; }

private:
    CTemplateRootNode* m_root; // borrowed
    CXMLNamedAttributes m_parameters; // a few names, searched for every reference of the replay
};

} // namespace Velto::AppEngine
