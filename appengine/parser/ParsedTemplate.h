#pragma once

// Recorded markup and its replay. A template is recorded once (TEMPLATE, a REPEAT body, content
// recorded for a collection) and instantiated any number of times: an instance replays the
// recorded elements to an element handler with the parameters of the instance replaced in their
// attribute values. An instance pauses at the inner-content point of its template, so that the
// children of the instantiating element land there, and resumes at that element's end.

#include "core/DataStream.h"

namespace Velto::Containers
{
class IConstNamedAttributes;
}

namespace Velto::AppEngine
{

class IParserElementHandler;

class IParsedTemplateInstance
{
public:
    // Replays up to the next inner-content point or to the end; true when the replay is finished.
    virtual bool Continue() = 0;
    // out receives a new text (freed with delete[]) with the instance's parameters replaced.
    virtual void ExpandText(const char* text, char** out) = 0;
    virtual ~IParsedTemplateInstance() = default;
    // The parameters the instance replaces; null when it cannot tell them.
    virtual const Containers::IConstNamedAttributes* GetParameters() const { return nullptr; }
};

class IParsedTemplate
{
public:
    // A new instance owned by the caller; the attributes override the template's defaults and all
    // become parameters. Nothing is replayed before Continue. The handler must outlive it.
    virtual IParsedTemplateInstance* CreateInstance(const Containers::IConstNamedAttributes& attributes,
                                                    IParserElementHandler* handler) = 0;
    // Instances alive at this moment (the depth of a recursive instantiation).
    virtual int GetInstanceCount() const = 0;
    // Deletes the template: its instances must be gone first.
    virtual ~IParsedTemplate() = default;
};

class IParsedTemplatesMap : public virtual Serialization::ISerializable
{
public:
    ~IParsedTemplatesMap() override = default;
    // The map keeps the template; null when absent.
    virtual IParsedTemplate* Find(const char* id) const = 0;
    // Hands the template to the caller, who deletes it; null when absent.
    virtual IParsedTemplate* Remove(const char* id) = 0;
};

} // namespace Velto::AppEngine
