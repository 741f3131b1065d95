#pragma once

// The cells of the multi-thread proxies (datamodel/CaptureObjectMTProxy.h): for each value kind,
// the value the proxy reports (current, proxy side), the newest value seen on the source's thread
// (pending) and a value the proxy's side wants written to the source (write).
//
//   StorePending   source's thread: keeps the source's value; true when it differs from current
//   TakePending    proxy side: moves a fresh pending value into current; true when current changed
//   SetCurrent     proxy side (writable proxies): true when current changed
//   StoreWrite     proxy side; ApplyWrite on the source's thread writes the newest one, once
//
// TakePending never allocates or frees: texts swap their buffers, objects hand the replaced clone
// to the source's thread, which frees it at its next change. With `tryOnly` it does not wait for
// a lock either and leaves the value pending when the source's thread holds it, so that a
// pull-mode proxy can be read on a thread that must not block.

#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "datamodel/ValueKind.h"

#include <atomic>
#include <string>
#include <utility>

namespace Velto::DataModel::Objects
{

namespace MTProxyDetail
{

// Tries or takes the lock; Unlock only when it was taken.
class CMaybeLock
{
public:
    CMaybeLock(System::CCriticalSection& lock, bool tryOnly) : m_lock(lock)
    {
        if (tryOnly)
            m_locked = m_lock.TryLock();
        else
        {
            m_lock.Lock();
            m_locked = true;
        }
    }
    ~CMaybeLock()
    {
        if (m_locked)
            m_lock.Unlock();
    }
    CMaybeLock(const CMaybeLock&) = delete;
    CMaybeLock& operator=(const CMaybeLock&) = delete;
    bool IsLocked() const { return m_locked; }

private:
    System::CCriticalSection& m_lock;
    bool m_locked = false;
};

} // namespace MTProxyDetail

// Texts. A null text counts as empty. The source's thread compares with the current text under
// the current cell's lock, which the proxy side holds whenever it replaces that text.
class CStringValueHolder
{
public:
    using Value = const char*;

    // Room for ordinary texts, so that taking over a pending text rarely needs a larger buffer.
    static constexpr std::size_t kReserve = 256;

    CStringValueHolder()
    {
        m_current.reserve(kReserve);
        m_pending.reserve(kReserve);
    }

    void Connect(const char* text)
    {
        Core::CAutoLock pending(m_pendingLock);
        Core::CAutoLock current(m_currentLock);
        m_current = Safe(text);
        m_pending = m_current;
        m_fresh = false;
    }

    bool StorePending(const char* text)
    {
        Core::CAutoLock pending(m_pendingLock);
        m_pending = Safe(text);
        m_fresh = true;
        Core::CAutoLock current(m_currentLock);
        return m_pending != m_current;
    }

    bool TakePending(bool tryOnly)
    {
        MTProxyDetail::CMaybeLock pending(m_pendingLock, tryOnly);
        if (!pending.IsLocked() || !m_fresh)
            return false;
        m_fresh = false;
        MTProxyDetail::CMaybeLock current(m_currentLock, tryOnly);
        if (!current.IsLocked())
        {
            m_fresh = true;
            return false;
        }
        if (m_pending == m_current)
            return false;
        m_current.swap(m_pending); // pending now holds a stale text, never taken again
        return true;
    }

    // Proxy side: valid until the proxy side changes the cell.
    const char* Get() const { return m_current.c_str(); }

    bool SetCurrent(const char* text)
    {
        Core::CAutoLock current(m_currentLock);
        if (m_current == Safe(text))
            return false;
        m_current = Safe(text);
        return true;
    }

    void StoreWrite(const char* text)
    {
        Core::CAutoLock lock(m_writeLock);
        m_write = Safe(text);
        m_writePending = true;
    }

    template <class Target> void ApplyWrite(Target& target)
    {
        std::string text;
        {
            Core::CAutoLock lock(m_writeLock);
            if (!m_writePending)
                return;
            m_writePending = false;
            text.swap(m_write);
        }
        target.SetValue(text.c_str());
    }

private:
    static const char* Safe(const char* text) { return text != nullptr ? text : ""; }

    std::string m_current;
    System::CCriticalSection m_currentLock;
    std::string m_pending; // under m_pendingLock
    bool m_fresh = false;  // under m_pendingLock
    System::CCriticalSection m_pendingLock;
    std::string m_write;         // under m_writeLock
    bool m_writePending = false; // under m_writeLock
    System::CCriticalSection m_writeLock;
};

// Parameter values: atomics, no lock. A comparison with NaN counts as equal.
class CParamFloatValueHolder
{
public:
    using Value = double;

    static bool Differs(double a, double b) { return a < b || a > b; }

    void Connect(double value)
    {
        m_current.store(value, std::memory_order_release);
        m_pending.store(value, std::memory_order_release);
    }

    bool StorePending(double value)
    {
        m_pending.store(value, std::memory_order_release);
        m_fresh.store(true, std::memory_order_release);
        return Differs(value, m_current.load(std::memory_order_acquire));
    }

    bool TakePending(bool)
    {
        if (!m_fresh.exchange(false, std::memory_order_acq_rel))
            return false;
        const double pending = m_pending.load(std::memory_order_acquire);
        if (!Differs(pending, m_current.load(std::memory_order_relaxed)))
            return false;
        m_current.store(pending, std::memory_order_release);
        return true;
    }

    double Get() const { return m_current.load(std::memory_order_acquire); }

    bool SetCurrent(double value)
    {
        if (!Differs(value, m_current.load(std::memory_order_relaxed)))
            return false;
        m_current.store(value, std::memory_order_release);
        return true;
    }

    void StoreWrite(double value)
    {
        m_write.store(value, std::memory_order_relaxed);
        m_writePending.store(true, std::memory_order_release);
    }

    template <class Target> void ApplyWrite(Target& target)
    {
        if (m_writePending.exchange(false, std::memory_order_acq_rel))
            target.SetValue(m_write.load(std::memory_order_relaxed));
    }

private:
    std::atomic<double> m_current{0.0};
    std::atomic<double> m_pending{0.0};
    std::atomic<bool> m_fresh{false};
    std::atomic<double> m_write{0.0};
    std::atomic<bool> m_writePending{false};
};

// Value objects (curves, surfaces, custom property values) held as clones. A burst of source
// changes keeps only the newest clone; every clone taken over counts as a change.
template <class Object> class TObjectValueHolder
{
public:
    using Value = const Object&;
    using Kind = TValueKind<const Object&>;

    TObjectValueHolder() = default;
    TObjectValueHolder(const TObjectValueHolder&) = delete;
    TObjectValueHolder& operator=(const TObjectValueHolder&) = delete;
    ~TObjectValueHolder()
    {
        delete m_current;
        delete m_pending;
        delete m_retired;
        delete m_write;
    }

    void Connect(const Object& value)
    {
        Object* clone = value.Clone();
        delete m_current;
        m_current = clone;
    }

    // Clones before the lock; frees what it replaces, and what the proxy side retired, after it.
    bool StorePending(const Object& value)
    {
        Object* clone = value.Clone();
        Object* replaced = nullptr;
        Object* retired = nullptr;
        {
            Core::CAutoLock lock(m_pendingLock);
            replaced = m_pending;
            retired = m_retired;
            m_pending = clone;
            m_retired = nullptr;
        }
        delete replaced;
        delete retired;
        return true;
    }

    bool TakePending(bool tryOnly)
    {
        MTProxyDetail::CMaybeLock lock(m_pendingLock, tryOnly);
        if (!lock.IsLocked() || m_pending == nullptr)
            return false;
        if (m_retired != nullptr && !tryOnly)
            delete m_retired; // not reached in practice: every pending value first empties it
        else if (m_retired != nullptr)
            return false;
        m_retired = m_current;
        m_current = m_pending;
        m_pending = nullptr;
        return true;
    }

    const Object& Get() const { return m_current != nullptr ? *m_current : Kind::GetEmpty(); }

    // The proxy raises nothing for its own writes: the source's echo brings the change.
    bool SetCurrent(const Object& value)
    {
        Object* clone = value.Clone();
        Object* previous = nullptr;
        {
            Core::CAutoLock lock(m_pendingLock);
            previous = m_current;
            m_current = clone;
        }
        delete previous;
        return false;
    }

    void StoreWrite(const Object& value)
    {
        Object* clone = value.Clone();
        Object* previous = nullptr;
        {
            Core::CAutoLock lock(m_writeLock);
            previous = m_write;
            m_write = clone;
        }
        delete previous;
    }

    template <class Target> void ApplyWrite(Target& target)
    {
        Object* write = nullptr;
        {
            Core::CAutoLock lock(m_writeLock);
            std::swap(write, m_write);
        }
        if (write != nullptr)
            target.SetValue(*write);
        delete write;
    }

private:
    Object* m_current = nullptr; // proxy side; replaced under m_pendingLock
    Object* m_pending = nullptr; // under m_pendingLock
    Object* m_retired = nullptr; // under m_pendingLock; freed by the source's thread
    System::CCriticalSection m_pendingLock;
    Object* m_write = nullptr; // under m_writeLock
    System::CCriticalSection m_writeLock;
};

} // namespace Velto::DataModel::Objects
