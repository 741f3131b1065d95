#pragma once

// CCapture: the gesture state on its own, for controls and widgets that embed it. It is capturing
// or not (no count): a start while capturing and a stop while not capturing are ignored, and
// destroying it while capturing notifies nothing.
//
// Threads: not locked; used on the thread that owns the object (the GUI thread for controls).

#include "datamodel/CaptureObject.h"

namespace Velto::Core
{

class CCapture : public virtual ICapture
{
public:
    CCapture() = default;
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
    ~CCapture() override = default;

    IEventProvider& GetCaptureStartedEvent() const override { return m_started; }
    IEventProvider& GetCaptureEndedEvent() const override { return m_ended; }
    bool IsCapturing() const override { return m_capturing; }
    void StartCapture() override;
    void StopCapture() override;

private:
    mutable CEventProvider m_started;
    mutable CEventProvider m_ended;
    bool m_capturing = false;
};

} // namespace Velto::Core
