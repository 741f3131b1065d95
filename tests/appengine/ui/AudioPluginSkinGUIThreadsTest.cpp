// The skin GUI against the host's own threads: a state save while the user answers an alert, and
// a state restore on a host thread, whose work on the skin waits for the GUI thread.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "serialization/MemDataObject.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace PluginSkinGUIThreadsTests
{
namespace
{

namespace fs = std::filesystem;
using namespace TessellarTest;
using Velto::Audio::Plugin::CAudioPluginSkinGUI;

const char* const kKeptSkin = R"(<SKIN background_color="#203040" margin="8">
  <MODEL><PARAM id="kept" min="0" max="10" default="3" persistent="true"/></MODEL>
  <BOX color="#FF0000" width="30" height="20"/>
</SKIN>)";

struct SThreadCounter final : Velto::Core::ICommand
{
    void Execute() override
    {
        ++count;
        thread = std::this_thread::get_id();
    }
    int count = 0;
    std::thread::id thread;
};

class PluginSkinGUIThreads : public testing::Test
{
protected:
    PluginSkinGUIThreads() : root(fs::temp_directory_path() / ("tessellar-plugingui-mt-" + std::to_string(getpid())))
    {
        fs::remove_all(root);
        goodSkin = WriteTestSkin(root / "good.xml", kKeptSkin);
        settings.defaultSkin = goodSkin;
        connections.GetItems().defaultSettings = &settings;
        gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->Connect(&connections);
    }
    ~PluginSkinGUIThreads() override
    {
        gui.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    Velto::DataModel::ICaptureParam* Kept()
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(), "kept", false);
    }

    fs::path root;
    std::string goodSkin;
    CTestDefaultSettings settings;
    Velto::Audio::Plugin::CGUIConnections connections;
    CRecordedUser user;
    CHostWindow host;
    std::unique_ptr<CAudioPluginSkinGUI> gui;
};

TEST_F(PluginSkinGUIThreads, AHostThreadSavesStateWhileTheUserAnswersASkinAlert)
{
    settings.globalSkin = (root / "missing.xml").string();
    // The save runs on a thread of its own that the test joins after Open: with the lock held over
    // the alert it would only finish after the user answered, and the test fails instead of hanging.
    bool savedDuringAlert = false;
    std::promise<bool> saved;
    std::future<bool> result = saved.get_future();
    std::thread saver;
    NSAlert::standInSetResponder(
        [&](NSAlert& alert)
        {
            user.alerts.push_back(alert.informativeText());
            if (!saver.joinable())
            {
                saver = std::thread(
                    [&]
                    {
                        Velto::Serialization::CMemDataObject record;
                        saved.set_value(gui->SerializeTo(record));
                    });
                savedDuringAlert = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            }
            return static_cast<NSInteger>(NSAlertFirstButtonReturn);
        });
    const bool opened = gui->Open(&host.content);
    if (saver.joinable())
        saver.join();
    ASSERT_TRUE(opened);
    ASSERT_FALSE(user.alerts.empty());
    EXPECT_TRUE(savedDuringAlert) << "the host's save waited for the user";
    EXPECT_TRUE(gui->GetSkinWidget().IsLoaded()) << "the factory default skin";
}

TEST_F(PluginSkinGUIThreads, ARestoreOnAHostThreadChangesTheChoiceAtOnceAndTheSkinOnTheGUIThread)
{
    settings.globalSkin = goodSkin;
    ASSERT_TRUE(gui->Open(&host.content));
    NSApp->standInRunPending();
    ASSERT_NE(Kept(), nullptr);
    Kept()->SetValue(7.0);
    Velto::Serialization::CMemDataObject saved;
    ASSERT_TRUE(gui->SerializeTo(saved));
    saved.WriteBool("changedSincePresetLoaded", true);
    Kept()->SetValue(2.0);

    SThreadCounter modified;
    gui->GetPresetModifiedChangedEvent().AddListener(modified);
    bool read = false;
    std::thread hostThread(
        [&]
        {
            gui->BeginStateLoad();
            read = gui->DeSerializeFrom(saved);
            gui->EndStateLoad();
        });
    hostThread.join();
    EXPECT_TRUE(read);
    EXPECT_TRUE(gui->IsPresetModified()) << "the flag changes at once";
    EXPECT_EQ(modified.count, 0) << "its listeners hear of it on the GUI thread";
    EXPECT_DOUBLE_EQ(Kept()->GetValue(), 2.0) << "the skin is not touched from the host's thread";

    NSApp->standInRunPending();
    EXPECT_DOUBLE_EQ(Kept()->GetValue(), 7.0);
    EXPECT_EQ(modified.count, 1);
    EXPECT_EQ(modified.thread, std::this_thread::get_id());
    EXPECT_TRUE(gui->GetSkinWidget().GetSkinData().GetSkinModel().IsEnabled());
    gui->GetPresetModifiedChangedEvent().DetachListener(&modified);
}

} // namespace
} // namespace PluginSkinGUIThreadsTests
