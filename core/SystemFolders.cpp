/*
 * Finds the standard folders through the Foundation path functions, translates Mac plug-in folders
 * into local ones, creates temporary files and runs the open command. Most lookups are one call to
 * FindFolder with a different directory and domain; the mapped ones walk a constant table instead.
 * Folder texts leave as separate array-new copies, because the Foundation strings they come from
 * may not outlive the autorelease pool of the function that asked for them. Nothing is remembered
 * between calls, so each one asks the system again.
 */
#include "core/SystemFolders.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/AutoreleasePool.h"
#include "core/Path.h"
#include "platform/cocoa/OpenCommand.h"
#include "platform/foundation/NSPathUtilities.h"

namespace Velto::System
{

namespace
{

constexpr int kRandomCharacters = 16;
constexpr int kMaxTempAttempts = 100;

// The text must not be null. The extra byte holds the terminator, and the copy must be freed with
// delete[].
char* CopyFolderPath(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// The first folder the system names for the kind, with an optional component added.
void FindFolder(NSSearchPathDirectory directory, NSSearchPathDomainMask domain, const char* component,
                char*& folder)
{
    folder = nullptr;
    GUI::CAutoreleasePool pool;
    NSArray* folders = NSSearchPathForDirectoriesInDomains(directory, domain, true);
    if (folders == nullptr || folders->count() == 0)
    {
        return;
    }
    NSObject* first = folders->objectAtIndex(0);
    // The array hands out plain NSObject pointers, so the class is checked before the static_cast
    // below relies on it.
    if (!first->isKindOfClass(NSString::classObject()))
    {
        return;
    }
    CPath path(static_cast<NSString*>(first)->UTF8String());
    if (component != nullptr)
    {
        path.Append(component);
    }
    folder = CopyFolderPath(path.GetString());
}

// Writes no terminator. The count must not exceed kRandomCharacters, the size of the byte buffer.
// Each byte picks a character by its remainder: 200 % 62 is 14, which gives 'O'.
void RandomCharacters(char* out, int count)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;
    unsigned char bytes[kRandomCharacters];
    // A failed or short read refills the whole buffer from random_device, so no uninitialised byte
    // is ever used.
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
    {
        std::random_device device;
        for (unsigned char& b : bytes)
        {
            b = static_cast<unsigned char>(device());
        }
    }
    for (int i = 0; i < count; ++i)
    {
        out[i] = kAlphabet[bytes[i] % kAlphabetSize];
    }
}

// Mac system folders whose counterparts here are not found through the standard folders. A leading
// '~' stands for the home folder.
struct SFolderMapping
{
    const char* macFolder;
    const char* folders[6]; // null-terminated when shorter
};

// Debian's packages put VST 2 plug-ins in both vst and lxvst folders; users keep theirs in either.
// Audio Unit bundles (".component") have no folders of their own on this system: theirs are named
// as the other formats name theirs here, after the kind.
constexpr SFolderMapping kFolderMappings[] = {
    {"/Library/Audio/Plug-ins/VST",
     {"/usr/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/vst", "/usr/local/lib/lxvst", "~/.vst", "~/.lxvst"}},
    {"/Library/Audio/Plug-Ins/VST3", {"/usr/lib/vst3", "/usr/local/lib/vst3", "~/.vst3"}},
    {"/Library/Audio/Plug-ins/Components", {"/usr/lib/components", "/usr/local/lib/components", "~/.components"}},
};

// The mapped folder with '~' expanded; empty when the home folder is unknown.
std::string ExpandHome(const char* folder)
{
    if (folder[0] != '~')
    {
        return folder;
    }
    GUI::CAutoreleasePool pool;
    NSString* home = NSHomeDirectory();
    if (home == nullptr)
    {
        return {};
    }
    CPath path(home->UTF8String());
    // Skips the two characters "~/", so a table entry that starts with '~' must go on with a
    // slash. With the home folder /home/u, "~/.vst3" becomes /home/u/.vst3.
    path.Append(folder + 2);
    return path.GetString();
}

} // namespace

// The result is the full number of folders, even when fewer were written. For the VST3 folder with
// a known home and a capacity of 2, it writes two texts and returns 3, so callers must bound their
// loops by both numbers. With null folders it only counts.
int MapSystemFolder(const char* macFolder, char** folders, int capacity)
{
    if (macFolder == nullptr || macFolder[0] == '\0')
    {
        return 0;
    }
    CPath normalized(macFolder);
    normalized.Normalize();
    normalized.RemoveTrailingSlashes();
    std::vector<std::string> mapped;
    for (const SFolderMapping& mapping : kFolderMappings)
    {
        if (strcasecmp(mapping.macFolder, normalized.GetString()) != 0)
        {
            continue;
        }
        for (const char* folder : mapping.folders)
        {
            // A row with all six slots filled has no null at its end; the range of the loop stops
            // it then.
            if (folder == nullptr)
            {
                break;
            }
            std::string expanded = ExpandHome(folder);
            // Without a home folder the '~' entries drop out: the VST row then gives four folders
            // instead of six.
            if (!expanded.empty())
            {
                mapped.push_back(std::move(expanded));
            }
        }
        break;
    }
    // Each row has folders outside the home folder, so an empty list means that no row matched.
    // The caller's own text goes back, not the normalized one.
    if (mapped.empty())
    {
        mapped.emplace_back(macFolder);
    }
    const int count = static_cast<int>(mapped.size());
    for (int i = 0; i < count && i < capacity && folders != nullptr; ++i)
    {
        folders[i] = CopyFolderPath(mapped[static_cast<std::size_t>(i)].c_str());
    }
    return count;
}

void FindMappedSystemFolder(const char* macFolder, char*& folder)
{
    folder = nullptr;
    // Must stay at least as large as the longest table row (six), or the folders past it would
    // never be tried.
    constexpr int kCapacity = 8;
    char* folders[kCapacity] = {};
    const int count = MapSystemFolder(macFolder, folders, kCapacity);
    for (int i = 0; i < count && i < kCapacity; ++i)
    {
        struct stat info
        {
        };
        // stat follows symbolic links, so a link to a folder counts as one. Clearing the slot
        // hands the text to the caller and keeps the cleanup loop from freeing it.
        if (folder == nullptr && stat(folders[i], &info) == 0 && S_ISDIR(info.st_mode))
        {
            folder = folders[i];
            folders[i] = nullptr;
        }
    }
    // Nothing exists yet, so the first candidate is answered. Its slot is still filled, because
    // slots are cleared only on a hit.
    if (folder == nullptr && count > 0)
    {
        folder = folders[0];
        folders[0] = nullptr;
    }
    for (char* unused : folders)
    {
        delete[] unused;
    }
}

void GetSharedPreferencesFolder(char*& folder)
{
    FindFolder(NSApplicationSupportDirectory, NSLocalDomainMask, "Preferences", folder);
}

void GetUserPreferencesFolder(char*& folder)
{
    FindFolder(NSLibraryDirectory, NSUserDomainMask, "Preferences", folder);
}

void GetUserDocumentsFolder(char*& folder)
{
    FindFolder(NSDocumentDirectory, NSUserDomainMask, nullptr, folder);
}

void GetProgramFilesFolder(char*& folder)
{
    FindFolder(NSApplicationDirectory, NSLocalDomainMask, nullptr, folder);
}

void GetProgramFilesFolderX86(char*& folder)
{
    GetProgramFilesFolder(folder);
}

void GetProgramFilesFolderX64(char*& folder)
{
    GetProgramFilesFolder(folder);
}

void GetTempFolder(char*& folder)
{
    folder = nullptr;
    GUI::CAutoreleasePool pool;
    if (NSString* temporary = NSTemporaryDirectory())
    {
        folder = CopyFolderPath(temporary->UTF8String());
    }
}

// Creates the file rather than just choosing a name, so the name is already taken when the caller
// gets it. The caller frees the path with delete[] and removes the file.
bool MakeTempFilePath(const char* prefix, char*& path)
{
    path = nullptr;
    char* folder = nullptr;
    GetTempFolder(folder);
    if (folder == nullptr)
    {
        return false;
    }
    CPath base(folder);
    delete[] folder;
    base.Append(prefix != nullptr ? prefix : "");
    const std::string stem = base.GetString();

    std::string candidate = stem + std::string(kRandomCharacters, 'X');
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt)
    {
        // Overwrites only the sixteen placeholders behind the stem, so each attempt keeps the
        // folder and prefix and gets a new ending.
        RandomCharacters(candidate.data() + stem.size(), kRandomCharacters);
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            close(fd);
            path = CopyFolderPath(candidate.c_str());
            return true;
        }
        // Only a name that is already taken is worth another try; a missing folder or a lack of
        // permission would fail the same way again.
        if (errno != EEXIST)
        {
            return false;
        }
    }
    return false;
}

// Builds the argument list: path "a.txt" with application "Finder" gives -R a.txt, with "Editor"
// it gives -a Editor a.txt, and without an application just a.txt. "Finder" without a path is
// opened like any other application.
bool OpenWithApplication(const char* path, const char* application)
{
    const bool hasPath = path != nullptr && path[0] != '\0';
    std::vector<std::string> arguments;
    if (application != nullptr && application[0] != '\0')
    {
        if (hasPath && std::strcmp(application, "Finder") == 0)
        {
            arguments = {"-R"};
        }
        else
        {
            arguments = {"-a", application};
        }
    }
    if (hasPath)
    {
        arguments.emplace_back(path);
    }
    return CocoaStandIn::RunOpenCommand(arguments) == 0;
}

} // namespace Velto::System
