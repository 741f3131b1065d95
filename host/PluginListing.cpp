#include "host/PluginListing.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/TypeInfo.h"
#include "core/TypeSerializer.h"
#include "host/PresetFile.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace Velto::OfflineHost
{

namespace
{

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The entries of a folder that may be plug-ins: files named *.so and folders named *<extension>.
std::vector<std::string> Candidates(const std::string& folder, const std::string& bundleExtension)
{
    std::vector<std::string> files;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return files;
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder + "/" + name;
        struct stat status
        {
        };
        if (stat(path.c_str(), &status) != 0)
            continue;
        if ((S_ISREG(status.st_mode) && EndsWith(name, ".so")) ||
            (S_ISDIR(status.st_mode) && EndsWith(name, bundleExtension)))
            files.push_back(path);
    }
    closedir(directory);
    std::sort(files.begin(), files.end());
    return files;
}

std::string Text(const Core::CCharString& text)
{
    return text.GetString() != nullptr ? text.GetString() : "";
}

void ListVST2(const std::string& file, const std::vector<std::string>& folders, CPluginListing& listing)
{
    using namespace Audio::VSTHost;
    const VSTPluginList entries = ListVSTPluginsInBundle(file.c_str());
    if (entries.GetCount() == 0)
    {
        listing.unusable.push_back(file);
        return;
    }
    const std::string path = Text(CVSTPluginPropertyValue::ToPortablePath(file.c_str(), folders));
    for (int e = 0; e < entries.GetCount(); ++e)
    {
        CListedPlugin plugin{"VST 2",
                             Text(entries[e].name),
                             GetVSTPluginExtension(),
                             path,
                             std::to_string(entries[e].shellPluginID),
                             file};
        // A plain plug-in is known by its effect's own id and name, which only the effect tells.
        if (entries[e].shellPluginID == 0)
        {
            std::unique_ptr<Audio::Plugin::IAudioPlugin> loaded(LoadVSTPlugin(file.c_str(), 0));
            const auto* adapter = dynamic_cast<const CVSTPluginAdapter*>(loaded.get());
            if (adapter == nullptr)
            {
                listing.unusable.push_back(file);
                continue;
            }
            plugin.id = std::to_string(adapter->GetUniqueID());
            const auto* info = loaded->GetProductInfo();
            if (info != nullptr && info->GetName() != nullptr && info->GetName()[0] != '\0')
                plugin.name = info->GetName();
        }
        listing.plugins.push_back(std::move(plugin));
    }
}

void ListVST3(const std::string& file, CPluginListing& listing)
{
    using namespace Audio::VST3Host;
    const VST3ClassList classes = ListVST3AudioModuleClasses(file.c_str());
    if (classes.GetCount() == 0)
    {
        listing.unusable.push_back(file);
        return;
    }
    const std::string path = Text(CVST3PluginPropertyValue::ToPortablePath(file.c_str()));
    for (int c = 0; c < classes.GetCount(); ++c)
    {
        char id[Steinberg::FUID::kStringSize] = {};
        classes[c].classId.toString(id);
        listing.plugins.push_back(
            CListedPlugin{"VST 3", Text(classes[c].name), GetVST3BundleExtension(), path, id, file});
    }
}

} // namespace

CPluginListing ListPlugins(const std::function<void(const std::string& file)>& opening)
{
    CPluginListing listing;
    listing.vst2Folders = GetVST2Folders();
    listing.vst3Folders = GetVST3Folders();
    for (const std::string& folder : listing.vst2Folders)
        for (const std::string& file :
             Candidates(folder, std::string(".") + Audio::VSTHost::GetVSTPluginExtension()))
        {
            if (opening)
                opening(file);
            ListVST2(file, listing.vst2Folders, listing);
        }
    for (const std::string& folder : listing.vst3Folders)
        for (const std::string& file :
             Candidates(folder, std::string(".") + Audio::VST3Host::GetVST3BundleExtension()))
        {
            if (opening)
                opening(file);
            ListVST3(file, listing);
        }
    return listing;
}

std::string FormatSlotRecord(const std::string& kind, int slot, const std::string& path,
                             const std::string& id)
{
    const bool vst3 = kind == "VST 3";
    const char* classId = vst3 ? Runtime::TTypeInfo<Audio::VST3Host::CVST3PluginPropertyValue>::TypeId
                               : Runtime::TTypeInfo<Audio::VSTHost::CVSTPluginPropertyValue>::TypeId;
    const std::unique_ptr<char[]> key(Serialization::MakeContentKey(classId));
    const std::string object = "obj" + std::to_string(slot);
    return "<" + object + " isNull=\"0\" type=\"" + classId + "\"><" + key.get() + " type=\"" +
           (vst3 ? Audio::VST3Host::GetVST3BundleExtension() : Audio::VSTHost::GetVSTPluginExtension()) +
           "\" path=\"" + path + "\" pluginID=\"" + id + "\"/></" + object + ">";
}

std::string FormatSlotRecordFields(const CListedPlugin& plugin)
{
    return "type=\"" + plugin.type + "\" path=\"" + plugin.path + "\" pluginID=\"" + plugin.id + "\"";
}

} // namespace Velto::OfflineHost
