#include "appengine/model/SkinLoading.h"

#include "appengine/model/SkinModel.h"
#include "core/FakeTimerProvider.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "math/Constant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace SkinLoadingTest
{

using namespace Velto;
using namespace Velto::AppEngine;
using namespace Velto::DataModel;
using Velto::CoreUtilities::CMemMessageLog;

// Two models, each with its own invoker that runs queued work only when told.
class SkinSharingTest : public testing::Test
{
protected:
    // Registers six objects under the source's name dsp and exposes five of them. The one called
    // private stays unexposed, which separates sharing all objects from sharing the exposed ones.
    SkinSharingTest()
    {
        source.SetName("dsp");
        gain.GetParamInfo().SetMax(10.0);
        source.AddParam("gain", &gain, nullptr, 0);
        source.AddParam("mix", &mix, nullptr, 0);
        source.AddString("title", &title, nullptr, 0);
        source.AddCurve("shape", &shape, nullptr, 0);
        source.AddEventProvider("bang", &bang, nullptr, 0);
        for (const char* id : {"gain", "mix", "title", "shape", "bang"})
            source.AddExposedObject(id, nullptr);
        source.AddParam("private", &hidden, nullptr, 0);
    }
    ~SkinSharingTest() override
    {
        // The target goes first, because it may hold the source's objects or proxies connected to
        // them.
        target.Clear();
        source.Clear();
    }

    template <class T> T* Find(const char* id) { return FindTypedObject<T>(target.GetObjects(), id, false); }

    CMemMessageLog log;
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker sourceThread;
    TessellarTest::CFakeInvoker targetThread;
    // The first three belong to the source. The last is the target's own parameter, used to
    // provoke and detect name clashes.
    Objects::CCaptureParam gain, mix, hidden, own;
    Objects::CCaptureString title;
    Objects::CCaptureCurve shape;
    Core::CEventProvider bang;
    // The models are declared after the objects they refer to and so are destroyed before them.
    // Each has a different invoker, which stands for its thread.
    CSkinModel source{&timers, &sourceThread, &log};
    CSkinModel target{&timers, &targetThread, &log};
};

TEST_F(SkinSharingTest, ByReferenceUsesTheSourceNameAndTheFilter)
{
    CSkinModelExposure filter;
    // The filter is compared with the name in the target, including the prefix, and not with the
    // source's plain id.
    filter.Add("dsp.gain");
    filter.Add("dsp.bang");
    EXPECT_TRUE(ShareExposedObjectsByReference(target, source, &filter));
    // The same address shows that no copy or proxy lies between the models.
    EXPECT_EQ(Find<ICaptureParam>("dsp.gain"), &gain);
    EXPECT_EQ(Find<Core::IEventProvider>("dsp.bang"), &bang);
    EXPECT_EQ(target.GetObjects().FindObject("dsp.mix"), nullptr);
    EXPECT_EQ(target.GetObjects().FindObject("dsp.private"), nullptr);
}

TEST_F(SkinSharingTest, SharingTwiceFailsAndKeepsTheFirstObjects)
{
    EXPECT_TRUE(ShareAllObjectsByReference(target, source, nullptr));
    // Sharing all objects does not look at the exposed list, so the unexposed parameter arrives
    // too.
    EXPECT_NE(target.GetObjects().FindObject("dsp.private"), nullptr);
    EXPECT_FALSE(ShareAllObjectsByReference(target, source, nullptr));
    EXPECT_EQ(Find<ICaptureParam>("dsp.gain"), &gain);
}

// Sharing adds "dsp.gain": unsharing must take out exactly that, not a plain "gain" of the target.
TEST_F(SkinSharingTest, UnsharingRemovesExactlyWhatSharingAdded)
{
    target.AddParam("gain", &own, nullptr, 0);
    target.AddParam("dsp.mix", &own, nullptr, 0); // the target's own object under a shared name
    CSharedObjectNames added;
    // The result is false because dsp.mix is already taken, yet the other objects are still
    // shared. A caller must therefore unshare even after a failure.
    EXPECT_FALSE(ShareAllObjectsByReference(target, source, nullptr, &added));
    // The list names only what was really added, so the clashing name is missing from it and a
    // later removal by list leaves the target's own object alone.
    EXPECT_EQ(std::count(added.begin(), added.end(), "dsp.mix"), 0);
    UnshareObjects(target, source);
    EXPECT_EQ(target.GetObjects().FindObject("dsp.gain"), nullptr);
    EXPECT_EQ(target.GetObjects().FindObject("dsp.private"), nullptr);
    EXPECT_EQ(Find<ICaptureParam>("gain"), &own);
    // The name dsp.mix also fits an object of the source, but what stands there is the target's
    // own parameter, so unsharing must not remove it.
    EXPECT_EQ(Find<ICaptureParam>("dsp.mix"), &own);

    EXPECT_FALSE(ShareAllObjectsByReference(target, source, nullptr, &added));
    // The second form needs only the recorded names and does not ask the source.
    UnshareObjects(target, added);
    EXPECT_EQ(target.GetObjects().FindObject("dsp.gain"), nullptr);
    EXPECT_EQ(Find<ICaptureParam>("dsp.mix"), &own);
}

TEST_F(SkinSharingTest, WithoutASourceNameTheNamesArePlain)
{
    // A null name takes away the prefix along with its dot, so gain is shared as gain.
    source.SetName(nullptr);
    CSharedObjectNames added;
    EXPECT_TRUE(ShareAllObjectsByReference(target, source, nullptr, &added));
    EXPECT_EQ(Find<ICaptureParam>("gain"), &gain);
    UnshareObjects(target, source);
    for (const char* id : {"gain", "mix", "title", "shape", "bang", "private"})
        EXPECT_EQ(target.GetObjects().FindObject(id), nullptr) << id;
}

TEST_F(SkinSharingTest, ProxiesCarryValuesBetweenTheThreads)
{
    gain.SetValue(2.0);
    title.SetValue("Lead");
    // The result is true although the event gets no proxy: a skipped kind of object does not count
    // as a failure.
    EXPECT_TRUE(ShareExposedObjectsThroughProxies(target, source, nullptr)); // the event is skipped
    ICaptureParam* proxy = Find<ICaptureParam>("dsp.gain");
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(proxy, &gain);
    // The proxy starts with the source's value and range; the target's queue has not been run yet.
    EXPECT_EQ(proxy->GetValue(), 2.0);
    EXPECT_EQ(proxy->GetInfo().GetMax(), 10.0);
    EXPECT_STREQ(Find<IConstCaptureString>("dsp.title")->GetValue(), "Lead");
    EXPECT_EQ(target.GetObjects().FindObject("dsp.bang"), nullptr);
    ASSERT_NE(Find<ICaptureCurve>("dsp.shape"), nullptr);

    gain.SetValue(3.0);
    // The change waits in the target's queue, so the proxy still shows 2 until that queue is run.
    EXPECT_EQ(proxy->GetValue(), 2.0);
    targetThread.RunAll();
    EXPECT_EQ(proxy->GetValue(), 3.0);

    proxy->SetValue(7.0);
    // The opposite direction works the same way: the 7 is visible in the proxy's model first and
    // reaches the source only when the source's queue runs.
    EXPECT_EQ(gain.GetValue(), 3.0);
    sourceThread.RunAll();
    EXPECT_EQ(gain.GetValue(), 7.0);

    shape.SetValue(Math::CConstantFunction(0.25));
    targetThread.RunAll();
    EXPECT_EQ(Find<ICaptureCurve>("dsp.shape")->GetValue().GetValue(0.0), 0.25);

    // The names are taken by the first set of proxies, so a second round fails just as it does by
    // reference.
    EXPECT_FALSE(ShareExposedObjectsThroughProxies(target, source, nullptr));
}

// A change queued for a proxy that is gone is dropped.
TEST_F(SkinSharingTest, QueuedChangeOfARemovedProxyIsDropped)
{
    ASSERT_TRUE(ShareExposedObjectsThroughProxies(target, source, nullptr));
    gain.SetValue(4.0);
    // Destroys the proxy while its change to 4 is still in the queue. Running the queue afterwards
    // must not touch the removed proxy.
    target.Clear();
    targetThread.RunAll();
    EXPECT_EQ(gain.GetValue(), 4.0);
}

class SkinLoadingFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("skinloading-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        model.Clear();
        std::filesystem::remove_all(folder);
    }
    // Every call writes the same file name, so a test has one document at a time. The stream is
    // closed within the statement, and the returned path can be loaded at once.
    std::string Write(const char* text)
    {
        const std::filesystem::path path = folder / "model.xml";
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path folder;
    CMemMessageLog log;
    TessellarTest::CFakeTimerProvider timers;
    TessellarTest::CFakeInvoker invoker;
    CSkinModel model{&timers, &invoker, &log};
};

TEST_F(SkinLoadingFileTest, LoadsOnlyWhatTheModelReferences)
{
    const std::string path =
        Write(R"(<MODEL id="global"><PARAM id="a" persistent="true"/><PARAM id="b"/></MODEL>)");
    EXPECT_TRUE(LoadSkinModel(path.c_str(), model, &log));
    EXPECT_STREQ(model.GetName(), "global");
    EXPECT_NE(model.GetObjects().FindObject("a"), nullptr);
    // Nothing refers to b and it is not persistent, so it is left out. Being persistent is enough
    // to keep a, which nothing refers to either.
    EXPECT_EQ(model.GetObjects().FindObject("b"), nullptr);
    EXPECT_TRUE(model.IsEnabled());
}

TEST_F(SkinLoadingFileTest, WrongRootOrMissingFileFails)
{
    const std::string path = Write(R"(<SKIN><PARAM id="a"/></SKIN>)");
    EXPECT_FALSE(LoadSkinModel(path.c_str(), model, &log));
    // A wrong root is reported in the log as well as by the result, so the caller can say why the
    // load failed.
    EXPECT_GT(log.GetMessageCount(Core::kSeverityError), 0);
    EXPECT_FALSE(LoadSkinModel((folder / "none.xml").c_str(), model, &log));
}

} // namespace SkinLoadingTest
