/*
 * Gives scripts counted access to model objects and charges what they store there to their memory
 * budget. A block allocates one piece of memory, proxies are constructed inside it and add
 * themselves to its list, and one shared count decides when all of them go. Charges follow the
 * budget of the script running at that moment, found through the current memory scope. The
 * registration helpers declare a proxy class to AngelScript inside the "Vt" namespace, with the
 * reference behaviours forwarded to the block.
 */
#include "scripting/proxies/ASProxy.h"

#include "scripting/budgets/ScriptMemory.h"
#include "scripting/containers/ScriptStringType.h"

#include <algorithm>
#include <cstring>

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;
using AngelScriptEngine::CScriptMemoryBudget;
using AngelScriptEngine::CScriptMemoryScope;

bool RefuseForMemory()
{
    // Without an active context there is no script to stop, and the caller only gets the false
    // answer.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(AngelScriptEngine::kMemoryBudgetException);
    return false;
}

bool FitsInBudget(std::size_t bytes)
{
    const CScriptMemoryBudget* budget = CScriptMemoryScope::Current();
    if (budget == nullptr)
        return true;
    const std::size_t limit = budget->GetLimit();
    const std::size_t used = budget->GetUsed();
    // Testing bytes against the limit first keeps the unsigned subtraction from wrapping. With
    // limit 100 and used 70, 30 bytes fit (70 <= 70) and 31 do not (70 > 69).
    return bytes <= limit && used <= limit - bytes;
}

void CASModelCharge::Clear()
{
    if (m_budget == nullptr)
        return;
    m_budget->Give(m_bytes);
    m_budget->UncountUnits(m_units);
    // The reference goes last, since the budget must still exist while bytes and units are handed
    // back.
    m_budget->Release();
    m_budget = nullptr;
    m_bytes = 0;
    m_units = 0;
}

bool CASModelCharge::Replace(std::size_t bytes, std::size_t units)
{
    CScriptMemoryBudget* budget = CScriptMemoryScope::Current();
    // Units already held here are replaced, not added, so they leave the live count before the
    // test: 10 live, 4 held and 6 wanted tests 12. The min keeps the unsigned difference from
    // wrapping.
    const std::size_t heldUnits = budget == m_budget ? m_units : 0;
    if (budget != nullptr &&
        !budget->MayHoldUnits(budget->GetLiveUnits() - std::min(heldUnits, budget->GetLiveUnits()) + units))
        return RefuseForMemory();
    if (budget != m_budget)
    {
        // Another skin's script (or none): what was held goes back where it was charged.
        if (budget != nullptr && !budget->TryCharge(bytes))
            return RefuseForMemory();
        // Only after the new budget has accepted the bytes, so a refusal leaves the old charge
        // whole. Clear also zeroes the fields, which is why they are set afterwards.
        Clear();
        if (budget != nullptr)
        {
            budget->AddRef();
            budget->CountUnits(units);
            m_budget = budget;
            m_bytes = bytes;
            m_units = units;
        }
        return true;
    }
    if (budget == nullptr)
        return true;
    // Within one budget only the difference moves: going from 100 to 150 bytes charges 50, going
    // from 100 to 60 gives 40 back.
    if (bytes > m_bytes)
    {
        if (!budget->TryCharge(bytes - m_bytes))
            return RefuseForMemory();
    }
    else
    {
        budget->Give(m_bytes - bytes);
    }
    m_bytes = bytes;
    budget->UncountUnits(m_units);
    budget->CountUnits(units);
    m_units = units;
    return true;
}

CASProxyBlock::CASProxyBlock(int size) : m_size(size > 0 ? size : 0)
{
    if (m_size > 0)
    {
        // Rounds up to whole slots so that the start is aligned for ordinary types; with 16-byte
        // slots, 20 bytes take (20 + 15) / 16 = 2.
        const std::size_t slots = (static_cast<std::size_t>(m_size) + sizeof(std::max_align_t) - 1) /
                                  sizeof(std::max_align_t);
        m_memory = std::make_unique<std::max_align_t[]>(slots);
    }
}

CASProxyBlock::~CASProxyBlock()
{
    // All proxies are disconnected before the first is destroyed, so none is gone while another
    // still disconnects. The destructors are called by hand because the proxies were placed in
    // m_memory, which is freed after this body.
    DisconnectAll();
    for (CASProxyBase* proxy : m_proxies)
        proxy->~CASProxyBase();
}

void CASProxyBlock::Release()
{
    if (--m_refs == 0)
        delete this;
}

void CASProxyBlock::DisconnectAll()
{
    // By index: a disconnecting collection may release element blocks, never this list.
    for (std::size_t i = 0; i < m_proxies.size(); ++i)
        m_proxies[i]->Disconnect();
}

void* CASProxyBlock::GetAt(int offset) const
{
    if (!m_memory || offset < 0 || offset > m_size)
        return nullptr;
    return reinterpret_cast<char*>(m_memory.get()) + offset;
}

CASProxyBase::CASProxyBase(CASProxyBlock& block, Runtime::IDynamicObject* source, int kind)
    : m_kind(kind), m_block(&block), m_source(source)
{
    block.Add(this);
}

bool CASProxyBase::CheckAlive(bool alive)
{
    // The exception does not unwind the C++ call, so the calling method must still return a result
    // of its own.
    if (!alive)
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Dead object access");
    return alive;
}

bool CASProxyBase::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    // The constructor does the whole registration; leaving the scope restores the engine's
    // namespace.
    CASTypeRegistration registration(engine, name != nullptr ? name : "Object");
    return true;
}

CASNamespaceScope::CASNamespaceScope(asIScriptEngine& engine) : m_engine(engine)
{
    const char* previous = engine.GetDefaultNamespace();
    // Copied before the namespace changes, as the returned pointer belongs to the engine.
    m_previous = previous != nullptr ? previous : "";
    engine.SetDefaultNamespace("Vt");
}

CASNamespaceScope::~CASNamespaceScope()
{
    m_engine.SetDefaultNamespace(m_previous.c_str());
}

CASTypeRegistration::CASTypeRegistration(asIScriptEngine* engine, const char* name)
    : m_engine(engine), m_name(name), m_namespace(*engine)
{
    engine->RegisterObjectType(name, 0, asOBJ_REF);
    engine->RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()", asMETHOD(CASProxyBase, AddRef),
                                    asCALL_THISCALL);
    engine->RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()", asMETHOD(CASProxyBase, Release),
                                    asCALL_THISCALL);
    // "Object" needs no cast to itself. For other names it must already be registered, because the
    // cast's declaration refers to it.
    if (std::strcmp(name, "Object") != 0)
        CastTo("Object");
}

void CASTypeRegistration::Method(const char* declaration, const asSFuncPtr& function)
{
    m_engine->RegisterObjectMethod(m_name, declaration, function, asCALL_THISCALL);
}

void CASTypeRegistration::GenericMethod(const char* declaration, asGENFUNC_t function)
{
    m_engine->RegisterObjectMethod(m_name, declaration, asFUNCTION(function), asCALL_GENERIC);
}

void CASTypeRegistration::CastTo(const char* target)
{
    const std::string declaration = std::string(target) + "@ opImplCast()";
    Method(declaration.c_str(), asMETHOD(CASProxyBase, Cast));
}

} // namespace Velto::AppEngineAngelScript
