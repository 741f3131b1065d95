/*
 * Binds the over-time template to curve snapshots and passes it this class's 100 ms period;
 * sampling is left to the template.
 */
#include "datamodel/CaptureSurfaceFromCurveOverTime.h"

namespace Velto::DataModel::Objects
{

CCaptureSurfaceFromCurveOverTime::CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve& source,
                                                                   System::ITimerProvider& timerProvider)
    : TOverTimeCaptureObject(source, timerProvider, kDefaultRefreshTime)
{
}

CCaptureSurfaceFromCurveOverTime::~CCaptureSurfaceFromCurveOverTime() = default;

} // namespace Velto::DataModel::Objects
