/*
 * Binds the over-time template to parameter samples and passes it this class's 50 ms period; the
 * template does the sampling.
 */
#include "datamodel/CurveFromParamOverTime.h"

namespace Velto::DataModel::Objects
{

CCurveFromParamOverTime::CCurveFromParamOverTime(const IConstCaptureParam& source,
                                                 System::ITimerProvider& timerProvider)
    : TOverTimeCaptureObject(source, timerProvider, kDefaultRefreshTime)
{
}

CCurveFromParamOverTime::~CCurveFromParamOverTime() = default;

} // namespace Velto::DataModel::Objects
