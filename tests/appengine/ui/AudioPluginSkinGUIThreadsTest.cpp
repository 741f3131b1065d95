// The skin GUI against the host's own threads: a state save while the user answers an alert, a
// state restore on a host thread, whose work on the skin waits for the GUI thread, and saves on a
// host thread while the user moves the skin's values, which read what the GUI thread handed over.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "datamodel/ModelState.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "serialization/MemDataObject.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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
    PluginSkinGUIThreads() : root(TessellarTest::ProcessTempPath("plugingui-mt"))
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
            gui->BeginStateRestore();
            read = gui->DeSerializeFrom(saved);
            gui->EndStateRestore();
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

// The skin's "kept" value in a saved "GUI" record, or -1.
double KeptIn(const Velto::Serialization::CMemDataObject& record)
{
    struct SSkin final : Velto::Serialization::IDeSerialize
    {
        bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
        {
            return stream.ReadObject("state", state);
        }
        Velto::AppEngine::CModelState state;
    } skin;
    if (!record.ReadObject("skin", skin))
        return -1.0;
    for (const auto& entry : skin.state.GetParams())
        if (std::string(entry.GetName()) == "kept")
            return entry.GetValue();
    return -1.0;
}

TEST_F(PluginSkinGUIThreads, AHostThreadSavesStateWhileTheGUIThreadMovesTheSkinsValues)
{
    settings.globalSkin = goodSkin;
    ASSERT_TRUE(gui->Open(&host.content));
    NSApp->standInRunPending();
    ASSERT_NE(Kept(), nullptr);

    // The user drags the value through whole numbers 1 to 9 while the host saves again and again:
    // every save holds one of them (a value the GUI thread had handed over), none torn or lost.
    std::atomic<bool> moving{true};
    std::atomic<int> saves{0};
    std::vector<double> saved;
    std::thread hostThread(
        [&]
        {
            while (moving.load())
            {
                Velto::Serialization::CMemDataObject record;
                EXPECT_TRUE(gui->SerializeTo(record));
                saved.push_back(KeptIn(record));
                saves.fetch_add(1);
            }
        });
    // The moves go on until the host has saved a few times: an optimised build makes 300 moves
    // before the host thread has started.
    for (int i = 0; i < 300 || saves.load() < 20; ++i)
    {
        Kept()->SetValue(1.0 + i % 9);
        NSApp->standInRunPending();
    }
    moving.store(false);
    hostThread.join();
    ASSERT_FALSE(saved.empty());
    for (const double value : saved)
        EXPECT_TRUE(value >= 1.0 && value <= 9.0 && value == std::floor(value)) << value;

    // Once handed over, what the GUI thread set last is what a host thread saves.
    Kept()->SetValue(8.0);
    NSApp->standInRunPending();
    Velto::Serialization::CMemDataObject last;
    std::thread([&] { EXPECT_TRUE(gui->SerializeTo(last)); }).join();
    EXPECT_DOUBLE_EQ(KeptIn(last), 8.0);
}

} // namespace
} // namespace PluginSkinGUIThreadsTests
