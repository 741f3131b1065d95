/*
 * Builds the path record of a plug-in in one of two layouts and creates the per-user folders on
 * the way. Fill hangs the factory files below one data folder, while InitFromHostDataFolder climbs
 * from the host's data folder to a shared tree and chooses between sub-folders by what exists on
 * disk. Both then ask the system for the preferences and documents folders and leave the dependent
 * paths empty when it names none. Raw texts from those queries are adopted at once, so the early
 * returns need no clean-up.
 */
#include "audio/plugin/AudioPluginDataPath.h"

#include "audio/plugin/DataFolders.h"
#include "audio/plugin/PackageInfo.h"
#include "core/File.h"
#include "core/Path.h"

#include <initializer_list>

namespace Velto::Audio::Plugin
{

namespace
{

using Core::CCharString;
using System::CPath;

// Takes over the buffer instead of copying it, so the caller must not use or free the pointer
// afterwards.
CCharString Adopted(char* text)
{
    CCharString result;
    result.Adopt(text);
    return result;
}

// base / name / name / ...
CCharString Join(const char* base, std::initializer_list<const char*> names)
{
    CPath path(base);
    for (const char* name : names)
        path.Append(name);
    return Adopted(path.Detach());
}

// Normalised and ended with '/'; "" stays "".
CCharString FolderForm(const CCharString& path)
{
    CPath folder(path);
    folder.Normalize();
    folder.AddTrailingSlash();
    return Adopted(folder.Detach());
}

// Unlike FolderForm this does not normalise, so the text otherwise stays as Join built it.
CCharString WithTrailingSlash(const CCharString& path)
{
    CPath folder(path);
    folder.AddTrailingSlash();
    return Adopted(folder.Detach());
}

bool Exists(const CCharString& path)
{
    return System::FileExists(path.GetString());
}

} // namespace

CCharString GetUserDataFolderOf(const IPackageInfo* packageInfo)
{
    // The first character of the vendor and package names is read directly, so a package must
    // answer "" and not null for a name it lacks.
    const char* maker = packageInfo != nullptr ? packageInfo->GetVendorName() : "";
    if (maker[0] == '\0')
        maker = kDefaultVendorName;
    const char* packageName = packageInfo != nullptr ? packageInfo->GetPackageName() : "";
    const char* variantName = packageInfo != nullptr ? packageInfo->GetVariantName() : "";
    char* documents = nullptr;
    // A package with a name gets the folder of that name; otherwise the query without a package
    // name decides.
    const bool hasDocuments = packageName[0] != '\0' ? GetNamedUserDocumentsFolder(maker, packageName, documents)
                                                     : GetPluginUserDocumentsFolder(maker, documents);
    const CCharString documentsFolder = Adopted(documents);
    if (!hasDocuments || documentsFolder.IsEmpty())
        return CCharString();
    CCharString folder = FolderForm(Join(documentsFolder.GetString(), {variantName}));
    System::CreateFolder(folder.GetString());
    return folder;
}

CCharString GetUserPresetsFolderOf(const char* userDataFolder)
{
    // Joining onto an empty base would give the relative path "Presets" and create that folder in
    // the current directory.
    if (userDataFolder == nullptr || userDataFolder[0] == '\0')
        return CCharString();
    CCharString folder = FolderForm(Join(userDataFolder, {"Presets"}));
    System::CreateFolder(folder.GetString());
    return folder;
}

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo)
{
    char* folder = nullptr;
    GetPluginDataFolder(folder);
    // The temporary lives until Fill returns, and Fill starts by copying the text.
    Fill(packageInfo, Adopted(folder).GetString());
}

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo,
                                                   const char* pluginDataFolder)
{
    Fill(packageInfo, pluginDataFolder);
}

// Shared by both constructors. The user's data folder has to be settled before the skins and
// presets folders, which are built on it.
void CAudioPluginDllFilePaths::Fill(const IPackageInfo* packageInfo, const char* pluginDataFolder)
{
    const CCharString data(pluginDataFolder);
    const char* maker = packageInfo != nullptr ? packageInfo->GetVendorName() : "";
    if (maker[0] == '\0')
        maker = kDefaultVendorName;

    char* preferences = nullptr;
    const bool hasPreferences = GetPluginUserPreferencesFolder(maker, preferences);
    const CCharString preferencesFolder = Adopted(preferences);

    m_modelFile = Join(data.GetString(), {"Model", "model.model"});
    m_sharedModelFile = Join(data.GetString(), {"Model", "shared.model"});
    m_globalModelFile = Join(data.GetString(), {"Model", "global.model"});
    m_manualFile = Join(data.GetString(), {"manual.pdf"});
    m_aboutSkinFile = Join(data.GetString(), {"About", "about.xml"});

    m_legalFolder = FolderForm(Join(data.GetString(), {"Legal"}));
    m_factorySkinsFolder = FolderForm(Join(data.GetString(), {"Skins"}));
    m_defaultSkinFile = m_factorySkinsFolder;
    // Plain appending works because FolderForm left a final '/': "/data/Skins/" becomes
    // "/data/Skins/default.xml".
    m_defaultSkinFile.Append("default.xml");
    m_factoryPresetsFolder = FolderForm(Join(data.GetString(), {"Presets"}));

    m_userDataFolder = GetUserDataFolderOf(packageInfo);
    // With no data folder the skins and presets paths stay empty too, and no folder is made for
    // them.
    if (!m_userDataFolder.IsEmpty())
    {
        m_userSkinsFolder = FolderForm(Join(m_userDataFolder.GetString(), {"Skins"}));
        System::CreateFolder(m_userSkinsFolder.GetString());
        m_userPresetsFolder = GetUserPresetsFolderOf(m_userDataFolder.GetString());
    }

    // Without a preferences folder there is nowhere to keep the global settings: the path stays
    // empty, which makes loading and saving them do nothing.
    if (hasPreferences && !preferencesFolder.IsEmpty())
    {
        m_globalSettingsFile = Join(preferencesFolder.GetString(), {"global.pref"});
        m_preferencesFolder = FolderForm(preferencesFolder);
    }
}

// Only asks the system for the host's data folder; the layout itself is in InitFromHostDataFolder,
// which can therefore be run on any folder.
void InitFromHostLayout(CAudioPluginFilePathsBase& paths, const char* name, const IPackageInfo* packageInfo)
{
    char* host = nullptr;
    GetHostDataFolder(host);
    InitFromHostDataFolder(paths, Adopted(host).GetString(), name, packageInfo);
}

void InitFromHostDataFolder(CAudioPluginFilePathsBase& paths, const char* hostDataFolder, const char* name,
                            const IPackageInfo* packageInfo)
{
    if (name == nullptr)
        name = "";
    CPath rootPath(hostDataFolder);
    // The tree is found by depth alone: the host data folder must lie ten levels below the
    // directory that contains "Plugins". From "/r/1/2/3/4/5/6/7/8/9/10" the root becomes
    // "/r/Plugins".
    for (int level = 0; level < 10; ++level)
        rootPath.GoToParent();
    rootPath.Append("Plugins");
    const CCharString root(rootPath.GetString());
    // Points into root, which must stay alive and unchanged while the lambda and the joins below
    // use it.
    const char* r = root.GetString();

    const char* maker = packageInfo != nullptr ? packageInfo->GetVendorName() : kDefaultVendorName;
    const char* packageName = packageInfo != nullptr ? packageInfo->GetPackageName() : "";
    const char* variantName = packageInfo != nullptr ? packageInfo->GetVariantName() : "";

    // The plug-in's own sub-folder, else the package's when only that one exists.
    auto byNameOrPackage = [&](std::initializer_list<const char*> before, const char* after)
    {
        CPath path(r);
        for (const char* part : before)
            path.Append(part);
        // Copied before the plug-in's name is appended, so both candidates share the same leading
        // folders.
        CPath byPackage(path.GetString());
        path.Append(name);
        byPackage.Append(packageName);
        if (after != nullptr)
        {
            path.Append(after);
            byPackage.Append(after);
        }
        CCharString result = Adopted(path.Detach());
        // The test is made per call, so model.model can come from the plug-in's own sub-folder
        // while shared.model comes from the package's. Without package information the path by
        // name is returned whether or not it exists.
        if (!Exists(result) && packageInfo != nullptr)
            result = Adopted(byPackage.Detach());
        return result;
    };

    paths.m_modelFile = byNameOrPackage({"Models"}, "model.model");
    paths.m_sharedModelFile = byNameOrPackage({"Models"}, "shared.model");
    paths.m_globalModelFile = byNameOrPackage({"Models"}, "global.model");
    // The manual is looked for under the plug-in's name only, with no fallback to the package.
    paths.m_manualFile = Join(r, {"Doc", name, "manual.pdf"});
    paths.m_aboutSkinFile = Join(r, {"Skins", "Generic", "About", "about.xml"});
    paths.m_legalFolder = WithTrailingSlash(Join(r, {"Install", "CommonFiles", "ThirdPartyLicenses"}));

    CCharString skins = byNameOrPackage({"Skins"}, nullptr);
    const CCharString defaultSkins = Join(skins.GetString(), {"Default"});
    // A "Default" sub-folder takes precedence: if "Skins/Synth/Default" exists, the factory skins
    // folder and default.xml both move there; otherwise they stay in "Skins/Synth".
    if (Exists(defaultSkins))
        skins = defaultSkins;
    paths.m_factorySkinsFolder = FolderForm(skins);
    paths.m_defaultSkinFile = paths.m_factorySkinsFolder;
    paths.m_defaultSkinFile.Append("default.xml");
    paths.m_factoryPresetsFolder = WithTrailingSlash(byNameOrPackage({"Presets"}, nullptr));

    char* preferences = nullptr;
    const bool hasPreferences = GetHostUserPreferencesFolder(maker, preferences);
    const CCharString preferencesFolder = Adopted(preferences);
    if (hasPreferences && !preferencesFolder.IsEmpty())
    {
        CCharString settingsName(name);
        settingsName.Append(variantName);
        // Copied before the suffix is added, so the file and the folder share one stem: name
        // "Synth" and variant "LE" give "SynthLE-globalSettings.xml" and "SynthLE-global-data/".
        // Name and variant are joined as in the key of CAudioPluginConfigHolder, so configurations
        // with different keys do not share a settings file.
        CCharString dataName(settingsName);
        settingsName.Append("-globalSettings.xml");
        dataName.Append("-global-data");
        paths.m_globalSettingsFile = Join(preferencesFolder.GetString(), {settingsName.GetString()});
        paths.m_preferencesFolder =
            WithTrailingSlash(Join(preferencesFolder.GetString(), {dataName.GetString()}));
    }

    char* documents = nullptr;
    const bool hasDocuments = GetHostUserDocumentsFolder(maker, documents);
    const CCharString documentsFolder = Adopted(documents);
    if (hasDocuments && !documentsFolder.IsEmpty())
    {
        // A package that names none is filed under the plug-in's name. With package information
        // the variant adds a further level: package "Keys" and variant "LE" give "Keys/LE/" below
        // the documents folder.
        const char* dataName = packageName[0] != '\0' ? packageName : name;
        paths.m_userDataFolder =
            packageInfo != nullptr
                ? WithTrailingSlash(Join(documentsFolder.GetString(), {dataName, variantName}))
                : WithTrailingSlash(Join(documentsFolder.GetString(), {name}));
        // Two levels below the documents folder: both may be new.
        System::CreateFolderTree(paths.m_userDataFolder.GetString());
        paths.m_userSkinsFolder = WithTrailingSlash(Join(paths.m_userDataFolder.GetString(), {"Skins"}));
        // One level is enough here and for the presets, because the data folder above them has
        // just been created.
        System::CreateFolder(paths.m_userSkinsFolder.GetString());
        paths.m_userPresetsFolder = WithTrailingSlash(Join(paths.m_userDataFolder.GetString(), {"Presets"}));
        System::CreateFolder(paths.m_userPresetsFolder.GetString());
    }
}

} // namespace Velto::Audio::Plugin
