#pragma once

// Where the files a skin names may come from. A skin is a document from anywhere, and every file
// it names (INCLUDEs, images and their masks, fonts, cursors, nested skins, scripts) is read only
// when it is a regular file inside the skin's own folder or one of the skin folders its reader is
// given (the factory and user skin folders), whatever ".." or links its path goes through.
//
// The decision is made on the file that was opened, not on its name beforehand: the file is opened
// without waiting (a FIFO or a device is refused at once), and then the place its resolved name
// lies in must hold that very file (same device and inode). A file swapped for a link between the
// two steps is therefore refused rather than read.
//
// Threads: any; a rule is not changed while it is used.

#include "core/RegularFile.h"

#include <string>
#include <vector>

namespace Velto::AppEngine
{

class CSkinFileRule
{
public:
    enum class EVerdict
    {
        kAllowed,
        kMissing,
        kOutside,
        kNotRegular,
        kUnreadable,
        kTooLarge,
    };

    // Every file is allowed by place (the file a reader is asked to open itself); it must still
    // be a regular file.
    CSkinFileRule() = default;
    // Folders that do not exist allow nothing.
    CSkinFileRule(const std::string& ownFolder, const std::vector<std::string>& skinFolders);

    // False for the rule that allows every place.
    bool IsConfined() const { return m_confined; }

    // Whether the path lies inside the folders once its links and ".." are resolved; a path
    // that does not exist is judged by its resolved folder. Nothing is opened.
    bool Contains(const char* path) const;
    // Whether the absolute folder is one of the folders or lies inside one, its links resolved; a
    // folder that does not exist yet is judged by the nearest one above it that does.
    bool ContainsFolder(const char* folder) const;

    // A descriptor open for reading (the caller closes it), or -1 with the verdict. `info`, when
    // given, receives what fstat said of the opened file.
    int Open(const char* path, EVerdict& verdict, struct stat* info = nullptr) const;
    // The whole file, at most maxBytes.
    EVerdict Read(const char* path, std::int64_t maxBytes, std::string& content) const;

    // The resolved form of a folder with its final '/', "" when it does not exist.
    static std::string ResolveFolder(const std::string& folder);

private:
    bool ContainsResolved(const std::string& resolved) const;

    bool m_confined = false;
    std::vector<std::string> m_folders; // resolved, each with its final '/'
};

} // namespace Velto::AppEngine
