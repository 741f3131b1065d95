/*
 * Creates, copies, resolves and deletes files and folders through POSIX calls. CopyFolder checks
 * its two paths and then hands over to CopyFolderEntries, which recurses through subfolders and
 * passes files to CopyFile. DeleteTree hands over to DeleteTreeAt, which works relative to open
 * folder descriptors and does not descend into symbolic links. Most functions answer false on
 * failure, but DeleteTree reports nothing.
 */
#include "core/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Path.h"

namespace Velto::System
{

namespace
{

// Access for the owner only; copied folders get this mode too, not that of their source.
constexpr mode_t kFolderMode = 0700;
// Bounds the walks over trees: deeper than any real folder tree, far below the stack.
constexpr int kMaxDepth = 1024;

bool IsEmpty(const char* path)
{
    return path == nullptr || path[0] == '\0';
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the loop moves on by what was accepted. An
        // interrupted call is repeated with the same range.
        const ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CopyBytes(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        if (got == 0)
        {
            return true;
        }
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got)))
        {
            return false;
        }
    }
}

// Names of a folder's entries without "." and "..".
bool ListEntries(DIR* folder, std::vector<std::string>& names)
{
    while (dirent* entry = readdir(folder))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            names.emplace_back(entry->d_name);
        }
    }
    return true;
}

bool CopyLink(const std::string& source, const std::string& destination)
{
    std::vector<char> target(PATH_MAX + 1);
    // readlink adds no terminator, so one byte is held back for it. The target is copied as
    // written: a relative one is then resolved from the link's new place.
    const ssize_t length = readlink(source.c_str(), target.data(), target.size() - 1);
    if (length < 0)
    {
        return false;
    }
    target[static_cast<std::size_t>(length)] = '\0';
    return symlink(target.data(), destination.c_str()) == 0;
}

bool CopyFolderEntries(const std::string& source, const std::string& destination, int depth)
{
    if (depth > kMaxDepth || !IsFolder(source.c_str()))
    {
        return false;
    }
    CreateFolder(destination.c_str());
    // This check decides, not the result of CreateFolder, so a destination folder that already
    // exists is merged into.
    if (!IsFolder(destination.c_str()))
    {
        return false;
    }
    DIR* folder = opendir(source.c_str());
    if (folder == nullptr)
    {
        return false;
    }
    // All names are read and the folder closed before recursing, so a deep tree does not hold one
    // open folder per level.
    std::vector<std::string> names;
    ListEntries(folder, names);
    closedir(folder);

    bool ok = true;
    for (const std::string& name : names)
    {
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        struct stat info
        {
        };
        // lstat describes the link itself. A link to a folder is recreated as a link, which keeps
        // the recursion out of link cycles; other links go to CopyFile, which copies the content
        // they point to.
        if (lstat(from.c_str(), &info) != 0)
        {
            ok = false;
        }
        else if (S_ISDIR(info.st_mode))
        {
            // The call stands before "&& ok" so that it runs even after an earlier failure: one
            // bad entry makes the result false but does not stop the rest.
            ok = CopyFolderEntries(from, to, depth + 1) && ok;
        }
        else if (S_ISLNK(info.st_mode) && IsFolder(from.c_str()))
        {
            ok = CopyLink(from, to) && ok;
        }
        else
        {
            ok = CopyFile(from.c_str(), to.c_str()) && ok;
        }
    }
    return ok;
}

void DeleteTreeAt(int parent, const char* name, int depth)
{
    if (depth > kMaxDepth)
    {
        return;
    }
    // O_NOFOLLOW makes the open fail if the name has become a link since it was examined, so the
    // deletion stays inside the tree.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    // On success the stream owns fd and closedir closes it; only on failure must it be closed
    // here. It stays open during the loop because the nested calls use it as their parent.
    DIR* folder = fdopendir(fd);
    if (folder == nullptr)
    {
        close(fd);
        return;
    }
    // Names are collected first so that removing entries does not disturb the reading of the
    // folder.
    std::vector<std::string> names;
    ListEntries(folder, names);
    for (const std::string& entry : names)
    {
        struct stat info
        {
        };
        if (fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            continue;
        }
        if (S_ISDIR(info.st_mode))
        {
            DeleteTreeAt(fd, entry.c_str(), depth + 1);
        }
        else
        {
            unlinkat(fd, entry.c_str(), 0);
        }
    }
    closedir(folder);
    // Succeeds only when the folder is empty, so anything that could not be deleted keeps its
    // parent folders in place as well.
    unlinkat(parent, name, AT_REMOVEDIR);
}

bool CreateFolderTreeFrom(const char* path)
{
    if (IsFolder(path))
    {
        return true;
    }
    if (FileExists(path))
    {
        return false;
    }
    CPath folder(path);
    folder.Normalize();
    // The loop below makes a folder at each slash, so the last name needs one behind it to be
    // made.
    folder.AddTrailingSlash();
    const std::string text = folder.GetString();
    if (text.empty() || text == "./" || text == "../" || text == "/")
    {
        return false;
    }
    // Every folder on the way, from the first, is made when missing, so that a "." or ".." steps
    // through folders that exist by then (as mkdir -p does). Walking up through the parents instead
    // skips the folder before a "." or ".." and cannot make what lies behind it.
    for (std::size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
    {
        const std::string prefix = text.substr(0, slash);
        if (!IsFolder(prefix.c_str()) && !CreateFolder(prefix.c_str()))
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool FileExists(const char* path)
{
    struct stat info
    {
    };
    // stat follows links, so a link whose target is missing counts as absent. Folders count as
    // existing.
    return !IsEmpty(path) && stat(path, &info) == 0;
}

bool IsFolder(const char* path)
{
    struct stat info
    {
    };
    return !IsEmpty(path) && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(const char* path)
{
    if (IsEmpty(path))
    {
        return false;
    }
    if (mkdir(path, kFolderMode) == 0)
    {
        return true;
    }
    // An existing folder is a success, also when another process made it just before; an existing
    // file is not.
    return errno == EEXIST && IsFolder(path);
}

bool CreateFolderTree(const char* path)
{
    return !IsEmpty(path) && CreateFolderTreeFrom(path);
}

// Follows the links at the end of path one by one until a name is not a link. On success target
// holds that name; error, when given, is written only on failure.
bool ResolveWriteTarget(const char* path, std::string& target, int* error)
{
    const auto fail = [error](int why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (IsEmpty(path))
        return fail(ENOENT);
    // As many links as the system itself follows before it calls the chain a loop.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop)
    {
        struct stat status{};
        if (lstat(current.c_str(), &status) != 0)
        {
            // Saved first, because the string assignment may change errno.
            const int why = errno;
            target = current;
            // A missing path is accepted only on the first hop, where it names a file still to be
            // made. A link leading to nothing fails with ENOENT, and target then holds the missing
            // name.
            return why == ENOENT && hop == 0 ? true : fail(why);
        }
        if (!S_ISLNK(status.st_mode))
        {
            target = current;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), link.data(), link.size());
        // A result that fills the buffer may have been cut off, so it is refused instead of
        // followed.
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return fail(length < 0 ? errno : ENAMETOOLONG);
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        // A relative link counts from the folder that holds it: "/a/b" pointing to "c" becomes
        // "/a/c". An absolute one replaces the path.
        current = link[0] == '/' || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
    return fail(ELOOP);
}

bool CopyFile(const char* source, const char* destination)
{
    if (IsEmpty(source) || IsEmpty(destination))
    {
        return false;
    }
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        return false;
    }
    struct stat from
    {
    };
    if (fstat(in, &from) != 0 || S_ISDIR(from.st_mode))
    {
        close(in);
        return false;
    }
    // Opened without O_TRUNC, since source and destination may be the same file and its content
    // would be lost before the check below.
    const int out = open(destination, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0)
    {
        close(in);
        return false;
    }
    struct stat to
    {
    };
    // Device and inode together identify a file, so this also catches hard links and different
    // spellings of one path.
    bool ok = fstat(out, &to) == 0 && !(to.st_dev == from.st_dev && to.st_ino == from.st_ino);
    if (ok && S_ISREG(to.st_mode))
    {
        ok = ftruncate(out, 0) == 0;
    }
    ok = ok && CopyBytes(in, out);
    // close can report a write error that was delayed until then, so its result counts; it comes
    // first in the condition to run in every case.
    ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

bool CopyFolder(const char* source, const char* destination)
{
    if (!IsFolder(source) || IsEmpty(destination))
    {
        return false;
    }
    const bool existed = FileExists(destination);
    // realpath needs an existing path, so the destination is made before the comparison.
    CreateFolder(destination);
    // A destination inside the source would be copied into itself without end.
    char* from = realpath(source, nullptr);
    char* to = realpath(destination, nullptr);
    // Starts as true so that a path which cannot be resolved is refused.
    bool inside = true;
    if (from != nullptr && to != nullptr)
    {
        // The closing slashes make whole names compare: "/a/b/" is no prefix of "/a/bc/", but
        // equal folders do match. The root already ends in one.
        const std::string sourceFolder = std::string(from) + (std::strcmp(from, "/") == 0 ? "" : "/");
        const std::string destinationFolder = std::string(to) + "/";
        inside = destinationFolder.compare(0, sourceFolder.size(), sourceFolder) == 0;
    }
    std::free(from);
    std::free(to);
    if (inside)
    {
        // Removes only a folder that this call made.
        if (!existed)
        {
            rmdir(destination);
        }
        return false;
    }
    return CopyFolderEntries(source, destination, 0);
}

bool DeleteFile(const char* path)
{
    return !IsEmpty(path) && unlink(path) == 0;
}

bool DeleteEmptyFolder(const char* path)
{
    return !IsEmpty(path) && rmdir(path) == 0;
}

void DeleteTree(const char* path)
{
    struct stat info
    {
    };
    // lstat keeps a link to a folder from being taken for the folder; such a path is left
    // untouched.
    if (IsEmpty(path) || lstat(path, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return;
    }
    DeleteTreeAt(AT_FDCWD, path, 0);
}

} // namespace Velto::System
