#pragma once

// Fills a menu with the files of one or more folders, one sub-menu per sub-folder, and keeps the
// choice in model objects: the chosen file's path (relative to the root folder it lies in), its
// title and its root index, and the chosen entry's index. The menu is rebuilt only by Refresh;
// changes on disk are not watched.
//
// The folders come from a skin, so a walk follows symbolic links to folders but enters each
// folder (device and inode) at most once and stops at a fixed depth: a link loop or a deep tree
// cannot make a menu without end. A skin's folders are also confined as its other paths are
// (SetPlaces): a relative folder starts from the skin's folder, a folder elsewhere is not listed,
// and neither is a sub-folder or file whose link leads out. What one menu lists is bounded (files,
// folders and the names read to find them), with a warning when the bound cuts the list.
//
// Threads: GUI thread only.

#include "appengine/collections/CollectionLog.h"
#include "appengine/ui/BaseCustomAction.h"
#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/ControlInterfaces.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Velto::GUI
{
class IMenu;
}

namespace Velto::AppEngine
{

class CDirectoryMenuBuilder : public Core::IDisconnect
{
public:
    // Folders deeper than this below a scanned folder are not listed.
    static constexpr int kMaxDepth = 16;
    // What one refresh lists at most: files, folders (sub-menus) and names read from the folders.
    static constexpr int kMaxEntries = 2048;
    static constexpr int kMaxFolders = 256;
    static constexpr int kMaxNamesRead = 16384;

    struct CEntry
    {
        std::string path;   // relative to its root folder when it lies under one
        std::string title;  // the file name without its extension
        int itemIndex = -1; // in the menu that holds the item
        GUI::IMenu* menu = nullptr;
        int rootIndex = -1; // -1 when it lies under no root folder
    };

    // The menu is borrowed.
    explicit CDirectoryMenuBuilder(GUI::IMenu& menu);
    ~CDirectoryMenuBuilder() override;
    CDirectoryMenuBuilder(const CDirectoryMenuBuilder&) = delete;
    CDirectoryMenuBuilder& operator=(const CDirectoryMenuBuilder&) = delete;

    // Confines the folders set afterwards to the places of a skin; a builder without places lists
    // any folder it is given.
    void SetPlaces(const CActionFilePlaces& places);
    // Where a refresh the bounds cut says so: the load report while the skin loads, then its
    // model's log.
    void SetMessageLog(CCollectionLog log) { m_log = std::move(log); }

    // ';'-separated lists as a skin writes them.
    void SetDirectories(const char* list);
    // The folders of the last SetDirectories that lie outside the places, as the skin wrote them.
    const std::vector<std::string>& GetRefusedDirectories() const { return m_refusedDirectories; }
    void SetFileTypes(const char* list);
    void SetRootPaths(const char* list);

    // Deferred bindings (borrowed model objects).
    void BindFilePathString(DataModel::ICaptureString* string);
    void BindFileNameString(DataModel::ICaptureString* string) { m_fileName = string; }
    void BindRootPathIndexParam(DataModel::ICaptureParam* param) { m_rootIndexParam = param; }
    // The published selection parameter (owned by the model); null detaches.
    void SetSelectionParam(DataModel::Objects::CCaptureParam* param);

    // The menu is going away before the builder (an item whose menu never reached its parent):
    // from now on the builder fills nothing.
    void ForgetMenu() { m_menu = nullptr; }

    void Refresh();
    void Select(int index);
    int FindEntry(const std::string& path, int rootIndex) const;
    void Disconnect() override;

    const std::vector<CEntry>& GetEntries() const { return m_entries; }
    int GetSelectedIndex() const { return m_selected; }
    const std::vector<std::string>& GetDirectories() const { return m_directories; }
    const std::set<std::string>& GetExtensions() const { return m_extensions; }

private:
    using CFolderId = std::pair<std::uint64_t, std::uint64_t>; // device, inode

    // What one refresh has taken of the bounds so far.
    struct CScanCount
    {
        int folders = 0;
        int namesRead = 0;
        bool cut = false;
    };

    void Scan(const std::string& folder, GUI::IMenu& menu, int depth, std::set<CFolderId>& visited,
              CScanCount& count);
    void AddFile(const std::string& fullPath, const std::string& name, GUI::IMenu& menu, CScanCount& count);
    void SetCheck(int index, bool checked);
    bool IsValid(int index) const { return index >= 0 && index < static_cast<int>(m_entries.size()); }
    void OnSelectionChanged();
    void OnFilePathChanged();
    void OnEntryChosen(int index) { Select(index); }

    std::vector<std::string> m_directories;
    std::vector<std::string> m_refusedDirectories;
    CActionFilePlaces m_places;
    bool m_confined = false;
    CCollectionLog m_log;
    std::set<std::string> m_extensions;
    std::vector<std::string> m_rootPaths;
    Core::TCommand<CDirectoryMenuBuilder> m_selectionCommand{this,
                                                             &CDirectoryMenuBuilder::OnSelectionChanged};
    Core::TCommand<CDirectoryMenuBuilder> m_filePathCommand{this, &CDirectoryMenuBuilder::OnFilePathChanged};
    GUI::IMenu* m_menu;
    std::vector<CEntry> m_entries;
    DataModel::ICaptureString* m_filePath = nullptr;
    DataModel::ICaptureString* m_fileName = nullptr;
    DataModel::ICaptureParam* m_rootIndexParam = nullptr;
    DataModel::Objects::CCaptureParam* m_selection = nullptr;
    int m_selected = -1;
};

} // namespace Velto::AppEngine
