/*
 * Checks that holders with the same name and package variant share one configuration, counted
 * under a common key, and that it goes with its last holder. Init counts once for each
 * configuration: it fixes the parameters and makes the values of the settings file visible. The
 * last test turns to GetStaticSettings, which keeps one object for the whole process.
 */
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/PackageInfo.h"

#include "PluginTestSupport.h"

namespace
{

using namespace Velto::Audio::Plugin;
using namespace PluginTest;
using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::IConstParamInfo;

using ParamInfos = Velto::CoreUtilities::TCollection<CParamInfo, IConstParamInfo>;

void MakeParams(ParamInfos& params, int count)
{
    params.Reset(count);
    for (int i = 0; i < count; ++i)
        params.SetItem(i, new CParamInfo(Velto::DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.0, "p"));
}

// Marks every slot with -7, lets the settings fill the list and counts the slots that changed. The
// result can't exceed capacity, so pass more than expected: with 8 slots and three parameters,
// three change and five keep the mark.
int InputCCCount(IAudioPluginStaticSettings& config, int capacity)
{
    CAudioPluginDefaultSettings::CCSettings list;
    list.GetVector().SetSize(capacity, true);
    for (int i = 0; i < capacity; ++i)
        list.GetAt(i).SetNumber(-7);
    config.GetDefaultSettings().GetInputCCSettings(list);
    int copied = 0;
    for (int i = 0; i < capacity; ++i)
        copied += list.GetAt(i).GetNumber() != -7 ? 1 : 0;
    return copied;
}

class SharedConfig : public CTempHomeTest
{
};

TEST_F(SharedConfig, CoresOfOneNameAndVariantShareOneConfiguration)
{
    // The variant is appended to the name to form the key: "Synth" with "X" gives "SynthX", while
    // an empty variant leaves "Synth".
    const CPackageInfo plain("Maker", "Package", "");
    const CPackageInfo other("Maker", "Package", "X");
    CAudioPluginConfigHolder first("Synth", &plain);
    CAudioPluginConfigHolder second("Synth", &plain);
    CAudioPluginConfigHolder variant("Synth", &other);
    EXPECT_STREQ(variant.GetKey(), "SynthX");
    ASSERT_NE(first.GetConfig(), nullptr);
    EXPECT_EQ(first.GetConfig(), second.GetConfig());
    EXPECT_NE(first.GetConfig(), variant.GetConfig());
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Synth"), 2);
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("SynthX"), 1);

    EXPECT_EQ(fs::path(first.GetConfig()->GetDataPath().GetGlobalSettingsFilePath()).filename(),
              "Synth-globalSettings.xml");
    EXPECT_EQ(fs::path(variant.GetConfig()->GetDataPath().GetGlobalSettingsFilePath()).filename(),
              "SynthX-globalSettings.xml");

    // Different sizes show whose Init took effect: the shared configuration stays at three
    // although second offers five, and the variant, being separate, still accepts five.
    ParamInfos three, five, none;
    MakeParams(three, 3);
    MakeParams(five, 5);
    first.GetConfig()->Init(three, none);
    second.GetConfig()->Init(five, none);
    EXPECT_EQ(InputCCCount(*second.GetConfig(), 8), 3) << "only the first Init counts";
    variant.GetConfig()->Init(five, none);
    EXPECT_EQ(InputCCCount(*variant.GetConfig(), 8), 5);
}

TEST_F(SharedConfig, TheLastHolderDeletesWithoutSavingAndANewOneLoadsAgain)
{
    ParamInfos none;
    fs::path file;
    {
        // The only holder of this key, so the end of the block drops the configuration together
        // with channel 4.
        CAudioPluginConfigHolder holder("Fx", nullptr);
        EXPECT_STREQ(holder.GetKey(), "Fx");
        // fs::path copies the text, which is needed after the configuration that supplied it is
        // gone.
        file = holder.GetConfig()->GetDataPath().GetGlobalSettingsFilePath();
        holder.GetConfig()->Init(none, none);
        holder.GetConfig()->GetDefaultSettings().SetProgramChangeChannel(4);
    }
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Fx"), 0);
    EXPECT_FALSE(fs::exists(file)) << "nothing is saved";

    WriteFile(file, "<GlobalSettings version=\"4\" programChangeChannel=\"12\"/>");
    CAudioPluginConfigHolder again("Fx", nullptr);
    auto& config = dynamic_cast<CAudioPluginSharedConfig&>(*again.GetConfig());
    EXPECT_FALSE(config.IsInitialised());
    // Still -1 although the file says 12: making a holder doesn't apply the file, Init does. The 4
    // set earlier is gone too.
    EXPECT_EQ(config.GetDefaultSettings().GetProgramChangeChannel(), -1);
    config.Init(none, none);
    EXPECT_EQ(config.GetDefaultSettings().GetProgramChangeChannel(), 12);

    again.Release();
    EXPECT_EQ(again.GetConfig(), nullptr);
    // Releasing an emptied holder again has to be harmless and must not lower the count a second
    // time.
    again.Release();
    EXPECT_EQ(CAudioPluginConfigHolder::GetUseCount("Fx"), 0);
}

// The first caller in the process decides; later package information changes nothing.
TEST_F(SharedConfig, ProcessWideSettingsBelongToTheFirstPackage)
{
    const CPackageInfo first("First Maker", "First", "");
    const CPackageInfo second("Second Maker", "Second", "");
    CAudioPluginDllConfig& a = GetStaticSettings(&first);
    const std::string userData = a.GetDataPath().GetUserDataFolder();
    const std::string settingsFile = a.GetDataPath().GetGlobalSettingsFilePath();
    CAudioPluginDllConfig& b = GetStaticSettings(&second);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.GetDataPath().GetUserDataFolder(), userData);
    EXPECT_EQ(b.GetDataPath().GetGlobalSettingsFilePath(), settingsFile);
    // An earlier caller in the process may already have settled the paths, so only the absence of
    // "Second" is certain, not the presence of "First".
    EXPECT_EQ(userData.find("Second"), std::string::npos) << userData;
    EXPECT_EQ(settingsFile.find("Second"), std::string::npos) << settingsFile;
}

} // namespace
