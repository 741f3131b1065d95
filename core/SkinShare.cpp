#include "core/SkinShare.h"

#include "core/TimeSource.h"

#include <time.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace Velto::Core
{

namespace
{

constexpr std::int64_t kNanosecondsPerMs = 1'000'000;

std::int64_t ToNanoseconds(std::uint64_t units)
{
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    System::GetTimeSource().GetTimeBase(numer, denom);
    return static_cast<std::int64_t>(static_cast<long double>(units) * numer / (denom != 0 ? denom : 1));
}

std::int64_t WallNs()
{
    return ToNanoseconds(System::GetTimeSource().GetAbsoluteTime());
}

// The thread's processor time; a test's clock stands for all time, so that what work takes is
// what the test says it takes.
std::int64_t ProcessorNs()
{
    if (System::GetTimeSource().IsManual())
        return WallNs();
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct SFrame
{
    CSkinShare* share; // null: no one's (a hold, or work of no skin)
    std::int64_t start; // processor time since which the frame's time is not charged yet
    bool script;
};

// A hold in progress: when it began, and what the holds inside it, which count themselves, took.
struct SHold
{
    std::uint64_t wallStart;
    std::uint64_t innerWall;
    std::int64_t processorStart;
    std::int64_t innerProcessor;
};

struct SThreadClock
{
    std::vector<SFrame> frames;
    std::vector<SHold> holds;
    std::uint64_t heldWall = 0;     // time source units
    std::int64_t heldProcessor = 0; // nanoseconds
};

SThreadClock& Clock()
{
    static thread_local SThreadClock clock;
    return clock;
}

} // namespace

// The skins of one thread, bounded together.
class CWindowShare
{
public:
    static CWindowShare& Get()
    {
        static thread_local CWindowShare window;
        return window;
    }

    void Add(CSkinShare* share) { m_shares.push_back(share); }
    void Remove(CSkinShare* share) { m_shares.erase(std::remove(m_shares.begin(), m_shares.end(), share), m_shares.end()); }

    // What the thread's skins took in the window (a skin that went no longer counts).
    std::int64_t Total(std::int64_t wallNow)
    {
        std::int64_t total = 0;
        for (CSkinShare* share : m_shares)
            total += share->m_window.Sum(wallNow);
        return total;
    }

    // The most each skin may take while the thread's skins together take more than they may: every
    // skin that took less than it keeps what it took, the others share what is left alike.
    // `running` (which took `extra` more in the frame still open) is counted with it.
    std::int64_t Level(std::int64_t wallNow, const CSkinShare* running, std::int64_t extra)
    {
        std::vector<std::int64_t> spent;
        spent.reserve(m_shares.size());
        for (CSkinShare* share : m_shares)
        {
            const std::int64_t taken = share->m_window.Sum(wallNow) + (share == running ? extra : 0);
            if (taken > 0)
                spent.push_back(taken);
        }
        std::sort(spent.begin(), spent.end());
        std::int64_t left = CSkinShare::kShareMs * kNanosecondsPerMs;
        for (std::size_t i = 0; i < spent.size(); ++i)
        {
            const std::int64_t part = left / static_cast<std::int64_t>(spent.size() - i);
            if (spent[i] >= part)
                return part;
            left -= spent[i];
        }
        return std::numeric_limits<std::int64_t>::max();
    }

private:
    std::vector<CSkinShare*> m_shares;
};

namespace
{

void Push(CSkinShare* share, bool script)
{
    SThreadClock& clock = Clock();
    const std::int64_t now = ProcessorNs();
    if (!clock.frames.empty())
    {
        SFrame& top = clock.frames.back();
        if (top.share != nullptr)
            top.share->Charge(now - top.start, top.script);
        top.start = now;
    }
    clock.frames.push_back({share, now, script});
}

void Pop()
{
    SThreadClock& clock = Clock();
    if (clock.frames.empty())
        return;
    const std::int64_t now = ProcessorNs();
    const SFrame top = clock.frames.back();
    clock.frames.pop_back();
    if (top.share != nullptr)
        top.share->Charge(now - top.start, top.script);
    if (!clock.frames.empty())
        clock.frames.back().start = now;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Holds and work time

CUserHoldScope::CUserHoldScope()
{
    BeginUserHold();
}

CUserHoldScope::~CUserHoldScope()
{
    EndUserHold();
}

void BeginUserHold()
{
    Push(nullptr, false);
    Clock().holds.push_back({System::GetTimeSource().GetAbsoluteTime(), 0, ProcessorNs(), 0});
}

void EndUserHold()
{
    SThreadClock& clock = Clock();
    if (clock.holds.empty())
        return;
    const SHold hold = clock.holds.back();
    clock.holds.pop_back();
    const std::uint64_t wallNow = System::GetTimeSource().GetAbsoluteTime();
    const std::uint64_t wall = wallNow > hold.wallStart ? wallNow - hold.wallStart : 0;
    const std::int64_t processor = std::max<std::int64_t>(ProcessorNs() - hold.processorStart, 0);
    // What the holds inside took is counted already: each instant once.
    clock.heldWall += wall > hold.innerWall ? wall - hold.innerWall : 0;
    clock.heldProcessor += std::max<std::int64_t>(processor - hold.innerProcessor, 0);
    if (!clock.holds.empty())
    {
        clock.holds.back().innerWall += wall;
        clock.holds.back().innerProcessor += processor;
    }
    Pop();
}

std::uint64_t GetWorkTime()
{
    return System::GetTimeSource().GetAbsoluteTime() - Clock().heldWall;
}

void ChargeWaitedWork(std::int64_t nanoseconds)
{
    SThreadClock& clock = Clock();
    if (nanoseconds > 0 && !clock.frames.empty() && clock.frames.back().share != nullptr)
        clock.frames.back().share->Charge(nanoseconds, clock.frames.back().script);
}

CSkinWorkFrame::CSkinWorkFrame(CSkinShare* share, EKind kind)
{
    Push(share, kind == EKind::kScript);
}

CSkinWorkFrame::~CSkinWorkFrame()
{
    Pop();
}

// ---------------------------------------------------------------------------------------------
// CSlidingSum

CSlidingSum::CSlidingSum(std::int64_t window, int slices)
    : m_slice(std::max<std::int64_t>(window / std::clamp(slices, 1, kMaxSlices), 1)),
      m_slices(std::clamp(slices, 1, kMaxSlices))
{
}

void CSlidingSum::Advance(std::int64_t now)
{
    const std::int64_t slice = now / m_slice;
    if (m_current == INT64_MIN || slice - m_current >= m_slices)
    {
        std::fill(m_amounts, m_amounts + m_slices, 0);
        m_sum = 0;
        m_current = slice;
        return;
    }
    // A clock that went back (another time source installed) keeps the slices as they are.
    while (m_current < slice)
    {
        ++m_current;
        std::int64_t& amount = m_amounts[((m_current % m_slices) + m_slices) % m_slices];
        m_sum -= amount;
        amount = 0;
    }
}

void CSlidingSum::Add(std::int64_t amount, std::int64_t now)
{
    if (amount <= 0)
        return;
    Advance(now);
    m_amounts[((m_current % m_slices) + m_slices) % m_slices] += amount;
    m_sum += amount;
}

std::int64_t CSlidingSum::Sum(std::int64_t now)
{
    Advance(now);
    return m_sum;
}

// ---------------------------------------------------------------------------------------------
// CSkinShare

CSkinShare::CSkinShare() : m_windowShare(&CWindowShare::Get())
{
    m_windowShare->Add(this);
}

CSkinShare::~CSkinShare()
{
    m_windowShare->Remove(this);
    // A frame still open for it (its skin went inside its own work) charges no one from now on.
    for (SFrame& frame : Clock().frames)
        if (frame.share == this)
            frame.share = nullptr;
}

void CSkinShare::Charge(std::int64_t nanoseconds, bool script)
{
    if (nanoseconds <= 0)
        return;
    // Before the first frame the scripts have their budget, and all of it bounds the load.
    if (!m_firstFrameShown)
    {
        m_loadSpent += nanoseconds;
        if (script)
            m_firstFrameSpent += nanoseconds;
        return;
    }
    const std::int64_t wall = WallNs();
    m_window.Add(nanoseconds, wall);
    m_sustained.Add(nanoseconds, wall);
}

std::int64_t CSkinShare::Running(bool anyKind) const
{
    const SThreadClock& clock = Clock();
    if (clock.frames.empty() || clock.frames.back().share != this)
        return 0;
    const SFrame& top = clock.frames.back();
    if (!anyKind && !m_firstFrameShown && !top.script)
        return 0;
    return std::max<std::int64_t>(ProcessorNs() - top.start, 0);
}

bool CSkinShare::IsLoadBeyond()
{
    const SThreadClock& clock = Clock();
    CSkinShare* share = clock.frames.empty() ? nullptr : clock.frames.back().share;
    if (share == nullptr)
        return false;
    const std::int64_t wall = WallNs();
    if (wall < share->m_loadDeadline)
        return false;
    std::int64_t left = 0;
    if (!share->m_firstFrameShown)
    {
        left = kLoadMs * kNanosecondsPerMs - (share->m_loadSpent + share->Running(true));
        if (left <= 0)
            return true;
    }
    else if (share->Look(wall, left) != EExcess::kNone)
    {
        return true;
    }
    // The processor time the load takes is never more than the wall-clock time that passes.
    share->m_loadDeadline = wall + left;
    return false;
}

std::int64_t CSkinShare::GetSpentInWindow()
{
    return m_window.Sum(WallNs()) + (m_firstFrameShown ? Running() : 0);
}

CSkinShare::EExcess CSkinShare::Look(std::int64_t wallNow, std::int64_t& left)
{
    const std::int64_t running = Running();
    if (!m_firstFrameShown)
    {
        left = kFirstFrameMs * kNanosecondsPerMs - (m_firstFrameSpent + running);
        return left <= 0 ? EExcess::kFirstFrame : EExcess::kNone;
    }
    const std::int64_t spent = m_window.Sum(wallNow) + running;
    const std::int64_t own = kShareMs * kNanosecondsPerMs - spent;
    const std::int64_t sustained = kSustainedMs * kNanosecondsPerMs - (m_sustained.Sum(wallNow) + running);
    if (sustained <= 0)
        return EExcess::kSustained;
    if (own <= 0)
        return EExcess::kShare;
    CWindowShare& window = *m_windowShare;
    const std::int64_t total = window.Total(wallNow) + running;
    std::int64_t fair = kShareMs * kNanosecondsPerMs - total;
    if (fair <= 0)
    {
        m_level = window.Level(wallNow, this, running);
        if (spent >= m_level)
            return EExcess::kWindow;
        // Others' work lowers the level too, by no more than the time that passes.
        fair = (m_level - spent) / 2;
    }
    left = std::min({own, sustained, fair});
    return EExcess::kNone;
}

CSkinShare::EExcess CSkinShare::Check()
{
    std::int64_t left = 0;
    return Look(WallNs(), left);
}

double CSkinShare::GetLeftMs()
{
    std::int64_t left = 0;
    if (Look(WallNs(), left) != EExcess::kNone)
        return 0.0;
    return static_cast<double>(left) / kNanosecondsPerMs;
}

void CSkinShare::BeginScript()
{
    if (m_scriptDepth++ == 0)
    {
        const std::int64_t wall = WallNs();
        std::int64_t left = 0;
        // The processor time a run takes is never more than the wall-clock time it takes.
        m_runDeadline = Look(wall, left) == EExcess::kNone ? wall + std::max<std::int64_t>(left, 0) : wall;
    }
    Push(this, true);
}

void CSkinShare::EndScript()
{
    if (m_scriptDepth == 0)
        return;
    --m_scriptDepth;
    Pop();
}

CSkinShare::EExcess CSkinShare::CheckRunning()
{
    if (m_scriptDepth == 0)
        return EExcess::kNone;
    const std::int64_t wall = WallNs();
    if (wall < m_runDeadline)
        return EExcess::kNone;
    std::int64_t left = 0;
    const EExcess excess = Look(wall, left);
    if (excess == EExcess::kNone)
        m_runDeadline = wall + std::max<std::int64_t>(left, 0);
    return excess;
}

bool CSkinShare::MayTick(EExcess& excess)
{
    excess = EExcess::kNone;
    if (m_frozen)
    {
        excess = EExcess::kSustained;
        return false;
    }
    if (!m_firstFrameShown)
        return true;
    const std::int64_t wall = WallNs();
    if (wall < m_tickDeadline)
        return true;
    std::int64_t left = 0;
    excess = Look(wall, left);
    if (excess == EExcess::kSustained)
        m_frozen = true;
    if (excess != EExcess::kNone)
        return false;
    m_tickDeadline = wall + std::max<std::int64_t>(left, 0);
    return true;
}

std::string CSkinShare::Describe(EExcess excess) const
{
    const std::string window = " ms of the window's time in " + std::to_string(kShareWindowMs) + " ms";
    switch (excess)
    {
    case EExcess::kFirstFrame:
        return "the skin's scripts took more than " + std::to_string(kFirstFrameMs) +
               " ms of the window's time before its first frame";
    case EExcess::kShare:
        return "the skin took more than " + std::to_string(kShareMs) + window;
    case EExcess::kWindow:
        return "the window's skins took more than " + std::to_string(kShareMs) + " ms of its time in " +
               std::to_string(kShareWindowMs) + " ms, and this skin more than its part (" +
               std::to_string(m_level / kNanosecondsPerMs) + " ms)";
    case EExcess::kSustained:
        return "the skin took more than " + std::to_string(kSustainedMs) + " ms of the window's time in " +
               std::to_string(kSustainedWindowMs) + " ms";
    case EExcess::kNone:
        break;
    }
    return std::string();
}

} // namespace Velto::Core
