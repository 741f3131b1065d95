#include "core/ScriptRun.h"

#include "core/MessageLog.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

// The thread's innermost place, where a signal handler of the program reads it. A bundle loaded
// by a program that has this code too writes the program's record, found by this name among the
// program's exported symbols; a bundle hides its own copy, so that a host without it (or another
// bundle) never binds to it.
extern "C" __attribute__((visibility("default"))) const Velto::Core::SScriptPlace** TessellarRunningScriptPlace()
{
    static thread_local const Velto::Core::SScriptPlace* place = nullptr;
    return &place;
}

// The skin whose script that is.
extern "C" __attribute__((visibility("default"))) const char** TessellarRunningScriptSkin()
{
    static thread_local const char* skin = nullptr;
    return &skin;
}

// The same for a skin's action or teardown: a whole phrase.
extern "C" __attribute__((visibility("default"))) const char** TessellarRunningSkinWork()
{
    static thread_local const char* phrase = nullptr;
    return &phrase;
}

namespace Velto::Core
{

namespace
{

using PlaceSlot = const char** (*)();
using ScriptPlaceSlot = const SScriptPlace** (*)();

template <class Slot> Slot Find(const char* name, Slot own)
{
    void* found = dlsym(RTLD_DEFAULT, name);
    return found != nullptr ? reinterpret_cast<Slot>(found) : own;
}

// Looked up once, never from a signal handler.
ScriptPlaceSlot FindSlot()
{
    static const ScriptPlaceSlot slot = Find<ScriptPlaceSlot>("TessellarRunningScriptPlace", &TessellarRunningScriptPlace);
    return slot;
}

PlaceSlot FindWorkSlot()
{
    static const PlaceSlot slot = Find<PlaceSlot>("TessellarRunningSkinWork", &TessellarRunningSkinWork);
    return slot;
}

PlaceSlot FindSkinSlot()
{
    static const PlaceSlot slot = Find<PlaceSlot>("TessellarRunningScriptSkin", &TessellarRunningScriptSkin);
    return slot;
}

thread_local int t_depth = 0;
thread_local bool t_draining = false;

std::vector<IDestroy*>& Retired()
{
    static thread_local std::vector<IDestroy*> retired;
    return retired;
}

std::vector<std::function<void()>>& Afterwards()
{
    static thread_local std::vector<std::function<void()>> afterwards;
    return afterwards;
}

// Deletes what was retired, including what deleting it retires, then hands back what waited.
void DrainRetired()
{
    if (t_draining)
        return;
    t_draining = true;
    std::vector<IDestroy*>& retired = Retired();
    std::vector<std::function<void()>>& afterwards = Afterwards();
    while (!retired.empty() || !afterwards.empty())
    {
        std::vector<IDestroy*> batch;
        batch.swap(retired);
        // Oldest first: an item retired inside another one still names the one around it.
        for (IDestroy* object : batch)
            delete object;
        std::vector<std::function<void()>> work;
        work.swap(afterwards);
        for (std::function<void()>& then : work)
            then();
    }
    t_draining = false;
}

void LeaveRun()
{
    if (--t_depth == 0)
        DrainRetired();
}

std::size_t Describe(const char* text, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::size_t length = 0;
    while (text != nullptr && text[length] != '\0' && length + 1 < size)
    {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

} // namespace

CScriptRunScope::CScriptRunScope(const char* section, int line, const char* skin)
{
    const SScriptPlace** slot = FindSlot()();
    const char** skinSlot = FindSkinSlot()();
    m_outerPlace = *slot;
    m_outerSkin = *skinSlot;
    m_places[0] = SScriptPlace{section, line};
    // The record is whole before a handler on this thread can see it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *slot = &m_places[0];
    // A run of no known skin inside one of a skin is still that skin's.
    if (skin != nullptr && skin[0] != '\0')
        *skinSlot = skin;
    ++t_depth;
}

CScriptRunScope::~CScriptRunScope()
{
    *FindSlot()() = m_outerPlace;
    *FindSkinSlot()() = m_outerSkin;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    LeaveRun();
}

void CScriptRunScope::Follow(const void* context, SScriptPlace::Locator locate)
{
    const SScriptPlace** slot = FindSlot()();
    const int next = 1 - m_current;
    m_places[next] = m_places[m_current];
    m_places[next].context = locate != nullptr ? context : nullptr;
    m_places[next].locate = context != nullptr ? locate : nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Only the innermost run's place is the thread's.
    if (*slot == &m_places[m_current])
        *slot = &m_places[next];
    m_current = next;
    std::atomic_signal_fence(std::memory_order_seq_cst);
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

void AfterSkinWork(std::function<void()> work)
{
    if (!work)
        return;
    if (t_depth == 0 && !t_draining)
    {
        work();
        return;
    }
    Afterwards().push_back(std::move(work));
}

std::size_t DescribeRunningScript(char* buffer, std::size_t size)
{
    // The program's own record: the one its bundles write (a handler never looks it up).
    const SScriptPlace* place = *TessellarRunningScriptPlace();
    if (place == nullptr || buffer == nullptr || size == 0)
        return Describe(nullptr, buffer, size);
    const char* section = place->section;
    int line = place->line;
    // Where the run has got to, when its engine can tell.
    if (place->locate != nullptr && place->context != nullptr)
    {
        const char* at = nullptr;
        const int found = place->locate(place->context, &at);
        if (found > 0 && at != nullptr && at[0] != '\0')
        {
            section = at;
            line = found;
        }
    }
    if (section == nullptr || section[0] == '\0')
        return Describe("a script", buffer, size);
    std::size_t length = Describe(section, buffer, size);
    if (line <= 0)
        return length;
    // "(<line>)", written by hand: no formatting call is safe in a signal handler.
    char digits[16];
    std::size_t count = 0;
    for (unsigned rest = static_cast<unsigned>(line); rest > 0 && count < sizeof(digits); rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    const auto put = [&](char c)
    {
        if (length + 1 < size)
        {
            buffer[length++] = c;
            buffer[length] = '\0';
        }
    };
    put('(');
    while (count > 0)
        put(digits[--count]);
    put(')');
    return length;
}

std::size_t DescribeRunningScriptsSkin(char* buffer, std::size_t size)
{
    return Describe(*TessellarRunningScriptSkin(), buffer, size);
}

std::size_t DescribeSkinWork(char* buffer, std::size_t size)
{
    return Describe(*TessellarRunningSkinWork(), buffer, size);
}

// ---------------------------------------------------------------------------------------------
// CSkinWorkScope

CSkinWorkScope::CSkinWorkScope(std::shared_ptr<CSkinActivity> skin, EKind kind, const std::string& phrase)
    : m_skin(std::move(skin)), m_kind(kind)
{
    const char** slot = FindWorkSlot()();
    m_outerPhrase = *slot;
    std::snprintf(m_phrase, sizeof(m_phrase), "%s", phrase.c_str());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *slot = m_phrase;
    if (m_kind == EKind::kAction)
    {
        ++t_depth;
        if (m_skin)
        {
            m_frame.emplace(&m_skin->GetShare());
            m_skin->Enter();
        }
    }
}

CSkinWorkScope::~CSkinWorkScope()
{
    *FindWorkSlot()() = m_outerPhrase;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (m_kind != EKind::kAction)
        return;
    if (m_skin)
        m_skin->Leave();
    LeaveRun();
}

// ---------------------------------------------------------------------------------------------
// CSkinActivity

CSkinActivity::CSkinActivity(std::string name) : m_name(std::move(name)) {}

CSkinActivity::~CSkinActivity() = default;

void CSkinActivity::WhenIdle(std::function<void()> then)
{
    if (!then)
        return;
    if (m_depth == 0)
        then();
    else
        m_whenIdle.push_back(std::move(then));
}

void CSkinActivity::Leave()
{
    if (m_depth > 0 && --m_depth > 0)
        return;
    // What waited may wait again (its work came back while busy): only what is here now runs.
    std::vector<std::function<void()>> waited;
    waited.swap(m_whenIdle);
    for (std::function<void()>& then : waited)
        then();
}

void CSkinActivity::BeginScript()
{
    Enter();
    m_scripted = true;
    m_share.BeginScript();
}

void CSkinActivity::EndScript()
{
    m_share.EndScript();
    Leave();
}

bool CSkinActivity::MayTick()
{
    CSkinShare::EExcess excess = CSkinShare::EExcess::kNone;
    if (m_share.MayTick(excess))
        return true;
    if (excess == CSkinShare::EExcess::kSustained)
    {
        StopFor(excess);
        if (m_reporter && TakeStopReport())
            m_reporter(kSeverityError, DescribeStop());
    }
    else if (!m_slowReported && m_reporter)
    {
        m_slowReported = true;
        std::string text = "Warning: Skin slowed: " + m_share.Describe(excess) + ": its timers wait for its share";
        if (!m_name.empty())
            text += ", in " + m_name;
        m_reporter(kSeverityWarning, text);
    }
    return false;
}

void CSkinActivity::StopFor(CSkinShare::EExcess excess)
{
    if (excess == CSkinShare::EExcess::kNone)
        return;
    if (excess == CSkinShare::EExcess::kSustained)
    {
        m_share.Freeze();
        Stop(m_share.Describe(excess) + " (its timers no longer run)");
        return;
    }
    Stop(m_share.Describe(excess));
}

void CSkinActivity::Stop(const std::string& reason)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopReason = reason;
}

bool CSkinActivity::TakeStopReport()
{
    if (!m_stopped || m_stopReported)
        return false;
    m_stopReported = true;
    return true;
}

std::string CSkinActivity::DescribeStop() const
{
    std::string text = std::string("Error: ") + (m_scripted ? "Script stopped: " : "Skin stopped: ") + m_stopReason;
    if (!m_name.empty())
        text += ", in " + m_name;
    return text;
}

} // namespace Velto::Core
