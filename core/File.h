#pragma once

// Tests, creation, copies and removal of files and folders. Each answers false (or nothing) when
// it fails and leaves undone what failed; none says why.
//
// Symbolic links are never followed into a folder by the operations that walk a tree
// (CopyFolder, DeleteTree), so neither can reach outside the tree or loop.

#include <string>

namespace Velto::System
{

// The path exists (a file or a folder; a link counts by its target).
bool FileExists(const char* path);
bool IsFolder(const char* path);
// Creates one folder, readable by its owner only (0700). True also when the folder already
// exists; false when something that is not a folder has the name.
bool CreateFolder(const char* path);
// Creates the folder and every missing parent (each 0700), first to last, so "." and ".." on the
// way step through folders made before them. True when the folder exists afterwards.
bool CreateFolderTree(const char* path);
// Copies the bytes of a file, creating or truncating the destination. A destination that is the
// source file itself is refused and left untouched.
bool CopyFile(const char* source, const char* destination);
// Copies a folder with everything in it. Links to folders are copied as links. A destination
// inside the source is refused. Goes on after a failed entry; true only when every entry was copied.
bool CopyFolder(const char* source, const char* destination);
bool DeleteFile(const char* path);
bool DeleteEmptyFolder(const char* path);
// Deletes a folder with everything in it. A link is removed, never followed: a path that is a link
// is not a folder and is left alone. Goes on after a failed entry.
void DeleteTree(const char* path);
// The file a write that replaces `path` must replace: `path` itself (also when nothing has the
// name yet), or the file at the end of its symbolic links, so that a link stays a link and the
// file it names takes the new content. False for a link that leads nowhere or round in a loop;
// `error` (when given) then holds why, as errno does (ENOENT: `target` names where the last link
// leads; ELOOP: a loop).
bool ResolveWriteTarget(const char* path, std::string& target, int* error = nullptr);

} // namespace Velto::System
