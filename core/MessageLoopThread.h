#pragma once

// The process-wide shared message loop: created started by the first holder of
// TSharedMessageLoop and deleted with the last one.
//     Velto::System::TSharedMessageLoop m_loop;
//     m_loop->InvokeSync(command, false);
//     m_loop->GetTimerSerializer().AddTimer(50, &m_tick);
//
// Threads: holders may be made and destroyed on any thread except the shared loop's own.

#include "core/CriticalSection.h"
#include "core/MessageLoop.h"
#include "core/SingletonInstance.h"

namespace Velto::System
{

class CMessageLoopThread : public CMessageLoop
{
public:
    // A new loop whose thread already runs.
    static CMessageLoopThread* CreateInstance();
    ~CMessageLoopThread() override = default;
};

using TSharedMessageLoop = Velto::Core::TSingletonInstance<CMessageLoopThread, CCriticalSection>;

} // namespace Velto::System
