#pragma once

// The cells of the multi-thread proxies (datamodel/CaptureObjectMTProxy.h): for each value kind,
// the value the proxy reports (current, proxy side), the newest value seen on the source's thread
// (pending) and a value the proxy's side wants written to the source (write).
//
//   StorePending   source's thread: keeps the source's value; true when it differs from current
//   TakePending    proxy side: moves a fresh pending value into current; true when current changed
//   SetCurrent     proxy side (writable proxies): true when current changed
//   WriteSlot      how a write waits in a writable proxy's queue (TMTProxyWriteQueue below):
//                  Store fills a slot on the proxy side, Apply writes it to the source on the
//                  source's thread
//
// TakePending never allocates or frees: texts swap their buffers, objects hand the replaced clone
// to the source's thread, which frees it at its next change. With `tryOnly` it does not wait for
// a lock either and leaves the value pending when the source's thread holds it, so that a
// pull-mode proxy can be read on a thread that must not block.

#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "datamodel/ValueKind.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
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

    // A queued text keeps its buffer from write to write: once the queue's slots have held texts
    // as long, queuing one allocates nothing.
    using WriteSlot = std::string;
    static void Store(WriteSlot& slot, const char* text) { slot.assign(Safe(text)); }
    template <class Target> static void Apply(Target& target, WriteSlot& slot) { target.SetValue(slot.c_str()); }

private:
    static const char* Safe(const char* text) { return text != nullptr ? text : ""; }

    std::string m_current;
    System::CCriticalSection m_currentLock;
    std::string m_pending; // under m_pendingLock
    bool m_fresh = false;  // under m_pendingLock
    System::CCriticalSection m_pendingLock;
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

    using WriteSlot = double;
    static void Store(WriteSlot& slot, double value) { slot = value; }
    template <class Target> static void Apply(Target& target, WriteSlot& slot) { target.SetValue(slot); }

private:
    std::atomic<double> m_current{0.0};
    std::atomic<double> m_pending{0.0};
    std::atomic<bool> m_fresh{false};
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

    // A queued write is a clone, freed on the source's thread once written.
    using WriteSlot = std::unique_ptr<Object>;
    static void Store(WriteSlot& slot, const Object& value) { slot.reset(value.Clone()); }
    template <class Target> static void Apply(Target& target, WriteSlot& slot)
    {
        if (slot != nullptr)
            target.SetValue(*slot);
        slot.reset();
    }

private:
    Object* m_current = nullptr; // proxy side; replaced under m_pendingLock
    Object* m_pending = nullptr; // under m_pendingLock
    Object* m_retired = nullptr; // under m_pendingLock; freed by the source's thread
    System::CCriticalSection m_pendingLock;
};

// The writes and gesture requests of a writable proxy on their way to the source's thread, which
// applies each in the order they were made: start, 3, 4, stop reach the source as start, 3, 4,
// stop, however late its thread runs.
//
// The queue has a fixed room, taken at construction. Should the source's thread fall behind by
// more than that, what follows is folded, in order after everything queued, into one last step
// that keeps the gestures paired and ends where the proxy's requests end: the newest value, within
// the gesture it was written in, and
//   - a gesture open when the room ran out that the requests ended: the value, then its stop (and
//     a start when a new gesture is still open at the end);
//   - no gesture open then and one started since: a start, the value, and the stop when the
//     requests ended it.
// Gestures begun and ended within the folded part become one; the source never sees a stop without
// its start, nor a start left open that the proxy ended. Once folding began, later requests are
// folded too until the source's thread has applied the step, so that nothing overtakes.
//
// Threads: Push... on the proxy side, Apply and SetGestureState on the source's thread. Both
// hold the queue's lock only to place or take one entry; a write is applied outside it.
template <class Holder> class TMTProxyWriteQueue
{
public:
    using Value = typename Holder::Value;
    using Slot = typename Holder::WriteSlot;

    static constexpr int kRoom = 32;

    void PushValue(Value value) { Push(EOp::kValue, &value); }
    void PushGesture(bool start) { Push(start ? EOp::kStart : EOp::kStop, nullptr); }

    // The gesture state of the source when the proxy connects, which the first requests change.
    void SetGestureState(bool capturing)
    {
        Core::CAutoLock lock(m_lock);
        m_requested = capturing;
    }

    // Applies everything queued, then the folded step, if any.
    template <class Target> void Apply(Target& target)
    {
        for (;;)
        {
            EOp op = EOp::kValue;
            bool folded = false;
            SFolded step;
            {
                Core::CAutoLock lock(m_lock);
                if (m_count > 0)
                {
                    SEntry& entry = m_entries[static_cast<std::size_t>(m_head)];
                    op = entry.op;
                    std::swap(entry.value, m_taken);
                    m_head = (m_head + 1) % kRoom;
                    --m_count;
                }
                else if (m_folded.active)
                {
                    folded = true;
                    step = m_folded.Flags();
                    std::swap(m_folded.value, m_taken);
                    m_folded.active = false;
                }
                else
                    return;
            }
            if (folded)
            {
                ApplyFolded(target, step);
                return;
            }
            if (op == EOp::kStart)
                target.StartCapture();
            else if (op == EOp::kStop)
                target.StopCapture();
            else
                Holder::Apply(target, m_taken);
        }
    }

private:
    enum class EOp : unsigned char
    {
        kValue,
        kStart,
        kStop,
    };

    struct SEntry
    {
        EOp op = EOp::kValue;
        Slot value{};
    };

    // What the requests after the room ran out come to.
    struct SFolded
    {
        bool active = false;
        bool openAtStart = false; // the gesture state the queued requests left
        bool ended = false;       // a stop met an open gesture
        bool started = false;     // a start met no open gesture
        bool open = false;        // the state the requests leave
        bool hasValue = false;
        Slot value{};

        SFolded Flags() const
        {
            SFolded flags;
            flags.openAtStart = openAtStart;
            flags.ended = ended;
            flags.started = started;
            flags.open = open;
            flags.hasValue = hasValue;
            return flags;
        }
    };

    void Push(EOp op, const std::remove_reference_t<Value>* value)
    {
        Core::CAutoLock lock(m_lock);
        if (!m_folded.active && m_count < kRoom)
        {
            SEntry& entry = m_entries[static_cast<std::size_t>((m_head + m_count) % kRoom)];
            entry.op = op;
            if (value != nullptr)
                Holder::Store(entry.value, *value);
            ++m_count;
            if (op != EOp::kValue)
                m_requested = op == EOp::kStart;
            return;
        }
        if (!m_folded.active)
        {
            m_folded.active = true;
            m_folded.openAtStart = m_requested;
            m_folded.open = m_requested;
            m_folded.ended = false;
            m_folded.started = false;
            m_folded.hasValue = false;
        }
        if (op == EOp::kValue)
        {
            Holder::Store(m_folded.value, *value);
            m_folded.hasValue = true;
            return;
        }
        // A request like the state it meets changes nothing in the step.
        const bool start = op == EOp::kStart;
        if (start && !m_folded.open)
            m_folded.started = true;
        if (!start && m_folded.open)
            m_folded.ended = true;
        m_folded.open = start;
        m_requested = start;
    }

    // Source's thread, outside the lock; the value is in m_taken.
    template <class Target> void ApplyFolded(Target& target, const SFolded& step)
    {
        if (step.openAtStart && step.ended)
        {
            if (step.hasValue)
                Holder::Apply(target, m_taken);
            target.StopCapture();
            if (step.open)
                target.StartCapture();
            return;
        }
        if (!step.openAtStart && step.started)
        {
            target.StartCapture();
            if (step.hasValue)
                Holder::Apply(target, m_taken);
            if (!step.open)
                target.StopCapture();
            return;
        }
        if (step.hasValue)
            Holder::Apply(target, m_taken);
    }

    System::CCriticalSection m_lock;
    std::array<SEntry, kRoom> m_entries{}; // under m_lock
    int m_head = 0;                        // under m_lock
    int m_count = 0;                       // under m_lock
    bool m_requested = false;              // under m_lock: the state the requests leave
    SFolded m_folded;                      // under m_lock
    Slot m_taken{};                        // source's thread: the write being applied
};

} // namespace Velto::DataModel::Objects
