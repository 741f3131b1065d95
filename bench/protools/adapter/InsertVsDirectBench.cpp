// The product as the host runs it, against a direct host of the same plug-ins. The insert is the
// product bundle's stereo effect (two main inputs and the side chain, two outputs), driven through
// the host stand-in's render call of the worker the insert publishes, its state handed over as the
// host hands a chunk. The direct host knows nothing of ours: it opens each effect itself (dlopen,
// its own callback answering the session's rate and block size from the first question on),
// resumes it and calls processReplacing in the chain's topology. The two are timed in alternating
// stretches, each on its own warm cache (bench/BenchAlternation.h); before timing, their outputs
// are compared block by block, sample for sample: "max_difference" is the largest difference (0:
// identical), and the first one is printed to the standard error stream.
//
// Every case runs on one of these inputs, cycled: "signal" (quiet noise), "silence" (zeros) and
// "tail" (a noise burst decaying by 60 dB over two seconds, then zeros until the next burst),
// with the host's transport playing. "automation" is the signal with the host moving the Mix
// control every block and a note on and off every block on the host's MIDI node; the direct host
// sends the same notes to every effect and mixes with its own ramp, so its output is not compared
// (its work is the same). "notes" is the signal with a note on and off every block on the host's
// MIDI node, which the direct host sends every effect that the insert's routing hands MIDI.
//
// "InsertDemoChain": the demo's preset as shipped (host/presets/DemoChain.xml). "InsertEmptyChain":
// the insert as made, meters on, against a copy of the block; with "automation" it times the value
// plumbing alone (its output is not compared either). "InsertPassThroughGrid": all 64 slots
// hold our pass-through fixture (which says it takes MIDI), eight powered rows averaged, against 64
// direct calls in the same topology; with "midi" 1 under the insert's default routing (the host's
// MIDI to every slot), with 0 under a routing table that hands no slot any.
// "InsertEqualiserGrid": eight columns by two powered rows, averaged, of 3 Band EQ, each slot with
// settings of its own, against 16 direct calls in the same topology: the cost of each slot's own
// work where a real effect runs in it. "DirectDemoAgainstItself": the demo's direct
// host against a second one, the floor of the measurement on the machine it runs on.
//
// Before timing, every benchmark checks that each slot it means to time holds its plug-in, loaded,
// and that the plug-in processes: an equal output alone cannot tell (a missing pass-through slot
// passes the signal on unchanged too). The demo's direct host is shown to depend on each of its
// four effects, so that the insert's equal output means that each of its slots ran (the
// equaliser grid's on each of its 16); each pass-through slot in turn is set to half gain, which
// must change the insert's output.
//
// The direct host does what the chain must and nothing more: it runs in flush-to-zero mode as the
// chain does, and mixes with the chain's course (a steady mix as one product per sample).

#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/RampCourse.h"
#include "audio/plugin/AudioPlugin.h"
#include "bench/BenchAlternation.h"
#include "bench/protools/adapter/GridPresets.h"
#include "host/ProToolsSession.h"
#include "platform/protools/HostMIDI.h"
#include "platform/vst2/VST2.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Velto::OfflineHost::CProToolsSession;

constexpr double kRate = 48000.0;
constexpr int kStretchBlocks = 64;

enum EInput
{
    kSignal = 0,
    kSilence = 1,
    kTail = 2,
    kAutomation = 3,
    kNotes = 4
};

const char* InputName(int input)
{
    static const char* const kNames[] = {"signal", "silence", "tail", "automation", "notes"};
    return kNames[std::clamp(input, 0, 4)];
}

// Blocks of the input, two channels each, cycled by both hosts.
class CInputRing
{
public:
    CInputRing(int input, int frames) : m_frames(frames)
    {
        const int total = static_cast<int>(4.0 * kRate);
        m_blocks = std::max(total / frames, 1);
        m_samples.assign(static_cast<std::size_t>(2 * m_blocks * frames), 0.0f);
        std::uint32_t seed = 12345;
        const auto noise = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<std::int32_t>(seed)) * 0.25f / 2147483648.0f;
        };
        for (int b = 0; b < m_blocks; ++b)
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < frames; ++f)
                {
                    const double t = (static_cast<double>(b) * frames + f) / kRate;
                    float x = 0.0f;
                    if (input == kSignal || input == kAutomation || input == kNotes)
                        x = noise();
                    else if (input == kTail && t < 3.0)
                        x = noise() * static_cast<float>(std::exp(-t * std::log(1000.0) / 2.0));
                    At(b, c)[f] = x;
                }
    }
    float* At(int block, int channel)
    {
        return m_samples.data() + (static_cast<std::size_t>(block) * 2 + static_cast<std::size_t>(channel)) *
                                      static_cast<std::size_t>(m_frames);
    }
    int GetBlocks() const { return m_blocks; }

private:
    int m_frames;
    int m_blocks = 0;
    std::vector<float> m_samples;
};

// ---- the direct host -------------------------------------------------------------------------------

struct SDirectSettings
{
    float rate = static_cast<float>(kRate);
    int block = 0;
};
SDirectSettings g_direct;

VstIntPtr DirectCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(g_direct.rate);
    case audioMasterGetBlockSize:
        return g_direct.block;
    default:
        return 0;
    }
}

// One effect, opened and resumed as a plain host does: the rate and block size are answered from
// the first question and sent before the effect is resumed.
class CDirectEffect
{
public:
    CDirectEffect(const std::string& path, int frames)
    {
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr)
            return;
        using Entry = AEffect* (*)(audioMasterCallback);
        auto entry = reinterpret_cast<Entry>(dlsym(m_library, "VSTPluginMain"));
        if (entry == nullptr)
            entry = reinterpret_cast<Entry>(dlsym(m_library, "main"));
        g_direct.block = frames;
        m_effect = entry != nullptr ? entry(&DirectCallback) : nullptr;
        if (m_effect == nullptr)
            return;
        Dispatch(effOpen);
        Dispatch(effSetSampleRate, 0, nullptr, static_cast<float>(kRate));
        Dispatch(effSetBlockSize, frames);
        Dispatch(effMainsChanged, 1);
    }
    ~CDirectEffect()
    {
        if (m_effect != nullptr)
        {
            Dispatch(effMainsChanged, 0);
            Dispatch(effClose);
        }
        if (m_library != nullptr)
            dlclose(m_library);
    }
    CDirectEffect(const CDirectEffect&) = delete;
    CDirectEffect& operator=(const CDirectEffect&) = delete;

    bool IsOpen() const { return m_effect != nullptr; }
    void SetParameter(int index, float value) { m_effect->setParameter(m_effect, index, value); }
    int GetParameterCount() const { return m_effect->numParams; }
    float GetParameter(int index) const { return m_effect->getParameter(m_effect, index); }
    void Run(float* const* channels, int frames) { m_effect->processReplacing(m_effect, const_cast<float**>(channels), const_cast<float**>(channels), frames); }
    void SendEvents(VstEvents* events) { Dispatch(effProcessEvents, 0, events); }

private:
    VstIntPtr Dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return m_effect->dispatcher(m_effect, opcode, 0, value, ptr, opt);
    }
    void* m_library = nullptr;
    AEffect* m_effect = nullptr;
};

// Two channels of a block, side by side.
struct CStereo
{
    explicit CStereo(int frames) : samples(static_cast<std::size_t>(2 * frames), 0.0f), frames(frames) {}
    float* Channel(int c) { return samples.data() + static_cast<std::ptrdiff_t>(c) * frames; }
    void From(const CStereo& other) { std::memcpy(samples.data(), other.samples.data(), samples.size() * sizeof(float)); }
    std::vector<float> samples;
    int frames;
    float* channels[2] = {nullptr, nullptr};
    float* const* Channels()
    {
        channels[0] = Channel(0);
        channels[1] = Channel(1);
        return channels;
    }
};

// ---- the insert ----------------------------------------------------------------------------------

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The product's stereo insert in a session of the host stand-in (one session per process: each
// benchmark opens its own and closes it).
class CInsertHost
{
public:
    bool Open(int frames, const std::string& state, std::string& error)
    {
        m_frames = frames;
        if (!m_session.Open(std::string(TESSELLAR_BUNDLES_DIR) + "/TessellarFx.dpm", kRate, frames, error))
            return false;
        m_insert = m_session.Insert(2, 2, error);
        if (m_insert < 0)
            return false;
        if (!state.empty() && !m_session.SetState(m_insert, state))
        {
            error = "the insert refused the preset";
            return false;
        }
        m_worker = m_session.GetWorker(m_insert);
        const std::vector<const void*> clients = m_session.GetHost().MIDI().ClientRecords();
        m_midiClient = clients.empty() ? nullptr : clients.back();
        m_sideChain.assign(static_cast<std::size_t>(frames), 0.0f);
        m_output = std::make_unique<CStereo>(frames);
        m_block.frames = frames;
        m_block.midiNodeValue = 1024;
        m_block.inputs.assign(static_cast<std::size_t>(m_session.GetInputPorts(m_insert)), m_sideChain.data());
        // As a host's engine renders: the worker's call is found once, not looked up every block.
        if (m_worker == nullptr || m_block.inputs.size() < 2 ||
            !m_session.GetHost().FindWorkerCall(m_worker, m_call))
            return false;
        // As the host's engine does before playback: one silent block with the transport stopped,
        // in which the restored state takes hold.
        m_block.outputs = {m_output->Channel(0), m_output->Channel(1)};
        m_session.GetHost().MIDI().Transport().playing = false;
        if (!m_session.GetHost().RenderWorker(m_call, m_block))
            return false;
        m_session.GetHost().MIDI().Transport().playing = true;
        return true;
    }

    // One block of the ring's input; false when the host could not render.
    bool Render(CInputRing& ring, int block, const std::vector<SFicMIDIPacket>* packets)
    {
        m_block.inputs[0] = ring.At(block, 0);
        m_block.inputs[1] = ring.At(block, 1);
        m_block.outputs = {m_output->Channel(0), m_output->Channel(1)};
        auto& midi = m_session.GetHost().MIDI();
        if (packets != nullptr && m_midiClient != nullptr)
            midi.FillNodeBuffer(m_midiClient, 0, *packets);
        midi.Transport().playingPosition = m_position;
        m_position += m_frames;
        return m_session.GetHost().RenderWorker(m_call, m_block);
    }

    CProToolsSession& GetSession() { return m_session; }
    int GetInsert() const { return m_insert; }
    CStereo& GetOutput() { return *m_output; }

    // The running plug-in of each slot, in order; false, with the slot and what it holds, when one
    // is empty or missing.
    bool GetRunningPlugins(const std::vector<int>& slots, std::vector<Velto::Audio::Plugin::IAudioPlugin*>& plugins,
                           std::string& error)
    {
        plugins.clear();
        for (int slot : slots)
        {
            std::string name;
            Velto::Audio::Plugin::IAudioPlugin* plugin = nullptr;
            const auto state = m_session.DescribeSlot(m_insert, slot, name, &plugin);
            if (state != Velto::OfflineHost::ESlot::kLoaded || plugin == nullptr)
            {
                error = "slot " + std::to_string(slot) + " does not run its plug-in (" +
                        (name.empty() ? std::string("empty") : name) + ")";
                return false;
            }
            plugins.push_back(plugin);
        }
        return true;
    }

private:
    CProToolsSession m_session;
    int m_insert = -1;
    int m_frames = 0;
    const void* m_worker = nullptr;
    ProToolsStandIn::SHostWorkerCall m_call;
    const void* m_midiClient = nullptr;
    std::vector<float> m_sideChain;
    std::unique_ptr<CStereo> m_output;
    ProToolsStandIn::SHostRenderBlock m_block;
    std::int64_t m_position = 0;
};

// A note on at the block's start and off at its middle, for both hosts.
struct CNotes
{
    explicit CNotes(int frames)
    {
        const unsigned char bytes[2][3] = {{0x90, 60, 100}, {0x80, 60, 0}};
        for (int i = 0; i < 2; ++i)
        {
            SFicMIDIPacket packet{};
            packet.fTimeStamp = i * frames / 2;
            packet.fLength = 3;
            std::memcpy(packet.fBytes, bytes[i], 3);
            packets.push_back(packet);
            VstMidiEvent& event = vstEvents[i];
            event = VstMidiEvent{};
            event.type = kVstMidiType;
            event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
            event.deltaFrames = i * frames / 2;
            std::memcpy(event.midiData, bytes[i], 3);
        }
        list.numEvents = 2;
        list.events[0] = reinterpret_cast<VstEvent*>(&vstEvents[0]);
        list.events[1] = reinterpret_cast<VstEvent*>(&vstEvents[1]);
    }
    std::vector<SFicMIDIPacket> packets;
    VstMidiEvent vstEvents[2];
    VstEvents list{};
};

// The host's side of the "automation" input: the Mix control moved every block (between the
// session's value and half of it) and the notes, sent with each block.
class CAutomation
{
public:
    CAutomation(CInsertHost& insert, int frames) : notes(frames)
    {
        const std::vector<Velto::OfflineHost::CProToolsControl> controls =
            insert.GetSession().GetControls(insert.GetInsert());
        m_mixValue = controls.size() > 3 ? controls[3].value : 0;
    }
    // Moves the control for block `block`; the notes go with the block.
    const std::vector<SFicMIDIPacket>* Move(CInsertHost& insert, int block) const
    {
        insert.GetSession().SetControlValue(insert.GetInsert(), 4, (block & 1) != 0 ? m_mixValue : m_mixValue / 2);
        return &notes.packets;
    }
    CNotes notes;

private:
    std::int32_t m_mixValue = 0;
};

// What comparing the two hosts block by block found: the largest difference and where the first
// one was; rendered = false when the host could not render the insert.
struct CComparison
{
    bool rendered = true;
    double largest = 0.0;
    std::string first;
};

template <typename Direct>
CComparison Compare(CInsertHost& insert, CInputRing& ring, Direct& direct, CStereo& directOut, int blocks)
{
    CComparison result;
    for (int b = 0; b < blocks; ++b)
    {
        const int block = b % ring.GetBlocks();
        if (!insert.Render(ring, block, nullptr))
        {
            result.rendered = false;
            return result;
        }
        direct(block);
        for (std::size_t i = 0; i < directOut.samples.size(); ++i)
        {
            const float chain = insert.GetOutput().samples[i];
            const float reference = directOut.samples[i];
            if (chain == reference)
                continue;
            const double difference = std::fabs(static_cast<double>(chain) - static_cast<double>(reference));
            result.largest = std::max(result.largest, difference);
            if (result.first.empty())
            {
                char text[160];
                std::snprintf(text, sizeof(text), "first difference at block %d, channel %d, frame %d: %.9g against %.9g",
                              b, static_cast<int>(i) / directOut.frames, static_cast<int>(i) % directOut.frames,
                              static_cast<double>(chain), static_cast<double>(reference));
                result.first = text;
            }
        }
    }
    return result;
}

// Reports what the comparison found; false (the benchmark stops) when the insert did not render.
bool Note(benchmark::State& state, const CComparison& comparison)
{
    if (!comparison.rendered)
    {
        state.SkipWithError("the host could not render the insert");
        return false;
    }
    state.counters["max_difference"] = comparison.largest;
    if (!comparison.first.empty())
        std::fprintf(stderr, "frames %d, %s input: the insert's output differs from the direct host's; %s\n",
                     static_cast<int>(state.range(0)), InputName(static_cast<int>(state.range(1))),
                     comparison.first.c_str());
    return true;
}

void Report(benchmark::State& state, const Velto::Bench::CAlternated& times, const char* reference)
{
    state.counters["insert_us"] = 1e6 * times.tested;
    state.counters[reference] = 1e6 * times.reference;
    state.counters["ratio"] = times.reference > 0.0 ? times.tested / times.reference : 0.0;
    state.counters["paired_ratio"] = times.pairedRatio;
    state.counters["stretches"] = times.stretches;
    state.SetLabel(InputName(static_cast<int>(state.range(1))));
}

// Times the insert on the ring's blocks against a reference that runs block by block, alternating
// warm stretches of each, and reports the two.
// With `automation`, the host moves the Mix and sends the notes with every block of the insert;
// else it sends `notes` (when not null) with every block.
template <class Reference>
void TimeInsertAgainst(benchmark::State& state, CInsertHost& insert, CInputRing& ring, const Reference& runReference,
                       const char* reference, const CAutomation* automation = nullptr,
                       const std::vector<SFicMIDIPacket>* notes = nullptr)
{
    int insertBlock = 0;
    int referenceBlock = 0;
    bool ok = true;
    const auto times = Velto::Bench::Alternate(
        state, kStretchBlocks,
        [&]
        {
            const std::vector<SFicMIDIPacket>* sent =
                automation != nullptr ? automation->Move(insert, insertBlock) : notes;
            ok = insert.Render(ring, insertBlock, sent) && ok;
            insertBlock = (insertBlock + 1) % ring.GetBlocks();
        },
        [&]
        {
            runReference(referenceBlock);
            referenceBlock = (referenceBlock + 1) % ring.GetBlocks();
        });
    if (!ok)
        state.SkipWithError("the host could not render the insert");
    Report(state, times, reference);
}

// ---- the cases -----------------------------------------------------------------------------------

// The demo's four effects in the demo's topology and mix, as the preset sets them.
class CDirectDemo
{
public:
    explicit CDirectDemo(int frames)
        : m_frames(frames), m_work(frames), m_row(frames), m_sum(frames), m_dry(frames)
    {
        const char* const files[] = {"3BandEQ-vst.so", "SoulForce-vst.so", "PingPongPan-vst.so", "MVerb-vst.so"};
        for (const char* file : files)
            m_effects.push_back(std::make_unique<CDirectEffect>(std::string("/usr/lib/vst/") + file, frames));
    }
    bool IsOpen() const
    {
        return std::all_of(m_effects.begin(), m_effects.end(), [](const auto& e) { return e->IsOpen(); });
    }
    // The preset's "p<index>" values of slot `slot` (0, 8, 9, 56), read as the chain reads them.
    void SetParameters(const std::string& preset)
    {
        const char* const names[] = {"plugin1144210769", "plugin1399604850", "plugin1146114128", "plugin1297511010"};
        for (int e = 0; e < 4; ++e)
        {
            const std::size_t at = preset.find(std::string("<") + names[e]);
            const std::size_t end = preset.find("/>", at);
            if (at == std::string::npos || end == std::string::npos)
                continue;
            const std::string record = preset.substr(at, end - at);
            for (int p = 0; p < 32; ++p)
            {
                const std::string key = " p" + std::to_string(p) + "=\"";
                const std::size_t k = record.find(key);
                if (k != std::string::npos)
                    m_effects[static_cast<std::size_t>(e)]->SetParameter(
                        p, static_cast<float>(std::strtod(record.c_str() + k + key.size(), nullptr)));
            }
        }
    }
    void SetMix(float start, float end)
    {
        m_mix = start;
        m_mixStep = (end - start) / static_cast<float>(m_frames);
    }
    // Leaves effect `effect` out of every later block (-1: none), to show what it adds.
    void Skip(int effect) { m_skip = effect; }
    void Run(const float* left, const float* right, VstEvents* events)
    {
        const Velto::Audio::DSP::CDenormalsGuard denormals;
        const std::size_t bytes = static_cast<std::size_t>(m_frames) * sizeof(float);
        std::memcpy(m_work.Channel(0), left, bytes);
        std::memcpy(m_work.Channel(1), right, bytes);
        m_dry.From(m_work);
        if (events != nullptr)
            for (auto& effect : m_effects)
                effect->SendEvents(events);
        RunEffect(0, m_work);
        std::fill(m_sum.samples.begin(), m_sum.samples.end(), 0.0f);
        for (int r = 1; r <= 2; ++r)
        {
            m_row.From(m_work);
            RunEffect(r, m_row);
            for (std::size_t i = 0; i < m_sum.samples.size(); ++i)
                m_sum.samples[i] += m_row.samples[i];
        }
        for (float& x : m_sum.samples)
            x *= 0.5f;
        RunEffect(3, m_sum);
        Mix();
    }
    CStereo& GetOutput() { return m_sum; }

private:
    void RunEffect(int effect, CStereo& buffer)
    {
        if (effect != m_skip)
            m_effects[static_cast<std::size_t>(effect)]->Run(buffer.Channels(), m_frames);
    }
    // The dry/wet mix: a steady mix is one product per sample; a moving one follows a course worked
    // out once for both channels, clamped to [0, 1] only where it leaves the range.
    void Mix()
    {
        const float* course = nullptr;
        if (m_mixStep != 0.0f)
        {
            m_course.resize(static_cast<std::size_t>(m_frames));
            const float after = Velto::Audio::DSP::StepRamp(m_mix, m_mixStep, m_course.data(), m_frames);
            if (std::min(m_course.front(), m_course.back()) < 0.0f || std::max(m_course.front(), m_course.back()) > 1.0f)
                for (float& m : m_course)
                    m = std::clamp(m, 0.0f, 1.0f);
            m_mix = std::clamp(after, 0.0f, 1.0f);
            course = m_course.data();
        }
        for (int c = 0; c < 2; ++c)
        {
            float* wet = m_sum.Channel(c);
            const float* dry = m_dry.Channel(c);
            if (course != nullptr)
                for (int f = 0; f < m_frames; ++f)
                    wet[f] = dry[f] + (wet[f] - dry[f]) * course[f];
            else
                for (int f = 0; f < m_frames; ++f)
                    wet[f] = dry[f] + (wet[f] - dry[f]) * m_mix;
        }
    }

    int m_frames;
    std::vector<std::unique_ptr<CDirectEffect>> m_effects;
    CStereo m_work, m_row, m_sum, m_dry;
    float m_mix = 1.0f;
    float m_mixStep = 0.0f;
    std::vector<float> m_course;
    int m_skip = -1;
};

// Whether the direct host's output depends on every one of its four effects: run on the signal,
// leaving any one out must change it. Fresh hosts each, so that the timed ones keep their state.
bool EachDemoEffectCounts(int frames, const std::string& preset, std::string& error)
{
    CInputRing ring(kSignal, frames);
    const auto render = [&](int skip)
    {
        CDirectDemo demo(frames);
        demo.SetParameters(preset);
        demo.SetMix(0.7f, 0.7f);
        demo.Skip(skip);
        std::vector<float> output;
        for (int b = 0; b < 16; ++b)
        {
            demo.Run(ring.At(b % ring.GetBlocks(), 0), ring.At(b % ring.GetBlocks(), 1), nullptr);
            output.insert(output.end(), demo.GetOutput().samples.begin(), demo.GetOutput().samples.end());
        }
        return output;
    };
    const std::vector<float> whole = render(-1);
    for (int e = 0; e < 4; ++e)
        if (render(e) == whole)
        {
            error = "the demo's output does not depend on its effect " + std::to_string(e);
            return false;
        }
    return true;
}

// The demo preset's Mix of 70%, as the chain takes it.
const float kDemoMix = static_cast<float>(70.0 * 0.01);

// Reads the demo's preset as shipped and sets each direct host as the preset sets the chain.
// Empty, the benchmark skipped, when the preset or a plug-in is
// missing.
std::string SetUpDirectDemos(benchmark::State& state, std::initializer_list<CDirectDemo*> demos)
{
    const std::string preset = ReadFile(std::string(TESSELLAR_SOURCE_DIR) + "/host/presets/DemoChain.xml");
    if (preset.empty() || !std::all_of(demos.begin(), demos.end(), [](CDirectDemo* d) { return d->IsOpen(); }))
    {
        state.SkipWithError("the demo preset or a plug-in is missing: install Debian's dpf-plugins-vst");
        return std::string();
    }
    for (CDirectDemo* demo : demos)
    {
        demo->SetParameters(preset);
        demo->SetMix(kDemoMix, kDemoMix);
    }
    return preset;
}

void BM_InsertDemoChain(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int input = static_cast<int>(state.range(1));
    CDirectDemo direct(frames);
    const std::string preset = SetUpDirectDemos(state, {&direct});
    if (preset.empty())
        return;
    CInsertHost insert;
    std::string error;
    if (!insert.Open(frames, preset, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<Velto::Audio::Plugin::IAudioPlugin*> plugins;
    if (!insert.GetRunningPlugins({0, 8, 9, 56}, plugins, error) || !EachDemoEffectCounts(frames, preset, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    CInputRing ring(input, frames);
    // Both hear the same blocks from here on: first the signal, which only an insert whose four
    // slots all run renders as the direct host does, then the benchmark's input.
    CInputRing signal(kSignal, frames);
    const auto runSignal = [&](int block) { direct.Run(signal.At(block, 0), signal.At(block, 1), nullptr); };
    const CComparison onSignal = Compare(insert, signal, runSignal, direct.GetOutput(), 64);
    if (!onSignal.rendered || onSignal.largest != 0.0)
    {
        state.SkipWithError(("a slot of the insert does not render as the direct host's effect; " + onSignal.first).c_str());
        return;
    }
    const auto runDirect = [&](int block) { direct.Run(ring.At(block, 0), ring.At(block, 1), nullptr); };
    if (input != kAutomation && !Note(state, Compare(insert, ring, runDirect, direct.GetOutput(), 2 * ring.GetBlocks() / 3)))
        return;
    // With automation the direct host ramps its mix as the chain does between the two values.
    CAutomation automation(insert, frames);
    const bool automate = input == kAutomation;
    const auto runReference = [&](int block)
    {
        if (automate)
            direct.SetMix((block & 1) != 0 ? 0.35f : kDemoMix, (block & 1) != 0 ? kDemoMix : 0.35f);
        direct.Run(ring.At(block, 0), ring.At(block, 1), automate ? &automation.notes.list : nullptr);
    };
    TimeInsertAgainst(state, insert, ring, runReference, "direct_us", automate ? &automation : nullptr);
}

// The measurement's own floor: the direct host timed against a second direct host, set up alike
// and alternated the same way. Its ratio is what the machine alone makes of two equal hosts (each
// has its own plug-in instances, so their memory lies apart as the insert's does from the direct
// host's); the insert's ratio is only readable against it.
void BM_DirectDemoAgainstItself(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    CDirectDemo first(frames);
    CDirectDemo second(frames);
    if (SetUpDirectDemos(state, {&first, &second}).empty())
        return;
    CInputRing ring(kSignal, frames);
    int firstBlock = 0;
    int secondBlock = 0;
    const auto times = Velto::Bench::Alternate(
        state, kStretchBlocks,
        [&]
        {
            first.Run(ring.At(firstBlock, 0), ring.At(firstBlock, 1), nullptr);
            firstBlock = (firstBlock + 1) % ring.GetBlocks();
        },
        [&]
        {
            second.Run(ring.At(secondBlock, 0), ring.At(secondBlock, 1), nullptr);
            secondBlock = (secondBlock + 1) % ring.GetBlocks();
        });
    if (first.GetOutput().samples != second.GetOutput().samples)
        state.SkipWithError("two direct hosts of the same chain render apart");
    Report(state, times, "direct_us");
}

void BM_InsertEmptyChain(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int input = static_cast<int>(state.range(1));
    CInsertHost insert;
    std::string error;
    if (!insert.Open(frames, std::string(), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    CInputRing ring(input, frames);
    CStereo copy(frames);
    const auto runCopy = [&](int block)
    {
        std::memcpy(copy.Channel(0), ring.At(block, 0), static_cast<std::size_t>(frames) * sizeof(float));
        std::memcpy(copy.Channel(1), ring.At(block, 1), static_cast<std::size_t>(frames) * sizeof(float));
        benchmark::DoNotOptimize(copy.samples.data());
    };
    if (input != kAutomation && !Note(state, Compare(insert, ring, runCopy, copy, 64)))
        return;
    // With automation: the value plumbing alone, the Mix moved every block (an empty chain mixes
    // its input with itself) and the notes, with no plug-in to hide it.
    const CAutomation automation(insert, frames);
    TimeInsertAgainst(state, insert, ring, runCopy, "memcpy_us", input == kAutomation ? &automation : nullptr);
}

// Each slot in turn at half gain must change the insert's output (a row slot's row, a column slot
// the whole signal), and the output must come back once it is at unity gain again: every slot
// processes, in the place the direct host gives it.
bool EachSlotProcesses(CInsertHost& insert, const std::vector<Velto::Audio::Plugin::IAudioPlugin*>& plugins,
                       int frames, std::string& error)
{
    CInputRing signal(kSignal, frames);
    if (!insert.Render(signal, 0, nullptr))
    {
        error = "the host could not render the insert";
        return false;
    }
    const std::vector<float> unity = insert.GetOutput().samples;
    for (std::size_t s = 0; s < plugins.size(); ++s)
    {
        Velto::Audio::Plugin::IAudioProcessor* processor = plugins[s]->GetAudioProcessor();
        if (processor == nullptr)
        {
            error = "slot " + std::to_string(s) + " has no processor";
            return false;
        }
        // The fixture's gain is twice its parameter.
        processor->SetParameterValue(0, 0.25);
        const bool halved = insert.Render(signal, 0, nullptr) && insert.GetOutput().samples != unity;
        processor->SetParameterValue(0, 0.5);
        const bool back = insert.Render(signal, 0, nullptr) && insert.GetOutput().samples == unity;
        if (!halved || !back)
        {
            error = "slot " + std::to_string(s) + " does not process its block";
            return false;
        }
    }
    return true;
}

// A grid of eight columns of one plug-in, as the chain runs it: the first column in series, the
// rows of the six middle columns in parallel, averaged, the last column in series.
class CDirectGrid
{
public:
    CDirectGrid(const std::string& plugin, int rows, int frames)
        : m_rows(rows), m_frames(frames), m_work(frames), m_row(frames), m_sum(frames)
    {
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < rows; ++r)
                m_effects[static_cast<std::size_t>(8 * c + r)] = std::make_unique<CDirectEffect>(plugin, frames);
    }
    bool IsOpen() const
    {
        return std::all_of(m_effects.begin(), m_effects.end(), [](const auto& e) { return e == nullptr || e->IsOpen(); });
    }
    // The slots that hold an effect, in order.
    std::vector<int> GetSlots() const
    {
        std::vector<int> slots;
        for (std::size_t s = 0; s < m_effects.size(); ++s)
            if (m_effects[s] != nullptr)
                slots.push_back(static_cast<int>(s));
        return slots;
    }
    CDirectEffect& GetEffect(int slot) { return *m_effects[static_cast<std::size_t>(slot)]; }
    // Leaves slot `slot` out of every later block (-1: none), to show what it adds.
    void Skip(int slot) { m_skip = slot; }
    // `events` (may be null) go to every effect just before it runs, as the chain hands a slot its
    // MIDI.
    void Run(const float* left, const float* right, VstEvents* events = nullptr)
    {
        const Velto::Audio::DSP::CDenormalsGuard denormals;
        const std::size_t bytes = static_cast<std::size_t>(m_frames) * sizeof(float);
        std::memcpy(m_work.Channel(0), left, bytes);
        std::memcpy(m_work.Channel(1), right, bytes);
        for (int r = 0; r < m_rows; ++r)
            RunEffect(r, m_work, events);
        std::fill(m_sum.samples.begin(), m_sum.samples.end(), 0.0f);
        for (int r = 0; r < m_rows; ++r)
        {
            m_row.From(m_work);
            for (int c = 1; c <= 6; ++c)
                RunEffect(8 * c + r, m_row, events);
            for (std::size_t i = 0; i < m_sum.samples.size(); ++i)
                m_sum.samples[i] += m_row.samples[i];
        }
        const float scale = 1.0f / static_cast<float>(m_rows);
        for (float& x : m_sum.samples)
            x *= scale;
        for (int r = 0; r < m_rows; ++r)
            RunEffect(56 + r, m_sum, events);
    }
    CStereo& GetOutput() { return m_sum; }

private:
    void RunEffect(int slot, CStereo& buffer, VstEvents* events)
    {
        if (slot == m_skip)
            return;
        CDirectEffect& effect = *m_effects[static_cast<std::size_t>(slot)];
        if (events != nullptr)
            effect.SendEvents(events);
        effect.Run(buffer.Channels(), m_frames);
    }

    int m_rows;
    int m_frames;
    std::array<std::unique_ptr<CDirectEffect>, 64> m_effects;
    CStereo m_work, m_row, m_sum;
    int m_skip = -1;
};

// How many connections the routing table in the insert's state holds (-1: the state names none).
int RoutingConnections(CInsertHost& insert)
{
    std::string text;
    int size = 0;
    if (!insert.GetSession().GetState(insert.GetInsert(), text, size))
        return -1;
    const std::size_t table = text.find(Velto::Bench::kRoutingTableType);
    const std::size_t count = table == std::string::npos ? table : text.find("cCount=\"", table);
    return count == std::string::npos ? -1 : std::atoi(text.c_str() + count + std::strlen("cCount=\""));
}

// Every slot holds the pass-through fixture, which says it takes MIDI. With "midi" the routing is
// the insert's default (the host's MIDI to every slot); without, a routing table with no connection,
// so that no slot is handed any: the two apart are what a slot's MIDI costs while no event comes
// ("signal", "silence", "tail") and while a note on and off comes every block ("notes", which the
// direct host then sends every effect before it runs, as the chain does, or none without MIDI).
void BM_InsertPassThroughGrid(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int input = static_cast<int>(state.range(1));
    const bool midi = state.range(2) != 0;
    const std::string plugin = std::string(TESSELLAR_VST2_FIXTURES_DIR) + "/VST2FixturePassThrough.so";
    CDirectGrid direct(plugin, 8, frames);
    if (!direct.IsOpen())
    {
        state.SkipWithError("the pass-through fixture is missing: build VST2FixturePassThrough");
        return;
    }
    CInsertHost insert;
    std::string error;
    std::vector<Velto::Audio::Plugin::IAudioPlugin*> plugins;
    const std::string stored = Velto::Bench::StoredPluginPath(plugin);
    const std::string preset =
        Velto::Bench::WholeGridPreset(stored, midi ? std::string() : Velto::Bench::NoMIDIRouting());
    if (!insert.Open(frames, preset, error) || !insert.GetRunningPlugins(direct.GetSlots(), plugins, error) ||
        !EachSlotProcesses(insert, plugins, frames, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // The default table routes the host's MIDI to each of the 64 slots.
    const int connections = RoutingConnections(insert);
    if (connections != (midi ? 64 : 0))
    {
        state.SkipWithError(("the insert's routing table holds " + std::to_string(connections) + " connections, not " +
                             std::to_string(midi ? 64 : 0))
                                .c_str());
        return;
    }
    CInputRing ring(input, frames);
    CNotes notes(frames);
    VstEvents* sent = midi && input == kNotes ? &notes.list : nullptr;
    const auto runDirect = [&](int block) { direct.Run(ring.At(block, 0), ring.At(block, 1), sent); };
    if (!Note(state, Compare(insert, ring, runDirect, direct.GetOutput(), 64)))
        return;
    TimeInsertAgainst(state, insert, ring, runDirect, "direct_us", nullptr,
                      input == kNotes ? &notes.packets : nullptr);
    state.SetLabel(std::string(InputName(input)) + (midi ? ", MIDI to every slot" : ", no MIDI"));
}

// 3 Band EQ in every slot of eight columns by two rows, each slot with settings of its own (lows
// and highs a little up or down), against a direct host of the same effects in the same topology.
const char* const kEqualiser = "/usr/lib/vst/3BandEQ-vst.so";
constexpr std::int32_t kEqualiserId = 1144210769;
constexpr int kEqualiserRows = 2;

// Slot `slot`'s settings: low and high gain (normalised, 0.5 is 0 dB) and the master, as its
// preset record and as the direct host sets them.
std::array<float, 4> EqualiserSettings(int slot)
{
    const float low = 0.42f + 0.01f * static_cast<float>(slot % 13);
    const float high = 0.58f - 0.01f * static_cast<float>(slot % 11);
    return {low, 0.5f, high, 0.5f};
}

// The equaliser's parameters as a fresh instance has them: a record names every parameter (one
// it leaves out counts as read in part), those past the settings at their defaults.
const std::vector<float>& EqualiserDefaults()
{
    static const std::vector<float> defaults = []
    {
        std::vector<float> values;
        const CDirectEffect effect(kEqualiser, 32);
        for (int p = 0; effect.IsOpen() && p < effect.GetParameterCount(); ++p)
            values.push_back(effect.GetParameter(p));
        return values;
    }();
    return defaults;
}

std::string EqualiserRecord(int slot)
{
    const std::array<float, 4> settings = EqualiserSettings(slot);
    const std::vector<float>& defaults = EqualiserDefaults();
    const std::string id = std::to_string(kEqualiserId);
    std::string record = "<plugin" + id + " version=\"2\" bypassed=\"0\" uniqueID=\"" + id + "\"";
    for (std::size_t p = 0; p < std::max(settings.size(), defaults.size()); ++p)
    {
        char value[32];
        std::snprintf(value, sizeof(value), "%.9g",
                      static_cast<double>(p < settings.size() ? settings[p] : defaults[p]));
        record += " p" + std::to_string(p) + "=\"" + value + "\"";
    }
    return record + " programNumber=\"0\" programName=\"Default\"/>";
}

// As the insert restores each slot's record: every parameter set, those at their defaults too (an
// effect may not come back to exactly where it started from its own default).
void SetEqualiserSettings(CDirectGrid& grid)
{
    const std::vector<float>& defaults = EqualiserDefaults();
    for (int slot : grid.GetSlots())
    {
        const std::array<float, 4> settings = EqualiserSettings(slot);
        for (std::size_t p = 0; p < std::max(settings.size(), defaults.size()); ++p)
            grid.GetEffect(slot).SetParameter(static_cast<int>(p), p < settings.size() ? settings[p] : defaults[p]);
    }
}

// Whether the direct grid's output depends on every one of its slots: leaving any one out must
// change it. Fresh grids each, so that the timed one keeps its state.
bool EachGridSlotCounts(const std::string& plugin, int rows, int frames, std::string& error)
{
    CInputRing ring(kSignal, frames);
    const auto render = [&](int skip)
    {
        CDirectGrid grid(plugin, rows, frames);
        SetEqualiserSettings(grid);
        grid.Skip(skip);
        std::vector<float> output;
        for (int b = 0; b < 8; ++b)
        {
            grid.Run(ring.At(b, 0), ring.At(b, 1));
            output.insert(output.end(), grid.GetOutput().samples.begin(), grid.GetOutput().samples.end());
        }
        return output;
    };
    const std::vector<float> whole = render(-1);
    for (int slot : CDirectGrid(plugin, rows, frames).GetSlots())
        if (render(slot) == whole)
        {
            error = "the grid's output does not depend on its slot " + std::to_string(slot);
            return false;
        }
    return true;
}

void BM_InsertEqualiserGrid(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int input = static_cast<int>(state.range(1));
    CDirectGrid direct(kEqualiser, kEqualiserRows, frames);
    if (!direct.IsOpen())
    {
        state.SkipWithError("3 Band EQ is missing: install Debian's dpf-plugins-vst");
        return;
    }
    SetEqualiserSettings(direct);
    CInsertHost insert;
    std::string error;
    std::vector<Velto::Audio::Plugin::IAudioPlugin*> plugins;
    const std::string preset =
        Velto::Bench::GridPreset(Velto::Bench::StoredPluginPath(kEqualiser), 8, kEqualiserRows, EqualiserRecord, kEqualiserId);
    if (!insert.Open(frames, preset, error) || !insert.GetRunningPlugins(direct.GetSlots(), plugins, error) ||
        !EachGridSlotCounts(kEqualiser, kEqualiserRows, frames, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // Both hear the same blocks from here on: first the signal, which only an insert whose every
    // slot runs renders as the direct host does, then the benchmark's input.
    CInputRing signal(kSignal, frames);
    const auto runSignal = [&](int block) { direct.Run(signal.At(block, 0), signal.At(block, 1)); };
    const CComparison onSignal = Compare(insert, signal, runSignal, direct.GetOutput(), 64);
    if (!onSignal.rendered || onSignal.largest != 0.0)
    {
        state.SkipWithError(("a slot of the insert does not render as the direct host's effect; " + onSignal.first).c_str());
        return;
    }
    CInputRing ring(input, frames);
    const auto runDirect = [&](int block) { direct.Run(ring.At(block, 0), ring.At(block, 1)); };
    if (!Note(state, Compare(insert, ring, runDirect, direct.GetOutput(), 2 * ring.GetBlocks() / 3)))
        return;
    TimeInsertAgainst(state, insert, ring, runDirect, "direct_us");
}

} // namespace

BENCHMARK(BM_InsertDemoChain)
    ->ArgsProduct({{32, 64, 512, 1024}, {kSignal, kSilence, kTail, kAutomation}})
    ->ArgNames({"frames", "input"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectDemoAgainstItself)
    ->ArgsProduct({{32, 512}, {kSignal}})
    ->ArgNames({"frames", "input"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertEmptyChain)
    ->ArgsProduct({{32, 512}, {kSignal, kSilence, kTail, kAutomation}})
    ->ArgNames({"frames", "input"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertPassThroughGrid)
    ->ArgsProduct({{64}, {kSignal, kSilence, kTail, kNotes}, {1, 0}})
    ->ArgNames({"frames", "input", "midi"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertEqualiserGrid)
    ->ArgsProduct({{32, 512}, {kSignal, kSilence}})
    ->ArgNames({"frames", "input"})
    ->Unit(benchmark::kMicrosecond);
