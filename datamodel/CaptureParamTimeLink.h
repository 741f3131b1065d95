#pragma once

// The parameter time link: the target glides linearly in time from its value when the source
// changed to the source's new value (start + (end - start) * t), one write per timer tick. The
// skin's animated parameter link and the parameter animation are built on it.
//
// Threads: as every time link, one thread (the GUI thread), no lock.

#include "datamodel/CaptureObjectTimeLink.h"

namespace Velto::DataModel::Objects
{

class CCaptureParamTimeLink : public TCaptureObjectTimeLink<IConstCaptureParam, ICaptureParam>
{
public:
    // Disabled; the timer is registered at 50 ms with the provider at once.
    explicit CCaptureParamTimeLink(System::ITimerProvider* timerProvider,
                                   IConstCaptureParam* source = nullptr, ICaptureParam* target = nullptr);
    ~CCaptureParamTimeLink() override = default;

    double GetStartValue() const { return m_startValue; }
    double GetEndValue() const { return m_endValue; }

protected:
    bool BeginTransition() override;
    bool Step(double t) override;

private:
    double m_startValue = 0.0;
    double m_endValue = 0.0;
};

} // namespace Velto::DataModel::Objects
