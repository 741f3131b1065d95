#pragma once

// The skins found on disk, as the skin menu lists them: a tree per skins folder whose files are
// the skin documents (a name to show and a full path) and whose sub-folders hold more of them.
// Trees are built at every opening of the menu and dropped with it.
//
// Threads: GUI thread (the scan reads the disk; folders of tens of skins).

#include "audio/plugin/PresetsManager.h"
#include "core/CharString.h"

class SkinFile
{
public:
    SkinFile() = default;
    SkinFile(const char* name, const char* path) : name(name), path(path) {}
    bool operator==(const SkinFile& other) const { return name == other.name && path == other.path; }

    Velto::Core::CCharString name;
    Velto::Core::CCharString path;
};

namespace Velto::Audio::Plugin
{

using CSkinFolder = Containers::Folder<SkinFile, SkinFile>;

// Adds the skin documents of the folder (files whose name ends in ".xml", case-sensitive) to the
// tree, named after the file without its extension and sorted by name. With sub-folders, one level
// of them is looked at: a sub-folder holding one skin becomes one entry named after the sub-folder,
// one holding more becomes a sub-folder of the tree; deeper levels are not looked at. A missing
// folder adds nothing. Answers the number of skins added.
int ScanSkinFolder(CSkinFolder& tree, const char* folder, bool withSubFolders);

} // namespace Velto::Audio::Plugin
