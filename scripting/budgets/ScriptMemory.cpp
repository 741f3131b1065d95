/*
 * Puts a header in front of each block AngelScript allocates and charges the block, header
 * included, to the budget set for the calling thread. Freeing reads that header, not the thread's
 * state, so a block may be freed on another thread or after the scope has ended. Bytes and units
 * are counted separately, but going beyond either sets the same exceeded flag. The memory
 * functions must be installed before AngelScript allocates anything, since FreeBlock expects a
 * header before each block it gets.
 */
#include "scripting/budgets/ScriptMemory.h"

#include <angelscript.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Velto::AngelScriptEngine
{

namespace
{

// Borrowed: a scope takes no reference, so the budget must outlive the scope that names it.
thread_local CScriptMemoryBudget* t_budget = nullptr;
// A count, not a flag, so that the end of a nested run leaves the outer one marked as running.
thread_local int t_running = 0;

// Before every block: the budget it was charged to, its size and the units it counts (bits 40 and
// up). 16 bytes keep the block as aligned as malloc's.
struct alignas(16) SBlockHeader
{
    CScriptMemoryBudget* budget;
    std::uint64_t sizeAndUnits;
};

constexpr int kUnitsShift = 40;
constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << kUnitsShift) - 1;
// 24 bits remain for the units, so at most 16,777,215.
constexpr std::size_t kMostBlockUnits = (std::size_t{1} << (64 - kUnitsShift)) - 1;

void* AllocateBlock(std::size_t size)
{
    CScriptMemoryBudget* budget = t_budget;
    // Keeps the size within its 40 bits of the header and the addition below from overflowing.
    if (size > kSizeMask)
        return nullptr;
    const std::size_t charged = size + sizeof(SBlockHeader);
    if (budget != nullptr)
    {
        // The test is on the size asked for: 4096 bytes can be refused, and are charged as 4112.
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
        if (budget != nullptr)
            budget->Give(charged);
        return nullptr;
    }
    std::size_t units = 0;
    if (budget != nullptr)
    {
        // Read once and kept in the header: a weight raised later must not change what this block
        // gives back.
        units = budget->GetBlockUnits(size);
        // The block's own reference keeps the budget alive until the block is freed, even after
        // its creator released it.
        budget->AddRef();
        budget->CountUnits(units);
    }
    header->budget = budget;
    header->sizeAndUnits = size | (std::uint64_t{units} << kUnitsShift);
    return header + 1;
}

void FreeBlock(void* block)
{
    if (block == nullptr)
        return;
    SBlockHeader* header = static_cast<SBlockHeader*>(block) - 1;
    if (CScriptMemoryBudget* budget = header->budget)
    {
        budget->Give((header->sizeAndUnits & kSizeMask) + sizeof(SBlockHeader));
        budget->UncountUnits(header->sizeAndUnits >> kUnitsShift);
        // Last, since it may delete the budget.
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
        // Written without used + bytes, which could overflow. With a limit of 100 and 90 used, 20
        // bytes are refused because 90 > 80. A failed exchange reloads used, so the test is
        // repeated on the fresh value.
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
    while (!m_used.compare_exchange_weak(used, used > bytes ? used - bytes : 0, std::memory_order_relaxed))
    {
    }
}

CScriptMemoryBudget::~CScriptMemoryBudget()
{
    delete[] m_weights.load(std::memory_order_relaxed);
}

void CScriptMemoryBudget::CountUnits(std::size_t units)
{
    // The units stay counted even beyond the limit, because the block holding them exists and will
    // give them back.
    MayHoldUnits(m_units.fetch_add(units, std::memory_order_relaxed) + units);
}

bool CScriptMemoryBudget::MayHoldUnits(std::size_t held)
{
    if (held <= kMaxLiveUnits)
        return true;
    m_exceeded.store(true, std::memory_order_relaxed);
    std::size_t beyond = m_unitsBeyond.load(std::memory_order_relaxed);
    // Raises the recorded peak and never lowers it, whichever thread gets there first.
    while (beyond < held && !m_unitsBeyond.compare_exchange_weak(beyond, held, std::memory_order_relaxed))
    {
    }
    return false;
}

std::string CScriptMemoryBudget::DescribeExcess() const
{
    if (!IsBeyondUnits())
        return kMemoryBudgetException;
    const std::size_t held = std::max(m_unitsBeyond.load(std::memory_order_relaxed), GetLiveUnits());
    return "Script exceeded its limit of " + std::to_string(kMaxLiveUnits) + " live objects (" + std::to_string(held) +
           " held)";
}

void CScriptMemoryBudget::UncountUnits(std::size_t units)
{
    // Not clamped as Give is: callers must give back exactly what they counted, or the count
    // wraps.
    m_units.fetch_sub(units, std::memory_order_relaxed);
}

void CScriptMemoryBudget::WeighBlocksOf(std::size_t size, std::uint32_t units)
{
    units = std::min<std::uint32_t>(units, 0xFFFF);
    if (size >= kWeighedSizes)
    {
        std::uint32_t large = m_largeWeight.load(std::memory_order_relaxed);
        while (large < units && !m_largeWeight.compare_exchange_weak(large, units, std::memory_order_relaxed))
        {
        }
        return;
    }
    std::atomic<std::uint16_t>* weights = m_weights.load(std::memory_order_acquire);
    if (weights == nullptr)
    {
        auto* made = new std::atomic<std::uint16_t>[kWeighedSizes]();
        // If another thread installed its table first, the failed exchange leaves that table in
        // weights and this one is dropped.
        if (m_weights.compare_exchange_strong(weights, made, std::memory_order_acq_rel))
            weights = made;
        else
            delete[] made;
    }
    std::uint16_t weight = weights[size].load(std::memory_order_relaxed);
    while (weight < units &&
           !weights[size].compare_exchange_weak(weight, static_cast<std::uint16_t>(units), std::memory_order_relaxed))
    {
    }
}

std::uint32_t CScriptMemoryBudget::GetBlockUnits(std::size_t size) const
{
    if (size >= kWeighedSizes)
        return std::max<std::uint32_t>(1, m_largeWeight.load(std::memory_order_relaxed));
    const std::atomic<std::uint16_t>* weights = m_weights.load(std::memory_order_acquire);
    const std::uint32_t weight = weights != nullptr ? weights[size].load(std::memory_order_relaxed) : 0;
    // An unweighed size reads 0 and still counts one unit.
    return std::max<std::uint32_t>(1, weight);
}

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

void SetBlockUnits(void* block, std::size_t units)
{
    if (block == nullptr)
        return;
    SBlockHeader* header = static_cast<SBlockHeader*>(block) - 1;
    CScriptMemoryBudget* budget = header->budget;
    if (budget == nullptr)
        return;
    // More would lose its high bits in the shift below.
    units = std::min(units, kMostBlockUnits);
    const std::size_t counted = header->sizeAndUnits >> kUnitsShift;
    // Only the difference is counted: a block at 1 unit set to 11 adds 10.
    if (units > counted)
        budget->CountUnits(units - counted);
    else
        budget->UncountUnits(counted - units);
    header->sizeAndUnits = (header->sizeAndUnits & kSizeMask) | (std::uint64_t{units} << kUnitsShift);
}

void InstallScriptMemoryFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] { AngelScript::asSetGlobalMemoryFunctions(AllocateBlock, FreeBlock); });
}

void SetScriptRunning(bool running)
{
    t_running += running ? 1 : -1;
}

bool IsScriptRunning()
{
    return t_running > 0;
}

CScriptCompileScope::CScriptCompileScope() : m_running(t_running)
{
    // Saved and zeroed rather than decremented, since several runs may be nested around the
    // compilation.
    t_running = 0;
}

CScriptCompileScope::~CScriptCompileScope()
{
    t_running = m_running;
}

} // namespace Velto::AngelScriptEngine
