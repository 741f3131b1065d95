#pragma once

// The recorder of templates: TEMPLATE bodies, REPEAT bodies and content recorded for later
// replay. While a template is recorded every element start and end given to it becomes a node of
// the tree; the map owns the templates from the start of their recording.
//
// Saved form of the map: "itemsCount", then "item0", "item1", ... each a named pointer ("name":
// the id, "value": the root node). Reading adds to the map and keeps a template already held.
// Threads: the thread that runs the reader.

#include "appengine/parser/OwnedKeyMap.h"
#include "appengine/parser/ParsedTemplate.h"
#include "appengine/parser/TemplateNode.h"
#include "core/CharString.h"

#include <vector>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::AppEngine
{

class CTemplateParser
{
public:
    class CTemplatesMap : public IParsedTemplatesMap
    {
    public:
        CTemplatesMap() = default;
        // Names that mark the inner content of the templates read back (see DeSerializeFrom).
        void SetMarkNames(const char* elementName, const char* innerContentName);
        ~CTemplatesMap() override;

        bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
        IParsedTemplate* Find(const char* id) const override;
        IParsedTemplate* Remove(const char* id) override;
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

        CTemplateRootNode* FindRoot(const char* id) const { return m_templates.Find(id); }
        bool Insert(const char* id, std::unique_ptr<CTemplateRootNode> root);
        void Clear() { m_templates.Clear(); }
        int GetCount() const { return m_templates.GetCount(); }

    private:
        TOwnedKeyMap<CTemplateRootNode> m_templates;
        Core::CCharString m_elementName;
        Core::CCharString m_innerContentName;
    };

    // Either name may be null or empty, which then never matches an element.
    CTemplateParser(const char* elementName, const char* innerContentName, Core::IMessageLog* log);
    virtual ~CTemplateParser();
    CTemplateParser(const CTemplateParser&) = delete;
    CTemplateParser& operator=(const CTemplateParser&) = delete;

    // Starts recording from the defining element's attributes ("id" and the defaults). Without a
    // log a refused template answers true (the caller has no one to tell).
    virtual bool BeginTemplate(const Containers::IConstNamedAttributes& attributes);
    virtual bool EndTemplate();
    virtual void StartElement(const char* name, const Containers::IConstNamedAttributes& attributes);
    virtual void EndElement(const char* name);
    virtual bool AddTemplate(const char* id, const Containers::IConstNamedAttributes& attributes);

    void Clear();
    IParsedTemplatesMap& GetTemplates() { return m_templates; }
    CTemplatesMap& GetTemplatesMap() { return m_templates; }

    bool IsRecording() const { return !m_nodeStack.empty(); }
    int GetOpenNodeCount() const { return static_cast<int>(m_nodeStack.size()); }
    int GetNestingCount() const { return m_nestingCount; }

private:
    static bool Matches(const Core::CCharString& reference, const char* name);

    CTemplatesMap m_templates;
    Core::IMessageLog* m_log; // borrowed, may be null
    std::vector<CTemplateNode*> m_nodeStack; // borrowed from the trees
    Core::CCharString m_elementName;
    Core::CCharString m_innerContentName;
    bool m_innerContentSeen = false;
    int m_nestingCount = 0;
};

} // namespace Velto::AppEngine
