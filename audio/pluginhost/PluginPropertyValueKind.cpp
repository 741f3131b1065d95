/*
 * Maps plug-in folders to this system and derives a plug-in's stored path and its title from its
 * full path.
 */
#include "audio/pluginhost/PluginPropertyValueKind.h"

#include "core/Path.h"
#include "core/SystemFolders.h"

namespace Velto::Audio::PluginHost
{

std::vector<std::string> MapPluginFolders(const char* folder)
{
    constexpr int kMaxFolders = 8;
    char* folders[kMaxFolders] = {};
    const int count = System::MapSystemFolder(folder, folders, kMaxFolders);
    std::vector<std::string> result;
    // Bounded by the array as well as by count, so an answer above 8 cannot lead past its end.
    for (int i = 0; i < count && i < kMaxFolders; ++i)
    {
        System::CPath mapped;
        mapped.Adopt(folders[i]);
        mapped.Normalize();
        mapped.RemoveTrailingSlashes();
        result.emplace_back(mapped.GetString());
    }
    return result;
}

Core::CCharString MakeStoredPluginPath(const System::CPath& path)
{
    // FindPluginFile tries the dropped extension again, so a bundle and a .so file share one
    // stored form.
    Core::CCharString text(path.GetPathWithoutExtension(), true);
    System::CPath result(text);
    result.ConvertBackslashes();
    return Core::CCharString(result.GetString());
}

Core::CCharString GetPluginFileTitle(const char* path)
{
    return Core::CCharString(System::CPath(path).GetFileNameWithoutExtension(), true);
}

} // namespace Velto::Audio::PluginHost
