// The fixture modules that the hosting tests load: each walks through the life of a hosted
// plug-in with our declarations and gives every object back.

#include "fixtures/vst3_plugins/VST3FixtureProbe.h"

#include "platform/vst3/EventList.h"
#include "platform/vst3/HostApplication.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/vst3/ParameterChanges.h"
#include "platform/vst3/VST3.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Answers null both for a null object and for a refused interface, so callers need a single check.
// By the COM rule a successful query adds a reference, so each non-null result in the test below
// is matched by a release; a forgotten one would show up in the live object count at the end.
template <class Interface>
Interface* Query(FUnknown* object)
{
    void* obj = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &obj) != kResultOk)
        return nullptr;
    // The object hands out a pointer already adjusted to the requested interface, so the cast from
    // void* must name exactly that interface.
    return static_cast<Interface*>(obj);
}

// What one module is expected to offer. The flags are compared in both directions: a module listed
// without an entry function or second factory interface fails the test if it has one after all.
struct SModuleCase
{
    const char* name;
    // Counts only classes of the audio effect category; a separate controller class in the same
    // factory does not add to it.
    int audioClasses;
    bool hasEntry;
    bool hasFactory2;
    bool hasController;
    float expectedOutput; // output for a constant input of 1 (instrument: after a note on at 0.8)
};

// The name serves as bundle folder, library file and test name at once. The latent module is
// silent at both checked frames because the test runs a single block of 64 frames, which ends
// inside the 100 samples of delay.
const SModuleCase kModules[] = {
    {"VST3FixtureEffect", 1, true, true, true, 1.0f},
    {"VST3FixtureSingle", 1, true, true, true, 1.0f},
    {"VST3FixtureInstrument", 1, true, true, true, 0.4f},
    {"VST3FixtureLatent", 1, true, true, true, 0.0f}, // the first 100 samples are the delay's silence
    {"VST3FixtureMultiBus", 1, true, true, false, 1.0f},
    {"VST3FixtureTwoClasses", 2, false, false, true, 1.0f},
};

class FixtureModulesTest : public ::testing::TestWithParam<SModuleCase>
{
};

// Follows the order a host must keep: entry function, factory, component, controller, connection,
// setup, activation, processing, then the same steps backwards. The asserts stop at a step whose
// result the next one needs, while the expects let the walk go on.
TEST_P(FixtureModulesTest, LoadsRunsAndGivesEverythingBack)
{
    const SModuleCase& c = GetParam();
    // For VST3FixtureEffect this gives vst3_plugins/VST3FixtureEffect.vst3/Contents/, the
    // architecture folder, then VST3FixtureEffect.so.
    const std::string path = std::string(TESSELLAR_FIXTURES_DIR) + "/vst3_plugins/" + c.name + ".vst3/Contents/" +
                             kModuleArchitectureFolder + "/" + c.name + ".so";
    // The modules export the same function names, so RTLD_LOCAL keeps their symbols apart and each
    // lookup goes through this handle. RTLD_NOW makes an unresolved symbol fail here, where
    // dlerror can name it, and not in the middle of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto liveObjects = reinterpret_cast<VST3FixtureLiveObjectsProc>(dlsym(handle, "FixtureLiveObjects"));
    auto log = reinterpret_cast<VST3FixtureLogProc>(dlsym(handle, "FixtureLog"))();
    // The reset comes before the entry call, so that what the log says about the entry handle and
    // the later steps stems from this run.
    reinterpret_cast<VST3FixtureResetLogProc>(dlsym(handle, "FixtureResetLog"))();
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle, kModuleEntryName));
    ASSERT_EQ(entry != nullptr, c.hasEntry);
    if (entry != nullptr)
    {
        EXPECT_TRUE(entry(handle));
        EXPECT_TRUE(log->moduleEntryHandleValid);
    }

    // The factory reference belongs to the test and is given back after the class loop.
    auto* factory = reinterpret_cast<GetFactoryProc>(dlsym(handle, kGetPluginFactoryName))();
    ASSERT_NE(factory, nullptr);
    auto* factory2 = Query<IPluginFactory2>(factory);
    EXPECT_EQ(factory2 != nullptr, c.hasFactory2);
    if (factory2 != nullptr)
        factory2->release();

    int audioClasses = 0;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0)
        {
            // Not an audio class: no component comes from it.
            void* obj = nullptr;
            EXPECT_NE(factory->createInstance(info.cid, IComponent::iid, &obj), kResultOk);
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        // The loop body runs a whole plug-in life for each audio class, so a module with two of
        // them goes through it twice with the same factory and log.
        ++audioClasses;
        // Lives on the stack of this loop pass and so outlasts the component, which is released at
        // the end of the same pass.
        HostApplication host;
        IComponent* component = nullptr;
        ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
        // The component gets its host before anything else is asked of it. The log check that
        // follows shows that it called back for the host name during this call.
        ASSERT_EQ(component->initialize(&host), kResultOk);
        EXPECT_TRUE(log->hostNameRead);
        // There are two ways to a controller: the component answers the interface itself, or it
        // names a second class that the factory must create. If neither works the pointer stays
        // null, which is right only for modules listed without a controller.
        IEditController* controller = Query<IEditController>(component);
        TUID controllerCid{};
        if (controller == nullptr && component->getControllerClassId(controllerCid) == kResultOk)
            factory->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&controller));
        ASSERT_EQ(controller != nullptr, c.hasController) << info.name;
        IConnectionPoint* points[2] = {Query<IConnectionPoint>(component),
                                       controller != nullptr ? Query<IConnectionPoint>(controller) : nullptr};
        // A component that is its own controller gives the same connection point twice. It must
        // not be connected to itself, so only two different points are connected here and
        // disconnected later.
        const bool separate = controller != nullptr && points[1] != nullptr &&
                              static_cast<void*>(points[0]) != static_cast<void*>(points[1]);
        if (controller != nullptr)
        {
            controller->initialize(&host);
            if (separate)
            {
                points[1]->connect(points[0]);
                // The component's side is connected last, when the controller already knows its
                // peer. The greeting is checked right after this call, so it has to arrive while
                // connecting, without a message loop.
                points[0]->connect(points[1]);
                // The component greets the controller with a message our host made.
                EXPECT_GE(log->helloReceived, 1);
                EXPECT_EQ(log->messageCreateFailures, 0);
            }
        }

        IAudioProcessor* processor = Query<IAudioProcessor>(component);
        ASSERT_NE(processor, nullptr);
        const int32 ins = component->getBusCount(kAudio, kInput);
        const int32 outs = component->getBusCount(kAudio, kOutput);
        // One element more than there are buses keeps data() a usable pointer when the count is
        // zero. The calls still receive the true count, so the spare element is not part of the
        // arrangement.
        std::vector<SpeakerArrangement> inArr(static_cast<std::size_t>(ins) + 1, SpeakerArr::kStereo);
        std::vector<SpeakerArrangement> outArr(static_cast<std::size_t>(outs) + 1, SpeakerArr::kStereo);
        EXPECT_EQ(processor->setBusArrangements(inArr.data(), ins, outArr.data(), outs), kResultOk);
        // Setup has to precede activation, and activation has to precede processing. The block of
        // 64 frames used below stays within the 512 announced here.
        ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        component->setActive(true);
        processor->setProcessing(true);

        constexpr int32 kFrames = 64;
        // The outputs start at 9, a value no case expects, so a module that leaves its buffers
        // untouched fails even where silence is expected.
        std::vector<float> ones(kFrames, 1.0f), outL(kFrames, 9.0f), outR(kFrames, 9.0f);
        float* inputs[] = {ones.data(), ones.data()};
        float* outputs[] = {outL.data(), outR.data()};
        std::vector<AudioBusBuffers> inBuses(static_cast<std::size_t>(ins) + 1), outBuses(static_cast<std::size_t>(outs) + 1);
        // Only the first bus carries stereo buffers. Further buses are passed with zero channels
        // and a null pointer, which a module must accept as an unconnected bus.
        for (int32 b = 0; b < ins; ++b)
        {
            inBuses[static_cast<std::size_t>(b)].numChannels = b == 0 ? 2 : 0;
            inBuses[static_cast<std::size_t>(b)].channelBuffers32 = b == 0 ? inputs : nullptr;
        }
        for (int32 b = 0; b < outs; ++b)
        {
            outBuses[static_cast<std::size_t>(b)].numChannels = b == 0 ? 2 : 0;
            outBuses[static_cast<std::size_t>(b)].channelBuffers32 = b == 0 ? outputs : nullptr;
        }
        EventList events(8);
        EventList outEvents(8);
        // Value initialisation leaves the remaining fields at zero, so the note starts with the
        // block. It is sent to effects as well, whose expected output does not change because of
        // it.
        Event note{};
        note.type = Event::kNoteOnEvent;
        note.noteOn.pitch = 60;
        note.noteOn.velocity = 0.8f;
        events.addEvent(note);
        ProcessData data{};
        data.numSamples = kFrames;
        data.numInputs = ins;
        data.numOutputs = outs;
        data.inputs = inBuses.data();
        data.outputs = outBuses.data();
        data.inputEvents = &events;
        data.outputEvents = &outEvents;
        // The log is shared by the classes of a module, so the count is compared with its value
        // before this call and not with 1.
        const int callsBefore = log->processCalls;
        ASSERT_EQ(processor->process(data), kResultOk);
        // The left channel is checked near the start and the right one at the last frame, so a
        // module that fills one channel or only part of the block is caught.
        EXPECT_FLOAT_EQ(outL[10], c.expectedOutput) << info.name;
        EXPECT_FLOAT_EQ(outR[kFrames - 1], c.expectedOutput) << info.name;
        EXPECT_EQ(log->processCalls, callsBefore + 1);

        // State round trip through our stream.
        MemoryStream state;
        ASSERT_EQ(component->getState(&state), kResultOk);
        // Writing left the cursor behind the last byte. Without the rewind setState would read
        // nothing.
        state.seek(0, kIBSeekSet, nullptr);
        EXPECT_EQ(component->setState(&state), kResultOk);

        // Shutdown mirrors the start: processing stops before deactivation, and the connection is
        // cut before either side is terminated.
        processor->setProcessing(false);
        component->setActive(false);
        if (separate)
        {
            points[1]->disconnect(points[0]);
            points[0]->disconnect(points[1]);
        }
        // When component and controller are one object, both entries hold the same pointer but two
        // references, so both are released.
        for (IConnectionPoint* point : points)
        {
            if (point != nullptr)
                point->release();
        }
        processor->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        component->terminate();
        component->release();
    }
    EXPECT_EQ(audioClasses, c.audioClasses);
    factory->release();
    // Read only after the factory is released, so the factory and any reference leaked in the loop
    // would count.
    EXPECT_EQ(liveObjects(), 0);
    // Fixture modules stay loaded, like every module a host opened.
}

// Test names may hold only letters, digits and underscores and must be unique, which the module
// names satisfy.
INSTANTIATE_TEST_SUITE_P(Modules, FixtureModulesTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
