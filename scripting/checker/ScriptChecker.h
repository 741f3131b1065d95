#pragma once

// Compiles a skin's script text in a process of its own before the host's engine may compile it.
// AngelScript's compiler is a third-party library built with its assertions on, and skins come
// from anywhere: round after round, texts were found that crash it, abort it on an assertion or
// keep it busy for minutes. The host's engine therefore compiles only what a checking process
// (the program kProgramName, shipped beside the executable that holds this code: the bundle's,
// or a test program's) has compiled first, with the same interface registered, under limits of
// CPU time, memory and stack. Whatever else happens to the checker (a crash, an abort, a limit, an
// answer that cannot be read, a checker that is missing or cannot be started) refuses the text.
//
// The interface is the record an engine keeps of what it was given beyond its base set-up, in
// order (its application types, the classes and globals of the skin's objects, the optional
// modules, the module's sections with their includes resolved, its builds): the checker replays
// it into an engine of its own (CASAppScriptEngine::ReplayInterface) and compiles the text there.
//
// One checker runs at a time for the process and takes text after text; after a limit or a crash
// the next text gets a new one. An answer about the text is kept for the process, keyed by the
// text, its place and the interface it was checked against (compared whole, not by a hash a skin
// could collide with), so a text already checked is not checked again; what the checker's
// surroundings caused (a checker killed while idle or while it compiled, one that would not start,
// a time-out that depends on the time that was left) is not kept.
//
// The checker is contained, not only apart: it runs through the keeper (ContainedProcess.h), in
// a PID namespace of its own where the kernel allows one, so that nothing it starts outlives it or
// the host; it inherits no descriptor of the host but its socket and /dev/null, gets an
// environment of its own, and once its set-up is done it holds hard limits it cannot lift, no new
// privileges, and makes only the system calls compiling and answering need, each by its arguments.
//
// Starts are bounded: after checkers ended on texts in quick succession, no new one is started
// for a while (longer each time, up to kMaxHold) and texts are refused with the reason meanwhile,
// so that a text made new on every timer tick cannot keep the host starting checkers. The wait for
// a start is no part of a script's time budget (a process start, whose time the machine's load
// decides, not the text): it is bounded by kStartPatience. The wait for a start that replaces a
// checker that ended on a text in the spell is the texts' doing: it counts in the text's time.
//
// One text has one budget, however many checkers it takes: the time a text spent on checkers that
// did not answer (a time-out, a checker that ended) is taken from what a check of the same text
// may take again for a while (kSpentSpell), so that a text no checker answers holds a skin's load
// and its fallbacks once, not once for each.
//
// Threads: any; checks are made one at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/contained/RestartHold.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/contained/SkinFileScan.h"

namespace Velto::AngelScriptEngine
{

struct SScriptCheckResult
{
    enum class EVerdict
    {
        kCompiled,    // compiled in the checker: the host may compile it
        kNotCompiled, // the compiler gave errors: messages holds them
        kRefused,     // the checker did not answer: reason says why
    };
    EVerdict verdict = EVerdict::kRefused;
    // The compiler's messages in the checker, for a text that did not compile.
    std::vector<std::pair<int, std::string>> messages;
    // What ended the check, for a refused text ("the script compiler crashed on it").
    std::string reason;
    // How long the check waited for a checker to start where that wait is no part of the script's
    // time budget (the engine leaves it out): a process start, whose time the machine's load
    // decides, not the text. Zero for an answer kept, and where the wait counted in the text's time.
    std::chrono::nanoseconds startWait{0};
    // For a text that compiled: the digest of what the checker compiled, which the host's own
    // compile must match (ScriptCheck::DigestModule, DigestFunction).
    std::uint64_t digest = 0;
};

// What the host's own compile of a text will have, which the check is made under.
struct SScriptCheckBounds
{
    // What is left of the script's time budget, and the budget (none: the time is the budget).
    std::chrono::milliseconds time{0};
    std::chrono::milliseconds budget{0};
    // Bytes left in the memory budget the compile is charged to, and on the compiling thread's
    // stack (the checker's own limits hold beyond them).
    std::uint64_t memory = UINT64_MAX;
    std::uint64_t stack = UINT64_MAX;
};

// The stack left to the calling thread below `here`, from the bounds of its stack (found once per
// thread); UINT64_MAX when they are not known.
std::uint64_t ThreadStackLeft(const void* here);

class CScriptChecker
{
public:
    static constexpr const char* kProgramName = "tessellar-script-check";
    // What one check may hold of the checker beyond what it held when it was ready.
    static constexpr std::uint32_t kDefaultMemoryLimitMB = 512;
    // The stack of the thread that compiles in the checker (kilobytes).
    static constexpr std::uint32_t kDefaultStackLimitKB = 64 * 1024;
    // How long a new checker may take to start before it counts as one that cannot be started.
    static constexpr std::chrono::seconds kStartTimeout{15};
    // How long the time a text spent on checkers that did not answer counts against its next
    // checks, from the last of them.
    static constexpr std::chrono::seconds kSpentSpell{30};
    // How long texts wait for a start, one after the other, outside their time budget: a sanitized
    // checker on a loaded machine takes seconds to start, and a skin's scripts are not refused for
    // that; a start that has taken this long holds no text any more.
    static constexpr std::chrono::seconds kStartPatience{10};
    // The longest a new start is held back after checkers ended on texts.
    static constexpr std::chrono::seconds kMaxHold = Containment::CRestartHold::kMaxHold;

    // The one checker of the process.
    static CScriptChecker& Get();

    CScriptChecker(const CScriptChecker&) = delete;
    CScriptChecker& operator=(const CScriptChecker&) = delete;

    // Checks a text against an interface record, within the time given (at least a millisecond):
    // what was left of a script's time budget of `budget` (none: the time given is the whole
    // budget). The time is the compile's: it counts from when a checker is ready, and a start
    // waited for is bounded by kStartPatience instead (result.startWait), unless it replaces a
    // checker that ended on a text. The record is shared, not copied, while the answer is kept.
    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ScriptCheck::ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             std::chrono::milliseconds timeLimit,
                             std::chrono::milliseconds budget = std::chrono::milliseconds(0));
    // The same under the bounds of the host's compile. An answer kept is answered again only under
    // bounds it holds for: a text that compiled, while the memory it took is left and the stack it
    // was checked with; a text refused for memory or stack, while no more is there.
    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ScriptCheck::ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             const SScriptCheckBounds& bounds);

    // The host's own compile of a text the checker answered came out otherwise: the text is
    // refused with `reason` from now on, and the checker that answered is ended.
    void ReportMismatch(const std::shared_ptr<const std::string>& record, ScriptCheck::ECheckKind kind,
                        const std::string& section, int line, const std::string& text, const std::string& reason);

    // The digest a checker's ready answer must carry: this process's compile of the warm-up
    // (ScriptCheck::CompileWarmUp), made once.
    static std::uint64_t WarmUpDigest();

    // Starts the checker on a thread of its own unless one runs or is starting: called as a skin
    // with scripts begins to load, so that the start overlaps the load. Never waits for a check.
    static void StartSoon();
    // The same, earlier: a skin may be loaded from the file soon (a plug-in instance was made),
    // and the checker starts when the file names scripts (a SCRIPT element or a script attribute
    // in its first kSkinScanBytes). Reads the file; never waits for a check.
    static void StartSoonForSkin(const std::string& path);
    static constexpr std::size_t kSkinScanBytes = Containment::kSkinScanBytes;

    // The checker program: by default kProgramName in the folder of the executable or bundle that
    // holds this code. Setting it ends the checker running (keeping the answers).
    void SetProgramPath(const std::string& path);
    std::string GetProgramPath();
    // Limits for the next checkers started: memory in megabytes, stack in kilobytes.
    void SetLimits(std::uint32_t memoryMB, std::uint32_t stackKB);
    // Ends the checker running, forgets every answer kept and lets the next text start one at once.
    void Reset();
    // How many checkers were started, and how many checks were sent to one (not answered from the
    // answers kept), since the process began.
    std::uint64_t GetStartedCount();
    std::uint64_t GetCheckCount();
    // The process of the checker program running (0 for none, or while it starts); the keeper
    // that holds it is its parent or grandparent.
    int GetCheckerProcess();
    // How long the threads that asked for checks waited for checkers, starts included, since the
    // process began: time a window's work spent in another process.
    std::chrono::nanoseconds GetWaitTime();

private:
    CScriptChecker();
    ~CScriptChecker();

    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace Velto::AngelScriptEngine
