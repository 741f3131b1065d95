/*
 * Keeps one proxy block per collection element and answers script indexing with the first proxy of
 * the chosen block. The two listeners joined in the constructor drive it: the announcement of a
 * new count runs the begin command and drops surplus blocks, and the completed change runs the end
 * command. Blocks for added elements come from calls to SetElementCount and must be bound before
 * Index will hand them out.
 */
#include "scripting/proxies/ASCollectionProxy.h"

#include "datamodel/Collection.h"

#include <string>

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;

CASCollectionProxy::CASCollectionProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                       DataModel::IConstCollection* collection, int elementSize,
                                       Core::ICommand* changeBegin, Core::ICommand* changeEnd)
    : CASProxyBase(block, source, kKind), m_collection(collection), m_elementSize(elementSize),
      m_changeBegin(changeBegin), m_changeEnd(changeEnd)
{
    if (m_collection != nullptr)
    {
        m_collection->GetCountChangingEvent().AddListener(m_countChanging);
        m_collection->GetCountChangedEvent().AddListener(m_countChanged);
    }
}

CASCollectionProxy::~CASCollectionProxy()
{
    // Detaching comes first, so no count event can reach the proxy while its blocks go. After
    // Disconnect both calls find nothing left to do.
    Detach();
    SetElementCount(0);
}

void CASCollectionProxy::Detach()
{
    if (m_collection == nullptr)
        return;
    m_collection->GetCountChangingEvent().DetachListener(&m_countChanging);
    m_collection->GetCountChangedEvent().DetachListener(&m_countChanged);
    m_collection = nullptr;
}

void CASCollectionProxy::Disconnect()
{
    Detach();
    SetElementCount(0);
    CASProxyBase::Disconnect();
}

void CASCollectionProxy::SetElementCount(int n)
{
    // The count is clamped, not refused: -1 becomes 0 and 70000 becomes 65536.
    if (n < 0)
        n = 0;
    if (n > kMaxElements)
        n = kMaxElements;
    while (static_cast<int>(m_elements.size()) > n)
    {
        // The block leaves the vector before it is disconnected, so nothing DisconnectAll sets off
        // can reach it by index. Release gives up only the vector's reference.
        CASProxyBlock* element = m_elements.back();
        m_elements.pop_back();
        element->DisconnectAll();
        element->Release();
    }
    while (static_cast<int>(m_elements.size()) < n)
        m_elements.push_back(new CASProxyBlock(m_elementSize));
}

void CASCollectionProxy::OnCountChanging(int count)
{
    if (m_changeBegin != nullptr)
        m_changeBegin->Execute();
    // Only shrinking is handled here: going from 5 to 3 drops blocks 4 and 3, while going from 3
    // to 5 changes nothing yet.
    if (count < GetElementCount())
        SetElementCount(count);
}

void CASCollectionProxy::OnCountChanged()
{
    if (m_changeEnd != nullptr)
        m_changeEnd->Execute();
}

CASProxyBase* CASCollectionProxy::Index(unsigned index)
{
    asIScriptContext* context = asGetActiveContext();
    if (!CheckAlive(m_collection != nullptr))
        return nullptr;
    // The index is unsigned, so a script's -1 arrives as a huge value and is refused here too.
    if (index >= m_elements.size())
    {
        if (context != nullptr)
            context->SetException("Index out of bounds");
        return nullptr;
    }
    CASProxyBlock* element = m_elements[index];
    // A block inside the range may still be unbound, as SetElementCount creates it, and front() on
    // an empty list would be undefined.
    if (!element->IsBound() || element->GetProxies().empty())
    {
        if (context != nullptr)
            context->SetException("Uninitialized element at Index");
        return nullptr;
    }
    return element->GetProxies().front();
}

bool CASCollectionProxy::RegisterScriptType(asIScriptEngine* engine, const char* name, const char* elementType)
{
    if (engine == nullptr || name == nullptr)
        return false;
    CASTypeRegistration r(engine, name);
    // For the element type "Param" this declares "Param& opIndex(uint)" and its const twin;
    // without an element type the class gets no index operator.
    if (elementType != nullptr && elementType[0] != '\0')
    {
        const std::string element = elementType;
        r.Method((element + "& opIndex(uint)").c_str(), asMETHOD(CASCollectionProxy, Index));
        r.Method(("const " + element + "& opIndex(uint)const").c_str(), asMETHOD(CASCollectionProxy, Index));
    }
    return true;
}

} // namespace Velto::AppEngineAngelScript
