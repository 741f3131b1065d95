#include "scripting/engine/ASEngine.h"

#include "appengine/parser/SkinFileRule.h"
#include "core/MessageLog.h"
#include "core/Path.h"
#include "core/ScriptFrame.h"
#include "core/TimeSource.h"
#include "scripting/opengl/OpenGLModule.h"
#include "scripting/opengl/OpenGLModuleGuard.h"
#include "scripting/containers/ScriptAny.h"
#include "scripting/containers/ScriptArray.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/checker/ScriptChecker.h"
#include "scripting/containers/ScriptDictionary.h"
#include "scripting/budgets/ScriptNativeCalls.h"
#include "scripting/checker/ScriptNesting.h"
#include "scripting/containers/ScriptRef.h"
#include "scripting/containers/ScriptString.h"
#include "scripting/containers/ScriptStringType.h"

#include <angelscript/scriptany.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scriptmath.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

namespace
{

constexpr const char* kLocalName = "_LocalScript_";
// A script's call stack and its value stack: deep recursion stops with an exception instead of
// exhausting the process.
constexpr asPWORD kMaxCallStack = 2000;
// The stack's bytes bound the handles it may hold, each a reference the library counts (see
// ScriptMemory.h): 131,072 of them.
constexpr asPWORD kMaxValueStack = 1024 * 1024;

// The native side of the script type "bytecode": a compiled script with a plain reference count.
class CBytecode
{
public:
    explicit CBytecode(IASScript* script) : m_script(script) {}
    CBytecode(const CBytecode&) = delete;
    CBytecode& operator=(const CBytecode&) = delete;

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0)
            delete this;
    }
    int GetRefCount() const { return m_refs; }
    IASScript& Get() const { return *m_script; }

private:
    ~CBytecode() = default;

    int m_refs = 1;
    std::unique_ptr<IASScript> m_script;
};

// The units a compiled text holds of its budget while it lives (its reference to the budget).
struct SCodeUnits
{
    CScriptMemoryBudget* budget;
    std::size_t units;
};
constexpr asPWORD kCodeUnitsUserData = CASEngine::kUserDataType + 1;

void ReleaseCodeUnits(asIScriptFunction* function)
{
    auto* held = static_cast<SCodeUnits*>(function->GetUserData(kCodeUnitsUserData));
    if (held == nullptr)
        return;
    held->budget->UncountUnits(held->units);
    held->budget->Release();
    delete held;
}

// Copies a finished run's return value: a handle gets a reference, an object is assigned, a
// primitive copied.
bool CopyResult(asIScriptEngine& engine, asIScriptContext& context, void* result, int typeId)
{
    void* address = context.GetAddressOfReturnValue();
    if (address == nullptr)
        return false;
    if ((typeId & asTYPEID_OBJHANDLE) != 0)
    {
        void* object = *static_cast<void**>(address);
        *static_cast<void**>(result) = object;
        if (object != nullptr)
            engine.AddRefScriptObject(object, engine.GetTypeInfoById(typeId));
    }
    else if ((typeId & asTYPEID_MASK_OBJECT) != 0)
    {
        engine.AssignScriptObject(result, address, engine.GetTypeInfoById(typeId));
    }
    else
    {
        const int size = engine.GetSizeOfPrimitiveType(typeId);
        if (size <= 0)
            return false;
        std::memcpy(result, address, static_cast<std::size_t>(size));
    }
    return true;
}

// AngelScript is prepared for threads once per process and unprepared when the process ends. Its
// memory functions come first: every block it ever takes must be charged and freed by them.
void PrepareOnce()
{
    struct SPrepared
    {
        SPrepared()
        {
            InstallScriptMemoryFunctions();
            asPrepareMultithread(nullptr);
        }
        ~SPrepared() { asUnprepareMultithread(); }
    };
    static SPrepared prepared;
}

// " in section(line:column)" where the script has a section name.
void AppendPlace(std::string& text, const char* section, int line, int column)
{
    if (section == nullptr || section[0] == '\0')
        return;
    text += " in ";
    text += section;
    text += "(" + std::to_string(line) + ":" + std::to_string(column) + ")";
}

// True when one of the '/'-separated components of the path is "..".
// Where the script running on the context has got to. Read by a fault's report: the script
// library's record of the context, read without allocating or locking.
int LocateRun(const void* context, const char** section)
{
    auto* running = static_cast<asIScriptContext*>(const_cast<void*>(context));
    if (running == nullptr || running->GetState() != asEXECUTION_ACTIVE)
        return 0;
    return running->GetLineNumber(0, nullptr, section);
}

bool HasParentComponent(std::string_view path)
{
    for (std::size_t start = 0; start <= path.size();)
    {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// A log handed to an operation is current for the operation's duration only.
class CASEngine::CLogScope
{
public:
    CLogScope(CASEngine& engine, Core::IMessageLog* log) : m_engine(engine), m_previous(engine.m_log)
    {
        if (log != nullptr)
            engine.m_log = log;
    }
    ~CLogScope() { m_engine.m_log = m_previous; }
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

private:
    CASEngine& m_engine;
    Core::IMessageLog* m_previous;
};

CASEngine::CRunHold::~CRunHold()
{
    if (--m_engine.m_holds == 0 && m_engine.m_releasePending)
        m_engine.ReleaseNow();
}

// ---------------------------------------------------------------------------------------------
// CASScript

class CASEngine::CASScript : public virtual IASScript
{
public:
    CASScript(asIScriptFunction* function, CASEngine& engine) : m_function(function), m_engine(engine)
    {
        m_engine.m_scripts.insert(this);
    }
    ~CASScript() override
    {
        // A script that outlives its engine's Release must not touch the engine: Release has
        // already let go of its function and forgotten the script.
        if (m_function != nullptr)
        {
            m_engine.m_scripts.erase(this);
            m_function->Release();
        }
    }
    // The engine goes: the function goes with it, and the script never touches the engine again.
    void Detach()
    {
        if (m_function != nullptr)
            m_function->Release();
        m_function = nullptr;
    }
    CASScript(const CASScript&) = delete;
    CASScript& operator=(const CASScript&) = delete;

    bool Execute(Core::IMessageLog* log) override { return Run(nullptr, 0, log, false); }
    bool ExecuteWithResult(void* result, int typeId, Core::IMessageLog* log) override
    {
        return Run(result, typeId, log, true);
    }

private:
    bool Run(void* result, int typeId, Core::IMessageLog* log, bool withResult)
    {
        if (m_function == nullptr || m_stopped)
            return false;
        {
            // A refusal is reported where the run would have reported.
            CLogScope scope(m_engine, log);
            if (!m_engine.MayRun())
                return false;
        }
        // Whatever the run retires (this script with its command, maybe) goes after this scope:
        // nothing of the script is touched once it ends.
        const bool outermost = m_engine.m_runDepth == 0;
        // A frame whose budget its other scripts spent is shown without this one (ScriptFrame.h).
        Core::SScriptFrame* frame = outermost ? Core::GetScriptFrame() : nullptr;
        if (frame != nullptr && frame->started && m_engine.IsOverTime(frame->start))
            return false;
        // A frame drawn while the skin's own script or action is on the stack (a modal run it
        // opened draws the windows) shows its last picture: its scripts wait for the skin.
        if (Core::GetScriptFrame() != nullptr && m_engine.m_skin != nullptr && m_engine.m_skin->IsBusy())
            return false;
        // What the run retired goes as the scope below ends: still the skin's work.
        std::optional<Core::CSkinWorkFrame> work;
        if (m_engine.m_skin != nullptr)
            work.emplace(&m_engine.m_skin->GetShare());
        const Core::CScriptRunScope running(m_function->GetScriptSectionName(), 0, m_engine.SkinName());
        // Last of the run: a Release asked for meanwhile detaches this script, which is not
        // touched after it.
        const CRunHold hold(m_engine);
        CLogScope scope(m_engine, log);
        // A result of another type is not copied: the script still runs, and the run counts as failed.
        const bool typeMatches = !withResult || typeId == m_function->GetReturnTypeId();
        const bool done =
            m_engine.RunFunction(m_function, typeMatches ? result : nullptr, typeMatches ? typeId : 0);
        if (outermost)
            CountRunOverTime(frame != nullptr);
        return done && typeMatches;
    }

    // A script run again and again (a timer's, an event's) that spends a whole budget at every
    // run would keep the thread that drives the skin busy: it is stopped, whichever budget each
    // run ended on (a script that fills its memory and spends its time by turns is one of them).
    // A script that draws runs at every frame of its view, and the window waits for each: it is
    // stopped after its first frame over the time budget.
    void CountRunOverTime(bool drawing)
    {
        const bool over = m_engine.m_overTime || m_engine.m_overMemory;
        const int memory = !m_engine.m_overMemory                                                  ? 0
                           : m_engine.m_memory->IsBeyondUnits() || m_engine.HoldsTooManyObjects() ? 4
                                                                                                    : 2;
        m_runsOverTime = over ? m_runsOverTime + 1 : 0;
        m_overKinds = over ? m_overKinds | (m_engine.m_overTime ? 1 : 0) | memory : 0;
        const bool frameOverTime = drawing && m_engine.m_overTime;
        if (!frameOverTime && m_runsOverTime < kMaxRunsOverTime)
            return;
        m_stopped = true;
        // The run that ended the skin's share stops every script of the skin: that one reason is
        // told, not this script's count of runs too (a frame over its budget is told as its own).
        if (m_engine.m_log == nullptr ||
            (!frameOverTime && m_engine.m_skin != nullptr && m_engine.m_skin->IsStopped()))
            return;
        const int budgetKinds = m_overKinds & 3;
        std::string budgets = budgetKinds == 1   ? "the time budget"
                              : budgetKinds == 2 ? "the memory budget"
                              : budgetKinds == 3 ? "the time and memory budgets"
                                                 : "";
        if ((m_overKinds & 4) != 0)
            budgets += budgets.empty() ? "the limit of live objects" : " and the limit of live objects";
        std::string text =
            frameOverTime
                ? std::string("Error: Script stopped: it exceeded the time budget drawing a frame")
                : "Error: Script stopped: its last " + std::to_string(kMaxRunsOverTime) + " runs exceeded " + budgets;
        if (const char* section = m_function->GetScriptSectionName(); section != nullptr && section[0] != '\0')
            text += std::string(" in ") + section;
        m_engine.m_log->Log(Core::kSeverityError, text.c_str(), 0);
    }

    asIScriptFunction* m_function; // one reference, released with the script; null once detached
    CASEngine& m_engine; // valid while m_function is not null
    int m_runsOverTime = 0; // outermost runs in a row that ended on a budget
    int m_overKinds = 0;    // which budgets they ended on: 1 time, 2 memory, 4 live objects
    bool m_stopped = false;
};

// ---------------------------------------------------------------------------------------------
// Life cycle

CASEngine::CASEngine() : m_memory(CScriptMemoryBudget::Create()) {}

CASEngine::~CASEngine()
{
    // If you hit this, the owner of the engine deleted it from inside one of its runs: the run
    // goes on in freed memory once this returns. Retire the owner instead (RetiredItems.h).
    assert(m_holds == 0);
    ReleaseNow();
    m_memory->Release();
}

void CASEngine::SetMemoryBudget(CScriptMemoryBudget* budget)
{
    if (budget == nullptr || budget == m_memory)
        return;
    budget->AddRef();
    m_memory->Release();
    m_memory = budget;
}

bool CASEngine::Create(Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    Release();
    PrepareOnce();

    // The library's own version: an engine asked for another version refuses to start.
    m_engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (m_engine == nullptr)
        return false;
    m_engine->SetUserData(this, kUserDataType);
    if (m_engine->SetMessageCallback(asFUNCTION(MessageCallback), this, asCALL_CDECL) < 0)
        return false;
    m_engine->SetEngineProperty(asEP_AUTO_GARBAGE_COLLECT, false);
    // Scripts come with skins from anywhere: no references the engine cannot keep safe.
    m_engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, false);
    m_engine->SetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES, true);
    m_engine->SetEngineProperty(asEP_OPTIMIZE_BYTECODE, true);
    const int characters = m_engine->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, true);
    m_engine->SetEngineProperty(asEP_MAX_STACK_SIZE, kMaxValueStack);
    m_engine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, kMaxCallStack);
    // Global variables are given their values by BuildModule, in a run with the budgets: the
    // engine's own initialization runs a skin's code with neither a step nor a memory bound.
    m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
    if (characters < 0)
        return false;
    m_interface = std::make_shared<std::string>();
    m_moduleSections.clear();
    m_checkRecord.reset();
    m_checkRecordBase = nullptr;

    // The array, ref, any and dictionary types are ours (the any's objects the add-on's): their
    // natives keep what they walk whole while the script code they run changes it.
    if (!RegisterScriptArrayType(m_engine))
        return false;
    m_strings = CreateScriptStringFactory();
    if (!RegisterScriptString(m_engine, *m_strings))
        return false;
    RegisterScriptMath(m_engine);
    // No file add-on: a skin's script reads and writes no file of the user.
    if (!RegisterScriptRef(m_engine) || !RegisterGuardedAny(m_engine))
        return false;
    // With the keys a script puts in a dictionary charged.
    RegisterChargedDictionary(m_engine);
    m_anyHandleTypeId = m_engine->GetTypeIdByDecl("any@");

    RegisterApi();
    if (m_engine->RegisterGlobalFunction("bytecode@ compileEval(const string &in)", asMETHOD(CASEngine, CompileEval),
                                         asCALL_THISCALL_ASGLOBAL, this) < 0)
        return false;

    m_madeFunctions = m_engine->GetGlobalFunctionCount();
    m_madeProperties = m_engine->GetGlobalPropertyCount();
    m_engine->SetFunctionUserDataCleanupCallback(ReleaseCodeUnits, kCodeUnitsUserData);
    m_engine->SetContextCallbacks(RequestContext, ReturnContext, this);
    m_context = m_engine->CreateContext();
    if (m_context == nullptr)
        return false;
    SetUpContext(m_context);
    m_builder = new CScriptBuilder();
    m_builder->SetIncludeCallback(IncludeCallback, this);
    return true;
}

void CASEngine::RegisterApi()
{
    asIScriptEngine* e = m_engine;
    e->RegisterGlobalFunction("void print(const string &in)", asMETHOD(CASEngine, Print), asCALL_THISCALL_ASGLOBAL,
                              this);
    e->RegisterGlobalFunction("double rand(double min=0,double max=1)", asMETHOD(CASEngine, Rand),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterObjectType("bytecode", 0, asOBJ_REF);
    e->RegisterObjectBehaviour("bytecode", asBEHAVE_ADDREF, "void f()", asMETHOD(CBytecode, AddRef),
                               asCALL_THISCALL);
    e->RegisterObjectBehaviour("bytecode", asBEHAVE_RELEASE, "void f()", asMETHOD(CBytecode, Release),
                               asCALL_THISCALL);
    e->RegisterGlobalFunction("bool exec(const string &in)", asMETHOD(CASEngine, ExecText), asCALL_THISCALL_ASGLOBAL,
                              this);
    e->RegisterGlobalFunction("bool exec(const bytecode &in)", asMETHOD(CASEngine, ExecBytecode),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("bytecode@ compile(const string &in)", asMETHOD(CASEngine, Compile),
                              asCALL_THISCALL_ASGLOBAL, this);
    e->RegisterGlobalFunction("any@ eval(const string &in)", asMETHOD(CASEngine, EvalText), asCALL_THISCALL_ASGLOBAL,
                              this);
    e->RegisterGlobalFunction("any@ eval(const bytecode &in)", asMETHOD(CASEngine, EvalBytecode),
                              asCALL_THISCALL_ASGLOBAL, this);
}

void CASEngine::Release()
{
    // A run of this engine on the stack stands on the engine, its context and its module (and
    // runs its code from them): it ends at its next step, and what it stands on goes as the
    // outermost of them returns.
    if (m_holds > 0)
    {
        m_releasePending = true;
        return;
    }
    ReleaseNow();
}

void CASEngine::ReleaseNow()
{
    m_releasePending = false;
    // What the scripts held is given back to their budget as it goes.
    const CScriptMemoryScope memory(m_memory);
    for (CASScript* script : m_scripts)
        script->Detach();
    m_scripts.clear();
    if (m_context != nullptr)
        m_context->Release();
    if (m_engine != nullptr)
    {
        // No script code runs here: a script class has no destructor (BuildModule). A fault on
        // the way is still named after the skin's scripts.
        const Core::CScriptRunScope running(m_moduleSections.empty() ? nullptr : m_moduleSections.front().c_str(), 0);
        // The modules go first, while what their globals name is still there.
        for (asUINT n = m_engine->GetModuleCount(); n > 0; --n)
        {
            if (asIScriptModule* module = m_engine->GetModuleByIndex(n - 1))
                module->Discard();
        }
        if (m_runDepth == 0)
            BreakCollectedObjects();
        m_engine->GarbageCollect(asGC_FULL_CYCLE);
        m_engine->ShutDownAndRelease();
    }
    // The string constants go after the engine, which releases them as it shuts down.
    DeleteScriptStringFactory(m_strings);
    m_strings = nullptr;
    delete m_builder;
    m_context = nullptr;
    m_engine = nullptr;
    m_builder = nullptr;
    m_module = nullptr;
    m_openGLLoaded = false;
    // Released inside a run of its own (which the rules above keep from happening): the skin's
    // count of running scripts stays whole.
    if (m_runDepth > 0 && m_skin != nullptr)
        m_skin->EndScript();
    m_runDepth = 0;
    asThreadCleanup();
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void CASEngine::MessageCallback(const asSMessageInfo* message, void* self)
{
    auto* engine = static_cast<CASEngine*>(self);
    if (engine == nullptr || engine->m_log == nullptr)
        return;
    if (message == nullptr)
    {
        engine->m_log->Log(Core::kSeverityInfo, "Unknown Error", 0);
        return;
    }
    int severity = Core::kSeverityInfo;
    std::string text;
    if (message->type == asMSGTYPE_ERROR)
    {
        severity = Core::kSeverityError;
        text = "Error: ";
    }
    else if (message->type == asMSGTYPE_WARNING)
    {
        severity = Core::kSeverityWarning;
        text = "Warning: ";
    }
    text += message->message != nullptr ? message->message : "";
    AppendPlace(text, message->section, message->row, message->col);
    engine->m_log->Log(severity, text.c_str(), 0);
}

void CASEngine::ExceptionCallback(asIScriptContext* context, void* self)
{
    auto* engine = static_cast<CASEngine*>(self);
    if (engine == nullptr || context == nullptr)
        return;
    const bool overMemory = engine->m_memory->IsExceeded();
    // This report, where the memory was asked for, is the one of the exceeded budget: the step
    // check that ends every run still going (this one as it unwinds, and those it is nested in)
    // does not report it again.
    if (overMemory)
    {
        engine->m_stepsLeft = -2;
        engine->m_overMemory = true;
    }
    // An exception the script catches is the script's business; the budget's is not, since the
    // run ends at its next step whatever the script does with it. In a nested run the answer may
    // count a try of the run around it, which never sees the exception: those are all logged.
    if (engine->m_log == nullptr || (!overMemory && !context->IsNested() && context->WillExceptionBeCaught()))
        return;
    std::string text = "Exception: ";
    const char* what = context->GetExceptionString();
    // An array the budget refused ends with the add-on's "Out of memory": say which memory.
    text += overMemory ? engine->DescribeMemoryExcess() : what != nullptr ? what : "";
    const char* section = nullptr;
    int column = 0;
    const int line = context->GetExceptionLineNumber(&column, &section);
    AppendPlace(text, section, line, column);
    engine->m_log->Log(Core::kSeverityError, text.c_str(), 0);
}

void CASEngine::LineCallback(asIScriptContext* context, void* self)
{
    auto* engine = static_cast<CASEngine*>(self);
    if (engine == nullptr || context == nullptr)
        return;
    // The engine was released under the run: its skin went (or goes) away, and nothing more of
    // the script runs.
    if (engine->m_releasePending)
    {
        context->Abort();
        return;
    }
    const std::int64_t left = --engine->m_stepsLeft;
    // Beyond the limit, or refused a block since the run began (an operation that does not report
    // the refusal would otherwise go on without what it asked for).
    // The clock and the collector's count are read every 64 steps: a step costs a few
    // nanoseconds, they more.
    const bool looked = left >= 0 && (left & 63) == 0;
    const bool overMemory = engine->m_memory->IsExceeded() || engine->m_memory->IsOverLimit() ||
                            (looked && engine->HoldsTooManyObjects());
    // The skin's share is read with the clock: the run that spends it ends as one over its time,
    // and the skin's scripts stop with it.
    const Core::CSkinShare::EExcess excess =
        looked && !overMemory && engine->m_skin != nullptr ? engine->m_skin->GetShare().CheckRunning()
                                                           : Core::CSkinShare::EExcess::kNone;
    const bool overShare = excess != Core::CSkinShare::EExcess::kNone;
    const bool overTime = looked && (overShare || engine->IsOverTime(engine->m_runStart));
    if (left >= 0 && !overMemory && !overTime)
        return;
    engine->EndRunOnBudget(context, overMemory, left >= -1);
    if (overShare)
        engine->StopSkinForShare(excess);
}

void CASEngine::EndRunOnBudget(asIScriptContext* context, bool overMemory, bool report)
{
    (overMemory ? m_overMemory : m_overTime) = true;
    // Reported once per outermost run, then every nested run is aborted on its next step.
    if (report && m_log != nullptr)
    {
        std::string text = "Exception: ";
        text += overMemory ? DescribeMemoryExcess() : "Script exceeded its time budget";
        const char* section = nullptr;
        int column = 0;
        const int line = context->GetLineNumber(0, &column, &section);
        AppendPlace(text, section, line, column);
        m_log->Log(Core::kSeverityError, text.c_str(), 0);
    }
    m_stepsLeft = -2;
    context->Abort();
}

namespace
{
// Work counted by natives on this thread since the clock was last read.
thread_local std::uint64_t t_nativeWork = 0;
} // namespace

bool CASEngine::ChargeNativeWork(std::uint64_t units)
{
    // Reading the clock costs about as much as a few hundred units: it is read once per this many.
    constexpr std::uint64_t kUnitsPerClockRead = std::uint64_t{1} << 16;
    t_nativeWork += units;
    if (t_nativeWork < kUnitsPerClockRead)
        return true;
    t_nativeWork = 0;
    asIScriptContext* context = asGetActiveContext();
    asIScriptEngine* scriptEngine = context != nullptr ? context->GetEngine() : nullptr;
    auto* engine = scriptEngine != nullptr ? static_cast<CASEngine*>(scriptEngine->GetUserData(kUserDataType))
                                           : nullptr;
    if (engine == nullptr || engine->m_runDepth == 0)
        return true;
    // Already ended: the native returns at once, and the run ends as it returns.
    if (engine->m_stepsLeft < -1)
        return false;
    // A native that makes objects as it goes (a container's elements) is stopped by their count
    // as well, before the script library's own limit on them.
    const bool overMemory =
        engine->m_memory->IsExceeded() || engine->m_memory->IsOverLimit() || engine->HoldsTooManyObjects();
    const Core::CSkinShare::EExcess excess = !overMemory && engine->m_skin != nullptr
                                                 ? engine->m_skin->GetShare().CheckRunning()
                                                 : Core::CSkinShare::EExcess::kNone;
    const bool overShare = excess != Core::CSkinShare::EExcess::kNone;
    if (!overMemory && !overShare && !engine->IsOverTime(engine->m_runStart))
        return true;
    if (overMemory)
        engine->m_memory->MarkExceeded();
    engine->EndRunOnBudget(context, overMemory, true);
    if (overShare)
        engine->StopSkinForShare(excess);
    return false;
}

bool ChargeNativeWork(std::uint64_t units)
{
    return CASEngine::ChargeNativeWork(units);
}

CScriptMemoryBudget* GetScriptMemoryBudget(asIScriptEngine* engine)
{
    auto* wrapper = engine != nullptr ? static_cast<CASEngine*>(engine->GetUserData(CASEngine::kUserDataType)) : nullptr;
    return wrapper != nullptr ? wrapper->GetMemoryBudget() : nullptr;
}

bool CASEngine::IsOverTime(std::uint64_t start, std::int64_t marginMs) const
{
    const System::ITimeSource& clock = System::GetTimeSource();
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    clock.GetTimeBase(numer, denom);
    // The time the user was held (a message box being read) is no part of it.
    const std::uint64_t now = Core::GetWorkTime();
    const std::uint64_t units = now > start ? now - start : 0;
    const long double nanoseconds = static_cast<long double>(units) * numer / (denom != 0 ? denom : 1);
    return nanoseconds > static_cast<long double>(m_timeBudgetMs - marginMs) * 1e6L;
}

bool CASEngine::CheckNesting(std::string_view code, const char* section, int firstLine, bool module, std::size_t* tokens)
{
    SClassGraph classes;
    const SScriptMeasure measure =
        MeasureScript(code, kMaxScriptNesting, kMaxTemplateNesting, module ? &classes : nullptr);
    if (measure.problem.line != 0)
    {
        ReportProblem(measure.problem, section, firstLine, measure.problemClass);
        return false;
    }
    if (tokens != nullptr)
        *tokens = measure.tokens;
    if (module)
    {
        m_moduleTokens += measure.tokens;
        m_moduleInitialValues += measure.namedInitialValues;
        for (auto& [name, entry] : classes.classes)
        {
            auto [kept, added] = m_moduleClasses.classes.try_emplace(name);
            if (added)
            {
                kept->second.place = entry.place;
                kept->second.section = section != nullptr ? section : "";
            }
            kept->second.bases.insert(kept->second.bases.end(), entry.bases.begin(), entry.bases.end());
            kept->second.members += entry.members;
        }
    }
    return true;
}

void CASEngine::ReportProblem(const SNestingProblem& problem, const char* section, int firstLine,
                              const std::string& className)
{
    if (m_log == nullptr)
        return;
    std::string text = "Error: Script " + (className.empty() ? std::string() : "class " + className + " ") +
                       DescribeScriptExcess(problem.excess);
    AppendPlace(text, section != nullptr && section[0] != '\0' ? section : kLocalName, problem.line + firstLine,
                problem.column);
    m_log->Log(Core::kSeverityError, text.c_str(), 0);
}

bool CASEngine::MayCompile(std::size_t tokens, const char* section, bool held)
{
    const std::size_t limit = m_memory->GetLimit();
    const std::size_t used = m_memory->GetUsed();
    const std::size_t needed = tokens * kCompileBytesPerToken;
    const bool tooLarge = tokens > kMaxCompileTokens;
    const std::size_t units = m_memory->GetLiveUnits();
    const bool tooMany = held && units + tokens > CScriptMemoryBudget::kMaxLiveUnits;
    if (!tooLarge && !tooMany && used <= limit && needed <= limit - used)
        return true;
    if (m_log != nullptr)
    {
        std::string text = tooLarge ? "Error: Script is too large to compile: " + std::to_string(tokens) +
                                          " tokens, more than " + std::to_string(kMaxCompileTokens)
                           : tooMany ? "Error: Script exceeded its limit of " +
                                           std::to_string(CScriptMemoryBudget::kMaxLiveUnits) +
                                           " live objects: the code of " + std::to_string(tokens) +
                                           " tokens would hold one for each, and " + std::to_string(units) +
                                           " are held"
                                     : std::string("Error: ") + kMemoryBudgetException + ": compiling " +
                                           std::to_string(tokens) + " tokens may take " + std::to_string(needed) +
                                           " bytes, " + std::to_string(used <= limit ? limit - used : 0) + " are left";
        if (section != nullptr && section[0] != '\0')
            text += std::string(" in ") + section;
        m_log->Log(Core::kSeverityError, text.c_str(), 0);
    }
    return false;
}

bool CASEngine::MayCompileNow()
{
    if (m_skin == nullptr && m_runDepth == 0)
        return true;
    if (m_runDepth > 0)
    {
        // A compile a running script asks for once its time or its skin's share is spent would
        // take more of the thread than either allows: the run ends before it.
        const Core::CSkinShare::EExcess excess =
            m_skin != nullptr ? m_skin->GetShare().CheckRunning() : Core::CSkinShare::EExcess::kNone;
        // Less than a millisecond left is none: the checker would refuse the text for it.
        if (excess == Core::CSkinShare::EExcess::kNone && !IsOverTime(m_runStart, 1))
            return true;
        asIScriptContext* active = asGetActiveContext();
        if (active != nullptr && active->GetEngine() == m_engine && m_stepsLeft >= -1)
            EndRunOnBudget(active, false, true);
        if (m_skin != nullptr)
            StopSkinForShare(excess);
        return false;
    }
    // At load: once the scripts' budget before the first frame is spent, nothing more is compiled.
    if (!m_skin->IsStopped() && !m_skin->HasShownFirstFrame())
        StopSkinForShare(m_skin->GetShare().Check());
    if (!m_skin->IsStopped())
        return true;
    ReportSkinStopped();
    return false;
}

bool CASEngine::CheckCompiled(std::uint64_t start, const char* section)
{
    const bool overMemory = m_memory->IsExceeded();
    const bool overTime = IsOverTime(m_runDepth > 0 ? m_runStart : start);
    if (!overMemory && !overTime)
        return true;
    const std::string what = overMemory ? DescribeMemoryExcess() : "Script exceeded its time budget";
    m_overTime = m_overTime || !overMemory;
    m_overMemory = m_overMemory || overMemory;
    asIScriptContext* active = asGetActiveContext();
    if (m_runDepth > 0 && active != nullptr && active->GetEngine() == m_engine)
    {
        // The script that asked for the compile ends with the budget's exception, reported once.
        active->SetException(what.c_str());
        m_stepsLeft = -2;
        return false;
    }
    if (m_log != nullptr)
    {
        std::string text = "Error: " + what + " while it was compiled";
        if (section != nullptr && section[0] != '\0')
            text += std::string(" in ") + section;
        m_log->Log(Core::kSeverityError, text.c_str(), 0);
    }
    return false;
}

bool CASEngine::CompileElsewhereFirst(ScriptCheck::ECheckKind kind, const char* section, int line,
                                      const std::string& text, std::uint64_t& start)
{
    // The time the checker may take is what is left of the budget: the run's when a script asks.
    const System::ITimeSource& clock = System::GetTimeSource();
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
    clock.GetTimeBase(numer, denom);
    const std::uint64_t from = m_runDepth > 0 ? m_runStart : start;
    const std::uint64_t now = Core::GetWorkTime();
    const long double spentMs =
        static_cast<long double>(now > from ? now - from : 0) * numer / (denom != 0 ? denom : 1) / 1e6L;
    const long double leftMs = static_cast<long double>(m_timeBudgetMs) - spentMs;
    SScriptCheckResult result;
    if (leftMs >= 1)
    {
        // Checked under what this engine's own compile will have: the time and the memory left.
        SScriptCheckBounds bounds;
        bounds.time = std::chrono::milliseconds(static_cast<std::int64_t>(leftMs));
        bounds.budget = std::chrono::milliseconds(m_timeBudgetMs);
        const std::size_t limit = m_memory->GetLimit();
        const std::size_t used = m_memory->GetUsed();
        bounds.memory = used < limit ? limit - used : 0;
        m_checkedRecord = RecordForCheck();
        result = CScriptChecker::Get().Check(m_checkedRecord, kind, section != nullptr ? section : "", line, text,
                                             bounds);
        // A checker's start is a process start, whose time the machine's load decides, not the
        // text: the budget leaves it out, as far as this engine's clock saw it pass.
        const std::uint64_t after = Core::GetWorkTime();
        const long double waitUnits = static_cast<long double>(result.startWait.count()) * (denom != 0 ? denom : 1) /
                                      (numer != 0 ? numer : 1);
        const std::uint64_t passed = after > now ? after - now : 0;
        const std::uint64_t excluded = std::min<std::uint64_t>(passed, static_cast<std::uint64_t>(waitUnits));
        // The thread waited while the checker compiled the skin's text: the skin's work, though
        // no processor time of the thread's.
        Core::ChargeWaitedWork(static_cast<std::int64_t>(static_cast<long double>(passed - excluded) * numer /
                                                         (denom != 0 ? denom : 1)));
        start += excluded;
        if (m_runDepth > 0)
        {
            m_runStart += excluded;
            // The later runs of a frame begin their budget where this one's is now.
            if (Core::SScriptFrame* frame = Core::GetScriptFrame(); frame != nullptr && frame->started)
                frame->start = m_runStart;
        }
    }
    else
    {
        result.reason = "no time was left of the script's time budget";
    }
    m_checkedDigest = result.digest;
    if (result.verdict == SScriptCheckResult::EVerdict::kCompiled)
        return true;
    if (m_log == nullptr)
        return false;
    if (result.verdict == SScriptCheckResult::EVerdict::kNotCompiled)
    {
        for (const auto& [severity, message] : result.messages)
            m_log->Log(severity, message.c_str(), 0);
        return false;
    }
    const std::string message = "Error: Script not compiled: " + result.reason + " in " + DescribePlace(kind, section, line);
    m_log->Log(Core::kSeverityError, message.c_str(), 0);
    return false;
}

bool CASEngine::MatchesCheck(std::uint64_t digest, ScriptCheck::ECheckKind kind, const char* section, int line,
                             const std::string& text)
{
    if (digest == m_checkedDigest)
        return true;
    // What compiled here is not what the checker compiled: its word that the text is harmless
    // was about something else, and what compiled here does not run.
    const std::string reason = "this process's compile of it did not match the script checker's";
    CScriptChecker::Get().ReportMismatch(m_checkedRecord, kind, section != nullptr ? section : "", line, text, reason);
    if (m_log != nullptr)
    {
        const std::string message = "Error: Script not compiled: " + reason + " in " + DescribePlace(kind, section, line);
        m_log->Log(Core::kSeverityError, message.c_str(), 0);
    }
    return false;
}

void CASEngine::NoteDeclarations()
{
    // What a program registers on the engine itself (a host's or a test's own functions) is given to
    // the checker by its declaration; the steps of the record make the rest there, and the checker
    // skips what it has already. What every engine registers as it is made is not given at all.
    for (asUINT n = m_madeFunctions; n < m_engine->GetGlobalFunctionCount(); ++n)
    {
        const asIScriptFunction* function = m_engine->GetGlobalFunctionByIndex(n);
        const char* space = function->GetNamespace();
        NoteInterface(EInterfaceStep::kDeclared, 0,
                      {space != nullptr ? space : "", function->GetDeclaration(true, false, true)});
    }
    // A variable by its declaration: "const T name".
    auto noteVariable = [this](int kind, const char* name, const char* space, int typeId, bool isConst)
    {
        std::string declaration = isConst ? "const " : "";
        declaration += m_engine->GetTypeDeclaration(typeId, true);
        declaration += " ";
        declaration += name;
        NoteInterface(EInterfaceStep::kDeclared, kind, {space != nullptr ? space : "", declaration});
    };
    for (asUINT n = m_madeProperties; n < m_engine->GetGlobalPropertyCount(); ++n)
    {
        const char* name = nullptr;
        const char* space = nullptr;
        int typeId = 0;
        bool isConst = false;
        if (m_engine->GetGlobalPropertyByIndex(n, &name, &space, &typeId, &isConst) >= 0 && name != nullptr)
            noteVariable(1, name, space, typeId, isConst);
    }
    // Variables a program compiled into the module itself, beside what its sections declare.
    for (asUINT n = 0; m_module != nullptr && n < m_module->GetGlobalVarCount(); ++n)
    {
        const char* name = nullptr;
        const char* space = nullptr;
        int typeId = 0;
        bool isConst = false;
        if (m_module->GetGlobalVar(n, &name, &space, &typeId, &isConst) >= 0 && name != nullptr)
            noteVariable(2, name, space, typeId, isConst);
    }
}

std::shared_ptr<const std::string> CASEngine::RecordForCheck()
{
    const asUINT functions = m_engine->GetGlobalFunctionCount();
    const asUINT properties = m_engine->GetGlobalPropertyCount() + (m_module != nullptr ? m_module->GetGlobalVarCount() : 0);
    if (m_checkRecord && m_checkRecordBase == m_interface.get() && m_checkRecordBaseSize == m_interface->size() &&
        functions == m_checkedFunctions && properties == m_checkedProperties)
        return m_checkRecord;
    // The declarations go into a copy: the engine's own record keeps only what it was given.
    std::shared_ptr<std::string> kept = m_interface;
    m_interface = std::make_shared<std::string>(*kept);
    NoteDeclarations();
    m_checkRecord = std::move(m_interface);
    m_interface = std::move(kept);
    m_checkRecordBase = m_interface.get();
    m_checkRecordBaseSize = m_interface->size();
    m_checkedFunctions = functions;
    m_checkedProperties = properties;
    return m_checkRecord;
}

std::string CASEngine::DescribePlace(ScriptCheck::ECheckKind kind, const char* section, int line) const
{
    if (kind == ScriptCheck::ECheckKind::kModule)
    {
        if (m_moduleSections.empty())
            return "the module";
        std::string place = m_moduleSections.front();
        if (m_moduleSections.size() > 1)
            place += " and " + std::to_string(m_moduleSections.size() - 1) + " more sections";
        return place;
    }
    // A text a running script handed over: the call that handed it.
    asIScriptContext* active = asGetActiveContext();
    if (m_runDepth > 0 && active != nullptr && active->GetEngine() == m_engine)
    {
        const char* caller = nullptr;
        int column = 0;
        const int callerLine = active->GetLineNumber(0, &column, &caller);
        std::string place = "the text handed to exec(), eval() or compile()";
        AppendPlace(place, caller != nullptr ? caller : "", callerLine, column);
        if (caller == nullptr || caller[0] == '\0')
            place += " by a script";
        return place;
    }
    std::string place = section != nullptr && section[0] != '\0' ? section : kLocalName;
    place += "(" + std::to_string(line) + ")";
    return place;
}

bool CASEngine::ReadScriptFile(const std::string& path, const std::string& folder, std::string& text)
{
    using EVerdict = AppEngine::CSkinFileRule::EVerdict;
    const AppEngine::CSkinFileRule rule = folder.empty() ? AppEngine::CSkinFileRule()
                                                         : AppEngine::CSkinFileRule(folder, {});
    const EVerdict verdict = rule.Read(path.c_str(), kMaxScriptFileBytes, text);
    if (verdict == EVerdict::kAllowed)
        return true;
    if (m_log != nullptr)
    {
        std::string message = "Error: " + path;
        switch (verdict)
        {
        case EVerdict::kOutside:
            message += ": a script may include only files of its own folder";
            break;
        case EVerdict::kNotRegular:
            message += ": not a regular file";
            break;
        case EVerdict::kTooLarge:
            message += ": file is larger than " + std::to_string(kMaxScriptFileBytes) + " bytes";
            break;
        default:
            message = "Error: Failed to open script file '" + path + "'";
            break;
        }
        m_log->Log(Core::kSeverityError, message.c_str(), 0);
    }
    return false;
}

int CASEngine::IncludeCallback(const char* include, const char* from, CScriptBuilder* builder, void* self)
{
    auto* engine = static_cast<CASEngine*>(self);
    if (engine == nullptr)
        return -1;
    // The checker is given the included files as sections of their own, read by the host.
    if (engine->m_forChecker)
        return 0;
    // Includes stay inside the folder of the including file: no absolute path, no "..", no link
    // leading out, checked on the file that is read.
    const System::CPath name(include);
    std::string section = from != nullptr ? from : "";
    const std::size_t hash = section.rfind('#');
    if (hash != std::string::npos)
        section.erase(hash);
    System::CPath file;
    file.Adopt(System::CPath(section.c_str()).GetFolder());
    const std::string folder = file.GetString();
    if (name.GetString()[0] == '\0' || name.IsAbsolute() || HasParentComponent(name.GetString()) || folder.empty())
    {
        if (engine->m_log != nullptr)
        {
            const std::string text = std::string("Error: ") + (include != nullptr ? include : "") +
                                     ": a script may include only files of its own folder";
            engine->m_log->Log(Core::kSeverityError, text.c_str(), 0);
        }
        return -1;
    }
    file.Append(name.GetString());
    std::string text;
    if (!engine->ReadScriptFile(file.GetString(), folder, text) ||
        !engine->CheckNesting(text, file.GetString(), 0, true) || builder != engine->m_builder)
        return -1;
    return engine->AddSection(file.GetString(), text) ? 0 : -1;
}

void CASEngine::SetUpContext(asIScriptContext* context)
{
    if (context == nullptr)
        return;
    context->SetExceptionCallback(asFUNCTION(ExceptionCallback), this, asCALL_CDECL);
    context->SetLineCallback(asFUNCTION(LineCallback), this, asCALL_CDECL);
}

// The engine asks for a context to run script code itself where no context of ours runs (a
// script object a native makes outside a run): that code is a run like any other.
asIScriptContext* CASEngine::RequestContext(asIScriptEngine* engine, void* self)
{
    auto* wrapper = static_cast<CASEngine*>(self);
    asIScriptContext* context = engine != nullptr ? engine->CreateContext() : nullptr;
    if (context == nullptr || wrapper == nullptr)
        return context;
    wrapper->SetUpContext(context);
    wrapper->m_requestedRuns.push_back(std::make_unique<Core::CScriptRunScope>(nullptr, 0));
    ++wrapper->m_holds;
    wrapper->BeginRun();
    SetScriptRunning(true);
    return context;
}

void CASEngine::ReturnContext(asIScriptEngine* /*engine*/, asIScriptContext* context, void* self)
{
    if (context == nullptr)
        return;
    if (auto* wrapper = static_cast<CASEngine*>(self))
    {
        SetScriptRunning(false);
        wrapper->EndRun();
        context->Release();
        if (--wrapper->m_holds == 0 && wrapper->m_releasePending)
            wrapper->ReleaseNow();
        // Last: the outermost scope deletes what the run retired.
        if (!wrapper->m_requestedRuns.empty())
            wrapper->m_requestedRuns.pop_back();
        return;
    }
    context->Release();
}

// ---------------------------------------------------------------------------------------------
// Runs
//
// When a skin's script code runs, as every run that starts here and every action of a skin keep it:
//
// - No script code runs inside a release, in the collector or at the engine's end: a module whose
//   classes declare a destructor, the only way the library runs script code there, is refused
//   (HasNoDestructors).
// - Nothing a running script stands on (its engine, module, context, skin, widgets, model objects)
//   is destroyed or replaced before the outermost run on the thread has returned. What a run asks
//   for that would (a nested skin's new source, another skin, a close), whichever skin asks, is
//   handed back to the run loop as that run returns (Core::AfterSkinWork). What is removed
//   meanwhile (collection items, a nested skin's content) is disconnected at once and destroyed
//   at the loop's next turn with nothing running (RetiredItems.h); a Release of an engine whose
//   run is on the stack waits for that run (CRunHold), and its proxies answer as dead objects.
// - No script code runs once its skin's teardown has begun (Close): a callback, timer, trigger
//   or posted work that reaches a skin that is going finds its engine closed.
// - While a skin's script or action is on the stack, none of that skin's timers, posted work or
//   scripts start: a modal run it opened turns the run loop inside it, and its window holds them
//   until the skin's work has returned (Core::CSkinActivity). A skin without script code holds
//   nothing (its timers cannot start any). An action that leads back to itself is refused with a
//   reason.
// - A skin's scripts together take at most a share of the thread: half of any four seconds (one
//   run's whole budget), and two seconds before the skin's first frame (Core::CSkinActivity). The
//   run that goes beyond ends as one over its time budget, and all of the skin's scripts stop with
//   one reason. A script whose runs end on a budget, time or memory, twice in a row stops. What is
//   stopped stays stopped.
// - Each run has its budgets of steps, time and memory, a bounded call stack and bounded nesting.

bool CASEngine::MayRun()
{
    if (m_closed || m_releasePending)
        return false;
    if (m_skin == nullptr)
        return true;
    // Inside another run of the skin (or a load one of its scripts asked for) the share that run
    // started with holds; a run of its own starts only while the skin is within its share.
    if (!m_skin->IsStopped())
        StopSkinForShare(m_skin->IsRunningScript() ? m_skin->GetShare().CheckRunning() : m_skin->GetShare().Check());
    if (!m_skin->IsStopped())
        return true;
    ReportSkinStopped();
    return false;
}

void CASEngine::StopSkinForShare(Core::CSkinShare::EExcess excess)
{
    if (excess == Core::CSkinShare::EExcess::kNone)
        return;
    m_skin->StopFor(excess);
    ReportSkinStopped();
}

void CASEngine::ReportSkinStopped()
{
    if (m_log == nullptr || !m_skin->TakeStopReport())
        return;
    m_log->Log(Core::kSeverityError, m_skin->DescribeStop().c_str(), 0);
}

void CASEngine::BeginRun()
{
    if (m_runDepth++ == 0)
    {
        if (m_skin != nullptr)
            m_skin->BeginScript();
        m_stepsLeft = m_stepBudget;
        m_runStart = Core::GetWorkTime();
        // The runs of a frame that scripts draw share its budget from its first (ScriptFrame.h).
        if (Core::SScriptFrame* frame = Core::GetScriptFrame())
        {
            if (!frame->started)
                *frame = Core::SScriptFrame{true, m_runStart};
            m_runStart = frame->start;
        }
        m_memory->ClearExceeded();
        m_overTime = false;
        m_overMemory = false;
    }
}

void CASEngine::EndRun()
{
    if (m_runDepth > 0 && --m_runDepth == 0 && m_skin != nullptr)
        m_skin->EndScript();
}

asIScriptContext* CASEngine::AcquireContext(bool& pushed, bool& created)
{
    pushed = false;
    created = false;
    if (m_engine == nullptr)
        return nullptr;
    // A running context is reused only when it is one of this engine's: another engine's context
    // cannot run our functions.
    asIScriptContext* active = asGetActiveContext();
    if (active != nullptr && active->GetEngine() == m_engine)
    {
        if (active->PushState() < 0)
            return nullptr;
        pushed = true;
        return active;
    }
    if (m_context != nullptr && m_context->GetState() != asEXECUTION_ACTIVE &&
        m_context->GetState() != asEXECUTION_SUSPENDED)
        return m_context;
    asIScriptContext* context = m_engine->CreateContext();
    if (context == nullptr)
        return nullptr;
    SetUpContext(context);
    created = true;
    return context;
}

void CASEngine::ReleaseContext(asIScriptContext* context, bool pushed, bool created)
{
    if (pushed)
        context->PopState();
    else if (created)
        context->Release();
    else
        context->Unprepare();
}

// ---------------------------------------------------------------------------------------------
// Modules

template <class FCall> bool CASEngine::CallBuilder(const char* section, FCall&& call)
{
    try
    {
        return call() >= 0;
    }
    catch (const std::exception& thrown)
    {
        m_builderThrew = true;
        if (m_log != nullptr)
        {
            std::string text = std::string("Error: Script text could not be read (") + thrown.what() + ")";
            if (section != nullptr && section[0] != '\0')
                text += std::string(" in ") + section;
            m_log->Log(Core::kSeverityError, text.c_str(), 0);
        }
        return false;
    }
}

bool CASEngine::StartNewModule(const char* name, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    const CScriptMemoryScope memory(m_memory);
    if (m_builder == nullptr || m_engine == nullptr)
        return false;
    m_moduleTokens = 0;
    m_moduleInitialValues = 0;
    m_moduleClasses.classes.clear();
    m_builderThrew = false;
    if (!CallBuilder(name, [&] { return m_builder->StartNewModule(m_engine, name); }))
        return false;
    m_moduleSections.clear();
    NoteInterface(EInterfaceStep::kModule, 0, {name != nullptr ? name : ""});
    m_module = m_builder->GetModule();
    return m_module != nullptr;
}

bool CASEngine::EnsureModule()
{
    if (m_builder == nullptr || m_engine == nullptr)
        return false;
    if (m_module != nullptr)
        return true;
    return StartNewModule(nullptr, nullptr);
}

bool CASEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    std::string text;
    if (path == nullptr || !ReadScriptFile(path, std::string(), text))
        return false;
    return AddScriptSection(path, text.c_str(), nullptr);
}

bool CASEngine::AddScriptSection(const char* section, const char* code, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    const CScriptMemoryScope memory(m_memory);
    if (section == nullptr || code == nullptr || !EnsureModule() || !CheckNesting(code, section, 0, true))
        return false;
    return AddSection(section, code);
}

bool CASEngine::AddSection(const char* section, std::string_view code)
{
    // Noted before the builder reads it: the includes it names come after it, as the builder adds them.
    NoteInterface(EInterfaceStep::kSection, 0, {section, code});
    m_moduleSections.emplace_back(section);
    return CallBuilder(section, [&]
                       { return m_builder->AddSectionFromMemory(section, code.data(), static_cast<unsigned>(code.size()), 0); });
}

bool CASEngine::BuildModule(Core::IMessageLog* log)
{
    const Core::CSkinWorkScope compileMark = CompileMark(m_moduleSections.empty() ? nullptr : m_moduleSections.front().c_str());
    CLogScope scope(*this, log);
    const CScriptMemoryScope memory(m_memory);
    if (!EnsureModule())
        return false;
    const SNestingProblem derivation = FindExcessiveDerivation(m_moduleClasses);
    if (derivation.line != 0)
    {
        std::string section;
        for (const auto& [name, entry] : m_moduleClasses.classes)
            if (entry.place.line == derivation.line && entry.place.column == derivation.column)
                section = entry.section;
        ReportProblem(derivation, section.c_str(), 0);
        return false;
    }
    if (m_moduleInitialValues > kMaxNamedInitialValues)
    {
        ReportProblem({1, 1, EScriptExcess::kInitialValues}, nullptr, 0);
        return false;
    }
    if (m_skin != nullptr)
        m_skin->MarkScripted();
    if (!MayCompileNow() || !MayCompile(m_moduleTokens, nullptr))
        return false;
    // Compiling is script work: before the first frame it counts in the scripts' budget.
    std::optional<Core::CSkinWorkFrame> compiling;
    if (m_skin != nullptr)
        compiling.emplace(&m_skin->GetShare(), Core::CSkinWorkFrame::EKind::kScript);
    // A skin with script snippets but no script file still gets a module to compile them in:
    // AngelScript refuses to build a module without any code.
    if (m_builderThrew ||
        !CallBuilder("_Module_", [&] { return m_builder->AddSectionFromMemory("_Module_", "void _Module_() {}", 0, 0); }))
        return false;
    std::uint64_t start = Core::GetWorkTime();
    const std::size_t recorded = m_interface ? m_interface->size() : 0;
    if (!m_forChecker)
        NoteDeclarations();
    NoteInterface(EInterfaceStep::kBuild, 0, {});
    // Not built here: what the checker replays of this engine must not build it either.
    const auto unrecordBuild = [this, recorded]
    {
        if (m_interface.use_count() > 1)
            m_interface = std::make_shared<std::string>(*m_interface);
        m_interface->resize(recorded);
    };
    if (!m_forChecker && !CompileElsewhereFirst(ScriptCheck::ECheckKind::kModule, nullptr, 0, std::string(), start))
    {
        unrecordBuild();
        return false;
    }
    const bool wasExceeded = m_memory->IsExceeded();
    m_memory->ClearExceeded();
    bool built = false;
    {
        // The build gives no global its value (asEP_INIT_GLOBAL_VARS_AFTER_BUILD is off): no
        // code of the module runs before its classes are looked at.
        const CScriptCompileScope compiling;
        built = CallBuilder(nullptr, [&] { return m_builder->BuildModule(); });
    }
    const bool withinBudgets = CheckCompiled(start, nullptr);
    if (wasExceeded)
        m_memory->MarkExceeded();
    const std::vector<asITypeInfo*> classes = built ? ReachedClasses() : std::vector<asITypeInfo*>();
    if (built && !HasNoDestructors(classes))
    {
        // Nothing of it may run: none of its classes can be made, by this module or by a text
        // compiled into it later.
        m_module->Discard();
        m_module = nullptr;
        unrecordBuild();
        return false;
    }
    if (m_forChecker)
        return built;
    // Before the globals are given their values, the first objects of the module's classes.
    WeighClasses(classes);
    return built && withinBudgets &&
           MatchesCheck(ScriptCheck::DigestModule(*m_module), ScriptCheck::ECheckKind::kModule, nullptr, 0,
                        std::string()) &&
           InitializeGlobals();
}

std::vector<asITypeInfo*> CASEngine::ReachedClasses() const
{
    // Every type the build made or reached: the module's own and the shared ones it took from
    // another module (which may have been declared there with a destructor this text does not
    // show), their bases, their members' types and template arguments, the globals' types.
    std::vector<asITypeInfo*> pending;
    std::vector<asITypeInfo*> classes;
    std::unordered_set<const asITypeInfo*> seen;
    const auto reach = [&](asITypeInfo* type)
    {
        if (type != nullptr && seen.insert(type).second)
            pending.push_back(type);
    };
    for (asUINT n = 0; n < m_module->GetObjectTypeCount(); ++n)
        reach(m_module->GetObjectTypeByIndex(n));
    for (asUINT n = 0; n < m_module->GetGlobalVarCount(); ++n)
    {
        int typeId = 0;
        if (m_module->GetGlobalVar(n, nullptr, nullptr, &typeId) >= 0)
            reach(m_engine->GetTypeInfoById(typeId));
    }
    while (!pending.empty())
    {
        asITypeInfo* type = pending.back();
        pending.pop_back();
        reach(type->GetBaseType());
        for (asUINT n = 0; n < type->GetSubTypeCount(); ++n)
            reach(type->GetSubType(n));
        for (asUINT n = 0; n < type->GetPropertyCount(); ++n)
        {
            int typeId = 0;
            if (type->GetProperty(n, nullptr, &typeId) >= 0)
                reach(m_engine->GetTypeInfoById(typeId));
        }
        if ((type->GetFlags() & asOBJ_SCRIPT_OBJECT) != 0)
            classes.push_back(type);
    }
    return classes;
}

bool CASEngine::HasNoDestructors(const std::vector<asITypeInfo*>& classes)
{
    for (asITypeInfo* type : classes)
    {
        for (asUINT n = 0; n < type->GetBehaviourCount(); ++n)
        {
            asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
            const asIScriptFunction* destructor = type->GetBehaviourByIndex(n, &behaviour);
            if (behaviour != asBEHAVE_DESTRUCT || destructor == nullptr)
                continue;
            ReportDestructor(*type, *destructor);
            return false;
        }
    }
    return true;
}

void CASEngine::WeighClasses(const std::vector<asITypeInfo*>& classes)
{
    // An object of a class counts a unit of the budget, and one more for each handle it holds as
    // a member: each is a reference the script library counts on what it names.
    for (asITypeInfo* type : classes)
    {
        std::uint32_t units = 1;
        for (asUINT n = 0; n < type->GetPropertyCount(); ++n)
        {
            int typeId = 0;
            if (type->GetProperty(n, nullptr, &typeId) >= 0 && (typeId & asTYPEID_OBJHANDLE) != 0)
                ++units;
        }
        m_memory->WeighBlocksOf(type->GetSize(), units);
    }
}

void CASEngine::ReportDestructor(const asITypeInfo& type, const asIScriptFunction& destructor)
{
    if (m_log == nullptr)
        return;
    const std::string space = type.GetNamespace() != nullptr ? type.GetNamespace() : "";
    std::string text = "Error: Script class " + (space.empty() ? std::string() : space + "::") + type.GetName() + " " +
                       kDestructorRefusal;
    // Where the module's text declares the class; a class it took from elsewhere, by its section.
    const auto declared = m_moduleClasses.classes.find(std::string_view(type.GetName()));
    if (declared != m_moduleClasses.classes.end() && !declared->second.section.empty())
        AppendPlace(text, declared->second.section.c_str(), declared->second.place.line, declared->second.place.column);
    else if (const char* section = destructor.GetScriptSectionName(); section != nullptr && section[0] != '\0')
        text += std::string(" in ") + section;
    m_log->Log(Core::kSeverityError, text.c_str(), 0);
}

bool CASEngine::InitializeGlobals()
{
    if (m_module == nullptr || !MayRun())
        return false;
    bool pushed = false;
    bool created = false;
    asIScriptContext* context = AcquireContext(pushed, created);
    if (context == nullptr)
        return false;
    std::optional<Core::CSkinWorkFrame> work;
    if (m_skin != nullptr)
        work.emplace(&m_skin->GetShare());
    const Core::CScriptRunScope running(m_moduleSections.empty() ? nullptr : m_moduleSections.front().c_str(), 0);
    BeginRun();
    SetScriptRunning(true);
    const int result = m_module->ResetGlobalVars(context);
    SetScriptRunning(false);
    EndRun();
    ReleaseContext(context, pushed, created);
    return result >= 0;
}

asIScriptFunction* CASEngine::CompileLocal(std::string_view code, int returnTypeId, const char* section, int line)
{
    std::size_t tokens = 0;
    // The whole text is looked at, a NUL byte included: it is refused with its place, as in a file.
    if (m_engine == nullptr || !CheckNesting(code, section, line, false, &tokens))
        return nullptr;
    const char* name = section != nullptr && section[0] != '\0' ? section : kLocalName;
    // The declaration around the code: a few tokens more.
    const std::size_t units = tokens + 8;
    if (!MayCompileNow() || !MayCompile(units, name, true))
        return nullptr;
    const CScriptMemoryScope memory(m_memory);
    std::string text = returnTypeId == 0 ? "void" : m_engine->GetTypeDeclaration(returnTypeId, true);
    text += " _LocalScript_() {\n";
    text += code;
    text += "\n;}";
    asIScriptFunction* function = CompileFunctionText(text, name, line);
    if (function != nullptr && !m_forChecker)
        HoldCodeUnits(*function, units);
    return function;
}

void CASEngine::HoldCodeUnits(asIScriptFunction& function, std::size_t units)
{
    // Every reference the code makes (to a function, a type, a global, its own anonymous
    // functions' too) is counted by the script library on what it names, and takes a token of the
    // text at least: a text compiled again and again and kept (compile(), a collection item's
    // scripts) would take a count to its limit.
    m_memory->AddRef();
    m_memory->CountUnits(units);
    function.SetUserData(new SCodeUnits{m_memory, units}, kCodeUnitsUserData);
}

asIScriptFunction* CASEngine::CompileFunctionText(const std::string& text, const char* name, int line)
{
    if (m_engine == nullptr)
        return nullptr;
    const Core::CSkinWorkScope compileMark = CompileMark(name);
    if (m_skin != nullptr)
        m_skin->MarkScripted();
    std::optional<Core::CSkinWorkFrame> compiling;
    if (m_skin != nullptr)
        compiling.emplace(&m_skin->GetShare(), Core::CSkinWorkFrame::EKind::kScript);
    const CScriptMemoryScope memory(m_memory);
    asIScriptModule* module = m_module;
    if (module == nullptr)
        module = m_engine->GetModule(kLocalName, asGM_CREATE_IF_NOT_EXISTS);
    if (module == nullptr)
        return nullptr;
    asIScriptFunction* function = nullptr;
    std::uint64_t start = Core::GetWorkTime();
    if (!m_forChecker && !CompileElsewhereFirst(ScriptCheck::ECheckKind::kFunction, name, line, text, start))
        return nullptr;
    const bool wasExceeded = m_memory->IsExceeded();
    m_memory->ClearExceeded();
    int compiled = 0;
    {
        const CScriptCompileScope compiling;
        compiled = module->CompileFunction(name, text.c_str(), line - 1, 0, &function);
    }
    if (!CheckCompiled(start, name) && function != nullptr)
    {
        function->Release();
        function = nullptr;
    }
    if (wasExceeded)
        m_memory->MarkExceeded();
    if (compiled >= 0 && function != nullptr && !m_forChecker &&
        !MatchesCheck(ScriptCheck::DigestFunction(*function), ScriptCheck::ECheckKind::kFunction, name, line, text))
    {
        function->Release();
        function = nullptr;
    }
    return compiled >= 0 ? function : nullptr;
}

IASScript* CASEngine::CompileScript(const char* code, Core::IMessageLog* log, const char* section, int line)
{
    CLogScope scope(*this, log);
    if (m_engine == nullptr || m_context == nullptr || code == nullptr)
        return nullptr;
    asIScriptFunction* function = CompileLocal(code, 0, section, line);
    return function != nullptr ? new CASScript(function, *this) : nullptr;
}

IASScript* CASEngine::CompileScriptWithResult(const char* code, int returnTypeId, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    if (m_engine == nullptr || m_context == nullptr || code == nullptr)
        return nullptr;
    asIScriptFunction* function = CompileLocal(code, returnTypeId, nullptr, 0);
    return function != nullptr ? new CASScript(function, *this) : nullptr;
}

Core::CSkinWorkScope CASEngine::CompileMark(const char* section) const
{
    // A fault in the compiler is the skin's script's, not what the host was doing around it.
    std::string what = section != nullptr && section[0] != '\0' ? section : "a text";
    if (m_moduleSections.size() > 1 && section == m_moduleSections.front().c_str())
        what += " (and " + std::to_string(m_moduleSections.size() - 1) + " more sections)";
    const std::string phrase = m_skin != nullptr && !m_skin->GetName().empty()
                                   ? "the script " + what + " of the skin " + m_skin->GetName() + " was compiled"
                                   : "the skin's script " + what + " was compiled";
    return Core::CSkinWorkScope(m_skin, Core::CSkinWorkScope::EKind::kCompile, phrase);
}

bool CASEngine::MayNest(asIScriptFunction* function, bool text)
{
    const char here = 0;
    const bool tooDeep = text ? m_textDepth >= kMaxNestedRuns : m_runDepth >= kMaxRunDepth;
    if (!tooDeep && ThreadStackLeft(&here) >= kRunStackMargin)
        return true;
    if (m_nestingReported || m_log == nullptr)
        return false;
    m_nestingReported = true;
    std::string why;
    if (text)
        why = "Error: exec() or eval() not run: texts run by exec() and eval() nest more than " +
              std::to_string(kMaxNestedRuns) + " deep";
    else if (tooDeep)
        why = "Error: Script not run: scripts that run each other (actions, value changes, callbacks, exec() and "
              "eval()) nest more than " + std::to_string(kMaxRunDepth) + " deep";
    else
        why = "Error: Script not run: the scripts running inside each other (" + std::to_string(m_runDepth) +
              " deep) have nearly spent the thread's stack";
    // Where the run was asked for (the innermost running script of this engine), else the script
    // that was not run.
    const char* section = function != nullptr ? function->GetScriptSectionName() : nullptr;
    int line = 0;
    int column = 0;
    if (asIScriptContext* active = asGetActiveContext(); active != nullptr && active->GetEngine() == m_engine)
        line = active->GetLineNumber(0, &column, &section);
    if (line > 0)
        AppendPlace(why, section, line, column);
    else if (section != nullptr && section[0] != '\0')
        why += std::string(" in ") + section;
    m_log->Log(Core::kSeverityError, why.c_str(), 0);
    return false;
}

bool CASEngine::RunFunction(asIScriptFunction* function, void* result, int typeId)
{
    if (!MayRun() || !MayNest(function, false))
        return false;
    bool pushed = false;
    bool created = false;
    asIScriptContext* context = AcquireContext(pushed, created);
    if (context == nullptr)
        return false;
    const CScriptMemoryScope memory(m_memory);
    // What follows the run (the collector, what it retired, which goes as the scope below ends) is
    // its skin's work as much as the run.
    std::optional<Core::CSkinWorkFrame> work;
    if (m_skin != nullptr)
        work.emplace(&m_skin->GetShare());
    BeginRun();
    SetScriptRunning(true);
    const bool prepared = context->Prepare(function) >= 0;
    // What the run retires goes once the outermost run is over (its collection included); a
    // fault on the way is the script's, named by where it starts.
    const char* section = function->GetScriptSectionName();
    const int line = prepared ? context->GetLineNumber(0, nullptr, &section) : 0;
    Core::CScriptRunScope running(section, line, SkinName());
    const CRunHold hold(*this);
    // A fault while it runs is named where it has got to.
    running.Follow(context, &LocateRun);
    bool done = prepared && context->Execute() == asEXECUTION_FINISHED;
    running.Follow(nullptr, nullptr);
    SetScriptRunning(false);
    // The result goes to the caller, whose copy is not the scripts' to pay for.
    if (done && result != nullptr && typeId != 0)
    {
        const CScriptMemoryScope callers(nullptr);
        done = CopyResult(*m_engine, *context, result, typeId);
    }
    EndRun();
    ReleaseContext(context, pushed, created);
    // A render script that left a list or a primitive open would have the program's own drawing
    // after it recorded into its list.
    if (m_runDepth == 0 && m_openGLLoaded)
        CloseOpenGLLeftOpen(m_engine);
    if (m_runDepth == 0)
        CollectAfterRun();
    return done;
}

bool CASEngine::ExecuteLocal(std::string_view code, void* result, int typeId)
{
    // Too deep already: not even compiled.
    if (!MayNest(nullptr, true))
        return false;
    // The function is released after the run, on the engine the run may have asked to release.
    const CRunHold hold(*this);
    ++m_textDepth;
    struct SLeave
    {
        int& depth;
        ~SLeave() { --depth; }
    } leave{m_textDepth};
    asIScriptFunction* function = CompileLocal(code, typeId, nullptr, 0);
    if (function == nullptr)
        return false;
    const bool done = RunFunction(function, result, typeId);
    function->Release();
    return done;
}

bool CASEngine::ExecuteFunction(asIScriptFunction* function)
{
    return m_engine != nullptr && function != nullptr && function->GetEngine() == m_engine &&
           RunFunction(function, nullptr, 0);
}

bool CASEngine::ExecuteString(const char* code, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    return m_engine != nullptr && code != nullptr && ExecuteLocal(code, nullptr, 0);
}

bool CASEngine::ExecuteStringWithResult(const char* code, void* result, int typeId, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    return m_engine != nullptr && code != nullptr && ExecuteLocal(code, result, typeId);
}

bool CASEngine::RegisterGlobalProperty(const char* declaration, void* address, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    if (m_engine == nullptr || declaration == nullptr)
        return false;
    if (m_engine->RegisterGlobalProperty(declaration, address) < 0)
        return false;
    NoteInterface(EInterfaceStep::kGlobal, 0, {declaration});
    return true;
}

void CASEngine::NoteInterface(EInterfaceStep step, std::int32_t number, std::initializer_list<std::string_view> texts)
{
    // The checker keeps the records it was given: one it holds is copied, not changed.
    if (!m_interface || m_interface.use_count() > 1)
        m_interface = std::make_shared<std::string>(m_interface ? *m_interface : std::string());
    ScriptCheck::CFrameWriter writer;
    std::swap(writer.GetBytes(), *m_interface);
    writer.Byte(static_cast<std::uint8_t>(step));
    writer.Number(static_cast<std::uint32_t>(number));
    writer.Number(static_cast<std::uint32_t>(texts.size()));
    for (std::string_view text : texts)
        writer.String(text);
    std::swap(writer.GetBytes(), *m_interface);
}

bool CASEngine::LoadModule(const char* name)
{
    if (name == nullptr || m_engine == nullptr || m_openGLLoaded || std::strcmp(name, "OpenGL") != 0)
        return false;
    m_openGLLoaded = true;
    RegisterOpenGL(m_engine);
    NoteInterface(EInterfaceStep::kImport, 0, {name});
    return true;
}

bool CASEngine::HoldsTooManyObjects() const
{
    asUINT held = 0;
    if (m_engine != nullptr)
        m_engine->GetGCStatistics(&held);
    return held > kMaxCollectedObjects;
}

std::string CASEngine::DescribeMemoryExcess() const
{
    asUINT held = 0;
    if (m_engine != nullptr)
        m_engine->GetGCStatistics(&held);
    if (held > kMaxCollectedObjects)
        return "Script exceeded its limit of " + std::to_string(kMaxCollectedObjects) + " live objects (" +
               std::to_string(held) + " held by the collector)";
    return m_memory->DescribeExcess();
}

void CASEngine::CollectAfterRun()
{
    // Automatic collection is off, and nothing else collects: what the run dropped of its
    // dictionaries, arrays of handles and script objects (held by the collector alone now) goes
    // here, or a script run on every timer tick would fill its budget with what it let go.
    asUINT held = 0;
    m_engine->GetGCStatistics(&held);
    if (held <= kFullCollectObjects)
    {
        m_engine->GarbageCollect(asGC_FULL_CYCLE | asGC_DESTROY_GARBAGE, 1);
        return;
    }
    // Many objects: the collector's passes over them go on only for a slice of time (and at most
    // a few passes' worth of steps, whatever the clock says), the rest after the next run. What
    // an engine still holds at its end is freed there in one pass (BreakCollectedObjects).
    const std::int64_t budget = m_timeBudgetMs;
    m_timeBudgetMs = kCollectSliceMs;
    const std::uint64_t start = Core::GetWorkTime();
    constexpr asUINT kStepsAtOnce = 1024;
    const std::uint64_t mostSteps = std::uint64_t{4} * held;
    for (std::uint64_t steps = 0; steps < mostSteps && !IsOverTime(start); steps += kStepsAtOnce)
        m_engine->GarbageCollect(asGC_ONE_STEP, kStepsAtOnce);
    m_timeBudgetMs = budget;
}

void CASEngine::BreakCollectedObjects()
{
    asIScriptContext* context = m_engine->CreateContext();
    if (context == nullptr)
        return;
    // Letting go runs no script code (no script class has a destructor), only the natives' own.
    SetUpContext(context);
    asITypeInfo* lastType = nullptr;
    asIScriptFunction* releaseRefs = nullptr;
    void* object = nullptr;
    asITypeInfo* type = nullptr;
    for (asUINT n = 0; m_engine->GetObjectInGC(n, nullptr, &object, &type) >= 0; ++n)
    {
        if (type == nullptr || object == nullptr)
            continue;
        if (type != lastType)
        {
            lastType = type;
            releaseRefs = nullptr;
            for (asUINT b = 0; b < type->GetBehaviourCount(); ++b)
            {
                asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
                asIScriptFunction* function = type->GetBehaviourByIndex(b, &behaviour);
                if (behaviour == asBEHAVE_RELEASEREFS)
                    releaseRefs = function;
            }
        }
        // The behaviour is the collector's own: it takes the engine as its argument.
        if (releaseRefs == nullptr || context->Prepare(releaseRefs) < 0)
            continue;
        context->SetObject(object);
        context->SetArgAddress(0, m_engine);
        context->Execute();
    }
    context->Release();
}

void CASEngine::CollectGarbageStep()
{
    const CScriptMemoryScope memory(m_memory);
    if (m_engine != nullptr)
        m_engine->GarbageCollect(asGC_ONE_STEP, 1);
}

void CASEngine::CollectGarbageFull()
{
    const CScriptMemoryScope memory(m_memory);
    if (m_engine != nullptr)
        m_engine->GarbageCollect(asGC_FULL_CYCLE, 1);
}

// ---------------------------------------------------------------------------------------------
// Script-visible functions

void CASEngine::Print(const std::string& argument)
{
    const std::string text = ScriptText(argument);
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityInfo, text.c_str(), 0);
    else if (!text.empty())
        std::printf("%s", text.c_str());
}

double CASEngine::Rand(double min, double max)
{
    return m_random.GetRandom(min, max);
}

bool CASEngine::ExecText(const std::string& code)
{
    return ExecuteLocal(ScriptText(code), nullptr, 0);
}

bool CASEngine::ExecBytecode(const void* item)
{
    return item != nullptr && static_cast<const CBytecode*>(item)->Get().Execute(nullptr);
}

void* CASEngine::Compile(const std::string& code)
{
    if (m_engine == nullptr || m_context == nullptr)
        return nullptr;
    asIScriptFunction* function = CompileLocal(ScriptText(code), 0, nullptr, 0);
    return function != nullptr ? new CBytecode(new CASScript(function, *this)) : nullptr;
}

CScriptAny* CASEngine::EvalText(const std::string& code)
{
    CScriptAny* any = nullptr;
    if (!ExecuteLocal(WrapExpression(ScriptText(code)), &any, m_anyHandleTypeId))
    {
        if (any != nullptr)
            any->Release();
        return nullptr;
    }
    return any;
}

CScriptAny* CASEngine::EvalBytecode(const void* item)
{
    if (item == nullptr)
        return nullptr;
    CScriptAny* any = nullptr;
    if (!static_cast<const CBytecode*>(item)->Get().ExecuteWithResult(&any, m_anyHandleTypeId, nullptr))
        return nullptr;
    return any;
}

void* CASEngine::CompileEval(const std::string& code)
{
    if (m_engine == nullptr || m_context == nullptr)
        return nullptr;
    asIScriptFunction* function = CompileLocal(WrapExpression(ScriptText(code)), m_anyHandleTypeId, nullptr, 0);
    return function != nullptr ? new CBytecode(new CASScript(function, *this)) : nullptr;
}

std::string WrapExpression(const std::string& text)
{
    if (text.find("return") != std::string::npos)
        return text;
    std::string body = text;
    if (!body.empty() && body.back() == ';')
        body.pop_back();
    return "return any(" + body + ");";
}

} // namespace Velto::AngelScriptEngine
