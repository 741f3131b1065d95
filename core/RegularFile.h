#pragma once

// Opening a file whose name came from a document (a skin, a preset, the clipboard) for reading.
// The open never waits: a FIFO, a terminal or a device opens at once without blocking and is then
// refused, because the test is made on what was opened (fstat), never on the name before opening
// it. Header only, so that the platform stand-ins, which sit below this library, use it too.
//
// Any thread.

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velto::System
{

enum class ERegularFileError
{
    kNone,
    kMissing,    // no such file (or no such folder on the way)
    kNotRegular, // a folder, a FIFO, a device, a socket
    kUnreadable, // it exists but cannot be opened or read
    kTooLarge,
};

// A descriptor open for reading on a regular file (the caller closes it), or -1 with the reason.
// `info`, when given, receives what fstat said of the opened file.
inline int OpenRegularFile(const char* path, ERegularFileError* error = nullptr, struct stat* info = nullptr)
{
    const auto fail = [error](ERegularFileError reason) {
        if (error != nullptr)
            *error = reason;
        return -1;
    };
    if (path == nullptr || *path == '\0')
        return fail(ERegularFileError::kMissing);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? ERegularFileError::kMissing : ERegularFileError::kUnreadable);
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    {
        ::close(fd);
        return fail(ERegularFileError::kNotRegular);
    }
    if (info != nullptr)
        *info = opened;
    if (error != nullptr)
        *error = ERegularFileError::kNone;
    return fd;
}

// Reads an opened regular file whole into content; a file larger than maxBytes is refused before
// anything is read. A file that shrinks while it is read gives what it still held.
inline ERegularFileError ReadOpenedFile(int fd, std::int64_t maxBytes, std::string& content)
{
    content.clear();
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return ERegularFileError::kUnreadable;
    if (info.st_size > maxBytes)
        return ERegularFileError::kTooLarge;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < content.size())
    {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            content.clear();
            return ERegularFileError::kUnreadable;
        }
    }
    content.resize(done);
    return ERegularFileError::kNone;
}

// Both at once: the descriptor is closed again.
inline ERegularFileError ReadRegularFile(const char* path, std::int64_t maxBytes, std::string& content)
{
    ERegularFileError error = ERegularFileError::kNone;
    content.clear();
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0)
        return error;
    error = ReadOpenedFile(fd, maxBytes, content);
    ::close(fd);
    return error;
}

} // namespace Velto::System
