#pragma once

// A change flag: raised by whoever changes a value, lowered by whoever has taken the change into
// account. Filters keep one per input and output value; the plug-in core reads and clears them.
//
// Threads: the flag is atomic (relaxed), so a refresh on one thread may read what another raised;
// it orders nothing else.

#include <atomic>

namespace Velto::Core
{

class IDirty
{
public:
    virtual bool IsDirty() const = 0;
    virtual void ClearDirty() = 0;
    virtual void SetDirty() = 0;
    virtual ~IDirty() = default;
};

class CDirty final : public IDirty
{
public:
    CDirty() = default;
    CDirty(const CDirty& other) : IDirty(), m_dirty(other.IsDirty()) {}
    CDirty& operator=(const CDirty& other)
    {
        m_dirty.store(other.IsDirty(), std::memory_order_relaxed);
        return *this;
    }
    ~CDirty() override = default;

    bool IsDirty() const override { return m_dirty.load(std::memory_order_relaxed); }
    void ClearDirty() override { m_dirty.store(false, std::memory_order_relaxed); }
    void SetDirty() override { m_dirty.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_dirty{false};
};

} // namespace Velto::Core
