// tessellar-host: an offline host application. It loads the TessellarFx bundle (or TessellarSynth)
// and drives it through its Pro Tools entry points as the host does: lists the effect types,
// inserts the type for the input's channels, hands it a preset as its state chunk, reports what
// each slot of the chain holds and the rows' arrangement read from its host controls, and renders
// a sound file (or the generated test signal) and a Standard MIDI File through it in blocks of the
// host's quantum, with the tail it needs, into a sound file, streaming both. The demo (and
// --check) then restores a second insert from the state chunk and compares both renders, and
// switches each playing middle row off through its host control on an insert of its own, to show
// what it adds to the output. tessellar-host --help gives the options.
//
// Which plug-in each slot runs (or misses, and why) the host cannot learn through the Pro Tools
// interfaces: until the plug-in's GUI publishes its slots, the report reads the insert itself
// through the bundle's slot export, so that nothing is loaded twice.

#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/IOConfiguration.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "host/ChainLayout.h"
#include "host/DisplayCheck.h"
#include "host/FatalSignal.h"
#include "host/HostOptions.h"
#include "host/InsertView.h"
#include "host/InterruptCleanup.h"
#include "host/MIDIFile.h"
#include "host/OutputFile.h"
#include "host/OfflineRenderer.h"
#include "host/PluginListing.h"
#include "host/PresetFile.h"
#include "host/ProToolsSession.h"
#include "host/SoundFile.h"
#include "serialization/XmlDataObject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Velto::OfflineHost;
using Velto::Serialization::CXmlDataObject;

// The tail ends once the output has stayed below -120 dBFS this long, or at the cap.
constexpr double kQuietHoldSeconds = 0.5;
constexpr double kRateWithoutInput = 48000.0;
constexpr double kTestSignalSeconds = 4.0;
// A host control's lowest value: a switch off.
constexpr std::int32_t kLowestControlValue = INT32_MIN;
// The names the insert gives its meters among its host controls.
constexpr const char* kMeterControlPrefix = "OUT:";
// How often the progress line is redrawn at most.
constexpr double kProgressSeconds = 0.2;
// How often a live window is served once the render has ended (about 30 frames a second).
constexpr int kLiveViewTickMilliseconds = 33;
// How long the window of an offline render is served before its picture, and how often: its work
// runs on timers of real time (the meters refresh about 30 times a second).
constexpr double kPictureSettleSeconds = 0.1;
constexpr int kPictureSettleTickMilliseconds = 5;

int Fail(const std::string& message)
{
    // What was printed so far comes first, also when both streams go to one file.
    std::fflush(stdout);
    std::fprintf(stderr, "tessellar-host: %s\n", message.c_str());
    return 1;
}

void Warn(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "tessellar-host: warning: %s\n", message.c_str());
}

// The program itself, wherever it was started from.
std::string ProgramPath(const char* argv0)
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string(argv0);
}

std::string ProgramFolder(const char* argv0)
{
    const std::string self = ProgramPath(argv0);
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string Count(std::int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Seconds(std::int64_t frames, double sampleRate)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", static_cast<double>(frames) / sampleRate);
    return text;
}

std::string Decibels(double level)
{
    const double db = ToDecibels(level);
    if (std::isinf(db) && db > 0.0)
        return "+inf dBFS";
    if (!std::isfinite(db))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", db);
    return text;
}

// A peak with the samples that were not finite, which no peak can describe.
std::string Levels(const CSignalLevels& levels)
{
    std::string text = "peak " + Decibels(levels.peak);
    if (levels.nonFinite > 0)
        text += " over its finite samples, " + std::to_string(levels.nonFinite) + " of " +
                std::to_string(levels.samples) + " samples NaN or infinite";
    return text;
}

// Plug-ins that draw noise from the C library's generator (Kars plucks its strings with it) play
// the same in every render once each render starts from the same seed, so renders stay comparable.
void SeedNoise()
{
    std::srand(1);
}

// The same file, whatever the names: by device and inode.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The absolute form of a path that may not exist yet, for telling two outputs apart.
std::string AbsoluteTarget(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return path;
    return std::string(resolved) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Progress of a long render, on a terminal only.
class CProgressLine
{
public:
    CProgressLine(const char* label, double sampleRate)
        : m_label(label), m_sampleRate(sampleRate), m_enabled(isatty(STDOUT_FILENO) == 1)
    {
    }
    ~CProgressLine() { Finish(); }

    void Update(std::int64_t done, std::int64_t content)
    {
        if (!m_enabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_shown && std::chrono::duration<double>(now - m_last).count() < kProgressSeconds)
            return;
        m_last = now;
        m_shown = true;
        if (done <= content && content > 0)
            std::printf("\r  %s: %3d%% (%s of %s)\033[K", m_label, static_cast<int>(100 * done / content),
                        Seconds(done, m_sampleRate).c_str(), Seconds(content, m_sampleRate).c_str());
        else
            std::printf("\r  %s: tail %s\033[K", m_label, Seconds(done - content, m_sampleRate).c_str());
        std::fflush(stdout);
    }
    void Finish()
    {
        if (m_shown)
            std::printf("\r\033[K");
        m_shown = false;
    }
    RenderProgress Callback()
    {
        return [this](std::int64_t done, std::int64_t content) { Update(done, content); };
    }

private:
    const char* m_label;
    double m_sampleRate;
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

// Hands what it is written on and measures it.
class CMeasuringSink final : public IAudioSink
{
public:
    CMeasuringSink(IAudioSink& target, int channels) : m_target(target), m_channels(channels) {}
    bool Write(const float* const* channels, int count, int frames) override
    {
        m_levels.Add(channels, std::min(count, m_channels), frames);
        return m_target.Write(channels, count, frames);
    }
    const CSignalLevels& GetLevels() const { return m_levels; }

private:
    IAudioSink& m_target;
    int m_channels;
    CSignalLevels m_levels;
};

// The preset's slots with the files the report and the fatal-signal lines name.
struct CSlotFiles
{
    std::map<int, CSlotRecord> records;

    std::string FileOf(int slot) const
    {
        const auto found = records.find(slot);
        if (found == records.end())
            return "";
        if (!found->second.component.empty())
            return "the " + found->second.kind + " " + found->second.component;
        return found->second.file.empty() ? "\"" + found->second.path + "\" (not found)" : found->second.file;
    }
    // Every slot with its file, for a line said when it is not known which one is at work.
    std::string List() const
    {
        std::string text;
        for (const auto& [slot, record] : records)
            text += (text.empty() ? "" : "; ") + std::string("slot ") + std::to_string(slot) + " (" +
                    SlotPlace(slot) + ") " + FileOf(slot);
        return text.empty() ? "no slot names a plug-in" : text;
    }
};

// What each slot of the insert holds, read from the insert.
struct CSlotReport
{
    std::vector<std::string> names = std::vector<std::string>(kSlotCount);
    std::vector<ESlot> states = std::vector<ESlot>(kSlotCount, ESlot::kEmpty);
    // The running plug-in's output count (0 when not known).
    std::vector<int> outputs = std::vector<int>(kSlotCount, 0);
    int running = 0;
    int missing = 0;
    int unused = 0;
};

// What the skin of the insert's open view shows of a slot: its name and whether a plug-in runs in
// it, or false when the skin shows no such slot.
bool ReadShownSlot(const CInsertView& view, int slot, std::string& name, bool& loaded)
{
    const std::string prefix = "slot" + std::to_string(slot);
    std::string text;
    double value = 0.0;
    if (view.ReadObject(prefix + ".name", name, value) != CInsertView::EObject::kString ||
        view.ReadObject(prefix + ".loaded", text, value) != CInsertView::EObject::kParam)
        return false;
    loaded = value != 0.0;
    return true;
}

// With the view open, a running slot's name and state are what its skin shows; the insert itself
// is asked only about the others, for why a plug-in is missing (which the skin does not tell).
CSlotReport ReadSlots(CProToolsSession& session, int insert, const CChainLayout* layout, const CInsertView* view)
{
    CSlotReport report;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        bool loaded = false;
        std::string name;
        Velto::Audio::Plugin::IAudioPlugin* plugin = nullptr;
        const ESlot held = session.DescribeSlot(insert, slot, name, &plugin);
        if (view != nullptr && ReadShownSlot(*view, slot, report.names[s], loaded) && loaded)
            report.states[s] = ESlot::kLoaded;
        else
        {
            report.states[s] = held;
            report.names[s] = name;
        }
        if (held == ESlot::kLoaded && plugin != nullptr && plugin->GetAudioProcessor() != nullptr)
            report.outputs[s] = plugin->GetAudioProcessor()->GetIOConfiguration().GetOutputs().GetCount();
        if (report.states[s] == ESlot::kMissing)
            ++report.missing;
        else if (report.states[s] == ESlot::kLoaded)
            ++(layout == nullptr || layout->IsSlotInUse(slot) ? report.running : report.unused);
    }
    return report;
}

// Channels `first` to `last`, counted from 1.
std::string ChannelSpan(int first, int last)
{
    if (first == last)
        return "channel " + std::to_string(first);
    return "channels " + std::to_string(first) + (last == first + 1 ? " and " : " to ") + std::to_string(last);
}

// Which of the insert's channels a running plug-in works on, when not all: a plug-in with fewer
// outputs writes the first channels and the others pass it unchanged, unless its record routes it.
std::string ChannelsWorked(int outputs, int channels, bool routed)
{
    if (routed)
        return "  [its record's I/O map routes its channels]";
    if (outputs <= 0 || outputs >= channels)
        return "";
    return "  [" + ChannelSpan(1, outputs) + " of " + std::to_string(channels) + "; " +
           ChannelSpan(outputs + 1, channels) + (outputs + 1 == channels ? " passes" : " pass") + " it unchanged]";
}

void PrintSlots(const CSlotReport& report, const CChainLayout* layout, const CSlotFiles& files, int channels)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        const ESlot state = report.states[s];
        if (state == ESlot::kEmpty)
            continue;
        const bool inUse = layout == nullptr || layout->IsSlotInUse(slot);
        const auto record = files.records.find(slot);
        const bool routed = record != files.records.end() && record->second.routed;
        std::printf("  slot %2d (%s): %s%s%s%s\n", slot, SlotPlace(slot).c_str(), report.names[s].c_str(),
                    state == ESlot::kMissing ? "  [missing: record kept]" : "",
                    state == ESlot::kLoaded ? ChannelsWorked(report.outputs[s], channels, routed).c_str()
                                            : "",
                    inUse ? "" : "  [not in use by the current arrangement]");
    }
    std::printf("  %d %s running, %d missing", report.running, report.running == 1 ? "plug-in" : "plug-ins",
                report.missing);
    if (report.unused > 0)
        std::printf(", %d not in use by the current arrangement", report.unused);
    std::printf("\n");
    // Where a missing plug-in was looked for, and why it did not run.
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const auto s = static_cast<std::size_t>(slot);
        if (report.states[s] != ESlot::kMissing)
            continue;
        std::string message = "slot " + std::to_string(slot) + " (" + SlotPlace(slot) +
                              "): plug-in missing: " + report.names[s];
        const auto record = files.records.find(slot);
        if (record != files.records.end())
        {
            if (!record->second.component.empty())
                message += "; the preset names the " + record->second.kind + " " + record->second.component;
            else
                message += "; the preset names \"" + record->second.path + "\" (" + record->second.kind + ")";
            if (!record->second.file.empty())
                message += ", found at " + record->second.file;
            else if (!record->second.tried.empty())
            {
                message += "; looked for";
                for (std::size_t t = 0; t < record->second.tried.size(); ++t)
                    message += (t == 0 ? " " : ", ") + record->second.tried[t];
            }
        }
        Fail(message);
    }
}

// The rows of the middle columns, with the plug-ins in each.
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
    {
        std::string names;
        for (int column = 1; column < kGridColumns - 1; ++column)
        {
            const int slot = column * kGridRows + r;
            if (layout.IsSlotInUse(slot) && slots.states[static_cast<std::size_t>(slot)] != ESlot::kEmpty)
                names += (names.empty() ? "" : ", ") + slots.names[static_cast<std::size_t>(slot)];
        }
        std::printf("    row %d: %s (%s)\n", r + 1,
                    layout.Plays(r) ? "powered"
                    : layout.rowStates[static_cast<std::size_t>(r)].powered
                        ? "powered, silenced by another row's solo"
                        : "off",
                    names.empty() ? "no plug-in" : names.c_str());
    }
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
        why = report.tailNotFinite ? "cut at the cap, the output still NaN or infinite"
                                   : "cut at the cap, the output still sounding";
        break;
    }
    std::printf(
        "  tail: %s after the input (the insert reports a latency of %d samples; %s; hold %s, cap %s)\n",
        Seconds(report.tailFrames, sampleRate).c_str(), report.latency, why,
        Seconds(policy.holdFrames, sampleRate).c_str(), Seconds(policy.maxFrames, sampleRate).c_str());
}

// Slots of a document whose plug-ins a fault may lie in: those that `counts`, said of with `whose`
// after them.
struct CSlotSource
{
    const CSlotFiles& files;
    std::function<bool(int)> counts;
    const char* whose;
};

// Adds the code ranges of the files of the sources' slots, each saying which slots' plug-in it is
// (of every source that names the file: a file the preset and the default preset both name is the
// code of both) and `doing`.
void AddSlotRanges(std::vector<FatalSignal::CCodeRange>& ranges, std::initializer_list<CSlotSource> sources,
                   const std::string& doing)
{
    std::map<std::string, std::string> slotsByFile;
    for (const CSlotSource& source : sources)
    {
        std::map<std::string, std::string> slots;
        for (const auto& [slot, record] : source.files.records)
        {
            if (record.file.empty() || !source.counts(slot))
                continue;
            std::string& text = slots[record.file];
            text += (text.empty() ? "slot " : ", slot ") + std::to_string(slot) + " (" + SlotPlace(slot) + ")";
        }
        for (const auto& [file, where] : slots)
        {
            std::string& text = slotsByFile[file];
            text += (text.empty() ? "" : " and of ") + where + source.whose;
        }
    }
    for (const auto& [file, where] : slotsByFile)
        for (FatalSignal::CCodeRange range : FatalSignal::FindLoadedCode(file))
        {
            range.line = "in the code of " + file + ", the plug-in of " + where + ", " + doing;
            ranges.push_back(range);
        }
}

// Said of the plug-ins an insert opened with, which the preset replaced and which are released
// later, on the message loop or as the inserts close.
constexpr const char* kOpenedWith = " of the default preset the insert opened with";

bool EverySlot(int)
{
    return true;
}

// Names the files of the running slots for a fatal signal: a fault in a plug-in's code names its
// slot and file (or the slot of the default preset it came with), any other the line for what the
// host is doing.
void PrepareFatalLines(const CSlotReport& slots, const CSlotFiles& files, const CSlotFiles& opened,
                       const std::string& doing)
{
    std::vector<FatalSignal::CCodeRange> ranges;
    AddSlotRanges(ranges,
                  {{files, [&](int slot) { return slots.states[static_cast<std::size_t>(slot)] == ESlot::kLoaded; }, ""},
                   {opened, EverySlot, kOpenedWith}},
                  doing);
    FatalSignal::SetRanges(ranges);
    FatalSignal::SetLine(doing + "; its plug-ins: " + files.List());
}

// Writes the state chunk's text as a preset file, into the file made for it before the render:
// the plug-in's preset files hold the same document.
bool SavePreset(COutputFile& file, const std::string& state, std::string& error)
{
    const std::string cannot = "cannot save the preset " + file.GetPath() + ": ";
    CXmlDataObject document("Preset");
    std::string text;
    if (!document.Parse(state.c_str(), state.size()))
        error = cannot + "the insert's state chunk is not a document";
    else if (!document.PrintIndented(text))
        error = cannot + "it is larger than a preset may be";
    else if (!file.Write(text.data(), text.size()))
        error = cannot + std::strerror(errno);
    else
        return file.Commit(error);
    file.Abandon();
    return false;
}

// Everything one render needs, resolved from the options.
struct CRenderJob
{
    std::string bundlePath;
    std::string inputPath; // "" test signal, "-" none
    std::string output;
    std::string presetPath;
    CXmlDataObject preset{"Preset"};
    CSlotFiles files;
    // What the first insert held before the preset replaced it: its default preset's slots (the
    // user's, where there is one), let go of then and released while the inserts close.
    CSlotFiles opened;
    CMIDISequence midi;
    bool hasMIDI = false;
};

// The slots a document names, with their files.
CSlotFiles SlotFilesOf(const CXmlDataObject& document)
{
    CSlotFiles files;
    for (CSlotRecord& record : ResolveSlotRecords(document))
        files.records[record.slot] = std::move(record);
    return files;
}

// The same for a state chunk.
CSlotFiles SlotFilesOf(const std::string& state)
{
    CXmlDataObject document("Preset");
    if (state.empty() || !document.Parse(state.c_str(), state.size()))
        return CSlotFiles();
    return SlotFilesOf(document);
}

// What to say while a new insert opens: its plug-ins are those of the user's default preset of
// the bundle, when there is one, which the insert reads as it is made.
std::string OpeningLine(CProToolsSession& session)
{
    using GetPackageInfoFunction = const Velto::Audio::Plugin::IPackageInfo* (*)();
    const auto packageInfo = reinterpret_cast<GetPackageInfoFunction>(session.GetBundleFunction("GetPackageInfo"));
    const std::string path = packageInfo != nullptr ? GetDefaultPresetPath(packageInfo()) : std::string();
    struct stat status
    {
    };
    CXmlDataObject preset("Preset");
    std::string unread;
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return "while the insert opened, with no default preset" + (path.empty() ? "" : " (none at " + path + ")");
    if (!ReadPresetFile(path, preset, unread))
        return "while the insert opened and read its default preset " + path + ", which it cannot use (" + unread + ")";
    return "while the insert opened with its default preset " + path + ": " + SlotFilesOf(preset).List();
}

// What to say while the inserts close: the plug-ins of the preset, and those the inserts opened
// with, which the preset replaced and which may be released only now.
void PrepareClosingLines(const CRenderJob& job)
{
    const std::string doing = "while closing the inserts";
    std::vector<FatalSignal::CCodeRange> ranges;
    AddSlotRanges(ranges, {{job.files, EverySlot, ""}, {job.opened, EverySlot, kOpenedWith}}, doing);
    FatalSignal::SetRanges(ranges);
    std::string line = doing + ": " + job.files.List();
    if (!job.opened.records.empty())
        line += "; and releasing the plug-ins of the default preset they opened with: " + job.opened.List();
    FatalSignal::SetLine(line);
}

// Declared after the session, so that whatever ends the run, the closing lines are ready before
// the session closes its inserts.
class CClosingLines
{
public:
    explicit CClosingLines(const CRenderJob& job) : m_job(job) {}
    CClosingLines(const CClosingLines&) = delete;
    CClosingLines& operator=(const CClosingLines&) = delete;
    ~CClosingLines() { PrepareClosingLines(m_job); }

private:
    const CRenderJob& m_job;
};

std::string PresetText(const CXmlDataObject& preset)
{
    char* printed = nullptr;
    const bool ok = preset.SaveToString(printed);
    std::unique_ptr<char[]> text(printed);
    return ok && text != nullptr ? std::string(text.get()) : std::string();
}

// A channel count offered twice is one type per speaker layout (stem format) of that many
// channels, as the host offers them: main layout first.
std::string ExplainRepeatedTypes(const std::vector<CProToolsType>& types)
{
    std::string text;
    for (std::size_t t = 0; t < types.size(); ++t)
    {
        const auto same = [&](const CProToolsType& other)
        { return other.inputs == types[t].inputs && other.outputs == types[t].outputs; };
        if (std::find_if(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(t), same) !=
                types.begin() + static_cast<std::ptrdiff_t>(t) ||
            std::count_if(types.begin(), types.end(), same) < 2)
            continue;
        const int channels = types[t].outputs;
        const char* layouts = channels == 4 ? ", quad and LCRS"
                              : channels == 6 ? ", 5.1 and 6.0"
                              : channels == 7 ? ", 6.1 and 7.0"
                                              : "";
        text += "; " + std::to_string(types[t].inputs) + "/" + std::to_string(channels) +
                " twice: one type per speaker layout" + layouts;
    }
    return text;
}

// What is typed at the terminal under a live window: Enter, or the input's end.
class CTerminalEnter
{
public:
    // Waits up to the time for what is typed.
    void Wait(int milliseconds)
    {
        if (m_pressed || !m_reading || m_ended)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, milliseconds);
        if ((ready < 0 && errno != EINTR) || (ready > 0 && (input.revents & POLLNVAL) != 0))
            m_reading = false;
        if (ready <= 0 || !m_reading)
            return;
        char bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0)
            m_reading = errno == EINTR || errno == EAGAIN;
        else if (got == 0)
            m_ended = true;
        else
            m_pressed = std::memchr(bytes, '\n', static_cast<std::size_t>(got)) != nullptr;
    }
    bool Pressed() const { return m_pressed; }
    bool Ended() const { return m_ended; }

private:
    bool m_reading = true;
    bool m_ended = false;
    bool m_pressed = false;
};

// The terminal under a live window, watched on a thread of its own from before the window opens
// until the host is done with it: the main thread may be held all that while by a modal run of the
// window (a dialog, a message box, a menu, a file panel; also what its skin asks as it opens).
// Enter there ends the window, as closing it does. An input that ends ends it too, but only once
// the render is over (a run with nothing to type at plays its window to the end); while the
// window opens, before anything plays, it leaves nobody to answer what the window asks, which
// then goes unasked. An input that cannot be read leaves the window alone to end it. The bundle
// is told to end its modal runs as cancelled, so that the main thread comes back to the host.
class CTerminalWatch
{
public:
    // The bundle's way of ending its modal runs (`end` not 0) and letting them run again (0).
    using EndFunction = void (*)(int end);

    CTerminalWatch() : m_thread([this] { Watch(); }) {}
    ~CTerminalWatch()
    {
        m_stop.store(true);
        m_thread.join();
    }
    CTerminalWatch(const CTerminalWatch&) = delete;
    CTerminalWatch& operator=(const CTerminalWatch&) = delete;

    // The bundle's function, once it is open (null: it has none).
    void SetEnd(EndFunction end)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_end = end;
        Tell();
    }
    // The render begins: what the window asks from now on is asked, until the render is over.
    void SetRenderStarting()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_phase = EPhase::kRendering;
        Tell();
    }
    // The render is over: the end of the input counts from now on. Any thread.
    void SetRenderOver()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_phase = EPhase::kOver;
    }
    // Whether the user ended the window at the terminal. Any thread.
    bool Ended() const { return m_ended.load(); }

private:
    enum class EPhase
    {
        kOpening,
        kRendering,
        kOver,
    };

    void Watch()
    {
        CTerminalEnter terminal;
        while (!m_stop.load() && !m_ended.load())
        {
            terminal.Wait(kLiveViewTickMilliseconds);
            std::lock_guard<std::mutex> lock(m_lock);
            m_inputEnded = terminal.Ended();
            if (terminal.Pressed() || (m_inputEnded && m_phase == EPhase::kOver))
                m_ended.store(true);
            Tell();
        }
    }
    // Tells the bundle whether its modal runs are to end now. Under the lock.
    void Tell()
    {
        const bool end = m_ended.load() || (m_inputEnded && m_phase == EPhase::kOpening);
        if (m_end != nullptr && end != m_told)
            m_end(end ? 1 : 0);
        if (m_end != nullptr)
            m_told = end;
    }

    std::mutex m_lock;
    EPhase m_phase = EPhase::kOpening;
    bool m_inputEnded = false;
    bool m_told = false;
    EndFunction m_end = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// Keeps the live window going after the render until the user closes it, or ends it on the
// terminal.
void KeepViewOpen(CInsertView& view, const CTerminalWatch& terminal)
{
    // Closed, or ended at the terminal, while the render played: nothing is left to keep open.
    if (view.WasClosed() || terminal.Ended())
        return;
    std::printf("gui: the window stays open until it is closed (or Enter is pressed, or the input ends)\n");
    std::fflush(stdout);
    for (;;)
    {
        view.Run();
        if (view.WasClosed() || terminal.Ended())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLiveViewTickMilliseconds));
    }
}

// Opens the session, inserts the type for the channels and restores the preset into it; prints
// the insert, its slots and its rows. The insert, or -1 after a printed failure.
int OpenInsert(CProToolsSession& session, CRenderJob& job, double rate, int quantum, int channels,
               CSlotReport& slots, CChainLayout& layout, bool& hasLayout, std::string& state,
               std::unique_ptr<CInsertView>* view = nullptr, CTerminalWatch* terminal = nullptr)
{
    std::string error;
    int chunkSize = 0;
    const auto failed = [](const std::string& message)
    {
        Fail(message);
        return -1;
    };
    if (!session.Open(job.bundlePath, rate, quantum, error))
        return failed(error + " (--bundles names the folder of the bundles)");
    if (terminal != nullptr)
        terminal->SetEnd(reinterpret_cast<CTerminalWatch::EndFunction>(
            session.GetBundleFunction("EndInsertViewModalRuns")));
    if (const auto* info = session.GetProductInfo())
        std::printf("bundle: %s: \"%s\" by %s, version %s\n", job.bundlePath.c_str(), info->GetName(),
                    info->GetVendor(), info->GetVersion());
    std::printf("pro tools host: %zu effect types offered:", session.GetTypes().size());
    for (const CProToolsType& type : session.GetTypes())
        std::printf(" %d/%d", type.inputs, type.outputs);
    std::printf(" (inputs/outputs%s)\n", ExplainRepeatedTypes(session.GetTypes()).c_str());
    FatalSignal::SetLine(OpeningLine(session));
    const int insert = session.Insert(channels, channels, error);
    if (insert < 0)
        return failed(error);
    if (std::string opened; session.GetState(insert, opened, chunkSize))
        job.opened = SlotFilesOf(opened);
    {
        // The preset replaces the plug-ins the insert opened with, which may be released while it
        // loads: a fault in their code names them, and the preset's slots that name the same files
        // (whose code is loaded already).
        const std::string doing = "while the insert loaded the preset's plug-ins";
        std::vector<FatalSignal::CCodeRange> ranges;
        AddSlotRanges(ranges, {{job.files, EverySlot, ""}, {job.opened, EverySlot, kOpenedWith}}, doing);
        FatalSignal::SetRanges(ranges);
        FatalSignal::SetLine(doing + ": " + job.files.List());
    }
    if (!session.SetState(insert, PresetText(job.preset)))
        return failed("the insert refused the preset " + job.presetPath + " as its state chunk");
    if (!session.GetState(insert, state, chunkSize))
        return failed("the insert gave no state chunk");
    const std::vector<CProToolsControl> controls = session.GetControls(insert);
    std::printf("  insert: %d/%d channels, %zu host controls ('bypa' first), state chunk of %d bytes\n",
                channels, channels, controls.size(), chunkSize);
    hasLayout = ReadChainLayout(controls, layout);
    // The view opens before the render, as a user opens the plug-in window before playing.
    if (view != nullptr)
    {
        *view = std::make_unique<CInsertView>(session, insert);
        if (!(*view)->Open(error))
        {
            Fail(error);
            view->reset();
        }
    }
    slots = ReadSlots(session, insert, hasLayout ? &layout : nullptr,
                      view != nullptr && *view != nullptr ? view->get() : nullptr);
    PrintSlots(slots, hasLayout ? &layout : nullptr, job.files, channels);
    if (hasLayout)
        PrintLayout(layout, slots);
    return insert;
}

// The demo's checks: a second insert restored from the first one's chunk must compare equal and
// render the same, and every playing middle row must be heard. The renders are compared with the
// written file, read back as they go. False when a check failed.
bool RunChecks(CProToolsSession& session, const CRenderJob& job, IAudioSource& input, int channels,
               const std::string& state, const CProToolsRenderReport& report, const CSlotReport& slots,
               const CChainLayout& layout, bool hasLayout)
{
    const CMIDISequence* midi = job.hasMIDI ? &job.midi : nullptr;
    // Renders once more from the start on `insert`, compared with the written file.
    const auto renderAgainstOutput = [&](int insert, const char* label, CComparingSink*& result,
                                         std::unique_ptr<CComparingSink>& owner,
                                         std::unique_ptr<CSoundFileReader>& reference)
    {
        std::string error;
        reference = std::make_unique<CSoundFileReader>();
        if (!input.Rewind() || !reference->Open(job.output.c_str(), error))
        {
            Fail("cannot read back the render for the checks: " +
                 (error.empty() ? "the input cannot start again" : error));
            return false;
        }
        owner = std::make_unique<CComparingSink>(*reference, channels);
        SeedNoise();
        CProgressLine progress(label, input.GetSampleRate());
        // The same length as the first render, so that they compare sample by sample.
        session.Render(insert, input, midi, CTailPolicy::Fixed(report.tailFrames), *owner,
                       progress.Callback());
        owner->Finish();
        result = owner.get();
        return true;
    };
    std::string error;
    FatalSignal::SetLine(OpeningLine(session));
    const int second = session.Insert(channels, channels, error);
    const auto failed = [](const std::string& message)
    {
        Fail(message);
        return false;
    };
    if (second < 0)
        return failed(error);
    FatalSignal::SetLine("while a second insert loaded the preset's plug-ins: " + job.files.List());
    if (!session.SetState(second, state))
        return failed("the second insert refused the first one's state chunk");
    PrepareFatalLines(slots, job.files, job.opened, "while a second insert rendered");
    const bool sameState = session.CompareState(second, state);
    CComparingSink* compared = nullptr;
    std::unique_ptr<CComparingSink> owner;
    std::unique_ptr<CSoundFileReader> reference;
    if (!renderAgainstOutput(second, "second insert", compared, owner, reference))
        return false;
    const CRenderComparison& comparison = compared->GetComparison();
    std::string outcome = "identical, sample for sample";
    if (!comparison.Identical())
        outcome = std::to_string(comparison.differing + comparison.unmatched) + " of " +
                  std::to_string(comparison.compared + comparison.unmatched) + " samples differ, by up to " +
                  Decibels(comparison.largest);
    std::printf("  second insert, restored from the chunk: state %s; render %s\n",
                sameState ? "compares equal" : "compares DIFFERENT", outcome.c_str());
    bool passed = sameState && comparison.Identical();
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
            FatalSignal::SetLine(OpeningLine(session));
            const int muted = session.Insert(channels, channels, error);
            if (muted < 0)
                return failed(error);
            const int control = layout.rowStates[static_cast<std::size_t>(r)].powerControl;
            FatalSignal::SetLine("while an insert for the row check loaded the preset's plug-ins: " +
                                 job.files.List());
            if (!session.SetState(muted, state) ||
                !session.SetControlValue(muted, control, kLowestControlValue))
                return failed("an insert for the row check refused the chunk or the row's power control");
            PrepareFatalLines(slots, job.files, job.opened, "while an insert for the row check rendered");
            if (!renderAgainstOutput(muted, "row check", compared, owner, reference))
                return false;
            const double change = compared->GetComparison().largest;
            const bool heard = ToDecibels(change) > -120.0;
            std::printf("  row %d off: output %s; the output changes by up to %s: row %d is %s\n", r + 1,
                        Levels(compared->GetLevels()).c_str(), Decibels(change).c_str(), r + 1,
                        heard ? "heard" : "NOT heard");
            session.Remove(muted);
        }
    }
    return passed;
}

// The processor time the calling thread has used, in seconds.
double ThreadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' && std::getenv("TESSELLAR_HEADLESS") == nullptr;
}

int RunRender(const CHostOptions& options, CRenderJob& job)
{
    std::string error;
    // The display is opened before anything is rendered, so that a run that cannot show its
    // window says so at once.
    if (options.gui && std::getenv("TESSELLAR_HEADLESS") != nullptr)
        return Fail("--gui needs a display: TESSELLAR_HEADLESS keeps every window off it");
    if (options.gui && !HasDisplay())
        return Fail("--gui needs a display: $DISPLAY names none");
    if (options.gui && !CheckDisplay(nullptr, error))
        return Fail("--gui: " + error);
    // The input, read as the render goes.
    std::unique_ptr<IAudioSource> input;
    // The input file, for what its reading warns of.
    const CSoundFileReader* inputFile = nullptr;
    std::string openWarning;
    CAudioBuffer silence;
    CChannelLayout layout;
    if (job.inputPath.empty())
    {
        input = std::make_unique<CTestSignal>(kRateWithoutInput, kTestSignalSeconds);
        std::printf("input: generated test signal, %s, %s at %.0f Hz\n",
                    Count(input->GetChannelCount(), "channel", "channels").c_str(),
                    Seconds(input->GetFrameCount(), input->GetSampleRate()).c_str(), input->GetSampleRate());
    }
    else if (job.inputPath == "-")
    {
        silence.sampleRate = kRateWithoutInput;
        silence.Resize(2, 0);
        input = std::make_unique<CBufferSource>(silence);
        std::printf("input: none (silence), stereo at %.0f Hz\n", silence.sampleRate);
    }
    else
    {
        auto reader = std::make_unique<CSoundFileReader>();
        if (!reader->Open(job.inputPath.c_str(), error))
            return Fail(error);
        std::printf("input: %s, %s, %s at %.0f Hz\n", job.inputPath.c_str(),
                    Count(reader->GetChannelCount(), "channel", "channels").c_str(),
                    Seconds(reader->GetFrameCount(), reader->GetSampleRate()).c_str(), reader->GetSampleRate());
        openWarning = reader->GetWarning();
        if (!openWarning.empty())
            Warn(openWarning);
        // The render keeps the input's speaker positions.
        layout = reader->GetChannelLayout();
        inputFile = reader.get();
        input = std::move(reader);
    }
    const int channels = input->GetChannelCount();
    const double rate = input->GetSampleRate();

    if (job.hasMIDI)
    {
        if (!ReadMIDIFile(options.midi.c_str(), rate, job.midi, error))
            return Fail(error);
        const CMIDISequence& midi = job.midi;
        const std::string skipped =
            midi.skippedSysEx > 0
                ? ", " + std::to_string(midi.skippedSysEx) +
                      (midi.skippedSysEx == 1 ? " system exclusive message" : " system exclusive messages") +
                      " left out"
                : "";
        std::printf(
            "midi: %s, %s, %s over %s, %s%s\n", options.midi.c_str(),
            Count(midi.trackCount, "track", "tracks").c_str(),
            Count(static_cast<std::int64_t>(midi.messages.size()), "channel message", "channel messages")
                .c_str(),
            Seconds(midi.GetContentFrames(), rate).c_str(),
            Count(midi.tempoChanges, "tempo change", "tempo changes").c_str(), skipped.c_str());
        if (midi.eventsAfterEnd > 0 || midi.bytesAfterEnd > 0)
            Warn(options.midi + ": " + Count(midi.eventsAfterEnd, "event", "events") +
                 (midi.bytesAfterEnd > 0
                      ? " and " + Count(static_cast<std::int64_t>(midi.bytesAfterEnd), "byte", "bytes") +
                            " that read as no event"
                      : "") +
                 " after an end-of-track event left out");
        if (midi.extraTracks > 0)
            Warn(options.midi + ": " + Count(midi.extraTracks, "track", "tracks") +
                 " beyond the number its header declares left out");
        const CSequenceEnding ending = EndWithAllNotesOff(job.midi);
        if (ending.notesReleased > 0 || ending.pedalsReleased > 0)
            std::printf("  at its end, what it leaves held is released: %s, %s\n",
                        Count(ending.notesReleased, "note", "notes").c_str(),
                        Count(ending.pedalsReleased, "sustain pedal", "sustain pedals").c_str());
        if (ending.channelsSilenced > 0)
            std::printf("  all notes off at its end on the %d MIDI %s it uses\n", ending.channelsSilenced,
                        ending.channelsSilenced == 1 ? "channel" : "channels");
    }
    const std::int64_t content =
        std::max(input->GetFrameCount(), job.hasMIDI ? job.midi.GetContentFrames() : 0);
    if (content == 0)
        return Fail("nothing to render: no audio input and no MIDI file with a message or a length");

    // Nothing the user handed in is written over; an unwritable output is known before rendering.
    std::vector<std::string> inputs = {job.presetPath};
    if (!job.inputPath.empty() && job.inputPath != "-")
        inputs.push_back(job.inputPath);
    if (job.hasMIDI)
        inputs.push_back(options.midi);
    for (const std::string& output : {job.output, options.savePreset, options.guiPicture})
        for (const std::string& used : inputs)
            if (!output.empty() && SameFile(output, used))
                return Fail("refusing to write " + output + ": it is the input " + used);
    // Of two files written to one place only the last written would be left.
    const auto oneFile = [](const std::string& a, const std::string& b)
    { return !a.empty() && !b.empty() && (AbsoluteTarget(a) == AbsoluteTarget(b) || SameFile(a, b)); };
    if (oneFile(options.savePreset, job.output))
        return Fail("refusing to write the preset and the render to one file, " + job.output);
    if (oneFile(options.guiPicture, job.output))
        return Fail("refusing to write the picture and the render to one file, " + job.output);
    if (oneFile(options.guiPicture, options.savePreset))
        return Fail("refusing to write the picture and the preset to one file, " + options.savePreset);
    // Every output's place is taken before anything is rendered: one that cannot be written (a
    // folder that is not there, a pipe, a protected file) is known at once, not after the render.
    CSoundFileWriter writer;
    if (!writer.Create(job.output.c_str(), channels, rate, error, layout))
        return Fail(error);
    for (const std::string& leftover : writer.GetRemovedLeftovers())
        std::printf("removed %s, the unfinished file of a render that was killed\n", leftover.c_str());
    COutputFile presetFile("the preset");
    if (!options.savePreset.empty() && !presetFile.Create(options.savePreset, error))
        return Fail("cannot save the preset " + options.savePreset + ": " + error);
    for (const std::string& leftover : presetFile.GetRemovedLeftovers())
        std::printf("removed %s, the unfinished file of a preset save that was killed\n", leftover.c_str());
    // The picture is the bundle's to write: its place is only tried.
    if (COutputFile picture("the picture"); !options.guiPicture.empty() && !picture.Create(options.guiPicture, error))
        return Fail("cannot write the picture " + options.guiPicture + ": " + error);

    CProToolsSession session;
    const CClosingLines closing(job);
    CSlotReport slots;
    CChainLayout rows;
    bool hasRows = false;
    std::string state;
    const bool wantsView = !options.guiPicture.empty() || options.gui;
    std::unique_ptr<CInsertView> view;
    // Watched from before the window opens: a skin that cannot be read asks the user as it opens.
    std::optional<CTerminalWatch> terminal;
    if (options.gui)
        terminal.emplace();
    const int first = OpenInsert(session, job, rate, options.quantum, channels, slots, rows, hasRows, state,
                                 wantsView ? &view : nullptr, terminal ? &*terminal : nullptr);
    if (first < 0)
        return 1;
    // A render is a bounce, the same every time it runs, unless a live window plays it in real
    // time.
    if (!session.SetOfflineRendering(!options.gui))
        return Fail("the bundle does not let its insert know that it renders offline");
    if (options.strict && slots.missing > 0)
        return Fail("--strict: nothing written to " + job.output + ", as " +
                    Count(slots.missing, "plug-in of the preset is", "plug-ins of the preset are") + " missing");

    const CTailPolicy tail = CTailPolicy::FromReport(rate, kQuietHoldSeconds, options.maxTailSeconds);
    CMeasuringSink measured(writer, channels);
    CSignalLevels inputLevels;
    // The input's levels are taken as the render reads it.
    class CMeasuringSource final : public IAudioSource
    {
    public:
        CMeasuringSource(IAudioSource& source, CSignalLevels& levels) : m_source(source), m_levels(levels) {}
        int GetChannelCount() const override { return m_source.GetChannelCount(); }
        double GetSampleRate() const override { return m_source.GetSampleRate(); }
        std::int64_t GetFrameCount() const override { return m_source.GetFrameCount(); }
        int Read(float* const* channels, int frames) override
        {
            const int got = m_source.Read(channels, frames);
            m_levels.Add(channels, GetChannelCount(), got);
            return got;
        }
        bool Rewind() override { return m_source.Rewind(); }

    private:
        IAudioSource& m_source;
        CSignalLevels& m_levels;
    } measuredInput(*input, inputLevels);
    PrepareFatalLines(slots, job.files, job.opened, "while rendering");
    SeedNoise();
    // The view's picture is taken three quarters into the content, while the meters show the signal.
    bool pictureTaken = false;
    // The real time spent serving the window before its picture, which is no time of the render's.
    double pictureWaitSeconds = 0.0;
    const auto takePicture = [&]
    {
        pictureTaken = true;
        // An offline render outruns the window's timers: served a while first, the window shows
        // what a user watching it would see (the meters with the signal, not at rest). A live
        // window is served as the render plays.
        if (!options.gui)
        {
            const auto begun = std::chrono::steady_clock::now();
            const auto until = begun + std::chrono::duration<double>(kPictureSettleSeconds);
            while (std::chrono::steady_clock::now() < until)
            {
                view->Run();
                std::this_thread::sleep_for(std::chrono::milliseconds(kPictureSettleTickMilliseconds));
            }
            pictureWaitSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        }
        std::string report;
        const bool captured = view->Capture(options.guiPicture, report, error);
        if (!captured && !view->SkinFailed())
        {
            Fail(error);
            return false;
        }
        std::string drawn;
        if (view->Get3DViewsDrawnSeconds() > 0.0)
        {
            char text[96];
            std::snprintf(text, sizeof text, ", its 3D views drawn %.1f ms after", view->Get3DViewsDrawnSeconds() * 1e3);
            drawn = text;
        }
        std::printf("gui: the insert's window, %d x %d, first frame %.1f ms after the host opened it%s; "
                    "picture %s\n",
                    view->GetWidth(), view->GetHeight(), view->GetFirstFrameSeconds() * 1e3, drawn.c_str(),
                    options.guiPicture.c_str());
        if (report.empty())
            std::printf("  skin: loaded with no error and no warning\n");
        else
            std::printf("  skin: %s", report.c_str());
        // A skin that loaded: what its report says of the elements that went on (a name that does
        // not exist, a value passed over) is for the user to read, as the skin shows what it can.
        // A skin whose load failed (a document that could not be read, an element that failed)
        // fails the run, as one refused outright does, which leaves no view to picture.
        if (!captured)
        {
            Fail(error);
            return false;
        }
        return true;
    };
    bool viewOk = !wantsView || view != nullptr;
    // What serving the window costs while the meters move: each run handles the GUI's timers and
    // draws what changed. Counted in the processor time of the thread that runs it, so that a
    // menu or a dialog the user keeps open (a run of its own until it closes) counts only for the
    // work done meanwhile. The time its scripts' texts wait for the script checker, whose work is
    // done in a process of its own, counts too.
    double guiSeconds = 0.0;
    int guiRuns = 0;
    const auto runView = [&]
    {
        const double before = ThreadProcessorSeconds() + view->GetWaitSeconds();
        view->Run();
        guiSeconds += ThreadProcessorSeconds() + view->GetWaitSeconds() - before;
        ++guiRuns;
    };
    const auto pictureDue = [&](bool threeQuarters)
    { return threeQuarters && !pictureTaken && !options.guiPicture.empty(); };
    // The state the render starts from: the preset's, and what the user did in the window before
    // the render began (the checks render again from it).
    std::string stateAsPlayed = state;
    if (int size = 0; options.gui && !session.GetState(first, stateAsPlayed, size))
        return Fail("the insert gave no state chunk as its render began");
    if (options.gui)
    {
        terminal->SetRenderStarting();
        std::printf("gui: the render plays in real time while the window shows\n");
        std::fflush(stdout);
    }
    double renderSeconds = 0.0;
    CProToolsRenderReport report;
    bool written = false;
    std::string writeError;
    {
        CProgressLine progress("rendering", rate);
        const auto started = std::chrono::steady_clock::now();
        const auto render = [&](const RenderProgress& onProgress)
        {
            report = session.Render(first, measuredInput, job.hasMIDI ? &job.midi : nullptr, tail, measured,
                                    onProgress);
            renderSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() -
                pictureWaitSeconds;
            // The file holds what the host heard: the insert's render through its entry points. It
            // is put in place as soon as it is whole, whatever happens after it (a window kept
            // open, the preset, the checks). A write that failed during the render (a full disk)
            // is reported with its reason.
            written = writer.Commit(writeError);
        };
        if (options.gui)
        {
            // A live window plays in real time, so that its meters move as the sound would. As in
            // a host, the sound goes on on a thread of its own while the main thread serves the
            // window, also while a menu or a dialog holds it. The sound's thread only says how far
            // it got: the main thread shows the progress. Once the user closed the window (or
            // ended it at the terminal) nothing shows the sound as it plays: the rest is rendered
            // at once, and the run ends with it.
            std::atomic<std::int64_t> doneFrames{0};
            std::atomic<std::int64_t> contentFrames{0};
            std::atomic<bool> ended{false};
            std::atomic<bool> paced{true};
            std::thread player(
                [&]
                {
                    render(
                        [&](std::int64_t done, std::int64_t content)
                        {
                            contentFrames.store(content, std::memory_order_relaxed);
                            doneFrames.store(done, std::memory_order_relaxed);
                            if (paced.load(std::memory_order_relaxed) && !terminal->Ended())
                                std::this_thread::sleep_until(
                                    started +
                                    std::chrono::duration<double>(static_cast<double>(done) / rate));
                        });
                    // Told here, not once the main thread is back: a modal run may hold it.
                    terminal->SetRenderOver();
                    ended.store(true, std::memory_order_release);
                });
            while (!ended.load(std::memory_order_acquire))
            {
                const std::int64_t done = doneFrames.load(std::memory_order_relaxed);
                const std::int64_t content = contentFrames.load(std::memory_order_relaxed);
                if (content > 0)
                    progress.Update(done, content);
                if (view != nullptr)
                {
                    runView();
                    if (paced.load(std::memory_order_relaxed) && view->WasClosed())
                        paced.store(false, std::memory_order_relaxed);
                    if (pictureDue(content > 0 && done * 4 >= content * 3))
                        viewOk = takePicture() && viewOk;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kLiveViewTickMilliseconds));
            }
            player.join();
        }
        else if (view != nullptr)
        {
            // As in a host's bounce, the render goes on on a thread of its own and never waits for
            // the window, whatever its skin makes it do: the main thread serves the window
            // meanwhile. Only the picture holds the render, three quarters into the content, while
            // it is taken (which is no time of the render's).
            std::mutex lock;
            std::condition_variable signal;
            bool pictureWanted = false;
            bool pictureDone = false;
            bool ended = false;
            std::atomic<std::int64_t> doneFrames{0};
            std::atomic<std::int64_t> contentFrames{0};
            const bool wantsPicture = !options.guiPicture.empty();
            std::thread player(
                [&]
                {
                    bool asked = false;
                    render(
                        [&](std::int64_t done, std::int64_t content)
                        {
                            contentFrames.store(content, std::memory_order_relaxed);
                            doneFrames.store(done, std::memory_order_relaxed);
                            if (asked || !wantsPicture || done * 4 < content * 3)
                                return;
                            asked = true;
                            std::unique_lock<std::mutex> guard(lock);
                            pictureWanted = true;
                            signal.notify_all();
                            signal.wait(guard, [&] { return pictureDone; });
                        });
                    const std::lock_guard<std::mutex> guard(lock);
                    ended = true;
                    signal.notify_all();
                });
            std::unique_lock<std::mutex> guard(lock);
            while (!ended)
            {
                if (pictureWanted && !pictureDone)
                {
                    guard.unlock();
                    viewOk = takePicture() && viewOk;
                    guard.lock();
                    pictureDone = true;
                    signal.notify_all();
                    continue;
                }
                guard.unlock();
                const std::int64_t content = contentFrames.load(std::memory_order_relaxed);
                if (content > 0)
                    progress.Update(doneFrames.load(std::memory_order_relaxed), content);
                runView();
                guard.lock();
                signal.wait_for(guard, std::chrono::milliseconds(kPictureSettleTickMilliseconds),
                                [&] { return ended || (pictureWanted && !pictureDone); });
            }
            guard.unlock();
            player.join();
        }
        else
            render([&](std::int64_t done, std::int64_t contentFrames) { progress.Update(done, contentFrames); });
    }
    FatalSignal::SetLine("while finishing " + job.output);
    // A stream that ended before the length its header announced ended the render's input there.
    if (inputFile != nullptr && inputFile->GetWarning() != openWarning)
        Warn(inputFile->GetWarning());
    if (!written)
        return Fail(writeError);
    // The checks render again from the state the render started from: one the user changed in the
    // window as it played is not one they can repeat.
    const bool changedLive = options.gui && !session.CompareState(first, stateAsPlayed);
    if (view != nullptr && !pictureTaken && !options.guiPicture.empty())
        viewOk = takePicture() && viewOk;
    if (view != nullptr && guiRuns > 0 && renderSeconds > 0.0)
        std::printf("  gui: the window's work took %.1f ms in %d runs over the render's %.2f s: %.1f%% of one "
                    "core\n",
                    1e3 * guiSeconds, guiRuns, renderSeconds, 100.0 * guiSeconds / renderSeconds);
    std::printf(
        "  render: %lld blocks of %d frames at %.0f Hz through the host's render call, latency %d samples "
        "(%.2f ms)\n",
        static_cast<long long>(report.blocks), options.quantum, rate, report.latency,
        1000.0 * report.latency / rate);
    const auto share = [&](double seconds) { return 100.0 * seconds / report.budgetSeconds; };
    std::printf("  time per block (budget %.3f ms): the first %.1f us (%.1f%%, with what the plug-ins set up "
                "as they start)",
                report.budgetSeconds * 1e3, report.firstBlockSeconds * 1e6, share(report.firstBlockSeconds));
    if (report.blocks > 1)
        std::printf("; the %lld after it mean %.1f us (%.1f%%), max %.1f us (%.1f%%)",
                    static_cast<long long>(report.blocks - 1), report.meanBlockSeconds * 1e6,
                    share(report.meanBlockSeconds), report.maxBlockSeconds * 1e6, share(report.maxBlockSeconds));
    std::printf("\n");
    PrintTail(report, tail, rate);
    if (job.hasMIDI)
    {
        int notes = 0;
        for (const CTimedMIDIMessage& message : job.midi.messages)
            notes += (message.bytes[0] & 0xF0) == 0x90 && message.bytes[2] > 0 ? 1 : 0;
        std::printf(
            "  %d MIDI messages (%d notes) through the insert's MIDI node at their sample positions\n",
            report.midiMessages, notes);
        if (report.midiDropped > 0)
            Warn(std::to_string(report.midiDropped) +
                 " MIDI messages left out: a block held more than the insert's MIDI input has room for (a "
                 "smaller --quantum sends fewer at a time)");
    }
    std::printf("  in: %s\n  out: %s\n", Levels(inputLevels).c_str(), Levels(measured.GetLevels()).c_str());
    // A slot whose plug-in put out NaN or infinity was muted, and the render has a hole no listener
    // takes for a fault: each is named with how long. What the input brought is not counted
    // against the slot that passed it on (the input's own count says it).
    int mutedSlots = 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const long long blocks = session.CountSlotMutes(first, slot);
        if (blocks <= 0)
            continue;
        ++mutedSlots;
        const std::string& name = slots.names[static_cast<std::size_t>(slot)];
        std::printf("  slot %d (%s): muted for %s (%s), as its output held NaN or infinite samples\n", slot,
                    name.empty() ? "a plug-in" : name.c_str(), Count(blocks, "block", "blocks").c_str(),
                    Seconds(blocks * options.quantum, rate).c_str());
    }
    // A plug-in the user relocated (or a slot they emptied) in the window while the render played
    // is no longer missing: the run is judged by what is still missing as it ends.
    if (options.gui && slots.missing > 0)
    {
        const CSlotReport now = ReadSlots(session, first, nullptr, nullptr);
        std::string settled;
        int count = 0;
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            const auto s = static_cast<std::size_t>(slot);
            if (slots.states[s] != ESlot::kMissing || now.states[s] == ESlot::kMissing)
                continue;
            settled += (settled.empty() ? "" : ", ") + std::to_string(slot);
            ++count;
            slots.states[s] = now.states[s];
            --slots.missing;
        }
        if (count > 0)
            Warn(std::string(count == 1 ? "the plug-in missing from slot " : "the plug-ins missing from slots ") +
                 settled + (count == 1 ? " was" : " were") +
                 " relocated or removed in the window while the render played: the render is without " +
                 (count == 1 ? "it" : "them") + " up to then");
    }
    std::string without;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (slots.states[static_cast<std::size_t>(slot)] == ESlot::kMissing)
            without += (without.empty() ? "" : ", ") + std::to_string(slot);
    if (!without.empty())
        without = std::string(", without the plug-in") +
                  (slots.missing == 1 ? " missing from slot " : "s missing from slots ") + without;
    std::printf("output: %s, %s, %s (the insert's render%s)\n", job.output.c_str(),
                Count(channels, "channel", "channels").c_str(), Seconds(report.framesWritten, rate).c_str(),
                without.c_str());
    bool ok = viewOk;
    // Fed to the plug-ins, such samples may spoil all that follows them, or be hidden by a plug-in
    // that silences them: the run fails either way.
    if (inputLevels.nonFinite > 0)
    {
        Fail("the input holds " + std::to_string(inputLevels.nonFinite) + " NaN or infinite samples of " +
             std::to_string(inputLevels.samples));
        ok = false;
    }
    // What no listener can hear, and what the next tool may choke on, fails the run.
    if (measured.GetLevels().nonFinite > 0)
    {
        Fail("the render holds " + std::to_string(measured.GetLevels().nonFinite) +
             " NaN or infinite samples of " + std::to_string(measured.GetLevels().samples));
        ok = false;
    }
    if (mutedSlots > 0)
    {
        Fail("the render was written with " +
             Count(mutedSlots, "slot muted where its plug-in", "slots muted where their plug-ins") +
             " put out NaN or infinite samples");
        ok = false;
    }
    if (slots.missing > 0)
    {
        Fail("the render was written without the missing " +
             std::string(slots.missing == 1 ? "plug-in" : "plug-ins") + " (--strict writes nothing then)");
        ok = false;
    }
    if (!options.savePreset.empty())
    {
        // The state as the render leaves it: a plug-in may have moved its own parameters.
        std::string after;
        int chunkSize = 0;
        if (!session.GetState(first, after, chunkSize))
            error = "cannot save the preset " + options.savePreset + ": the insert gave no state chunk";
        if (!after.empty() && SavePreset(presetFile, after, error))
            std::printf("preset: saved the insert's state chunk, as the render left it, to %s\n",
                        options.savePreset.c_str());
        else
        {
            Fail(error + " (the render was written)");
            ok = false;
        }
    }
    if (view != nullptr && options.gui)
        KeepViewOpen(*view, *terminal);
    view.reset();
    terminal.reset();
    if ((options.check || options.IsDemo()) && changedLive)
        std::printf("checks: left out, as the insert's state changed during the render (in its window, or by a "
                    "plug-in), and they render again from the state it started from\n");
    else if (options.check || options.IsDemo())
    {
        // The checks' renders are compared sample for sample: bounces, whatever played before.
        session.SetOfflineRendering(true);
        ok = RunChecks(session, job, *input, channels, stateAsPlayed, report, slots, rows, hasRows) && ok;
    }
    return ok ? 0 : 1;
}

int RunParams(const CHostOptions& options, CRenderJob& job)
{
    CProToolsSession session;
    const CClosingLines closing(job);
    CSlotReport slots;
    CChainLayout layout;
    bool hasLayout = false;
    std::string state;
    constexpr int kStereo = 2;
    const int insert = OpenInsert(session, job, kRateWithoutInput, options.quantum, kStereo, slots, layout,
                                  hasLayout, state);
    if (insert < 0)
        return 1;
    if (options.paramsSlot == CHostOptions::kChainParams)
    {
        std::printf("the chain's parameters: the preset's <inputParams> keys, with their values now\n");
        std::printf("  %-4s %-24s %s\n", "key", "name", "value");
        int meters = 0;
        for (const CProToolsControl& control : session.GetControls(insert))
        {
            // The meters follow the parameters as controls the host reads; no preset holds them.
            if (control.name.starts_with(kMeterControlPrefix))
            {
                ++meters;
                continue;
            }
            std::printf("  p%-3d %-24s %s\n", control.index - 1, control.name.c_str(), control.text.c_str());
        }
        std::printf("  (p0 is the host's bypass; a key left out keeps the parameter's default; %d meter "
                    "controls follow, which no preset holds)\n",
                    meters);
        return 0;
    }
    const int slot = options.paramsSlot;
    std::string name;
    Velto::Audio::Plugin::IAudioPlugin* plugin = nullptr;
    const ESlot held = session.DescribeSlot(insert, slot, name, &plugin);
    if (held == ESlot::kEmpty)
        return Fail("slot " + std::to_string(slot) + " (" + SlotPlace(slot) + ") holds no plug-in");
    if (held == ESlot::kMissing || plugin == nullptr || plugin->GetAudioProcessor() == nullptr)
        return Fail("slot " + std::to_string(slot) + " (" + SlotPlace(slot) + "): " + name + " does not run");
    const auto record = job.files.records.find(slot);
    const bool vst2 = record != job.files.records.end() && record->second.kind == "VST 2";
    const auto& params = plugin->GetAudioProcessor()->GetParams();
    std::printf("slot %d (%s): %s, %d parameters%s\n", slot, SlotPlace(slot).c_str(), name.c_str(),
                params.GetCount(),
                vst2 ? ": the keys of its record's plugin<pluginID> element, values from 0 to 1" : "");
    if (params.GetCount() > 0)
        std::printf("  %-4s %-24s %-10s %s\n", "key", "name", "value", "shown as");
    for (int p = 0; p < params.GetCount(); ++p)
    {
        const Velto::DataModel::ICaptureParam& param = params.GetAt(p);
        const double value = param.GetValue();
        char* converted = nullptr;
        param.GetInfo().GetValueToText().ValueToText(value, converted);
        const std::unique_ptr<char[]> text(converted);
        // The unit, unless the plug-in's own text ends with it already.
        std::string shown = text != nullptr ? text.get() : "";
        const std::string unit = param.GetInfo().GetUnit() != nullptr ? param.GetInfo().GetUnit() : "";
        if (!unit.empty() && !shown.ends_with(unit))
            shown += " " + unit;
        std::printf("  p%-3d %-24s %-10.6g %s\n", p, param.GetInfo().GetName(), value, shown.c_str());
    }
    return 0;
}

int RunList(const CHostOptions& options, const char* argv0)
{
    // The program itself scans each plug-in file, in a process of its own.
    CScanOptions scan = SystemScanOptions(ProgramPath(argv0), options.scanSeconds);
    if (!options.files.empty())
    {
        scan.vst2Folders.clear();
        scan.vst3Folders.clear();
        for (const std::string& folder : options.files)
        {
            struct stat status
            {
            };
            if (stat(folder.c_str(), &status) != 0)
                return Fail("cannot list " + folder + ": " + std::strerror(errno));
            if (!S_ISDIR(status.st_mode))
                return Fail("cannot list " + folder + ": it is not a folder");
            // A preset names a plug-in outside the plug-in folders by its whole path.
            char resolved[PATH_MAX];
            scan.folders.emplace_back(realpath(folder.c_str(), resolved) != nullptr ? resolved : folder.c_str());
        }
    }
    const CPluginListing listing = ListPlugins(scan);
    const auto folders = [](const char* kind, const std::vector<std::string>& list)
    {
        std::printf("%s folders:", kind);
        for (const std::string& folder : list)
        {
            struct stat status
            {
            };
            std::printf(" %s%s", folder.c_str(), stat(folder.c_str(), &status) == 0 ? "" : " (not there)");
        }
        std::printf("\n");
    };
    folders("VST 2", listing.vst2Folders);
    folders("VST 3", listing.vst3Folders);
    std::printf("A preset's <inputCustomProperties> holds a record per slot in use (slot = column x 8 + row, "
                "from 0), a VST 2 plug-in's\n  %s\nand a VST 3 plug-in's\n  %s\n",
                FormatSlotRecord("VST 2", 0, "PATH", "ID").c_str(),
                FormatSlotRecord("VST 3", 0, "PATH", "ID").c_str());
    std::printf("%s found, with the fields that name them:\n",
                Count(static_cast<std::int64_t>(listing.plugins.size()), "plug-in", "plug-ins").c_str());
    for (const CListedPlugin& plugin : listing.plugins)
        std::printf("  %-22s %-6s %s\n      %s\n", plugin.name.c_str(), plugin.kind.c_str(),
                    FormatSlotRecordFields(plugin).c_str(), plugin.file.c_str());
    for (const CUnlistedFile& file : listing.unusable)
    {
        std::string lines;
        std::size_t start = 0;
        while (start < file.output.size())
        {
            const std::size_t end = file.output.find('\n', start);
            lines += "\n  | " + file.output.substr(start, end - start);
            start = end == std::string::npos ? file.output.size() : end + 1;
        }
        Warn(file.file + " did not list as a plug-in: " + file.reason +
             (lines.empty() ? "" : "; the last lines it printed:" + lines));
    }
    for (const CUnlistedFile& passed : listing.passedOver)
        Warn(passed.file + " was passed over: " + passed.reason);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each line goes out whole as it is printed, so nothing printed is lost if a plug-in crashes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FatalSignal::Install();
    // The listing's scanner: one plug-in file, in a process of its own (see PluginListing.h).
    if (argc >= 2 && std::strcmp(argv[1], "--scan-plugin") == 0)
    {
        const int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int status = ScanPluginFiles(std::vector<std::string>(argv + 2, argv + argc), results);
        // The plug-ins' own leaks and exit handlers are theirs: the results are out, and the
        // process ends here.
        _exit(status);
    }
    InterruptCleanup::Install();
    CHostOptions options;
    std::string error;
    if (!ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        // The one line that says what is wrong, and where the options are told, as common tools do.
        std::fprintf(stderr, "tessellar-host: %s\nTry 'tessellar-host --help' for more information.\n", error.c_str());
        return 2;
    }
    switch (options.mode)
    {
    case CHostOptions::EMode::kHelp:
        std::fputs(HostUsage().c_str(), stdout);
        return 0;
    case CHostOptions::EMode::kList:
        return RunList(options, argv[0]);
    case CHostOptions::EMode::kParams:
    case CHostOptions::EMode::kRender:
        break;
    }

    CRenderJob job;
    const std::string folder = ProgramFolder(argv[0]);
    job.bundlePath = (options.bundles.empty() ? folder + "/product/bundles" : options.bundles) +
                     (options.synth ? "/TessellarSynth.dpm" : "/TessellarFx.dpm");
    const std::string demoPreset =
        std::string(TESSELLAR_HOST_PRESETS_DIR) + (options.synth ? "/DemoSynth.xml" : "/DemoChain.xml");
    std::string midi = options.midi;
    if (options.mode == CHostOptions::EMode::kParams)
        job.presetPath = options.files.empty() ? demoPreset : options.files[0];
    else if (options.IsDemo())
    {
        job.output = options.synth ? "tessellar-host-synth.wav" : "tessellar-host-output.wav";
        job.presetPath = demoPreset;
        if (options.synth)
        {
            job.inputPath = "-";
            if (midi.empty())
                midi = TESSELLAR_HOST_PRESETS_DIR "/DemoPhrase.mid";
        }
    }
    else
    {
        job.inputPath = options.files[0];
        job.output = options.files[1];
        job.presetPath = options.files[2];
    }
    options.midi = midi;
    job.hasMIDI = !midi.empty() && options.mode == CHostOptions::EMode::kRender;

    if (!ReadPresetFile(job.presetPath, job.preset, error))
        return Fail(error);
    std::printf("preset: %s\n", job.presetPath.c_str());
    for (const std::string& place : job.preset.GetDepthCuts())
        Warn("the preset's " + Velto::Serialization::DescribeDepthCut(place));
    for (const std::string& gap : FindPresetGaps(job.preset))
        Warn(gap);
    for (CSlotRecord& record : ResolveSlotRecords(job.preset))
    {
        if (!record.portable.empty())
            std::printf("  slot %d names \"%s\": read as \"%s\", the form the plug-in keeps\n", record.slot,
                        record.path.c_str(), record.portable.c_str());
        job.files.records[record.slot] = std::move(record);
    }
    return options.mode == CHostOptions::EMode::kParams ? RunParams(options, job) : RunRender(options, job);
}
