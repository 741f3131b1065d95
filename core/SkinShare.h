#pragma once

// One clock for what a window's thread does for its skins.
//
// Whatever the thread does for a skin is that skin's work, and its processor time (the framework's
// clock while a test drives it) is charged to the skin: its scripts' runs with what follows them
// (the collector, what they retired), its timers' ticks (the formulas and links they drive), the
// work posted to its window, its drawing, its actions and its load, and the time the thread waits
// for another process doing the skin's work (the script checker compiling its texts). A frame
// (CSkinWorkFrame) brackets such work; frames nest, and time goes to the innermost, so that
// another skin's work inside (a timer that fires in a message box) is that skin's.
//
// The user's time is no one's: a modal run (a message box being read, a menu tracked, a dialog,
// another program's panel) holds the user (CUserHoldScope), and what the thread waits there is
// charged to nobody and left out of the work time that bounds a script's run (GetWorkTime).
//
// What a skin may take (CSkinShare): half of the thread over any four seconds, and together with
// the other skins of the thread half of it as well, each getting a fair part (the most that
// leaves every skin that asks for less what it asks); before its first frame its scripts two
// seconds; and over thirty seconds not its whole share window after window. A skin beyond it has
// its scripts stopped, its timers wait until it is back within its share (or, after thirty
// seconds of it, stop), and its load goes no further (IsLoadBeyond).
//
// Threads: every frame, hold and share belongs to the thread that makes it; a share is bounded
// with the other shares made on its thread.

#include <cstdint>
#include <string>

namespace Velto::Core
{

// The user is held (a modal run); the thread's clocks leave the time out for what runs around it.
class CUserHoldScope
{
public:
    CUserHoldScope();
    ~CUserHoldScope();
    CUserHoldScope(const CUserHoldScope&) = delete;
    CUserHoldScope& operator=(const CUserHoldScope&) = delete;
};
// The same as two calls, for whoever is told of holds rather than scoping them (the windows'
// stand-in). Each begin has its end.
void BeginUserHold();
void EndUserHold();

// The framework's clock (System::GetTimeSource, in its units) less the time the user was held on
// this thread: what a run that began at one reading and was checked at another has worked. A hold
// counts once however deeply holds nest, and not for work that began inside it.
std::uint64_t GetWorkTime();

// Charges the innermost skin work of the thread with `nanoseconds` the thread spent waiting for
// another process doing the skin's work (the script checker compiling its text).
void ChargeWaitedWork(std::int64_t nanoseconds);

class CSkinShare;

// A skin's work on the calling thread, for its life: its time is the share's (null: no one's).
class CSkinWorkFrame
{
public:
    enum class EKind
    {
        kWork,   // anything the skin makes the thread do
        kScript, // its scripts: before the first frame they have a budget of their own
    };
    explicit CSkinWorkFrame(CSkinShare* share, EKind kind = EKind::kWork);
    ~CSkinWorkFrame();
    CSkinWorkFrame(const CSkinWorkFrame&) = delete;
    CSkinWorkFrame& operator=(const CSkinWorkFrame&) = delete;
};

// A sum of what was added over the last `window` of wall time, in `slices` steps: what is older
// falls out a slice at a time. Times in nanoseconds.
class CSlidingSum
{
public:
    static constexpr int kMaxSlices = 100;
    CSlidingSum(std::int64_t window, int slices);
    void Add(std::int64_t amount, std::int64_t now);
    std::int64_t Sum(std::int64_t now);

private:
    void Advance(std::int64_t now);

    std::int64_t m_slice;
    int m_slices;
    std::int64_t m_current = INT64_MIN; // the slice of the newest amount
    std::int64_t m_sum = 0;
    std::int64_t m_amounts[kMaxSlices] = {};
};

class CWindowShare;

// What one skin, with everything it nests, has taken of its thread, and what it may take.
class CSkinShare
{
public:
    // Half of the thread over a window long enough for one run's whole time budget: a single run
    // keeps the budget it always had, and a skin that would hold the thread with run after run is
    // stopped at its second. The skins of a thread together get the same.
    static constexpr std::int64_t kShareWindowMs = 4000;
    static constexpr std::int64_t kShareMs = 2000;
    static constexpr std::int64_t kFirstFrameMs = 2000;
    // Nine tenths of the share, held for thirty seconds: an animation at a third of the thread
    // goes on, a skin that spends its share window after window stops.
    static constexpr std::int64_t kSustainedWindowMs = 30000;
    static constexpr std::int64_t kSustainedMs = kSustainedWindowMs * kShareMs / kShareWindowMs * 9 / 10;
    // All of a skin's work before its first frame (its model read ahead and its load, nested
    // skins and scripts included): beyond it the load goes no further.
    static constexpr std::int64_t kLoadMs = 4000;

    enum class EExcess
    {
        kNone,
        kFirstFrame, // its scripts before its first frame
        kShare,      // its own share over the window
        kWindow,     // the thread's over the window, and more than its fair part of it
        kSustained,  // nearly all of its share, window after window
    };

    CSkinShare();
    ~CSkinShare();
    CSkinShare(const CSkinShare&) = delete;
    CSkinShare& operator=(const CSkinShare&) = delete;

    // A run of the skin's scripts (or work its scripts asked for) begins and ends; the outermost
    // counts. The run's time is charged by the frame it opens.
    void BeginScript();
    void EndScript();
    bool IsRunningScript() const { return m_scriptDepth > 0; }

    // For the running scripts: whether the skin has gone beyond what it may take (cheap: the
    // processor's clock is read only once the wall clock says it may be).
    EExcess CheckRunning();
    // The same, looked at now.
    EExcess Check();
    // What a run starting now may take, in milliseconds (0: nothing).
    double GetLeftMs();
    // Whether the skin's timers may tick now: not while it is beyond what it may take. A skin that
    // took nearly all of its share for thirty seconds is frozen: its timers do not tick again.
    bool MayTick(EExcess& excess);
    bool IsFrozen() const { return m_frozen; }
    void Freeze() { m_frozen = true; }

    // The skin has shown its first frame: from now on the share over a window holds.
    void MarkFirstFrame() { m_firstFrameShown = true; }
    bool HasShownFirstFrame() const { return m_firstFrameShown; }

    // The reason an excess gives, after "Script stopped: " or "Skin slowed: " (the part of a skin
    // beyond its window's, as it was last looked at).
    std::string Describe(EExcess excess) const;

    // What the skin took in the window now, in nanoseconds (the running frame included).
    std::int64_t GetSpentInWindow();

    // Whether the skin whose work is innermost on the calling thread may load no further: before
    // its first frame once its work took kLoadMs, after it once it is beyond its share (cheap: the
    // processor's clock is read only once the wall clock says it may be). False outside a skin's
    // work.
    static bool IsLoadBeyond();

    // Time the frames of the thread give the share (`script`: a script frame's).
    void Charge(std::int64_t nanoseconds, bool script);

private:
    friend class CWindowShare;

    // What the running frame has taken so far when it is this share's.
    std::int64_t Running(bool anyKind = false) const;
    EExcess Look(std::int64_t wallNow, std::int64_t& left);

    CWindowShare* m_windowShare; // its thread's skins, which it is one of
    CSlidingSum m_window{kShareWindowMs * 1'000'000, 100};
    CSlidingSum m_sustained{kSustainedWindowMs * 1'000'000, 30};
    std::int64_t m_firstFrameSpent = 0; // its scripts', before the first frame
    std::int64_t m_loadSpent = 0;       // all of its work before the first frame
    std::int64_t m_loadDeadline = 0;    // wall clock: before it the load cannot be beyond
    int m_scriptDepth = 0;
    std::int64_t m_runDeadline = 0;  // wall clock: before it the running scripts cannot be beyond
    std::int64_t m_tickDeadline = 0; // the same for the timers
    std::int64_t m_level = 0;        // the part of each skin of the window when last looked at
    bool m_firstFrameShown = false;
    bool m_frozen = false;
};

} // namespace Velto::Core
