/*
 * Shows a part of another property set by keeping, per kind, a start and a count and pointing
 * value and flag adapters at the source with them. Every change of source or window ends in Apply.
 * The variations adapter pairs two such windows, for the start and end sets, with views on the
 * variation vectors. Its getters look up the source's current sets on each read, whereas the views
 * stay as the last SetWindow made them.
 */
#include "audio/dsp/FilterPropertiesAdapter.h"

#include <algorithm>

#include "audio/dsp/FilterValueKinds.h"

namespace Velto::Audio::DSP
{

CFilterPropertiesAdapter::CFilterPropertiesAdapter(const IConstFilterProperties& source) : m_source(&source)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
        Apply(kind);
}

const IConstDirtyFlags& CFilterPropertiesAdapter::GetDirtyFlags(int kind) const
{
    // A kind out of range shares this window, which is never set, so the returned reference
    // outlives the call.
    static const CFlagWindow none;
    return IsValidKind(kind) ? static_cast<const IConstDirtyFlags&>(m_flags[kind]) : none;
}

void CFilterPropertiesAdapter::Apply(int kind)
{
    const int start = m_start[kind];
    const int count = m_count[kind];
    switch (kind)
    {
    case kParamKind:
        m_params.Set(&m_source->GetParamValues(), start, count);
        break;
    case kStringKind:
        m_strings.Set(&m_source->GetStringValues(), start, count);
        break;
    case kCurveKind:
        m_curves.Set(&m_source->GetCurveValues(), start, count);
        break;
    case kSurfaceKind:
        m_surfaces.Set(&m_source->GetSurfaceValues(), start, count);
        break;
    // Only the custom property kind arrives here, because the loops and the check in SetWindow
    // pass no invalid kind.
    default:
        m_customProperties.Set(&m_source->GetCustomPropertyValues(), start, count);
        break;
    }
    m_flags[kind].Set(&m_source->GetDirtyFlags(kind), start, count);
}

void CFilterPropertiesAdapter::SetWindow(int kind, int start, int count)
{
    if (!IsValidKind(kind))
        return;
    // The window is stored as well as applied, so that Retarget can lay it over another source.
    m_start[kind] = start;
    m_count[kind] = count;
    Apply(kind);
}

void CFilterPropertiesAdapter::Rebind(const IConstFilterProperties& source)
{
    m_source = &source;
    for (int kind = 0; kind < kValueKindCount; ++kind)
        SetWindow(kind, 0, -1);
}

void CFilterPropertiesAdapter::Retarget(const IConstFilterProperties& source)
{
    // With an unchanged source this costs one comparison, which lets the variations adapter call
    // it on every read.
    if (m_source == &source)
        return;
    m_source = &source;
    for (int kind = 0; kind < kValueKindCount; ++kind)
        Apply(kind);
}

void CFilterPropertiesAdapter::SetInstanceWindow(const IFilter& filter, int n)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        // With c = 3 and n = 2 the window starts at 6 and covers 6 to 8. A kind without inputs
        // gets count 0, an empty window, since only -1 means the whole source.
        const int c = KindCount(filter, kind);
        SetWindow(kind, n * c, c);
    }
}

CFilterPropertiesVariationsAdapter::CFilterPropertiesVariationsAdapter(
    const IConstFilterPropertiesVariations& source)
    : m_source(&source), m_start(source.GetStartProperties()), m_end(source.GetEndProperties())
{
}

const IConstFilterProperties& CFilterPropertiesVariationsAdapter::GetStartProperties() const
{
    m_start.Retarget(m_source->GetStartProperties());
    return m_start;
}

const IConstFilterProperties& CFilterPropertiesVariationsAdapter::GetEndProperties() const
{
    m_end.Retarget(m_source->GetEndProperties());
    return m_end;
}

const IConstVariations& CFilterPropertiesVariationsAdapter::GetVariations(int kind) const
{
    if (!IsValidKind(kind))
        return m_source->GetVariations(kind);
    // A whole window follows the source by itself. A partial one answers views of the vectors
    // present at the last SetWindow, so it must be set again when the source's vectors change in
    // number.
    return m_whole[kind] ? m_source->GetVariations(kind)
                         : static_cast<const IConstVariations&>(m_views[kind]);
}

void CFilterPropertiesVariationsAdapter::Rebind(const IConstFilterPropertiesVariations& source)
{
    // The source goes first because SetWindow reads the sets and vectors through it.
    m_source = &source;
    m_start.Rebind(source.GetStartProperties());
    m_end.Rebind(source.GetEndProperties());
    for (int kind = 0; kind < kValueKindCount; ++kind)
        SetWindow(kind, 0, -1);
}

void CFilterPropertiesVariationsAdapter::SetWindow(int kind, int start, int count)
{
    if (!IsValidKind(kind))
        return;
    m_start.Retarget(m_source->GetStartProperties());
    m_end.Retarget(m_source->GetEndProperties());
    m_start.SetWindow(kind, start, count);
    m_end.SetWindow(kind, start, count);
    const IConstVariations& vectors = m_source->GetVariations(kind);
    int c = vectors.GetCount();
    auto& views = m_views[kind].GetVector();
    views.SetSize(c, false);
    m_whole[kind] = start == 0 && count == -1;
    for (int i = 0; i < c; ++i)
        views[i].Set(&vectors.GetAt(i), start, count);
    if (m_whole[kind])
        return;
    // Trailing views that do not touch the window are dropped.
    while (c > 0)
    {
        const CView& view = views[c - 1];
        bool touched = false;
        for (int j = 0; j < view.GetCount() && !touched; ++j)
            touched = view.GetValue(j) != 0.0;
        // Stopping here keeps earlier views even if they are all zero, so that each remaining view
        // has the index of its source vector. If only the second of three touches the window, c
        // ends at 2 and the first stays; if none does, the list is empty.
        if (touched)
            break;
        --c;
    }
    views.SetSize(c, false);
}

void CFilterPropertiesVariationsAdapter::SetViewCount(int count)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
        m_views[kind].GetVector().SetSize(std::max(count, 0), false);
}

void CFilterPropertiesVariationsAdapter::SetInstanceWindow(const IFilter& filter, int n)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        const int c = KindCount(filter, kind);
        SetWindow(kind, n * c, c);
    }
}

} // namespace Velto::Audio::DSP
