#pragma once

// A file-system path as text, '/' as separator (backslashes are accepted and turned into '/' by
// the normalising operations). Texts handed out as char* are array-new copies that the caller
// frees with delete[].
//
// Normalize only folds separators: "." and ".." components are kept as they are, so that a path
// never changes meaning through a symbolic link. An extension is looked for in the last component
// only ("dir.old/file" has none).

#include "core/CharString.h"

namespace Velto::System
{

class CPath
{
public:
    CPath(const char* path = nullptr);
    CPath(const Core::CCharString& path);
    ~CPath();

    // Takes over an array-new text without copying.
    void Adopt(char* text);
    // Hands the text to the caller (array-new, may be null) and leaves the path empty.
    char* Detach();
    const char* GetString() const { return m_path.GetString(); }

    bool IsAbsolute() const;

    // Up to and including the last '/'; "" when there is none.
    char* GetFolder() const;
    // From the last '.' of the last component on, dot included; "" when there is none.
    char* GetExtension() const;
    // The last non-empty component ('a/b/' gives 'b').
    char* GetFileName() const;
    char* GetFileNameWithoutExtension() const;
    // The whole path without the extension of its last component.
    char* GetPathWithoutExtension() const;
    // Inserts the text before the extension of the last component; nothing when it has none.
    void InsertBeforeExtension(const char* text);

    // Adds '/' when the path is not empty and does not end with one, then the name.
    void Append(const char* name);
    void AddTrailingSlash();
    void RemoveTrailingSlashes();
    void ConvertBackslashes();

    // Backslashes become '/', runs of '/' become one; leading and trailing '/' stay.
    void Normalize();
    // Normalises, then removes the last component; where none can be removed, adds "..".
    void GoToParent();
    // A relative path is put after the normalised base folder; false for an absolute path.
    // An empty base leaves the path relative.
    bool MakeAbsolute(const char* baseFolder);
    // Cuts the normalised base folder and its '/' from the front of the normalised path. Letter
    // case is ignored in the comparison (the Mac's file systems ignore it). False, with nothing
    // changed, when the path is not inside the base or the base is empty.
    bool MakeRelative(const char* baseFolder);

private:
    int FindExtensionDot() const;

    Core::CCharString m_path;
};

} // namespace Velto::System
