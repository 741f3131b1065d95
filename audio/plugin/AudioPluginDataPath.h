#pragma once

// The paths every part of a plug-in asks for: its model files, manual, about box, factory skins,
// presets and legal texts (factory data, read only), and the user's global settings file,
// preferences folder, data, presets and skins folders (per user, created on demand).
//
// Two layouts fill the same record: CAudioPluginDllFilePaths puts the factory data next to the
// plug-in's own module (the plug-in proper); InitFromHostLayout fills a CAudioPluginDummyFilePaths
// from a tree relative to the host application, with the plug-in's name as sub-folder (plug-ins
// built inside a host application).
//
// Folder paths end with '/'. A path whose base folder the system cannot name stays "": nothing is
// then read from or written to the current folder.
//
// Threads: filled once, then only read; any thread may read.

#include "core/CharString.h"

namespace Velto::Audio::Plugin
{

class IPackageInfo;

class IAudioPluginDataPath
{
public:
    // Texts owned by the object, valid while it lives; "" when unset.
    virtual const char* GetModelFilePath() const = 0;
    virtual const char* GetSharedModelFilePath() const = 0;
    virtual const char* GetGlobalModelFilePath() const = 0;
    virtual const char* GetManualFilePath() const = 0;
    virtual const char* GetAboutSkinFilePath() const = 0;
    virtual const char* GetDefaultSkinFilePath() const = 0;
    virtual const char* GetFactoryPresetsFolder() const = 0;
    virtual const char* GetFactorySkinsFolder() const = 0;
    virtual const char* GetLegalFolder() const = 0;
    virtual const char* GetGlobalSettingsFilePath() const = 0;
    virtual const char* GetPreferencesFolder() const = 0;
    virtual const char* GetUserDataFolder() const = 0;
    virtual const char* GetUserPresetsFolder() const = 0;
    virtual const char* GetUserSkinsFolder() const = 0;
    virtual ~IAudioPluginDataPath() = default;
};

class CAudioPluginFilePathsBase;

// The user's data folder of a package: the documents folder's <maker>/<package>/<variant>/ (the
// module's name for a package that names none), made with its parents; "" when the system names
// no documents folder. Its "Presets/" (made too) holds the user's presets, the default preset among
// them; "" for an empty data folder.
Core::CCharString GetUserDataFolderOf(const IPackageInfo* packageInfo);
Core::CCharString GetUserPresetsFolderOf(const char* userDataFolder);

// Fills the paths from the host application's layout for the plug-in called `name`; packageInfo
// may be null.
void InitFromHostLayout(CAudioPluginFilePathsBase& paths, const char* name, const IPackageInfo* packageInfo);
// The same from a given host data folder (what GetHostDataFolder answers in a real host).
void InitFromHostDataFolder(CAudioPluginFilePathsBase& paths, const char* hostDataFolder, const char* name,
                            const IPackageInfo* packageInfo);

class CAudioPluginFilePathsBase : public virtual IAudioPluginDataPath
{
public:
    ~CAudioPluginFilePathsBase() override = default;

    const char* GetModelFilePath() const override { return m_modelFile.GetString(); }
    const char* GetSharedModelFilePath() const override { return m_sharedModelFile.GetString(); }
    const char* GetGlobalModelFilePath() const override { return m_globalModelFile.GetString(); }
    const char* GetManualFilePath() const override { return m_manualFile.GetString(); }
    const char* GetAboutSkinFilePath() const override { return m_aboutSkinFile.GetString(); }
    const char* GetDefaultSkinFilePath() const override { return m_defaultSkinFile.GetString(); }
    const char* GetFactoryPresetsFolder() const override { return m_factoryPresetsFolder.GetString(); }
    const char* GetFactorySkinsFolder() const override { return m_factorySkinsFolder.GetString(); }
    const char* GetLegalFolder() const override { return m_legalFolder.GetString(); }
    const char* GetGlobalSettingsFilePath() const override { return m_globalSettingsFile.GetString(); }
    const char* GetPreferencesFolder() const override { return m_preferencesFolder.GetString(); }
    const char* GetUserDataFolder() const override { return m_userDataFolder.GetString(); }
    const char* GetUserPresetsFolder() const override { return m_userPresetsFolder.GetString(); }
    const char* GetUserSkinsFolder() const override { return m_userSkinsFolder.GetString(); }

protected:
    CAudioPluginFilePathsBase() = default;
    CAudioPluginFilePathsBase(const CAudioPluginFilePathsBase&) = default;
    CAudioPluginFilePathsBase& operator=(const CAudioPluginFilePathsBase&) = default;

    Core::CCharString m_modelFile;
    Core::CCharString m_sharedModelFile;
    Core::CCharString m_globalModelFile;
    Core::CCharString m_manualFile;
    Core::CCharString m_aboutSkinFile;
    Core::CCharString m_defaultSkinFile;
    Core::CCharString m_factorySkinsFolder;
    Core::CCharString m_factoryPresetsFolder;
    Core::CCharString m_legalFolder;
    Core::CCharString m_globalSettingsFile;
    Core::CCharString m_preferencesFolder;
    Core::CCharString m_userDataFolder;
    Core::CCharString m_userPresetsFolder;
    Core::CCharString m_userSkinsFolder;

    friend void InitFromHostDataFolder(CAudioPluginFilePathsBase& paths, const char* hostDataFolder,
                                       const char* name, const IPackageInfo* packageInfo);
};

// The plug-in layout, filled at construction (creates the per-user folders). packageInfo may be
// null: the maker is then "Tarnwick Audio" and the module's name names the user's folders.
class CAudioPluginDllFilePaths : public CAudioPluginFilePathsBase
{
public:
    explicit CAudioPluginDllFilePaths(const IPackageInfo* packageInfo);
    // The same layout around a given factory data folder (what GetPluginDataFolder answers).
    CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* pluginDataFolder);
    ~CAudioPluginDllFilePaths() override = default;

private:
    void Fill(const IPackageInfo* packageInfo, const char* pluginDataFolder);
};

// Every path empty until InitFromHostLayout fills it.
class CAudioPluginDummyFilePaths : public CAudioPluginFilePathsBase
{
public:
    CAudioPluginDummyFilePaths() = default;
    ~CAudioPluginDummyFilePaths() override = default;
};

} // namespace Velto::Audio::Plugin
