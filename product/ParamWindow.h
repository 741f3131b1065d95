/*
 * Narrows a filter's whole property set to a single parameter, so that code written for a
 * one-parameter filter can read it. Set stores a source pointer and an index in small view
 * objects; later reads go through them to the source, so the window shows the source's current
 * values, not those at the time of Set. The block version holds one window for the start
 * properties, one for the end and one value view per variation, all with the same index. The
 * viewed objects must outlive the reads.
 */
#pragma once

// One parameter of the chain's values presented as parameter 0 of a sub-filter (a gain stage):
// the value, its change flag and, for a block, its per-sample variations. Nothing else is shown.
// Views only; nothing is copied and nothing allocates.
//
// Threads: as the values viewed (the audio thread in a block).

#include "audio/dsp/FilterProperties.h"
#include "audio/dsp/FilterPropertiesVariations.h"

namespace PluginsFilters
{

class CParamWindow : public Velto::Audio::DSP::IConstFilterProperties
{
public:
    CParamWindow() = default;
    CParamWindow(const CParamWindow&) = delete;
    CParamWindow& operator=(const CParamWindow&) = delete;
    ~CParamWindow() override = default;

    // Value and flag get the same index, so both describe one parameter. A null source empties
    // both views: their counts become 0, as they are before the first Set.
    void Set(const Velto::Audio::DSP::IConstFilterProperties* source, int index)
    {
        m_value.Set(source != nullptr ? &source->GetParamValues() : nullptr, index);
        m_flag.Set(source != nullptr ? &source->GetDirtyFlags(Velto::Audio::DSP::kParamKind) : nullptr,
                   index);
    }

    const Velto::Audio::DSP::IConstParamValues& GetParamValues() const override { return m_value; }
    const Velto::Audio::DSP::IConstStringItems& GetStringValues() const override { return m_noStrings; }
    const Velto::Audio::DSP::IConstCurveItems& GetCurveValues() const override { return m_noCurves; }
    const Velto::Audio::DSP::IConstSurfaceItems& GetSurfaceValues() const override { return m_noSurfaces; }
    const Velto::Audio::DSP::IConstCustomPropertyItems& GetCustomPropertyValues() const override
    {
        return m_noCustomProperties;
    }
    const Velto::Audio::DSP::IConstDirtyFlags& GetDirtyFlags(int kind) const override
    {
        // Another kind gets a list of length 0, which agrees with the empty item lists above: no
        // strings or curves, so no flags for them either.
        if (kind == Velto::Audio::DSP::kParamKind)
            return m_flag;
        return m_noFlags;
    }

    // Element `index` of a value vector, as a vector of one (none when the source is shorter).
    class CValueView : public Velto::Audio::DSP::IConstParamValues
    {
    public:
        void Set(const Velto::Audio::DSP::IConstParamValues* source, int index)
        {
            m_source = source;
            m_index = index;
        }
        int GetCount() const override
        {
            // Worked out on every call, so a source that changes length is followed. With index 3,
            // a source of 4 values gives 1 and a source of 3 gives 0; a negative index or no
            // source also gives 0.
            return m_source != nullptr && m_index >= 0 && m_index < m_source->GetCount() ? 1 : 0;
        }
        // The argument is ignored, since 0 is the one position this view has; the stored index
        // picks the element. Neither pointer nor range is checked here, so call it only while
        // GetCount is 1.
        double GetValue(int) const override { return m_source->GetValue(m_index); }

    private:
        const Velto::Audio::DSP::IConstParamValues* m_source = nullptr;
        int m_index = 0;
    };

private:
    class CFlagView : public Velto::Audio::DSP::IConstDirtyFlags
    {
    public:
        void Set(const Velto::Audio::DSP::IConstDirtyFlags* source, int index)
        {
            m_source = source;
            m_index = index;
        }
        int GetCount() const override
        {
            return m_source != nullptr && m_index >= 0 && m_index < m_source->GetCount() ? 1 : 0;
        }
        // Hands out the source's own flag object. As with the value, GetCount must be 1 first.
        const Velto::Core::IDirty& GetAt(int) const override { return m_source->GetAt(m_index); }

    private:
        const Velto::Audio::DSP::IConstDirtyFlags* m_source = nullptr;
        int m_index = 0;
    };
    // One template serves strings, curves, surfaces and custom properties. GetValue gives null for
    // whatever index it is asked.
    template <class T>
    class TNoItems : public Velto::Containers::IConstValueVector<Velto::Audio::DSP::TItemPtr<T>>
    {
    public:
        int GetCount() const override { return 0; }
        Velto::Audio::DSP::TItemPtr<T> GetValue(int) const override { return nullptr; }
    };
    class CNoFlags : public Velto::Audio::DSP::IConstDirtyFlags
    {
    public:
        int GetCount() const override { return 0; }
        const Velto::Core::IDirty& GetAt(int) const override
        {
            return *static_cast<const Velto::Core::IDirty*>(nullptr);
        }
    };

    CValueView m_value;
    CFlagView m_flag;
    TNoItems<const char*> m_noStrings;
    TNoItems<const Velto::Math::IFunction&> m_noCurves;
    TNoItems<const Velto::Math::IBinaryFunction&> m_noSurfaces;
    TNoItems<const Velto::DataModel::Objects::IDynamicPropertyValue&> m_noCustomProperties;
    CNoFlags m_noFlags;
};

// A block's values and variations seen through a parameter window.
class CParamVariationsWindow : public Velto::Audio::DSP::IConstFilterPropertiesVariations
{
public:
    static constexpr int kMaxVariations = 8;

    // The list only stores this address here and reads m_count and m_views when asked. A copied
    // window's list would still point at the original, so copying has to stay deleted.
    CParamVariationsWindow() : m_list(this) {}
    CParamVariationsWindow(const CParamVariationsWindow&) = delete;
    CParamVariationsWindow& operator=(const CParamVariationsWindow&) = delete;
    ~CParamVariationsWindow() override = default;

    void Set(const Velto::Audio::DSP::IConstFilterPropertiesVariations& source, int index)
    {
        m_start.Set(&source.GetStartProperties(), index);
        m_end.Set(&source.GetEndProperties(), index);
        const auto& variations = source.GetVariations(Velto::Audio::DSP::kParamKind);
        // The views are a fixed array, so a longer list is cut: a source with 11 variations shows
        // its first 8, one with 3 shows all 3.
        m_count = variations.GetCount() < kMaxVariations ? variations.GetCount() : kMaxVariations;
        // Views from m_count up keep the pointers of an earlier, longer Set; a reader that stays
        // below the list's count does not reach them.
        for (int i = 0; i < m_count; ++i)
            m_views[i].Set(&variations.GetAt(i), index);
    }

    const Velto::Audio::DSP::IConstFilterProperties& GetStartProperties() const override { return m_start; }
    const Velto::Audio::DSP::IConstFilterProperties& GetEndProperties() const override { return m_end; }
    const Velto::Audio::DSP::IConstVariations& GetVariations(int kind) const override
    {
        if (kind == Velto::Audio::DSP::kParamKind)
            return m_list;
        return m_none;
    }

private:
    class CList : public Velto::Audio::DSP::IConstVariations
    {
    public:
        explicit CList(const CParamVariationsWindow* owner) : m_owner(owner) {}
        int GetCount() const override { return m_owner->m_count; }
        const Velto::Audio::DSP::IConstParamValues& GetAt(int i) const override
        {
            return m_owner->m_views[i];
        }

    private:
        const CParamVariationsWindow* m_owner;
    };
    class CNone : public Velto::Audio::DSP::IConstVariations
    {
    public:
        int GetCount() const override { return 0; }
        const Velto::Audio::DSP::IConstParamValues& GetAt(int) const override
        {
            return *static_cast<const Velto::Audio::DSP::IConstParamValues*>(nullptr);
        }
    };

    CParamWindow m_start;
    CParamWindow m_end;
    CParamWindow::CValueView m_views[kMaxVariations];
    int m_count = 0;
    CList m_list;
    CNone m_none;
};

} // namespace PluginsFilters
