// The presets manager side of the plug-in core: scanning, numbering, banks, loading and saving.

#include "audio/plugin/PresetsManager.h"

#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "core/DirectoryWalker.h"
#include "core/File.h"
#include "core/Path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Velto::Audio::Plugin
{

namespace
{

// Adds a slash only where one is missing: "/a" and "/a/" with "b" both give "/a/b". A null or
// empty folder leaves the bare name.
std::string JoinPath(const char* folder, const char* name)
{
    std::string path = folder != nullptr ? folder : "";
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

// Compares what the lists show, not what the files contain: a preset overwritten in place leaves
// the snapshots equal. Equal counts are established first, so the loop may index both lists.
bool IsSameSnapshot(const CAudioPluginInternalsBase::CUserPresetsSnapshot& a,
                    const CAudioPluginInternalsBase::CUserPresetsSnapshot& b)
{
    if (a.presets.GetCount() != b.presets.GetCount() || a.bankStarts != b.bankStarts || !a.tree.IsSameTree(b.tree))
        return false;
    for (int i = 0; i < a.presets.GetCount(); ++i)
    {
        const CXMLPresetFile* x = a.presets.GetItem(i);
        const CXMLPresetFile* y = b.presets.GetItem(i);
        if (std::strcmp(x->GetPath(), y->GetPath()) != 0 || x->GetIndex() != y->GetIndex())
            return false;
    }
    return true;
}

} // namespace

// Appends the folder's presets to `found`, subfolders first, then its own files, and returns how
// many it added. `found` is shared by the whole recursion, so a preset's overall index is
// firstIndex plus its place in `found`. With 10 factory presets, folders A (2 presets) and B (1)
// and one file beside them, A gets 10 and 11, B gets 12 and the file 13; bankStarts becomes 10,
// 12, 13.
int CAudioPluginInternalsBase::ScanPresetsFolder(const char* folder, Containers::Folder<int>& node, int firstIndex,
                                                 std::vector<int>* bankStarts, int depth,
                                                 std::vector<std::pair<unsigned long, unsigned long>>& visited,
                                                 std::vector<std::unique_ptr<CXMLPresetFile>>& found)
{
    if (folder == nullptr || *folder == '\0' || depth > kMaxPresetFolderDepth)
        return 0;
    // A folder met twice (through a bind mount or a link higher up) would loop.
    struct stat status
    {
    };
    // A folder that does not exist counts as empty, not as an error.
    if (::stat(folder, &status) != 0)
        return 0;
    const std::pair<unsigned long, unsigned long> id(static_cast<unsigned long>(status.st_dev),
                                                     static_cast<unsigned long>(status.st_ino));
    // Entries are not removed when the recursion returns, so a folder contributes once per scan,
    // even when two separate paths lead to it.
    if (std::find(visited.begin(), visited.end(), id) != visited.end())
        return 0;
    visited.push_back(id);

    // The folder's entries sorted by name, as the skins are: the file system's own order (a hash
    // order on most Linux systems) would shuffle the menu, the stepping through the presets and
    // the program numbers that MIDI program changes choose them by.
    std::vector<std::string> folders;
    std::vector<std::string> files;
    System::CDirectoryWalker walker(folder);
    // Links to folders are not folders here, so they are never followed.
    for (walker.GoToFirst(); !walker.IsEnd(); walker.GoToNext())
    {
        const char* name = walker.GetValue();
        if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (walker.IsFolder())
            folders.emplace_back(name);
        else if (CXMLPresetFile::IsPresetFileName(name))
            files.emplace_back(name);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());

    int added = 0;
    for (const std::string& name : folders)
    {
        Containers::Folder<int>& sub = node.AddSubFolder(name.c_str());
        // Taken before the recursive call, which makes `found` grow.
        const int start = firstIndex + static_cast<int>(found.size());
        // Passing null for bankStarts keeps deeper folders from opening banks: their presets
        // belong to the bank of the top-level folder above them.
        const int count =
            ScanPresetsFolder(JoinPath(folder, name.c_str()).c_str(), sub, firstIndex, nullptr, depth + 1, visited, found);
        // Pushed even when the folder added nothing, so an empty folder still uses up a bank
        // number; its start then equals that of the next bank.
        if (bankStarts != nullptr)
            bankStarts->push_back(start);
        added += count;
    }
    bool first = true;
    for (const std::string& name : files)
    {
        const int position = static_cast<int>(found.size());
        // The files lying directly in the scanned folder form one last bank, opened by the first
        // of them.
        if (bankStarts != nullptr && first)
            bankStarts->push_back(firstIndex + position);
        first = false;
        auto preset = std::make_unique<CXMLPresetFile>();
        preset->SetOwner(this);
        preset->SetFile(firstIndex + position, JoinPath(folder, name.c_str()).c_str());
        // The tree stores the position in the user list, without the factory count that the
        // preset's own index includes.
        node.AddItem(position);
        found.push_back(std::move(preset));
        ++added;
    }
    return added;
}

// Also the overall index of the first user preset. Takes no lock itself, so it can be called with
// m_presetsLock held.
int CAudioPluginInternalsBase::GetFactoryCount()
{
    return m_factoryPresets != nullptr ? m_factoryPresets->GetCount() : 0;
}

IPresets& CAudioPluginInternalsBase::GetPresets()
{
    return *m_factoryPresets;
}

// The reference stays valid after the lock is released, because PublishUserPresets moves a
// replaced snapshot to m_oldUserPresets instead of dropping it. It may then show an older list.
IPresets& CAudioPluginInternalsBase::GetUserPresets()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_userPresets->presets;
}

const IPresetsFolder& CAudioPluginInternalsBase::GetUserPresetsTree()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_userPresets->tree;
}

std::shared_ptr<const CAudioPluginInternalsBase::CUserPresetsSnapshot> CAudioPluginInternalsBase::GetUserPresetsSnapshot()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_userPresets;
}

// Scans the disk into a fresh snapshot without the lock, then publishes it under the lock. The
// order of the last three calls matters: the default preset and the current index are both looked
// up in the snapshot that was just published.
void CAudioPluginInternalsBase::RefreshUserPresets()
{
    auto snapshot = std::make_shared<CUserPresetsSnapshot>();
    std::vector<std::pair<unsigned long, unsigned long>> visited;
    std::vector<std::unique_ptr<CXMLPresetFile>> found;
    ScanPresetsFolder(m_staticSettings.GetDataPath().GetUserPresetsFolder(), snapshot->tree, GetFactoryCount(),
                      &snapshot->bankStarts, 0, visited, found);
    snapshot->presets.Reset(static_cast<int>(found.size()));
    // Ownership passes from the unique_ptr to the snapshot's list.
    for (std::size_t i = 0; i < found.size(); ++i)
        snapshot->presets.SetItem(static_cast<int>(i), found[i].release());

    Core::CAutoLock presets(m_presetsLock);
    PublishUserPresets(std::move(snapshot));
    ChooseDefaultPreset();
    FollowCurrentPresetFile();
}

// The caller holds m_presetsLock. When the scan found nothing new, the published snapshot stays
// and the new one is discarded, so repeated refreshes do not pile up old lists.
void CAudioPluginInternalsBase::PublishUserPresets(std::shared_ptr<CUserPresetsSnapshot> snapshot)
{
    if (m_userPresets != nullptr && IsSameSnapshot(*m_userPresets, *snapshot))
        return;
    // Lists handed out before stay alive: a menu may still be walking them.
    if (m_userPresets != nullptr)
        m_oldUserPresets.push_back(std::move(m_userPresets));
    m_userPresets = std::move(snapshot);
}

// The caller holds m_presetsLock. Only items at the top of each tree are considered, not those in
// subfolders, and a user preset with the default name wins over a factory one. The result is null
// when neither tree has one; it points into m_userPresets or the factory list, so it must be
// chosen again after each publish.
void CAudioPluginInternalsBase::ChooseDefaultPreset()
{
    m_defaultPreset = nullptr;
    const Containers::IConstValueVector<int>& userItems = m_userPresets->tree.GetItems();
    for (int i = 0; i < userItems.GetCount() && m_defaultPreset == nullptr; ++i)
    {
        IPreset& preset = m_userPresets->presets.GetAt(userItems.GetValue(i));
        if (std::strcmp(preset.GetName(), kDefaultPresetName) == 0)
            m_defaultPreset = &preset;
    }
    const Containers::IConstValueVector<int>& factoryItems = m_factoryPresetsTree.GetItems();
    for (int i = 0; i < factoryItems.GetCount() && m_defaultPreset == nullptr; ++i)
    {
        IPreset& preset = m_factoryPresets->GetAt(factoryItems.GetValue(i));
        if (std::strcmp(preset.GetName(), kDefaultPresetName) == 0)
            m_defaultPreset = &preset;
    }
}

IPreset* CAudioPluginInternalsBase::GetDefaultPreset()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_defaultPreset;
}

int CAudioPluginInternalsBase::GetCurrentPresetIndex()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_currentPresetIndex;
}

char* CAudioPluginInternalsBase::GetCurrentPresetName()
{
    Core::CAutoLock presets(m_presetsLock);
    // Duplicated under the lock, since SetCurrentPreset or SavePreset may replace the string once
    // it is released.
    return m_currentPresetName.Duplicate();
}

char* CAudioPluginInternalsBase::GetCurrentPresetFilePath()
{
    Core::CAutoLock presets(m_presetsLock);
    return m_currentPresetFilePath.Duplicate();
}

// Selects without loading: index, bank and name change, the parameters do not. A negative index is
// ignored; one past both lists is stored but leaves the name as it was.
void CAudioPluginInternalsBase::SetCurrentPreset(int index)
{
    if (index < 0)
        return;
    {
        Core::CAutoLock presets(m_presetsLock);
        SetCurrentIndexAndBank(index);
        const int factoryCount = GetFactoryCount();
        if (index < factoryCount)
            m_currentPresetName = m_factoryPresets->GetAt(index).GetName();
        else if (index - factoryCount < m_userPresets->presets.GetCount())
            m_currentPresetName = m_userPresets->presets.GetAt(index - factoryCount).GetName();
    }
    // Sent after the lock is released, so that listeners do not run while it is held.
    m_presetsChangedEvent.Notify();
}

// The caller holds m_presetsLock. Bank 0 is the factory list; a user preset's bank is the number
// of starts not above its index. With starts 10, 12, 13, index 12 passes two of them and lies in
// bank 2. Where an empty folder shares its start with the next bank, the count ends on the later
// one, which holds the preset.
void CAudioPluginInternalsBase::SetCurrentIndexAndBank(int index)
{
    m_currentPresetIndex = index;
    if (index < GetFactoryCount())
    {
        m_midiState.SetCurrentBank(0);
        return;
    }
    int bank = 0;
    for (int start : m_userPresets->bankStarts)
    {
        if (start > index)
            break;
        ++bank;
    }
    m_midiState.SetCurrentBank(bank);
}

// Previous and next step from the preset shown. A state read from a file of the lists takes that
// file's place in them, which a save under a new name has just made and a rescan may have moved
// (a preset added before it), so that stepping does not start from another preset. The name stays
// the one the file gave.
void CAudioPluginInternalsBase::FollowCurrentPresetFile()
{
    // The caller holds m_presetsLock. Without a path, or when no listed file matches, index and
    // bank stay as they are.
    const char* path = m_currentPresetFilePath.GetString();
    if (path == nullptr || *path == '\0')
        return;
    struct stat current
    {
    };
    // If the current file cannot be examined, for example because it was deleted, only an equal
    // path text can match.
    const bool known = ::stat(path, &current) == 0;
    const auto isCurrent = [&](const CXMLPresetFile* file)
    {
        if (file == nullptr)
            return false;
        if (std::strcmp(file->GetPath(), path) == 0)
            return true;
        // The same file reached another way (a folder link, a doubled slash).
        struct stat other
        {
        };
        return known && ::stat(file->GetPath(), &other) == 0 && other.st_dev == current.st_dev &&
               other.st_ino == current.st_ino;
    };
    const int factoryCount = GetFactoryCount();
    // Factory presets need not be files: the cast gives null for any other kind, which isCurrent
    // rejects.
    for (int i = 0; i < factoryCount; ++i)
        if (isCurrent(dynamic_cast<const CXMLPresetFile*>(&m_factoryPresets->GetAt(i))))
        {
            SetCurrentIndexAndBank(i);
            return;
        }
    const auto& user = m_userPresets->presets;
    for (int i = 0; i < user.GetCount(); ++i)
        if (isCurrent(user.GetItem(i)))
        {
            SetCurrentIndexAndBank(factoryCount + i);
            return;
        }
}

// Brings the index into range before loading, which is how stepping wraps around: with 14 presets,
// 14 becomes 0 and -1 becomes 13. With no presets the index becomes 0 and nothing is loaded.
void CAudioPluginInternalsBase::LoadCurrentPreset()
{
    IPreset* preset = nullptr;
    std::shared_ptr<CUserPresetsSnapshot> keep;
    {
        Core::CAutoLock presets(m_presetsLock);
        keep = m_userPresets;
        const int factoryCount = GetFactoryCount();
        const int userCount = keep->presets.GetCount();
        const int total = factoryCount + userCount;
        if (m_currentPresetIndex >= total)
            m_currentPresetIndex = 0;
        if (m_currentPresetIndex < 0)
            m_currentPresetIndex = total > 0 ? total - 1 : 0;
        if (m_currentPresetIndex < factoryCount)
            preset = &m_factoryPresets->GetAt(m_currentPresetIndex);
        else if (m_currentPresetIndex - factoryCount < userCount)
            preset = &keep->presets.GetAt(m_currentPresetIndex - factoryCount);
    }
    // Loaded outside presetsLock: the snapshot keeps the preset alive meanwhile.
    if (preset != nullptr)
        preset->Load();
}

// May leave the index at -1 for a moment; LoadCurrentPreset, which takes the lock itself, wraps it
// to the last preset.
void CAudioPluginInternalsBase::PreviousPreset()
{
    {
        Core::CAutoLock presets(m_presetsLock);
        --m_currentPresetIndex;
    }
    LoadCurrentPreset();
}

void CAudioPluginInternalsBase::NextPreset()
{
    {
        Core::CAutoLock presets(m_presetsLock);
        ++m_currentPresetIndex;
    }
    LoadCurrentPreset();
}

bool CAudioPluginInternalsBase::WritePresetFile(const char* path)
{
    // Without serializeState the file is an empty "Preset" document.
    if (!m_options.serializeState)
        return CXMLPresetFile::WriteFile(path, nullptr);
    const Serialization::ISerialize& state = *this;
    return CXMLPresetFile::WriteFile(path, &state);
}

// Saves the state under the name taken from the file and makes that file the current preset; on
// failure the old name and path return. An empty path is refused before anything changes.
bool CAudioPluginInternalsBase::SavePreset(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    bool saved = false;
    {
        // The file carries the new name; the core takes it (and the path) only once the file is
        // written. presetsLock keeps the interim name from being seen.
        Core::CAutoLock presets(m_presetsLock);
        const Core::CCharString oldName = m_currentPresetName;
        const Core::CCharString oldPath = m_currentPresetFilePath;
        System::CPath file(path);
        m_currentPresetName.Adopt(file.GetFileNameWithoutExtension());
        m_currentPresetFilePath = path;
        saved = WritePresetFile(path);
        if (!saved)
        {
            m_currentPresetName = oldName;
            m_currentPresetFilePath = oldPath;
        }
    }
    // Runs after the lock is released and also after a failed save. For a new file inside the user
    // folder, the rescan lists it and moves the current index to it.
    RefreshUserPresets();
    m_presetsChangedEvent.Notify();
    return saved;
}

// The path is taken over only after a successful read. A file outside the lists loads too, but the
// current index then stays where it was.
bool CAudioPluginInternalsBase::LoadPreset(const char* path)
{
    if (!CXMLPresetFile::ReadFile(path, *this))
        return false;
    {
        Core::CAutoLock presets(m_presetsLock);
        m_currentPresetFilePath = path;
        FollowCurrentPresetFile();
    }
    m_presetsChangedEvent.Notify();
    return true;
}

// Writes to the top of the user folder, where ChooseDefaultPreset looks. As with any save, the
// file also becomes the current preset.
bool CAudioPluginInternalsBase::SaveDefaultPreset()
{
    const char* folder = m_staticSettings.GetDataPath().GetUserPresetsFolder();
    if (folder == nullptr || *folder == '\0')
        return false;
    return SavePreset(JoinPath(folder, kDefaultPresetFileName).c_str());
}

// After the rescan the default falls back to a factory preset of that name, or to null. The
// current parameter values are not touched.
void CAudioPluginInternalsBase::DeleteDefaultPreset()
{
    const char* folder = m_staticSettings.GetDataPath().GetUserPresetsFolder();
    if (folder != nullptr && *folder != '\0')
        System::DeleteFile(JoinPath(folder, kDefaultPresetFileName).c_str());
    RefreshUserPresets();
}

// Loads the default preset if there is one, otherwise resets the inputs. The snapshot is held
// meanwhile because the preset may belong to it, and loading happens outside the lock.
bool CAudioPluginInternalsBase::ResetToDefaultSettings()
{
    IPreset* preset = nullptr;
    std::shared_ptr<CUserPresetsSnapshot> keep;
    {
        Core::CAutoLock presets(m_presetsLock);
        keep = m_userPresets;
        preset = m_defaultPreset;
    }
    if (preset != nullptr)
        preset->Load();
    else
        ResetInputsToDefaults();
    return true;
}

// Turns a bank and a program within it into an overall index, then selects and loads that preset.
// With 10 factory presets, starts 10, 12, 13 and 14 presets in all, bank 2 program 0 gives 12,
// while bank 2 program 1 does nothing, as that bank holds one preset.
void CAudioPluginInternalsBase::LoadProgram(int bank, int program)
{
    if (bank < 0 || program < 0)
        return;
    // User banks follow the folders on disk, so they are rescanned first; bank 0, the factory
    // list, does not depend on them.
    if (bank != 0)
        RefreshUserPresets();
    int index = -1;
    {
        Core::CAutoLock presets(m_presetsLock);
        const int factoryCount = GetFactoryCount();
        int start = 0;
        int end = 0;
        if (bank == 0)
        {
            end = factoryCount;
        }
        else
        {
            const std::vector<int>& starts = m_userPresets->bankStarts;
            const std::size_t b = static_cast<std::size_t>(bank);
            // A bank past the last one leaves start and end at 0, so no program fits and the index
            // stays -1.
            if (starts.size() >= b)
            {
                start = starts[b - 1];
                end = b < starts.size() ? starts[b] : factoryCount + m_userPresets->presets.GetCount();
            }
        }
        if (program < end - start)
            index = start + program;
    }
    if (index < 0)
        return;
    // Selecting comes first, as LoadCurrentPreset loads whatever the current index names. It also
    // makes this bank current for later program changes without a bank select.
    SetCurrentPreset(index);
    LoadCurrentPreset();
}

} // namespace Velto::Audio::Plugin
