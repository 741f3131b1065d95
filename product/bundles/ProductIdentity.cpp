// The exported identity of one deliverable; TESSELLAR_PRODUCT_SYNTH chooses the instrument.

#include "product/ProductIdentity.h"
#include "product/bundles/SlotDescription.h"

#include "audio/dsp/Filter.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/KeptRecordPropertyValue.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "core/TypeInfo.h"
#include "product/Tessellar.h"
#include "product/TessellarParams.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{

// The variant is fixed when the bundle is compiled, so every exported function below that goes
// through here answers for the same product.
const PluginsFilters::CProductIdentity& Identity()
{
#if TESSELLAR_PRODUCT_SYNTH
    return PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kSynth);
#else
    return PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
#endif
}

// Built by the bundle's first static initialiser, before any other unit of the bundle registers
// its types.
struct CIdentityBuilder
{
    CIdentityBuilder()
    {
        // The results are dropped on purpose: the calls are made so that both objects exist once
        // loading has passed this point.
        Identity().GetProductInfo();
        Identity().GetPackageInfo();
    }
};
// Lower priorities are constructed first and those up to 100 are reserved for the implementation,
// so 101 is the earliest a program may ask for.
const CIdentityBuilder g_identityBuilt __attribute__((init_priority(101)));

} // namespace

namespace PluginsFilters
{

// Creates a temporary value from the slot's property factory and asks it for two interfaces in
// turn: a plug-in reference, then a kept record. A value with neither counts as an empty slot.
int DescribeCoreSlot(Velto::Audio::Plugin::CAudioPluginInternalsBase& core, int slot, char* name, int capacity,
                     Velto::Audio::Plugin::IAudioPlugin** hosted)
{
    using Velto::Audio::PluginHost::IAudioPluginPropertyValue;
    namespace Params = TessellarParams;
    // Both outputs are cleared before any check, so a caller finds an empty name and a null
    // plug-in on every early return.
    if (name != nullptr && capacity > 0)
        name[0] = '\0';
    if (hosted != nullptr)
        *hosted = nullptr;
    // The slot is an offset into the custom properties, where the mapping and routing tables
    // follow at 64 and 65. Without this check slot 64 would reach the mapping table.
    if (slot < 0 || slot >= Params::kSlotCount)
        return -1;
    // A copy of the slot's value shares its plug-in, which the core's own value keeps alive.
    std::unique_ptr<Velto::DataModel::Objects::IDynamicPropertyValue> value(
        core.GetInputCustomProperties().GetFactory(Params::kFirstSlotProperty + slot).CreateValue());
    const auto* reference = value != nullptr ? static_cast<const IAudioPluginPropertyValue*>(value->GetInterface(
                                                   Velto::Runtime::TTypeInfo<IAudioPluginPropertyValue>::TypeId))
                                             : nullptr;
    if (reference == nullptr)
    {
        // A record kept because it could not be used as it stands: its plug-in is missing.
        const auto* kept =
            value != nullptr
                ? static_cast<const Velto::Audio::Plugin::CKeptRecordPropertyValue*>(value->GetInterface(
                      Velto::Runtime::TTypeInfo<Velto::Audio::Plugin::CKeptRecordPropertyValue>::TypeId))
                : nullptr;
        if (kept == nullptr)
            return -1;
        if (name != nullptr && capacity > 0)
        {
            const std::string keptName = kept->GetName();
            // The reason is always appended here, so a record without a name reads "unknown
            // plug-in (reason)".
            const std::string text = (keptName.empty() ? std::string("unknown plug-in") : keptName) + " (" +
                                     kept->GetReason() + ")";
            // strncpy writes no terminator when the text fills the space, so the last byte is set
            // by hand. A capacity of 8 keeps at most 7 bytes of text.
            std::strncpy(name, text.c_str(), static_cast<std::size_t>(capacity - 1));
            name[capacity - 1] = '\0';
        }
        return 0;
    }
    if (name != nullptr && capacity > 0)
    {
        // A missing plug-in's name carries why it is missing.
        std::string text = reference->GetPluginName().GetString() != nullptr ? reference->GetPluginName().GetString() : "";
        if (reference->GetPlugin() == nullptr && reference->GetMissingReason()[0] != '\0')
            text += std::string(" (") + reference->GetMissingReason() + ")";
        std::strncpy(name, text.c_str(), static_cast<std::size_t>(capacity - 1));
        name[capacity - 1] = '\0';
    }
    // The name is already filled in here, while `hosted` keeps the null set at the start.
    if (reference->GetPlugin() == nullptr)
        return 0;
    // The caller gets a plain pointer and no share in the plug-in. The local value goes away on
    // return, so from then on only the core's own value keeps the plug-in alive.
    if (hosted != nullptr)
        *hosted = &reference->GetPlugin()->Get();
    return 1;
}

long long CountCoreSlotMutes(Velto::Audio::Plugin::CAudioPluginInternalsBase& core, int slot)
{
    // The cast gives null both for a core without a filter and for a filter that is not this
    // chain; either ends in -1, as a slot outside 0 to 63 does.
    const auto* chain = dynamic_cast<const CTessellar*>(core.GetFilter());
    if (chain == nullptr || slot < 0 || slot >= TessellarParams::kSlotCount)
        return -1;
    return chain->GetMutedBlocks(slot);
}

} // namespace PluginsFilters

extern "C"
{

    // The Pro Tools entry calls this for each set of plug-in parameters and also hands its address
    // to the process group, so both get the same kind of filter.
    __attribute__((visibility("default"))) Velto::Audio::DSP::IFilter* CreateProductFilter()
    {
        return Identity().CreateFilter();
    }

    // Points at the object the identity returns by reference, so the caller must not delete it.
    __attribute__((visibility("default"))) const Velto::Audio::DSP::IConstFilterProductInfo*
    GetFilterProductInfo()
    {
        return &Identity().GetProductInfo();
    }

    __attribute__((visibility("default"))) const Velto::Audio::Plugin::IPackageInfo* GetPackageInfo()
    {
        return &Identity().GetPackageInfo();
    }

    // CreatePlugInGroup compares this with 0, so the group is made without the extra effect type.
    __attribute__((visibility("default"))) std::uint32_t GetExtraEffectTypeFlag()
    {
        return 0;
    }

    // Depends on the variant, unlike the manufacturer code below, which is one constant for both
    // builds.
    __attribute__((visibility("default"))) std::uint32_t GetProductCode()
    {
        return Identity().GetProductCode();
    }

    __attribute__((visibility("default"))) double GetDefaultOutputRefreshRate()
    {
        return PluginsFilters::kDefaultOutputRefreshRate;
    }

    __attribute__((visibility("default"))) Velto::Audio::Plugin::CPluginInternalsOptions*
    InitPluginInternalsOptions(Velto::Audio::Plugin::CPluginInternalsOptions* options)
    {
        // Null is passed straight back. Otherwise the caller's own object is filled in place and
        // returned, so the caller keeps ownership.
        if (options != nullptr)
            PluginsFilters::FillPluginInternalsOptions(*options);
        return options;
    }

    __attribute__((visibility("default"))) std::uint32_t GetManufacturerCode()
    {
        return PluginsFilters::kManufacturerCode;
    }

} // extern "C"
