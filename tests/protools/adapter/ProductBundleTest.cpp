// The product's bundle as the host stand-in loads it: through its Pro Tools entry points only.

#include <gtest/gtest.h>

#include "platform/protools/FicTypes.h"
#include "platform/protools/ProToolsHost.h"
#include "serialization/XmlDataObject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ProductBundleTests
{
namespace
{

constexpr std::uint32_t kMaker = 0x74726E77; // 'trnw'
constexpr UInt32 kStereoType = 0x30303130;   // '0010': configuration 1, the first stereo one
constexpr SInt32 kFrames = 32;

std::string Pascal(const char* text)
{
    return std::string(text + 1, static_cast<unsigned char>(text[0]));
}

// The product's bundle loaded into `host`, started, and its plug-in opened, as a host session does.
::testing::AssertionResult OpenBundle(ProToolsStandIn::CProToolsHost& host)
{
    host.SupplyDataBlocks(true);
    if (!host.Load(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm"))
        return ::testing::AssertionFailure() << "the bundle did not load";
    if (const SInt32 started = host.Start(); started != 0)
        return ::testing::AssertionFailure() << "the start answered " << started;
    if (const SInt32 opened = host.Call<SInt32>(91, 3); opened != 0)
        return ::testing::AssertionFailure() << "the plug-in's opening answered " << opened;
    return ::testing::AssertionSuccess();
}

// The instance's worker: the structure of kind 7 the plug-in published; null when there is none.
const void* FindWorker(const ProToolsStandIn::CProToolsHost& host)
{
    const void* worker = nullptr;
    for (const auto& [object, structure] : host.Structures())
        if (structure.kind == 7)
            worker = object;
    return worker;
}

TEST(ProductBundle, TheHostLoadsTheEffectAndRendersAnInstance)
{
    ProToolsStandIn::CProToolsHost host;
    ASSERT_TRUE(OpenBundle(host));
    SInt16 types = 0;
    ASSERT_EQ(host.Call<SInt16*>(22, &types), 0);
    EXPECT_GE(types, 1);
    // The types offered, by type index: one per channel configuration, the stereo one among them.
    UInt32 stereo = 0;
    for (SInt32 t = 1; t <= types; ++t)
    {
        UInt32 maker = 0;
        UInt32 product = 0;
        UInt32 type = 0;
        ASSERT_EQ((host.Call<SInt32, UInt32*, UInt32*, UInt32*>(6, t, &maker, &product, &type)), 0);
        SInt16 in = 0;
        SInt16 out = 0;
        host.Call<UInt32, SInt32, SInt16*>(10, type, 0, &in);
        host.Call<UInt32, SInt32, SInt16*>(17, type, 0, &out);
        if (in == 2 && out == 2 && stereo == 0)
            stereo = type;
    }
    ASSERT_EQ(stereo, kStereoType);
    char name[64] = {};
    ASSERT_EQ((host.Call<UInt32, SInt32, char*>(5, kStereoType, 31, name)), 0);
    EXPECT_FALSE(Pascal(name).empty());

    SInt32 id = 0;
    ASSERT_EQ((host.Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
    // The stereo type has a side-chain input: ports 1 and 2 and the side chain at 3.
    SPlugInConnection inputs[3] = {};
    SPlugInConnection outputs[2] = {};
    for (SInt32 p = 1; p <= 3; ++p)
        ASSERT_EQ((host.Call<UInt32, SInt32, SInt32, std::intptr_t>(30, kStereoType, id, p,
                                                                     reinterpret_cast<std::intptr_t>(&inputs[p - 1]))),
                  0);
    for (SInt32 p = 1; p <= 2; ++p)
        ASSERT_EQ((host.Call<UInt32, SInt32, SInt32, std::intptr_t>(
                      31, kStereoType, id, p, reinterpret_cast<std::intptr_t>(&outputs[p - 1]))),
                  0);
    SInt32 controls = 0;
    ASSERT_EQ((host.Call<UInt32, SInt32, SInt32*>(40, kStereoType, id, &controls)), 0);
    EXPECT_GT(controls, 40);

    const void* worker = FindWorker(host);
    ASSERT_NE(worker, nullptr);
    std::vector<float> in[3] = {std::vector<float>(kFrames, 0.25f), std::vector<float>(kFrames, -0.25f),
                                std::vector<float>(kFrames, 0.0f)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    ProToolsStandIn::SHostRenderBlock block;
    block.inputs = {in[0].data(), in[1].data(), in[2].data()};
    block.outputs = {out[0].data(), out[1].data()};
    for (int i = 0; i < 8; ++i)
    {
        block.outputs = {out[0].data(), out[1].data()};
        ASSERT_TRUE(host.RenderWorker(worker, block));
    }
    EXPECT_EQ(block.outputs[0], out[0].data());
    // The empty chain passes its input through (after its latency, which is none).
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);

    SInt32 size = 0;
    ASSERT_EQ((host.Call<UInt32, SInt32, UInt32, SInt32*>(65, kStereoType, id, kMaker, &size)), 0);
    ASSERT_GT(size, 57);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    chunk->fSize = size;
    ASSERT_EQ((host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, kStereoType, id, kMaker, chunk)), 0);
    UInt8 equal = 1;
    ASSERT_EQ((host.Call<UInt32, SInt32, SFicPlugInChunk*, UInt8*>(128, kStereoType, id, chunk, &equal)), 0);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ((host.Call<UInt32, SInt32>(20, kStereoType, id)), 0);
    host.ClosePlugIn();
}

// A host that closes the plug-in and another that opens it again in the same process: the second
// gets an instance published through its own structure service, not the first host's.
TEST(ProductBundle, ASecondHostOpensThePlugInAfresh)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ProToolsStandIn::CProToolsHost host;
        ASSERT_TRUE(OpenBundle(host));
        SInt32 id = 0;
        ASSERT_EQ((host.Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
        int workers = 0;
        for (const auto& [object, structure] : host.Structures())
            workers += structure.kind == 7 ? 1 : 0;
        EXPECT_EQ(workers, 1);
        EXPECT_EQ((host.Call<UInt32, SInt32>(20, kStereoType, id)), 0);
        host.ClosePlugIn();
    }
}

// A state chunk is outside input: every input parameter it restores ends inside its description's
// range (In Gain at +100 dB rendered at +90 dBFS, +1000 dB gave NaN), and a value that is no number
// at all keeps the parameter's default instead of becoming its maximum (the host bypass on).
// Input parameters: p0 Bypass, p1 Columns (1 to 8, 3), p2 Rows (1 to 8, 2), p3 Mix (0 to 100 %,
// 100), p4 In Gain and p5 Out Gain (-40 to +40 dB, 0).
struct SRestoreCase
{
    const char* key;
    const char* stored;
    double restored;
};

const SRestoreCase kRestoreCases[] = {
    {"p4", "100", 40.0},    {"p4", "1000", 40.0},   {"p4", "-1000", -40.0}, {"p5", "1e308", 40.0},
    {"p5", "-75.5", -40.0}, {"p3", "250", 100.0},   {"p3", "-1", 0.0},      {"p2", "0", 1.0},
    {"p2", "1e9", 8.0},     {"p1", "99", 8.0},      {"p1", "-5", 1.0},      {"p4", "12.5", 12.5},
    {"p0", "inf", 0.0},     {"p1", "nan", 3.0},     {"p2", "inf", 2.0},     {"p4", "-inf", 0.0},
    {"p5", "nan", 0.0},     {"p3", "-nan", 100.0},
};

// A state document whose one input parameter `key` holds `stored`; the others take their defaults.
std::string StateWith(const char* key, const char* stored)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset version=\"4\"><inputParams count=\"88\" ") +
           key + "=\"" + stored + "\"/></Preset>";
}

TEST(ProductBundle, RestoredParametersStayInsideTheirRanges)
{
    ProToolsStandIn::CProToolsHost host;
    ASSERT_TRUE(OpenBundle(host));
    SInt32 id = 0;
    ASSERT_EQ((host.Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
    const void* worker = FindWorker(host);
    ASSERT_NE(worker, nullptr);

    auto save = [&] {
        SInt32 size = 0;
        if (host.Call<UInt32, SInt32, UInt32, SInt32*>(65, kStereoType, id, kMaker, &size) != 0 || size <= 57)
            return std::vector<std::uint8_t>();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
        chunk->fSize = size;
        if (host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, kStereoType, id, kMaker, chunk) != 0)
            return std::vector<std::uint8_t>();
        return bytes;
    };
    // The host's header of this insert's chunks, with another text.
    const std::vector<std::uint8_t> header = save();
    ASSERT_FALSE(header.empty());
    auto restore = [&](const std::string& text) {
        std::vector<std::uint8_t> bytes(header.begin(), header.begin() + kFicPlugInChunkHeaderSize);
        bytes.insert(bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
        chunk->fSize = static_cast<SInt32>(bytes.size());
        return host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(67, kStereoType, id, kMaker, chunk);
    };
    auto saved = [&](const char* key, double& value) {
        const std::vector<std::uint8_t> bytes = save();
        if (bytes.empty())
            return false;
        const char* text = reinterpret_cast<const char*>(bytes.data() + kFicPlugInChunkHeaderSize);
        Velto::Serialization::CXmlDataObject xml("Preset");
        if (!xml.Parse(text, std::strlen(text)))
            return false;
        Velto::Serialization::CXmlBaseDataObject params(xml.GetElement()->FirstChildElement("inputParams"),
                                                        Velto::Serialization::CXmlBaseDataObject::kAttributeLayout,
                                                        nullptr);
        return params.GetElement() != nullptr && params.ReadDouble(key, value);
    };

    for (const SRestoreCase& c : kRestoreCases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        ASSERT_EQ(restore(StateWith(c.key, c.stored)), 0);
        double value = -12345.0;
        ASSERT_TRUE(saved(c.key, value));
        EXPECT_EQ(value, c.restored);
    }

    // What the host hears: In Gain stored at +1000 dB renders at +40 dB, finite.
    ASSERT_EQ(restore(StateWith("p4", "1000")), 0);
    std::vector<float> in[3] = {std::vector<float>(kFrames, 0.25f), std::vector<float>(kFrames, -0.25f),
                                std::vector<float>(kFrames, 0.0f)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    ProToolsStandIn::SHostRenderBlock block;
    block.inputs = {in[0].data(), in[1].data(), in[2].data()};
    for (int i = 0; i < 200; ++i)
    {
        block.outputs = {out[0].data(), out[1].data()};
        ASSERT_TRUE(host.RenderWorker(worker, block));
    }
    for (int c = 0; c < 2; ++c)
    {
        for (float sample : out[c])
        {
            ASSERT_TRUE(std::isfinite(sample));
            EXPECT_NEAR(std::fabs(sample), 25.0f, 0.01f);
        }
    }
    EXPECT_EQ((host.Call<UInt32, SInt32>(20, kStereoType, id)), 0);
    host.ClosePlugIn();
}

} // namespace
} // namespace ProductBundleTests
