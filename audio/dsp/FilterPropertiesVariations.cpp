#include "audio/dsp/FilterPropertiesVariations.h"

#include <algorithm>
#include <utility>

#include "audio/dsp/FilterValueKinds.h"

namespace Velto::Audio::DSP
{

namespace
{

// The start takes the end's item where the end flag is raised.
template <class TItems> void CommitItems(TItems& start, const TItems& end, const CFilterProperties& endSet, int kind)
{
    const int count = std::min({start.GetCount(), end.GetCount(), endSet.GetFlagCount(kind)});
    for (int i = 0; i < count; ++i)
        if (endSet.IsRaised(kind, i))
            start.SetValue(i, end.GetValue(i));
}

} // namespace

const IConstVariations& CFilterPropertiesVariations::GetVariations(int kind) const
{
    static const Variations none;
    return kind >= 0 && kind < kValueKindCount ? static_cast<const IConstVariations&>(m_variations[kind])
                                               : none;
}

void CFilterPropertiesVariations::Reserve(const IFilter& filter, int capacity)
{
    // Prepare needs one vector per kind at least.
    capacity = std::max(capacity, 1);
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        auto& vectors = m_variations[kind].GetVector();
        vectors.SetSize(std::max(capacity, vectors.GetCapacity()), false);
        for (int j = 0; j < vectors.GetCount(); ++j)
            vectors[j].SetCount(KindCount(filter, kind));
        vectors.SetSize(0, false);
    }
}

void CFilterPropertiesVariations::Resize(const IFilter& filter, int capacity)
{
    m_start->Resize(filter);
    m_end->Resize(filter);
    Reserve(filter, capacity);
}

void CFilterPropertiesVariations::ResetToDefaults(const IFilter& filter, int capacity)
{
    m_start->SetDefaults(filter);
    m_end->SetDefaults(filter);
    m_end->ClearDirty();
    Reserve(filter, capacity);
}

void CFilterPropertiesVariations::PrepareKind(int kind, double step)
{
    auto& vectors = m_variations[kind].GetVector();
    const CFilterProperties& endSet = *m_end;
    if (vectors.GetCapacity() < 1)
    {
        vectors.SetSize(0, false);
        return;
    }
    vectors.SetSize(1, false);
    CDynamicParamsValues& vector = vectors[0];
    const int count = std::min(endSet.GetFlagCount(kind), vector.GetCount());
    const IConstParamValues& start = m_start->GetParamValues();
    const IConstParamValues& end = m_end->GetParamValues();
    const int values = std::min(start.GetCount(), end.GetCount());
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        double element = 0.0;
        if (endSet.IsRaised(kind, i))
        {
            any = true;
            if (kind != kParamKind)
                element = step;
            else if (i < values)
                element = (end.GetValue(i) - start.GetValue(i)) * step;
        }
        vector.SetValue(i, element);
    }
    if (!any)
        vectors.SetSize(0, false);
}

void CFilterPropertiesVariations::Prepare(int sampleCount)
{
    const double step = sampleCount != 0 ? 1.0 / sampleCount : 0.0;
    for (int kind = 0; kind < kValueKindCount; ++kind)
        PrepareKind(kind, step);
}

void CFilterPropertiesVariations::Commit()
{
    CFilterProperties& start = *m_start;
    CFilterProperties& end = *m_end;
    {
        const int count =
            std::min({start.GetParams().GetCount(), end.GetParams().GetCount(), end.GetFlagCount(kParamKind)});
        for (int i = 0; i < count; ++i)
            if (end.IsRaised(kParamKind, i))
                start.GetParams().SetValue(i, end.GetParams().GetValue(i));
    }
    CommitItems(start.GetStrings(), end.GetStrings(), end, kStringKind);
    CommitItems(start.GetCurves(), end.GetCurves(), end, kCurveKind);
    CommitItems(start.GetSurfaces(), end.GetSurfaces(), end, kSurfaceKind);
    CommitItems(start.GetCustomProperties(), end.GetCustomProperties(), end, kCustomPropertyKind);
    std::swap(m_start, m_end);
    m_start->ClearDirty();
    m_end->ClearDirty();
    SetVariationCount(0);
}

void CFilterPropertiesVariations::ReleaseValues()
{
    m_start->ReleaseValues();
    m_end->ReleaseValues();
}

void CFilterPropertiesVariations::CopyFrom(const IConstFilterPropertiesVariations& source)
{
    if (&source == this)
        return;
    m_start->CopyFrom(source.GetStartProperties());
    m_end->CopyFrom(source.GetEndProperties());
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        const IConstVariations& vectors = source.GetVariations(kind);
        auto& target = m_variations[kind].GetVector();
        target.SetSize(vectors.GetCount(), false);
        for (int j = 0; j < vectors.GetCount(); ++j)
            target[j].CopyFrom(vectors.GetAt(j));
    }
}

void CFilterPropertiesVariations::SetVariationCount(int count)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        auto& vectors = m_variations[kind].GetVector();
        vectors.SetSize(std::clamp(count, 0, vectors.GetCapacity()), false);
    }
}

} // namespace Velto::Audio::DSP
