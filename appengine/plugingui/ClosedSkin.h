#pragma once

// A loaded skin kept while its window is closed, so that opening the window again shows it at
// once instead of building it anew (most of an open's time is the skin's build, not the reading
// of its files).
//
// The files a skin may read while it loads lie under its own folder, the skin folders and the
// user's data folders (object files). Before
// each load they are stamped (every file's path, size, inode, and times of modification and of
// status change, the latter moved also by tools that restore a file's modification time); a kept
// skin is shown again only while a new stamp equals that one, so a skin changed on disk loads
// anew.
// Stamping is bounded: folders holding more than kMaxEntries files or nested deeper than
// kMaxDepth, or that cannot be read, give no stamp, and the skin is not kept.
//
// While closed the container sits in a view of its own outside every window (as the view
// helper's measuring view holds it before the first open) and the skin's timers are paused: a
// closed window costs no time. One GUI's kept skin is its own; nothing is shared between
// instances.
//
// Threads: the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

class NSView;

namespace Velto::AppEngine
{
class CGUISkinWidget;
}

namespace Velto::GUI
{
class IWidget;
}

namespace Velto::Audio::Plugin
{

// What the files under some folders were at one moment; invalid when they could not all be read
// within the bounds.
class CSkinFilesStamp
{
public:
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr int kMaxDepth = 16;

    static CSkinFilesStamp Take(const std::vector<std::string>& folders);

    bool IsValid() const { return m_valid; }
    // Two valid stamps of the same files as they were; an invalid stamp equals nothing.
    bool Matches(const CSkinFilesStamp& other) const
    {
        return m_valid && other.m_valid && m_entries == other.m_entries;
    }

    struct CEntry
    {
        std::string path;
        std::int64_t size = -1; // -1: the folder named was not there
        std::int64_t modified = 0; // nanoseconds
        std::int64_t statusChanged = 0; // nanoseconds
        std::uint64_t inode = 0;
        bool operator==(const CEntry&) const = default;
    };

private:
    std::vector<CEntry> m_entries;
    bool m_valid = false;
};

class CClosedSkin
{
public:
    CClosedSkin() = default;
    ~CClosedSkin();
    CClosedSkin(const CClosedSkin&) = delete;
    CClosedSkin& operator=(const CClosedSkin&) = delete;

    // Before a skin loads from `skinFile`: the files it may read (its own folder's and the
    // folders'), as they are now.
    void StampBeforeLoad(const std::string& skinFile, const std::vector<std::string>& folders);
    // Parks the container of a loaded skin outside the window and pauses the skin's timers; false
    // (nothing done) when the skin's files have no stamp.
    bool Park(GUI::IWidget& container, AppEngine::CGUISkinWidget& skin);
    bool IsParked() const { return m_parked; }
    // Whether the parked skin's files are still as stamped.
    bool IsCurrent() const;
    // The skin's timers run again; the caller places the container in the host's view.
    void Unpark(AppEngine::CGUISkinWidget& skin);

private:
    std::vector<std::string> m_folders;
    CSkinFilesStamp m_stamp;
    NSView* m_holder = nullptr; // retained
    bool m_parked = false;
};

} // namespace Velto::Audio::Plugin
