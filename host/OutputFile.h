#pragma once

// A file an offline run writes (the render, the preset it saves, the window's picture), written
// through a temporary file beside it and put in its place by a rename once whole: a failed,
// abandoned or interrupted write leaves what was there before, and no temporary file. Where the
// file system has them, the temporary file has no name until it is whole (O_TMPFILE), so that not
// even a SIGKILL leaves it behind; elsewhere it is named OUTPUT.tessellar-XXXXXX, locked while it
// is written, removed by the interrupt handlers (InterruptCleanup) and, after a SIGKILL, by the
// next writer of the same output. A symbolic link is written through to its target. The place is
// taken as the file is created, so that one that cannot be written is known before the run does
// the work whose result goes there.
//
// Threads: one thread at a time.

#include <string>
#include <sys/types.h>
#include <vector>

namespace Velto::OfflineHost
{

class COutputFile
{
public:
    // `what` names the file in the reasons given ("the render", "the preset").
    explicit COutputFile(std::string what);
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    // Removes the temporary file unless committed.
    ~COutputFile();

    // Creates the temporary file; false with the reason. An existing `path` must be a regular file
    // the user may write (as cp replaces one without -f); it keeps its permissions, a new file gets
    // rw-r--r--. Temporary files that interrupted writers of the same output left beside it, and
    // that no live writer holds, are removed first.
    bool Create(const std::string& path, std::string& why);
    // Appends the bytes, or writes them at `at`; false with errno set.
    bool Write(const void* bytes, std::size_t count);
    bool WriteAt(const void* bytes, std::size_t count, off_t at);
    // Syncs the file and renames it over the path; false with the whole message ("cannot finish
    // PATH: ...", "cannot put PATH in place: ..."), the temporary file removed.
    bool Commit(std::string& error);
    // Removes the temporary file; nothing is written.
    void Abandon();

    bool IsOpen() const { return m_descriptor >= 0; }
    const std::string& GetPath() const { return m_path; }
    // The file written: the path, or the file its symbolic links lead to.
    const std::string& GetTarget() const { return m_target; }
    // The temporary files of interrupted writers that Create removed.
    const std::vector<std::string>& GetRemovedLeftovers() const { return m_removed; }

    // The tag of a named temporary file: OUTPUT + kTemporaryTag + six letters or digits.
    static constexpr const char* kTemporaryTag = ".tessellar-";

private:
    bool OpenTemporary(std::string& why);
    bool LinkUnnamed(std::string& why);
    // Names (or forgets) the temporary file for the interrupt handlers.
    void NameTemporary(const std::string& name);

    std::string m_what;
    int m_descriptor = -1;
    std::string m_path;
    std::string m_target;
    // The named temporary file ("" while it has no name).
    std::string m_temporary;
    bool m_unnamed = false;
    std::vector<std::string> m_removed;
};

} // namespace Velto::OfflineHost
