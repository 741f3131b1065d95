/*
 * Keeps a block's start and end values and derives the variation vectors between them. Set-up
 * sizes both sets and the vector storage; then, per block, the owner raises flags in the end set,
 * Prepare turns them into vectors, and Commit copies the flagged values to the start and swaps the
 * sets. Both steps go by the end flags alone, so a value written without raising its flag gets no
 * variation and is not copied.
 */
#include "audio/dsp/FilterPropertiesVariations.h"

#include <algorithm>
#include <utility>

#include "audio/dsp/FilterValueKinds.h"

namespace Velto::Audio::DSP
{

namespace
{

// Where a flag of the end set is raised, the start takes the end's value (`take`, for the first
// `count` values) and the flag is lowered: one pass over the kind's raised flags.
template <class TTake> void CommitKind(CFilterProperties& endSet, int kind, int count, TTake take)
{
    // The bound is tested inside the pass, so a flag at or past `count` is still lowered although
    // its value is not copied.
    endSet.TakeRaised(kind, [&](int i) {
        if (i < count)
            take(i);
    });
}

template <class TItems> void CommitItems(TItems& start, const TItems& end, CFilterProperties& endSet, int kind)
{
    CommitKind(endSet, kind, std::min(start.GetCount(), end.GetCount()),
               [&](int i) { start.SetValue(i, end.GetValue(i)); });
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
        // The list is opened to its full storage so that every stored vector gets its element
        // count, then set back to 0. PrepareKind relies on this: it reopens the first vector and
        // uses the count found there as its bound.
        vectors.SetSize(std::max(capacity, vectors.GetCapacity()), false);
        for (int j = 0; j < vectors.GetCount(); ++j)
            vectors[j].SetCount(KindCount(filter, kind));
        vectors.SetSize(0, false);
    }
}

void CFilterPropertiesVariations::Resize(const IFilter& filter, int capacity)
{
    // Flags that survive the resize may be raised in the start set too, so the next Commit has to
    // lower them.
    m_startMayBeRaised = true;
    m_start->Resize(filter);
    m_end->Resize(filter);
    Reserve(filter, capacity);
}

void CFilterPropertiesVariations::ResetToDefaults(const IFilter& filter, int capacity)
{
    m_startMayBeRaised = true;
    m_start->SetDefaults(filter);
    m_end->SetDefaults(filter);
    // With the end flags lowered, a Prepare right after this finds no change and makes no vector.
    m_end->ClearDirty();
    Reserve(filter, capacity);
}

void CFilterPropertiesVariations::PrepareKind(int kind, double step)
{
    auto& vectors = m_variations[kind].GetVector();
    const CFilterProperties& endSet = *m_end;
    // Without reserved storage the kind is left with no vector, as growing the list here would
    // allocate on the audio thread.
    if (vectors.GetCapacity() < 1)
    {
        vectors.SetSize(0, false);
        return;
    }
    vectors.SetSize(1, false);
    CDynamicParamsValues& vector = vectors[0];
    const int count = std::min(endSet.GetFlagCount(kind), vector.GetCount());
    // Most blocks change a value or two of one kind: the others have no vector.
    const int first = endSet.NextRaised(kind, 0, count);
    if (first >= count)
    {
        vectors.SetSize(0, false);
        return;
    }
    double* elements = vector.GetData();
    // The vector is reused from block to block, so elements of unchanged values must be zeroed
    // before the flagged ones are written.
    std::fill(elements, elements + count, 0.0);
    const CDynamicParamsValues& start = m_start->GetParams();
    const CDynamicParamsValues& end = m_end->GetParams();
    const int values = std::min(start.GetCount(), end.GetCount());
    for (int i = first; i < count; i = endSet.NextRaised(kind, i + 1, count))
    {
        // A parameter going from 2.0 to 6.0 over 4 samples has step 0.25 and gets (6.0 - 2.0) *
        // 0.25 = 1.0; a changed string in that block gets 0.25.
        if (kind != kParamKind)
            elements[i] = step;
        else if (i < values)
            elements[i] = (end.GetValue(i) - start.GetValue(i)) * step;
    }
}

void CFilterPropertiesVariations::Prepare(int sampleCount)
{
    // For an empty block the step is 0, which avoids the division; a changed kind still gets its
    // vector, filled with zeros.
    const double step = sampleCount != 0 ? 1.0 / sampleCount : 0.0;
    for (int kind = 0; kind < kValueKindCount; ++kind)
        PrepareKind(kind, step);
}

void CFilterPropertiesVariations::Commit()
{
    CFilterProperties& start = *m_start;
    CFilterProperties& end = *m_end;
    CDynamicParamsValues& startParams = start.GetParams();
    const CDynamicParamsValues& endParams = end.GetParams();
    CommitKind(end, kParamKind, std::min(startParams.GetCount(), endParams.GetCount()),
               [&](int i) { startParams.SetValue(i, endParams.GetValue(i)); });
    CommitItems(start.GetStrings(), end.GetStrings(), end, kStringKind);
    CommitItems(start.GetCurves(), end.GetCurves(), end, kCurveKind);
    CommitItems(start.GetSurfaces(), end.GetSurfaces(), end, kSurfaceKind);
    CommitItems(start.GetCustomProperties(), end.GetCustomProperties(), end, kCustomPropertyKind);
    // The copies must come before the swap. With start {1, 2}, end {1, 5} and the second flag
    // raised, both sets hold {1, 5} by now, so the new end is ready for further writes. A
    // reference taken earlier from GetEnd names the start set from here on.
    std::swap(m_start, m_end);
    // The new start's flags were lowered as its values were taken; the new end (the old start)
    // can hold raised flags only after a set-up, a copy or a write through GetStart.
    if (m_startMayBeRaised)
        m_end->ClearDirty();
    m_startMayBeRaised = false;
    SetVariationCount(0);
}

void CFilterPropertiesVariations::ReleaseValues()
{
    // After a commit both sets can share an item, so both have to drop their references.
    m_start->ReleaseValues();
    m_end->ReleaseValues();
}

void CFilterPropertiesVariations::CopyFrom(const IConstFilterPropertiesVariations& source)
{
    if (&source == this)
        return;
    m_startMayBeRaised = true;
    m_start->CopyFrom(source.GetStartProperties());
    m_end->CopyFrom(source.GetEndProperties());
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        const IConstVariations& vectors = source.GetVariations(kind);
        auto& target = m_variations[kind].GetVector();
        // The size follows the source and is not clamped to the reserved storage as in
        // SetVariationCount, so a longer source list may allocate.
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
        // With storage for 2 vectors, a count of 5 becomes 2 and a count of -1 becomes 0, so this
        // never grows the list's storage.
        vectors.SetSize(std::clamp(count, 0, vectors.GetCapacity()), false);
    }
}

} // namespace Velto::Audio::DSP
