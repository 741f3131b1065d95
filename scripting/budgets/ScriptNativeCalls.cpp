#include "scripting/budgets/ScriptNativeCalls.h"

#include "scripting/budgets/ScriptMemory.h"

#include <unordered_set>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

namespace
{

thread_local int t_nesting = 0;
thread_local int t_releaseDepth = 0;
thread_local CValueWatch* t_watches = nullptr;

struct SPendingRelease
{
    asIScriptEngine* engine;
    void* object;
    asITypeInfo* type; // held in HeldTypes
};

// What waits to be released: bounded by what the containers held, which was charged.
std::vector<SPendingRelease>& Pending()
{
    thread_local std::vector<SPendingRelease> pending;
    return pending;
}

// The types of what waits, one reference each, however many of their objects wait: the script
// library counts a type's references and aborts at a million, which the objects of one type a
// container held (one reference each already) would otherwise take it to twice over.
std::unordered_set<asITypeInfo*>& HeldTypes()
{
    thread_local std::unordered_set<asITypeInfo*> held;
    return held;
}

} // namespace

CNativeNesting::~CNativeNesting()
{
    if (m_entered)
        --t_nesting;
}

bool CNativeNesting::Enter()
{
    if (m_entered)
        return true;
    if (t_nesting >= kMaxNativeNesting)
    {
        SetScriptError(kNestedTooDeep);
        return false;
    }
    ++t_nesting;
    m_entered = true;
    return true;
}

CScriptCallbacks::CScriptCallbacks(asIScriptEngine* engine) : m_engine(engine)
{
    if (engine == nullptr || !m_nesting.Enter())
    {
        m_failed = true;
        return;
    }
    asIScriptContext* active = asGetActiveContext();
    if (active != nullptr && active->GetEngine() == engine)
    {
        // A context of this engine that cannot take another state (one with an exception pending)
        // runs nothing more.
        if (active->PushState() < 0)
        {
            m_failed = true;
            return;
        }
        m_context = active;
        m_nested = true;
        return;
    }
    m_context = engine->RequestContext();
    if (m_context == nullptr)
        m_failed = true;
}

CScriptCallbacks::~CScriptCallbacks()
{
    if (m_context == nullptr)
        return;
    if (!m_nested)
    {
        m_engine->ReturnContext(m_context);
        return;
    }
    m_context->PopState();
    if (m_aborted)
        m_context->Abort();
    else if (m_failed && !m_exception.empty())
        SetScriptError(m_exception.c_str());
}

asIScriptContext* CScriptCallbacks::Prepare(asIScriptFunction* function, void* object)
{
    if (m_failed || m_context == nullptr || function == nullptr)
        return nullptr;
    if (m_context->Prepare(function) < 0 || (object != nullptr && m_context->SetObject(object) < 0))
    {
        m_failed = true;
        m_exception = "Script callback could not be called";
        return nullptr;
    }
    return m_context;
}

bool CScriptCallbacks::Run()
{
    if (m_failed || m_context == nullptr)
        return false;
    if (!ChargeNativeWork(kCallWork))
    {
        m_failed = true;
        return false;
    }
    const int result = m_context->Execute();
    if (result == asEXECUTION_FINISHED)
        return true;
    m_failed = true;
    if (result == asEXECUTION_EXCEPTION)
    {
        const char* text = m_context->GetExceptionString();
        m_exception = text != nullptr && text[0] != '\0' ? text : "Script callback failed";
    }
    else
    {
        m_aborted = true;
    }
    return false;
}

bool RunGoesOn()
{
    // A charge of one clock read's worth of units makes the engine look at the run now.
    return ChargeNativeWork(std::uint64_t{1} << 16);
}

bool ScriptFailed()
{
    const asIScriptContext* context = asGetActiveContext();
    return context != nullptr && context->GetState() == asEXECUTION_EXCEPTION;
}

bool IsOverMemory()
{
    const CScriptMemoryBudget* budget = CScriptMemoryScope::Current();
    return budget != nullptr && (budget->IsExceeded() || budget->GetUsed() > budget->GetLimit());
}

void SetScriptError(const char* message)
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr || context->GetState() == asEXECUTION_EXCEPTION || !RunGoesOn())
        return;
    context->SetException(IsOverMemory() ? kMemoryBudgetException : message);
}

void ReleaseLater(asIScriptEngine* engine, void* object, asITypeInfo* type)
{
    if (engine == nullptr || object == nullptr || type == nullptr)
        return;
    const CReleaseScope scope;
    std::vector<SPendingRelease>& pending = Pending();
    if ((pending.empty() || pending.back().type != type) && HeldTypes().insert(type).second)
        type->AddRef();
    pending.push_back({engine, object, type});
}

CReleaseScope::CReleaseScope()
{
    ++t_releaseDepth;
}

CReleaseScope::~CReleaseScope()
{
    if (t_releaseDepth == 1)
    {
        // What a release frees (an array's elements, a dictionary's values) is queued behind it:
        // taken in order, never by recursion.
        std::vector<SPendingRelease>& pending = Pending();
        for (std::size_t i = 0; i < pending.size(); ++i)
        {
            const SPendingRelease entry = pending[i];
            entry.engine->ReleaseScriptObject(entry.object, entry.type);
            ChargeNativeWork(kObjectWork);
        }
        pending.clear();
        if (pending.capacity() > 4096)
            std::vector<SPendingRelease>().swap(pending);
        std::unordered_set<asITypeInfo*> held;
        held.swap(HeldTypes());
        for (asITypeInfo* type : held)
            type->Release();
    }
    --t_releaseDepth;
}

CValueWatch::CValueWatch(const void* value) : m_value(value), m_outer(t_watches)
{
    t_watches = this;
}

CValueWatch::~CValueWatch()
{
    t_watches = m_outer;
}

void CValueWatch::NoteDestroyed(const void* value)
{
    for (CValueWatch* watch = t_watches; watch != nullptr; watch = watch->m_outer)
        if (watch->m_value == value)
            watch->m_destroyed = true;
}

} // namespace Velto::AngelScriptEngine
