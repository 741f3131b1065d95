/*
 * Turns dotted and bracketed object paths into a tree of nodes, and maps the object at a node to
 * the kind of proxy that represents it. Named and indexed children are kept in separate maps, and
 * paths with a common beginning share its nodes. The kind number GetKind picks from the object's
 * interfaces is then the key to both the script type name and the native proxy size, so the three
 * functions have to agree on it.
 */
#include "scripting/proxies/ASObjectNode.h"

#include "core/DynamicObject.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/wrappers/EventProviderTypeInfo.h"
#include "scripting/proxies/ASCaptureProxies.h"
#include "scripting/proxies/ASCollectionProxy.h"
#include "scripting/proxies/ASEventProviderProxy.h"

#include <cstdlib>
#include <iterator>

namespace Velto::AppEngineAngelScript
{

// Finds or creates the child, so adding a name twice gives the same node. A null object leaves the
// one already stored in place, while the generic path is replaced on every call. The child for
// "default", a reserved word in AngelScript, is filed under "defaultValue", and lookups must use
// that name.
CASObjectNode* CASObjectNode::AddChild(const std::string& givenName, Runtime::IDynamicObject* object,
                                       const std::string& genericPath)
{
    const std::string name = givenName == "default" ? std::string("defaultValue") : givenName;
    if (name.empty())
        return nullptr;
    Children* children = &m_named;
    if (name[0] == '[')
    {
        // The first closing bracket must be the last character: "[3]" passes, while "[3" and
        // "[3]x" are refused.
        if (name.find(']') != name.size() - 1)
            return nullptr;
        children = &m_indexed;
    }
    std::unique_ptr<CASObjectNode>& child = (*children)[name];
    if (!child)
        child = std::make_unique<CASObjectNode>(false, object);
    else if (object != nullptr)
        child->m_object = object;
    child->m_genericPath = genericPath;
    return child.get();
}

// Walks the path one piece at a time, creating what is absent. "a.b[2].c" gives the nodes a, b,
// [2] and c, the last with the generic path "a.b[].c", which is the same for every index of b.
// When a piece is refused, as the empty one in "a..b", the walk stops: nodes made so far stay, and
// the object is stored nowhere.
void CASObjectNode::AddObjectPath(const char* identifier, Runtime::IDynamicObject* object)
{
    if (identifier == nullptr)
        return;
    const std::string text = identifier;
    CASObjectNode* node = this;
    std::string generic;
    std::size_t start = 0;
    while (node != nullptr)
    {
        const std::size_t dot = text.find('.', start);
        const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::size_t bracket = piece.find('[');
        const std::string name = piece.substr(0, bracket);
        if (!generic.empty())
            generic += '.';
        generic += name;
        // Nodes on the way are added with a null object, so adding "a.b" after "a" keeps the
        // object a already has.
        node = node->AddChild(name, nullptr, generic);
        while (node != nullptr && bracket != std::string::npos)
        {
            // Each round takes one bracket group: "b[2][5]" yields "[2]" and then "[5]", each a
            // child of the node before it.
            const std::size_t next = piece.find('[', bracket + 1);
            const std::string index =
                piece.substr(bracket, next == std::string::npos ? std::string::npos : next - bracket);
            generic += "[]";
            node = node->AddChild(index, nullptr, generic);
            bracket = next;
        }
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (node != nullptr && node != this)
        node->m_object = object;
}

CASObjectNode* CASObjectNode::FindNamed(const std::string& name) const
{
    auto found = m_named.find(name);
    return found != m_named.end() ? found->second.get() : nullptr;
}

int CASObjectNode::GetKind() const
{
    using namespace DataModel;
    const Runtime::IDynamicObject* o = m_object;
    if (o == nullptr)
        return CASProxyBase::kKind;
    // For each value type the writable interface is asked for before the read-only one. In the
    // other order, an object that answers to both would get the proxy that cannot assign.
    if (Runtime::QueryInterface<ICaptureParam>(o) != nullptr)
        return CASCaptureParamProxy::kKind;
    if (Runtime::QueryInterface<IConstCaptureParam>(o) != nullptr)
        return CASConstCaptureParamProxy::kKind;
    if (Runtime::QueryInterface<ICaptureString>(o) != nullptr)
        return CASCaptureStringProxy::kKind;
    if (Runtime::QueryInterface<IConstCaptureString>(o) != nullptr)
        return CASConstCaptureStringProxy::kKind;
    if (Runtime::QueryInterface<ICaptureCurve>(o) != nullptr)
        return CASCaptureCurveProxy::kKind;
    if (Runtime::QueryInterface<IConstCaptureCurve>(o) != nullptr)
        return CASConstCaptureCurveProxy::kKind;
    if (Runtime::QueryInterface<ICaptureSurface>(o) != nullptr)
        return CASCaptureSurfaceProxy::kKind;
    if (Runtime::QueryInterface<IConstCaptureSurface>(o) != nullptr)
        return CASConstCaptureSurfaceProxy::kKind;
    if (Runtime::QueryInterface<IConstAction>(o) != nullptr)
        return CASConstActionProxy::kKind;
    if (Runtime::QueryInterface<IConstCollection>(o) != nullptr)
        return CASCollectionProxy::kKind;
    if (Runtime::QueryInterface<Core::IEventProvider>(o) != nullptr)
        return CASEventProviderProxy::kKind;
    // An object with none of these interfaces is treated like a node without an object.
    return CASProxyBase::kKind;
}

bool CASObjectNode::ParseIndex(const std::string& text, long& index)
{
    // The text between the brackets.
    const std::string inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    const char* begin = inner.c_str();
    char* end = nullptr;
    index = std::strtol(begin, &end, 10);
    // Parsing succeeds when at least one digit was read: "[12]" gives 12, "[2x]" gives 2, and "[]"
    // fails with index set to 0. Negative numbers pass, so the range is left to the caller.
    return end != begin;
}

const char* GetKindTypeName(int kind)
{
    // The position in the table is the kind number, from Param at 1 to Event at 11, so entries
    // cannot be reordered without changing the kKind constants.
    static const char* const kNames[] = {"Object",     "Param",   "ConstParam", "String",
                                         "ConstString", "Curve",  "ConstCurve", "Surface",
                                         "ConstSurface", "Action", "Collection", "Event"};
    return kind >= 0 && kind < static_cast<int>(std::size(kNames)) ? kNames[kind] : "Object";
}

int GetKindProxySize(int kind)
{
    // A new kind needs a case here as well as a name above and a test in GetKind; without the case
    // it gets the base proxy's size, too small for a proxy with members of its own.
    switch (kind)
    {
    case CASCaptureParamProxy::kKind:
        return sizeof(CASCaptureParamProxy);
    case CASConstCaptureParamProxy::kKind:
        return sizeof(CASConstCaptureParamProxy);
    case CASCaptureStringProxy::kKind:
        return sizeof(CASCaptureStringProxy);
    case CASConstCaptureStringProxy::kKind:
        return sizeof(CASConstCaptureStringProxy);
    case CASCaptureCurveProxy::kKind:
        return sizeof(CASCaptureCurveProxy);
    case CASConstCaptureCurveProxy::kKind:
        return sizeof(CASConstCaptureCurveProxy);
    case CASCaptureSurfaceProxy::kKind:
        return sizeof(CASCaptureSurfaceProxy);
    case CASConstCaptureSurfaceProxy::kKind:
        return sizeof(CASConstCaptureSurfaceProxy);
    case CASConstActionProxy::kKind:
        return sizeof(CASConstActionProxy);
    case CASCollectionProxy::kKind:
        return sizeof(CASCollectionProxy);
    case CASEventProviderProxy::kKind:
        return sizeof(CASEventProviderProxy);
    default:
        return sizeof(CASProxyBase);
    }
}

} // namespace Velto::AppEngineAngelScript
