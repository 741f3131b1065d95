#pragma once

// A filter's input values as one object: one value per input of each of the five kinds
// (parameters as doubles, the other kinds as shared reference-counted items) and one dirty flag
// per value that marks the values that changed. CFilterProperties owns a full set; the adapter
// (FilterPropertiesAdapter.h) shows a window of another set to a sub-filter.
//
// Threads: no operation locks. A properties object is used by one thread at a time; the items it
// shares count their references atomically, so objects sharing them may live on other threads.

#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/DynamicParamsValues.h"
#include "audio/dsp/RefCountItemValues.h"

#include <algorithm>

namespace Velto::Audio::DSP
{

using IConstDirtyFlags = Velto::Containers::IConstVector<Velto::Core::IDirty>;

class CFilterProperties;

class IConstFilterProperties
{
public:
    virtual const IConstParamValues& GetParamValues() const = 0;
    virtual const IConstStringItems& GetStringValues() const = 0;
    virtual const IConstCurveItems& GetCurveValues() const = 0;
    virtual const IConstSurfaceItems& GetSurfaceValues() const = 0;
    virtual const IConstCustomPropertyItems& GetCustomPropertyValues() const = 0;
    // The flags of a kind 0..4 (an empty list for any other kind).
    virtual const IConstDirtyFlags& GetDirtyFlags(int kind) const = 0;
    // The full set behind this object when it is one, for readers that go over every flag of a
    // block (null for a window or an adapter): one call instead of two per flag.
    virtual const CFilterProperties* GetStoredSet() const { return nullptr; }
    virtual ~IConstFilterProperties() = default;
};

class IFilterProperties : public virtual IConstFilterProperties
{
public:
    using IConstFilterProperties::GetCurveValues;
    using IConstFilterProperties::GetCustomPropertyValues;
    using IConstFilterProperties::GetDirtyFlags;
    using IConstFilterProperties::GetParamValues;
    using IConstFilterProperties::GetStringValues;
    using IConstFilterProperties::GetSurfaceValues;

    virtual Velto::Containers::IValueVector<double>& GetParamValues() = 0;
    virtual IStringItems& GetStringValues() = 0;
    virtual ICurveItems& GetCurveValues() = 0;
    virtual ISurfaceItems& GetSurfaceValues() = 0;
    virtual ICustomPropertyItems& GetCustomPropertyValues() = 0;
    virtual IDirtyFlags& GetDirtyFlags(int kind) = 0;
};

// Whether a flag of that kind is raised (false for an empty kind).
bool IsAnyDirty(const IConstFilterProperties& properties, int kind);
// Whether a flag of any kind is raised.
bool IsAnythingDirty(const IConstFilterProperties& properties);

class CFilterProperties final : public virtual IFilterProperties
{
public:
    CFilterProperties() = default;
    CFilterProperties(const CFilterProperties&) = delete;
    CFilterProperties& operator=(const CFilterProperties&) = delete;
    ~CFilterProperties() override = default;

    const IConstParamValues& GetParamValues() const override { return m_params; }
    const IConstStringItems& GetStringValues() const override { return m_strings; }
    const IConstCurveItems& GetCurveValues() const override { return m_curves; }
    const IConstSurfaceItems& GetSurfaceValues() const override { return m_surfaces; }
    const IConstCustomPropertyItems& GetCustomPropertyValues() const override { return m_customProperties; }
    const IConstDirtyFlags& GetDirtyFlags(int kind) const override;
    const CFilterProperties* GetStoredSet() const override { return this; }
    Velto::Containers::IValueVector<double>& GetParamValues() override { return m_params; }
    IStringItems& GetStringValues() override { return m_strings; }
    ICurveItems& GetCurveValues() override { return m_curves; }
    ISurfaceItems& GetSurfaceValues() override { return m_surfaces; }
    ICustomPropertyItems& GetCustomPropertyValues() override { return m_customProperties; }
    IDirtyFlags& GetDirtyFlags(int kind) override;

    // Sizes every kind to the filter's inputs of that kind; values and flags survive up to the new
    // count, new parameter values are 0.0, new items null, new flags lowered.
    void Resize(const IFilter& filter);
    // Sizes as Resize and takes every value from the filter's descriptions (new items made from
    // their defaults); raises every flag.
    void SetDefaults(const IFilter& filter);
    // Copies the parameter values, shares the other kinds' items and copies every flag.
    void CopyFrom(const IConstFilterProperties& source);
    void ClearDirty();
    // Every item loses this object's reference and its place becomes null; counts stay.
    void ReleaseValues();

    // Direct access for the owner of the set (the variations object).
    CDynamicParamsValues& GetParams() { return m_params; }
    const CDynamicParamsValues& GetParams() const { return m_params; }
    TRefCountItemValues<const char*>& GetStrings() { return m_strings; }
    TRefCountItemValues<const Velto::Math::IFunction&>& GetCurves() { return m_curves; }
    TRefCountItemValues<const Velto::Math::IBinaryFunction&>& GetSurfaces() { return m_surfaces; }
    TRefCountItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&>& GetCustomProperties()
    {
        return m_customProperties;
    }
    CBaseCoreDSPFilter::CDirtyFlags& GetFlags(int kind) { return m_dirty[kind]; }
    // A flag read without a call through the interfaces: the audio thread reads every flag of a
    // kind in each block that carries a change. `kind` must be valid; false past the count.
    bool IsRaised(int kind, int index) const
    {
        const auto& flags = m_dirty[kind].GetVector();
        return index < flags.GetCount() && flags[index].IsDirty();
    }
    int GetFlagCount(int kind) const { return m_dirty[kind].GetVector().GetCount(); }
    // The first raised flag of a kind in [from, to), or `to` when there is none: a tight scan for
    // readers that pick a block's few changes out of its many flags. `kind` must be valid.
    int NextRaised(int kind, int from, int to) const
    {
        const auto& flags = m_dirty[kind].GetVector();
        const Velto::Core::CDirty* data = flags.GetData();
        const int end = std::min(to, flags.GetCount());
        for (int i = std::max(from, 0); i < end; ++i)
            if (data[i].IsDirty())
                return i;
        return to;
    }

private:
    void SizeFlags(int kind, int count);

    CDynamicParamsValues m_params;
    TRefCountItemValues<const char*> m_strings;
    TRefCountItemValues<const Velto::Math::IFunction&> m_curves;
    TRefCountItemValues<const Velto::Math::IBinaryFunction&> m_surfaces;
    TRefCountItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&> m_customProperties;
    CBaseCoreDSPFilter::CDirtyFlags m_dirty[kValueKindCount];
};

} // namespace Velto::Audio::DSP
