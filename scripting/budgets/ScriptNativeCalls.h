#pragma once

// What the natives of the script containers (array, dictionary, dictionaryValue, any, ref) share
// about the script code they run: a comparison, an opAssign, an opEquals or a constructor is script
// code, and it may change the container the native is walking, free the value it is reading, or
// call the native again. Releasing an object runs none (a script class has no destructor).
//
// - The script functions a native calls itself run nested in the running context (CScriptCallbacks);
//   one that does not finish ends the native's work and is passed on to the script that called it.
// - Natives that run script code nest at most kMaxNativeNesting deep on a thread (CNativeNesting),
//   so that a comparison that sorts, whose elements sort again, ends with a message rather than the
//   thread's stack.
// - Objects a native lets go of are released after the native's other work, and a release that
//   frees a container whose elements are released in turn goes on in a loop, not deeper
//   (ReleaseLater): a chain of a million arrays of one element each is freed in constant stack.
// - A value type's native whose script code may destroy the value itself (a copy constructor that
//   removes the array element the native was called on) watches it (CValueWatch).
//
// Threads: the thread that runs the engine; the bookkeeping is per thread.

#include <angelscript.h>

#include <cstdint>
#include <string>

namespace Velto::AngelScriptEngine
{

// How deep natives that run script code may nest on one thread.
inline constexpr int kMaxNativeNesting = 48;

inline constexpr const char* kNestedTooDeep = "Script callbacks nested too deeply";

// Work units charged to the run's time budget (ChargeNativeWork), about a nanosecond
// each: a script function a native calls, an object it makes, copies or frees.
inline constexpr std::uint64_t kCallWork = 300;
inline constexpr std::uint64_t kObjectWork = 60;

// Counts a native that may run script code for as long as it lives; false from Enter (with the
// script's exception set) when that would nest too deeply.
class CNativeNesting
{
public:
    CNativeNesting() = default;
    ~CNativeNesting();
    CNativeNesting(const CNativeNesting&) = delete;
    CNativeNesting& operator=(const CNativeNesting&) = delete;

    bool Enter();

private:
    bool m_entered = false;
};

// Script functions run by a native, one after another, in one nested state of the running context
// (or a context the engine lends when none of this engine runs). When a call ends with an exception
// the script that called the native gets the same exception when this goes; when one is aborted
// (a budget) the calling script is aborted too.
class CScriptCallbacks
{
public:
    explicit CScriptCallbacks(AngelScript::asIScriptEngine* engine);
    ~CScriptCallbacks();
    CScriptCallbacks(const CScriptCallbacks&) = delete;
    CScriptCallbacks& operator=(const CScriptCallbacks&) = delete;

    // The context to set the call's arguments on, prepared for the function (and the object of a
    // method); null when there is none or a call before did not finish.
    AngelScript::asIScriptContext* Prepare(AngelScript::asIScriptFunction* function, void* object);
    // Runs what was prepared; true when it finished within the run's budgets.
    bool Run();
    AngelScript::asIScriptContext* GetContext() const { return m_context; }

private:
    AngelScript::asIScriptEngine* m_engine;
    AngelScript::asIScriptContext* m_context = nullptr;
    bool m_nested = false;
    bool m_failed = false;
    bool m_aborted = false;
    std::string m_exception;
    CNativeNesting m_nesting;
};

// Charges work to the time budget of the run on this thread (the engine's, ASEngine.cpp); false
// once the run has ended on a budget, when the native stops its work and returns.
bool ChargeNativeWork(std::uint64_t units);

// The memory budget the engine's scripts are charged to (the engine's, ASEngine.cpp); null for an
// engine that is not one of ours.
class CScriptMemoryBudget;
CScriptMemoryBudget* GetScriptMemoryBudget(AngelScript::asIScriptEngine* engine);

// Whether the run on this thread goes on: false once it ended on a budget (it has been reported).
bool RunGoesOn();

// True when script code a native ran through the engine (a constructor, a copy) ended with an
// exception that the engine passed on to the running script: the native stops its work.
bool ScriptFailed();

// True when the memory budget of the scripts working on this thread is exceeded.
bool IsOverMemory();

// Ends the running script with `message`, unless it already has an exception or ended on a budget;
// a refusal of the memory budget is told as the budget's.
void SetScriptError(const char* message);

// Releases the object (one reference) once the outermost release on this thread is done: what it
// frees, and what that frees in turn, is released in a loop. Call Flush at the end of a native
// that released with it.
void ReleaseLater(AngelScript::asIScriptEngine* engine, void* object, AngelScript::asITypeInfo* type);

// Releases what ReleaseLater kept, unless a release further out on the thread will.
class CReleaseScope
{
public:
    CReleaseScope();
    ~CReleaseScope();
    CReleaseScope(const CReleaseScope&) = delete;
    CReleaseScope& operator=(const CReleaseScope&) = delete;
};

// Watches a value object (a value type's instance) while its native runs script code: its type's
// destructor calls NoteDestroyed, after which the native must not touch it.
class CValueWatch
{
public:
    explicit CValueWatch(const void* value);
    ~CValueWatch();
    CValueWatch(const CValueWatch&) = delete;
    CValueWatch& operator=(const CValueWatch&) = delete;

    bool IsDestroyed() const { return m_destroyed; }
    static void NoteDestroyed(const void* value);

private:
    const void* m_value;
    bool m_destroyed = false;
    CValueWatch* m_outer;
};

// Registers the behaviours and methods of one script type whose natives take the generic calling
// convention, and remembers whether the engine took every one of them.
class CGenericTypeRegistration
{
public:
    CGenericTypeRegistration(AngelScript::asIScriptEngine* engine, const char* type, int size,
                             AngelScript::asDWORD flags)
        : m_engine(engine), m_type(type), m_ok(engine->RegisterObjectType(type, size, flags) >= 0)
    {
    }
    void Behaviour(AngelScript::asEBehaviours kind, const char* declaration,
                   AngelScript::asGENFUNC_t function)
    {
        m_ok = m_ok && m_engine->RegisterObjectBehaviour(m_type, kind, declaration,
                                                         AngelScript::asFunctionPtr(function),
                                                         AngelScript::asCALL_GENERIC) >= 0;
    }
    void Method(const char* declaration, AngelScript::asGENFUNC_t function)
    {
        m_ok =
            m_ok && m_engine->RegisterObjectMethod(m_type, declaration, AngelScript::asFunctionPtr(function),
                                                   AngelScript::asCALL_GENERIC) >= 0;
    }
    bool Ok() const { return m_ok; }

private:
    AngelScript::asIScriptEngine* m_engine;
    const char* m_type;
    bool m_ok;
};

} // namespace Velto::AngelScriptEngine
