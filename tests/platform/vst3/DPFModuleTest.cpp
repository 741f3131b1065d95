// Loads a VST 3 module that DPF built (its own implementation of the interface, not ours) through
// our declarations only, and runs it: proof that identifiers, tables and records agree.

#include "platform/vst3/EventList.h"
#include "platform/vst3/HostApplication.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/vst3/ParameterChanges.h"
#include "platform/vst3/String.h"
#include "platform/vst3/VST3.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// The architecture folder is a constant of our declarations, so the path follows the platform the
// test is built for.
std::string ModulePath()
{
    return std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/TessellarDPFGain.vst3/Contents/" +
           kModuleArchitectureFolder + "/TessellarDPFGain.so";
}

// The host object handed to the component and the controller. Both get its address in initialize,
// so it must live until both are terminated.
class CTestHost : public HostApplication
{
public:
    // String128 holds 128 units; copying at most 127 leaves the last one for the terminator.
    tresult PLUGIN_API getName(String128 name) override
    {
        String("Tessellar Test Host").copyTo16(name, 0, 127);
        return kResultOk;
    }
};

// A pointer returned here carries a reference that the caller must release. Null stands for a null
// object as well as for an interface the object does not offer.
template <class Interface>
Interface* Query(FUnknown* object)
{
    void* obj = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &obj) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(obj);
}

std::string Narrow(const char16* text)
{
    return String(text).toUtf8();
}

// Brings the module up in the order a host must keep: load, module entry, factory. GoogleTest runs
// TearDown even when SetUp skipped or failed, so the members record how far SetUp got and only
// that much is undone.
class DPFModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(ModulePath()))
            GTEST_SKIP() << "no DPF-built module (dpf-source not installed): " << ModulePath();
        // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle
        // of a test; RTLD_LOCAL keeps the module's symbols out of later lookups by other
        // libraries.
        m_handle = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(m_handle, kModuleEntryName));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(m_handle));
        // Set only after the entry succeeded, as the module's exit must not run without it.
        m_entered = true;
        auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(m_handle, kGetPluginFactoryName));
        ASSERT_NE(getFactory, nullptr);
        m_factory = getFactory();
        ASSERT_NE(m_factory, nullptr);
    }

    void TearDown() override
    {
        // The factory's code and data belong to the module, so it is released before the module's
        // exit runs.
        if (m_factory != nullptr)
            m_factory->release();
        if (m_entered)
        {
            auto exit = reinterpret_cast<ModuleExitFunc>(dlsym(m_handle, kModuleExitName));
            if (exit != nullptr)
            {
                EXPECT_TRUE(exit());
            }
        }
        // The module stays loaded, as hosts keep them: unloading is not what is tested here.
    }

    // The index of the first class of the category, or -1.
    int32 FindClass(const char* category, PClassInfo& info)
    {
        // On success info describes the class found. On -1 it may hold some other class that was
        // read on the way, so callers check the index first.
        for (int32 i = 0; i < m_factory->countClasses(); ++i)
        {
            if (m_factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, category) == 0)
                return i;
        }
        return -1;
    }

    void* m_handle = nullptr;
    bool m_entered = false;
    IPluginFactory* m_factory = nullptr;
};

TEST_F(DPFModuleTest, FactoryDescribesTheAudioClass)
{
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(m_factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_GT(std::strlen(factoryInfo.vendor), 0u);

    PClassInfo info{};
    // The same index is used with the newer factory interface below, and comparing the class
    // identifiers shows that both number the classes alike.
    const int32 index = FindClass(kVstAudioEffectClass, info);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(info.name, "TessellarDPFGain");

    auto* factory2 = Query<IPluginFactory2>(m_factory);
    ASSERT_NE(factory2, nullptr);
    PClassInfo2 info2{};
    ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, info.cid, sizeof(TUID)), 0);
    EXPECT_STREQ(info2.category, kVstAudioEffectClass);
    EXPECT_STREQ(info2.name, "TessellarDPFGain");
    // rfind with position 0 matches at the start only, so this tests for a prefix and allows
    // further subcategories behind it.
    EXPECT_EQ(std::string(info2.subCategories).rfind("Fx|Dynamics", 0), 0u) << info2.subCategories;
    EXPECT_STREQ(info2.vendor, "Tessellar Tests");
    factory2->release();
}

// Takes the component through a whole session: create, initialise, connect, describe, set up,
// activate, process, save state, then wind down in reverse. The steps share one component and
// build on each other, so the expected state at the end comes from the last block processed.
TEST_F(DPFModuleTest, ProcessesASineThroughOurRecords)
{
    PClassInfo info{};
    ASSERT_GE(FindClass(kVstAudioEffectClass, info), 0);
    IComponent* component = nullptr;
    // The new object comes back with a reference that this test owns, released at the end.
    ASSERT_EQ(m_factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    ASSERT_NE(component, nullptr);
    CTestHost host;
    ASSERT_EQ(component->initialize(&host), kResultOk);

    // The controller: the component itself or a class of its own, connected to the component.
    // Either way it is initialised with the host, also when it is the component itself.
    IEditController* controller = Query<IEditController>(component);
    TUID controllerCid{};
    // Only a component that is not its own controller is asked for the identifier of a separate
    // controller class.
    if (controller == nullptr && component->getControllerClassId(controllerCid) == kResultOk)
    {
        ASSERT_EQ(m_factory->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&controller)),
                  kResultOk);
    }
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    IConnectionPoint* componentPoint = Query<IConnectionPoint>(component);
    IConnectionPoint* controllerPoint = Query<IConnectionPoint>(controller);
    // Each side learns only of the peer passed to it, hence one connect call in each direction,
    // and neither if one side has no connection point.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        EXPECT_EQ(controllerPoint->connect(componentPoint), kResultOk);
        EXPECT_EQ(componentPoint->connect(controllerPoint), kResultOk);
    }

    // Parameters as the controller describes them.
    ParamID gainId = kNoParamId;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo param{};
        ASSERT_EQ(controller->getParameterInfo(i, param), kResultOk);
        // Found by title, since the identifiers are the plug-in's own choice.
        if (Narrow(param.title) == "Gain")
        {
            gainId = param.id;
            EXPECT_EQ(Narrow(param.units), "x");
            EXPECT_NEAR(param.defaultNormalizedValue, 0.25, 1e-6);
            EXPECT_TRUE((param.flags & ParameterInfo::kCanAutomate) != 0);
        }
    }
    ASSERT_NE(gainId, kNoParamId);
    // Both conversions fit plain = 2 * normalized: 0.25 gives 0.5, and plain 2.0 gives 1.0.
    EXPECT_NEAR(controller->normalizedParamToPlain(gainId, 0.25), 0.5, 1e-6);
    EXPECT_NEAR(controller->plainParamToNormalized(gainId, 2.0), 1.0, 1e-6);

    // Buses and processing set-up.
    IAudioProcessor* processor = Query<IAudioProcessor>(component);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(component->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(component->getBusCount(kAudio, kOutput), 1);
    BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.direction, kOutput);
    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    EXPECT_EQ(processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
    SpeakerArrangement current = 0;
    ASSERT_EQ(processor->getBusArrangement(kOutput, 0, current), kResultOk);
    EXPECT_EQ(current, SpeakerArr::kStereo);
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(component->activateBus(kAudio, kInput, 0, true), kResultOk);
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 0, true), kResultOk);
    // The largest block announced in the set-up and also the size of each block processed, so the
    // announced limit is reached but not passed.
    constexpr int32 kFrames = 256;
    ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
    // Arrangements and set-up come before setActive, because VST 3 expects them while the
    // component is inactive.
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    processor->setProcessing(true);

    // The outputs start at 9, out of reach of a sine with a gain of at most 2, so a sample the
    // plug-in did not write fails the comparison.
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames, 9.0f), outR(kFrames, 9.0f);
    for (int32 i = 0; i < kFrames; ++i)
    {
        inL[i] = static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        // The right channel is the left one inverted, so swapped or doubled channels do not go
        // unnoticed.
        inR[i] = -inL[i];
    }
    // The bus records only point to these arrays, which must outlive the calls to process.
    float* inputs[] = {inL.data(), inR.data()};
    float* outputs[] = {outL.data(), outR.data()};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;
    EventList events(16);
    ParameterChanges changes(8);
    ParameterChanges outChanges(8);
    ProcessContext context{};
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    // The flag tells the plug-in that the tempo field holds a real value.
    context.state = ProcessContext::kTempoValid;

    // Zeroed first, so members not set below, such as the output events, stay null.
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kFrames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.outputParameterChanges = &outChanges;
    data.inputEvents = &events;
    data.processContext = &context;

    // The default gain (0.5), then a change to plain 2.0 delivered with the block.
    struct SBlock
    {
        double normalized; // < 0: no change
        float factor;
    };
    // The order matters: the first block relies on the untouched default, and the second leaves
    // the gain at normalized 1.0, which the state check below expects.
    for (const SBlock block : {SBlock{-1.0, 0.5f}, SBlock{1.0, 2.0f}})
    {
        // Points from an earlier block must not be delivered again.
        changes.clearQueue();
        data.inputParameterChanges = nullptr;
        if (block.normalized >= 0)
        {
            int32 index = 0;
            IParamValueQueue* queue = changes.addParameterData(gainId, index);
            ASSERT_NE(queue, nullptr);
            // Offset 0 makes the new value hold from the first sample, and the loop below expects
            // the full factor there, with no ramp. The index is only an output here.
            queue->addPoint(0, block.normalized, index);
            data.inputParameterChanges = &changes;
        }
        ASSERT_EQ(processor->process(data), kResultOk);
        for (int32 i = 0; i < kFrames; ++i)
        {
            ASSERT_NEAR(outL[i], inL[i] * block.factor, 1e-5) << "sample " << i;
            ASSERT_NEAR(outR[i], inR[i] * block.factor, 1e-5) << "sample " << i;
        }
    }

    // The component's state goes through our stream and comes back.
    MemoryStream state;
    ASSERT_EQ(component->getState(&state), kResultOk);
    EXPECT_GT(state.getSize(), 0);
    // Writing left the position at the end of the stream; without the rewind the controller would
    // find nothing to read.
    ASSERT_EQ(state.seek(0, kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(controller->setComponentState(&state), kResultOk);
    // The gain change was sent to the processor with the block, so a separate controller learns of
    // it through this state.
    EXPECT_NEAR(controller->getParamNormalized(gainId), 1.0, 1e-6);
    // Reading moved the position too, so the component needs its own rewind.
    ASSERT_EQ(state.seek(0, kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(component->setState(&state), kResultOk);

    // Winding down mirrors the start: stop processing, deactivate, disconnect, then terminate.
    processor->setProcessing(false);
    EXPECT_EQ(component->setActive(false), kResultOk);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        controllerPoint->disconnect(componentPoint);
        componentPoint->disconnect(controllerPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    // Gives back the reference Query took, apart from the component's own below.
    processor->release();
    // Holds for both kinds of controller. If it is the component itself, it was initialised twice
    // and Query added a reference, so two terminates and two releases match.
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}

} // namespace
