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

// Two copies: Arm fills the one the handler does not read, then switches over, so a signal during
// an update still finds a whole path.
char g_paths[2][PATH_MAX];
std::atomic<int> g_current{0};
std::atomic<bool> g_installed{false};

void Handler(int signal)
{
    const char* path = g_paths[g_current.load(std::memory_order_acquire)];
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
        // One handler at a time: a second signal waits until the first has removed the file.
        for (const int other : kSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

void Arm(const std::string& path)
{
    const int spare = 1 - g_current.load(std::memory_order_acquire);
    if (path.size() >= PATH_MAX)
        g_paths[spare][0] = '\0';
    else
        std::memcpy(g_paths[spare], path.c_str(), path.size() + 1);
    g_current.store(spare, std::memory_order_release);
}

void Disarm()
{
    Arm("");
}

std::string Armed()
{
    return g_paths[g_current.load(std::memory_order_acquire)];
}

} // namespace Velto::OfflineHost::InterruptCleanup
