/*
 * Checks how data folders are derived from a module path and from maker, product and variant
 * names, and which of them appear on disk. Module, bundle and file folders are pure path
 * computation, while the per-user ones are created with access for the owner only.
 * CAudioPluginDllFilePaths and InitFromHostDataFolder build complete layouts on top, and these are
 * compared path by path. Expected names come from the running module, through ModuleName and
 * ModuleDataFolder.
 */
#include "audio/plugin/DataFolders.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/PackageInfo.h"
#include "core/ModuleLocation.h"
#include "core/Path.h"

#include "PluginTestSupport.h"

#include <unistd.h>

namespace
{

using namespace Velto::Audio::Plugin;
using namespace PluginTest;

// The name of the module that contains this code, without its extension, so the expected paths
// hold whatever the test binary is called.
std::string ModuleName()
{
    return Take(Velto::System::CPath(Velto::System::CModuleLocation::FromAddress().GetPath())
                    .GetFileNameWithoutExtension());
}

std::string ModuleDataFolder(const char* path)
{
    char* out = nullptr;
    GetModuleDataFolder(path, out);
    return Take(out);
}

TEST(DataFolders, ModuleDataFolderFollowsBundleLayout)
{
    // Contents directly above the module, or above its MacOS folder, moves the data to
    // Contents/Resources; otherwise it stays beside the module. The extension is dropped, so
    // "B.so" gives "B data", and an empty path stays empty instead of turning into " data".
    const struct
    {
        const char* module;
        const char* expected;
    } cases[] = {
        {"/b/A.dpm/Contents/MacOS/A", "/b/A.dpm/Contents/Resources/A data"},
        {"/x/y/B.so", "/x/y/B data"},
        {"/x/MacOS/C.so", "/x/MacOS/C data"},                // no Contents above MacOS
        {"/b/Contents/D", "/b/Contents/Resources/D data"},   // directly inside Contents
        {"/b/Contents/macos/E", "/b/Contents/macos/E data"}, // the names are case-sensitive
        {"/b/contents/MacOS/F.x", "/b/contents/MacOS/F data"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleDataFolder(c.module), c.expected) << c.module;
}

TEST(DataFolders, BundleAndFileDataFolders)
{
    // One variable serves several calls, so each result goes through Take before the next call
    // overwrites it.
    char* out = nullptr;
    GetBundleDataFolder("/Library/X.bundle", out);
    EXPECT_EQ(Take(out), "/Library/X.bundle/Contents/Resources/X data");
    // Only the last extension goes: "file.name.txt" keeps "file.name".
    GetFileDataFolder("/a/b/file.name.txt", out);
    EXPECT_EQ(Take(out), "/a/b/file.name data");
}

TEST(DataFolders, PluginDataFolderIsTheModulesAndNothingIsCreated)
{
    char* out = nullptr;
    GetPluginDataFolder(out);
    const std::string folder = Take(out);
    EXPECT_EQ(folder, ModuleDataFolder(Velto::System::CModuleLocation::FromAddress().GetPath()));
    EXPECT_EQ(fs::path(folder).filename().string(), ModuleName() + " data");
    EXPECT_FALSE(fs::exists(folder));
}

class UserFolders : public CTempHomeTest
{
};

TEST_F(UserFolders, PerUserFoldersAreCreatedForTheOwnerOnly)
{
    char* out = nullptr;
    ASSERT_TRUE(GetNamedUserPreferencesFolder("Maker", "Product", out));
    const fs::path product = Preferences() / "Maker" / "Product";
    EXPECT_EQ(Take(out), product.string());
    // 0700 lets the owner alone read, write and enter. The maker's level is checked as well, since
    // it is created along the way and needs the same mode as the last one.
    EXPECT_EQ(ModeOf(Preferences() / "Maker"), 0700);
    EXPECT_EQ(ModeOf(product), 0700);

    ASSERT_TRUE(GetNamedUserDocumentsFolder("", "Alone", out));
    EXPECT_EQ(Take(out), (Documents() / "Alone").string()) << "an empty maker skips its level";
    EXPECT_EQ(ModeOf(Documents() / "Alone"), 0700);

    ASSERT_TRUE(GetPluginUserPreferencesFolder("Maker", out));
    EXPECT_EQ(Take(out), (Preferences() / "Maker" / ModuleName()).string());
    ASSERT_TRUE(GetHostUserDocumentsFolder("Maker", out));
    EXPECT_TRUE(fs::is_directory(Take(out)));
}

// Without a home the folders used to be made relative to the current folder.
TEST_F(UserFolders, UnknownBaseFolderCreatesNothing)
{
    FoundationStandIn::SetHomeDirectoryForTesting("");
    // An empty folder of its own becomes the current one, so anything created relative to it would
    // show up in the is_empty check at the end.
    const fs::path work = m_root / "cwd";
    fs::create_directories(work);
    const fs::path previous = fs::current_path();
    fs::current_path(work);

    char* out = nullptr;
    EXPECT_FALSE(GetNamedUserPreferencesFolder("Maker", "Product", out));
    // A failed call still has to set the result, to an empty string.
    EXPECT_EQ(Take(out), "");
    EXPECT_FALSE(GetPluginUserDocumentsFolder("Maker", out));
    EXPECT_EQ(Take(out), "");
    EXPECT_FALSE(CreateDataFolderPath("", "Maker", "Product", out));
    EXPECT_EQ(Take(out), "");

    const CPackageInfo package("Maker", "Package", "");
    const CAudioPluginDllFilePaths paths(&package, (m_root / "F").c_str());
    EXPECT_STREQ(paths.GetGlobalSettingsFilePath(), "");
    EXPECT_STREQ(paths.GetPreferencesFolder(), "");
    EXPECT_STREQ(paths.GetUserDataFolder(), "");
    EXPECT_STREQ(paths.GetUserPresetsFolder(), "");
    // Only the per-user paths need a home; those in the factory folder are still built from the
    // folder passed in.
    EXPECT_EQ(paths.GetModelFilePath(), (m_root / "F" / "Model" / "model.model").string());

    // The current folder belongs to the whole process, so later tests would inherit it. EXPECT
    // checks don't leave the function, so this is reached after a failed one too.
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(UserFolders, PluginLayoutWithPackageInformation)
{
    const std::string f = (m_root / "F").string();
    const CPackageInfo package("Maker", "Package", "Variant");
    const CAudioPluginDllFilePaths paths(&package, f.c_str());

    // Preferences are sorted by maker and module name, the documents below by maker, package and
    // variant. Only the second string already ends in a slash.
    const std::string p = (Preferences() / "Maker" / ModuleName()).string();
    const std::string d = (Documents() / "Maker" / "Package" / "Variant").string() + "/";
    const struct
    {
        const char* name;
        std::string actual;
        std::string expected;
    } rows[] = {
        {"model", paths.GetModelFilePath(), f + "/Model/model.model"},
        {"shared model", paths.GetSharedModelFilePath(), f + "/Model/shared.model"},
        {"global model", paths.GetGlobalModelFilePath(), f + "/Model/global.model"},
        {"manual", paths.GetManualFilePath(), f + "/manual.pdf"},
        {"about", paths.GetAboutSkinFilePath(), f + "/About/about.xml"},
        {"default skin", paths.GetDefaultSkinFilePath(), f + "/Skins/default.xml"},
        {"factory presets", paths.GetFactoryPresetsFolder(), f + "/Presets/"},
        {"factory skins", paths.GetFactorySkinsFolder(), f + "/Skins/"},
        {"legal", paths.GetLegalFolder(), f + "/Legal/"},
        {"global settings", paths.GetGlobalSettingsFilePath(), p + "/global.pref"},
        {"preferences", paths.GetPreferencesFolder(), p + "/"},
        {"user data", paths.GetUserDataFolder(), d},
        {"user presets", paths.GetUserPresetsFolder(), d + "Presets/"},
        {"user skins", paths.GetUserSkinsFolder(), d + "Skins/"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;

    // Constructing paths was enough to create these four; no getter makes them on demand as far as
    // the test requires.
    for (const fs::path& folder : {fs::path(p), fs::path(d), fs::path(d + "Presets"), fs::path(d + "Skins")})
        EXPECT_EQ(ModeOf(folder), 0700) << folder;
    EXPECT_FALSE(fs::exists(f)) << "factory folders are only computed";
    EXPECT_FALSE(fs::exists(p + "/global.pref"));
}

TEST_F(UserFolders, PluginLayoutWithoutPackageInformationUsesTheModuleName)
{
    // Without package information the default vendor name stands in for the maker and the module
    // name for the package.
    const CAudioPluginDllFilePaths paths(nullptr, (m_root / "F").c_str());
    EXPECT_EQ(paths.GetPreferencesFolder(),
              (Preferences() / kDefaultVendorName / ModuleName()).string() + "/");
    EXPECT_EQ(paths.GetUserDataFolder(), (Documents() / kDefaultVendorName / ModuleName()).string() + "/");

    // An empty package name is replaced on its own: the maker stays, and the module name takes the
    // package's level.
    const CPackageInfo noPackageName("Maker", "", "");
    const CAudioPluginDllFilePaths byMaker(&noPackageName, (m_root / "F").c_str());
    EXPECT_EQ(byMaker.GetUserDataFolder(), (Documents() / "Maker" / ModuleName()).string() + "/");
    EXPECT_TRUE(fs::is_directory(byMaker.GetUserSkinsFolder()));
}

TEST_F(UserFolders, HostLayoutPrefersThePluginsOwnFolders)
{
    // Ten levels below the root; the host tree is the root's "Plugins".
    fs::path host = m_root;
    // Nine folders, "l1" to "l9", and then "Host data" make up the ten levels. None of them is
    // created here, so the way up to the root is found from the path alone.
    for (int level = 1; level < 10; ++level)
        host /= "l" + std::to_string(level);
    host /= "Host data";
    const fs::path r = m_root / "Plugins";
    // The model and the presets exist only under "Package", the shared model and the skins only
    // under "Name". The expected paths therefore show that each item is looked up separately and
    // that whichever name exists is taken.
    WriteFile(r / "Models" / "Package" / "model.model", "");
    WriteFile(r / "Models" / "Name" / "shared.model", "");
    fs::create_directories(r / "Skins" / "Name" / "Default");
    fs::create_directories(r / "Presets" / "Package");

    const CPackageInfo package("Maker", "Package", "V");
    CAudioPluginDummyFilePaths paths;
    EXPECT_STREQ(paths.GetModelFilePath(), "");
    InitFromHostDataFolder(paths, host.c_str(), "Name", &package);

    const std::string hostName = ModuleName();
    const std::string u = (Preferences() / "Maker" / hostName).string();
    const std::string e = (Documents() / "Maker" / hostName / "Package" / "V").string() + "/";
    EXPECT_EQ(paths.GetModelFilePath(), (r / "Models/Package/model.model").string());
    EXPECT_EQ(paths.GetSharedModelFilePath(), (r / "Models/Name/shared.model").string());
    EXPECT_EQ(paths.GetGlobalModelFilePath(), (r / "Models/Package/global.model").string())
        << "neither exists: the package's name is the last word";
    // No manual exists under either name, but unlike the global model its path ends up with the
    // plug-in's name.
    EXPECT_EQ(paths.GetManualFilePath(), (r / "Doc/Name/manual.pdf").string());
    EXPECT_EQ(paths.GetAboutSkinFilePath(), (r / "Skins/Generic/About/about.xml").string());
    EXPECT_EQ(paths.GetLegalFolder(), (r / "Install/CommonFiles/ThirdPartyLicenses").string() + "/");
    EXPECT_EQ(paths.GetFactorySkinsFolder(), (r / "Skins/Name/Default").string() + "/");
    EXPECT_EQ(paths.GetDefaultSkinFilePath(), (r / "Skins/Name/Default/default.xml").string());
    EXPECT_EQ(paths.GetFactoryPresetsFolder(), (r / "Presets/Package").string() + "/");
    // The file name joins the plug-in's name and the variant, "Name" and "V", and leaves out the
    // package's name.
    EXPECT_EQ(paths.GetGlobalSettingsFilePath(), u + "/NameV-globalSettings.xml");
    EXPECT_EQ(paths.GetPreferencesFolder(), u + "/NameV-global-data/");
    // This folder is only named, not created, in contrast to the user skins folder checked below.
    EXPECT_FALSE(fs::exists(paths.GetPreferencesFolder()));
    EXPECT_EQ(paths.GetUserDataFolder(), e);
    EXPECT_EQ(paths.GetUserPresetsFolder(), e + "Presets/");
    EXPECT_TRUE(fs::is_directory(paths.GetUserSkinsFolder()));

    // Without package information only "Name" is considered: the results point to its model and
    // presets, which don't exist, although those under "Package" do. The user data path has no
    // variant level and ends at the plug-in's name.
    CAudioPluginDummyFilePaths bare;
    InitFromHostDataFolder(bare, host.c_str(), "Name", nullptr);
    EXPECT_EQ(bare.GetModelFilePath(), (r / "Models/Name/model.model").string());
    EXPECT_EQ(bare.GetFactoryPresetsFolder(), (r / "Presets/Name").string() + "/");
    EXPECT_EQ(bare.GetUserDataFolder(),
              (Documents() / kDefaultVendorName / hostName / "Name").string() + "/");
    EXPECT_EQ(bare.GetGlobalSettingsFilePath(),
              (Preferences() / kDefaultVendorName / hostName).string() + "/Name-globalSettings.xml");
}

} // namespace
