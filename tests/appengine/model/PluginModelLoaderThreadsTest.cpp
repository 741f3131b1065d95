// The skin engine behind a product instance's plug-in models: the product's own filter in a plug-in
// core whose data folder and home folder belong to the test. The models live on the framework's
// model loop; everything read from them is read there.

#include "appengine/model/PluginModelLoader.h"

#include "appengine/model/SkinModel.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/AudioPluginModel.h"
#include "core/Command.h"
#include "core/ThreadInvoker.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "platform/foundation/FoundationTesting.h"
#include "product/ProductIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace PluginModelLoaderTests
{
namespace
{

namespace fs = std::filesystem;
using namespace Velto;
using Audio::Plugin::CAudioPluginFromCore;
using AppEngine::ISkinModel;

// Counts the runs of any thread.
struct CCounter final : Core::ICommand
{
    void Execute() override { ++count; }
    // Atomic because the model loop's thread can run Execute while the test thread reads the
    // count.
    std::atomic<int> count{0};
};

const char* const kGlobalModel = R"(<MODEL id="globals">
  <PARAM id="level" min="0" max="10" default="2" persistent="true"/>
</MODEL>)";

// The default of 3 differs from the global model's 2, so a link that reached the wrong model would
// show in the value it carries.
const char* const kSharedModel = R"(<MODEL id="shared">
  <PARAM id="trim" min="0" max="10" default="3" exposed="true"/>
</MODEL>)";

// Gives each test its own data and home folders and installs its own loader for the test's
// lifetime. A test writes its model files first and then calls MakeInstance, because the files are
// what the new instance's models are built from.
class PluginModelLoaderTest : public testing::Test
{
protected:
    // The process id and the test name together make the folder name, so tests that run at the
    // same time in separate processes do not touch each other's files.
    PluginModelLoaderTest()
        : m_root(fs::temp_directory_path() /
                 ("tessellar-plugin-models-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // A folder left by an earlier run with the same process id could still hold model files or
        // saved preferences, so it goes before the new folders are made.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data" / "Model");
        fs::create_directories(m_root / "home");
        FoundationStandIn::SetHomeDirectoryForTesting((m_root / "home").c_str());
        // The call hands back the loader that was installed before, which the destructor puts
        // back.
        m_previousLoader = Audio::Plugin::SetSkinModelLoader(&m_loader);
    }
    ~PluginModelLoaderTest() override
    {
        // The installed pointer refers to a member of this fixture, so it must be replaced here,
        // before the members are destroyed after the destructor body.
        Audio::Plugin::SetSkinModelLoader(m_previousLoader);
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        // The overload with an error code does not report a failed removal by throwing; an
        // exception leaving a destructor would end the whole test program.
        fs::remove_all(m_root, ignored);
    }

    void Write(const char* file, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next line can load it. Writing the same file name again replaces the old
        // text, which lets a test make one instance with a trial document and the next with the
        // real one.
        std::ofstream(m_root / "data" / "Model" / file) << text;
    }

    std::unique_ptr<CAudioPluginFromCore> MakeInstance()
    {
        const auto& identity = PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
        // Made on the first call and reused after that, so the instances of one test have the same
        // package and data folder. The core receives a reference to it, and as a fixture member it
        // outlives the instances, which are locals of the test body.
        if (m_settings == nullptr)
            m_settings = std::make_unique<Audio::Plugin::CAudioPluginDllConfig>(
                &identity.GetPackageInfo(), (m_root / "data").c_str());
        Audio::Plugin::CPluginInternalsParams params;
        params.filter = identity.CreateFilter();
        params.productInfo = &identity.GetProductInfo();
        params.packageInfo = &identity.GetPackageInfo();
        PluginsFilters::FillPluginInternalsOptions(params.options);
        auto* core = new Audio::Plugin::CAudioPluginInternalsBase(params, *m_settings);
        return std::make_unique<CAudioPluginFromCore>("TessellarFx", params, core);
    }

    static Audio::Plugin::CAudioPluginModel& Models(CAudioPluginFromCore& plugin)
    {
        return plugin.GetCore().GetPluginModel();
    }

    // Runs on the model's own thread and waits.
    template <class F> static void OnModelThread(ISkinModel& model, F function)
    {
        // The command keeps only a reference to the caller's function and itself sits on this
        // stack frame. Both stay valid because the call below returns only after the command has
        // run; an asynchronous call here would leave the model's thread with dangling references.
        struct CCall final : Core::ICommand
        {
            explicit CCall(F& f) : call(f) {}
            void Execute() override { call(); }
            F& call;
        } command(function);
        model.GetThreadInvoker()->InvokeSync(&command, false);
    }

    // Gives the value of the named parameter, or -1.0 when the model has no such parameter. The
    // ranges in these documents start at 0 or 1, so -1.0 cannot be mistaken for one of their
    // values.
    static double Read(ISkinModel& model, const char* id)
    {
        double value = -1.0;
        OnModelThread(model,
                      [&]
                      {
                          // Asks for the read-only interface, so that parameters which cannot be
                          // written, such as the plug-in's outputs, are found as well.
                          if (auto* param = AppEngine::FindTypedObject<DataModel::IConstCaptureParam>(
                                  model.GetObjects(), id, false))
                              value = param->GetValue();
                      });
        return value;
    }

    static void WriteValue(ISkinModel& model, const char* id, double value)
    {
        OnModelThread(model,
                      [&]
                      {
                          auto* param =
                              AppEngine::FindTypedObject<DataModel::ICaptureParam>(model.GetObjects(), id, false);
                          // A failed assertion here leaves only the function run on the model's
                          // thread. The write is skipped and the failure recorded, but the calling
                          // test goes on to its next line.
                          ASSERT_NE(param, nullptr) << id;
                          param->SetValue(value);
                      });
    }

    // The input parameter of the plug-in that carries the name.
    static int InputIndex(CAudioPluginFromCore& plugin, const char* name)
    {
        // The parameter list may be null, so the loop tests it before asking for the count. A null
        // list, an empty list and an unknown name all end in -1, which callers must check before
        // building an id from the index.
        auto* inputs = plugin.GetCore().GetHostInputParams();
        for (int i = 0; inputs != nullptr && i < inputs->GetCount(); ++i)
        {
            if (std::string(inputs->GetAt(i).GetInfo().GetName()) == name)
                return i;
        }
        return -1;
    }

    fs::path m_root;
    AppEngine::CPluginModelLoader m_loader;
    Audio::Plugin::ISkinModelLoader* m_previousLoader = nullptr;
    // Null until the first MakeInstance, so a test may read the preferences path from it only
    // after making an instance.
    std::unique_ptr<Audio::Plugin::CAudioPluginDllConfig> m_settings;
};

TEST_F(PluginModelLoaderTest, TheDataFolderModelsLoadIntoAProductInstance)
{
    Write("global.model", kGlobalModel);
    Write("shared.model", kSharedModel);
    // Learns where the plug-in's Rows parameter stands first.
    Write("model.model", "<MODEL/>");
    // The instance is a temporary that is gone at the end of this statement, before model.model is
    // rewritten below. Its only use is to turn the name into an index.
    int rows = InputIndex(*MakeInstance(), "Rows");
    ASSERT_GE(rows, 0);
    const std::string rowsId = "dsp.input" + std::to_string(rows);
    // Each of the first three parameters is the target of one link, from the global model, the
    // shared model and the plug-in. No link names inputs, which gets its value from the variable
    // in its default. With Rows at index 4, for example, the last link would read from dsp.input4.
    Write("model.model", R"(<MODEL>
  <PARAM id="fromGlobal" min="0" max="10" persistent="true"/>
  <PARAM id="fromShared" min="0" max="10" persistent="true"/>
  <PARAM id="rows" min="0" max="100" persistent="true"/>
  <PARAM id="inputs" min="0" max="1000" default="$PLUGIN_INPUT_PARAMS_COUNT$" persistent="true"/>
  <PARAM_LINK from="globals.level" to="fromGlobal"/>
  <PARAM_LINK from="shared.trim" to="fromShared"/>
  <PARAM_LINK from=")" + rowsId + R"(" to="rows"/>
</MODEL>)");

    auto plugin = MakeInstance();
    ISkinModel* model = AppEngine::GetSkinModel(Models(*plugin).GetModel());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(AppEngine::GetSkinModel(Models(*plugin).GetSharedModel()), nullptr);
    ASSERT_NE(AppEngine::GetSkinModel(Models(*plugin).GetGlobalModel()), nullptr);
    // None of the linked parameters sets a default of its own, so 2 and 3 can only have come over
    // the links from globals.level and shared.trim.
    EXPECT_EQ(Read(*model, "fromGlobal"), 2.0);
    EXPECT_EQ(Read(*model, "fromShared"), 3.0);
    EXPECT_EQ(Read(*model, "rows"), plugin->GetCore().GetHostInputParams()->GetAt(rows).GetValue());
    EXPECT_EQ(Read(*model, "inputs"), plugin->GetCore().GetHostInputParams()->GetCount());
    // Only what the document refers to is published.
    if (rows != 0)
    {
        // Here -1.0 means the id was not found. The check is skipped for index 0 because the
        // document's own link then names dsp.input0.
        EXPECT_EQ(Read(*model, "dsp.input0"), -1.0);
    }
}

// Only the plug-in objects the document names are published, each of its kind, writable only on
// the input side; paused switches are parameters of their own.
TEST_F(PluginModelLoaderTest, ThePublishedObjectsAreThoseTheDocumentNames)
{
    // The adjacent literals join into one list of ids. Naming an object does not bring in its
    // paused switch: dsp.input_property0 is listed without one, and the table below expects that
    // switch to be missing.
    Write("model.model", R"(<MODEL><EXPOSED_OBJECTS object_ids="dsp.sample_rate;dsp.connected_inputs_count;)"
                         R"(dsp.input1;dsp.input1.paused;dsp.output0;dsp.output0.paused;dsp.input_property0"/></MODEL>)");
    auto plugin = MakeInstance();
    ISkinModel* model = AppEngine::GetSkinModel(Models(*plugin).GetModel());
    ASSERT_NE(model, nullptr);
    // The filter's number of audio inputs is the upper bound expected for the connected inputs
    // count.
    const int inputs = plugin->GetCore().GetFilter()->GetProcessInfo().GetInputs().GetCount();
    // A null name means that the description is not compared, which also covers the rows for
    // absent objects. The two paused rows show that the sides differ: the input's switch is named
    // by its full id, the output's by the id of the output itself.
    const struct
    {
        const char* id;
        bool present;
        bool writable;
        const char* name; // of a parameter's description
        double max;
    } cases[] = {
        {"dsp.sample_rate", true, false, "Sample Rate", DBL_MAX},
        {"dsp.connected_inputs_count", true, false, "Connected Audio Inputs", static_cast<double>(inputs)},
        {"dsp.max_block_size", false, false, nullptr, 0.0},
        {"dsp.input1", true, true, nullptr, 0.0},
        {"dsp.input1.paused", true, true, "dsp.input1.paused", 1.0},
        {"dsp.input2", false, false, nullptr, 0.0},
        {"dsp.output0", true, false, nullptr, 0.0},
        {"dsp.output0.paused", true, true, "dsp.output0", 1.0},
        {"dsp.input_property0.paused", false, false, nullptr, 0.0},
    };
    // The whole table is checked in one call, so every lookup happens on the model's thread.
    OnModelThread(*model,
                  [&]
                  {
                      for (const auto& c : cases)
                      {
                          // Trace messages belong to the thread that sets them, so this one has to
                          // be set inside the function that runs on the model's thread.
                          SCOPED_TRACE(c.id);
                          const auto* object = AppEngine::FindTypedObject<DataModel::IConstCaptureParam>(
                              model->GetObjects(), c.id, false);
                          EXPECT_EQ(object != nullptr, c.present);
                          // Whether an object is writable is judged by whether the lookup through
                          // the writable interface finds it; nothing is written.
                          EXPECT_EQ(AppEngine::FindTypedObject<DataModel::ICaptureParam>(model->GetObjects(), c.id,
                                                                                         false) != nullptr,
                                    c.writable);
                          if (object != nullptr && c.name != nullptr)
                          {
                              EXPECT_STREQ(object->GetInfo().GetName(), c.name);
                              EXPECT_EQ(object->GetInfo().GetMax(), c.max);
                          }
                      }
                      // A custom property is not a parameter, so the table's lookups could not
                      // find it and it is checked through its own interface.
                      EXPECT_NE(AppEngine::FindTypedObject<DataModel::ICaptureCustomProperty>(
                                    model->GetObjects(), "dsp.input_property0", false),
                                nullptr);
                  });
}

TEST_F(PluginModelLoaderTest, TheModelWritesThroughToThePlugin)
{
    Write("model.model", "<MODEL/>");
    const int rows = InputIndex(*MakeInstance(), "Rows");
    ASSERT_GE(rows, 0);
    Write("model.model", R"(<MODEL><PARAM id="knob" min="1" max="8" default="1"/>
  <PARAM_LINK from="knob" to="dsp.input)" + std::to_string(rows) + R"("/></MODEL>)");
    auto plugin = MakeInstance();
    ISkinModel* model = AppEngine::GetSkinModel(Models(*plugin).GetModel());
    ASSERT_NE(model, nullptr);
    CCounter changed;
    CCounter modified;
    // The listeners join after the models are built, so whatever loading itself may report is not
    // counted.
    Models(*plugin).GetStateChangedEvent().AddListener(&changed);
    Models(*plugin).GetStateModifiedEvent().AddListener(&modified);
    WriteValue(*model, "knob", 5.0);
    // WriteValue has waited for the model's thread, so the link has already carried the 5 and no
    // further waiting is needed.
    EXPECT_EQ(plugin->GetCore().GetHostInputParams()->GetAt(rows).GetValue(), 5.0);
    // The plug-in's state changed through its published copy.
    EXPECT_GE(changed.count.load(), 1);
    // At least one is expected rather than exactly one, since a single write may be reported more
    // than once.
    EXPECT_GE(modified.count.load(), 1);
    // The counters are locals declared after the plug-in and so are destroyed before it. Without
    // detaching them, an event during the plug-in's destruction would reach dead objects.
    Models(*plugin).GetStateChangedEvent().DetachListener(&changed);
    Models(*plugin).GetStateModifiedEvent().DetachListener(&modified);
}

TEST_F(PluginModelLoaderTest, InstancesShareTheSharedAndGlobalModels)
{
    Write("global.model", kGlobalModel);
    Write("shared.model", kSharedModel);
    Write("model.model", R"(<MODEL><PARAM id="own" persistent="true"/></MODEL>)");
    auto first = MakeInstance();
    auto second = MakeInstance();
    // Checked first because two null models would compare equal, or would make the comparisons
    // below say nothing.
    ASSERT_NE(Models(*first).GetModel(), nullptr);
    EXPECT_NE(Models(*first).GetModel(), Models(*second).GetModel());
    ASSERT_NE(Models(*first).GetSharedModel(), nullptr);
    EXPECT_EQ(Models(*first).GetSharedModel(), Models(*second).GetSharedModel());
    ASSERT_NE(Models(*first).GetGlobalModel(), nullptr);
    EXPECT_EQ(Models(*first).GetGlobalModel(), Models(*second).GetGlobalModel());
}

// The global model keeps its state in the user's preferences: a change is saved, and the next load
// starts from it.
TEST_F(PluginModelLoaderTest, TheGlobalModelStateLivesInThePreferences)
{
    Write("global.model", kGlobalModel);
    Write("model.model", R"(<MODEL><PARAM id="copy" min="0" max="10" persistent="true"/>
  <PARAM_LINK from="globals.level" to="copy"/></MODEL>)");
    {
        auto plugin = MakeInstance();
        ISkinModel* global = AppEngine::GetSkinModel(Models(*plugin).GetGlobalModel());
        ASSERT_NE(global, nullptr);
        // 7 lies inside the range of 0 to 10 and differs from the default of 2, so finding it
        // later proves that it was saved. The block ends the first instance before the state file
        // is looked for.
        WriteValue(*global, "level", 7.0);
    }
    const fs::path state = fs::path(m_settings->GetDataPath().GetPreferencesFolder()) / "globals.xml";
    ASSERT_TRUE(fs::exists(state)) << state;

    auto plugin = MakeInstance();
    ISkinModel* model = AppEngine::GetSkinModel(Models(*plugin).GetModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Read(*AppEngine::GetSkinModel(Models(*plugin).GetGlobalModel()), "level"), 7.0);
    // The link starts from the restored value: copy would read 2 had it been filled from the
    // default in the document.
    EXPECT_EQ(Read(*model, "copy"), 7.0);
}

// A model file whose build logs an error gives no model; the other models stay.
TEST_F(PluginModelLoaderTest, AnInstanceModelWithErrorsIsLeftOut)
{
    Write("shared.model", kSharedModel);
    // The plug-in has no object called dsp.nowhere, so the link cannot be made and the build logs
    // an error. The document is otherwise well formed.
    Write("model.model", R"(<MODEL><PARAM id="a"/><PARAM_LINK from="a" to="dsp.nowhere"/></MODEL>)");
    auto plugin = MakeInstance();
    EXPECT_EQ(Models(*plugin).GetModel(), nullptr);
    EXPECT_NE(Models(*plugin).GetSharedModel(), nullptr);
    // The failure stays with the one model: the instance's models as a whole remain enabled.
    EXPECT_TRUE(Models(*plugin).IsEnabled());
}

} // namespace
} // namespace PluginModelLoaderTests
