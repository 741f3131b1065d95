// The product bundle builds the plug-in models of its data folder: a copy of the effect bundle
// with model files of the test's own, loaded by the host stand-in through the Pro Tools entry
// points only. The instance model's state in the settings chunk shows what it was bound to.

#include <gtest/gtest.h>

#include "platform/protools/ProToolsHost.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ProductBundleModelsTests
{
namespace
{

namespace fs = std::filesystem;

constexpr std::uint32_t kMaker = 0x74726E77; // 'trnw'
constexpr UInt32 kStereoType = 0x30303130;   // '0010'

class BundleCopy
{
public:
    BundleCopy() : m_root(fs::temp_directory_path() / ("tessellar-bundle-models-" + std::to_string(getpid())))
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        fs::copy(fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm", m_root / "TessellarFx.dpm",
                 fs::copy_options::recursive);
        fs::create_directories(ModelFolder());
    }
    ~BundleCopy()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path ModelFolder() const { return m_root / "TessellarFx.dpm" / "Contents" / "Resources" / "TessellarFx data" / "Model"; }
    std::string Path() const { return (m_root / "TessellarFx.dpm").string(); }
    void Write(const char* file, const char* text) const { std::ofstream(ModelFolder() / file) << text; }

private:
    fs::path m_root;
};

// The settings chunk of one new stereo instance, as text.
std::string InstanceChunk(const BundleCopy& bundle)
{
    ProToolsStandIn::CProToolsHost host;
    host.SupplyDataBlocks(true);
    EXPECT_TRUE(host.Load(bundle.Path()));
    EXPECT_EQ(host.Start(), 0);
    EXPECT_EQ(host.Call<SInt32>(91, 3), 0);
    SInt32 id = 0;
    EXPECT_EQ((host.Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
    SInt32 size = 0;
    EXPECT_EQ((host.Call<UInt32, SInt32, UInt32, SInt32*>(65, kStereoType, id, kMaker, &size)), 0);
    std::string text;
    if (size > static_cast<SInt32>(offsetof(SFicPlugInChunk, fData)))
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
        chunk->fSize = size;
        EXPECT_EQ((host.Call<UInt32, SInt32, UInt32, SFicPlugInChunk*>(66, kStereoType, id, kMaker, chunk)), 0);
        text.assign(reinterpret_cast<const char*>(chunk->fData), bytes.size() - offsetof(SFicPlugInChunk, fData));
    }
    EXPECT_EQ((host.Call<UInt32, SInt32>(20, kStereoType, id)), 0);
    host.ClosePlugIn();
    return text;
}

// The global model has no persistent object, so nothing is written to the user's preferences.
TEST(ProductBundleModels, TheDataFolderModelsLoadIntoAnInstance)
{
    BundleCopy bundle;
    bundle.Write("global.model", R"(<MODEL id="globals"><PARAM id="level" min="0" max="10" default="4" exposed="true"/></MODEL>)");
    bundle.Write("shared.model", R"(<MODEL id="shared"><PARAM id="trim" min="0" max="10" default="3" exposed="true"/></MODEL>)");
    bundle.Write("model.model", R"(<MODEL id="instance">
  <PARAM id="fromGlobal" min="0" max="10" persistent="true"/>
  <PARAM id="fromShared" min="0" max="10" persistent="true"/>
  <PARAM id="inputs" min="0" max="1000" default="$PLUGIN_INPUT_PARAMS_COUNT$" persistent="true"/>
  <PARAM_LINK from="globals.level" to="fromGlobal"/>
  <PARAM_LINK from="shared.trim" to="fromShared"/>
</MODEL>)");
    const std::string chunk = InstanceChunk(bundle);
    const std::size_t model = chunk.find("<model><instance><state");
    ASSERT_NE(model, std::string::npos) << chunk.substr(chunk.size() > 600 ? chunk.size() - 600 : 0);
    const std::string state = chunk.substr(model);
    SCOPED_TRACE(state);
    // Bound to the global and the shared model, and told the plug-in's input count.
    EXPECT_NE(state.find(R"(name="fromGlobal" value="4")"), std::string::npos);
    EXPECT_NE(state.find(R"(name="fromShared" value="3")"), std::string::npos);
    const std::size_t count = chunk.find(R"(<inputParams count=")");
    ASSERT_NE(count, std::string::npos);
    const std::string inputs = chunk.substr(count + 20, chunk.find('"', count + 20) - count - 20);
    EXPECT_NE(state.find(R"(name="inputs" value=")" + inputs + '"'), std::string::npos) << inputs;
}

} // namespace
} // namespace ProductBundleModelsTests
