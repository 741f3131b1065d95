/*
 * Decides whether a file or folder a skin names lies inside the allowed folders, and opens or
 * reads files under that rule. Paths are resolved with realpath and compared as text with the
 * folders, which the constructor resolves once and keeps with a final slash. Contains judges by
 * the name alone; Open judges again by the descriptor it got, and Read builds on Open. A
 * default-constructed rule skips the checks of place but still opens through OpenRegularFile.
 */
#include "appengine/parser/SkinFileRule.h"

#include <algorithm>
#include <cstdlib>

namespace Velto::AppEngine
{

namespace
{

// An empty result covers every failure, from a missing file to a folder that may not be searched;
// callers take it as unresolvable.
std::string RealPath(const char* path)
{
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The path with its links and ".." resolved: the whole path when it exists, else its folder with
// the last name appended, else the path as it was given.
std::string ResolvePath(const std::string& path)
{
    std::string resolved = RealPath(path.c_str());
    if (!resolved.empty())
        return resolved;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return path;
    // For "/name" the part before the slash is empty, so the root itself is named.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    resolved = RealPath(folder.c_str());
    if (resolved.empty())
        return path;
    if (resolved.back() != '/')
        resolved += '/';
    return resolved + path.substr(slash + 1);
}

// The deepest existing folder of an absolute path resolved, with the names below it appended.
std::string ResolveDeepest(const std::string& path)
{
    // With only /a existing, "/a/b/c" fails twice: rest grows to "c", then to "b/c", and the
    // answer is the resolved /a followed by "/b/c".
    std::string existing = path;
    std::string rest;
    for (;;)
    {
        std::string resolved = RealPath(existing.c_str());
        if (!resolved.empty())
            return rest.empty() ? resolved : (resolved.back() == '/' ? resolved : resolved + '/') + rest;
        const std::size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/")
            return {};
        const std::string name = existing.substr(slash + 1);
        // Below a missing folder ".." cannot be resolved against the disk.
        if (name == "." || name == "..")
            return {};
        // A doubled or final slash gives an empty name, which is dropped.
        if (!name.empty())
            rest = rest.empty() ? name : name + '/' + rest;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
}

} // namespace

CSkinFileRule::CSkinFileRule(const std::string& ownFolder, const std::vector<std::string>& skinFolders)
    : m_confined(true)
{
    if (std::string resolved = ResolveFolder(ownFolder); !resolved.empty())
        m_folders.push_back(std::move(resolved));
    for (const std::string& folder : skinFolders)
        if (std::string resolved = ResolveFolder(folder); !resolved.empty())
            m_folders.push_back(std::move(resolved));
}

std::string CSkinFileRule::ResolveFolder(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::string resolved = RealPath(folder.c_str());
    if (resolved.empty())
        return {};
    if (resolved.back() != '/')
        resolved += '/';
    return resolved;
}

bool CSkinFileRule::ContainsResolved(const std::string& resolved) const
{
    return std::any_of(m_folders.begin(), m_folders.end(), [&resolved](const std::string& folder) {
        // The final slash of the folder keeps "/skins/ab/x" from matching "/skins/a/", and the
        // size test leaves out the folder itself.
        return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0;
    });
}

bool CSkinFileRule::Contains(const char* path) const
{
    if (path == nullptr || *path == '\0')
        return false;
    return !m_confined || ContainsResolved(ResolvePath(path));
}

bool CSkinFileRule::ContainsFolder(const char* folder) const
{
    if (!m_confined)
        return true;
    // An unconfined rule has accepted even a null folder by now; a confined one needs an absolute
    // path, because ResolveDeepest climbs towards "/".
    if (folder == nullptr || *folder != '/')
        return false;
    std::string resolved = ResolveDeepest(folder);
    if (resolved.empty())
        return false;
    // With the slash added, an allowed folder matches itself as well as what lies below it.
    if (resolved.back() != '/')
        resolved += '/';
    return std::any_of(m_folders.begin(), m_folders.end(),
                       [&resolved](const std::string& allowed)
                       { return resolved.compare(0, allowed.size(), allowed) == 0; });
}

int CSkinFileRule::Open(const char* path, EVerdict& verdict, struct stat* info) const
{
    System::ERegularFileError error = System::ERegularFileError::kNone;
    struct stat opened
    {
    };
    // Outside first: a FIFO outside the folders is refused for its place, as any other file there.
    if (m_confined && !Contains(path))
    {
        verdict = EVerdict::kOutside;
        return -1;
    }
    const int fd = System::OpenRegularFile(path, &error, &opened);
    if (fd < 0)
    {
        verdict = error == System::ERegularFileError::kMissing      ? EVerdict::kMissing
                  : error == System::ERegularFileError::kNotRegular ? EVerdict::kNotRegular
                                                                    : EVerdict::kUnreadable;
        return -1;
    }
    if (m_confined)
    {
        // What was opened must be the file the resolved name inside the folders leads to now.
        const std::string resolved = RealPath(path);
        struct stat named
        {
        };
        // Device and inode are compared together, since inode numbers are unique only within one
        // file system.
        const bool same = !resolved.empty() && ContainsResolved(resolved) && ::stat(resolved.c_str(), &named) == 0 &&
                          named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (!same)
        {
            ::close(fd);
            verdict = EVerdict::kOutside;
            return -1;
        }
    }
    // Filled only on success; on a refusal the caller's structure is left as it was.
    if (info != nullptr)
        *info = opened;
    verdict = EVerdict::kAllowed;
    return fd;
}

CSkinFileRule::EVerdict CSkinFileRule::Read(const char* path, std::int64_t maxBytes, std::string& content) const
{
    content.clear();
    EVerdict verdict = EVerdict::kAllowed;
    const int fd = Open(path, verdict);
    if (fd < 0)
        return verdict;
    const System::ERegularFileError error = System::ReadOpenedFile(fd, maxBytes, content);
    ::close(fd);
    // Too large is told apart so that the caller can name the limit; any other read error counts
    // as unreadable.
    if (error == System::ERegularFileError::kTooLarge)
        return EVerdict::kTooLarge;
    return error == System::ERegularFileError::kNone ? EVerdict::kAllowed : EVerdict::kUnreadable;
}

} // namespace Velto::AppEngine
