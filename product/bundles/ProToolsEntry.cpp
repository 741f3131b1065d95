// The bundle's Pro Tools group hook: the plug-in library's NewMachOPlugIn asks it for the group,
// which then makes one instance of the product per insert.

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "product/ProductIdentity.h"
#include "product/bundles/SlotDescription.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/process/ProcessType.h"
#include "scripting/contained/ContainedProcess.h"
#include "scripting/checker/ScriptChecker.h"
#include "scripting/glrender/GLRenderClient.h"

#include <cstdint>
#include <filesystem>

namespace
{

Velto::Audio::Plugin::CPluginInternalsParams ProductParams()
{
    Velto::Audio::Plugin::CPluginInternalsParams params;
    params.filter = CreateProductFilter();
    params.gui = Velto::Audio::Plugin::CreatePluginGUI();
    // The chain's meters are written on the audio thread, which notifies nobody: the GUI's copies
    // read their sources at every tick instead.
    if (auto* skinGUI = dynamic_cast<Velto::Audio::Plugin::CAudioPluginSkinGUI*>(params.gui))
    {
        skinGUI->SetPollValues(true);
        // The skin's slots: the GUI library cannot know the slot action, which is built on it.
        Velto::Audio::PluginHost::RegisterLoadAudioPluginActionFactory(*skinGUI, &skinGUI->GetChangeCommand(),
                                                                       nullptr);
    }
    params.productInfo = GetFilterProductInfo();
    params.packageInfo = GetPackageInfo();
    params.defaultOutputRefreshRate = GetDefaultOutputRefreshRate();
    InitPluginInternalsOptions(&params.options);
    return params;
}

// The insert the host's routines address by effect type and instance, or null.
VeltoExt::RTASPlugin::CRTASEffectProcess* FindInsert(std::uint32_t typeID, std::int32_t instanceID)
{
    auto* group = dynamic_cast<CProcessGroup*>(GetCurrentPlugInGroup());
    CProcessType* type = group != nullptr ? group->FindProcessType(typeID) : nullptr;
    return type != nullptr ? dynamic_cast<VeltoExt::RTASPlugin::CRTASEffectProcess*>(type->FindInstance(instanceID))
                           : nullptr;
}

// A skin with scripts needs the script checker, and one with a 3D view the renderer, whose starts
// take a while (the renderer's loads the driver and makes its first context): when a
// factory skin of this bundle (Contents/Resources/<data>/Skins/default.xml) has them, they start
// now, as the bundle is loaded, not as the window opens.
void StartHelpersForFactorySkins()
{
    namespace fs = std::filesystem;
    const std::string macOS = Velto::Containment::FolderOfThisCode();
    if (macOS.empty())
        return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(macOS).parent_path().parent_path() / "Resources", error))
    {
        const fs::path skin = entry.path() / "Skins" / "default.xml";
        if (fs::is_regular_file(skin, error))
        {
            Velto::AngelScriptEngine::CScriptChecker::StartSoonForSkin(skin.string());
            Velto::GLStream::CGLRenderClient::StartSoonForSkin(skin.string());
        }
    }
}

} // namespace

CProcessGroupInterface* CreatePlugInGroup()
{
    StartHelpersForFactorySkins();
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

extern "C"
{

    // What slot `slot` of the insert the host's routines address by effect type and instance holds:
    // 1 a running plug-in, 0 a reference whose plug-in is missing, -1 nothing, no such slot or no
    // such insert; `name` (capacity bytes, terminated) receives the plug-in's name and why it is
    // missing. The host reads the insert it renders through this, so that nothing is loaded a second
    // time, for what the plug-in's GUI does not show: why a plug-in is missing, and the running
    // plug-in's parameters.
    // `hosted` (may be null) receives the running plug-in, borrowed until the insert's state changes
    // or the insert goes. Main thread.
    __attribute__((visibility("default"))) int DescribeInsertSlot(std::uint32_t typeID, std::int32_t instanceID,
                                                                  int slot, char* name, int capacity,
                                                                  Velto::Audio::Plugin::IAudioPlugin** hosted)
    {
        if (name != nullptr && capacity > 0)
            name[0] = '\0';
        if (hosted != nullptr)
            *hosted = nullptr;
        VeltoExt::RTASPlugin::CRTASEffectProcess* process = FindInsert(typeID, instanceID);
        if (process == nullptr)
            return -1;
        return PluginsFilters::DescribeCoreSlot(process->GetInstance().GetCore(), slot, name, capacity, hosted);
    }

    // Tells the insert the host's routines address by effect type and instance whether the host
    // renders it offline (not 0: at whatever pace the work takes, as a bounce) or in real time
    // (0, as every insert starts). Offline, its renders come out the same every time: what real
    // time leaves to timers follows the blocks. 0 when told, -1 when there is no such insert.
    // Main thread, between renders.
    __attribute__((visibility("default"))) int SetInsertOfflineRendering(std::uint32_t typeID,
                                                                         std::int32_t instanceID, int offline)
    {
        VeltoExt::RTASPlugin::CRTASEffectProcess* process = FindInsert(typeID, instanceID);
        if (process == nullptr)
            return -1;
        process->GetInstance().GetCore().SetOfflineRendering(offline != 0);
        return 0;
    }

    // The blocks for which slot `slot` of the insert was muted because its output held NaN or
    // infinity of its own making (not passed on from the insert's input); -1 when there is no
    // such insert or slot. For the host's report after a render.
    __attribute__((visibility("default"))) long long CountInsertSlotMutes(std::uint32_t typeID,
                                                                          std::int32_t instanceID, int slot)
    {
        VeltoExt::RTASPlugin::CRTASEffectProcess* process = FindInsert(typeID, instanceID);
        return process != nullptr ? PluginsFilters::CountCoreSlotMutes(process->GetInstance().GetCore(), slot) : -1;
    }

} // extern "C"
