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

// This system's folders that stand for a Mac system folder whose contents the package manager here
// installs elsewhere, in search order, whether they exist or not (letter case of the Mac folder is
// ignored, as the Mac's file systems ignore it):
//   "/Library/Audio/Plug-ins/VST"   /usr/lib/vst, /usr/lib/lxvst, /usr/local/lib/vst,
//                                   /usr/local/lib/lxvst, ~/.vst, ~/.lxvst
//   "/Library/Audio/Plug-Ins/VST3"  /usr/lib/vst3, /usr/local/lib/vst3, ~/.vst3
// Any other folder stands for itself alone. Answers how many folders there are and writes the first
// `capacity` of them into `folders` as array-new texts; 0 for a null or empty folder.
int MapSystemFolder(const char* macFolder, char** folders, int capacity);
// The first of those folders that exists, else the first of them; null for a null or empty folder.
void FindMappedSystemFolder(const char* macFolder, char*& folder);

// Creates a new empty file, readable and writable by its owner only, named the prefix followed by
// sixteen random characters in the temporary folder; the file did not exist before (it is created
// exclusively, so no one else can have made or taken it). True with its path on success.
bool MakeTempFilePath(const char* prefix, char*& path);

// Opens the path (a file, folder or address) with its default application, or with the named one;
// the application "Finder" with a path reveals the item in the file browser instead. No shell is
// involved: path and application reach the command as they are. True when the command succeeded.
bool OpenWithApplication(const char* path, const char* application);

} // namespace Velto::System
