#pragma once

// A lock carrying one bool that it guards: the processing lock of a hosted processor, whose bool
// tells that processing is active.
//
// Threads: read and write the value only while holding the lock (the audio side through TryLock).

#include "core/CriticalSection.h"

namespace Velto::System
{

class CLockableBool : public CCriticalSection
{
public:
    CLockableBool() = default;
    ~CLockableBool() override = default;

    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

private:
    bool m_value = false; // guarded by the lock
};

} // namespace Velto::System
