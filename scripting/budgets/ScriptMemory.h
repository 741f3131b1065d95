#pragma once

// What the scripts of one skin may hold in memory. A step budget bounds how many steps a script
// takes, not what a step costs: one statement may ask for an array of 3.2 GB, and a string that
// doubles itself forty times asks for 8 GB after 33 steps. Every script engine of a skin charges
// one budget for what it allocates through AngelScript's memory functions (script objects,
// arrays, dictionaries' values, the engine's own tables) and for the characters of its strings.
//
// AngelScript takes its memory through one pair of functions for the whole process; they are set
// once, before the first engine is made (InstallScriptMemoryFunctions), and charge the budget of
// the engine working on the calling thread (CScriptMemoryScope). Each block remembers the budget
// it was charged to, so it is given back to that budget whenever and wherever it is freed.
//
// Going beyond the budget: a block the script asked for that would not fit (an array's elements,
// a string's characters) is refused and the script ends with an exception; the engine's own small
// blocks are never refused, since the engine does not expect that, but once they take the budget
// beyond its limit the running script is ended at its next step.
//
// A budget also bounds what the scripts hold, in units (kMaxLiveUnits, "live objects" to the user), so that no count the
// script library keeps reaches the million at which it aborts the process: the references of an
// object, of a function, of a global, of a type (one for each of its live objects). Whatever holds
// a reference that grows one of those counts holds a unit for it: a block (every script object,
// array, dictionary and engine table) is one, a script object one more for each handle it keeps as
// a member (WeighBlocksOf), a handle array's buffer one for each element, a dictionary one for each
// entry, an any one, an event one for each callback, a compiled text one for each of its tokens
// (every reference its code makes takes a token of the text at least). What the library counts
// beyond the units: the handles on a script's stack (its bytes bound them: 131,072 on 1 MiB), the
// module's own code (100,000 tokens at most), one reference the collector holds of each object it
// holds, and one the deferred releases hold of each type (ReleaseLater): 500,000 + 131,072 +
// 100,000 and a few stays a quarter below the million, whatever the mix. Going beyond the units is
// going beyond the budget; its message names the limit and what was held (DescribeExcess).
//
// Threads: a budget may be charged from any thread (atomic counts); a scope belongs to its thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Velto::AngelScriptEngine
{

// What a script is told when the budget refuses it, whichever allocation it was.
inline constexpr const char* kMemoryBudgetException = "Script exceeded its memory budget";

class CScriptMemoryBudget
{
public:
    // 64 MiB: far beyond the tables and buffers of a real skin's scripts.
    static constexpr std::size_t kDefaultLimit = std::size_t{64} << 20;
    // Units held at once (see above): far beyond what a real skin's scripts make.
    static constexpr std::size_t kMaxLiveUnits = 500'000;

    // One reference, the caller's.
    static CScriptMemoryBudget* Create(std::size_t limit = kDefaultLimit);
    void AddRef();
    void Release();

    std::size_t GetLimit() const { return m_limit.load(std::memory_order_relaxed); }
    void SetLimit(std::size_t limit) { m_limit.store(limit, std::memory_order_relaxed); }
    std::size_t GetUsed() const { return m_used.load(std::memory_order_relaxed); }

    // Takes the bytes when they fit; false (nothing taken, the refusal remembered) when not.
    bool TryCharge(std::size_t bytes);
    // Takes the bytes whether or not they fit; going beyond the limit is remembered.
    void Charge(std::size_t bytes);
    void Give(std::size_t bytes);
    // Units taken or given back (a block's, when it is taken and freed): bounded like the bytes.
    void CountUnits(std::size_t units);
    // Whether `held` units in all would be within the limit; when not, the refusal is remembered as
    // a charge beyond it is (with what would have been held).
    bool MayHoldUnits(std::size_t held);
    void UncountUnits(std::size_t units);
    std::size_t GetLiveUnits() const { return m_units.load(std::memory_order_relaxed); }
    // The blocks of `size` bytes taken from now on count `units` each, or more where another
    // call asked more: the objects of a script class, a unit and one more for each handle member.
    void WeighBlocksOf(std::size_t size, std::uint32_t units);
    std::uint32_t GetBlockUnits(std::size_t size) const;
    // Holding more than the budget allows now, bytes or units.
    bool IsOverLimit() const { return GetUsed() > GetLimit() || GetLiveUnits() > kMaxLiveUnits; }
    // True once a charge was refused or went beyond the limit, until cleared.
    bool IsExceeded() const { return m_exceeded.load(std::memory_order_relaxed); }
    void ClearExceeded()
    {
        m_exceeded.store(false, std::memory_order_relaxed);
        m_unitsBeyond.store(0, std::memory_order_relaxed);
    }
    void MarkExceeded() { m_exceeded.store(true, std::memory_order_relaxed); }
    // What a script that went beyond is told: the memory budget's message, or, when the units went
    // beyond their limit since the budget was last cleared (or are beyond it now), the limit of
    // live objects and the most that were held.
    std::string DescribeExcess() const;
    bool IsBeyondUnits() const
    {
        return m_unitsBeyond.load(std::memory_order_relaxed) > 0 || GetLiveUnits() > kMaxLiveUnits;
    }

private:
    explicit CScriptMemoryBudget(std::size_t limit) : m_limit(limit) {}
    ~CScriptMemoryBudget();

    // Blocks up to this size are weighed one by one; a script class is never as large (a class
    // holds at most 1,000 members), and beyond it the heaviest weight asked for counts.
    static constexpr std::size_t kWeighedSizes = 16384;

    std::atomic<std::size_t> m_limit;
    std::atomic<std::size_t> m_used{0};
    std::atomic<std::size_t> m_units{0};
    // The weights by size, made at the first that is asked for; 0 for a size none was asked for.
    std::atomic<std::atomic<std::uint16_t>*> m_weights{nullptr};
    std::atomic<std::uint32_t> m_largeWeight{0};
    std::atomic<bool> m_exceeded{false};
    // The most units held beyond their limit since the last clear (0: not beyond).
    std::atomic<std::size_t> m_unitsBeyond{0};
    std::atomic<int> m_refs{1};
};

// Makes the budget the one the calling thread's AngelScript allocations are charged to, for the
// scope's life (null: none). Scopes nest.
class CScriptMemoryScope
{
public:
    explicit CScriptMemoryScope(CScriptMemoryBudget* budget);
    ~CScriptMemoryScope();
    CScriptMemoryScope(const CScriptMemoryScope&) = delete;
    CScriptMemoryScope& operator=(const CScriptMemoryScope&) = delete;

    // The budget of the innermost scope of this thread, or null.
    static CScriptMemoryBudget* Current();

private:
    CScriptMemoryBudget* m_previous;
};

// Sets AngelScript's memory functions; once per process, before anything else of AngelScript.
void InstallScriptMemoryFunctions();

// Has a block AngelScript's memory functions gave count `units` from now on (and when it is freed):
// a handle array's buffer counts one unit, and one for each element.
void SetBlockUnits(void* block, std::size_t units);

// Blocks of at least this size asked for while a script runs are refused when they do not fit.
inline constexpr std::size_t kRefusableBlock = 4096;

// Whether a script of the calling thread is running (set by the engine around its runs); only
// then are blocks refused.
void SetScriptRunning(bool running);
bool IsScriptRunning();

// While AngelScript compiles, on the calling thread, nothing is refused, even inside a run (a
// script's exec()): the compiler does not survive a refused block. What it takes is charged all
// the same; the engine bounds what it hands the compiler beforehand and looks at the budget after.
class CScriptCompileScope
{
public:
    CScriptCompileScope();
    ~CScriptCompileScope();
    CScriptCompileScope(const CScriptCompileScope&) = delete;
    CScriptCompileScope& operator=(const CScriptCompileScope&) = delete;

private:
    int m_running;
};

} // namespace Velto::AngelScriptEngine
