#pragma once

// A flag shared between an owner and the work it queued for later: the owner cancels it when it
// disconnects or goes, and queued work that finds it cancelled does nothing, so work left in a
// queue never reaches a freed owner. Copies share the one flag; Renew gives the owner a fresh one
// for the work it queues after a reconnect.
//
// Threads: Cancel, IsCancelled from any thread; Renew by the owner's thread.

#include <atomic>
#include <memory>

namespace Velto::Audio::PluginHost
{

class CCancellationToken
{
public:
    CCancellationToken() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

    void Cancel() const { m_cancelled->store(true, std::memory_order_release); }
    bool IsCancelled() const { return m_cancelled->load(std::memory_order_acquire); }
    // Cancels this flag and starts a new one (copies made before keep the cancelled one).
    void Renew()
    {
        Cancel();
        m_cancelled = std::make_shared<std::atomic<bool>>(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace Velto::Audio::PluginHost
