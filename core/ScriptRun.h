#pragma once

// Script code and skin actions running on a thread, as the script engines and the skin's actions
// tell it (a scope around each run), for what cannot depend on the script engines themselves:
//
// - What a running script retires goes after the runs. A script's change may retire what the
//   script runs from: the collection item that holds the command running it, the command, the
//   event whose listeners are being called. Whoever retires such objects hands them to
//   DeleteAfterScriptRuns; they are deleted when the outermost run of the thread ends (at once
//   when no script runs). An action of a skin counts as a run. What its callers up to the run
//   loop may stand on too (a collection item, a nested skin's content) waits for the loop's next
//   turn instead (appengine/collections/RetiredItems.h).
//
// - What would destroy or replace what a run stands on (a nested skin's new source, another skin,
//   a close) waits for the outermost run: AfterSkinWork hands it back to the run loop then.
//
// - A skin's own work waits while the skin has a script or an action on the stack
//   (CSkinActivity): a modal run that the skin opened lets the run loop turn inside that work, and
//   none of the skin's timers and posted work may start there.
//
// - A skin's work takes a bounded share of the thread (CSkinActivity again, SkinShare.h).
//
// - A fatal signal while a script runs is the script's, one during a skin's action, teardown or
//   compile the skin's. The innermost run's place (the section and line it has got to, and its
//   skin) is kept where a signal handler reads it without allocating or locking
//   (DescribeRunningScript, DescribeRunningScriptsSkin, DescribeSkinWork). A program that loads
//   bundles carrying their own copy of this code shares its record with them: the bundles' runs
//   are written where the program's handler reads (see ScriptRun.cpp).
//
// Threads: each thread has its own runs; every call acts on the calling thread's. A CSkinActivity
// belongs to the GUI thread.

#include "core/Ownership.h"
#include "core/SkinShare.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velto::Core
{

// Where a run is, as a signal handler reads it: its section (file) and line (0: not known) where it
// began, and, while it runs, what finds the section and line it has got to (the script engine's
// record of its context, read without allocating or locking; 0 when it cannot tell).
struct SScriptPlace
{
    using Locator = int (*)(const void* context, const char** section);
    const char* section = nullptr;
    int line = 0;
    const void* context = nullptr;
    Locator locate = nullptr;
};

class CScriptRunScope
{
public:
    // Where the running code was written: a section (file) name and its line (0: not known); the
    // skin whose script it is (its file; null or empty: not known). The texts are not copied:
    // they must outlive the scope (the script engine's section names, the skin's name).
    CScriptRunScope(const char* section, int line, const char* skin = nullptr);
    // The outermost scope of the thread deletes what was retired during it.
    ~CScriptRunScope();

    CScriptRunScope(const CScriptRunScope&) = delete;
    CScriptRunScope& operator=(const CScriptRunScope&) = delete;

    // While the context runs the script (and only then: null lets go of it before the context
    // goes), a fault is named where `locate` finds the run has got to.
    void Follow(const void* context, SScriptPlace::Locator locate);

    static constexpr std::size_t kPlaceRoom = 256;

private:
    const SScriptPlace* m_outerPlace;
    const char* m_outerSkin;
    // Two records: the one being written is never the one a signal handler may be reading.
    SScriptPlace m_places[2];
    int m_current = 0;
};

// Whether script code, or a skin's action, runs on the calling thread.
bool IsScriptRunning();

// Deletes the object now when no script runs on the calling thread, else when its outermost run
// ends. Null is ignored.
void DeleteAfterScriptRuns(IDestroy* object);

template <class T> class TDeleteLater final : public IDestroy
{
public:
    explicit TDeleteLater(T* object) : m_object(object) {}
    ~TDeleteLater() override { delete m_object; }
    TDeleteLater(const TDeleteLater&) = delete;
    TDeleteLater& operator=(const TDeleteLater&) = delete;

private:
    T* m_object;
};

// The same for an object of any type.
template <class T> void DeleteAfterScriptRuns(T* object)
{
    if (object == nullptr)
        return;
    if (!IsScriptRunning())
        delete object;
    else
        DeleteAfterScriptRuns(static_cast<IDestroy*>(new TDeleteLater<T>(object)));
}

// Work that would destroy or replace what a running script or action stands on: runs now when
// none runs on the calling thread, else as the outermost one returns, inside its return, where it
// should only hand the work to the run loop.
void AfterSkinWork(std::function<void()> work);

// Async-signal-safe: copies the innermost running script's place of the calling thread into the
// buffer (NUL-terminated, cut to fit) and answers its length; 0 when no script runs.
std::size_t DescribeRunningScript(char* buffer, std::size_t size);
// Async-signal-safe, the same for the skin whose script that is; 0 when not known.
std::size_t DescribeRunningScriptsSkin(char* buffer, std::size_t size);
// Async-signal-safe, the same for what a skin does without a script on the thread: the innermost
// action or teardown, as a phrase ("the skin's action box of /skins/a.xml(4) ran"); 0 when none.
std::size_t DescribeSkinWork(char* buffer, std::size_t size);

// One skin shown in a window, with what it nests (its sub-skins, its collection items): whether its
// work is on the GUI thread's stack, and what it has taken of that thread (its share, SkinShare.h).
// A skin beyond its share has its scripts stopped for good, with one reason, and its timers wait
// (or, once it has spent its share window after window, stop for good).
class CSkinActivity
{
public:
    // The skin's file, for messages and fault reports.
    explicit CSkinActivity(std::string name = std::string());
    ~CSkinActivity();
    CSkinActivity(const CSkinActivity&) = delete;
    CSkinActivity& operator=(const CSkinActivity&) = delete;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    // A script or an action of the skin is on the stack.
    bool IsBusy() const { return m_depth > 0; }
    // The skin has script code (compiled or run): from now on its work holds its window's.
    void MarkScripted() { m_scripted = true; }
    // Whether the window's timers and posted work wait for the skin: a script or an action of a
    // skin with script code is on the stack. A skin without any (the product's own) keeps drawing
    // under a file panel its action opened: nothing a timer starts there can run script code, and
    // an action started again inside itself is refused.
    bool HoldsItsWork() const { return m_depth > 0 && m_scripted; }
    // Runs `then` once the skin's work has returned (at once when none is on the stack), inside
    // that return: `then` should hand work back to the run loop, not do it.
    void WhenIdle(std::function<void()> then);

    // A script run of the skin (or other work its scripts asked for, a nested skin's load) begins
    // and ends; the outermost of the skin's on the stack counts.
    void BeginScript();
    void EndScript();
    bool IsRunningScript() const { return m_share.IsRunningScript(); }
    // The skin has shown its first frame: from now on the share over a window holds.
    void MarkFirstFrame() { m_share.MarkFirstFrame(); }
    bool HasShownFirstFrame() const { return m_share.HasShownFirstFrame(); }
    CSkinShare& GetShare() { return m_share; }

    // Whether the skin's timers may tick now: not while it is beyond its share (it is slowed,
    // which is reported once), nor once it is frozen (its scripts stop too, with the reason).
    bool MayTick();

    // The skin's scripts run no more, for `excess` (which freezes the skin when it is the share
    // held window after window) or for another reason; the first reason is kept.
    void StopFor(CSkinShare::EExcess excess);
    void Stop(const std::string& reason);
    bool IsStopped() const { return m_stopped; }
    const std::string& GetStopReason() const { return m_stopReason; }
    // True once, for whoever reports the stop.
    bool TakeStopReport();
    // "Error: Script stopped: <reason>, in <skin>" ("Skin stopped" for a skin without scripts).
    std::string DescribeStop() const;
    // Where the skin's own reports go (a stop or a slowing its scripts do not report); none: not
    // reported.
    void SetReporter(std::function<void(int severity, const std::string& text)> reporter)
    {
        m_reporter = std::move(reporter);
    }

private:
    friend class CSkinWorkScope;
    void Enter() { ++m_depth; }
    void Leave();

    std::string m_name;
    int m_depth = 0;
    std::vector<std::function<void()>> m_whenIdle;
    CSkinShare m_share;
    bool m_scripted = false;
    bool m_stopped = false;
    bool m_stopReported = false;
    bool m_slowReported = false;
    std::string m_stopReason;
    std::function<void(int, const std::string&)> m_reporter;
};

// A skin's action (or teardown) on the stack of the calling thread: its skin is busy meanwhile,
// what is retired waits for it, and a fault is reported as the skin's (`phrase`, as
// DescribeSkinWork answers it). The skin may be null.
class CSkinWorkScope
{
public:
    enum class EKind
    {
        kAction,   // a run: the skin is busy, work waits for it
        kTeardown, // only named in a fault's report
        kCompile,  // the same, for the skin's script text being compiled
    };
    CSkinWorkScope(std::shared_ptr<CSkinActivity> skin, EKind kind, const std::string& phrase);
    ~CSkinWorkScope();
    CSkinWorkScope(const CSkinWorkScope&) = delete;
    CSkinWorkScope& operator=(const CSkinWorkScope&) = delete;

private:
    std::shared_ptr<CSkinActivity> m_skin;
    // An action's time, what it retired included, is its skin's.
    std::optional<CSkinWorkFrame> m_frame;
    EKind m_kind;
    const char* m_outerPhrase;
    char m_phrase[CScriptRunScope::kPlaceRoom];
};

} // namespace Velto::Core
