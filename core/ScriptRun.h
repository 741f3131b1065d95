#pragma once

// Script code running on a thread, as the script engines tell it (a scope around each run), for
// two things that cannot depend on the script engines themselves:
//
// - What a running script retires goes after the runs. A script's change may retire what the
//   script runs from: the collection item that holds the command running it, the command, the
//   event whose listeners are being called. Whoever retires such objects hands them to
//   DeleteAfterScriptRuns; they are deleted when the outermost run of the thread ends (at once
//   when no script runs).
//
// - A fatal signal while a script runs is the script's. The innermost run's place ("section(line)")
//   is kept where a signal handler reads it without allocating or locking (DescribeRunningScript).
//   A program that loads bundles carrying their own copy of this code shares its record with them:
//   the bundles' runs are written where the program's handler reads (see ScriptRun.cpp).
//
// Threads: each thread has its own runs; every call acts on the calling thread's.

#include "core/Ownership.h"

#include <cstddef>

namespace Velto::Core
{

class CScriptRunScope
{
public:
    // Where the running code was written: a section (file) name and its line (0: not known).
    CScriptRunScope(const char* section, int line);
    // The outermost scope of the thread deletes what was retired during it.
    ~CScriptRunScope();

    CScriptRunScope(const CScriptRunScope&) = delete;
    CScriptRunScope& operator=(const CScriptRunScope&) = delete;

    static constexpr std::size_t kPlaceRoom = 256;

private:
    const char* m_outerPlace;
    char m_place[kPlaceRoom];
};

// Whether script code runs on the calling thread.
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

// Async-signal-safe: copies the innermost running script's place of the calling thread into the
// buffer (NUL-terminated, cut to fit) and answers its length; 0 when no script runs.
std::size_t DescribeRunningScript(char* buffer, std::size_t size);

} // namespace Velto::Core
