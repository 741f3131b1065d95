// The bundle's Pro Tools group hook: the plug-in library's NewMachOPlugIn asks it for the group,
// which then makes one instance of the product per insert.

#include "product/ProductIdentity.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/library/entry/PlugInEntry.h"

namespace
{

Velto::Audio::Plugin::CPluginInternalsParams ProductParams()
{
    Velto::Audio::Plugin::CPluginInternalsParams params;
    params.filter = CreateProductFilter();
    params.productInfo = GetFilterProductInfo();
    params.packageInfo = GetPackageInfo();
    params.defaultOutputRefreshRate = GetDefaultOutputRefreshRate();
    InitPluginInternalsOptions(&params.options);
    return params;
}

} // namespace

CProcessGroupInterface* CreatePlugInGroup()
{
    VeltoExt::RTASPlugin::SRTASProduct product;
    product.makeParams = &ProductParams;
    product.manufacturerCode = GetManufacturerCode();
    VeltoExt::RTASPlugin::SetRTASProduct(product);

    VeltoExt::RTASPlugin::SRTASGroupProduct group;
    group.productTypeCode = GetProductCode();
    group.manufacturerCode = GetManufacturerCode();
    group.productInfo = GetFilterProductInfo();
    group.createFilter = &CreateProductFilter;
    Velto::Audio::Plugin::CPluginInternalsOptions options;
    InitPluginInternalsOptions(&options);
    group.plainTypeNumbers = options.guiFlags[2];
    group.extraEffectType = GetExtraEffectTypeFlag() != 0;
    return VeltoExt::RTASPlugin::CreateRTASProcessGroup(group);
}
