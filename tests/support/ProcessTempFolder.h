#pragma once

// A folder of this process in the temporary folder, removed when the process ends: ctest runs
// shards of one test program at the same time, and two shards (or two runs) writing one file would
// load each other's skins. A forked child (a death test) leaves its parent's folder alone.

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace TessellarTest
{

class CProcessTempFolder
{
public:
    CProcessTempFolder() : m_owner(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() /
                               ("tessellar-" + std::to_string(static_cast<long>(m_owner)) + "-XXXXXX"))
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("no temporary folder could be made", pattern,
                                                    std::error_code(errno, std::generic_category()));
        m_path = pattern;
    }
    ~CProcessTempFolder()
    {
        std::error_code ignored;
        if (::getpid() == m_owner)
            std::filesystem::remove_all(m_path, ignored);
    }
    CProcessTempFolder(const CProcessTempFolder&) = delete;
    CProcessTempFolder& operator=(const CProcessTempFolder&) = delete;

    const std::filesystem::path& GetPath() const { return m_path; }

private:
    pid_t m_owner;
    std::filesystem::path m_path;
};

// A file (or folder) of this process's temporary folder.
inline std::filesystem::path ProcessTempPath(const std::string& name)
{
    static const CProcessTempFolder folder;
    return folder.GetPath() / name;
}

} // namespace TessellarTest
