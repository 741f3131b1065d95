// Many inserts of the product in one host session, as a Pro Tools session holds them: made and
// deleted in any order, each with a state of its own, rendered on threads of their own while the
// main thread makes another. The bundle is loaded through its Pro Tools entry points only.

#include <gtest/gtest.h>

#include "fixtures/vst2_plugins/VST2FixtureProbe.h"
#include "platform/protools/FicTypes.h"
#include "platform/protools/HostMIDI.h"
#include "platform/protools/ProToolsHost.h"
#include "support/RealTimeRegion.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ProductBundleInsertsTests
{
namespace
{

constexpr std::uint32_t kMaker = 0x74726E77; // 'trnw'
constexpr SInt32 kFrames = 32;
constexpr float kIn = 0.25f;

// A state whose Out Gain (p5) is `db`; everything else takes its default.
std::string GainState(const char* db)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset version=\"4\"><inputParams count=\"88\" "
                       "p5=\"") +
           db + "\"/></Preset>";
}

// One column and row whose slot holds the effect fixture (out = in * 2 * p0) at `p0`.
std::string FixtureState(double p0)
{
    const std::string id = std::to_string(kFixtureEffectID);
    const std::string path = std::string(TESSELLAR_FIXTURES_DIR) + "/vst2_plugins/VST2FixtureEffect";
    const std::string key = "Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9"; // content{class}
    return "<Preset version=\"4\" progName=\"Test\"><inputParams count=\"88\" p1=\"1\" p2=\"1\"/>"
           "<inputCustomProperties count=\"66\"><obj0 isNull=\"0\" type=\"{37B3E375-2258-4189-8507-350088B68F4C}\"><" +
           key + " type=\"vst\" path=\"" + path + "\" pluginID=\"" + id +
           "\" savedState=\"1\" pluginName=\"Fixture\"><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/><plugin" + id +
           " version=\"2\" bypassed=\"0\" uniqueID=\"" + id + "\" p0=\"" + std::to_string(p0) +
           "\" p1=\"0\" p2=\"0\" programNumber=\"0\" programName=\"A\"/></" + key +
           "></obj0></inputCustomProperties></Preset>";
}

struct SInsert
{
    SInt32 id = 0;
    const void* worker = nullptr;
};

// The effect bundle opened in a host; inserts are made, saved, restored, rendered and deleted as
// the host does it.
class CSession
{
public:
    ::testing::AssertionResult Open(const std::string& bundle = std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm")
    {
        host.SupplyDataBlocks(true);
        if (!host.Load(bundle))
            return ::testing::AssertionFailure() << "the bundle did not load";
        if (const SInt32 started = host.Start(); started != 0)
            return ::testing::AssertionFailure() << "the start answered " << started;
        if (const SInt32 opened = host.Call<SInt32>(91, 3); opened != 0)
            return ::testing::AssertionFailure() << "the plug-in's opening answered " << opened;
        // The first type with two inputs and two outputs.
        SInt16 types = 0;
        host.Call<SInt16*>(22, &types);
        for (SInt32 t = 1; t <= types && type == 0; ++t)
        {
            UInt32 maker = 0;
            UInt32 product = 0;
            UInt32 id = 0;
            SInt16 in = 0;
            SInt16 out = 0;
            if (host.Call<SInt32, UInt32*, UInt32*, UInt32*>(6, t, &maker, &product, &id) == 0 &&
                host.Call<UInt32, SInt32, SInt16*>(10, id, 0, &in) == 0 &&
                host.Call<UInt32, SInt32, SInt16*>(17, id, 0, &out) == 0 && in == 2 && out == 2)
                type = id;
        }
        if (type == 0)
            return ::testing::AssertionFailure() << "no stereo type";
        return ::testing::AssertionSuccess();
    }
    ~CSession() { host.ClosePlugIn(); }

    // A new stereo insert and the render worker it published; a zero id when it failed.
    SInsert Make()
    {
        const std::set<const void*> before = Workers();
        SInsert insert;
        if ((host.Call<UInt32, SInt32*>(19, type, &insert.id)) != 0)
            return SInsert();
        for (const void* worker : Workers())
            if (before.count(worker) == 0)
                insert.worker = worker;
        return insert;
    }
    SInt32 Delete(const SInsert& insert) { return host.Call<UInt32, SInt32>(20, type, insert.id); }

    std::vector<std::uint8_t> Chunk(const SInsert& insert)
    {
        SInt32 size = 0;
        if (host.Call<UInt32, SInt32, UInt32, SInt32*>(65, type, insert.id, kMaker, &size) != 0 ||
            size <= static_cast<SInt32>(kFicPlugInChunkHeaderSize))
            return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
        chunk->fSize = size;
        if (host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, type, insert.id, kMaker, chunk) != 0)
            return {};
        return bytes;
    }
    std::string Text(const SInsert& insert)
    {
        const std::vector<std::uint8_t> bytes = Chunk(insert);
        if (bytes.empty())
            return {};
        const char* text = reinterpret_cast<const char*>(bytes.data() + kFicPlugInChunkHeaderSize);
        return std::string(text, strnlen(text, bytes.size() - kFicPlugInChunkHeaderSize));
    }
    SInt32 Restore(const SInsert& insert, std::vector<std::uint8_t> bytes)
    {
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
        return host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, type, insert.id, kMaker, chunk);
    }
    // Restores a state text under the insert's own chunk header.
    SInt32 Restore(const SInsert& insert, const std::string& text)
    {
        const std::vector<std::uint8_t> own = Chunk(insert);
        if (own.empty())
            return -1;
        std::vector<std::uint8_t> bytes(own.begin(), own.begin() + kFicPlugInChunkHeaderSize);
        bytes.insert(bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
        reinterpret_cast<SFicPlugInChunk*>(bytes.data())->fSize = static_cast<SInt32>(bytes.size());
        return Restore(insert, std::move(bytes));
    }

    ProToolsStandIn::CProToolsHost host;
    UInt32 type = 0;

private:
    std::set<const void*> Workers() const
    {
        std::set<const void*> workers;
        for (const auto& [object, structure] : host.Structures())
            if (structure.kind == 7)
                workers.insert(object);
        return workers;
    }
};

// Stereo buffers of one insert's blocks: a constant input, what the last block gave.
struct CBlocks
{
    std::vector<float> in[3] = {std::vector<float>(kFrames, kIn), std::vector<float>(kFrames, -kIn),
                                std::vector<float>(kFrames, 0.0f)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    ProToolsStandIn::SHostRenderBlock block;

    // Renders `count` blocks through the worker; false when the host could not call it.
    bool Render(ProToolsStandIn::CProToolsHost& host, const void* worker, int count)
    {
        ProToolsStandIn::SHostWorkerCall call;
        return host.FindWorkerCall(worker, call) && Render(host, call, count);
    }
    // The same with the worker found before, as a render thread of the host's engine does.
    bool Render(const ProToolsStandIn::CProToolsHost& host, const ProToolsStandIn::SHostWorkerCall& call, int count)
    {
        block.inputs = {in[0].data(), in[1].data(), in[2].data()};
        for (int i = 0; i < count; ++i)
        {
            block.outputs = {out[0].data(), out[1].data()};
            if (!host.RenderWorker(call, block))
                return false;
        }
        return true;
    }
    // The gain the last block had on both channels; NaN when the channels disagree or vary.
    float Gain() const
    {
        const float* left = block.outputs[0];
        const float* right = block.outputs[1];
        const float gain = left[kFrames - 1] / kIn;
        for (SInt32 f = 0; f < kFrames; ++f)
            if (std::fabs(left[f] / kIn - gain) > 1e-4f || std::fabs(right[f] / -kIn - gain) > 1e-4f)
                return NAN;
        return gain;
    }
};

float GainOf(CSession& session, const SInsert& insert)
{
    CBlocks blocks;
    if (!blocks.Render(session.host, insert.worker, 200))
        return NAN;
    return blocks.Gain();
}

constexpr float kTenth = 0.1f;      // -20 dB
constexpr float kHalf = 0.501187f;  // -6 dB
constexpr float kDouble = 1.995262f; // +6 dB

// Inserts deleted first-made first, in the middle and last, and made again after all went: each
// keeps its own state and renders it; a new one starts from the defaults.
TEST(ProductBundleInserts, InsertsMadeAndDeletedInAnyOrderKeepTheirOwnState)
{
    CSession session;
    ASSERT_TRUE(session.Open());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const SInsert a = session.Make();
        const SInsert b = session.Make();
        const SInsert c = session.Make();
        for (const SInsert& insert : {a, b, c})
            ASSERT_NE(insert.worker, nullptr);
        ASSERT_EQ(session.Restore(a, GainState("-20")), 0);
        ASSERT_EQ(session.Restore(b, GainState("-6")), 0);
        ASSERT_EQ(session.Restore(c, GainState("6")), 0);
        EXPECT_NEAR(GainOf(session, a), kTenth, 1e-4f);

        ASSERT_EQ(session.Delete(a), 0);
        EXPECT_NEAR(GainOf(session, b), kHalf, 1e-4f);
        EXPECT_NEAR(GainOf(session, c), kDouble, 1e-4f);
        const SInsert d = session.Make();
        ASSERT_NE(d.worker, nullptr);
        EXPECT_NEAR(GainOf(session, d), 1.0f, 1e-6f);
        ASSERT_EQ(session.Delete(c), 0);
        EXPECT_NEAR(GainOf(session, b), kHalf, 1e-4f);
        EXPECT_NEAR(GainOf(session, d), 1.0f, 1e-6f);
        ASSERT_EQ(session.Delete(b), 0);
        ASSERT_EQ(session.Delete(d), 0);
    }
}

// Both bundles, one session each: inserts made and deleted first-made first and in the middle,
// and made again after all went, give back to the host everything they took (its structures, its
// control listeners, its MIDI clients) and keep their own states.
TEST(ProductBundleInserts, EachBundlesInsertsGiveBackWhatTheyTook)
{
    for (const char* name : {"TessellarFx", "TessellarSynth"})
    {
        SCOPED_TRACE(name);
        CSession session;
        ASSERT_TRUE(session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/" + name + ".dpm"));
        const std::size_t structures = session.host.Structures().size();
        const std::size_t listeners = session.host.Listeners().size();
        const std::size_t midiClients = session.host.MIDI().ClientCount();
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            SInsert inserts[4] = {session.Make(), session.Make(), session.Make()};
            ASSERT_EQ(session.Restore(inserts[1], GainState("-6")), 0);
            ASSERT_EQ(session.Delete(inserts[0]), 0);
            inserts[3] = session.Make();
            for (const SInsert& insert : inserts)
                ASSERT_NE(insert.worker, nullptr);
            ASSERT_EQ(session.Restore(inserts[3], session.Chunk(inserts[1])), 0);
            EXPECT_EQ(session.Text(inserts[3]), session.Text(inserts[1]));
            EXPECT_NE(session.Text(inserts[2]), session.Text(inserts[1]));
            ASSERT_EQ(session.Delete(inserts[2]), 0);
            ASSERT_EQ(session.Delete(inserts[1]), 0);
            ASSERT_EQ(session.Delete(inserts[3]), 0);
            EXPECT_EQ(session.host.Structures().size(), structures);
            EXPECT_EQ(session.host.Listeners().size(), listeners);
            EXPECT_EQ(session.host.MIDI().ClientCount(), midiClients);
        }
    }
}

// One insert's chunk restored into another gives it the same state; the two stay apart afterwards.
TEST(ProductBundleInserts, AChunkOfOneInsertRestoredIntoAnother)
{
    CSession session;
    ASSERT_TRUE(session.Open());
    const SInsert a = session.Make();
    const SInsert b = session.Make();
    ASSERT_EQ(session.Restore(a, GainState("-6")), 0);
    const std::vector<std::uint8_t> chunk = session.Chunk(a);
    ASSERT_FALSE(chunk.empty());
    ASSERT_EQ(session.Restore(b, chunk), 0);
    EXPECT_EQ(session.Text(b), session.Text(a));
    EXPECT_NEAR(GainOf(session, b), kHalf, 1e-4f);

    ASSERT_EQ(session.Restore(b, GainState("6")), 0);
    EXPECT_NEAR(GainOf(session, a), kHalf, 1e-4f);
    EXPECT_NEAR(GainOf(session, b), kDouble, 1e-4f);
    UInt8 equal = 1;
    std::vector<std::uint8_t> ofA = session.Chunk(a);
    ASSERT_EQ((session.host.Call<UInt32, SInt32, SFicPlugInChunk*, UInt8*>(
                  128, session.type, b.id, reinterpret_cast<SFicPlugInChunk*>(ofA.data()), &equal)),
              0);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(session.Delete(a), 0);
    ASSERT_EQ(session.Delete(b), 0);
}

// Two inserts render on threads of their own, as the host's engine runs them, while the main
// thread makes a third, restores states into it and deletes it again, and restores the first's
// own state into it as it renders: every block of the two keeps their own gain, and their threads
// neither allocate nor wait for a lock. Once with the chain's own gain, once with the same hosted plug-in in all
// three (the third loads it while the others run it).
struct SThreadsCase
{
    const char* what;
    std::string states[3];
    float gains[3];
};

TEST(ProductBundleInserts, TwoInsertsRenderOnThreadsWhileAThirdIsMadeAndRestored)
{
    const SThreadsCase cases[] = {
        {"out gain", {GainState("-6"), GainState("6"), GainState("-20")}, {kHalf, kDouble, kTenth}},
        {"hosted plug-in", {FixtureState(0.25), FixtureState(0.75), FixtureState(0.05)}, {0.5f, 1.5f, 0.1f}},
    };
    for (const SThreadsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSession session;
        ASSERT_TRUE(session.Open());
        const SInsert a = session.Make();
        const SInsert b = session.Make();
        ASSERT_NE(a.worker, nullptr);
        ASSERT_NE(b.worker, nullptr);
        ASSERT_EQ(session.Restore(a, c.states[0]), 0);
        ASSERT_EQ(session.Restore(b, c.states[1]), 0);
        ASSERT_NEAR(GainOf(session, a), c.gains[0], 1e-4f);
        ASSERT_NEAR(GainOf(session, b), c.gains[1], 1e-4f);

        std::atomic<bool> stop{false};
        std::atomic<int> wrongBlocks{0};
        std::atomic<int> blocks[2] = {0, 0};
        // What the render threads did that an audio thread must not: allocate, free, wait for a lock.
        std::atomic<int> allocations{0};
        std::atomic<int> locks{0};
        auto render = [&](ProToolsStandIn::SHostWorkerCall call, float gain, std::atomic<int>& count)
        {
            CBlocks buffers;
            // A block on this thread first: what a plug-in sets up once may allocate.
            buffers.Render(session.host, call, 1);
            Velto::Tests::CRealTimeRegion region;
            while (!stop.load())
            {
                const bool rendered = buffers.Render(session.host, call, 1);
                region.Pause();
                if (!rendered || !(std::fabs(buffers.Gain() - gain) < 1e-4f))
                    wrongBlocks.fetch_add(1);
                count.fetch_add(1);
                region.Resume();
            }
            region.Close();
            allocations.fetch_add(region.Allocations());
            locks.fetch_add(region.Locks());
        };
        ProToolsStandIn::SHostWorkerCall calls[2];
        ASSERT_TRUE(session.host.FindWorkerCall(a.worker, calls[0]));
        ASSERT_TRUE(session.host.FindWorkerCall(b.worker, calls[1]));
        std::thread first(render, calls[0], c.gains[0], std::ref(blocks[0]));
        std::thread second(render, calls[1], c.gains[1], std::ref(blocks[1]));
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(round);
            const SInsert third = session.Make();
            EXPECT_NE(third.worker, nullptr);
            EXPECT_EQ(session.Restore(third, c.states[2]), 0);
            if (third.worker != nullptr)
            {
                EXPECT_NEAR(GainOf(session, third), c.gains[2], 1e-4f);
            }
            EXPECT_EQ(session.Restore(third, session.Chunk(third)), 0);
            EXPECT_EQ(session.Delete(third), 0);
            EXPECT_EQ(session.Restore(a, session.Chunk(a)), 0);
        }
        // Each thread has rendered while the main thread worked.
        while (blocks[0].load() < 100 || blocks[1].load() < 100)
            std::this_thread::yield();
        stop.store(true);
        first.join();
        second.join();
        EXPECT_EQ(wrongBlocks.load(), 0);
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(locks.load(), 0);
        EXPECT_NEAR(GainOf(session, a), c.gains[0], 1e-4f);
        EXPECT_NEAR(GainOf(session, b), c.gains[1], 1e-4f);
        ASSERT_EQ(session.Delete(a), 0);
        ASSERT_EQ(session.Delete(b), 0);
    }
}

// The same hosted plug-in in two inserts: each runs an instance of its own with the state its
// insert gave it, and a new state in one leaves the other as it was.
TEST(ProductBundleInserts, TheSameHostedPlugInInTwoInsertsKeepsTwoStates)
{
    CSession session;
    ASSERT_TRUE(session.Open());
    const SInsert a = session.Make();
    const SInsert b = session.Make();
    ASSERT_EQ(session.Restore(a, FixtureState(0.25)), 0);
    ASSERT_EQ(session.Restore(b, FixtureState(0.125)), 0);
    EXPECT_NEAR(GainOf(session, a), 0.5f, 1e-4f);
    EXPECT_NEAR(GainOf(session, b), 0.25f, 1e-4f);
    ASSERT_EQ(session.Restore(a, FixtureState(0.375)), 0);
    EXPECT_NEAR(GainOf(session, a), 0.75f, 1e-4f);
    EXPECT_NEAR(GainOf(session, b), 0.25f, 1e-4f);
    EXPECT_NE(session.Text(b).find("p0=\"0.125"), std::string::npos);
    // The first insert goes; the second's plug-in (the same module) keeps running.
    ASSERT_EQ(session.Delete(a), 0);
    EXPECT_NEAR(GainOf(session, b), 0.25f, 1e-4f);
    const SInsert c = session.Make();
    ASSERT_EQ(session.Restore(c, session.Chunk(b)), 0);
    EXPECT_NEAR(GainOf(session, c), 0.25f, 1e-4f);
    ASSERT_EQ(session.Delete(b), 0);
    EXPECT_NEAR(GainOf(session, c), 0.25f, 1e-4f);
    ASSERT_EQ(session.Delete(c), 0);
}

// A copy of the effect bundle whose data folder holds model files: every insert binds its instance
// model to the one shared model and the one global model of the process.
class CModelsBundle
{
public:
    static constexpr const char* kInstanceModel = R"(<MODEL id="instance">
  <PARAM id="fromGlobal" min="0" max="10" persistent="true"/>
  <PARAM id="fromShared" min="0" max="10" persistent="true"/>
  <PARAM_LINK from="globals.level" to="fromGlobal"/>
  <PARAM_LINK from="shared.trim" to="fromShared"/>
</MODEL>)";
    explicit CModelsBundle(const char* instanceModel = kInstanceModel)
        : m_root(std::filesystem::temp_directory_path() / ("tessellar-inserts-models-" + std::to_string(getpid())))
    {
        namespace fs = std::filesystem;
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        fs::copy(fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm", m_root / "TessellarFx.dpm",
                 fs::copy_options::recursive);
        const fs::path models = m_root / "TessellarFx.dpm" / "Contents" / "Resources" / "TessellarFx data" / "Model";
        fs::create_directories(models);
        std::ofstream(models / "global.model")
            << R"(<MODEL id="globals"><PARAM id="level" min="0" max="10" default="4" exposed="true" persistent="true"/></MODEL>)";
        std::ofstream(models / "shared.model")
            << R"(<MODEL id="shared"><PARAM id="trim" min="0" max="10" default="3" exposed="true"/></MODEL>)";
        std::ofstream(models / "model.model") << instanceModel;
    }
    ~CModelsBundle()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    CModelsBundle(const CModelsBundle&) = delete;
    CModelsBundle& operator=(const CModelsBundle&) = delete;
    std::string Path() const { return (m_root / "TessellarFx.dpm").string(); }
    void WriteInstanceModel(const char* text) const
    {
        std::ofstream(m_root / "TessellarFx.dpm" / "Contents" / "Resources" / "TessellarFx data" / "Model" /
                      "model.model")
            << text;
    }

private:
    std::filesystem::path m_root;
};

// The first-made insert goes while others hold the shared and global models; all go and a new one
// loads them again.
TEST(ProductBundleInserts, TheModelsOfTheProcessOutliveTheFirstInsertAndComeBackAfterTheLast)
{
    CModelsBundle bundle;
    CSession session;
    ASSERT_TRUE(session.Open(bundle.Path()));
    const char* const bound[] = {R"(name="fromGlobal" value="4")", R"(name="fromShared" value="3")"};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const SInsert a = session.Make();
        const SInsert b = session.Make();
        const SInsert c = session.Make();
        ASSERT_EQ(session.Delete(a), 0);
        for (const SInsert& insert : {b, c})
        {
            const std::string text = session.Text(insert);
            for (const char* value : bound)
                EXPECT_NE(text.find(value), std::string::npos) << value;
            ASSERT_EQ(session.Restore(insert, session.Chunk(insert)), 0);
        }
        EXPECT_NEAR(GainOf(session, c), 1.0f, 1e-6f);
        ASSERT_EQ(session.Delete(b), 0);
        const std::string text = session.Text(c);
        for (const char* value : bound)
            EXPECT_NE(text.find(value), std::string::npos) << value;
        ASSERT_EQ(session.Delete(c), 0);
    }
}

constexpr const char* kSetsGlobalModel = R"(<MODEL id="instance">
  <PARAM id="toGlobal" min="0" max="10" default="4" persistent="true"/>
  <PARAM id="fromGlobal" min="0" max="10" persistent="true"/>
  <PARAM_LINK from="toGlobal" to="globals.level"/>
  <PARAM_LINK from="globals.level" to="fromGlobal"/>
</MODEL>)";

// The global model holds one value for every insert: set through one insert's state, the others
// show it, and it is still there for an insert made after all went.
TEST(ProductBundleInserts, AGlobalModelValueSetInOneInsertReachesTheOthersAndOutlivesThem)
{
    // An instance value that sets the global one, and one that follows it.
    CModelsBundle bundle(kSetsGlobalModel);
    CSession session;
    ASSERT_TRUE(session.Open(bundle.Path()));
    const SInsert a = session.Make();
    const SInsert b = session.Make();
    std::string text = session.Text(a);
    const std::string was = R"(name="toGlobal" value="4")";
    const std::size_t at = text.find(was);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, was.size(), R"(name="toGlobal" value="7")");
    ASSERT_EQ(session.Restore(a, text), 0);
    EXPECT_NE(session.Text(a).find(R"(name="fromGlobal" value="7")"), std::string::npos);
    EXPECT_NE(session.Text(b).find(R"(name="fromGlobal" value="7")"), std::string::npos) << session.Text(b);
    ASSERT_EQ(session.Delete(a), 0);
    ASSERT_EQ(session.Delete(b), 0);
    // Inserts whose instance model only follows the global value: the next finds it as it was left.
    bundle.WriteInstanceModel(R"(<MODEL id="instance">
  <PARAM id="fromGlobal" min="0" max="10" persistent="true"/>
  <PARAM_LINK from="globals.level" to="fromGlobal"/>
</MODEL>)");
    const SInsert c = session.Make();
    EXPECT_NE(session.Text(c).find(R"(name="fromGlobal" value="7")"), std::string::npos) << session.Text(c);
    ASSERT_EQ(session.Delete(c), 0);
    // The user's global value goes back to its default for the tests after this one.
    bundle.WriteInstanceModel(kSetsGlobalModel);
    ASSERT_EQ(session.Delete(session.Make()), 0);
}

} // namespace
} // namespace ProductBundleInsertsTests
