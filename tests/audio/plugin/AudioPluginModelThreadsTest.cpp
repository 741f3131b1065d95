/*
 * These tests drive CAudioPluginModel through a counting test loader and small model files written
 * to a temporary folder. The fixture puts its data path into one connections object, and handing
 * that to SetConnections is what loads the instance, shared and global models. The tests then
 * change values through the loaded models and look at the load counters, the relayed events, the
 * serialized state and the saved global state file. Two process-wide counts, of live test models
 * and of message loop uses, must be zero before and after each test, so a model that outlives its
 * test shows up as a failure.
 */
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginModel.h"
#include "audio/plugin/PackageInfo.h"
#include "core/ManualTimeSource.h"
#include "core/MessageLoopThread.h"
#include "core/TimeSource.h"
#include "serialization/MemDataObject.h"

#include "IncrementalView.h"
#include "PluginTestSupport.h"
#include "TestSkinModel.h"
#include "core/TimingTestSupport.h"

#include <optional>

namespace
{

using namespace Velto::Audio::Plugin;
using namespace PluginTest;
using Velto::System::TSharedMessageLoop;

// The count is atomic so that a notification from another thread can be counted while the test
// thread reads it.
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    std::atomic<int> count{0};
};

// Gives null for a null model as well as for one of another type, so a test that uses the result
// directly relies on the model having been loaded.
CTestSkinModel* AsTest(ISkinModel* model)
{
    return dynamic_cast<CTestSkinModel*>(model);
}

// Models under test are locals of the test bodies: they are gone before TearDown counts them, and
// the paths, connections and loader they point to outlive them.
class PluginModel : public CTempHomeTest
{
protected:
    void SetUp() override
    {
        CTempHomeTest::SetUp();
        // A failed assertion here skips the test body, so counts left over from an earlier test
        // are not blamed on this one; TearDown still runs.
        ASSERT_EQ(TSharedMessageLoop::GetUseCount(), 0) << "a message loop was left behind";
        ASSERT_EQ(CTestSkinModel::live.load(), 0);
        // The paths are optional because they are only built here, in each test's own folder. The
        // connections keep a plain pointer to them.
        m_paths.emplace(&m_package, (m_root / "F").c_str());
        m_connections.GetItems().dataPath = &*m_paths;
    }
    void TearDown() override
    {
        EXPECT_EQ(CTestSkinModel::live.load(), 0);
        EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0);
        CTempHomeTest::TearDown();
    }

    // Writes one self-closing element into the folder that the data path was built on. Models are
    // read when connections are set, so the file has to be written before that.
    void WriteModel(const char* file, const std::string& attributes)
    {
        WriteFile(m_root / "F" / "Model" / file, "<Model " + attributes + "/>");
    }
    // The name is the model's name attribute, or its file name if it has none: "prefs" gives
    // prefs.xml, an unnamed global.model gives global.model.xml.
    fs::path GlobalStateFile(const char* name) const
    {
        return fs::path(m_paths->GetPreferencesFolder()) / (std::string(name) + ".xml");
    }

    CPackageInfo m_package{"Maker", "Package", ""};
    std::optional<CAudioPluginDllFilePaths> m_paths;
    CGUIConnections m_connections;
    CTestModelLoader m_loader;
};

TEST_F(PluginModel, ASharedModelIsCountedAcrossInstances)
{
    WriteModel("shared.model", "count=\"1\" default0=\"3\"");
    {
        CAudioPluginModel first(&m_loader);
        CAudioPluginModel second(&m_loader);
        first.SetConnections(&m_connections);
        second.SetConnections(&m_connections);
        ASSERT_NE(first.GetSharedModel(), nullptr);
        EXPECT_EQ(first.GetSharedModel(), second.GetSharedModel());
        EXPECT_EQ(m_loader.fileLoads.load(), 1);
        EXPECT_EQ(CTestSkinModel::live.load(), 1);
        EXPECT_TRUE(AsTest(first.GetSharedModel())->madeOnInvokerThread);
        EXPECT_EQ(first.GetModel(), nullptr) << "no model.model";
        EXPECT_EQ(first.GetGlobalModel(), nullptr);

        // Letting go is per instance: the first one's pointer is null at once, while the model
        // itself lives until the second disconnects too.
        first.SetConnections(nullptr);
        EXPECT_EQ(first.GetSharedModel(), nullptr);
        EXPECT_EQ(CTestSkinModel::live.load(), 1) << "the second instance still holds it";
        second.SetConnections(nullptr);
        EXPECT_EQ(CTestSkinModel::live.load(), 0);
        // Disconnecting frees the models but not the loop: each instance keeps its use until it is
        // destroyed, which is why the count reaches zero only after this scope.
        EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 2);
    }
    EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0);
}

TEST_F(PluginModel, TheMessageLoopLivesOnlyWhileHeld)
{
    {
        CAudioPluginModel idle(&m_loader);
        idle.SetConnections(&m_connections);
        EXPECT_TRUE(idle.IsEnabled());
        Velto::Serialization::CMemDataObject data;
        EXPECT_TRUE(idle.SerializeTo(data));
        EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0) << "no model, no loop";
    }
    WriteModel("model.model", "count=\"1\"");
    {
        CAudioPluginModel model(&m_loader);
        model.SetConnections(&m_connections);
        ASSERT_NE(model.GetModel(), nullptr);
        EXPECT_TRUE(AsTest(model.GetModel())->madeOnInvokerThread);
        EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 1);
    }
    EXPECT_EQ(TSharedMessageLoop::GetUseCount(), 0);
}

// The first connection makes one instance load and two file loads, shared and global. The second
// raises only the instance loads, to 2, and three live models show that the replaced instance
// model was destroyed.
TEST_F(PluginModel, ReconnectingRebuildsOnlyTheInstanceModel)
{
    WriteModel("model.model", "name=\"inst\" count=\"1\"");
    WriteModel("shared.model", "count=\"1\"");
    WriteModel("global.model", "count=\"1\"");
    CAudioPluginModel model(&m_loader);
    model.SetConnections(&m_connections);
    ISkinModel* shared = model.GetSharedModel();
    ISkinModel* global = model.GetGlobalModel();
    ASSERT_NE(model.GetModel(), nullptr);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(m_loader.lastShared.load(), shared) << "the shared and global models are visible in it";
    EXPECT_EQ(m_loader.lastGlobal.load(), global);

    model.SetConnections(&m_connections);
    EXPECT_EQ(m_loader.pluginLoads.load(), 2);
    EXPECT_EQ(m_loader.fileLoads.load(), 2);
    EXPECT_EQ(model.GetSharedModel(), shared);
    EXPECT_EQ(model.GetGlobalModel(), global);
    EXPECT_EQ(CTestSkinModel::live.load(), 3);

    CGUIConnections withoutPaths;
    model.SetConnections(&withoutPaths);
    EXPECT_EQ(model.GetModel(), nullptr) << "no data path: no model file";
    EXPECT_EQ(model.GetSharedModel(), shared);
}

TEST_F(PluginModel, AModelWhoseLoadingLogsAnErrorIsDiscarded)
{
    WriteModel("model.model", "count=\"1\" error=\"1\"");
    WriteModel("shared.model", "count=\"1\" error=\"1\"");
    CAudioPluginModel model(&m_loader);
    model.SetConnections(&m_connections);
    EXPECT_EQ(model.GetModel(), nullptr);
    EXPECT_EQ(model.GetSharedModel(), nullptr);
    // No live models means that the failed ones were destroyed, not merely hidden behind null
    // getters.
    EXPECT_EQ(CTestSkinModel::live.load(), 0);
    EXPECT_TRUE(model.IsEnabled());
}

TEST_F(PluginModel, TheInstanceModelTravelsWithTheState)
{
    WriteModel("model.model", "name=\"inst\" count=\"2\" default0=\"1\" default1=\"2\"");
    CAudioPluginModel model(&m_loader);
    model.SetConnections(&m_connections);
    CTestSkinModel* inst = AsTest(model.GetModel());
    ASSERT_NE(inst, nullptr);
    inst->SetValue(0, 10.0);

    // The state is stored under the model's name, "inst". It is taken with values 10 and 2, the
    // second still at its default; after the change to 20 and 30, restoring brings back both, so a
    // value at its default is reset too.
    Velto::Serialization::CMemDataObject state;
    ASSERT_TRUE(model.SerializeTo(state));
    EXPECT_TRUE(state.HasValue("inst"));
    inst->SetValue(0, 20.0);
    inst->SetValue(1, 30.0);
    ASSERT_TRUE(model.DeSerializeFrom(state));
    EXPECT_EQ(inst->GetValue(0), 10.0);
    EXPECT_EQ(inst->GetValue(1), 2.0);

    Velto::Serialization::CMemDataObject empty;
    inst->SetValue(0, 20.0);
    // The same empty data is read twice: through the incremental view a missing entry means
    // unchanged and 20 stays, read directly it means defaults and the value falls to 1.
    CIncrementalView unchanged(empty);
    model.DeSerializeFrom(unchanged);
    EXPECT_EQ(inst->GetValue(0), 20.0) << "an incremental state without the model leaves it";
    model.DeSerializeFrom(empty);
    EXPECT_EQ(inst->GetValue(0), 1.0) << "a full state without the model resets it";
}

TEST_F(PluginModel, ModelEventsAreRelayed)
{
    WriteModel("model.model", "count=\"1\"");
    WriteModel("shared.model", "count=\"1\"");
    WriteModel("global.model", "count=\"1\"");
    CAudioPluginModel model(&m_loader);
    CCounter changed, modified, enabled;
    model.GetStateChangedEvent().AddListener(changed);
    model.GetStateModifiedEvent().AddListener(modified);
    model.GetEnableEvent().AddListener(enabled);
    model.SetConnections(&m_connections);

    AsTest(model.GetModel())->SetValue(0, 1.0);
    // The listeners were added before connecting, so a count of exactly one also shows that
    // loading the models raised no change event.
    EXPECT_EQ(changed.count.load(), 1);
    EXPECT_EQ(modified.count.load(), 1);
    AsTest(model.GetSharedModel())->SetValue(0, 1.0);
    EXPECT_EQ(changed.count.load(), 2);
    AsTest(model.GetGlobalModel())->SetValue(0, 1.0);
    EXPECT_EQ(changed.count.load(), 2) << "the global model's changes are its own";

    model.SetEnabled(false);
    EXPECT_FALSE(model.IsEnabled());
    EXPECT_EQ(enabled.count.load(), 1);

    model.SetConnections(nullptr);
    // The counters are declared after the model and so destroyed before it; detaching keeps its
    // events from pointing at dead listeners.
    model.GetStateChangedEvent().DetachListener(&changed);
    model.GetStateModifiedEvent().DetachListener(&modified);
    model.GetEnableEvent().DetachListener(&enabled);
}

// The global model used to be rewritten on the notifying thread at every change.
TEST_F(PluginModel, GlobalModelSavesAreDebouncedOntoTheLoop)
{
    // Time stands still unless the test advances it, so the save delay is exact however slowly the
    // test runs.
    Velto::System::CManualTimeSource clock;
    Velto::System::CScopedTimeSource useClock(clock);
    WriteModel("global.model", "count=\"1\"");
    const fs::path file = GlobalStateFile("global.model");
    {
        CAudioPluginModel model(&m_loader);
        model.SetConnections(&m_connections);
        CTestSkinModel* global = AsTest(model.GetGlobalModel());
        ASSERT_NE(global, nullptr);
        // The test's own handle on the shared loop, needed to let its timers settle.
        TSharedMessageLoop loop;

        for (int i = 1; i <= 3; ++i)
            global->SetValue(0, i);
        EXPECT_EQ(global->writes.load(), 0) << "nothing is written on the notifying thread";
        // One millisecond short of the delay. Settling the timers first makes the zero meaningful:
        // a save that was due would have run by then.
        clock.AdvanceMilliseconds(499);
        TessellarTest::SettleTimers(*loop.GetInstance());
        EXPECT_EQ(global->writes.load(), 0);
        EXPECT_FALSE(fs::exists(file));

        clock.AdvanceMilliseconds(1);
        // The save happens on the loop's thread, so the test has to wait for the file after the
        // clock reaches 500.
        ASSERT_TRUE(TessellarTest::WaitUntil([&] { return fs::exists(file); }));
        EXPECT_EQ(global->writes.load(), 1) << "three changes, one save";
        const std::string text = ReadFile(file);
        EXPECT_NE(text.find("<Global>"), std::string::npos) << text;
        EXPECT_NE(text.find("<global.model>"), std::string::npos) << text;
        EXPECT_NE(text.find("v0=\"3\""), std::string::npos) << text;

        clock.AdvanceMilliseconds(500);
        TessellarTest::SettleTimers(*loop.GetInstance());
        EXPECT_EQ(global->writes.load(), 1) << "no change, no save";
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_EQ(entry.path().filename(), file.filename()) << "no temporary file is left behind";
    }
}

TEST_F(PluginModel, GlobalModelStateIsFlushedAtUnloadAndReadBack)
{
    WriteModel("global.model", "name=\"prefs\" count=\"1\" default0=\"5\"");
    const fs::path file = GlobalStateFile("prefs");
    {
        CAudioPluginModel model(&m_loader);
        model.SetConnections(&m_connections);
        EXPECT_EQ(AsTest(model.GetGlobalModel())->GetValue(0), 5.0) << "no state file yet: the defaults";
        AsTest(model.GetGlobalModel())->SetValue(0, 8.0);
        // Disconnecting writes the pending change itself, without waiting for the save delay; the
        // file is expected as soon as the scope ends.
        model.SetConnections(nullptr);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(ReadFile(file).find("<prefs>"), std::string::npos);

    CAudioPluginModel again(&m_loader);
    again.SetConnections(&m_connections);
    ASSERT_NE(again.GetGlobalModel(), nullptr);
    // The saved 8 wins over the model file's default of 5.
    EXPECT_EQ(AsTest(again.GetGlobalModel())->GetValue(0), 8.0);
    AsTest(again.GetGlobalModel())->SetValue(0, 9.0);
    // An explicit flush saves while the model stays connected, and the file is complete when the
    // call returns.
    again.FlushGlobalModel();
    EXPECT_NE(ReadFile(file).find("v0=\"9\""), std::string::npos);
}

// The global model was kept when its holder was destroyed without disconnecting first.
TEST_F(PluginModel, DestroyingAConnectedModelLetsGoOfTheGlobalModel)
{
    WriteModel("global.model", "count=\"1\"");
    {
        CAudioPluginModel model(&m_loader);
        model.SetConnections(&m_connections);
        // The change is still unsaved and nothing disconnects, so the destructor alone has to
        // write the 4 and release the model.
        AsTest(model.GetGlobalModel())->SetValue(0, 4.0);
    }
    EXPECT_EQ(CTestSkinModel::live.load(), 0);
    EXPECT_NE(ReadFile(GlobalStateFile("global.model")).find("v0=\"4\""), std::string::npos);
}

} // namespace
