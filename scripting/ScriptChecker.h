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
// the next text gets a new one. An answer is kept for the process, keyed by the text, its place and
// the interface it was checked against (compared whole, not by a hash a skin could collide with),
// so a text already checked is not checked again.
//
// Threads: any; checks are made one at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ScriptCheckProtocol.h"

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
};

class CScriptChecker
{
public:
    static constexpr const char* kProgramName = "tessellar-script-check";
    // What one check may hold of the checker beyond what it held when it was ready.
    static constexpr std::uint32_t kDefaultMemoryLimitMB = 512;
    // The stack of the thread that compiles in the checker (kilobytes).
    static constexpr std::uint32_t kDefaultStackLimitKB = 64 * 1024;
    // How long a new checker may take to start before it counts as one that cannot be started.
    static constexpr std::chrono::seconds kStartTimeout{30};

    // The one checker of the process.
    static CScriptChecker& Get();

    CScriptChecker(const CScriptChecker&) = delete;
    CScriptChecker& operator=(const CScriptChecker&) = delete;

    // Checks a text against an interface record, within the time given (at least a millisecond).
    // The record is shared, not copied, while the answer is kept.
    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ScriptCheck::ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             std::chrono::milliseconds timeLimit);

    // The checker program: by default kProgramName in the folder of the executable or bundle that
    // holds this code. Setting it ends the checker running and forgets every answer kept.
    void SetProgramPath(const std::string& path);
    std::string GetProgramPath();
    // Limits for the next checkers started: memory in megabytes, stack in kilobytes.
    void SetLimits(std::uint32_t memoryMB, std::uint32_t stackKB);
    // Ends the checker running and forgets every answer kept.
    void Reset();
    // How many checkers were started, and how many checks were sent to one (not answered from the
    // answers kept), since the process began.
    std::uint64_t GetStartedCount();
    std::uint64_t GetCheckCount();

private:
    CScriptChecker();
    ~CScriptChecker();

    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace Velto::AngelScriptEngine
