#include "host/OutputFile.h"

#include "core/File.h"
#include "host/InterruptCleanup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Velto::OfflineHost
{

namespace
{

// Writes all of it, going on after interruptions and short writes; false with errno set.
bool WriteAll(int descriptor, const unsigned char* bytes, std::size_t count, off_t at = -1)
{
    while (count > 0)
    {
        const ssize_t written = at >= 0 ? pwrite(descriptor, bytes, count, at) : write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        if (at >= 0)
            at += written;
    }
    return true;
}

// Whether `entry` is the name of a temporary file that a writer of `name` makes.
bool IsTemporaryName(const std::string& entry, const std::string& name)
{
    const std::string prefix = name + COutputFile::kTemporaryTag;
    constexpr std::size_t kRandom = 6;
    if (entry.size() != prefix.size() + kRandom || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameInode(int descriptor, const std::string& path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return fstat(descriptor, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The file a write to `path` reaches: `path`, or where its symbolic links lead. False with why
// not for a link that leads nowhere (cp does not write through one either) or in a loop.
bool ResolveOutput(const std::string& path, std::string& target, std::string& why)
{
    int error = 0;
    if (System::ResolveWriteTarget(path.c_str(), target, &error))
        return true;
    why = error == ENOENT  ? "it is a symbolic link to " + target + ", which does not exist"
          : error == ELOOP ? std::string("its symbolic links lead round in a loop")
                           : std::string(std::strerror(error));
    return false;
}

// Removes the temporary files that writers of `name` left in `folder` when they were killed: only
// regular files of this user whose lock no writer holds.
void RemoveLeftovers(const std::string& folder, const std::string& name, std::vector<std::string>& removed)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory))
    {
        if (!IsTemporaryName(entry->d_name, name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat status
        {
        };
        // Whoever holds the lock is writing it; the lock goes with the process that held it.
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            flock(descriptor, LOCK_EX | LOCK_NB) == 0 && SameInode(descriptor, path) && unlink(path.c_str()) == 0)
            removed.push_back(path);
        close(descriptor);
    }
    closedir(directory);
}

// Six letters or digits, as mkstemp picks them.
std::string RandomLetters()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
    {
        const auto seed = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(getpid()) << 20));
        for (std::size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string text;
    for (const unsigned char byte : bytes)
        text += kLetters[byte % (sizeof(kLetters) - 1)];
    return text;
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// A mode's permission bits as ls shows them: "rw-r--r--".
std::string PermissionText(mode_t mode)
{
    std::string text = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        if ((mode & (0400u >> bit)) == 0)
            text[static_cast<std::size_t>(bit)] = '-';
    return text;
}

std::string UserName(uid_t user)
{
    const passwd* entry = getpwuid(user);
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "user " + std::to_string(user);
}

std::string GroupName(gid_t group)
{
    const struct group* entry = getgrgid(group);
    return entry != nullptr && entry->gr_name != nullptr ? entry->gr_name : "group " + std::to_string(group);
}

// Why `error` keeps the output from being replaced, with what is really in the way: the file
// itself (`file`: its status, when the file is what refused) or the folder the new file (`what`)
// is made in, beside it, to be renamed over it.
std::string WhatIsInTheWay(int error, const std::string& target, const struct stat* file, const std::string& what)
{
    const std::string said = ErrorText(error);
    const std::string folder = FolderOf(target);
    if (error == EROFS)
        return said + " (the file system that holds " + folder + " is mounted read-only)";
    if (error != EACCES && error != EPERM)
        return said;
    if (file != nullptr)
    {
        if ((file->st_mode & 0222) == 0)
            return said + " (the file is write-protected)";
        const bool owner = (file->st_mode & 0200) != 0;
        const bool group = (file->st_mode & 0020) != 0;
        const std::string who = owner && group ? "only its owner and the group " + GroupName(file->st_gid)
                                : group        ? "only the group " + GroupName(file->st_gid)
                                               : "only its owner";
        return said + " (the file belongs to " + UserName(file->st_uid) + ", and " + who +
               " may write it: " + PermissionText(file->st_mode) + ")";
    }
    struct stat place
    {
    };
    if (stat(folder.c_str(), &place) == 0 && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return said + " (the folder " + folder + " is not writable for this user: " + PermissionText(place.st_mode) +
               ", owned by " + UserName(place.st_uid) + "; " + what + " is made in it, beside the file, and put in its place)";
    return said;
}

// Whether this process may rename over a file that is neither its user's nor its folder's in a
// sticky folder: the kernel lets CAP_FOWNER (the superuser's, as a rule) do so.
bool MayOverrideStickyFolders()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Why the existing `target` (of status `file`) cannot be replaced although the user may write it,
// or "": in a sticky folder (as /tmp is, rwxrwxrwt) only the file's owner or the folder's may
// rename over it, and the render is put in place by a rename. Found before rendering, the refusal
// would otherwise come after it, with the render thrown away.
std::string StickyFolderRefusal(const std::string& target, const struct stat& file)
{
    const std::string folder = FolderOf(target);
    struct stat place
    {
    };
    const uid_t user = geteuid();
    if (stat(folder.c_str(), &place) != 0 || (place.st_mode & S_ISVTX) == 0 || file.st_uid == user ||
        place.st_uid == user || MayOverrideStickyFolders())
        return "";
    std::string permissions = PermissionText(place.st_mode);
    permissions.back() = (place.st_mode & S_IXOTH) != 0 ? 't' : 'T';
    return ErrorText(EPERM) + " (the file belongs to " + UserName(file.st_uid) + ", in the sticky folder " + folder +
           " (" + permissions + ", owned by " + UserName(place.st_uid) +
           "), where only a file's owner or the folder's may replace it)";
}

} // namespace

COutputFile::COutputFile(std::string what) : m_what(std::move(what)) {}

COutputFile::~COutputFile()
{
    Abandon();
}

void COutputFile::NameTemporary(const std::string& name)
{
    if (!m_temporary.empty())
        InterruptCleanup::Disarm(m_temporary);
    m_temporary = name;
    if (!m_temporary.empty())
        InterruptCleanup::Arm(m_temporary);
}

void COutputFile::Abandon()
{
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    NameTemporary(std::string());
    // An unnamed file goes with its last descriptor.
    if (m_descriptor >= 0)
        close(m_descriptor);
    m_descriptor = -1;
    m_unnamed = false;
}

bool COutputFile::OpenTemporary(std::string& why)
{
    const std::string folder = FolderOf(m_target);
    m_descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_descriptor >= 0)
    {
        m_unnamed = true;
        // Held for the moment it has a name, before the rename.
        flock(m_descriptor, LOCK_EX | LOCK_NB);
        return true;
    }
    // Other errors are the folder's, which a named file would meet too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    {
        why = WhatIsInTheWay(errno, m_target, nullptr, m_what);
        return false;
    }
    // A writer removing leftovers may take a new file's lock before its maker does, and remove it:
    // then another name is tried.
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        std::string temporary = m_target + kTemporaryTag + "XXXXXX";
        const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
        if (descriptor < 0)
        {
            why = WhatIsInTheWay(errno, m_target, nullptr, m_what);
            return false;
        }
        const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        // A file system without locks: no other writer can take the lock to remove it either.
        if ((locked || (errno != EWOULDBLOCK && errno != EAGAIN)) && SameInode(descriptor, temporary))
        {
            m_descriptor = descriptor;
            NameTemporary(temporary);
            return true;
        }
        close(descriptor);
    }
    why = "no temporary file could be made beside it";
    return false;
}

bool COutputFile::Create(const std::string& path, std::string& why)
{
    Abandon();
    m_removed.clear();
    m_path = path;
    const auto fail = [&](const std::string& reason)
    {
        why = reason;
        Abandon();
        return false;
    };
    if (m_path.empty())
        return fail("no file name");
    if (!ResolveOutput(m_path, m_target, why))
        return fail(why);
    struct stat existing
    {
    };
    const bool exists = stat(m_target.c_str(), &existing) == 0;
    // Renaming over a folder, a device or a pipe would replace it rather than write into it.
    if (exists && !S_ISREG(existing.st_mode))
        return fail("it is not a regular file");
    // A file the user may not write is not replaced behind its back, as cp does not without -f.
    if (exists && faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(WhatIsInTheWay(errno, m_target, &existing, m_what));
    if (exists)
    {
        if (const std::string refusal = StickyFolderRefusal(m_target, existing); !refusal.empty())
            return fail(refusal);
    }
    RemoveLeftovers(FolderOf(m_target), NameOf(m_target), m_removed);
    if (!OpenTemporary(why))
        return fail(why);
    fchmod(m_descriptor, exists ? (existing.st_mode & 07777) : 0644);
    return true;
}

bool COutputFile::Write(const void* bytes, std::size_t count)
{
    return m_descriptor >= 0 && WriteAll(m_descriptor, static_cast<const unsigned char*>(bytes), count);
}

bool COutputFile::WriteAt(const void* bytes, std::size_t count, off_t at)
{
    return m_descriptor >= 0 && WriteAll(m_descriptor, static_cast<const unsigned char*>(bytes), count, at);
}

// Gives the whole unnamed file a temporary name beside the output, for the rename.
bool COutputFile::LinkUnnamed(std::string& why)
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_descriptor);
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const std::string name = m_target + kTemporaryTag + RandomLetters();
        // Named from here on: an interruption removes it.
        InterruptCleanup::Arm(name);
        int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc the descriptor itself is linked (which needs more rights).
        if (linked != 0 && errno == ENOENT)
            linked = linkat(m_descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        const int linkError = errno;
        if (linked == 0)
        {
            m_temporary = name;
            return true;
        }
        InterruptCleanup::Disarm(name);
        errno = linkError;
        if (errno != EEXIST)
            break;
    }
    why = ErrorText(errno);
    return false;
}

bool COutputFile::Commit(std::string& error)
{
    if (m_descriptor < 0)
    {
        error = "cannot write " + m_path + ": no file open";
        return false;
    }
    if (fsync(m_descriptor) != 0)
    {
        error = "cannot finish " + m_path + ": " + ErrorText(errno);
        Abandon();
        return false;
    }
    std::string why;
    if (m_unnamed && !LinkUnnamed(why))
    {
        error = "cannot put " + m_path + " in place: " + why;
        Abandon();
        return false;
    }
    // The descriptor (and with it the lock) is kept until the file has its final name.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    {
        error = "cannot put " + m_path + " in place: " + ErrorText(errno);
        Abandon();
        return false;
    }
    NameTemporary(std::string());
    const bool ok = close(m_descriptor) == 0;
    const int closeError = errno;
    m_descriptor = -1;
    m_unnamed = false;
    if (!ok)
    {
        error = "cannot finish " + m_path + ": " + ErrorText(closeError);
        return false;
    }
    return true;
}

} // namespace Velto::OfflineHost
