/*
 * Lists folders as a menu tree and keeps one chosen file in step between the check marks and the
 * bound model objects. Setters store the folders, file types and roots; Refresh then scans them
 * into m_entries, whose positions are the indices used by the menu actions, the selection
 * parameter and m_selected. A choice from the menu, the selection parameter or the path string
 * ends in Select, which writes the objects and moves the check mark. Confinement applies to what
 * is set after SetPlaces, so that call comes first.
 */
#include "appengine/ui/DirectoryMenuBuilder.h"

#include "appengine/ui/BaseCustomAction.h"
#include "core/DirectoryWalker.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "core/Path.h"
#include "datamodel/Action.h"
#include "gui/mac/Menu.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace Velto::AppEngine
{

namespace
{

std::vector<std::string> SplitList(const char* list)
{
    std::vector<std::string> tokens;
    if (list == nullptr)
        return tokens;
    std::string text(list);
    std::size_t start = 0;
    // Empty parts are dropped: "a;;b" gives "a" and "b". The last part ends at the text's size,
    // and start then passes it, which ends the loop.
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

std::string NormalizedPath(const char* text)
{
    System::CPath path(text);
    path.Normalize();
    return path.GetString();
}

// Takes over a buffer made with new[] and frees it; null gives an empty string.
std::string TakeText(char* text)
{
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

// A value of the parameter as an index: truncated toward zero, -1 when unbound.
int IndexOf(const DataModel::IConstCaptureParam* param)
{
    if (param == nullptr)
        return -1;
    const double value = std::trunc(param->GetValue());
    // The range is tested before the cast, since converting a NaN or too large a double to int is
    // undefined. 2.9 gives 2, -0.5 gives 0, and 1e9 or more gives -1.
    return std::isfinite(value) && std::fabs(value) < 1e9 ? static_cast<int>(value) : -1;
}

// Wraps the write in a capture, as a control does when a user changes the value. An unbound object
// is skipped, so callers need no null checks.
template <class Object, class Value> void WriteAsChange(Object* object, Value value)
{
    if (object == nullptr)
        return;
    object->StartCapture();
    object->SetValue(value);
    object->StopCapture();
}

} // namespace

CDirectoryMenuBuilder::CDirectoryMenuBuilder(GUI::IMenu& menu) : m_menu(&menu) {}

CDirectoryMenuBuilder::~CDirectoryMenuBuilder()
{
    // The model objects hold listeners that are members of this builder, so they must be detached
    // before it goes.
    Disconnect();
}

void CDirectoryMenuBuilder::SetPlaces(const CActionFilePlaces& places)
{
    m_places = places;
    m_confined = true;
}

void CDirectoryMenuBuilder::SetDirectories(const char* list)
{
    m_directories.clear();
    m_refusedDirectories.clear();
    for (const std::string& folder : SplitList(list))
        m_directories.push_back(NormalizedPath(folder.c_str()));
    // Both lists are rebuilt from scratch, so the refused ones belong to this call alone.
    if (m_confined)
        ConfineRootPaths(m_directories, m_places, m_refusedDirectories);
}

void CDirectoryMenuBuilder::SetFileTypes(const char* list)
{
    m_extensions.clear();
    for (std::string pattern : SplitList(list))
    {
        // Turns "*.txt" into ".txt", the form AddFile compares with; "*.*" becomes ".*". An empty
        // set means no filter.
        for (std::size_t at = pattern.find("*."); at != std::string::npos; at = pattern.find("*.", at + 1))
            pattern.replace(at, 2, ".");
        if (pattern == ".*")
        {
            // Every file, whatever the other patterns say.
            m_extensions.clear();
            return;
        }
        m_extensions.insert(pattern);
    }
}

void CDirectoryMenuBuilder::SetRootPaths(const char* list)
{
    m_rootPaths.clear();
    SplitRootPaths(m_rootPaths, NormalizedPath(list != nullptr ? list : ""));
    // The folders listed start from the skin's folder: so do the roots their paths are taken
    // against. A root is only compared with, never read, so one elsewhere is kept.
    if (m_confined && !m_places.skinFolder.empty())
        for (std::string& root : m_rootPaths)
            if (root[0] != '/')
                root = NormalizeActionPath(m_places.skinFolder + "/" + root);
}

void CDirectoryMenuBuilder::BindFilePathString(DataModel::ICaptureString* string)
{
    if (m_filePath != nullptr)
        m_filePath->GetValueChangedEvent().DetachListener(&m_filePathCommand);
    m_filePath = string;
    // Adopts the string's present path before listening, so that what Select writes here does not
    // come back through the listener. The root index parameter helps to choose only if it is bound
    // by now.
    OnFilePathChanged();
    if (m_filePath != nullptr)
        m_filePath->GetValueChangedEvent().AddListener(m_filePathCommand);
}

void CDirectoryMenuBuilder::SetSelectionParam(DataModel::Objects::CCaptureParam* param)
{
    if (m_selection != nullptr)
        m_selection->GetValueChangedEvent().DetachListener(&m_selectionCommand);
    m_selection = param;
    if (m_selection != nullptr)
        m_selection->GetValueChangedEvent().AddListener(m_selectionCommand);
}

void CDirectoryMenuBuilder::Disconnect()
{
    if (m_filePath != nullptr)
        m_filePath->GetValueChangedEvent().DetachListener(&m_filePathCommand);
    m_filePath = nullptr;
    m_fileName = nullptr;
    m_rootIndexParam = nullptr;
    // Detaches the selection listener too. With every pointer null afterwards, a second call does
    // nothing.
    SetSelectionParam(nullptr);
}

void CDirectoryMenuBuilder::Refresh()
{
    // Remembers the choice by path, since indices change with the list. The bound string, when
    // there is one, overrides the old entry's path.
    std::string remembered;
    if (IsValid(m_selected))
        remembered = m_entries[m_selected].path;
    else
        m_selected = -1;
    if (m_filePath != nullptr)
        remembered = NormalizedPath(m_filePath->GetValue());

    // Entries point at sub-menus and menu actions carry entry indices, so the two are emptied
    // together.
    m_entries.clear();
    if (m_menu != nullptr)
    {
        m_menu->RemoveAllItems(true);
        // Shared by all the listed folders: one named twice, or lying inside another already
        // scanned, is not listed again.
        std::set<CFolderId> visited;
        CScanCount count;
        for (const std::string& folder : m_directories)
            Scan(folder, *m_menu, 0, visited, count);
        if (count.cut)
        {
            std::string folders;
            for (const std::string& folder : m_directories)
                folders += (folders.empty() ? "" : ";") + folder;
            m_log.Log(Core::kSeverityWarning,
                      ("FILE_SELECT_MENU \"" + folders + "\": a folder menu lists at most " +
                       std::to_string(kMaxEntries) + " files and " + std::to_string(kMaxFolders) +
                       " folders, found among " + std::to_string(kMaxNamesRead) + " names; the rest is not listed.")
                          .c_str());
        }
    }

    // The range follows the new list before Select writes an index: 3 entries give a maximum of 2.
    if (m_selection != nullptr)
        m_selection->GetParamInfo().SetMax(static_cast<double>(m_entries.size()) - 1.0);

    // The root index separates files that have the same relative path under different roots.
    const int found = FindEntry(remembered, IndexOf(m_rootIndexParam));
    if (found == m_selected)
    {
        // The same index names a new item: only its check mark is missing.
        if (IsValid(found))
            SetCheck(found, true);
        return;
    }
    // The old index named an item that is gone; nothing to uncheck.
    m_selected = -1;
    Select(found);
}

void CDirectoryMenuBuilder::Scan(const std::string& folder, GUI::IMenu& menu, int depth,
                                 std::set<CFolderId>& visited, CScanCount& count)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a folder is judged, and later identified, as its target.
    if (depth > kMaxDepth || count.cut || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Judged again at every scan: a folder may have been swapped for a link since the skin was read.
    if (m_confined && !m_places.rule.ContainsFolder(folder.c_str()))
        return;
    // Marks the folder before its children are read, so a link back to it is already known.
    if (!visited.insert(CFolderId(info.st_dev, info.st_ino)).second)
        return;

    // Folders first, each a sub-menu (also when it turns out empty), then the files.
    System::CDirectoryWalker walker(folder.c_str());
    std::vector<std::pair<std::string, std::string>> files;
    for (walker.GoToFirst(); !walker.IsEnd() && !count.cut; walker.GoToNext())
    {
        const char* name = walker.GetValue();
        if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Counts each name except "." and "..", also those the file types later leave out, so a
        // huge folder with few matches still ends the walk.
        if (++count.namesRead > kMaxNamesRead)
        {
            count.cut = true;
            break;
        }
        const std::string child = folder + "/" + name;
        struct stat childInfo
        {
        };
        if (::stat(child.c_str(), &childInfo) != 0)
            continue;
        if (!S_ISDIR(childInfo.st_mode))
        {
            files.emplace_back(child, name);
            continue;
        }
        // A folder already listed (a link back up the tree, or to a sibling) is not listed again,
        // and neither is one a link leads to out of the skin's places.
        if (depth + 1 > kMaxDepth || visited.count(CFolderId(childInfo.st_dev, childInfo.st_ino)) != 0 ||
            (m_confined && !m_places.rule.ContainsFolder(child.c_str())))
            continue;
        // The 257th sub-folder sets the cut, which also stops the loops of the callers and the
        // scans of the remaining folders.
        if (++count.folders > kMaxFolders)
        {
            count.cut = true;
            break;
        }
        auto* subMenu = new GUI::CMenu(name);
        menu.AddSubMenu(subMenu, true);
        Scan(child, *subMenu, depth + 1, visited, count);
    }
    // Files gathered before a cut are still offered to AddFile.
    for (const auto& [path, name] : files)
        AddFile(path, name, menu, count);
}

void CDirectoryMenuBuilder::AddFile(const std::string& fullPath, const std::string& name, GUI::IMenu& menu,
                                    CScanCount& count)
{
    System::CPath file(name.c_str());
    if (!m_extensions.empty() && m_extensions.count(TakeText(file.GetExtension())) == 0)
        return;
    CEntry entry;
    entry.title = TakeText(file.GetFileNameWithoutExtension());
    if (entry.title.empty())
        return;
    if (m_confined && !m_places.rule.Contains(fullPath.c_str()))
        return;
    // Tested after the filters, so only files that would be listed count: 2048 fit, and the next
    // one sets the cut.
    if (static_cast<int>(m_entries.size()) >= kMaxEntries)
    {
        count.cut = true;
        return;
    }
    entry.path = NormalizedPath(fullPath.c_str());
    entry.rootIndex = MakeRelativeToRootPaths(m_rootPaths, entry.path);

    // The position the entry takes at the push_back below. It counts across all sub-menus, while
    // itemIndex counts within one menu.
    const int index = static_cast<int>(m_entries.size());
    auto* action = new DataModel::CAction(
        new Core::TArgCommandWrapper<Core::TArgCommand<CDirectoryMenuBuilder, int>>(
            Core::TArgCommand<CDirectoryMenuBuilder, int>(this, &CDirectoryMenuBuilder::OnEntryChosen),
            index),
        Core::kOwned);
    action->GetActionInfo().SetName(entry.title.c_str());
    entry.menu = &menu;
    entry.itemIndex = menu.AddItem(action, true, "");
    m_entries.push_back(std::move(entry));
}

void CDirectoryMenuBuilder::SetCheck(int index, bool checked)
{
    if (!IsValid(index))
        return;
    const CEntry& entry = m_entries[index];
    if (entry.menu != nullptr && entry.itemIndex >= 0)
        entry.menu->CheckItem(entry.itemIndex, checked);
}

// Makes an entry the choice. An index out of range clears the check mark and leaves the model
// objects as they are.
void CDirectoryMenuBuilder::Select(int index)
{
    if (IsValid(index))
    {
        const CEntry& entry = m_entries[index];
        // The root index goes before the path: should the path's change event arrive while
        // m_selected is still old, OnFilePathChanged looks the entry up with this index and must
        // find the new one.
        WriteAsChange(m_rootIndexParam, static_cast<double>(entry.rootIndex));
        WriteAsChange(m_filePath, entry.path.c_str());
        WriteAsChange(m_fileName, entry.title.c_str());
        // Our own write must not come back as a new choice.
        DataModel::Objects::CCaptureParam* selection = m_selection;
        // While this is null, OnSelectionChanged returns at once.
        m_selection = nullptr;
        WriteAsChange(selection, static_cast<double>(index));
        m_selection = selection;
    }
    else
    {
        index = -1;
    }
    // The same index still had its values written above; only the check marks need no move.
    if (index == m_selected)
        return;
    SetCheck(m_selected, false);
    SetCheck(index, true);
    m_selected = index;
}

// Prefers the entry with both path and root. With "a.txt" at 0 (root 0) and 3 (root 1), root 1
// gives 3, while root 2 or -1 gives 0. No match gives -1.
int CDirectoryMenuBuilder::FindEntry(const std::string& path, int rootIndex) const
{
    int first = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i].path != path)
            continue;
        if (rootIndex == -1 || m_entries[i].rootIndex == rootIndex)
            return static_cast<int>(i);
        if (first < 0)
            first = static_cast<int>(i);
    }
    return first;
}

void CDirectoryMenuBuilder::OnFilePathChanged()
{
    if (m_filePath == nullptr)
        return;
    const std::string path = NormalizedPath(m_filePath->GetValue());
    // Nothing to do when the chosen entry already has this path, as after Select's own write. A
    // path not listed clears the choice.
    if (!IsValid(m_selected) || m_entries[m_selected].path != path)
        Select(FindEntry(path, IndexOf(m_rootIndexParam)));
}

void CDirectoryMenuBuilder::OnSelectionChanged()
{
    const int index = IndexOf(m_selection);
    // An index outside the list is ignored and the present choice stays.
    if (m_selection == nullptr || !IsValid(index))
        return;
    Select(index);
    if (m_menu == nullptr)
        return;
    // Tells the menu's listeners as well, since this choice did not come through a menu item.
    if (auto* selected = dynamic_cast<Core::INotify*>(&m_menu->GetItemSelectedEvent()))
        selected->Notify();
}

} // namespace Velto::AppEngine
