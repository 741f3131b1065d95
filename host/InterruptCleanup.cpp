#include "host/InterruptCleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace Velto::OfflineHost::InterruptCleanup
{

namespace
{

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

using CTable = char[kMaxArmed][PATH_MAX];

// Two copies: Arm and Disarm fill the one the handler does not read, then switch over, so a signal
// during an update still finds whole paths.
CTable g_tables[2];
std::atomic<int> g_current{0};
std::atomic<bool> g_installed{false};

void Handler(int signal)
{
    const CTable& table = g_tables[g_current.load(std::memory_order_acquire)];
    for (const char* path : table)
        if (path[0] != '\0')
            unlink(path);
    // Blocked while the handler runs: delivered again, now with the default action, as it returns.
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// The table not in use, filled from the one in use.
CTable& Spare()
{
    const int current = g_current.load(std::memory_order_acquire);
    CTable& spare = g_tables[1 - current];
    std::memcpy(spare, g_tables[current], sizeof(CTable));
    return spare;
}

void Publish(const CTable& table)
{
    g_current.store(static_cast<int>(&table - g_tables), std::memory_order_release);
}

} // namespace

void Install()
{
    if (g_installed.exchange(true))
        return;
    for (const int signal : kSignals)
    {
        struct sigaction previous
        {
        };
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = &Handler;
        sigemptyset(&action.sa_mask);
        // One handler at a time: a second signal waits until the first has removed the files.
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

bool Arm(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return false;
    CTable& table = Spare();
    for (char* slot : table)
        if (path == slot)
            return true;
    for (char* slot : table)
        if (slot[0] == '\0')
        {
            std::memcpy(slot, path.c_str(), path.size() + 1);
            Publish(table);
            return true;
        }
    return false;
}

void Disarm(const std::string& path)
{
    CTable& table = Spare();
    for (char* slot : table)
        if (path == slot)
            slot[0] = '\0';
    Publish(table);
}

std::vector<std::string> Armed()
{
    std::vector<std::string> paths;
    for (const char* path : g_tables[g_current.load(std::memory_order_acquire)])
        if (path[0] != '\0')
            paths.emplace_back(path);
    return paths;
}

} // namespace Velto::OfflineHost::InterruptCleanup
