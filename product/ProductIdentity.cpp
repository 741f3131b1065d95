/*
 * Holds the identities of the two products and fills a plug-in core's parameters from them. A
 * variant picks one of two records without data; the record's overrides create the filter and
 * return descriptions kept in function-local statics. FillPluginInternalsParams follows that path
 * once, then sets the options, which do not depend on the variant.
 */
#include "product/ProductIdentity.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/PackageInfo.h"
#include "product/TessellarVariants.h"

namespace PluginsFilters
{

namespace
{

constexpr const char* kVendor = "Tarnwick Audio";
constexpr const char* kCopyright = "Copyright (c) Tarnwick Audio. All rights reserved.";

// Both records return this one object, so a change here shows in both products.
const Velto::Audio::Plugin::CPackageInfo& PackageInfo()
{
    static const Velto::Audio::Plugin::CPackageInfo info(kVendor, "Tarnwick's Tessellar", "");
    return info;
}

class CSynthIdentity : public CProductIdentity
{
public:
    Velto::Audio::DSP::IFilter* CreateFilter() const override { return new CTessellarSynth(); }
    const Velto::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override
    {
        static const Velto::Audio::DSP::CFilterProductInfo info(
            kVendor, "Tarnwick's Tessellar Synth", "1.74", kCopyright, "",
            Velto::Audio::DSP::kCategoryInstrument, "TW Tessellar Synth");
        return info;
    }
    const Velto::Audio::Plugin::IPackageInfo& GetPackageInfo() const override { return PackageInfo(); }
    // The parameter type of FourCharCode is an array of five characters, so a literal of any
    // length but four does not compile.
    std::uint32_t GetProductCode() const override { return FourCharCode("fc00"); }
};

class CFxIdentity : public CProductIdentity
{
public:
    Velto::Audio::DSP::IFilter* CreateFilter() const override { return new CTessellarWithSideChain(); }
    const Velto::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override
    {
        static const Velto::Audio::DSP::CFilterProductInfo info(
            kVendor, "Tarnwick's Tessellar", "1.74", kCopyright, "", Velto::Audio::DSP::kCategoryOther,
            "TW Tessellar");
        return info;
    }
    const Velto::Audio::Plugin::IPackageInfo& GetPackageInfo() const override { return PackageInfo(); }
    std::uint32_t GetProductCode() const override { return FourCharCode("1kh1"); }
};

} // namespace

const CProductIdentity& GetProductIdentity(EProductVariant variant)
{
    static const CSynthIdentity synth;
    static const CFxIdentity fx;
    // A value other than kSynth gets the fx record, also one added to the enum later.
    if (variant == EProductVariant::kSynth)
        return synth;
    return fx;
}

Velto::Audio::Plugin::CPluginInternalsOptions&
FillPluginInternalsOptions(Velto::Audio::Plugin::CPluginInternalsOptions& options)
{
    // The assignments follow the order of the values listed in the header. Fields not named here
    // keep what the caller had in them.
    options.serializeState = true;
    options.undoHistoryDepth = 128;
    options.guiFlags[0] = true;
    options.guiFlags[1] = true;
    options.guiFlags[2] = false;
    options.guiFlags[3] = true;
    options.releaseCustomPropertiesOnGUIThread = true;
    options.programChangesOnGUIThread = true;
    return options;
}

void FillPluginInternalsParams(EProductVariant variant, Velto::Audio::Plugin::CPluginInternalsParams& params)
{
    const CProductIdentity& identity = GetProductIdentity(variant);
    // Each call makes another filter and overwrites the pointer without deleting what it held. The
    // two descriptions below are borrowed statics, not to be deleted.
    params.filter = identity.CreateFilter();
    params.productInfo = &identity.GetProductInfo();
    params.packageInfo = &identity.GetPackageInfo();
    FillPluginInternalsOptions(params.options);
}

} // namespace PluginsFilters
