#pragma once

// One AngelScript engine with the add-ons a skin script may use, the framework's own global
// functions (print, rand, exec, compile, eval, compileEval and the "bytecode" type) and one script
// module assembled from sections. Compiler messages and script exceptions go to the current
// message log as "Error: ", "Warning: " or "Exception: " texts with their section and position.
//
// Skin scripts are untrusted documents: the engine registers no file access, allows no unsafe
// references, confines #include to the folder of the including section (regular files only, read
// without waiting on them), refuses text that nests deeper than kMaxScriptNesting before it
// reaches the compiler (ScriptNesting.h), and bounds every run: a budget of steps and one of
// wall-clock time for the outermost run (the time the user reads a message box it opened left out),
// a bounded call stack, a bounded depth of nested runs, the memory budget its skin's engines share
// (ScriptMemory.h) and the share of the window's thread its skin has (core/SkinShare.h), compiling
// included. A run that goes beyond a budget is ended with "Exception: Script exceeded its time
// budget", "... its memory budget" or "... its limit of 500000 live objects ..."; a compile it asks
// for once its time or its skin's share is spent does not start. When a skin's script code may run
// at all is stated where the engine starts a run (ASEngine.cpp).
//
// No script code runs inside a release, in the collector or at an engine's end: a script class may
// not declare a destructor (refused by the scan and again on the built module, before any of its
// code runs), and the library runs no other script code when it frees an object.
//
// What the scripts make lives within bounds: the objects the collector holds for one engine are
// counted with the budget (kMaxCollectedObjects), what a run lets go of is collected after it (all
// of it, or a slice of time's worth when there is much), and an engine's end destroys the module's
// globals first, then has every object let go of the others so that all are freed in one pass.
// Each run is marked on its thread (core/ScriptRun.h): what it retires goes after it, and a fault
// during it is reported as its. A run holds its engine: a Release while one of the engine's runs is
// on the stack closes the engine (the running scripts end at their next step, none starts) and
// lets its AngelScript engine, context and module go only once the outermost of those runs has
// returned.
//
// Threads: one thread at a time, the thread that drives the skin model.

#include "core/RandomGenerator.h"
#include "core/ScriptRun.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/budgets/ScriptMemory.h"
#include "scripting/checker/ScriptNesting.h"

#include <angelscript.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace AngelScript
{
class CScriptBuilder;
class CScriptAny;
} // namespace AngelScript

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AngelScriptEngine
{

class CScriptStringFactory;

// One compiled script; must not outlive the engine that compiled it.
class IASScript
{
public:
    // True when the run finished.
    virtual bool Execute(Core::IMessageLog* log) = 0;
    // True when the run finished and typeId is the script's return type; the value is copied to
    // result (a handle gets a reference, an object is assigned, a primitive copied).
    virtual bool ExecuteWithResult(void* result, int typeId, Core::IMessageLog* log) = 0;
    virtual ~IASScript() = default;
};

class CASEngine
{
public:
    // Steps (loop iterations and calls) one outermost run may take before it is stopped.
    static constexpr std::int64_t kDefaultStepBudget = 20'000'000;
    // Wall-clock time one outermost run may take, in milliseconds (the step budget's order).
    static constexpr std::int64_t kDefaultTimeBudgetMs = 2000;
    // The largest script file read (a section or an include).
    static constexpr std::int64_t kMaxScriptFileBytes = std::int64_t{4} << 20;
    // exec and eval calls nested inside each other.
    static constexpr int kMaxNestedRuns = 16;
    // Runs of one engine nested inside each other: scripts that run each other through the skin's
    // objects (actions, value-changed scripts, callbacks), exec and eval among them. A run beyond
    // either bound, or one that would leave the thread less than kRunStackMargin of its stack, is
    // refused with the reason (once per engine: a timer would start the chain again at every tick).
    static constexpr int kMaxRunDepth = 64;
    static constexpr std::size_t kRunStackMargin = std::size_t{256} << 10;
    // The most one compile takes in: a module with all its sections, or one text. The compiler
    // spends about a second on that many tokens of its costliest forms.
    static constexpr std::size_t kMaxCompileTokens = 100'000;
    // What the compiler may hold per token of the text it compiles, at most (a sum of strings):
    // a compile starts only when that much is left in the memory budget.
    static constexpr std::size_t kCompileBytesPerToken = 512;
    // Runs of one script in a row that ended on the time budget before the script is stopped.
    static constexpr int kMaxRunsOverTime = 2;
    // Objects the garbage collector may hold for the scripts of one engine: beyond it a run ends
    // with the memory budget's message (the collector holds a reference of each, and walks them
    // all; the counts the script library keeps are bounded by the budget's units, ScriptMemory.h).
    static constexpr AngelScript::asUINT kMaxCollectedObjects = 500'000;
    // Up to this many objects held by the collector, a run's end collects all its garbage at once.
    // Beyond it the collector's whole pass, whose cost grows with the square of a chain it frees
    // link by link, is done in steps: those that fit in kCollectSliceMs after each run.
    static constexpr AngelScript::asUINT kFullCollectObjects = 4096;
    static constexpr std::int64_t kCollectSliceMs = 10;

    class CASScript;

    CASEngine();
    virtual ~CASEngine();

    CASEngine(const CASEngine&) = delete;
    CASEngine& operator=(const CASEngine&) = delete;

    // Sets the current log for good (may be null).
    void SetMessageLog(Core::IMessageLog* log) { m_log = log; }
    Core::IMessageLog* GetMessageLog() const { return m_log; }

    bool Create(Core::IMessageLog* log);
    // At once, or once the outermost run of this engine on the stack has returned (the engine is
    // closed meanwhile). The wrapper itself must outlive its runs: its owner is retired, not
    // deleted, while it may run (RetiredItems.h).
    void Release();
    // Whether a run of this engine is on the stack.
    bool IsRunning() const { return m_holds > 0; }
    // A Release waits for the runs on the stack.
    bool IsReleasePending() const { return m_releasePending; }

    AngelScript::asIScriptEngine* GetEngine() const { return m_engine; }
    AngelScript::asIScriptContext* GetContext() const { return m_context; }
    AngelScript::asIScriptModule* GetModule() const { return m_module; }

    bool StartNewModule(const char* name, Core::IMessageLog* log);
    bool AddScriptFile(const char* path, Core::IMessageLog* log);
    bool AddScriptSection(const char* section, const char* code, Core::IMessageLog* log);
    bool BuildModule(Core::IMessageLog* log);

    // Owned by the caller, or null. The code starts on line `line` of the section.
    IASScript* CompileScript(const char* code, Core::IMessageLog* log, const char* section, int line);
    IASScript* CompileScriptWithResult(const char* code, int returnTypeId, Core::IMessageLog* log);
    bool ExecuteString(const char* code, Core::IMessageLog* log);
    bool ExecuteStringWithResult(const char* code, void* result, int typeId, Core::IMessageLog* log);

    bool RegisterGlobalProperty(const char* declaration, void* address, Core::IMessageLog* log);

    // What the engine was given beyond its base set-up, in order: the record a checking process
    // replays to build the same interface before it compiles a text of this engine (ScriptChecker.h).
    // Each step is a kind, a number and texts.
    enum class EInterfaceStep : std::uint8_t
    {
        kAppTypes = 'A', // the application's script types (no texts)
        kClass = 'C',    // a class of the skin's objects: kind; name, element type
        kMember = 'P',   // a member of such a class: offset; class, declaration
        kGlobal = 'G',   // a global property: declaration
        kImport = 'O',   // an optional module: name
        kModule = 'S',   // a new module: name (empty: none given)
        kSection = 'F',  // a section of the module, includes resolved: name, text
        kBuild = 'B',    // the module is built
        // A global function (0) or property (1) of the engine, or a variable compiled into the
        // module (2), that no other step made, by its declaration: registered there with an
        // implementation that does nothing. Namespace, declaration.
        kDeclared = 'X',
    };
    void NoteInterface(EInterfaceStep step, std::int32_t number, std::initializer_list<std::string_view> texts);
    std::shared_ptr<const std::string> GetInterfaceRecord() const { return m_interface; }
    // The engine of the checking process: it compiles what it is given itself, and its includes
    // come as sections of their own; no global is given its value, since no script runs there.
    void SetCompilingForChecker() { m_forChecker = true; }
    // Compiles a function's whole text (a declaration and its body) in the module, or in a module
    // of its own when there is none; checked first in the checking process unless this is its engine.
    AngelScript::asIScriptFunction* CompileFunctionText(const std::string& text, const char* name, int line);
    // Registers the named optional module ("OpenGL" only) once per engine.
    bool LoadModule(const char* name);

    virtual void CollectGarbageStep();
    virtual void CollectGarbageFull();

    // The key under which the AngelScript engine's user data points back at this wrapper.
    static constexpr AngelScript::asPWORD kUserDataType = 0x56745331;

    // Runs a script function of this engine (an event callback): nested in the running script when
    // one of this engine runs on the thread, else in a context of its own. True when it finished.
    bool ExecuteFunction(AngelScript::asIScriptFunction* function);

    // Test hooks and limits.
    void SeedRandom(std::uint32_t seed) { m_random.Seed(seed); }
    void SetStepBudget(std::int64_t steps) { m_stepBudget = steps; }
    // Measured on the framework's time source (System::GetTimeSource), so tests can drive it, less
    // the time the user was held in a modal run the script opened (Core::GetWorkTime).
    void SetTimeBudget(std::int64_t milliseconds) { m_timeBudgetMs = milliseconds; }
    // The budget this engine charges, shared with the other engines of its skin (one reference is
    // taken). Every engine has one of its own until it is given another.
    void SetMemoryBudget(CScriptMemoryBudget* budget);
    CScriptMemoryBudget* GetMemoryBudget() const { return m_memory; }
    int GetAnyHandleTypeId() const { return m_anyHandleTypeId; }

    // The skin whose scripts this engine runs (shared with the engines of its nested skins): its
    // share of the window's thread bounds every run, and a skin stopped stops them all. Null: no
    // skin shown in a window (a test, a model of the plug-in's own).
    void SetSkinActivity(std::shared_ptr<Core::CSkinActivity> skin) { m_skin = std::move(skin); }
    const std::shared_ptr<Core::CSkinActivity>& GetSkinActivity() const { return m_skin; }
    // The skin's teardown has begun: no script of this engine runs from now on (its globals' end,
    // at Release, is the engine's own).
    void Close() { m_closed = true; }
    bool IsClosed() const { return m_closed; }

    // A native whose cost grows with what a script controls (a split, a search, a sort, a copy of
    // a container) counts its work here as it goes, in units of about a nanosecond each (a byte
    // compared or copied, an element visited), so that the time budget holds inside one call.
    // False once the run on this thread is beyond its time budget: the run is then ended with the
    // budget's message as the native returns, which it should do at once. True outside a run.
    static bool ChargeNativeWork(std::uint64_t units);

    // Held by every run for its whole length (its checks and accounting included), inside the run's
    // mark on the thread, so that a deferred Release happens before what the run retired goes; and
    // by a caller that keeps script functions of the engine across runs (an event's callbacks).
    class CRunHold
    {
    public:
        explicit CRunHold(CASEngine& engine) : m_engine(engine) { ++engine.m_holds; }
        ~CRunHold();
        CRunHold(const CRunHold&) = delete;
        CRunHold& operator=(const CRunHold&) = delete;

    private:
        CASEngine& m_engine;
    };

private:
    class CLogScope;
    void ReleaseNow();

    // Prepares a context of this engine for a run: the step budget and the exception callback.
    void SetUpContext(AngelScript::asIScriptContext* context);
    // False, with an Error logged at its place, for text that nests too deeply to be compiled;
    // its size and classes are added to the module's when `module` is true.
    bool CheckNesting(std::string_view code, const char* section, int firstLine, bool module = false,
                      std::size_t* tokens = nullptr);
    // `className` names the class a refused destructor belongs to.
    void ReportProblem(const SNestingProblem& problem, const char* section, int firstLine,
                       const std::string& className = std::string());
    // Whether that many tokens may be compiled now: few enough, and the memory budget holding what
    // compiling them may take; an Error names the section otherwise.
    // `held`: the code compiled is kept, counting a unit of the budget for each token.
    bool MayCompile(std::size_t tokens, const char* section, bool held = false);
    // Whether a compile may start at all: in a run, while neither the run's time nor its skin's
    // share is spent (else the run ends on its budget); at load, while the skin's scripts are not
    // stopped.
    bool MayCompileNow();
    void HoldCodeUnits(AngelScript::asIScriptFunction& function, std::size_t units);
    // Compiles the text in the checking process first (see ScriptChecker.h): true when it compiled
    // there; false with the compiler's messages, or the reason it was refused, logged. The time it
    // may take is what is left of the time budget since `start` (in a run: the run's); the time it
    // waited for a checker to start is no part of the budget: `start` (and the run's) move past it.
    bool CompileElsewhereFirst(ScriptCheck::ECheckKind kind, const char* section, int line, const std::string& text,
                               std::uint64_t& start);
    // After this engine's own compile of a text the checker compiled: whether what compiled here
    // (its digest) is what compiled there; false with the reason logged, and the text refused from
    // now on, when it is not.
    bool MatchesCheck(std::uint64_t digest, ScriptCheck::ECheckKind kind, const char* section, int line,
                      const std::string& text);
    // Where a refused text was: the sections of the module, or the exec() call that handed it over.
    std::string DescribePlace(ScriptCheck::ECheckKind kind, const char* section, int line) const;
    bool AddSection(const char* section, std::string_view code);
    // Notes the global functions and properties registered on the engine directly, as of now.
    void NoteDeclarations();
    // The record a check is made against: the interface with the direct declarations of now.
    std::shared_ptr<const std::string> RecordForCheck();
    // After a compile: false, with the budget's message, when it went beyond the memory budget or
    // (at load, from `start`; in a run, the run's) the time budget.
    bool CheckCompiled(std::uint64_t start, const char* section);
    // A script file's text, read without waiting on it and only when it is a regular file inside
    // the folder (empty: anywhere); false with an Error logged.
    bool ReadScriptFile(const std::string& path, const std::string& folder, std::string& text);
    // Whether the time budget is spent since `start` (work time units), or all but `marginMs` of it.
    bool IsOverTime(std::uint64_t start, std::int64_t marginMs = 0) const;
    // Whether a run may start now: the engine is not closed and its skin neither stopped nor
    // beyond its share (which then stops it, reported once).
    bool MayRun();
    // Stops the skin's scripts for its share and reports it once, on this engine's log.
    void StopSkinForShare(Core::CSkinShare::EExcess excess);
    void ReportSkinStopped();
    // The file of the skin whose scripts these are, for a fault's report; null when not known.
    const char* SkinName() const { return m_skin != nullptr ? m_skin->GetName().c_str() : nullptr; }
    // Marks the compile of the section's text (a fault in it is the skin's script's).
    Core::CSkinWorkScope CompileMark(const char* section) const;
    // Whether a run (of `function`, or of an exec() or eval() text) may nest where it is asked for;
    // false with the reason logged.
    bool MayNest(AngelScript::asIScriptFunction* function, bool text);
    // Brackets an outermost or nested run: the budget is reset by the outermost one.
    void BeginRun();
    void EndRun();
    // Every run of a script function goes through here: bounded nesting, a context of this engine,
    // the step budget, and the return value copied to result when typeId is not 0. True when the
    // run finished (and its value was copied).
    bool RunFunction(AngelScript::asIScriptFunction* function, void* result, int typeId);

    static void MessageCallback(const AngelScript::asSMessageInfo* message, void* self);
    static void ExceptionCallback(AngelScript::asIScriptContext* context, void* self);
    static void LineCallback(AngelScript::asIScriptContext* context, void* self);
    // Ends the run on the context for its memory or its time budget; `report` logs the message.
    void EndRunOnBudget(AngelScript::asIScriptContext* context, bool overMemory, bool report);
    // The contexts the engine asks for to run script code itself: set up and budgeted as runs.
    static AngelScript::asIScriptContext* RequestContext(AngelScript::asIScriptEngine* engine, void* self);
    static void ReturnContext(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* context,
                              void* self);
    static int IncludeCallback(const char* include, const char* from, AngelScript::CScriptBuilder* builder,
                               void* self);

    bool EnsureModule();
    // The script classes the built module made or reaches.
    std::vector<AngelScript::asITypeInfo*> ReachedClasses() const;
    // False, with the class and its place logged, when one of the classes has a destructor: the
    // library runs one inside its release of the object, in the collector and at the engine's
    // end, where no script code may run.
    bool HasNoDestructors(const std::vector<AngelScript::asITypeInfo*>& classes);
    // Has the memory budget count the classes' objects with the handles they hold.
    void WeighClasses(const std::vector<AngelScript::asITypeInfo*>& classes);
    void ReportDestructor(const AngelScript::asITypeInfo& type, const AngelScript::asIScriptFunction& destructor);
    // Calls the script builder, which reads a text's directives with string calls that throw on
    // some malformed texts: a throw refuses the module with the reason. False when the call failed.
    template <class FCall> bool CallBuilder(const char* section, FCall&& call);
    // Gives the module's global variables their values, in a run with the budgets of any other.
    bool InitializeGlobals();
    AngelScript::asIScriptFunction* CompileLocal(std::string_view code, int returnTypeId, const char* section,
                                                 int line);
    bool ExecuteLocal(std::string_view code, void* result, int typeId);
    // After the outermost run: the garbage it left, all of it or what a slice of time allows.
    void CollectAfterRun();
    // At the engine's end, once its modules are gone: every object the collector holds lets go of
    // what it refers to, so that the collector frees them all in one pass rather than one link of
    // a chain per pass.
    void BreakCollectedObjects();
    // Whether the collector holds more objects than a skin's scripts may.
    bool HoldsTooManyObjects() const;
    // What a run that went beyond the memory budget or a limit of objects is told: which it was,
    // and what was held.
    std::string DescribeMemoryExcess() const;
    // The context that runs a nested script of this engine: the active one when it is ours (its
    // state pushed), else the own context, else a new one. Answers whether a state was pushed.
    AngelScript::asIScriptContext* AcquireContext(bool& pushed, bool& created);
    void ReleaseContext(AngelScript::asIScriptContext* context, bool pushed, bool created);

    // Script-visible functions.
    void Print(const std::string& text);
    double Rand(double min, double max);
    bool ExecText(const std::string& code);
    bool ExecBytecode(const void* item);
    void* Compile(const std::string& code);
    AngelScript::CScriptAny* EvalText(const std::string& code);
    AngelScript::CScriptAny* EvalBytecode(const void* item);
    void* CompileEval(const std::string& code);
    void RegisterApi();

    AngelScript::asIScriptEngine* m_engine = nullptr;
    AngelScript::asIScriptContext* m_context = nullptr;
    AngelScript::asIScriptModule* m_module = nullptr;
    AngelScript::CScriptBuilder* m_builder = nullptr;
    Core::IMessageLog* m_log = nullptr;
    // The builder threw while it read a section of the module being made: the module is not built.
    bool m_builderThrew = false;
    bool m_openGLLoaded = false;
    int m_anyHandleTypeId = 0;
    Core::CRandomGenerator m_random;
    std::int64_t m_stepBudget = kDefaultStepBudget;
    std::int64_t m_stepsLeft = kDefaultStepBudget;
    std::int64_t m_timeBudgetMs = kDefaultTimeBudgetMs;
    std::uint64_t m_runStart = 0; // work time (Core::GetWorkTime), at the start of the outermost run
    CScriptMemoryBudget* m_memory = nullptr; // one reference
    CScriptStringFactory* m_strings = nullptr;
    int m_runDepth = 0;
    int m_textDepth = 0; // exec() and eval() texts running
    bool m_nestingReported = false;
    bool m_overTime = false; // the outermost run going on, or the last one, ended on its time
    bool m_overMemory = false; // the same for the memory budget
    std::shared_ptr<Core::CSkinActivity> m_skin; // null: no skin's share to keep
    bool m_closed = false;
    int m_holds = 0;               // runs of this engine on the stack (CRunHold)
    bool m_releasePending = false; // Release asked for while held
    // The module being assembled: its sections' size, named initial values and classes.
    std::size_t m_moduleTokens = 0;
    int m_moduleInitialValues = 0;
    SClassGraph m_moduleClasses;
    // What the engine was given, for the checking process (copied before it changes while shared).
    std::shared_ptr<std::string> m_interface;
    std::vector<std::string> m_moduleSections; // the names of the module's sections
    bool m_forChecker = false;
    // The record last made for a check, and the engine's counts of functions and properties then.
    std::shared_ptr<const std::string> m_checkRecord;
    const std::string* m_checkRecordBase = nullptr;
    std::size_t m_checkRecordBaseSize = 0;
    AngelScript::asUINT m_checkedFunctions = 0;
    AngelScript::asUINT m_checkedProperties = 0;
    // The functions and properties every engine registers as it is made, the checker's too: the
    // record leaves them out.
    AngelScript::asUINT m_madeFunctions = 0;
    AngelScript::asUINT m_madeProperties = 0;
    // The record and the digest of the checker's last answer that a text compiled.
    std::shared_ptr<const std::string> m_checkedRecord;
    std::uint64_t m_checkedDigest = 0;
    // The live scripts made here, not owned; Release detaches them from the engine.
    std::unordered_set<CASScript*> m_scripts;
    // Where the runs the engine asks contexts for are marked, innermost last.
    std::vector<std::unique_ptr<Core::CScriptRunScope>> m_requestedRuns;
};

// Wraps a script text as an expression for eval: unchanged when it holds "return", else
// "return any(" + text without a final ";" + ");".
std::string WrapExpression(const std::string& text);

} // namespace Velto::AngelScriptEngine
