/*
 * Keeps a built skin while its window is closed and tells whether its files have changed since it
 * was loaded. StampBeforeLoad lists the files under the skin's own folder and the given folders;
 * IsCurrent walks the same folders again and compares the two lists. Park moves the container
 * under a holder view and stops the timers, and Unpark starts them again. The stamp must be taken
 * before the load, as Park refuses without a valid one.
 */
#include "appengine/plugingui/ClosedSkin.h"

#include "appengine/ui/GUISkinWidget.h"
#include "gui/mac/WidgetAdapter.h"
#include "platform/appkit/NSView.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Velto::Audio::Plugin
{

namespace
{

namespace fs = std::filesystem;

// False when the path cannot be read; a path that is not there is an entry of its own, so that a
// folder or file made later counts as a change.
bool AddEntry(const std::string& path, std::vector<CSkinFilesStamp::CEntry>& entries)
{
    struct stat info{};
    CSkinFilesStamp::CEntry entry;
    entry.path = path;
    if (::stat(path.c_str(), &info) != 0)
    {
        // ENOTDIR means that a parent in the path is a plain file, so the path is as absent as
        // with ENOENT. Its entry keeps the size of -1.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        entries.push_back(std::move(entry));
        return true;
    }
    entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::int64_t>(info.st_size);
    entry.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    entry.statusChanged = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    entries.push_back(std::move(entry));
    return true;
}

bool AddFolder(const std::string& folder, std::vector<CSkinFilesStamp::CEntry>& entries)
{
    if (!AddEntry(folder, entries))
        return false;
    std::error_code error;
    // A missing folder or a plain file has no contents to walk, and the entry added above is
    // enough.
    if (!fs::is_directory(folder, error))
        return !error || error == std::errc::no_such_file_or_directory;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        // Depth counts from 0 for what lies directly in the folder, so with kMaxDepth at 16 the
        // levels 0 to 15 pass. The entry count runs on over all folders of one stamp, as they
        // share the vector.
        if (it.depth() >= CSkinFilesStamp::kMaxDepth || entries.size() >= CSkinFilesStamp::kMaxEntries)
            return false;
        if (!AddEntry(it->path().string(), entries))
            return false;
    }
    return !error;
}

} // namespace

CSkinFilesStamp CSkinFilesStamp::Take(const std::vector<std::string>& folders)
{
    CSkinFilesStamp stamp;
    for (const std::string& folder : folders)
    {
        if (folder.empty())
            continue;
        if (!AddFolder(folder, stamp.m_entries))
        {
            // A partial list could hide a change in the part not read, so the stamp is returned
            // empty and invalid.
            stamp.m_entries.clear();
            return stamp;
        }
    }
    // A folder's listing comes in no promised order.
    std::sort(stamp.m_entries.begin(), stamp.m_entries.end(),
              [](const CEntry& a, const CEntry& b) { return a.path < b.path; });
    stamp.m_valid = true;
    return stamp;
}

CClosedSkin::~CClosedSkin()
{
    if (m_holder != nullptr)
        m_holder->release();
}

void CClosedSkin::StampBeforeLoad(const std::string& skinFile, const std::vector<std::string>& folders)
{
    m_folders = folders;
    // The list is kept as a member so that IsCurrent stamps the very same folders.
    m_folders.push_back(fs::path(skinFile).parent_path().string());
    m_stamp = CSkinFilesStamp::Take(m_folders);
}

bool CClosedSkin::Park(GUI::IWidget& container, AppEngine::CGUISkinWidget& skin)
{
    if (!m_stamp.IsValid())
        return false;
    // Made at the first parking and reused later; the reference from alloc is given back in the
    // destructor.
    if (m_holder == nullptr)
        m_holder = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 0, 0));
    GUI::CWidgetBase* holder = GUI::GetOrCreateWidget(m_holder);
    if (holder == nullptr)
        return false;
    container.SetParent(*holder);
    skin.GetTimerSerializer().SetEnabled(false);
    m_parked = true;
    return true;
}

bool CClosedSkin::IsCurrent() const
{
    return m_stamp.Matches(CSkinFilesStamp::Take(m_folders));
}

void CClosedSkin::Unpark(AppEngine::CGUISkinWidget& skin)
{
    skin.GetTimerSerializer().SetEnabled(true);
    m_parked = false;
}

} // namespace Velto::Audio::Plugin
