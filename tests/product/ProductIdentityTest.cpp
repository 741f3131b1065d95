/*
 * Checks the identity that each product variant reports, first through the linked-in functions and
 * then through the functions exported by the built bundles. One table of expected values drives
 * both passes, so a bundle that disagrees with the linked-in code fails against the same row. The
 * plug-in options are checked both ways too, on records whose fields are first set to other
 * values. The bundle pass needs the bundles to be present in TESSELLAR_BUNDLES_DIR.
 */
#include "product/ProductIdentity.h"
#include "audio/dsp/Filter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/PackageInfo.h"
#include "core/Bundle.h"
#include "product/TessellarVariants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace PluginsFilters::Tests
{
namespace
{

using namespace Velto::Audio;

struct IdentityCase
{
    EProductVariant variant;
    const char* bundle;
    const char* name;
    const char* shortName;
    int category;
    // Four characters packed with the first in the highest byte: "fc00" gives 0x66, 0x63, 0x30,
    // 0x30, so 0x66633030.
    std::uint32_t productCode;
    int outputs;
};

const IdentityCase kCases[] = {
    {EProductVariant::kSynth, "TessellarSynth", "Tarnwick's Tessellar Synth", "TW Tessellar Synth", 10,
     0x66633030u, 49},
    {EProductVariant::kFx, "TessellarFx", "Tarnwick's Tessellar", "TW Tessellar", 14, 0x316B6831u, 35},
};

TEST(ProductIdentity, Records)
{
    EXPECT_EQ(FourCharCode("fc00"), 0x66633030u);
    EXPECT_EQ(kManufacturerCode, 0x74726E77u);
    for (const IdentityCase& c : kCases)
    {
        SCOPED_TRACE(c.bundle);
        const CProductIdentity& identity = GetProductIdentity(c.variant);
        // Compares addresses: repeated calls must return the same object, not an equal copy.
        EXPECT_EQ(&identity, &GetProductIdentity(c.variant));
        const auto& info = identity.GetProductInfo();
        EXPECT_STREQ(info.GetVendor(), "Tarnwick Audio");
        EXPECT_STREQ(info.GetName(), c.name);
        EXPECT_STREQ(info.GetVersion(), "1.74");
        EXPECT_STREQ(info.GetShortName(), c.shortName);
        EXPECT_EQ(info.GetCategory(), c.category);
        EXPECT_EQ(identity.GetProductCode(), c.productCode);
        EXPECT_STREQ(identity.GetPackageInfo().GetVendorName(), "Tarnwick Audio");
        // The package name is the same for both variants, unlike the product name in the table.
        EXPECT_STREQ(identity.GetPackageInfo().GetPackageName(), "Tarnwick's Tessellar");
        EXPECT_STREQ(identity.GetPackageInfo().GetVariantName(), "");
        std::unique_ptr<DSP::IFilter> a(identity.CreateFilter());
        std::unique_ptr<DSP::IFilter> b(identity.CreateFilter());
        // Both filters are still alive here, so different addresses prove two separate objects;
        // had the first been freed, its address could have been reused.
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(a->GetOutputParamInfos().GetCount(), c.outputs);
    }
    // The temporary unique_ptr keeps the filter alive until the comparison is done, then deletes
    // it.
    EXPECT_NE(
        dynamic_cast<CTessellarSynth*>(
            std::unique_ptr<DSP::IFilter>(GetProductIdentity(EProductVariant::kSynth).CreateFilter()).get()),
        nullptr);
}

TEST(ProductIdentity, Options)
{
    Plugin::CPluginInternalsOptions options;
    // A depth other than the expected 128, so the check below passes only if the call overwrites
    // it.
    options.undoHistoryDepth = 3;
    FillPluginInternalsOptions(options);
    EXPECT_TRUE(options.serializeState);
    EXPECT_EQ(options.undoHistoryDepth, 128);
    EXPECT_TRUE(options.guiFlags[0]);
    EXPECT_TRUE(options.guiFlags[1]);
    EXPECT_FALSE(options.guiFlags[2]);
    EXPECT_TRUE(options.guiFlags[3]);
    EXPECT_TRUE(options.releaseCustomPropertiesOnGUIThread);
    EXPECT_TRUE(options.programChangesOnGUIThread);
}

template <class F> F Function(CFBundleRef bundle, const char* name)
{
    // The cast checks nothing: F must match the exported function's real signature, or calling
    // through it is undefined.
    return reinterpret_cast<F>(Velto::System::GetBundleFunction(bundle, name));
}

TEST(ProductBundles, ExportTheirIdentity)
{
    for (const IdentityCase& c : kCases)
    {
        SCOPED_TRACE(c.bundle);
        // For the first row this gives TESSELLAR_BUNDLES_DIR followed by "/TessellarSynth.dpm".
        const std::string path = std::string(TESSELLAR_BUNDLES_DIR) + "/" + c.bundle + ".dpm";
        CFBundleRef bundle = Velto::System::LoadBundle(path.c_str());
        ASSERT_NE(bundle, nullptr);
        auto productCode = Function<std::uint32_t (*)()>(bundle, "GetProductCode");
        auto manufacturer = Function<std::uint32_t (*)()>(bundle, "GetManufacturerCode");
        auto extra = Function<std::uint32_t (*)()>(bundle, "GetExtraEffectTypeFlag");
        auto rate = Function<double (*)()>(bundle, "GetDefaultOutputRefreshRate");
        auto productInfo =
            Function<const DSP::IConstFilterProductInfo* (*)()>(bundle, "GetFilterProductInfo");
        auto packageInfo = Function<const Plugin::IPackageInfo* (*)()>(bundle, "GetPackageInfo");
        auto options = Function<Plugin::CPluginInternalsOptions* (*)(Plugin::CPluginInternalsOptions*)>(
            bundle, "InitPluginInternalsOptions");
        auto create = Function<DSP::IFilter* (*)()>(bundle, "CreateProductFilter");
        // Stops before the first call if a lookup gave null, since calling through a null pointer
        // would crash the whole test run.
        ASSERT_TRUE(productCode && manufacturer && extra && rate && productInfo && packageInfo && options &&
                    create);
        EXPECT_EQ(productCode(), c.productCode);
        EXPECT_EQ(manufacturer(), 0x74726E77u);
        EXPECT_EQ(extra(), 0u);
        EXPECT_EQ(rate(), 50.0);
        EXPECT_STREQ(productInfo()->GetName(), c.name);
        EXPECT_EQ(productInfo(), productInfo());
        EXPECT_STREQ(packageInfo()->GetPackageName(), "Tarnwick's Tessellar");
        Plugin::CPluginInternalsOptions record;
        // Set to true beforehand, so the later check shows that the export clears this flag and
        // doesn't just leave it alone.
        record.guiFlags[2] = true;
        EXPECT_EQ(options(&record), &record);
        EXPECT_EQ(record.undoHistoryDepth, 128);
        EXPECT_FALSE(record.guiFlags[2]);
        DSP::IFilter* filter = create();
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetProcessInfo().GetConfigurations().GetCount(), 17);
        EXPECT_EQ(filter->GetOutputParamInfos().GetCount(), c.outputs);
        // The caller owns the created filter. It has to go before the bundle is released, because
        // its destructor may run code that lives in the bundle.
        delete filter;
        Velto::System::ReleaseBundle(bundle);
    }
}

} // namespace
} // namespace PluginsFilters::Tests
