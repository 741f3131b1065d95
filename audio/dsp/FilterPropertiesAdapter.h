#pragma once

// Read-only windows on another properties object, so that a filter can hand a sub-filter the part
// of its inputs that belongs to it: per kind, a start index and a count (-1: the source's whole
// count) over both the values and the flags. CFilterPropertiesVariationsAdapter does the same for
// a block's variations and drops trailing variation vectors that do not touch the window.
//
// The adapters own nothing; the source must outlive them.
//
// Threads: as the source. Setting a window of the variations adapter may allocate its view list
// until the list has reached its largest size.

#include "audio/dsp/FilterPropertiesVariations.h"
#include "core/VectorAdapter.h"

namespace Velto::Audio::DSP
{

class CFilterPropertiesAdapter : public IConstFilterProperties
{
public:
    // Every window covers the whole source.
    explicit CFilterPropertiesAdapter(const IConstFilterProperties& source);
    CFilterPropertiesAdapter(const CFilterPropertiesAdapter&) = default;
    CFilterPropertiesAdapter& operator=(const CFilterPropertiesAdapter&) = default;
    ~CFilterPropertiesAdapter() override = default;

    const IConstParamValues& GetParamValues() const override { return m_params; }
    const IConstStringItems& GetStringValues() const override { return m_strings; }
    const IConstCurveItems& GetCurveValues() const override { return m_curves; }
    const IConstSurfaceItems& GetSurfaceValues() const override { return m_surfaces; }
    const IConstCustomPropertyItems& GetCustomPropertyValues() const override { return m_customProperties; }
    const IConstDirtyFlags& GetDirtyFlags(int kind) const override;

    // The value and flag windows of that kind alike.
    void SetWindow(int kind, int start, int count);
    // Every window on the new source, whole.
    void Rebind(const IConstFilterProperties& source);
    // The same windows on another source.
    void Retarget(const IConstFilterProperties& source);
    // For each kind with c inputs in the filter: start n * c, count c.
    void SetInstanceWindow(const IFilter& filter, int n);

    const IConstFilterProperties& GetSource() const { return *m_source; }

private:
    template <class T> using TItemWindow = Velto::Containers::TConstValueVectorAdapter<TItemPtr<T>>;
    using CFlagWindow = Velto::Containers::TConstVectorAdapter<Velto::Core::IDirty>;

    void Apply(int kind);

    const IConstFilterProperties* m_source;
    int m_start[kValueKindCount] = {};
    int m_count[kValueKindCount] = {-1, -1, -1, -1, -1};
    Velto::Containers::TConstValueVectorAdapter<double> m_params;
    TItemWindow<const char*> m_strings;
    TItemWindow<const Velto::Math::IFunction&> m_curves;
    TItemWindow<const Velto::Math::IBinaryFunction&> m_surfaces;
    TItemWindow<const Velto::DataModel::Objects::IDynamicPropertyValue&> m_customProperties;
    CFlagWindow m_flags[kValueKindCount];
};

class CFilterPropertiesVariationsAdapter : public IConstFilterPropertiesVariations
{
public:
    explicit CFilterPropertiesVariationsAdapter(const IConstFilterPropertiesVariations& source);
    CFilterPropertiesVariationsAdapter(const CFilterPropertiesVariationsAdapter&) = delete;
    CFilterPropertiesVariationsAdapter& operator=(const CFilterPropertiesVariationsAdapter&) = delete;
    ~CFilterPropertiesVariationsAdapter() override = default;

    // The windows follow the source's start and end sets, which trade places at every commit.
    const IConstFilterProperties& GetStartProperties() const override;
    const IConstFilterProperties& GetEndProperties() const override;
    // A whole window answers the source's current vectors; another answers the views made by the
    // last SetWindow of that kind.
    const IConstVariations& GetVariations(int kind) const override;

    void Rebind(const IConstFilterPropertiesVariations& source);
    // Windows both value sets and the variation views of that kind; trailing views that are all
    // zero within the window are dropped.
    void SetWindow(int kind, int start, int count);
    // Every kind's view list gets n entries.
    void SetViewCount(int count);
    void SetInstanceWindow(const IFilter& filter, int n);

private:
    using CView = Velto::Containers::TConstValueVectorAdapter<double>;
    using Views = Velto::CoreUtilities::TDynamicCollection<CView, IConstParamValues, IConstVariations>;

    const IConstFilterPropertiesVariations* m_source;
    mutable CFilterPropertiesAdapter m_start;
    mutable CFilterPropertiesAdapter m_end;
    Views m_views[kValueKindCount];
    bool m_whole[kValueKindCount] = {true, true, true, true, true};
};

} // namespace Velto::Audio::DSP
