/*
 * Composes the paths of preferences, documents and data folders and hands them out as newly
 * allocated text. The preferences and documents getters all pass through GetNamedFolder to
 * CreateDataFolderPath, which also creates the folders; their host and plug-in variants differ
 * only in which module's file name they use. The data folder getters for modules, bundles and
 * files only compose a path and create nothing.
 */
#include "audio/plugin/DataFolders.h"

#include "core/CharString.h"
#include "core/File.h"
#include "core/ModuleLocation.h"
#include "core/Path.h"
#include "core/SystemFolders.h"

#include <cstring>
#include <memory>

namespace Velto::Audio::Plugin
{

namespace
{

using Core::CCharString;
using System::CPath;

// Even an empty result is allocated, so callers can release the text the same way on success and
// failure.
char* NewEmptyText()
{
    char* text = new char[1];
    text[0] = '\0';
    return text;
}

bool IsEmpty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// Takes over an array-new text.
CCharString AdoptedFolder(char* text)
{
    CCharString result;
    result.Adopt(text);
    return result;
}

using BaseFolderGetter = void (*)(char*&);

// The base getter hands over array-new text. The owner frees it after the path has been built from
// it, also when the base is null.
bool GetNamedFolder(BaseFolderGetter getBase, const char* maker, const char* name, char*& out)
{
    char* base = nullptr;
    getBase(base);
    std::unique_ptr<char[]> owned(base);
    return CreateDataFolderPath(base, maker, name, out);
}

// The module's file name without its extension.
CCharString ModuleName(const char* modulePath)
{
    return AdoptedFolder(CPath(modulePath).GetFileNameWithoutExtension());
}

CCharString HostName()
{
    // The temporary location lives until the end of this statement, so a path it holds stays valid
    // while the name is taken from it.
    return ModuleName(System::CModuleLocation().GetPath());
}

CCharString PluginName()
{
    return ModuleName(System::CModuleLocation::FromAddress().GetPath());
}

CCharString LastComponent(const CPath& path)
{
    return AdoptedFolder(path.GetFileName());
}

} // namespace

bool CreateDataFolderPath(const char* base, const char* first, const char* second, char*& out)
{
    // Without a base nothing is created, rather than building a path relative to the current
    // folder.
    if (IsEmpty(base))
    {
        out = NewEmptyText();
        return false;
    }
    CPath path(base);
    // The system's base folder may itself be missing on a new account.
    System::CreateFolderTree(path.GetString());
    // Each level is created before the next one below it. Base "/b" with "M" and "N" creates "/b",
    // "/b/M" and "/b/M/N"; an empty first part is left out, giving "/b/N".
    if (!IsEmpty(first))
    {
        path.Append(first);
        System::CreateFolder(path.GetString());
    }
    path.Append(second != nullptr ? second : "");
    System::CreateFolder(path.GetString());
    out = path.Detach();
    if (out == nullptr)
        out = NewEmptyText();
    // True says that a path was composed; the outcome of creating the folders is not part of the
    // answer.
    return true;
}

bool GetNamedUserPreferencesFolder(const char* maker, const char* name, char*& out)
{
    return GetNamedFolder(&System::GetUserPreferencesFolder, maker, name, out);
}

bool GetHostUserPreferencesFolder(const char* maker, char*& out)
{
    return GetNamedUserPreferencesFolder(maker, HostName().GetString(), out);
}

bool GetPluginUserPreferencesFolder(const char* maker, char*& out)
{
    return GetNamedUserPreferencesFolder(maker, PluginName().GetString(), out);
}

bool GetNamedUserDocumentsFolder(const char* maker, const char* name, char*& out)
{
    return GetNamedFolder(&System::GetUserDocumentsFolder, maker, name, out);
}

bool GetHostUserDocumentsFolder(const char* maker, char*& out)
{
    return GetNamedUserDocumentsFolder(maker, HostName().GetString(), out);
}

bool GetPluginUserDocumentsFolder(const char* maker, char*& out)
{
    return GetNamedUserDocumentsFolder(maker, PluginName().GetString(), out);
}

bool GetNamedSharedPreferencesFolder(const char* maker, const char* name, char*& out)
{
    return GetNamedFolder(&System::GetSharedPreferencesFolder, maker, name, out);
}

bool GetHostSharedPreferencesFolder(const char* maker, char*& out)
{
    return GetNamedSharedPreferencesFolder(maker, HostName().GetString(), out);
}

bool GetPluginSharedPreferencesFolder(const char* maker, char*& out)
{
    return GetNamedSharedPreferencesFolder(maker, PluginName().GetString(), out);
}

// The data folder is named after the module and lies beside it, so "/p/X.so" gives "/p/X data". In
// a bundle, "/B/Contents/MacOS/X" gives "/B/Contents/Resources/X data".
void GetModuleDataFolder(const char* modulePath, char*& out)
{
    if (IsEmpty(modulePath))
    {
        out = NewEmptyText();
        return;
    }
    const CPath module(modulePath);
    CCharString dataName = AdoptedFolder(module.GetFileNameWithoutExtension());
    dataName.Append(" data");

    CPath start;
    start.Adopt(module.GetFolder());

    // A module inside a bundle (…/Contents/MacOS/X) keeps its data in …/Contents/Resources.
    CPath up(modulePath);
    up.GoToParent();
    if (LastComponent(up) == "MacOS")
        up.GoToParent();
    // Tested separately from the step above, so a module directly in "Contents" also gets
    // "Resources". A "MacOS" folder with another parent keeps the module's own folder as the
    // start.
    if (LastComponent(up) == "Contents")
    {
        up.Append("Resources");
        start.Adopt(up.Detach());
    }
    start.Append(dataName.GetString());
    out = start.Detach();
    if (out == nullptr)
        out = NewEmptyText();
}

void GetPluginDataFolder(char*& out)
{
    GetModuleDataFolder(System::CModuleLocation::FromAddress().GetPath(), out);
}

void GetHostDataFolder(char*& out)
{
    GetModuleDataFolder(System::CModuleLocation().GetPath(), out);
}

// Takes the bundle's own path and goes down from it, unlike GetModuleDataFolder, which climbs up
// from the binary inside: "/p/X.bundle" gives "/p/X.bundle/Contents/Resources/X data".
void GetBundleDataFolder(const char* bundlePath, char*& out)
{
    CCharString dataName = AdoptedFolder(CPath(bundlePath).GetFileNameWithoutExtension());
    dataName.Append(" data");
    CPath path(bundlePath);
    path.Append("Contents");
    path.Append("Resources");
    path.Append(dataName.GetString());
    out = path.Detach();
    if (out == nullptr)
        out = NewEmptyText();
}

void GetFileDataFolder(const char* filePath, char*& out)
{
    const CPath file(filePath);
    CCharString result = AdoptedFolder(file.GetFolder());
    CCharString name = AdoptedFolder(file.GetFileNameWithoutExtension());
    result.Append(name.GetString());
    result.Append(" data");
    // The local string frees its text on return, so the caller gets a copy of its own.
    out = result.Duplicate();
}

} // namespace Velto::Audio::Plugin
