// The exported identity of one deliverable; TESSELLAR_PRODUCT_SYNTH chooses the instrument.

#include "product/ProductIdentity.h"

#include "audio/dsp/Filter.h"

namespace
{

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
        Identity().GetProductInfo();
        Identity().GetPackageInfo();
    }
};
const CIdentityBuilder g_identityBuilt __attribute__((init_priority(101)));

} // namespace

extern "C"
{

    __attribute__((visibility("default"))) Velto::Audio::DSP::IFilter* CreateProductFilter()
    {
        return Identity().CreateFilter();
    }

    __attribute__((visibility("default"))) const Velto::Audio::DSP::IConstFilterProductInfo*
    GetFilterProductInfo()
    {
        return &Identity().GetProductInfo();
    }

    __attribute__((visibility("default"))) const Velto::Audio::Plugin::IPackageInfo* GetPackageInfo()
    {
        return &Identity().GetPackageInfo();
    }

    __attribute__((visibility("default"))) std::uint32_t GetExtraEffectTypeFlag()
    {
        return 0;
    }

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
        if (options != nullptr)
            PluginsFilters::FillPluginInternalsOptions(*options);
        return options;
    }

    __attribute__((visibility("default"))) std::uint32_t GetManufacturerCode()
    {
        return PluginsFilters::kManufacturerCode;
    }

} // extern "C"
