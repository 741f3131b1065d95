/*
 * Steps through a directory with opendir, readdir and closedir, one entry at a time. A non-null
 * stream means the walk stands on an entry and a null one means its end, so GoToNext closes the
 * stream as soon as nothing is left to read.
 */
#include "core/DirectoryWalker.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Velto::System
{

CDirectoryWalker::CDirectoryWalker(const char* folder) : m_folderPath(folder) {}

CDirectoryWalker::CDirectoryWalker(const CDirectoryWalker& other)
    : Containers::IConstValueIterator<const char*>(), m_folderPath(other.m_folderPath)
{
}

CDirectoryWalker::~CDirectoryWalker()
{
    Close();
}

void CDirectoryWalker::Close()
{
    if (m_pFolder != nullptr)
    {
        closedir(m_pFolder);
    }
    m_pFolder = nullptr;
    m_pEntry = nullptr;
}

bool CDirectoryWalker::IsEnd() const
{
    return m_pFolder == nullptr;
}

void CDirectoryWalker::GoToEnd()
{
    Close();
}

void CDirectoryWalker::GoToFirst()
{
    Close();
    if (m_folderPath.IsEmpty())
    {
        return;
    }
    m_pFolder = opendir(m_folderPath.GetString());
    GoToNext();
}

void CDirectoryWalker::GoToNext()
{
    if (m_pFolder == nullptr)
    {
        return;
    }
    m_pEntry = readdir(m_pFolder);
    if (m_pEntry == nullptr)
    {
        Close();
    }
}

const char* CDirectoryWalker::GetValue() const
{
    // The text belongs to the directory stream, so copy it if it is needed after the next move.
    return m_pEntry != nullptr ? m_pEntry->d_name : nullptr;
}

bool CDirectoryWalker::IsFolder() const
{
    if (m_pEntry == nullptr)
    {
        return false;
    }
    if (m_pEntry->d_type != DT_UNKNOWN)
    {
        return m_pEntry->d_type == DT_DIR;
    }
    // Some file systems leave the type to a status query.
    struct stat info
    {
    };
    // The name is resolved against the open folder, so no full path has to be built.
    return fstatat(dirfd(m_pFolder), m_pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

} // namespace Velto::System
