#include "datamodel/MultipleCaptureParamLink.h"

#include "datamodel/ParamInfo.h"
#include "math/LibraryFunction.h"
#include "math/MappingTypes.h"

#include <cstring>

namespace Velto::DataModel::Objects
{

namespace
{

using Values = Containers::IConstValueIterator<double>;

double Max(Values& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    double r = values.GetValue();
    for (values.GoToNext(); !values.IsEnd(); values.GoToNext())
    {
        const double x = values.GetValue();
        if (x > r)
            r = x;
    }
    return r;
}

double Min(Values& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    double r = values.GetValue();
    for (values.GoToNext(); !values.IsEnd(); values.GoToNext())
    {
        const double x = values.GetValue();
        if (x < r)
            r = x;
    }
    return r;
}

double Mean(Values& values)
{
    double sum = 0.0;
    int count = 0;
    for (values.GoToFirst(); !values.IsEnd(); values.GoToNext())
    {
        sum += values.GetValue();
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

double NegMax(Values& values)
{
    return -Max(values);
}
double NegMin(Values& values)
{
    return -Min(values);
}
double NegMean(Values& values)
{
    return -Mean(values);
}

// 1 when Holds(previous, next) for every neighbouring pair, else 0 (stopping at the first failure).
template <bool (*Holds)(double, double)> double Compare(Values& values)
{
    values.GoToFirst();
    if (values.IsEnd())
        return 0.0;
    double previous = values.GetValue();
    for (values.GoToNext(); !values.IsEnd(); values.GoToNext())
    {
        const double next = values.GetValue();
        if (!Holds(previous, next))
            return 0.0;
        previous = next;
    }
    return 1.0;
}

bool Less(double a, double b)
{
    return a < b;
}
bool NotGreater(double a, double b)
{
    return !(a > b);
}
bool Greater(double a, double b)
{
    return a > b;
}
bool GreaterOrEqual(double a, double b)
{
    return a >= b;
}
// Unordered pairs (NaN) count as equal.
bool NeitherLessNorGreater(double a, double b)
{
    return !(a < b) && !(a > b);
}

struct CMuxEntry
{
    const char* keyword;
    MuxFunction function;
};

constexpr CMuxEntry kMuxFunctions[] = {
    {"max", &Max},
    {"min", &Min},
    {"mean", &Mean},
    {"-max", &NegMax},
    {"-min", &NegMin},
    {"-mean", &NegMean},
    {"<", &Compare<&Less>},
    {"<=", &Compare<&NotGreater>},
    {">", &Compare<&Greater>},
    {">=", &Compare<&GreaterOrEqual>},
    {"=", &Compare<&NeitherLessNorGreater>},
};

// The values of an array, in order.
class CArrayIterator final : public Values
{
public:
    CArrayIterator(const double* values, int count) : m_values(values), m_count(count), m_index(count) {}
    bool IsEnd() const override { return m_index >= m_count; }
    void GoToEnd() override { m_index = m_count; }
    void GoToFirst() override { m_index = 0; }
    void GoToNext() override
    {
        if (m_index < m_count)
            ++m_index;
    }
    double GetValue() const override { return m_values[m_index]; }

private:
    const double* m_values;
    int m_count;
    int m_index;
};

} // namespace

MuxFunction FindMuxFunction(const char* keyword)
{
    if (keyword == nullptr)
        return nullptr;
    for (const CMuxEntry& entry : kMuxFunctions)
    {
        if (std::strcmp(entry.keyword, keyword) == 0)
            return entry.function;
    }
    return nullptr;
}

CMultipleCaptureParamLink::CMultipleCaptureParamLink()
    : m_response(Math::GetIdentityFunction(), Core::kBorrowed), m_muxFunction(&Max)
{
}

CMultipleCaptureParamLink::~CMultipleCaptureParamLink()
{
    SetEnabled(false);
    RemoveAllSources();
}

void CMultipleCaptureParamLink::SetReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    RefreshIf(IsRefreshDue());
    m_reverseChanged.Notify();
}

void CMultipleCaptureParamLink::SetMuxFunction(MuxFunction function)
{
    m_muxFunction = function;
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetResponseCurve(std::int32_t mappingType)
{
    const Math::IFunction* curve = nullptr;
    const Math::IFunction* inverse = nullptr;
    Math::GetMappingFunctionPair(mappingType, curve, inverse);
    m_response.Set(curve, Core::kBorrowed);
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetNormalized(bool normalized)
{
    if (normalized == m_normalized)
        return;
    m_normalized = normalized;
    RefreshIf(IsRefreshDue());
}

void CMultipleCaptureParamLink::SetResponseFunction(const Math::IFunction* function, std::int32_t owned)
{
    if (function == nullptr)
        m_response.Set(Math::GetIdentityFunction(), Core::kBorrowed);
    else
        m_response.Set(function, owned);
    RefreshIf(!m_triggerOnModify);
}

bool CMultipleCaptureParamLink::IsInTriggerRange(const IConstCaptureParam* object) const
{
    if (object == nullptr)
        return true;
    double x = object->GetValue();
    if (m_normalized)
    {
        const IConstParamInfo& info = object->GetInfo();
        x = Math::NormalizeValue(x, info.GetMin(), info.GetMax());
    }
    if (m_triggerMinEnabled && x < m_triggerMin)
        return false;
    if (m_triggerMaxEnabled && x > m_triggerMax)
        return false;
    return true;
}

double CMultipleCaptureParamLink::ComputeValue()
{
    const int count = static_cast<int>(m_sources.size());
    m_normalizedValues.resize(m_sources.size());
    for (int i = 0; i < count; ++i)
    {
        const IConstCaptureParam* source = m_sources[static_cast<std::size_t>(i)]->source;
        double x = source->GetValue();
        if (m_normalized)
        {
            const IConstParamInfo& info = source->GetInfo();
            x = Math::NormalizeValue(x, info.GetMin(), info.GetMax());
        }
        m_normalizedValues[static_cast<std::size_t>(i)] = x;
    }
    CArrayIterator values(m_normalizedValues.data(), count);
    double r = m_response->GetValue(m_muxFunction(values));
    if (m_normalized)
    {
        if (r > 1.0)
            r = 1.0;
        if (r < 0.0)
            r = 0.0;
    }
    if (m_reverse)
        r = 1.0 - r;
    return r;
}

void CMultipleCaptureParamLink::Update(IConstCaptureParam* changed)
{
    if (!IsInTriggerRange(changed))
        return;
    if (!m_sources.empty() && m_muxFunction != nullptr)
    {
        const double value = ComputeValue();
        const bool triggered = m_triggerMinEnabled || m_triggerMaxEnabled;
        for (std::size_t i = 0; i < m_targets.size(); ++i)
        {
            ICaptureParam* target = m_targets[i].target;
            if (changed != nullptr)
            {
                if (IsSame(target, changed))
                    continue;
            }
            else if (triggered && IsInTriggerRange(target))
            {
                continue;
            }
            WriteTarget(*target, value);
        }
    }
    m_updating = false;
}

void CMultipleCaptureParamLink::WriteTarget(ICaptureParam& target, double value) const
{
    if (m_normalized)
    {
        const IConstParamInfo& info = target.GetInfo();
        value = Math::DenormalizeValue(value, info.GetMin(), info.GetMax());
    }
    target.SetValue(value);
}

} // namespace Velto::DataModel::Objects
