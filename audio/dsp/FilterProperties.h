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
#include <bit>
#include <cstdint>
#include <memory>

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
    // The flags to write directly: the caller may raise any of them, so each counts as raised for
    // the scans below until a pass lowers the kind's flags (TakeRaised, ClearDirty). A flag raised
    // through a reference kept past such a pass goes unseen: raise at once, or through Raise.
    CBaseCoreDSPFilter::CDirtyFlags& GetFlags(int kind)
    {
        MarkAll(kind);
        return m_dirty[kind];
    }
    // Raises one flag (`kind` valid); an index past the count is ignored.
    void Raise(int kind, int index)
    {
        if (index < 0 || index >= GetFlagCount(kind))
            return;
        m_mayBeRaised[kind].words[index >> 6] |= std::uint64_t{1} << (index & 63);
        m_dirty[kind].GetVector()[index].SetDirty();
    }
    // A flag read without a call through the interfaces: the audio thread asks for many in each
    // block that carries a change. `kind` must be valid; false outside the count.
    bool IsRaised(int kind, int index) const
    {
        const auto& flags = m_dirty[kind].GetVector();
        return index >= 0 && index < flags.GetCount() &&
               (m_mayBeRaised[kind].words[index >> 6] >> (index & 63) & 1) != 0 && flags[index].IsDirty();
    }
    int GetFlagCount(int kind) const { return m_dirty[kind].GetVector().GetCount(); }
    // The first raised flag of a kind in [from, to), or `to` when there is none: readers pick a
    // block's few changes out of its many flags through the bits of those that may be raised.
    // `kind` must be valid.
    int NextRaised(int kind, int from, int to) const
    {
        const Velto::Core::CDirty* flags = m_dirty[kind].GetVector().GetData();
        const std::uint64_t* words = m_mayBeRaised[kind].words.get();
        const int end = std::min(to, GetFlagCount(kind));
        from = std::max(from, 0);
        for (int w = from >> 6; w << 6 < end; ++w)
        {
            std::uint64_t bits = words[w];
            if (w == from >> 6)
                bits &= ~std::uint64_t{0} << (from & 63);
            for (; bits != 0; bits &= bits - 1)
            {
                const int i = (w << 6) + std::countr_zero(bits);
                if (i >= end)
                    return to;
                if (flags[i].IsDirty())
                    return i;
            }
        }
        return to;
    }
    // Each raised flag of a kind: take(i), then the flag is lowered. The kind's flags are all
    // lowered after it (the commit of a block's changes).
    template <class TTake> void TakeRaised(int kind, TTake take)
    {
        Velto::Core::CDirty* flags = m_dirty[kind].GetVector().GetData();
        const int count = GetFlagCount(kind);
        for (int i = NextRaised(kind, 0, count); i < count; i = NextRaised(kind, i + 1, count))
        {
            take(i);
            flags[i].ClearDirty();
        }
        ForgetRaised(kind);
    }

private:
    // Per kind, one bit per flag, set for every flag that may be raised (a superset of the raised
    // ones): the scans read these words rather than every flag. Raise sets its flag's bit, a
    // caller handed the flags themselves sets them all, and a pass that lowers every raised flag
    // of a kind clears them. Sized with the flags, at set-up.
    struct CMayBeRaised
    {
        std::unique_ptr<std::uint64_t[]> words;
        int wordCount = 0;
    };

    void SizeFlags(int kind, int count);
    // Every flag of the kind may be raised / none is.
    void MarkAll(int kind);
    void ForgetRaised(int kind);
    // The bits of the flags raised now.
    void MarkRaised(int kind);

    CDynamicParamsValues m_params;
    TRefCountItemValues<const char*> m_strings;
    TRefCountItemValues<const Velto::Math::IFunction&> m_curves;
    TRefCountItemValues<const Velto::Math::IBinaryFunction&> m_surfaces;
    TRefCountItemValues<const Velto::DataModel::Objects::IDynamicPropertyValue&> m_customProperties;
    CBaseCoreDSPFilter::CDirtyFlags m_dirty[kValueKindCount];
    CMayBeRaised m_mayBeRaised[kValueKindCount];
};

} // namespace Velto::Audio::DSP
