#pragma once

// The system's standard folders, temporary files, and opening or revealing items with the
// desktop's "open" command. Texts come back through an out-parameter as array-new copies that the
// caller frees with delete[]; the out-parameter is set to null first and stays null when the
// system names no such folder.

namespace Velto::System
{

// The local domain's application-support folder, then "Preferences".
void GetSharedPreferencesFolder(char*& folder);
// The user's library folder, then "Preferences".
void GetUserPreferencesFolder(char*& folder);
void GetUserDocumentsFolder(char*& folder);
// All three: the local applications folder.
void GetProgramFilesFolder(char*& folder);
void GetProgramFilesFolderX86(char*& folder);
void GetProgramFilesFolderX64(char*& folder);
void GetTempFolder(char*& folder);

// Creates a new empty file, readable and writable by its owner only, named the prefix followed by
// sixteen random characters in the temporary folder; the file did not exist before (it is created
// exclusively, so no one else can have made or taken it). True with its path on success.
bool MakeTempFilePath(const char* prefix, char*& path);

// Opens the path (a file, folder or address) with its default application, or with the named one;
// the application "Finder" with a path reveals the item in the file browser instead. No shell is
// involved: path and application reach the command as they are. True when the command succeeded.
bool OpenWithApplication(const char* path, const char* application);

} // namespace Velto::System
