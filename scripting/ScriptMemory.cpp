/*
 * Routes AngelScript's allocations through a header that remembers which budget paid for each
 * block, so a block is credited to that budget whichever one is current when it is freed. The
 * current budget and the count of running scripts are thread-local; scopes set them and put them
 * back. Budgets are counted references that live blocks keep alive.
 */
#include "scripting/ScriptMemory.h"

#include <angelscript.h>

#include <cstdlib>
#include <mutex>

namespace Velto::AngelScriptEngine
{

namespace
{

thread_local CScriptMemoryBudget* t_budget = nullptr;
thread_local int t_running = 0;

// Before every block: the budget it was charged to and its size. 16 bytes keep the block as
// aligned as malloc's.
struct alignas(16) SBlockHeader
{
    CScriptMemoryBudget* budget;
    std::size_t size;
};

// A block of 1000 bytes is charged as 1016. Only a large block asked for while a script runs can
// be refused; others are charged even past the limit.
void* AllocateBlock(std::size_t size)
{
    CScriptMemoryBudget* budget = t_budget;
    const std::size_t charged = size + sizeof(SBlockHeader);
    if (budget != nullptr)
    {
        if (t_running > 0 && size >= kRefusableBlock)
        {
            if (!budget->TryCharge(charged))
                return nullptr;
        }
        else
        {
            budget->Charge(charged);
        }
    }
    auto* header = static_cast<SBlockHeader*>(std::malloc(charged));
    if (header == nullptr)
    {
        // Undoes the charge, since no block will exist to give it back.
        if (budget != nullptr)
            budget->Give(charged);
        return nullptr;
    }
    header->budget = budget;
    header->size = size;
    if (budget != nullptr)
    {
        budget->AddRef();
        budget->CountBlock();
    }
    // The caller gets the address just past the header, and FreeBlock steps back by one header to
    // find it.
    return header + 1;
}

void FreeBlock(void* block)
{
    if (block == nullptr)
        return;
    SBlockHeader* header = static_cast<SBlockHeader*>(block) - 1;
    if (CScriptMemoryBudget* budget = header->budget)
    {
        budget->Give(header->size + sizeof(SBlockHeader));
        budget->UncountBlock();
        // Last use of the budget, as this may delete it.
        budget->Release();
    }
    std::free(header);
}

} // namespace

CScriptMemoryBudget* CScriptMemoryBudget::Create(std::size_t limit)
{
    return new CScriptMemoryBudget(limit);
}

void CScriptMemoryBudget::AddRef()
{
    m_refs.fetch_add(1, std::memory_order_relaxed);
}

void CScriptMemoryBudget::Release()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool CScriptMemoryBudget::TryCharge(std::size_t bytes)
{
    std::size_t used = m_used.load(std::memory_order_relaxed);
    do
    {
        // Written without a sum that could overflow. With a limit of 100 and 70 used, 40 is
        // refused because 70 > 60.
        if (bytes > GetLimit() || used > GetLimit() - bytes)
        {
            m_exceeded.store(true, std::memory_order_relaxed);
            return false;
        }
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void CScriptMemoryBudget::Charge(std::size_t bytes)
{
    const std::size_t used = m_used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (used > GetLimit())
        m_exceeded.store(true, std::memory_order_relaxed);
}

void CScriptMemoryBudget::Give(std::size_t bytes)
{
    // Never below zero: a string made by the application and freed by a script gives back what
    // was never charged.
    std::size_t used = m_used.load(std::memory_order_relaxed);
    // A failed exchange reloads used, so the result is worked out again from the current value.
    while (!m_used.compare_exchange_weak(used, used > bytes ? used - bytes : 0, std::memory_order_relaxed))
    {
    }
}

void CScriptMemoryBudget::CountBlock()
{
    if (m_blocks.fetch_add(1, std::memory_order_relaxed) + 1 > kMaxLiveBlocks)
        m_exceeded.store(true, std::memory_order_relaxed);
}

void CScriptMemoryBudget::UncountBlock()
{
    m_blocks.fetch_sub(1, std::memory_order_relaxed);
}

// Scopes nest and must end in reverse order on the thread that made them.
CScriptMemoryScope::CScriptMemoryScope(CScriptMemoryBudget* budget) : m_previous(t_budget)
{
    t_budget = budget;
}

CScriptMemoryScope::~CScriptMemoryScope()
{
    t_budget = m_previous;
}

CScriptMemoryBudget* CScriptMemoryScope::Current()
{
    return t_budget;
}

void InstallScriptMemoryFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] { AngelScript::asSetGlobalMemoryFunctions(AllocateBlock, FreeBlock); });
}

// Calls come in pairs on one thread; the count lets runs nest.
void SetScriptRunning(bool running)
{
    t_running += running ? 1 : -1;
}

bool IsScriptRunning()
{
    return t_running > 0;
}

// Compiling counts as no script running, even when a script set it off, so allocations are not
// refused meanwhile.
CScriptCompileScope::CScriptCompileScope() : m_running(t_running)
{
    t_running = 0;
}

CScriptCompileScope::~CScriptCompileScope()
{
    t_running = m_running;
}

} // namespace Velto::AngelScriptEngine
