#pragma once

// The proxy of a skin collection: one proxy block per element, laid out like the element the
// collection's class was declared from. The collection announces a new count before its items
// change: the proxies of the elements that go are disconnected at once, and the engine refreshes
// the elements that come once the collection has changed.

#include "core/Command.h"
#include "scripting/proxies/ASProxy.h"

#include <vector>

namespace Velto::DataModel
{
class IConstCollection;
}

namespace Velto::AppEngineAngelScript
{

class CASCollectionProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 10;
    // Elements a script object tree gives one collection at most; higher indices are not bound.
    static constexpr int kMaxElements = 1 << 16;

    // The commands (not owned) bracket every count change; they belong to the script engine.
    CASCollectionProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, DataModel::IConstCollection* collection,
                       int elementSize, Core::ICommand* changeBegin, Core::ICommand* changeEnd);
    ~CASCollectionProxy() override;

    void Disconnect() override;

    // Drops the elements from n on (disconnected, released) and adds unbound blocks up to n.
    void SetElementCount(int n);
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    CASProxyBlock* GetElement(int index) const { return m_elements[static_cast<std::size_t>(index)]; }
    int GetElementSize() const { return m_elementSize; }
    DataModel::IConstCollection* GetCollection() const { return m_collection; }

    // Script indexing: the proxy at offset 0 of the element's block.
    CASProxyBase* Index(unsigned index);

    // A composite class of collections whose index operator answers `elementType`.
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name, const char* elementType);

private:
    void OnCountChanging(int count);
    void OnCountChanged();
    void Detach();

    DataModel::IConstCollection* m_collection; // not owned; null once disconnected
    int m_elementSize;
    std::vector<CASProxyBlock*> m_elements; // one reference on each
    Core::ICommand* m_changeBegin;
    Core::ICommand* m_changeEnd;
    Core::TArgCommand<CASCollectionProxy, int> m_countChanging{this, &CASCollectionProxy::OnCountChanging};
    Core::TCommand<CASCollectionProxy> m_countChanged{this, &CASCollectionProxy::OnCountChanged};
};

} // namespace Velto::AppEngineAngelScript
