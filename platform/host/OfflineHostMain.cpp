// tessellar-host: an offline stand-in for the host application. It loads the TessellarFx bundle,
// makes a plug-in, restores a preset that fills the chain's slots with VST 2 plug-ins, renders a
// sound file (or a generated test signal) through it block by block, saves the plug-in's state,
// restores that state into a second instance, renders again and checks that both renders agree.
//
//   tessellar-host [--bundles FOLDER] [--block FRAMES] [INPUT.wav OUTPUT.wav PRESET.xml]
//
// Without files it renders four seconds of test signal at 48 kHz through the demo preset and
// writes tessellar-host-output.wav in the current folder.

#include "audio/plugin/AudioPlugin.h"
#include "platform/host/OfflineRenderer.h"
#include "platform/host/ProductBundle.h"
#include "platform/host/SoundFile.h"
#include "serialization/XmlDataObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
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
constexpr double kTailSeconds = 1.5;

struct CArguments
{
    std::string bundles;
    int blockSize = 512;
    std::string input;
    std::string output = "tessellar-host-output.wav";
    std::string preset;
};

std::string Folder(const char* path)
{
    const std::string text = path;
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

bool ParseArguments(int argc, char** argv, CArguments& arguments)
{
    arguments.bundles = Folder(argv[0]) + "/product/bundles";
    arguments.preset = TESSELLAR_HOST_PRESETS_DIR "/DemoChain.xml";
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string word = argv[i];
        if ((word == "--bundles" || word == "--block") && i + 1 < argc)
        {
            const char* value = argv[++i];
            if (word == "--bundles")
                arguments.bundles = value;
            else
            {
                const auto [end, error] =
                    std::from_chars(value, value + std::strlen(value), arguments.blockSize);
                if (error != std::errc() || *end != '\0' || arguments.blockSize < 1 || arguments.blockSize > 8192)
                    return false;
            }
        }
        else if (word.starts_with("--"))
            return false;
        else
            files.push_back(word);
    }
    if (files.empty())
        return true;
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

} // namespace

int main(int argc, char** argv)
{
    CArguments arguments;
    if (!ParseArguments(argc, argv, arguments))
    {
        std::fprintf(stderr, "usage: tessellar-host [--bundles FOLDER] [--block FRAMES] [INPUT.wav OUTPUT.wav PRESET.xml]\n");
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
    else
    {
        if (!ReadSoundFile(arguments.input.c_str(), input, error))
            return Fail(error);
        std::printf("input: %s, %d channels, %.2f s at %.0f Hz\n", arguments.input.c_str(), input.GetChannelCount(),
                    input.GetFrameCount() / input.sampleRate, input.sampleRate);
    }
    const int channels = std::clamp(input.GetChannelCount(), 1, 2);
    const int tail = static_cast<int>(std::lround(kTailSeconds * input.sampleRate));

    CProductBundle bundle;
    const std::string bundlePath = arguments.bundles + "/TessellarFx.dpm";
    if (!bundle.Load(bundlePath.c_str(), error))
        return Fail(error);
    const auto* info = bundle.GetProductInfo();
    std::printf("bundle: %s: \"%s\" by %s, version %s\n", bundlePath.c_str(), info->GetName(), info->GetVendor(),
                info->GetVersion());

    CXmlDataObject preset("Preset");
    if (!ReadPreset(arguments.preset, preset, error))
        return Fail(error);

    // First instance: the preset is restored after the processor is set up, as a host restores a
    // session, so the slots' plug-ins are initialised as they load.
    CProductBundle::PluginPtr first = bundle.CreatePlugin();
    if (first == nullptr || first->GetAudioProcessor() == nullptr)
        return Fail("the bundle made no plug-in");
    COfflineRenderer firstRenderer(*first->GetAudioProcessor(), input.sampleRate, arguments.blockSize, channels);
    if (!first->DeSerializeFrom(preset))
        return Fail("the plug-in refused the preset " + arguments.preset);
    std::printf("preset: %s\n", arguments.preset.c_str());
    int missing = 0;
    const int loaded = PrintSlots(bundle, *first, missing);
    std::printf("  %d plug-ins running, %d missing\n", loaded, missing);

    CAudioBuffer firstOutput;
    const CRenderReport firstReport = firstRenderer.Render(input, tail, firstOutput);
    PrintReport("render 1", firstReport, input.sampleRate, arguments.blockSize);
    std::printf("  peak in %s, peak out %s\n", Decibels(PeakLevel(input)).c_str(),
                Decibels(PeakLevel(firstOutput)).c_str());

    bool saved = false;
    const std::string state = SaveState(*first, saved);
    if (!saved)
        return Fail("the plug-in did not save its state whole");
    std::printf("state: saved %zu bytes\n", state.size());

    // Second instance: restored from the saved state, then rendered from the start again.
    CProductBundle::PluginPtr second = bundle.CreatePlugin();
    if (second == nullptr || second->GetAudioProcessor() == nullptr)
        return Fail("the bundle made no second plug-in");
    COfflineRenderer secondRenderer(*second->GetAudioProcessor(), input.sampleRate, arguments.blockSize, channels);
    CXmlDataObject restored("Preset");
    if (!restored.Parse(state.c_str(), state.size()) || !second->DeSerializeFrom(restored))
        return Fail("the second instance refused the saved state");
    int secondMissing = 0;
    const int secondLoaded = PrintSlots(bundle, *second, secondMissing);
    CAudioBuffer secondOutput;
    const CRenderReport secondReport = secondRenderer.Render(input, tail, secondOutput);
    PrintReport("render 2 (second instance, restored state)", secondReport, input.sampleRate, arguments.blockSize);

    const double difference = MaxDifference(firstOutput, secondOutput);
    const bool matched = difference <= 1e-6 && secondLoaded == loaded && secondReport.latency == firstReport.latency;
    if (difference == 0.0)
        std::printf("second render: identical to the first, sample for sample\n");
    else
        std::printf("second render: largest difference %s (%g)%s\n", Decibels(difference).c_str(), difference,
                    matched ? "" : ": the renders DIFFER");

    if (!WriteSoundFile(arguments.output.c_str(), firstOutput, error))
        return Fail(error);
    std::printf("output: %s, %d channels, %.2f s\n", arguments.output.c_str(), firstOutput.GetChannelCount(),
                firstOutput.GetFrameCount() / firstOutput.sampleRate);

    second.reset();
    first.reset();
    return matched && missing == 0 ? 0 : 1;
}
