// The forty controls mapped to a hosted plug-in's parameters, as a user meets them in the product's
// window with the VST 2 effect fixture in slot 0: mapped from the slot's menu while the chain runs,
// loaded with a preset, and following the plug-in's own program change through a restore.

#include "FactorySkinSupport.h"

#include "audio/vsthost/VSTPluginAdapter.h"
#include "core/Command.h"
#include "serialization/XmlDataObject.h"

namespace FactorySkinTest
{
namespace
{

using PluginsFilters::TessellarParams::kFirstControl;

// Control k as the host and the skin address it ("dsp.input<index>", 0 being the bypass).
int ControlIndex(int k)
{
    return kFirstControl + 1 + k;
}

// A mapping table record as a preset holds it: control k drives parameter entries[k] of slot 0.
std::string MappingRecord(const std::vector<int>& params)
{
    const std::string key = "Y29udGVudHtEMEEyMkRBNC04M0IxLTRkZDQtQTAzNy03NTA5RDA2NkVFMjZ9"; // content{class}
    std::string entries;
    for (std::size_t k = 0; k < params.size(); ++k)
        entries += "<m" + std::to_string(k) + " pluginPropIndex=\"0\" paramIndex=\"" + std::to_string(params[k]) +
                   "\"/>";
    return "<obj64 isNull=\"0\" type=\"{D0A22DA4-83B1-4dd4-A037-7509D066EE26}\"><" + key + "><map mCount=\"" +
           std::to_string(params.size()) + "\">" + entries + "</map></" + key + "></obj64>";
}

// Renders a block whenever a chain parameter changes: the audio thread goes on while the GUI works.
class CBlockOnChange
{
public:
    CBlockOnChange(CProductWindow& product, int index)
        : m_product(product), m_event(product.Core().GetHostInputParams()->GetAt(index).GetValueChangedEvent())
    {
        m_event.AddListener(m_command);
    }
    ~CBlockOnChange() { m_event.DetachListener(&m_command); }
    CBlockOnChange(const CBlockOnChange&) = delete;
    CBlockOnChange& operator=(const CBlockOnChange&) = delete;

private:
    void Run() { m_product.Render(0.5f, 0.5f); }

    CProductWindow& m_product;
    Velto::Core::IEventProvider& m_event;
    Velto::Core::TCommand<CBlockOnChange> m_command{this, &CBlockOnChange::Run};
};

class FactorySkinMappedControls : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TESSELLAR_HEADLESS", "1", 1);
        ASSERT_TRUE(product.Open());
    }
    void TearDown() override { unsetenv("TESSELLAR_HEADLESS"); }

    SVST2FixtureProbe* Probe()
    {
        auto* adapter = dynamic_cast<Audio::VSTHost::CVSTPluginAdapter*>(product.Hosted(0));
        return adapter != nullptr ? GetFixtureProbe(adapter->GetEffect()) : nullptr;
    }
    bool LoadFixture()
    {
        product.user.chosen = FixtureEffect();
        product.ChooseFromSlotMenu(0, "Load VST...");
        return Probe() != nullptr;
    }
    double Control(int k) { return product.Value("dsp.input" + std::to_string(ControlIndex(k))); }

    CProductWindow product;
};

TEST_F(FactorySkinMappedControls, MapAllParamsWhileTheChainRunsMovesNoParameter)
{
    ASSERT_TRUE(LoadFixture());
    const float values[] = {0.1f, 0.5f, 0.9f};
    for (int p = 0; p < 3; ++p)
        Probe()->params[p] = values[p];
    // Mapped one by one from the last: Control 01 drives Mode, Control 03 Gain.
    for (const char* name : {"Mode", "Mix", "Gain"})
        product.ChooseFromSlotMenu(0, std::string("Params Map|") + name);
    product.Render(0.5f, 0.5f);
    ASSERT_EQ(product.MappedParameters(0), (std::vector<int>{2, 1, 0}));
    EXPECT_NEAR(Control(0), 90.0, 1e-4);

    // Map All takes the controls in the parameters' order; blocks run between its steps.
    const CBlockOnChange blocks[] = {{product, ControlIndex(0)}, {product, ControlIndex(1)}, {product, ControlIndex(2)}};
    product.ChooseFromSlotMenu(0, "Params Map|Map All Params");
    product.Render(0.5f, 0.5f);
    EXPECT_EQ(product.MappedParameters(0), (std::vector<int>{0, 1, 2}));
    for (int p = 0; p < 3; ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_FLOAT_EQ(Probe()->params[p], values[p]) << "the parameter stays where it was";
        EXPECT_NEAR(Control(p), values[p] * 100.0, 1e-4) << "its control shows it";
    }
}

TEST_F(FactorySkinMappedControls, APresetSetsTheMappedParametersFromItsControlsEveryTime)
{
    // The record holds Gain at 0.2; Control 01, mapped to it, stands at 70. Control 02 names a
    // parameter the plug-in does not have.
    const std::string preset =
        Preset("p1=\"1\" p2=\"1\" p" + std::to_string(ControlIndex(0)) + "=\"70\" p" +
                   std::to_string(ControlIndex(1)) + "=\"20\"",
               FixtureRecord(0, FixtureEffectPath(), 0.2) + MappingRecord({0, 7}));
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE("load " + std::to_string(load + 1));
        ASSERT_TRUE(product.LoadPreset(preset));
        product.Render(0.5f, 0.5f);
        product.Idle();
        ASSERT_NE(Probe(), nullptr);
        EXPECT_EQ(Control(0), 70.0);
        EXPECT_FLOAT_EQ(Probe()->params[0], 0.7f) << "the parameter is where its control shows it";
        EXPECT_FLOAT_EQ(Probe()->params[1], 0.0f) << "a parameter no control drives keeps the preset's value";
    }
}

TEST_F(FactorySkinMappedControls, AProgramOfThePluginMovesItsMappedControlAndSurvivesARestore)
{
    ASSERT_TRUE(LoadFixture());
    Probe()->programsSetMode = true;
    Probe()->params[2] = 0.5f;
    product.ChooseFromSlotMenu(0, "Params Map|Map All Params");
    product.Render(0.5f, 0.5f);
    EXPECT_NEAR(Control(2), 50.0, 1e-4);

    product.ChooseFromSlotMenu(0, "Presets|Second");
    product.Idle();
    EXPECT_FLOAT_EQ(Probe()->params[2], 1.0f);
    EXPECT_NEAR(Control(2), 100.0, 1e-4) << "Control 03 follows Mode";
    product.Render(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(Probe()->params[2], 1.0f);

    // The session is saved, the host moves the control, the session is restored.
    Velto::Serialization::CXmlDataObject state("Preset");
    ASSERT_TRUE(product.Core().SerializeTo(state));
    product.SetChainValue(ControlIndex(2), 0.0);
    product.Render(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(Probe()->params[2], 0.0f);
    ASSERT_TRUE(product.Core().DeSerializeFrom(state));
    product.Idle();
    product.Render(0.5f, 0.5f);
    product.Idle();
    EXPECT_NEAR(Control(2), 100.0, 1e-4);
    EXPECT_FLOAT_EQ(Probe()->params[2], 1.0f) << "the program's value came back";
}

} // namespace
} // namespace FactorySkinTest
