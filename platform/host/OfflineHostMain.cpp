// tessellar-host: an offline stand-in for the host application. It loads the TessellarFx bundle
// (or TessellarSynth), makes a plug-in, restores a preset that fills the chain's slots with VST 2
// plug-ins, renders a sound file (or a generated test signal) and a Standard MIDI File through it
// block by block with the tail the chain needs, saves the plug-in's state, restores that state into
// a second instance, renders again and checks that both renders agree. Last the host's view: the
// bundle driven through its Pro Tools entry points as the host drives it, the insert rendered with
// the tail it needs, a second insert restored from the state chunk and compared, and each powered
// middle row switched off through its host control on an insert of its own, to show what it adds
// to the output; the first insert's render is the sound file written.
//
//   tessellar-host [--bundles FOLDER] [--synth] [--block FRAMES] [--midi FILE.mid] [--max-tail SECONDS]
//                  [--save-preset FILE] [INPUT.wav OUTPUT.wav PRESET.xml]
//
// Without files it renders four seconds of test signal at 48 kHz through the demo preset and
// writes tessellar-host-output.wav in the current folder; with --synth it plays the demo phrase
// through the instrument's demo preset into tessellar-host-synth.wav. An INPUT of "-" means no
// audio input: the render then lasts as long as the MIDI file.

#include "audio/plugin/AudioPlugin.h"
#include "datamodel/CaptureObject.h"
#include "platform/host/ChainLayout.h"
#include "platform/host/MIDIFile.h"
#include "platform/host/OfflineRenderer.h"
#include "platform/host/ProToolsSession.h"
#include "platform/host/ProductBundle.h"
#include "platform/host/SoundFile.h"
#include "serialization/XMLPresetFile.h"
#include "serialization/XmlDataObject.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using Velto::Serialization::CXmlDataObject;

constexpr int kSlotCount = 64;
constexpr int kGridRows = 8;
constexpr int kLastGridColumn = 7;
// The tail ends once the output has stayed below -120 dBFS this long, or at the cap.
constexpr double kQuietHoldSeconds = 0.5;
constexpr double kDefaultMaxTailSeconds = 30.0;
constexpr double kLongestMaxTailSeconds = 600.0;
constexpr double kRateWithoutInput = 48000.0;
// A host control's lowest value: a switch off.
constexpr std::int32_t kLowestControlValue = INT32_MIN;

struct CArguments
{
    std::string bundles;
    bool synth = false;
    int blockSize = 512;
    // The host's render quantum for the Pro Tools path.
    int quantum = 32;
    double maxTailSeconds = kDefaultMaxTailSeconds;
    std::string midi;
    std::string savePreset;
    // Empty: the demo's own input; "-": none.
    std::string input;
    std::string output;
    std::string preset;
};

std::string Folder(const char* path)
{
    const std::string text = path;
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

bool ParseNumber(const char* text, double low, double high, double& value)
{
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc() && *end == '\0' && value >= low && value <= high;
}

bool ParseArguments(int argc, char** argv, CArguments& arguments)
{
    arguments.bundles = Folder(argv[0]) + "/product/bundles";
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string word = argv[i];
        if (word == "--synth")
            arguments.synth = true;
        else if ((word == "--bundles" || word == "--block" || word == "--quantum" || word == "--midi" ||
                  word == "--max-tail" || word == "--save-preset") &&
                 i + 1 < argc)
        {
            const char* value = argv[++i];
            double number = 0.0;
            if (word == "--bundles")
                arguments.bundles = value;
            else if (word == "--midi")
                arguments.midi = value;
            else if (word == "--save-preset")
                arguments.savePreset = value;
            else if (word == "--max-tail")
            {
                if (!ParseNumber(value, 0.0, kLongestMaxTailSeconds, arguments.maxTailSeconds))
                    return false;
            }
            else
            {
                if (!ParseNumber(value, 1.0, 8192.0, number) || number != std::floor(number))
                    return false;
                (word == "--quantum" ? arguments.quantum : arguments.blockSize) = static_cast<int>(number);
            }
        }
        else if (word.starts_with("--"))
            return false;
        else
            files.push_back(word);
    }
    if (files.empty())
    {
        arguments.output = arguments.synth ? "tessellar-host-synth.wav" : "tessellar-host-output.wav";
        arguments.preset =
            std::string(TESSELLAR_HOST_PRESETS_DIR) + (arguments.synth ? "/DemoSynth.xml" : "/DemoChain.xml");
        if (arguments.synth)
        {
            arguments.input = "-";
            if (arguments.midi.empty())
                arguments.midi = TESSELLAR_HOST_PRESETS_DIR "/DemoPhrase.mid";
        }
        return true;
    }
    if (files.size() != 3)
        return false;
    arguments.input = files[0];
    arguments.output = files[1];
    arguments.preset = files[2];
    return true;
}

std::string SlotPlace(int slot)
{
    const int column = slot / kGridRows;
    const int row = slot % kGridRows + 1;
    if (column == 0)
        return "first column, row " + std::to_string(row);
    if (column == kLastGridColumn)
        return "last column, row " + std::to_string(row);
    return "column " + std::to_string(column + 1) + ", row " + std::to_string(row);
}

// Prints the filled slots; answers how many hold a running plug-in.
int PrintSlots(const CProductBundle& bundle, Velto::Audio::Plugin::IAudioPlugin& plugin, int& missing)
{
    int loaded = 0;
    missing = 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        std::string name;
        const CProductBundle::ESlot state = bundle.DescribeSlot(plugin, slot, name);
        if (state == CProductBundle::ESlot::kEmpty)
            continue;
        const bool running = state == CProductBundle::ESlot::kLoaded;
        loaded += running ? 1 : 0;
        missing += running ? 0 : 1;
        std::printf("  slot %2d (%s): %s%s\n", slot, SlotPlace(slot).c_str(), name.c_str(),
                    running ? "" : "  [missing: record kept]");
    }
    return loaded;
}

std::string Decibels(double level)
{
    const double db = ToDecibels(level);
    if (!std::isfinite(db))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", db);
    return text;
}

void PrintReport(const char* label, const CRenderReport& report, double sampleRate, int blockSize)
{
    std::printf("%s: %d blocks of %d frames at %.0f Hz, latency %d samples (%.2f ms)\n", label, report.blocks,
                blockSize, sampleRate, report.latency, 1000.0 * report.latency / sampleRate);
    std::printf("  time per block: mean %.1f us (%.1f%% of the %.2f ms budget), max %.1f us (%.1f%%)\n",
                report.meanBlockSeconds * 1e6, 100.0 * report.meanBlockSeconds / report.budgetSeconds,
                report.budgetSeconds * 1e3, report.maxBlockSeconds * 1e6,
                100.0 * report.maxBlockSeconds / report.budgetSeconds);
}

// The largest absolute difference between two renders of equal shape; infinity when the shapes differ.
double MaxDifference(const CAudioBuffer& a, const CAudioBuffer& b)
{
    if (a.GetChannelCount() != b.GetChannelCount() || a.GetFrameCount() != b.GetFrameCount())
        return INFINITY;
    double worst = 0.0;
    for (int c = 0; c < a.GetChannelCount(); ++c)
        for (int f = 0; f < a.GetFrameCount(); ++f)
            worst = std::max(worst, static_cast<double>(std::fabs(a.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] -
                                                                  b.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)])));
    return worst;
}

bool ReadPreset(const std::string& path, CXmlDataObject& preset, std::string& error)
{
    if (!preset.LoadFile(path.c_str()))
    {
        error = "cannot read the preset " + path;
        return false;
    }
    return true;
}

std::string SaveState(Velto::Audio::Plugin::IAudioPlugin& plugin, bool& ok)
{
    CXmlDataObject state("Preset");
    ok = plugin.SerializeTo(state);
    char* text = nullptr;
    ok = state.SaveToString(text) && ok;
    std::unique_ptr<char[]> owned(text);
    return owned != nullptr ? std::string(owned.get()) : std::string();
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tessellar-host: %s\n", message.c_str());
    return 1;
}

std::string Seconds(int frames, double sampleRate)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", frames / sampleRate);
    return text;
}

void PrintTail(const CRenderReport& report, const CTailPolicy& policy, double sampleRate)
{
    const std::string reported = report.reportedTail < 0
                                     ? std::string("an unknown tail")
                                     : "a tail of " + Seconds(report.reportedTail, sampleRate);
    const char* why = "";
    switch (report.tailEnd)
    {
    case ETailEnd::kLength:
        why = "ended with the reported tail and latency";
        break;
    case ETailEnd::kQuiet:
        why = "ended once the output had stayed below -120 dBFS for the hold";
        break;
    case ETailEnd::kCap:
        why = "cut at the cap, the output still sounding";
        break;
    }
    std::printf("  tail: %s after the input (the chain reports %s; %s; hold %s, cap %s)\n",
                Seconds(report.tailFrames, sampleRate).c_str(), reported.c_str(), why,
                Seconds(policy.holdFrames, sampleRate).c_str(),
                Seconds(policy.maxFrames, sampleRate).c_str());
}

// The tail of the insert's render: the host learns only the insert's latency, so past that the
// quiet output (or the cap) ends it.
void PrintHostTail(const CProToolsRenderReport& report, const CTailPolicy& policy, double sampleRate)
{
    const char* why = "";
    switch (report.tailEnd)
    {
    case ETailEnd::kLength:
        why = "ended with the reported latency";
        break;
    case ETailEnd::kQuiet:
        why = "ended once the output had stayed below -120 dBFS for the hold";
        break;
    case ETailEnd::kCap:
        why = "cut at the cap, the output still sounding";
        break;
    }
    std::printf("  tail: %s after the input (the insert reports a latency of %d samples; %s; hold %s, cap %s)\n",
                Seconds(report.tailFrames, sampleRate).c_str(), report.latency, why,
                Seconds(policy.holdFrames, sampleRate).c_str(), Seconds(policy.maxFrames, sampleRate).c_str());
}

// The names of the plug-ins in a middle row, in column order.
std::string RowPlugins(const CProductBundle& bundle, Velto::Audio::Plugin::IAudioPlugin& plugin,
                       const CChainLayout& layout, int row)
{
    std::string names;
    for (int column = 1; column <= std::min(layout.columns - 2, kLastGridColumn - 1); ++column)
    {
        std::string name;
        if (bundle.DescribeSlot(plugin, column * kGridRows + row, name) == CProductBundle::ESlot::kEmpty)
            continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? std::string("no plug-in") : names;
}

// Plug-ins that draw noise from the C library's generator (Kars plucks its strings with it) play
// the same in every render once each render starts from the same seed, so renders stay comparable.
void SeedNoise()
{
    std::srand(1);
}

// Makes a plug-in restored from a saved state and set up for rendering.
struct CInstance
{
    CProductBundle::PluginPtr plugin;
    std::unique_ptr<COfflineRenderer> renderer;
};

bool MakeInstance(const CProductBundle& bundle, const std::string& state, double sampleRate, int blockSize,
                  int channels, CInstance& instance)
{
    instance.plugin = bundle.CreatePlugin();
    if (instance.plugin == nullptr || instance.plugin->GetAudioProcessor() == nullptr)
        return false;
    instance.renderer = std::make_unique<COfflineRenderer>(*instance.plugin->GetAudioProcessor(), sampleRate,
                                                           blockSize, channels);
    CXmlDataObject restored("Preset");
    return restored.Parse(state.c_str(), state.size()) && instance.plugin->DeSerializeFrom(restored);
}


// The host's view: the bundle through its Pro Tools entry points, as the host drives it.
// `output` receives the insert's main channels: the content, then the tail `tail` gives.
bool RunProToolsHost(const std::string& bundlePath, const CXmlDataObject& preset, const CAudioBuffer& input,
                     const CMIDISequence* midi, const CAudioBuffer& frameworkOutput, double rate, int channels,
                     int quantum, const CTailPolicy& tail, const CChainLayout* layout, CAudioBuffer& output,
                     bool& matched, std::string& error)
{
    CProToolsSession session;
    if (!session.Open(bundlePath, rate, quantum, error))
        return false;
    std::printf("pro tools host: %zu effect types offered:", session.GetTypes().size());
    for (const CProToolsType& type : session.GetTypes())
        std::printf(" %d/%d", type.inputs, type.outputs);
    std::printf(" (inputs/outputs)\n");
    const int first = session.Insert(channels, channels, error);
    if (first < 0)
        return false;
    char* printed = nullptr;
    const bool printedPreset = preset.SaveToString(printed);
    std::unique_ptr<char[]> presetText(printed);
    if (!printedPreset || presetText == nullptr || !session.SetState(first, presetText.get()))
    {
        error = "the insert refused the preset as its state chunk";
        return false;
    }
    std::string state;
    int chunkSize = 0;
    if (!session.GetState(first, state, chunkSize))
    {
        error = "the insert gave no state chunk";
        return false;
    }
    std::printf("  insert: %d/%d channels, %d host controls ('bypa' first), state chunk of %d bytes\n", channels,
                channels, session.GetControlCount(first), chunkSize);

    CAudioBuffer firstOutput;
    SeedNoise();
    const CProToolsRenderReport report = session.Render(first, input, midi, tail, firstOutput);
    const int latency = report.latency;
    std::printf("  render: %d blocks of %d frames at %.0f Hz through the host's render call, latency %d samples "
                "(%.2f ms)\n",
                report.blocks, quantum, rate, latency, 1000.0 * latency / rate);
    std::printf("  time per block: mean %.1f us (%.1f%% of the %.3f ms budget), max %.1f us (%.1f%%)\n",
                report.meanBlockSeconds * 1e6, 100.0 * report.meanBlockSeconds / report.budgetSeconds,
                report.budgetSeconds * 1e3, report.maxBlockSeconds * 1e6,
                100.0 * report.maxBlockSeconds / report.budgetSeconds);
    PrintHostTail(report, tail, rate);
    if (midi != nullptr)
        std::printf("  %d MIDI messages through the insert's MIDI node\n", report.midiMessages);
    // The insert may have more outputs than the framework's processor (extra output buses).
    double fromFramework = 0.0;
    for (int c = 0; c < std::min(firstOutput.GetChannelCount(), frameworkOutput.GetChannelCount()); ++c)
        for (int f = 0; f < std::min(firstOutput.GetFrameCount(), frameworkOutput.GetFrameCount()); ++f)
            fromFramework = std::max(fromFramework, static_cast<double>(std::fabs(
                                                        firstOutput.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] -
                                                        frameworkOutput.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)])));
    // Plug-ins that work in blocks of their own (a reverb's internal block, say) sound a little
    // different for every block size: --block and --quantum of the same size render the same.
    std::printf("  peak out %s; largest difference from the framework's render %s%s\n",
                Decibels(PeakLevel(firstOutput)).c_str(), Decibels(fromFramework).c_str(),
                fromFramework == 0.0 ? " (identical)" : " (blocks of another size)");

    const int second = session.Insert(channels, channels, error);
    if (second < 0)
        return false;
    if (!session.SetState(second, state))
    {
        error = "the second insert refused the first one's state chunk";
        return false;
    }
    const bool sameState = session.CompareState(second, state);
    CAudioBuffer secondOutput;
    SeedNoise();
    // The second render replays the first one's length exactly, so they compare sample by sample.
    session.Render(second, input, midi, CTailPolicy::Fixed(report.tailFrames), secondOutput);
    const double difference = MaxDifference(firstOutput, secondOutput);
    std::printf("  second insert, restored from the chunk: state %s; render %s\n",
                sameState ? "compares equal" : "compares DIFFERENT",
                difference == 0.0 ? "identical, sample for sample"
                                  : ("differs by up to " + Decibels(difference)).c_str());
    matched = sameState && difference <= 1e-6;
    session.Remove(second);

    // What each playing middle row adds: the same render with that row's power control moved to
    // off, on an insert of its own restored from the chunk.
    if (layout != nullptr && layout->HasMiddleColumns() && layout->PlayingRowCount() > 0)
    {
        std::printf("rows heard: each playing row powered off in an insert of its own\n");
        for (int r = 0; r < layout->rows; ++r)
        {
            if (!layout->Plays(r))
                continue;
            const int muted = session.Insert(channels, channels, error);
            if (muted < 0)
                return false;
            // Host control 1 is 'bypa', the processor's parameter 0; the others follow in order.
            const int control = layout->rowStates[static_cast<std::size_t>(r)].powerParam + 1;
            if (!session.SetState(muted, state) || !session.SetControlValue(muted, control, kLowestControlValue))
            {
                error = "an insert for the row check refused the chunk or the row's power control";
                return false;
            }
            CAudioBuffer mutedOutput;
            SeedNoise();
            session.Render(muted, input, midi, CTailPolicy::Fixed(report.tailFrames), mutedOutput);
            const double change = MaxDifference(firstOutput, mutedOutput);
            std::printf("  row %d off: output peak %s; the output changes by up to %s: row %d is %s\n", r + 1,
                        Decibels(PeakLevel(mutedOutput)).c_str(), Decibels(change).c_str(), r + 1,
                        ToDecibels(change) > -120.0 ? "heard" : "NOT heard");
            session.Remove(muted);
        }
    }
    output.sampleRate = firstOutput.sampleRate;
    output.channels.assign(firstOutput.channels.begin(),
                           firstOutput.channels.begin() + std::min(channels, firstOutput.GetChannelCount()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    CArguments arguments;
    if (!ParseArguments(argc, argv, arguments))
    {
        std::fprintf(stderr,
                     "usage: tessellar-host [--bundles FOLDER] [--synth] [--block FRAMES] [--quantum FRAMES]\n"
                     "                      [--midi FILE.mid]\n"
                     "                      [--max-tail SECONDS] [--save-preset FILE]\n"
                     "                      [INPUT.wav|- OUTPUT.wav PRESET.xml]\n");
        return 2;
    }

    std::string error;
    CAudioBuffer input;
    if (arguments.input.empty())
    {
        input = MakeTestSignal(48000.0, 4.0);
        std::printf("input: generated test signal, %d channels, %.2f s at %.0f Hz\n", input.GetChannelCount(),
                    input.GetFrameCount() / input.sampleRate, input.sampleRate);
    }
    else if (arguments.input == "-")
    {
        input.sampleRate = kRateWithoutInput;
        input.Resize(2, 0);
        std::printf("input: none (silence), stereo at %.0f Hz\n", input.sampleRate);
    }
    else
    {
        if (!ReadSoundFile(arguments.input.c_str(), input, error))
            return Fail(error);
        std::printf("input: %s, %d channels, %.2f s at %.0f Hz\n", arguments.input.c_str(), input.GetChannelCount(),
                    input.GetFrameCount() / input.sampleRate, input.sampleRate);
    }
    const int channels = std::clamp(input.GetChannelCount(), 1, 2);
    const double rate = input.sampleRate;

    CMIDISequence midi;
    const bool hasMIDI = !arguments.midi.empty();
    if (hasMIDI)
    {
        if (!ReadMIDIFile(arguments.midi.c_str(), rate, midi, error))
            return Fail(error);
        const int sysEx = midi.skippedSysEx;
        const std::string skipped =
            sysEx > 0
                ? ", " + std::to_string(sysEx) +
                      (sysEx == 1 ? " system exclusive message" : " system exclusive messages") + " left out"
                : "";
        std::printf("midi: %s, %d tracks, %zu channel messages over %s, %d tempo changes%s\n",
                    arguments.midi.c_str(), midi.trackCount, midi.messages.size(),
                    Seconds(static_cast<int>(midi.endFrame), rate).c_str(), midi.tempoChanges,
                    skipped.c_str());
    }
    if (input.GetFrameCount() == 0 && (!hasMIDI || midi.endFrame == 0))
        return Fail("nothing to render: no audio input and no MIDI file that lasts");

    CProductBundle bundle;
    const std::string bundlePath =
        arguments.bundles + (arguments.synth ? "/TessellarSynth.dpm" : "/TessellarFx.dpm");
    if (!bundle.Load(bundlePath.c_str(), error))
        return Fail(error);
    const auto* info = bundle.GetProductInfo();
    std::printf("bundle: %s: \"%s\" by %s, version %s\n", bundlePath.c_str(), info->GetName(),
                info->GetVendor(), info->GetVersion());

    CXmlDataObject preset("Preset");
    if (!ReadPreset(arguments.preset, preset, error))
        return Fail(error);

    // First instance: the preset is restored after the processor is set up, as a host restores a
    // session, so the slots' plug-ins are initialised as they load.
    CProductBundle::PluginPtr first = bundle.CreatePlugin();
    if (first == nullptr || first->GetAudioProcessor() == nullptr)
        return Fail("the bundle made no plug-in");
    COfflineRenderer firstRenderer(*first->GetAudioProcessor(), rate, arguments.blockSize, channels);
    if (!first->DeSerializeFrom(preset))
        return Fail("the plug-in refused the preset " + arguments.preset);
    std::printf("preset: %s\n", arguments.preset.c_str());
    int missing = 0;
    const int loaded = PrintSlots(bundle, *first, missing);
    std::printf("  %d plug-ins running, %d missing\n", loaded, missing);

    CChainLayout layout;
    const bool hasLayout = ReadChainLayout(*first->GetAudioProcessor(), layout);
    if (hasLayout)
    {
        const std::string size = std::to_string(layout.columns) +
                                 (layout.columns == 1 ? " column by " : " columns by ") +
                                 std::to_string(layout.rows) + (layout.rows == 1 ? " row" : " rows");
        if (!layout.HasMiddleColumns())
            std::printf("rows: %s, no middle column: every slot runs in series\n", size.c_str());
        else
            std::printf("rows: %s, middle rows %s\n", size.c_str(), layout.averaged ? "averaged" : "summed");
        if (layout.HasMiddleColumns())
            for (int r = 0; r < layout.rows; ++r)
                std::printf("  row %d: %s (%s)\n", r + 1,
                            layout.Plays(r) ? "powered"
                            : layout.rowStates[static_cast<std::size_t>(r)].powered
                                ? "powered, silenced by another row's solo"
                                : "off",
                            RowPlugins(bundle, *first, layout, r).c_str());
    }

    const CTailPolicy tail = CTailPolicy::FromReport(rate, kQuietHoldSeconds, arguments.maxTailSeconds);
    CAudioBuffer firstOutput;
    SeedNoise();
    const CRenderReport firstReport =
        firstRenderer.Render(input, hasMIDI ? &midi : nullptr, tail, firstOutput);
    PrintReport("render 1", firstReport, rate, arguments.blockSize);
    PrintTail(firstReport, tail, rate);
    if (hasMIDI)
    {
        int notes = 0;
        for (const CTimedMIDIMessage& message : midi.messages)
            notes += (message.bytes[0] & 0xF0) == 0x90 && message.bytes[2] > 0 ? 1 : 0;
        std::printf("  %d MIDI messages (%d notes) sent at their sample positions\n",
                    firstReport.midiMessages, notes);
    }
    std::printf("  peak in %s, peak out %s\n", Decibels(PeakLevel(input)).c_str(),
                Decibels(PeakLevel(firstOutput)).c_str());

    bool saved = false;
    const std::string state = SaveState(*first, saved);
    if (!saved)
        return Fail("the plug-in did not save its state whole");
    std::printf("state: saved %zu bytes\n", state.size());
    if (!arguments.savePreset.empty())
    {
        if (!Velto::Audio::Plugin::CXMLPresetFile::WriteFile(arguments.savePreset.c_str(), first.get()))
            return Fail("cannot save the preset " + arguments.savePreset);
        std::printf("preset: saved the plug-in's state to %s\n", arguments.savePreset.c_str());
    }

    // The renders below replay the first one's length exactly, so they compare sample by sample.
    const CTailPolicy sameLength = CTailPolicy::Fixed(firstReport.tailFrames);

    // Second instance: restored from the saved state, then rendered from the start again.
    CInstance second;
    if (!MakeInstance(bundle, state, rate, arguments.blockSize, channels, second))
        return Fail("the second instance refused the saved state");
    int secondMissing = 0;
    const int secondLoaded = PrintSlots(bundle, *second.plugin, secondMissing);
    CAudioBuffer secondOutput;
    SeedNoise();
    const CRenderReport secondReport =
        second.renderer->Render(input, hasMIDI ? &midi : nullptr, sameLength, secondOutput);
    PrintReport("render 2 (second instance, restored state)", secondReport, rate, arguments.blockSize);
    bool secondSaved = false;
    const bool sameState = SaveState(*second.plugin, secondSaved) == state && secondSaved;
    std::printf("second state: %s\n",
                sameState ? "saves the same state as the first" : "saves another state than the first");
    second = CInstance();

    const double difference = MaxDifference(firstOutput, secondOutput);
    const bool matched = difference <= 1e-6 && sameState && secondLoaded == loaded &&
                         secondReport.latency == firstReport.latency;
    if (difference == 0.0)
        std::printf("second render: identical to the first, sample for sample\n");
    else
        std::printf("second render: largest difference %s (%g)%s\n", Decibels(difference).c_str(), difference,
                    matched ? "" : ": the renders DIFFER");

    bool hostMatched = true;
    CAudioBuffer hostOutput;
    if (!RunProToolsHost(bundlePath, preset, input, hasMIDI ? &midi : nullptr, firstOutput, rate, channels,
                         arguments.quantum, tail, hasLayout ? &layout : nullptr, hostOutput, hostMatched, error))
        return Fail(error);

    // The file holds what the host heard: the insert's render through its entry points.
    if (!WriteSoundFile(arguments.output.c_str(), hostOutput, error))
        return Fail(error);
    std::printf("output: %s, %d channels, %.2f s, peak %s (the insert's render)\n", arguments.output.c_str(),
                hostOutput.GetChannelCount(), hostOutput.GetFrameCount() / hostOutput.sampleRate,
                Decibels(PeakLevel(hostOutput)).c_str());

    first.reset();
    return matched && hostMatched && missing == 0 ? 0 : 1;
}
