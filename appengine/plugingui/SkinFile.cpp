/*
 * Reads one skins folder, and on request the level below it, into the tree the skin menu shows.
 * ListFolder splits the entries of a folder into skin documents and sub-folders; ScanSkinFolder
 * turns them into tree entries, those from sub-folders first and the folder's own skins after
 * them. Opening a folder reports through an error code, so one that cannot be opened gives an
 * empty list, not an exception.
 */
#include "appengine/plugingui/SkinFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace Velto::Audio::Plugin
{

namespace
{

namespace fs = std::filesystem;

struct SFound
{
    std::string name;
    std::string path;
};

bool IsSkinDocument(const fs::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error))
        return false;
    const std::string name = entry.path().filename().string();
    // The length test leaves out a file called just ".xml" and keeps the subtraction from wrapping
    // on shorter names.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
}

// The entries of one folder, sorted by name so that the menu reads the same on every system.
void ListFolder(const fs::path& folder, std::vector<SFound>& skins, std::vector<fs::path>* subFolders)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (const fs::directory_entry& entry : it)
    {
        std::error_code kindError;
        // A folder called "Dark.xml" is not a regular file, so it fails the first test and can
        // still be taken as a sub-folder.
        if (IsSkinDocument(entry))
            skins.push_back({entry.path().stem().string(), entry.path().string()});
        else if (subFolders != nullptr && entry.is_directory(kindError))
            subFolders->push_back(entry.path());
    }
    std::sort(skins.begin(), skins.end(), [](const SFound& a, const SFound& b) { return a.name < b.name; });
    if (subFolders != nullptr)
        std::sort(subFolders->begin(), subFolders->end());
}

} // namespace

int ScanSkinFolder(CSkinFolder& tree, const char* folder, bool withSubFolders)
{
    if (folder == nullptr || *folder == '\0')
        return 0;
    std::vector<SFound> skins;
    std::vector<fs::path> subFolders;
    ListFolder(folder, skins, withSubFolders ? &subFolders : nullptr);
    int count = 0;
    for (const fs::path& sub : subFolders)
    {
        std::vector<SFound> inner;
        ListFolder(sub, inner, nullptr);
        const std::string name = sub.filename().string();
        if (inner.size() == 1)
            tree.AddItem(SkinFile(name.c_str(), inner.front().path.c_str()));
        else if (inner.size() > 1)
        {
            // Finished first, then copied in: the tree owns its own copy of every level.
            CSkinFolder child(name.c_str());
            for (const SFound& skin : inner)
                child.AddItem(SkinFile(skin.name.c_str(), skin.path.c_str()));
            tree.AddSubFolder(child);
        }
        // Counts skins, not tree entries: a sub-folder of three adds 3 although the tree gains one
        // sub-folder, and an empty one adds 0.
        count += static_cast<int>(inner.size());
    }
    for (const SFound& skin : skins)
        tree.AddItem(SkinFile(skin.name.c_str(), skin.path.c_str()));
    return count + static_cast<int>(skins.size());
}

} // namespace Velto::Audio::Plugin
