// tessellar-host: an offline host application. It loads the TessellarFx bundle
// (or TessellarSynth) and drives it through its Pro Tools entry points as the host does: lists the
// effect types, inserts the type for the input's channels, hands it a preset that fills the chain's
// slots with VST 2 plug-ins as its state chunk, reads the rows' arrangement from its host controls,
// renders a sound file (or a generated test signal) and a Standard MIDI File through it in blocks of
// the host's quantum with the tail it needs, restores a second insert from the state chunk and
// compares both, and switches each powered middle row off through its host control on an insert
// of its own, to show what it adds to the output. The first insert's render is the sound file
// written. Which plug-in each slot runs (or misses, and why) the host cannot learn from an insert:
// that report comes from the bundle's own description of a plug-in restored from the same preset.
//
//   tessellar-host [--bundles FOLDER] [--synth] [--quantum FRAMES] [--midi FILE.mid]
//                  [--max-tail SECONDS] [--save-preset FILE] [INPUT.wav OUTPUT.wav PRESET.xml]
//
// Without files it renders four seconds of test signal at 48 kHz through the demo preset and
// writes tessellar-host-output.wav in the current folder; with --synth it plays the demo phrase
// through the instrument's demo preset into tessellar-host-synth.wav. An INPUT of "-" means no
// audio input: the render then lasts as long as the MIDI file.

#include "host/ChainLayout.h"
#include "host/MIDIFile.h"
#include "host/OfflineRenderer.h"
#include "host/ProToolsSession.h"
#include "host/ProductBundle.h"
#include "host/SoundFile.h"
#include "serialization/XmlDataObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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
    // The host's render quantum.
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
        else if ((word == "--bundles" || word == "--quantum" || word == "--midi" || word == "--max-tail" ||
                  word == "--save-preset") &&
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
                arguments.quantum = static_cast<int>(number);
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

// What each slot of the chain holds, as the plug-in reports it when restored from the preset. The
// host's interfaces carry no such report: it comes from the bundle's own description of a slot.
struct CSlotReport
{
    std::vector<std::string> names = std::vector<std::string>(kSlotCount);
    std::vector<CProductBundle::ESlot> states =
        std::vector<CProductBundle::ESlot>(kSlotCount, CProductBundle::ESlot::kEmpty);
    int loaded = 0;
    int missing = 0;
};

bool DescribeSlots(const CProductBundle& bundle, const CXmlDataObject& preset, CSlotReport& report)
{
    CProductBundle::PluginPtr plugin = bundle.CreatePlugin();
    if (plugin == nullptr || !plugin->DeSerializeFrom(preset))
        return false;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const CProductBundle::ESlot state =
            bundle.DescribeSlot(*plugin, slot, report.names[static_cast<std::size_t>(slot)]);
        report.states[static_cast<std::size_t>(slot)] = state;
        report.loaded += state == CProductBundle::ESlot::kLoaded ? 1 : 0;
        report.missing += state == CProductBundle::ESlot::kMissing ? 1 : 0;
    }
    return true;
}

void PrintSlots(const CSlotReport& report)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const CProductBundle::ESlot state = report.states[static_cast<std::size_t>(slot)];
        if (state == CProductBundle::ESlot::kEmpty)
            continue;
        std::printf("  slot %2d (%s): %s%s\n", slot, SlotPlace(slot).c_str(),
                    report.names[static_cast<std::size_t>(slot)].c_str(),
                    state == CProductBundle::ESlot::kLoaded ? "" : "  [missing: record kept]");
    }
    std::printf("  %d plug-ins running, %d missing\n", report.loaded, report.missing);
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

// The largest absolute difference between two renders of equal shape; infinity when the shapes differ.
double MaxDifference(const CAudioBuffer& a, const CAudioBuffer& b)
{
    if (a.GetChannelCount() != b.GetChannelCount() || a.GetFrameCount() != b.GetFrameCount())
        return INFINITY;
    double worst = 0.0;
    for (int c = 0; c < a.GetChannelCount(); ++c)
        for (int f = 0; f < a.GetFrameCount(); ++f)
            worst =
                std::max(worst, static_cast<double>(std::fabs(
                                    a.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] -
                                    b.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)])));
    return worst;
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

// The tail of the insert's render: the host learns only the insert's latency, so past that the
// quiet output (or the cap) ends it.
void PrintTail(const CProToolsRenderReport& report, const CTailPolicy& policy, double sampleRate)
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
    std::printf(
        "  tail: %s after the input (the insert reports a latency of %d samples; %s; hold %s, cap %s)\n",
        Seconds(report.tailFrames, sampleRate).c_str(), report.latency, why,
        Seconds(policy.holdFrames, sampleRate).c_str(), Seconds(policy.maxFrames, sampleRate).c_str());
}

// The names of the plug-ins in a middle row, in column order.
std::string RowPlugins(const CSlotReport& slots, const CChainLayout& layout, int row)
{
    std::string names;
    for (int column = 1; column <= std::min(layout.columns - 2, kLastGridColumn - 1); ++column)
    {
        const auto slot = static_cast<std::size_t>(column * kGridRows + row);
        if (slots.states[slot] == CProductBundle::ESlot::kEmpty)
            continue;
        names += (names.empty() ? "" : ", ") + slots.names[slot];
    }
    return names.empty() ? std::string("no plug-in") : names;
}

void PrintLayout(const CChainLayout& layout, const CSlotReport& slots)
{
    const std::string size = std::to_string(layout.columns) +
                             (layout.columns == 1 ? " column by " : " columns by ") +
                             std::to_string(layout.rows) + (layout.rows == 1 ? " row" : " rows");
    if (!layout.HasMiddleColumns())
    {
        std::printf("  rows: %s, no middle column: every slot runs in series\n", size.c_str());
        return;
    }
    std::printf("  rows: %s, middle rows %s\n", size.c_str(), layout.averaged ? "averaged" : "summed");
    for (int r = 0; r < layout.rows; ++r)
        std::printf("    row %d: %s (%s)\n", r + 1,
                    layout.Plays(r) ? "powered"
                    : layout.rowStates[static_cast<std::size_t>(r)].powered
                        ? "powered, silenced by another row's solo"
                        : "off",
                    RowPlugins(slots, layout, r).c_str());
}

// Plug-ins that draw noise from the C library's generator (Kars plucks its strings with it) play
// the same in every render once each render starts from the same seed, so renders stay comparable.
void SeedNoise()
{
    std::srand(1);
}

// Writes the state chunk's text as a preset file: the plug-in's preset files hold the same document.
bool SavePreset(const std::string& path, const std::string& state, std::string& error)
{
    CXmlDataObject document("Preset");
    if (!document.Parse(state.c_str(), state.size()) || !document.SaveFile(path.c_str()))
    {
        error = "cannot save the preset " + path;
        return false;
    }
    return true;
}

// The bundle through its Pro Tools entry points, as the host drives it. `output` receives the
// insert's main channels: the content, then the tail `tail` gives.
bool RunProToolsHost(const CArguments& arguments, const std::string& bundlePath, const CXmlDataObject& preset,
                     const CSlotReport& slots, const CAudioBuffer& input, const CMIDISequence* midi,
                     int channels, const CTailPolicy& tail, CAudioBuffer& output, bool& matched,
                     std::string& error)
{
    const double rate = input.sampleRate;
    const int quantum = arguments.quantum;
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
    const std::vector<CProToolsControl> controls = session.GetControls(first);
    std::printf("  insert: %d/%d channels, %zu host controls ('bypa' first), state chunk of %d bytes\n",
                channels, channels, controls.size(), chunkSize);
    CChainLayout layout;
    const bool hasLayout = ReadChainLayout(controls, layout);
    if (hasLayout)
        PrintLayout(layout, slots);

    CAudioBuffer firstOutput;
    SeedNoise();
    const CProToolsRenderReport report = session.Render(first, input, midi, tail, firstOutput);
    const int latency = report.latency;
    std::printf(
        "  render: %d blocks of %d frames at %.0f Hz through the host's render call, latency %d samples "
        "(%.2f ms)\n",
        report.blocks, quantum, rate, latency, 1000.0 * latency / rate);
    std::printf("  time per block: mean %.1f us (%.1f%% of the %.3f ms budget), max %.1f us (%.1f%%)\n",
                report.meanBlockSeconds * 1e6, 100.0 * report.meanBlockSeconds / report.budgetSeconds,
                report.budgetSeconds * 1e3, report.maxBlockSeconds * 1e6,
                100.0 * report.maxBlockSeconds / report.budgetSeconds);
    PrintTail(report, tail, rate);
    if (midi != nullptr)
    {
        int notes = 0;
        for (const CTimedMIDIMessage& message : midi->messages)
            notes += (message.bytes[0] & 0xF0) == 0x90 && message.bytes[2] > 0 ? 1 : 0;
        std::printf(
            "  %d MIDI messages (%d notes) through the insert's MIDI node at their sample positions\n",
            report.midiMessages, notes);
    }
    std::printf("  peak in %s, peak out %s\n", Decibels(PeakLevel(input)).c_str(),
                Decibels(PeakLevel(firstOutput)).c_str());
    if (!arguments.savePreset.empty())
    {
        if (!SavePreset(arguments.savePreset, state, error))
            return false;
        std::printf("  preset: saved the insert's state chunk to %s\n", arguments.savePreset.c_str());
    }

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
    if (hasLayout && layout.HasMiddleColumns() && layout.PlayingRowCount() > 0)
    {
        std::printf("rows heard: each playing row powered off in an insert of its own\n");
        for (int r = 0; r < layout.rows; ++r)
        {
            if (!layout.Plays(r))
                continue;
            const int muted = session.Insert(channels, channels, error);
            if (muted < 0)
                return false;
            const int control = layout.rowStates[static_cast<std::size_t>(r)].powerControl;
            if (!session.SetState(muted, state) ||
                !session.SetControlValue(muted, control, kLowestControlValue))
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
        std::fprintf(stderr, "usage: tessellar-host [--bundles FOLDER] [--synth] [--quantum FRAMES]\n"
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
        std::printf("input: %s, %d channels, %.2f s at %.0f Hz\n", arguments.input.c_str(),
                    input.GetChannelCount(), input.GetFrameCount() / input.sampleRate, input.sampleRate);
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
    if (!preset.LoadFile(arguments.preset.c_str()))
        return Fail("cannot read the preset " + arguments.preset);
    std::printf("preset: %s\n", arguments.preset.c_str());
    CSlotReport slots;
    if (!DescribeSlots(bundle, preset, slots))
        return Fail("the plug-in refused the preset " + arguments.preset);
    PrintSlots(slots);

    const CTailPolicy tail = CTailPolicy::FromReport(rate, kQuietHoldSeconds, arguments.maxTailSeconds);
    bool matched = true;
    CAudioBuffer output;
    if (!RunProToolsHost(arguments, bundlePath, preset, slots, input, hasMIDI ? &midi : nullptr, channels,
                         tail, output, matched, error))
        return Fail(error);

    // The file holds what the host heard: the insert's render through its entry points.
    if (!WriteSoundFile(arguments.output.c_str(), output, error))
        return Fail(error);
    std::printf("output: %s, %d channels, %.2f s, peak %s (the insert's render)\n", arguments.output.c_str(),
                output.GetChannelCount(), output.GetFrameCount() / output.sampleRate,
                Decibels(PeakLevel(output)).c_str());
    return matched && slots.missing == 0 ? 0 : 1;
}
