#include "core/ScriptRun.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <vector>

// The thread's innermost place, where a signal handler of the program reads it. A bundle loaded
// by a program that has this code too writes the program's record, found by this name among the
// program's exported symbols; a bundle hides its own copy, so that a host without it (or another
// bundle) never binds to it.
extern "C" __attribute__((visibility("default"))) const char** TessellarRunningScriptPlace()
{
    static thread_local const char* place = nullptr;
    return &place;
}

namespace Velto::Core
{

namespace
{

using PlaceSlot = const char** (*)();

PlaceSlot FindSlot()
{
    // Looked up once, never from a signal handler.
    static const PlaceSlot slot = []
    {
        void* found = dlsym(RTLD_DEFAULT, "TessellarRunningScriptPlace");
        return found != nullptr ? reinterpret_cast<PlaceSlot>(found) : &TessellarRunningScriptPlace;
    }();
    return slot;
}

thread_local int t_depth = 0;
thread_local bool t_draining = false;

std::vector<IDestroy*>& Retired()
{
    static thread_local std::vector<IDestroy*> retired;
    return retired;
}

// Deletes what was retired, including what deleting it retires.
void DrainRetired()
{
    if (t_draining)
        return;
    t_draining = true;
    std::vector<IDestroy*>& retired = Retired();
    while (!retired.empty())
    {
        std::vector<IDestroy*> batch;
        batch.swap(retired);
        // Oldest first: an item retired inside another one still names the one around it.
        for (IDestroy* object : batch)
            delete object;
    }
    t_draining = false;
}

} // namespace

CScriptRunScope::CScriptRunScope(const char* section, int line)
{
    const char** slot = FindSlot()();
    m_outerPlace = *slot;
    int length = 0;
    if (section != nullptr && section[0] != '\0')
        length = line > 0 ? std::snprintf(m_place, kPlaceRoom, "%s(%d)", section, line)
                          : std::snprintf(m_place, kPlaceRoom, "%s", section);
    if (length <= 0)
        std::snprintf(m_place, kPlaceRoom, "%s", "a script");
    // The text is whole before a handler on this thread can see it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *slot = m_place;
    ++t_depth;
}

CScriptRunScope::~CScriptRunScope()
{
    *FindSlot()() = m_outerPlace;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (--t_depth == 0)
        DrainRetired();
}

bool IsScriptRunning()
{
    return t_depth > 0;
}

void DeleteAfterScriptRuns(IDestroy* object)
{
    if (object == nullptr)
        return;
    if (t_depth == 0 && !t_draining)
    {
        delete object;
        return;
    }
    Retired().push_back(object);
}

std::size_t DescribeRunningScript(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // The program's own record: the one its bundles write (a handler never looks it up).
    const char* place = *TessellarRunningScriptPlace();
    std::size_t length = 0;
    while (place != nullptr && place[length] != '\0' && length + 1 < size)
    {
        buffer[length] = place[length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

} // namespace Velto::Core
