/*
 * Keeps one set of a filter's input values, sorted by kind, with a dirty flag for each value.
 * Beside the flags lies a bit mask of those that may be raised, so that clearing them need not
 * touch the rest. The mask may name too many flags but must not miss a raised one, which is why
 * code that writes flags directly rebuilds or fills it afterwards. Values other than parameters
 * are reference-counted items that several sets can share.
 */
#include "audio/dsp/FilterProperties.h"

#include "audio/dsp/FilterValueKinds.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/RefCountItem.h"
#include "math/FunctionInterfaces.h"

namespace Velto::Audio::DSP
{

namespace
{

using Velto::Core::MTRefCountItem;
using Velto::Core::OwnedPtr;
using Velto::DataModel::Objects::IDynamicPropertyValue;
using Velto::Math::IBinaryFunction;
using Velto::Math::IFunction;

const CBaseCoreDSPFilter::CDirtyFlags& NoFlags()
{
    // Never destroyed, as the empty lists of CBaseCoreDSPFilter: threads may read it until the
    // process ends.
    static const CBaseCoreDSPFilter::CDirtyFlags& empty = *new CBaseCoreDSPFilter::CDirtyFlags();
    return empty;
}

// Shares every item of the source (each gains a reference, each replaced one loses one).
template <class TTarget, class TSource> void ShareItems(TTarget& target, const TSource& source)
{
    target.SetCount(source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i)
        target.SetValue(i, source.GetValue(i));
}

} // namespace

// Stops at the first raised flag; a kind without flags answers false.
bool IsAnyDirty(const IConstFilterProperties& properties, int kind)
{
    const IConstDirtyFlags& flags = properties.GetDirtyFlags(kind);
    for (int i = 0; i < flags.GetCount(); ++i)
        if (flags.GetAt(i).IsDirty())
            return true;
    return false;
}

bool IsAnythingDirty(const IConstFilterProperties& properties)
{
    for (int kind = 0; kind < kValueKindCount; ++kind)
        if (IsAnyDirty(properties, kind))
            return true;
    return false;
}

// An invalid kind reads as an empty list, so IsAnyDirty answers false for it.
const IConstDirtyFlags& CFilterProperties::GetDirtyFlags(int kind) const
{
    return IsValidKind(kind) ? static_cast<const IConstDirtyFlags&>(m_dirty[kind]) : NoFlags();
}

IDirtyFlags& CFilterProperties::GetDirtyFlags(int kind)
{
    // An invalid kind answers a list of no flags that nobody shares.
    static CBaseCoreDSPFilter::CDirtyFlags none;
    if (!IsValidKind(kind))
        return none;
    return GetFlags(kind);
}

// Only flags past the old count are cleared here; those before it are left as they were.
void CFilterProperties::SizeFlags(int kind, int count)
{
    auto& flags = m_dirty[kind].GetVector();
    const int old = flags.GetCount();
    flags.SetSize(count, false);
    for (int i = old; i < flags.GetCount(); ++i)
        flags[i].ClearDirty();
    CMayBeRaised& mask = m_mayBeRaised[kind];
    // One word for 64 flags, rounded up: 64 flags need one word, 65 need two, no flags need none.
    // The words are replaced only when their number changes.
    const int words = (flags.GetCount() + 63) / 64;
    if (words != mask.wordCount)
    {
        mask.words = std::make_unique<std::uint64_t[]>(static_cast<std::size_t>(words));
        mask.wordCount = words;
    }
    // Needed even when the words are kept: after shrinking from 70 flags to 65, the bits of the
    // last five could still be set.
    MarkRaised(kind);
}

// Sets bits past the last flag as well: 70 flags take two words, so 128 bits. A set bit therefore
// says only that a flag may be raised.
void CFilterProperties::MarkAll(int kind)
{
    CMayBeRaised& mask = m_mayBeRaised[kind];
    std::fill(mask.words.get(), mask.words.get() + mask.wordCount, ~std::uint64_t{0});
}

void CFilterProperties::ForgetRaised(int kind)
{
    CMayBeRaised& mask = m_mayBeRaised[kind];
    std::fill(mask.words.get(), mask.words.get() + mask.wordCount, std::uint64_t{0});
}

// Rebuilds the mask from the flags themselves. Flag 70 is bit 6 of word 1; the shifted one is 64
// bits wide because the shift goes up to 63.
void CFilterProperties::MarkRaised(int kind)
{
    ForgetRaised(kind);
    const auto& flags = m_dirty[kind].GetVector();
    for (int i = 0; i < flags.GetCount(); ++i)
        if (flags[i].IsDirty())
            m_mayBeRaised[kind].words[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void CFilterProperties::Resize(const IFilter& filter)
{
    // Filled by position, so the order has to be that of the kind constants used as indices below.
    const int counts[kValueKindCount] = {
        filter.GetInputParamInfos().GetCount(), filter.GetInputStringInfos().GetCount(),
        filter.GetInputCurveInfos().GetCount(), filter.GetInputSurfaceInfos().GetCount(),
        filter.GetInputCustomPropertyInfos().GetCount()};
    m_params.SetCount(counts[kParamKind]);
    m_strings.SetCount(counts[kStringKind]);
    m_curves.SetCount(counts[kCurveKind]);
    m_surfaces.SetCount(counts[kSurfaceKind]);
    m_customProperties.SetCount(counts[kCustomPropertyKind]);
    for (int kind = 0; kind < kValueKindCount; ++kind)
        SizeFlags(kind, counts[kind]);
}

void CFilterProperties::SetDefaults(const IFilter& filter)
{
    // Comes first, as the values below are set by index.
    Resize(filter);
    const IConstParamInfos& params = filter.GetInputParamInfos();
    for (int i = 0; i < params.GetCount(); ++i)
        m_params.SetValue(i, params.GetAt(i).GetDefault());
    const IConstStringInfos& strings = filter.GetInputStringInfos();
    for (int i = 0; i < strings.GetCount(); ++i)
        m_strings.Adopt(
            i, new MTRefCountItem<const char*, Velto::Core::CCharString>(strings.GetAt(i).GetDefaultValue()));
    const IConstCurveInfos& curves = filter.GetInputCurveInfos();
    // Cloned so that the item owns its function and does not depend on the filter's infos.
    for (int i = 0; i < curves.GetCount(); ++i)
        m_curves.Adopt(i, new MTRefCountItem<const IFunction&, OwnedPtr<IFunction>>(
                              curves.GetAt(i).GetDefaultFunction().Clone()));
    const IConstSurfaceInfos& surfaces = filter.GetInputSurfaceInfos();
    for (int i = 0; i < surfaces.GetCount(); ++i)
        m_surfaces.Adopt(i, new MTRefCountItem<const IBinaryFunction&, OwnedPtr<IBinaryFunction>>(
                                surfaces.GetAt(i).GetDefaultFunction().Clone()));
    const IConstCustomPropertyInfos& properties = filter.GetInputCustomPropertyInfos();
    for (int i = 0; i < properties.GetCount(); ++i)
        m_customProperties.Adopt(
            i, new MTRefCountItem<const IDynamicPropertyValue&, OwnedPtr<IDynamicPropertyValue>>(
                   properties.GetAt(i).GetDefaultValue().Clone()));
    // Every value counts as changed. The flags are raised directly, which leaves the mask behind,
    // hence MarkAll after each kind.
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        for (int i = 0; i < m_dirty[kind].GetCount(); ++i)
            m_dirty[kind].GetAt(i).SetDirty();
        MarkAll(kind);
    }
}

// Parameters are copied, while the other kinds share the source's items, so no curve or surface is
// cloned. The flags take over the source's state, cleared ones included.
void CFilterProperties::CopyFrom(const IConstFilterProperties& source)
{
    if (&source == this)
        return;
    m_params.CopyFrom(source.GetParamValues());
    ShareItems(m_strings, source.GetStringValues());
    ShareItems(m_curves, source.GetCurveValues());
    ShareItems(m_surfaces, source.GetSurfaceValues());
    ShareItems(m_customProperties, source.GetCustomPropertyValues());
    for (int kind = 0; kind < kValueKindCount; ++kind)
    {
        const IConstDirtyFlags& flags = source.GetDirtyFlags(kind);
        SizeFlags(kind, flags.GetCount());
        for (int i = 0; i < flags.GetCount(); ++i)
        {
            if (flags.GetAt(i).IsDirty())
                m_dirty[kind].GetAt(i).SetDirty();
            else
                m_dirty[kind].GetAt(i).ClearDirty();
        }
        // SizeFlags built the mask before the source's flags were copied in, so it has to be built
        // again.
        MarkRaised(kind);
    }
}

// The callback is empty because only the clearing is wanted, not the indices.
void CFilterProperties::ClearDirty()
{
    // Only the raised flags are written: a block raises a few, and a flag another thread reads
    // stays in that thread's cache.
    for (int kind = 0; kind < kValueKindCount; ++kind)
        TakeRaised(kind, [](int) {});
}

// Drops the references to shared items; parameters have none. The dirty flags are left as they
// are.
void CFilterProperties::ReleaseValues()
{
    m_strings.ReleaseAll();
    m_curves.ReleaseAll();
    m_surfaces.ReleaseAll();
    m_customProperties.ReleaseAll();
}

} // namespace Velto::Audio::DSP
