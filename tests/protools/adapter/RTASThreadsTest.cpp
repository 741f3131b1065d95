// The adapter's promises across threads: what the audio thread (or any thread but the host's main
// thread) changes is stored at once and reaches the host and the listeners only on the main thread.

#include <gtest/gtest.h>

#include "audio/plugin/AudioPluginTestSupport.h"
#include "core/Command.h"
#include "protools/adapter/RTASParamAdapter.h"
#include "protools/adapter/RTASPluginInstance.h"
#include "protools/adapter/RTASTestSupport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "protools/library/entry/PlugInEntry.h"

// This program loads no bundle: the library's group hook has nothing to make.
CProcessGroupInterface* CreatePlugInGroup()
{
    return nullptr;
}

namespace RTASThreadsTests
{
namespace
{

using namespace RTASTests;
using VeltoExt::RTASPlugin::CConstRTASParamsAdapter;
using VeltoExt::RTASPlugin::CRTASParamAdapter;
using VeltoExt::RTASPlugin::CRTASParamsAdapter;
using VeltoExt::RTASPlugin::CRTASPluginInstance;

class CCounter
{
public:
    explicit CCounter(Velto::Core::IEventProvider& event) : m_event(event) { m_event.AddListener(m_command); }
    ~CCounter() { m_event.DetachListener(&m_command); }
    void Count() { ++count; }
    int count = 0;

private:
    Velto::Core::IEventProvider& m_event;
    Velto::Core::TCommand<CCounter> m_command{this, &CCounter::Count};
};

// Bypass and a gain, adapted for a host that records what it is told.
struct CGainOnRecordingHost
{
    CGainOnRecordingHost()
    {
        infos.Add(MakeParam("Bypass", 0, 0.0, 1.0, 0.0));
        infos.Add(MakeParam("Gain", 2, -12.0, 12.0, 0.0, "dB"));
        inputs.Fill(&host, infos, nullptr, 1);
    }
    CParamInfos infos;
    CRecordingHost host;
    CRTASParamsAdapter inputs;
};

TEST(RTASThreads, GesturesAndEditsFromAnotherThreadWaitForTheMainThread)
{
    CGainOnRecordingHost controls;
    CRecordingHost& host = controls.host;
    CRTASParamsAdapter& inputs = controls.inputs;
    CRTASParamAdapter& gain = inputs.Adapter(1);
    CCounter changed(gain.GetValueChangedEvent());
    CCounter started(gain.GetCaptureStartedEvent());
    std::thread other([&] {
        gain.StartCapture();
        gain.SetValue(-12.0);
        gain.StopCapture();
    });
    other.join();
    EXPECT_EQ(gain.GetValue(), -12.0);
    EXPECT_FALSE(gain.IsCapturing());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(changed.count + started.count, 0);
    ASSERT_TRUE(gain.HasPending());

    inputs.DeliverPending();
    EXPECT_FALSE(gain.HasPending());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"touch 2", "request 2 " + std::to_string(-2147483647 - 1),
                                                    "release 2"}));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(started.count, 1);
    inputs.DeliverPending();
    EXPECT_EQ(host.calls.size(), 3u);
}

// The host counts touches: a gesture another thread ends, begins again and ends between two main
// thread turns (controller changes arriving while the last turn told the host of a gesture) ends
// the host's gesture, tells it of the new one around its edit and ends that too. The host had
// been left with a touch it was never told was released, and kept the control touched.
TEST(RTASThreads, GesturesThatEndAndBeginAgainBetweenTurnsLeaveTheHostUntouched)
{
    CGainOnRecordingHost controls;
    CRecordingHost& host = controls.host;
    CRTASParamsAdapter& inputs = controls.inputs;
    CRTASParamAdapter& gain = inputs.Adapter(1);
    auto onAnotherThread = [](auto work) { std::thread(work).join(); };
    // The touches the host holds, as it counts them.
    auto touches = [&host] {
        int held = 0;
        for (const std::string& call : host.calls)
            held += call.rfind("touch", 0) == 0 ? 1 : call.rfind("release", 0) == 0 ? -1 : 0;
        return held;
    };

    onAnotherThread([&] { gain.StartCapture(); });
    inputs.DeliverPending();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"touch 2"}));

    onAnotherThread([&] {
        gain.StopCapture();
        gain.StartCapture();
        gain.SetValue(12.0);
        gain.StopCapture();
    });
    inputs.DeliverPending();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"touch 2", "release 2", "touch 2", "request 2 2147483647",
                                                    "release 2"}));
    EXPECT_EQ(touches(), 0);

    // A gesture on now stays on; the next turn that finds it ended tells the host.
    onAnotherThread([&] {
        gain.StartCapture();
        gain.StopCapture();
        gain.StartCapture();
    });
    inputs.DeliverPending();
    EXPECT_EQ(touches(), 1);
    onAnotherThread([&] { gain.StopCapture(); });
    inputs.DeliverPending();
    EXPECT_EQ(touches(), 0);
    EXPECT_EQ(host.calls.back(), "release 2");
}

TEST(RTASThreads, RenderedOutputsReachTheHostControlsFromTheMainThread)
{
    using namespace Velto::Audio;
    Plugin::Test::CTestStaticSettings settings;
    Plugin::Test::CTestFilterConfig config;
    config.outputParams = 1;
    auto* filter = new Plugin::Test::CTestFilter(config);
    Plugin::CPluginInternalsParams params = Plugin::Test::MakeParams(filter);
    CRecordingHost host;
    CRTASPluginInstance instance(params, &host, 0x74726E77, new Plugin::CAudioPluginInternalsBase(params, settings));
    instance.Configure(48000.0, 32, 2, 2);
    filter->nextOutput.store(1.0);

    std::array<std::array<float, 32>, 2> in{};
    std::array<std::array<float, 32>, 2> out{};
    const std::array<const float*, 2> inputs = {in[0].data(), in[1].data()};
    const std::array<float*, 2> outputs = {out[0].data(), out[1].data()};
    CRTASPluginInstance::SBlock block;
    block.inputs = inputs.data();
    block.hostInputs = 2;
    block.outputs = outputs.data();
    block.hostOutputs = 2;
    block.frames = 32;
    std::thread audio([&] {
        for (int i = 0; i < 200; ++i)
            instance.Render(block);
    });
    audio.join();
    EXPECT_EQ(instance.GetOutputAdapters().GetAt(0).GetValue(), 1.0);
    EXPECT_TRUE(host.calls.empty());
    instance.DeliverPending();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"set 3 2147483647"}));
}

// A filter that notes the MIDI each block hands it: (block, time, status, data 1).
class CMIDINotingFilter : public Velto::Audio::Plugin::Test::CTestFilter
{
public:
    // A filter with a state of its own is called under the core's lock.
    explicit CMIDINotingFilter(bool ownState) : CTestFilter(Config(ownState)) {}
    static Velto::Audio::Plugin::Test::CTestFilterConfig Config(bool ownState)
    {
        Velto::Audio::Plugin::Test::CTestFilterConfig config;
        config.internalState = ownState;
        return config;
    }
    void ProcessBlock(const Velto::Audio::DSP::CProcessData& data) override
    {
        CTestFilter::ProcessBlock(data);
        for (int i = 0; data.midiInput != nullptr && i < data.midiInput->GetCount(); ++i)
        {
            const Velto::Audio::MIDI::IConstMIDIEvent& event = data.midiInput->GetAt(i);
            heard.push_back({blocks, event.GetTime(), event.GetData()[0], event.GetData()[1]});
        }
        ++blocks;
    }
    struct SHeard
    {
        int block;
        double time;
        int status;
        int key;
        bool operator==(const SHeard&) const = default;
    };
    int blocks = 0;
    std::vector<SHeard> heard;
};

// A block that does not run, because another thread holds the core while it applies new settings
// (or holds the core itself), hands its MIDI to the next block, at its start: a note-off lost with
// it would leave its note sounding.
TEST(RTASThreads, MIDIOfABlockThatDoesNotRunReachesTheNextOne)
{
    using namespace Velto::Audio;
    struct SCase
    {
        const char* what;
        bool processingLock; // else the core lock
    };
    for (const SCase c : {SCase{"new settings applied", true}, SCase{"the core busy", false}})
    {
        SCOPED_TRACE(c.what);
        Plugin::Test::CTestStaticSettings settings;
        auto* filter = new CMIDINotingFilter(!c.processingLock);
        Plugin::CPluginInternalsParams params = Plugin::Test::MakeParams(filter);
        CRecordingHost host;
        auto* core = new Plugin::CAudioPluginInternalsBase(params, settings);
        CRTASPluginInstance instance(params, &host, 0x74726E77, core);
        instance.Configure(48000.0, 32, 2, 2);
        ASSERT_EQ(core->UsesCoreLock(), !c.processingLock);

        // Sound, so that the filter runs rather than skipping a silent block.
        std::array<std::array<float, 32>, 2> in{};
        in[0].fill(0.25f);
        std::array<std::array<float, 32>, 2> out{};
        const std::array<const float*, 2> inputs = {in[0].data(), in[1].data()};
        const std::array<float*, 2> outputs = {out[0].data(), out[1].data()};
        CRTASPluginInstance::SBlock block;
        block.inputs = inputs.data();
        block.hostInputs = 2;
        block.outputs = outputs.data();
        block.hostOutputs = 2;
        block.frames = 32;
        std::array<SFicMIDIPacket, 2> packets{};
        packets[0] = {5, 3, {0x90, 60, 100}, 0};
        packets[1] = {20, 3, {0x80, 60, 0}, 0};

        instance.Render(block); // the first block, which sets the filter up
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        Velto::System::CCriticalSection& lock = c.processingLock ? core->GetProcessingLock() : core->GetCoreLock();
        std::thread holder([&] {
            lock.Lock();
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.Unlock();
        });
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CRTASPluginInstance::SBlock busy = block;
        busy.midiPackets = packets.data();
        busy.midiPacketCount = 2;
        busy.midiPacketCapacity = 2;
        instance.Render(busy);
        release = true;
        holder.join();
        const int ran = filter->blocks;
        instance.Render(block);
        using SHeard = CMIDINotingFilter::SHeard;
        EXPECT_EQ(filter->heard, (std::vector<SHeard>{{ran, 0.0, 0x90, 60}, {ran, 0.0, 0x80, 60}}));
    }
}

} // namespace
} // namespace RTASThreadsTests
