/*
 * Tests the property value that holds a hosted plug-in together with its audio settings, channel
 * map and metadata configuration. Fakes count the initialisations and keep the last set-up, so the
 * tests can see when the value initialises the processor and which channel counts and
 * configuration it asks for. Settings, map and metadata may arrive before the plug-in, in which
 * case they are stored and used on installation. Other tests follow the reference counts of what
 * clones share, and the final one drives the same value through the hosting context connector.
 */
#include "HostingTestSupport.h"

#include "audio/pluginhost/AutoAudioIOMapper.h"

#include <gtest/gtest.h>

#include <memory>

namespace Velto::Audio::PluginHost::Test
{
namespace
{

using DataModel::Objects::CEmptyDynamicPropertyValue;
using DSP::AudioInitInfo;

template <class T> const char* IdOf()
{
    return Runtime::TTypeInfo<T>::TypeId;
}

// Also used by the connector test at the end: unnamed namespaces within the same enclosing
// namespace of one source file are one namespace.
AudioInitInfo Settings(double rate, int block, int inputs, int outputs)
{
    AudioInitInfo info;
    info.sampleRate = rate;
    info.maxBlockSize = block;
    info.connectedInputsCount = inputs;
    info.connectedOutputsCount = outputs;
    return info;
}

// Hands out mappers and counts what it handed out.
class CCountingMetadata : public Runtime::INamedObjectsFactory
{
public:
    void* GetObject(const char* name, const char* typeId) override
    {
        // Counts requests, including any the factory might answer with null, so a test can tell
        // how often a value asked for its mapper.
        ++asked;
        return m_factory.GetObject(name, typeId);
    }
    int asked = 0;

private:
    DSP::CAutoAudioIOMappingFactory m_factory;
};

TEST(AudioPluginPropertyValue, AnswersInterfacesByIdInOrder)
{
    CFakePluginValue value;
    EXPECT_EQ(value.GetInterface(nullptr), nullptr);
    EXPECT_EQ(value.GetInterface(CFakePluginValue::kClassId), static_cast<void*>(&value));
    // Base parts of one object can lie at different addresses, so the expected pointer is
    // converted to the interface first and to void* only then.
    EXPECT_EQ(value.GetInterface(IdOf<CAudioPluginPropertyValue>()),
              static_cast<void*>(static_cast<CAudioPluginPropertyValue*>(&value)));
    EXPECT_EQ(value.GetInterface(IdOf<IAudioPluginPropertyValue>()),
              static_cast<void*>(static_cast<IAudioPluginPropertyValue*>(&value)));
    EXPECT_EQ(value.GetInterface(IdOf<DSP::IAudioInit>()),
              static_cast<void*>(static_cast<DSP::IAudioInit*>(&value)));
    EXPECT_EQ(value.GetInterface(IdOf<DSP::IPreferencesConnect>()),
              static_cast<void*>(static_cast<DSP::IPreferencesConnect*>(&value)));
    EXPECT_EQ(value.GetInterface(IdOf<DSP::IMetadataConnect>()),
              static_cast<void*>(static_cast<DSP::IMetadataConnect*>(&value)));
    EXPECT_EQ(value.GetInterface(IdOf<DataModel::Objects::IDynamicPropertyValue>()), nullptr);
    EXPECT_EQ(value.GetInterface("{00000000-0000-0000-0000-000000000000}"), nullptr);

    // No plug-in and no map yet.
    EXPECT_EQ(value.GetInterface(IdOf<Plugin::IAudioPlugin>()), nullptr);
    EXPECT_EQ(value.GetInterface(IdOf<DSP::CProcessorIOMap>()), nullptr);
    EXPECT_EQ(value.GetPlugin(), nullptr);

    auto* plugin = new CFakePlugin(new CFakeProcessor(2, 2));
    value.Install(plugin);
    EXPECT_EQ(value.GetInterface(IdOf<Plugin::IAudioPlugin>()),
              static_cast<void*>(static_cast<Plugin::IAudioPlugin*>(plugin)));
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetOutputsCount(1));
    value.SetIOMap(map);
    // The answer is the map stored inside the value, not the local one passed to SetIOMap.
    EXPECT_EQ(value.GetInterface(IdOf<DSP::CProcessorIOMap>()), static_cast<const void*>(&value.GetIOMap()));
    const CFakePluginValue& constant = value;
    EXPECT_EQ(constant.GetInterface(IdOf<DSP::CProcessorIOMap>()),
              static_cast<const void*>(&value.GetIOMap()));
}

class PropertyValueFixture : public ::testing::Test
{
protected:
    PropertyValueFixture()
    {
        value = std::make_unique<CFakePluginValue>();
        processor = new CFakeProcessor(2, 2);
    }
    // The plug-in takes the processor over here, so a test calls this once and may then read
    // processor for as long as value holds the plug-in.
    void Install() { value->Install(new CFakePlugin(processor, &log)); }

    // Declared before value because members are destroyed in reverse order: the plug-in reports
    // its destruction to the log, which must still exist then.
    CDestructionLog log;
    std::unique_ptr<CFakePluginValue> value;
    CFakeProcessor* processor; // owned by the plug-in once installed
};

TEST_F(PropertyValueFixture, InitialisesOnlyOnARealChange)
{
    Install();
    EXPECT_EQ(processor->initCount, 0); // no sample rate yet
    // Install found no settings, so this is the first initialisation. The plug-in was already in
    // place, so resetToDefaults is false; when Install itself initialises, as in the next test, it
    // is true.
    value->Init(Settings(48000.0, 512, 2, 2));
    EXPECT_EQ(processor->initCount, 1);
    EXPECT_FALSE(processor->lastSetup.resetToDefaults);
    EXPECT_EQ(processor->lastSampleRate, 48000.0);
    EXPECT_EQ(processor->lastSetup.maxBlockSize, 512);
    EXPECT_EQ(processor->lastSetup.variationCapacity, 2);
    value->Init(Settings(48000.0, 512, 2, 2));
    EXPECT_EQ(processor->initCount, 1);
    value->Init(Settings(48000.0, 256, 2, 2));
    EXPECT_EQ(processor->initCount, 2);

    // The same map again changes nothing; another map initialises again.
    DSP::CProcessorIOMap map;
    // A new map equals the one the value starts with, so the count stays at 2. One routed input
    // makes a difference and brings it to 3.
    value->SetIOMap(map);
    EXPECT_EQ(processor->initCount, 2);
    ASSERT_TRUE(map.SetInputsCount(1));
    value->SetIOMap(map);
    EXPECT_EQ(processor->initCount, 3);
    value->SetIOMap(map);
    EXPECT_EQ(processor->initCount, 3);

    // Connecting metadata never initialises.
    CCountingMetadata metadata;
    value->ConnectMetadata(metadata);
    EXPECT_EQ(processor->initCount, 3);
}

TEST_F(PropertyValueFixture, SettingsReceivedBeforeThePluginApplyToIt)
{
    value->Init(Settings(44100.0, 128, 2, 2));
    // Install initialises at once with the stored settings, so no further Init call is needed.
    Install();
    EXPECT_EQ(processor->initCount, 1);
    EXPECT_TRUE(processor->lastSetup.resetToDefaults);
    EXPECT_EQ(processor->lastSampleRate, 44100.0);
    EXPECT_EQ(processor->lastSetup.maxBlockSize, 128);
}

TEST(AudioPluginPropertyValue, WithoutPluginSettingsAreOnlyStored)
{
    CFakePluginValue value;
    value.Init(Settings(48000.0, 64, 1, 2));
    // Without a plug-in there is nothing to initialise, but both settings and map must be readable
    // afterwards, as a later Install relies on them.
    EXPECT_EQ(value.GetInitInfo(), Settings(48000.0, 64, 1, 2));
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetOutputsCount(2));
    value.SetIOMap(map);
    EXPECT_EQ(value.GetIOMap(), map);
}

struct CRequestCase
{
    const char* name;
    std::vector<DSP::CIOConfiguration> configurations;
    AudioInitInfo settings;
    // These go straight to SetInputsCount and SetOutputsCount, which accept -1 and leave that
    // direction unrouted.
    int mapInputs, mapOutputs; // -1: not routed
    bool withMapper;
    int expectedInputs, expectedOutputs, expectedIndex;
};

class PropertyValueRequests : public ::testing::TestWithParam<CRequestCase>
{
};

TEST_P(PropertyValueRequests, AskTheProcessorForWhatItCanUse)
{
    const CRequestCase& c = GetParam();
    CFakePluginValue value;
    CCountingMetadata metadata;
    if (c.withMapper)
        value.ConnectMetadata(metadata);
    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetInputsCount(c.mapInputs));
    ASSERT_TRUE(map.SetOutputsCount(c.mapOutputs));
    value.SetIOMap(map);
    value.Init(c.settings);
    auto* processor = new CFakeProcessor(c.configurations);
    // Installed last, so that one initialisation sees metadata, map and settings together. In
    // another order the count checked below could be higher than 1.
    value.Install(new CFakePlugin(processor));
    ASSERT_EQ(processor->initCount, 1);
    EXPECT_EQ(processor->lastSetup.inputChannelCount, c.expectedInputs);
    EXPECT_EQ(processor->lastSetup.outputChannelCount, c.expectedOutputs);
    EXPECT_EQ(processor->lastSetup.ioConfigurationIndex, c.expectedIndex);
}

// Index 0 is mono and index 1 stereo. A request for one input and two outputs gets index 1,
// because mono is one output short and stereo has enough of both.
const std::vector<DSP::CIOConfiguration> kMonoStereo = {DSP::CIOConfiguration(1, 1),
                                                        DSP::CIOConfiguration(2, 2)};

// In the capped case eight connected and mapped outputs shrink to the two the processor has. In
// the last case (1, 2) lacks an input and (2, 1) lacks an output, so the index is -1. The case
// name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyValueRequests,
    ::testing::Values(
        CRequestCase{"Plain", kMonoStereo, Settings(48000, 256, 2, 2), -1, -1, true, 2, 2, 1},
        // A map of one input makes the processor be asked for one input.
        CRequestCase{"MapOneInput", kMonoStereo, Settings(48000, 256, 2, 2), 1, -1, true, 1, 2, 1},
        // More outputs than the processor has are never asked for.
        CRequestCase{"ManyOutputsCapped", kMonoStereo, Settings(48000, 256, 2, 8), 2, 8, false, 2, 2, 1},
        // The mapper turns mono-to-stereo into stereo.
        CRequestCase{"MonoToStereo", kMonoStereo, Settings(48000, 256, 1, 2), -1, -1, true, 2, 2, 1},
        // Without the mapper the request stands: one input, two outputs.
        CRequestCase{"NoMapper", kMonoStereo, Settings(48000, 256, 1, 2), -1, -1, false, 1, 2, 1},
        // No configuration has both enough inputs and enough outputs: no index.
        CRequestCase{"NoFit",
                     {DSP::CIOConfiguration(1, 2), DSP::CIOConfiguration(2, 1)},
                     Settings(48000, 256, 2, 2),
                     -1,
                     -1,
                     false,
                     2,
                     2,
                     -1}),
    [](const ::testing::TestParamInfo<CRequestCase>& info) { return std::string(info.param.name); });

TEST(AudioPluginPropertyValue, ClonesShareOnePluginDestroyedOnce)
{
    // Declared first so that it outlives both values; the plug-in writes to it when the last of
    // them goes.
    CDestructionLog log;
    auto* first = MakeValue(new CFakeProcessor(2, 2), &log);
    auto* second = dynamic_cast<CFakePluginValue*>(first->Clone());
    EXPECT_EQ(second->GetPlugin(), first->GetPlugin());
    // One reference for each value. Deleting the first leaves one, so the plug-in lives on, and
    // deleting the second destroys it, which the log shows as a count of 1.
    EXPECT_EQ(first->GetPlugin()->GetRefCount(), 2);
    EXPECT_TRUE(first->IsEqual(*second));
    delete first;
    EXPECT_EQ(log.count.load(), 0);
    EXPECT_NE(second->GetInterface(IdOf<Plugin::IAudioPlugin>()), nullptr);
    delete second;
    EXPECT_EQ(log.count.load(), 1);
}

TEST(AudioPluginPropertyValue, ConnectMetadataKeepsOnlyTheLastConfiguration)
{
    CFakePluginValue value;
    CCountingMetadata metadata;
    value.ConnectMetadata(metadata);
    CAudioPluginPropertyValue::IAudioInitConfigItem* first = value.GetInitConfig();
    ASSERT_NE(first, nullptr);
    // The test's own reference keeps the object alive after the value drops it. While it lives no
    // new object can have its address, so the inequality check further down means something.
    first->AddRef();
    auto* copy = dynamic_cast<CFakePluginValue*>(value.Clone());
    // One reference each for the value, this test and the clone, which shares the configuration
    // and does not ask the factory for another.
    EXPECT_EQ(first->GetRefCount(), 3);

    value.ConnectMetadata(metadata);
    EXPECT_NE(value.GetInitConfig(), first);
    EXPECT_EQ(first->GetRefCount(), 2); // the copy and this test
    delete copy;
    // Deleting the copy left only the test's reference, so this release brings the count to 0 and
    // first must not be used afterwards.
    EXPECT_EQ(first->Release(), 0);
    // Two connections, two requests: cloning added none.
    EXPECT_EQ(metadata.asked, 2);

    // A metadata source without the object leaves the value without a configuration.
    class CEmptyMetadata : public Runtime::INamedObjectsFactory
    {
    public:
        void* GetObject(const char*, const char*) override { return nullptr; }
    } empty;
    value.ConnectMetadata(empty);
    EXPECT_EQ(value.GetInitConfig(), nullptr);
    // The value holds no configuration at this point, so it is connected again first; otherwise
    // the null after DisconnectMetadata would prove nothing.
    value.ConnectMetadata(metadata);
    value.DisconnectMetadata();
    EXPECT_EQ(value.GetInitConfig(), nullptr);
}

TEST(AudioPluginPropertyValue, EqualityFollowsMapAndPluginObject)
{
    auto* plugin = new CFakePlugin(new CFakeProcessor(2, 2));
    CFakePluginValue a;
    a.Install(plugin);
    // The clone shares the plug-in object, so from here on only the maps can make the two differ.
    std::unique_ptr<CFakePluginValue> b(dynamic_cast<CFakePluginValue*>(a.Clone()));
    EXPECT_TRUE(a.IsEqual(*b));

    DSP::CProcessorIOMap map;
    ASSERT_TRUE(map.SetInputsCount(1));
    b->SetIOMap(map);
    EXPECT_FALSE(a.IsEqual(*b));
    a.SetIOMap(map);
    EXPECT_TRUE(a.IsEqual(*b));

    CFakePluginValue other;
    // The same kind of plug-in and the same map, but another plug-in object: equality goes by the
    // object, not by its configuration.
    other.Install(new CFakePlugin(new CFakeProcessor(2, 2)));
    other.SetIOMap(map);
    EXPECT_FALSE(a.IsEqual(other));
    // No comparison of plug-ins when one side holds none.
    CFakePluginValue empty;
    // Given the same map first, so that the missing plug-in is the only difference left to judge.
    empty.SetIOMap(map);
    EXPECT_TRUE(a.IsEqual(empty));
    EXPECT_FALSE(a.IsEqual(CEmptyDynamicPropertyValue()));
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test

#include "audio/pluginhost/HostContextConnector.h"
#include "datamodel/CustomPropertyInfo.h"

namespace Velto::Audio::PluginHost::Test
{
namespace
{

TEST(HostingContextConnector, ConnectsMetadataThenTheAudioSetUp)
{
    const DSP::CAutoAudioIOMappingFactory mapping;
    // The description is given the factory's address, so mapping is declared first and outlives
    // it.
    DataModel::Objects::CCustomPropertyInfo info(&mapping);
    CFakePluginValue value;
    CHostingContextConnector connector;
    const AudioInitInfo settings = Settings(44100.0, 256, 1, 2);
    connector.Connect(value, info, nullptr, &settings);
    EXPECT_NE(value.GetInitConfig(), nullptr);
    EXPECT_EQ(value.GetInitInfo(), settings);

    // The plug-in installed later is initialised with the mapper's answer: mono-to-stereo as stereo.
    auto* processor = new CFakeProcessor({DSP::CIOConfiguration(1, 2), DSP::CIOConfiguration(2, 2)});
    value.Install(new CFakePlugin(processor));
    ASSERT_EQ(processor->initCount, 1);
    EXPECT_EQ(processor->lastSetup.inputChannelCount, 2);
    EXPECT_EQ(processor->lastSetup.ioConfigurationIndex, 1);

    DisconnectHostingContext(value, true);
    EXPECT_EQ(value.GetInitConfig(), nullptr);

    // A description without metadata and no set-up: nothing happens.
    DataModel::Objects::CCustomPropertyInfo plain;
    CFakePluginValue other;
    // With null settings the value keeps its default AudioInitInfo.
    connector.Connect(other, plain, nullptr, nullptr);
    EXPECT_EQ(other.GetInitConfig(), nullptr);
    EXPECT_EQ(other.GetInitInfo(), AudioInitInfo());
}

} // namespace
} // namespace Velto::Audio::PluginHost::Test
