/*
 * Converts parameter values to widget positions and back from cached numbers. Setters and the
 * description's change event store the settings together with the factors derived from them
 * (inverse range, logarithm ratio, zoom offset, inverse zoom) and then notify; ValueToPosition and
 * PositionToValue only read that state. A derived factor has to be renewed with its source before
 * the event goes out, because a listener may convert at once. Positions counts pass through
 * ApplyPositionsCount, where the parameter's type limits them.
 */
#include "gui/widgets/ParamViewerConfig.h"

#include "datamodel/IntegerConversion.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"
#include "math/FunctionsLibrary.h"
#include "math/MappingTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Velto::DataModel::Controls
{

namespace
{

using Objects::kParamTypeBoolean;
using Objects::kParamTypeInteger;
using Objects::kParamTypeReal;
using Objects::kParamTypeTrigger;

// p rounded to one of n evenly spaced positions of 0..1 (n >= 2), or to the single position 0.
double Quantise(double p, int n)
{
    if (n < 2)
        return 0.0;
    // Adding 0.5 before truncation rounds to the nearest step: p = 0.4 with n = 5 gives 2.1, then
    // 2, then 0.5.
    return TruncateToInt(p * (n - 1) + 0.5) / static_cast<double>(n - 1);
}

} // namespace

int GetNaturalPositionsCount(const Objects::IConstParamInfo& info)
{
    switch (info.GetType())
    {
    case kParamTypeInteger:
    {
        const double count = info.GetMax() - info.GetMin() + 1.0;
        // An empty or broken range is continuous rather than a count of nonsense.
        if (std::isnan(count))
            return -1;
        return TruncateToInt(count);
    }
    case kParamTypeBoolean:
    case kParamTypeTrigger:
        return 2;
    default:
        return -1;
    }
}

CParamViewerConfig::CParamViewerConfig(const Objects::IConstParamInfo& info)
{
    Math::GetMappingFunctionPair(Math::kLinearMappingType, m_positionToValue, m_valueToPosition);
    // This reaches the virtual ApplyPositionsCount, which during construction runs this class's
    // version even if a derived class overrides it.
    SetParamInfo(info);
}

CParamViewerConfig::~CParamViewerConfig()
{
    m_info->GetEventProvider().DetachListener(&m_infoListener);
}

// Detaching needs the old pointer, so it precedes the assignment. The changed event fires inside
// UpdateFromParamInfo, before the description-changed event, so listeners of the latter find range
// and count already renewed.
void CParamViewerConfig::SetParamInfo(const Objects::IConstParamInfo& info)
{
    if (m_info != nullptr)
        m_info->GetEventProvider().DetachListener(&m_infoListener);
    m_info = &info;
    m_info->GetEventProvider().AddListener(m_infoListener);
    UpdateFromParamInfo();
    m_paramInfoChanged.Notify();
}

void CParamViewerConfig::UpdateFromParamInfo()
{
    // Also runs on each change event of the bound description. For integers and switches this puts
    // back the natural count, even if a smaller one had been set.
    int count = GetNaturalPositionsCount(*m_info);
    // A real parameter has no count of its own: keep what the skin asked for.
    if (m_positionsCount != -1 && count == -1)
        count = m_positionsCount;
    ApplyPositionsCount(count);

    m_min = m_info->GetMin();
    m_max = m_info->GetMax();
    // Neutral values for ranges that allow no division: with min equal to max a finite value
    // normalises to 0 on the linear scale, and with min 0 the logarithmic scale stays at 0. For 20
    // to 20000 the ratio is 1000 and the inverse 1 / ln 1000, so on the logarithmic scale 200
    // normalises to a third.
    m_inverseRange = 0.0;
    m_inverseLogRatio = 0.0;
    m_ratio = 1.0;
    if (m_max - m_min != 0.0)
        m_inverseRange = 1.0 / (m_max - m_min);
    if (m_min != 0.0)
    {
        m_ratio = m_max / m_min;
        if (m_ratio != 1.0)
            m_inverseLogRatio = 1.0 / std::log(m_ratio);
    }
    m_changed.Notify();
}

void CParamViewerConfig::ApplyPositionsCount(int count)
{
    // For an integer of 0 to 10 a request of 5 is kept, while 20 and -1 both become 11. Real
    // parameters skip this limit.
    if (m_info->GetType() != kParamTypeReal)
    {
        const int natural = GetNaturalPositionsCount(*m_info);
        if (natural < count || count < 0)
            count = natural;
    }
    if (count == m_positionsCount)
        return;
    if (count == 0)
        count = 1;
    else if (count < -1)
        count = -1;
    m_positionsCount = count;
}

void CParamViewerConfig::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    m_reverseChanged.Notify();
    m_changed.Notify();
}

void CParamViewerConfig::SetResponseCurve(int index)
{
    Math::GetMappingFunctionPair(index, m_positionToValue, m_valueToPosition);
    m_changed.Notify();
}

// The two are meant to be inverses of each other. Nothing here checks it, and with an unmatched
// pair a value converted to a position and back does not return to itself.
void CParamViewerConfig::SetResponseFunctions(const Math::IFunction& positionToValue,
                                              const Math::IFunction& valueToPosition)
{
    m_positionToValue = &positionToValue;
    m_valueToPosition = &valueToPosition;
    m_changed.Notify();
}

void CParamViewerConfig::SetLogScale(bool logScale)
{
    if (logScale == m_logScale)
        return;
    m_logScale = logScale;
    m_changed.Notify();
}

// Log scale takes precedence in both conversions, so this flag has no effect on them while log
// scale is on.
void CParamViewerConfig::SetUseParameterCurve(bool use)
{
    if (use == m_useParameterCurve)
        return;
    m_useParameterCurve = use;
    m_changed.Notify();
}

void CParamViewerConfig::SetZoom(double zoom)
{
    // A NaN zoom would poison every position; it comes only from a broken caller.
    if (zoom == m_zoom || std::isnan(zoom))
        return;
    m_zoom = std::max(zoom, 1.0);
    // Zoom 4 with offset 0.5 gives 1.5, so the window covers 0.375 to 0.625 of the travel.
    m_zoomOffset = (m_zoom - 1.0) * m_offset;
    m_inverseZoom = 1.0 / m_zoom;
    m_zoomChanged.Notify();
    m_changed.Notify();
}

void CParamViewerConfig::SetOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    m_zoomOffset = (m_zoom - 1.0) * offset;
    m_offsetChanged.Notify();
    m_changed.Notify();
}

void CParamViewerConfig::SetPositionsZoomEnabled(bool enabled)
{
    if (enabled == m_positionsZoomEnabled)
        return;
    m_positionsZoomEnabled = enabled;
    m_changed.Notify();
}

void CParamViewerConfig::SetPositionsZoomBaseFactor(int factor)
{
    const double value = factor;
    if (value == m_positionsZoomBaseFactor)
        return;
    m_positionsZoomBaseFactor = value;
    m_changed.Notify();
}

void CParamViewerConfig::SetMaxPositionsZoom(int maximum)
{
    const double value = maximum;
    if (value == m_maxPositionsZoom)
        return;
    m_maxPositionsZoom = value;
    m_changed.Notify();
}

void CParamViewerConfig::SetPositionsCount(int count)
{
    const int before = m_positionsCount;
    ApplyPositionsCount(count);
    // Compares stored counts, not the request: asking for 50 on an integer that already has its
    // full 11 fires nothing.
    if (m_positionsCount != before)
        m_changed.Notify();
}

// Unlike a re-read of the description, this returns a real parameter to continuous.
void CParamViewerConfig::ResetPositionsCount()
{
    SetPositionsCount(GetNaturalPositionsCount(*m_info));
}

double CParamViewerConfig::GetPositionsZoomFactor() const
{
    if (!m_positionsZoomEnabled || !(m_zoom >= 1.0))
        return 1.0;
    double factor;
    const double base = m_positionsZoomBaseFactor;
    if (base <= 1.0)
        factor = std::floor(m_zoom);
    else
    {
        // The largest power of the base not above the zoom. The quotient of logarithms can land
        // just below a whole number (ln 1000 / ln 10 = 2.9999...), so the exponent is checked
        // against the powers themselves.
        double exponent = std::floor(std::log(m_zoom) / std::log(base));
        if (std::pow(base, exponent + 1.0) <= m_zoom)
            exponent += 1.0;
        else if (std::pow(base, exponent) > m_zoom)
            exponent -= 1.0;
        // Base 2 at zoom 5 gives exponent 2 and factor 4.
        factor = std::pow(base, exponent);
    }
    if (m_maxPositionsZoom != -1.0)
        factor = std::min(factor, m_maxPositionsZoom);
    return factor >= 1.0 ? factor : 1.0;
}

// Multiplies the gaps between positions rather than the positions, which keeps the unzoomed ones
// on the finer grid: 5 positions have 4 gaps, and factor 4 makes 16 gaps, so 17 positions.
int CParamViewerConfig::GetZoomedPositionsCount() const
{
    const int count = m_positionsCount;
    if (count <= 0)
        return count;
    if (!m_positionsZoomEnabled || m_zoom < 1.0)
        return count;
    const std::int64_t factor = TruncateToInt(GetPositionsZoomFactor());
    // A large count times a large zoom must not overflow: the result saturates at the int range.
    const std::int64_t zoomed = (static_cast<std::int64_t>(count) - 1) * factor + 1;
    return static_cast<int>(std::min<std::int64_t>(zoomed, std::numeric_limits<int>::max()));
}

// Divides the zoomed gaps by the zoom: 5 positions at zoom 4 without positions zoom leave 4 / 4 +
// 1 = 2 in the window. The result need not be whole.
double CParamViewerConfig::GetVisiblePositionsCount() const
{
    const int count = m_positionsCount;
    if (count <= 0)
        return count;
    return (count - 1) * GetPositionsZoomFactor() * m_inverseZoom + 1.0;
}

double CParamViewerConfig::GetDefaultPosition(bool clamp) const
{
    return ValueToPosition(m_info->GetDefault(), clamp);
}

double CParamViewerConfig::GetMinPosition(bool clamp) const
{
    return ValueToPosition(m_reverse ? m_max : m_min, clamp);
}

double CParamViewerConfig::GetMaxPosition(bool clamp) const
{
    return ValueToPosition(m_reverse ? m_min : m_max, clamp);
}

double CParamViewerConfig::ValueToPosition(double value, bool clamp) const
{
    // A NaN value stands for the default: it has no position of its own.
    if (std::isnan(value))
        value = m_info->GetDefault();

    double p;
    if (m_logScale)
        p = m_min == 0.0 ? 0.0 : std::log(value / m_min) * m_inverseLogRatio;
    else if (m_useParameterCurve)
        p = m_info->GetPositionMapper().ValueToPosition(value);
    else
        p = (value - m_min) * m_inverseRange;

    p = m_valueToPosition->GetValue(p);
    if (m_reverse)
        p = 1.0 - p;
    // Quantised after reversal and before zooming, so the grid belongs to the whole travel and
    // does not slide with the window. PositionToValue quantises at the same point between the two
    // steps.
    if (m_positionsCount != -1)
        p = Quantise(p, GetZoomedPositionsCount());
    p = p * m_zoom - m_zoomOffset;
    if (clamp)
        p = std::max(std::min(p, 1.0), 0.0);
    return p;
}

double CParamViewerConfig::PositionToValue(double position) const
{
    if (std::isnan(position))
        return m_info->GetDefault();

    double p = (position + m_zoomOffset) * m_inverseZoom;
    const int count = GetZoomedPositionsCount();
    if (count >= 2)
        p = Quantise(p, count);
    else if (count == 1)
        p = 0.0;

    const double u = m_positionToValue->GetValue(m_reverse ? 1.0 - p : p);
    double value;
    if (m_logScale)
        value = m_min * std::pow(m_ratio, u);
    else if (m_useParameterCurve)
        value = m_info->GetPositionMapper().PositionToValue(u);
    else
        value = u * (m_max - m_min) + m_min;

    switch (m_info->GetType())
    {
    case kParamTypeBoolean:
    case kParamTypeTrigger:
        // The nearer end, as the description conforms it: a switch whose range does not start at 0,
        // or runs downwards, still reaches both ends.
        return Objects::ConformValue(value, m_min, m_max, m_info->GetType());
    case kParamTypeReal:
        return value;
    default:
        // Unknown types are rounded like integers. NaN has no whole number to round to, so the
        // default replaces it.
        if (std::isnan(value))
            return m_info->GetDefault();
        return Math::FunctionsLibrary::Round(value);
    }
}

} // namespace Velto::DataModel::Controls
