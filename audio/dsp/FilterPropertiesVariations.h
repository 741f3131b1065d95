#pragma once

// The input values of one processing block: the values at its start, those at its end (whose
// flags mark what changed during the block) and per-kind variation vectors between them. For
// parameters, element i of a variation vector is the per-sample increment (end - start) / n of a
// changed parameter and 0 otherwise; for the other kinds it is 1 / n for a changed value, 0
// otherwise. A kind without a change has no vector in the block.
//
// The plug-in core keeps one: it writes changes into the end values, Prepares, lets the filter
// process the block, and Commits. Prepare and Commit allocate nothing: Resize / ResetToDefaults
// reserve the vectors.
//
// Threads: no lock; the owner never uses it from two threads at once, and does not change it while
// a filter processes a block with it.

#include "audio/dsp/FilterProperties.h"

namespace Velto::Audio::DSP
{

using IConstVariations = Velto::Containers::IConstVector<IConstParamValues>;

class IConstFilterPropertiesVariations
{
public:
    virtual const IConstFilterProperties& GetStartProperties() const = 0;
    virtual const IConstFilterProperties& GetEndProperties() const = 0;
    // At most one vector per kind and block in this system (an empty list for another kind).
    virtual const IConstVariations& GetVariations(int kind) const = 0;
    virtual ~IConstFilterPropertiesVariations() = default;
};

class CFilterPropertiesVariations : public IConstFilterPropertiesVariations
{
public:
    using Variations =
        Velto::CoreUtilities::TDynamicCollection<CDynamicParamsValues, IConstParamValues, IConstVariations>;

    CFilterPropertiesVariations() = default;
    CFilterPropertiesVariations(const CFilterPropertiesVariations&) = delete;
    CFilterPropertiesVariations& operator=(const CFilterPropertiesVariations&) = delete;
    ~CFilterPropertiesVariations() override = default;

    const IConstFilterProperties& GetStartProperties() const override { return *m_start; }
    const IConstFilterProperties& GetEndProperties() const override { return *m_end; }
    const IConstVariations& GetVariations(int kind) const override;

    // Set-up: sizes both value sets to the filter and reserves `capacity` variation vectors per
    // kind, each sized to the kind's count; no variation afterwards.
    void Resize(const IFilter& filter, int capacity);
    // Set-up: defaults in both sets; the start keeps every flag raised, the end none.
    void ResetToDefaults(const IFilter& filter, int capacity);
    // Audio thread: computes the block's variation vectors from the end flags.
    void Prepare(int sampleCount);
    // Audio thread: the start takes the changed end values, the roles swap, every flag is lowered
    // and the variations go.
    void Commit();
    void ReleaseValues();
    void CopyFrom(const IConstFilterPropertiesVariations& source);
    // Every kind's variation count becomes n (within the reserved storage).
    void SetVariationCount(int count);

    // The set its owner writes changes into.
    CFilterProperties& GetEnd() { return *m_end; }
    CFilterProperties& GetStart()
    {
        m_startMayBeRaised = true;
        return *m_start;
    }

private:
    void Reserve(const IFilter& filter, int capacity);
    void PrepareKind(int kind, double step);

    CFilterProperties m_properties[2];
    CFilterProperties* m_start = &m_properties[0];
    CFilterProperties* m_end = &m_properties[1];
    Variations m_variations[kValueKindCount];
    // Whether a start flag may be raised: Commit then lowers them all, else only the end's.
    bool m_startMayBeRaised = true;
};

} // namespace Velto::Audio::DSP
