#pragma once

// Runs a model action whenever an event fires: the glue behind ACTION_TRIGGER. An optional
// condition (a formula parameter) must read neither 0 nor NaN for the action to run. While paused
// (the model is disabled) fired events are remembered once and handled on resume, so a burst
// coalesces into one run. An asynchronous trigger hands the run to the model's thread invoker; a
// run still queued when the trigger is disconnected or destroyed is cancelled, so nothing reaches
// a trigger, action or condition that is gone.
//
// Several triggers of one element share their condition; the last one to go deletes it.
//
// Threads: the thread of the skin model (events, invoker and disconnects all arrive there).

#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

#include <memory>

namespace Velto::DataModel
{
class IConstAction;
}

namespace Velto::System
{
class IThreadInvoker;
}

class CActionTrigger : public virtual Velto::DataModel::IDisconnectAndPause,
                       public virtual Velto::Core::ICommand
{
public:
    using Condition = std::shared_ptr<Velto::DataModel::IConstCaptureParam>;

    // Both borrowed; either may be null.
    CActionTrigger(Velto::System::IThreadInvoker* invoker, Velto::Core::ICapture* capture);
    ~CActionTrigger() override;

    CActionTrigger(const CActionTrigger&) = delete;
    CActionTrigger& operator=(const CActionTrigger&) = delete;

    // Detaches from the previous event; null only detaches.
    void SetEvent(Velto::Core::IEventProvider* event);
    void SetAction(Velto::DataModel::IConstAction* action) { m_action = action; }
    void SetCondition(Condition condition) { m_condition = std::move(condition); }
    void SetAsync(bool async) { m_async = async; }

    // Forgets event and action, releases the condition's inputs and cancels a queued run.
    void Disconnect() override;
    void Pause(bool pause) override;
    // The event fired.
    void Execute() override;
    void RunAction();

    bool IsPaused() const { return m_paused; }
    bool IsPending() const { return m_pending; }

private:
    // What a queued run holds: cleared when the trigger disconnects, so the run does nothing.
    struct CRunToken
    {
        CActionTrigger* trigger;
    };
    class CQueuedRun;

    void CancelQueuedRuns();

    Velto::Core::IEventProvider* m_event = nullptr;
    Velto::DataModel::IConstAction* m_action = nullptr;
    bool m_paused = false;
    bool m_pending = false;
    bool m_async = false;
    Velto::System::IThreadInvoker* m_invoker;
    Condition m_condition;
    Velto::Core::ICapture* m_capture;
    int m_openCaptures = 0;
    std::shared_ptr<CRunToken> m_token;
};
