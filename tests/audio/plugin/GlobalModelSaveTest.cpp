#include "audio/plugin/GlobalModelAutoLoadSaveUtility.h"

#include "PluginTestSupport.h"
#include "TestSkinModel.h"

namespace
{

using namespace Velto::Audio::Plugin;
using namespace PluginTest;

class GlobalModelSave : public CTempHomeTest
{
};

// A failed save used to drop the change it was saving: the flush before the model went found
// nothing pending, and the user's global settings were lost.
TEST_F(GlobalModelSave, AChangeWhoseSaveFailedWaitsForTheNextSave)
{
    const fs::path file = m_root / "Preferences" / "global.model.xml";
    // A folder in the file's place: the save cannot replace it.
    fs::create_directories(file);
    CTestSkinModel model(false);
    model.name = "global";
    model.count = 1;
    {
        CGlobalModelAutoLoadSaveUtility saver(model, file.c_str(), nullptr);
        model.SetValue(0, 0.25);
        EXPECT_FALSE(saver.Flush());
        EXPECT_TRUE(saver.IsDirty()) << "the change still waits";
        EXPECT_EQ(saver.GetSaveCount(), 0);

        fs::remove(file);
        EXPECT_TRUE(saver.Flush());
        EXPECT_EQ(saver.GetSaveCount(), 1);
        EXPECT_FALSE(saver.IsDirty());
        EXPECT_TRUE(saver.Flush()) << "nothing left to save";
        EXPECT_EQ(saver.GetSaveCount(), 1);
    }

    CTestSkinModel read(false);
    read.name = "global";
    read.count = 1;
    const CGlobalModelAutoLoadSaveUtility reader(read, file.c_str(), nullptr);
    EXPECT_EQ(read.GetValue(0), 0.25);
}

} // namespace
