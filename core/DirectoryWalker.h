#pragma once

// Lists the entries of one folder, in the file system's order, "." and ".." included. A new
// walker (and a copy) stands at its end until GoToFirst opens the folder; the folder is closed
// again after the last entry, by GoToEnd, or when the walker is destroyed.

#include <dirent.h>

#include "core/CharString.h"
#include "core/Iterator.h"

namespace Velto::System
{

class CDirectoryWalker : public Containers::IConstValueIterator<const char*>
{
public:
    explicit CDirectoryWalker(const char* folder);
    // Walks the same folder, starting closed.
    CDirectoryWalker(const CDirectoryWalker& other);
    CDirectoryWalker& operator=(const CDirectoryWalker&) = delete;
    ~CDirectoryWalker() override;

    bool IsEnd() const override;
    void GoToEnd() override;
    void GoToFirst() override;
    void GoToNext() override;
    // The current entry's name; null when there is none.
    const char* GetValue() const override;
    // The current entry is a folder (a link to a folder is a link, not a folder).
    virtual bool IsFolder() const;

private:
    void Close();

    DIR* m_pFolder = nullptr;
    dirent* m_pEntry = nullptr;
    Core::CCharString m_folderPath;
};

} // namespace Velto::System
