#include "host/PluginListing.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/TypeInfo.h"
#include "core/TypeSerializer.h"
#include "host/FatalSignal.h"
#include "host/PresetFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace Velto::OfflineHost
{

namespace
{

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Text(const Core::CCharString& text)
{
    return text.GetString() != nullptr ? text.GetString() : "";
}

// --- the scanner's side ---------------------------------------------------------------------------

// A field of a result line: no tab or line break of a plug-in's name breaks the line.
std::string Field(const std::string& text)
{
    std::string field = text;
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return field;
}

void WriteLine(int out, const std::string& line)
{
    std::string text = line + "\n";
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const ssize_t written = write(out, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// False with the loader's reason when the file lists no VST 2 effect.
bool ScanVST2(const std::string& file, int out, const std::string& prefix, std::string& why)
{
    using namespace Audio::VSTHost;
    const VSTPluginList entries = ListVSTPluginsInBundle(file.c_str());
    if (entries.GetCount() == 0)
    {
        Core::CCharString reason;
        std::unique_ptr<Audio::Plugin::IAudioPlugin> loaded(LoadVSTPlugin(file.c_str(), 0, reason));
        why = loaded != nullptr ? std::string("it makes no effect") : Text(reason);
        return false;
    }
    std::vector<std::string> lines;
    for (int e = 0; e < entries.GetCount(); ++e)
    {
        std::string name = Text(entries[e].name);
        std::string id = std::to_string(entries[e].shellPluginID);
        // A plain plug-in is known by its effect's own id and name, which only the effect tells.
        if (entries[e].shellPluginID == 0)
        {
            Core::CCharString reason;
            std::unique_ptr<Audio::Plugin::IAudioPlugin> loaded(LoadVSTPlugin(file.c_str(), 0, reason));
            const auto* adapter = dynamic_cast<const CVSTPluginAdapter*>(loaded.get());
            if (adapter == nullptr)
            {
                why = loaded == nullptr ? Text(reason) : "it makes no VST 2 effect";
                return false;
            }
            id = std::to_string(adapter->GetUniqueID());
            const auto* info = loaded->GetProductInfo();
            if (info != nullptr && info->GetName() != nullptr && info->GetName()[0] != '\0')
                name = info->GetName();
        }
        lines.push_back(prefix + "VST 2\t" + id + "\t" + Field(name));
    }
    for (const std::string& line : lines)
        WriteLine(out, line);
    return true;
}

bool ScanVST3(const std::string& file, int out, const std::string& prefix, std::string& why)
{
    using namespace Audio::VST3Host;
    const VST3ClassList classes = ListVST3AudioModuleClasses(file.c_str());
    if (classes.GetCount() == 0)
    {
        // The loader says why the module does not open; a module that opens offers no effect.
        Core::CCharString reason;
        std::unique_ptr<CVST3PluginAdapter> adapter(CreateVST3PluginAdapter(file.c_str(), Steinberg::FUID(), reason));
        const std::string text = Text(reason);
        why = text.empty() || text == "the factory made no component of that class" ? "it offers no audio effect class"
                                                                                      : text;
        return false;
    }
    for (int c = 0; c < classes.GetCount(); ++c)
    {
        char id[Steinberg::FUID::kStringSize] = {};
        classes[c].classId.toString(id);
        WriteLine(out, prefix + "VST 3\t" + id + "\t" + Field(Text(classes[c].name)));
    }
    return true;
}

// --- the listing's side ---------------------------------------------------------------------------

constexpr std::size_t kKeptOutputBytes = 16384;
constexpr std::size_t kShownOutputLines = 5;
constexpr std::size_t kMaxResultBytes = 1 << 20;
constexpr int kPollMilliseconds = 20;
constexpr std::chrono::seconds kScannerStart{60};

std::string SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// The last lines of what a plug-in printed.
std::string LastLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size())
    {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(Field(line));
        start = end + 1;
    }
    std::string text;
    for (std::size_t l = lines.size() > kShownOutputLines ? lines.size() - kShownOutputLines : 0; l < lines.size(); ++l)
        text += lines[l] + "\n";
    return text;
}

// A file to scan, and what its scan gave.
struct CCandidate
{
    std::string kind; // "vst2", "vst3" or "any"
    std::string file;
    std::vector<CListedPlugin> found;
    // Why it did not list ("" when it did).
    std::string reason;
    bool done = false;
    // What was printed while it was scanned (the last kKeptOutputBytes).
    std::string output;
};

// How a scanner process ended.
struct CScannerEnd
{
    bool started = false;
    std::string startError;
    bool timedOut = false;
    int status = 0; // as waitpid gives it
};

void Append(std::string& text, const std::string& more, std::size_t keep)
{
    text += more;
    if (text.size() > keep)
        text.erase(0, text.size() - keep);
}

// The marker the scanner writes to its standard error before each file: what follows it was
// printed while that file was scanned.
constexpr char kOutputMarker[] = "\x1etessellar-scan ";

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    for (std::size_t from = 0;;)
    {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return fields;
        from = tab + 1;
    }
}

std::size_t Index(const std::string& text)
{
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() ? index : SIZE_MAX;
}

// One scanner process over the candidates from `first` on, each file in turn, each within the time
// limit: fills in those it gets through; the one at work when it ended is the first not done.
CScannerEnd RunScanner(const CScanOptions& options, std::vector<CCandidate>& candidates, std::size_t first)
{
    CScannerEnd end;
    int results[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe2(results, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    {
        end.startError = std::strerror(errno);
        for (const int descriptor : {results[0], results[1], output[0], output[1]})
            if (descriptor >= 0)
                close(descriptor);
        return end;
    }
    std::vector<std::string> words = {options.scanner, "--scan-plugin"};
    for (std::size_t c = first; c < candidates.size(); ++c)
    {
        words.push_back(candidates[c].kind);
        words.push_back(candidates[c].file);
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, results[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(results[1]);
    close(output[1]);
    if (spawned != 0)
    {
        end.startError = "cannot start " + options.scanner + ": " + std::strerror(spawned);
        close(results[0]);
        close(output[0]);
        return end;
    }
    end.started = true;
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(options.timeLimitSeconds, 0.0)));
    // The scanner's own start is the host program's, not a plug-in's: it has a time of its own.
    auto deadline = std::chrono::steady_clock::now() +
                    std::max(limit, std::chrono::duration_cast<std::chrono::steady_clock::duration>(kScannerStart));
    std::size_t printing = first;
    std::string pending[2];
    const auto takeResult = [&](const std::string& line)
    {
        const std::vector<std::string> fields = Fields(line);
        const std::size_t index = fields.size() >= 2 ? first + Index(fields[1]) : SIZE_MAX;
        if (fields[0] == "begin" && index < candidates.size())
            deadline = std::chrono::steady_clock::now() + limit;
        else if (fields[0] == "done" && index < candidates.size())
            candidates[index].done = true;
        else if (fields[0] == "plugin" && fields.size() == 5 && index < candidates.size())
            candidates[index].found.push_back(CListedPlugin{fields[2], fields[4], "", "", fields[3], candidates[index].file});
        else if (fields[0] == "unlisted" && fields.size() == 3 && index < candidates.size())
            candidates[index].reason = fields[2];
    };
    const auto takeOutput = [&](const std::string& line)
    {
        if (line.rfind(kOutputMarker, 0) == 0)
        {
            const std::size_t index = first + Index(line.substr(sizeof(kOutputMarker) - 1));
            printing = index < candidates.size() ? index : printing;
        }
        else if (printing < candidates.size())
            Append(candidates[printing].output, line + "\n", kKeptOutputBytes);
    };
    pollfd reading[2] = {{results[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    bool exited = false;
    // Reads until both pipes end; a scanner that ended while something it started still holds a
    // pipe is not waited for beyond what is there.
    for (;;)
    {
        const bool open = reading[0].fd >= 0 || reading[1].fd >= 0;
        if (!open && exited)
            break;
        if (!exited && waitpid(pid, &end.status, WNOHANG) == pid)
            exited = true;
        if (!exited && std::chrono::steady_clock::now() >= deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &end.status, 0);
            exited = true;
            end.timedOut = true;
        }
        if (!open)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
            continue;
        }
        const int ready = poll(reading, 2, exited ? 0 : kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            break;
        bool got = false;
        for (int p = 0; p < 2; ++p)
        {
            if (reading[p].fd < 0 || (reading[p].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char bytes[4096];
            const ssize_t count = read(reading[p].fd, bytes, sizeof(bytes));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                close(reading[p].fd);
                reading[p].fd = -1;
                continue;
            }
            got = true;
            pending[p].append(bytes, static_cast<std::size_t>(count));
            for (std::size_t newline; (newline = pending[p].find('\n')) != std::string::npos;)
            {
                const std::string line = pending[p].substr(0, newline);
                pending[p].erase(0, newline + 1);
                p == 0 ? takeResult(line) : takeOutput(line);
            }
            // A plug-in printing without end is kept to its last lines.
            if (p == 1 && pending[p].size() > kKeptOutputBytes)
                pending[p].erase(0, pending[p].size() - kKeptOutputBytes);
        }
        // Exited and nothing more to read now: what a descendant may still write is not waited for.
        if (exited && !got)
            break;
    }
    if (!pending[1].empty())
        takeOutput(pending[1]);
    for (const pollfd& end : reading)
        if (end.fd >= 0)
            close(end.fd);
    return end;
}

// The signal the scanner's fatal-signal line names ("" when it wrote none).
std::string FatalSignalNamed(const std::string& output)
{
    static const std::string kLine = "tessellar-host: SIG";
    const std::size_t at = output.find(kLine);
    if (at == std::string::npos || (at > 0 && output[at - 1] != '\n'))
        return "";
    const std::size_t start = at + kLine.size() - 3;
    const std::size_t end = output.find_first_of(" \n", start);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g s", seconds);
    return text;
}

// Why the scanner ended while it was at work on `candidate`.
std::string WhyItEnded(const CScannerEnd& end, const CCandidate& candidate, const CScanOptions& options)
{
    const std::string fatal = FatalSignalNamed(candidate.output);
    if (!end.started)
        return "it could not be scanned: " + end.startError;
    if (WIFSIGNALED(end.status) && !end.timedOut)
        return "it crashed the scan (" + SignalName(WTERMSIG(end.status)) + ")";
    // A sanitizer reports the signal the scanner named, at length, and ends the process with an
    // exit status of its own.
    if (!fatal.empty())
        return "it crashed the scan (" + fatal + ")";
    if (end.timedOut)
        return "its scan did not end within " + Seconds(options.timeLimitSeconds) + ": stopped";
    return "it ended the scan with exit status " + std::to_string(WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1) +
           " before it was listed";
}

// Scans every candidate, one scanner process after another: a scanner that ends early (a crash,
// an exit, the time limit) costs the file it was at work on, and the next one goes on after it. A
// file that was not the first of its scanner is scanned once more first in a fresh one before it is
// blamed, as what an earlier plug-in left behind may have ended it.
void ScanAll(const CScanOptions& options, std::vector<CCandidate>& candidates)
{
    std::size_t next = 0;
    while (next < candidates.size())
    {
        const CScannerEnd end = RunScanner(options, candidates, next);
        std::size_t atWork = next;
        while (atWork < candidates.size() && candidates[atWork].done)
            ++atWork;
        if (atWork >= candidates.size())
            return;
        if (atWork != next && end.started && !end.timedOut)
        {
            candidates[atWork].found.clear();
            candidates[atWork].output.clear();
            next = atWork;
            continue;
        }
        candidates[atWork].reason = WhyItEnded(end, candidates[atWork], options);
        candidates[atWork].found.clear();
        candidates[atWork].done = true;
        next = atWork + 1;
    }
}

// How a folder's entries are taken: which kind of plug-in a shared object is scanned as, and which
// bundles (folders named *.vst, *.vst3) are plug-ins of the folder's kind.
struct CFolderKind
{
    const char* sharedObject; // "vst2", "vst3" or "any"
    bool vst2Bundles;
    bool vst3Bundles;
};

// Walks plug-in folders and the folders in them, to kMaxFolderDepth below each: every file that
// may be a plug-in becomes a candidate, in the order of their paths; what looks like a plug-in
// but is not taken as one, and every folder not walked, is passed over with the reason. Each
// folder is walked once, however many names or links lead to it (known by device and inode).
class CFolderWalk
{
public:
    CFolderWalk(std::vector<CCandidate>& candidates, std::vector<CUnlistedFile>& passedOver)
        : m_candidates(candidates), m_passedOver(passedOver)
    {
    }

    void Walk(const std::string& root, const CFolderKind& kind)
    {
        struct stat status
        {
        };
        // A plug-in folder that is not there holds nothing; the listing says so beside its name.
        if (stat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return;
        m_ancestors.clear();
        WalkFolder(root, status, kind, 0, root);
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;

    void PassOver(const std::string& path, const std::string& reason)
    {
        m_passedOver.push_back(CUnlistedFile{path, reason, ""});
    }

    void WalkFolder(const std::string& folder, const struct stat& status, const CFolderKind& kind, int depth,
                    const std::string& root)
    {
        const FolderId id{status.st_dev, status.st_ino};
        for (const auto& [ancestor, path] : m_ancestors)
            if (ancestor == id)
            {
                PassOver(folder, "it leads back to " + path + ", which holds it: a loop");
                return;
            }
        if (const auto walked = m_walked.find(id); walked != m_walked.end())
        {
            PassOver(folder, "it is " + walked->second + " again, whose plug-ins are listed already");
            return;
        }
        m_walked.emplace(id, folder);
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr)
        {
            PassOver(folder, std::string("it cannot be read: ") + std::strerror(errno));
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = readdir(directory))
        {
            const std::string name = entry->d_name;
            if (!name.empty() && name[0] != '.')
                names.push_back(name);
        }
        closedir(directory);
        std::sort(names.begin(), names.end());
        m_ancestors.emplace_back(id, folder);
        for (const std::string& name : names)
            Take(folder + "/" + name, name, kind, depth, root);
        m_ancestors.pop_back();
    }

    void Take(const std::string& path, const std::string& name, const CFolderKind& kind, int depth,
              const std::string& root)
    {
        const bool sharedObject = EndsWith(name, ".so");
        const bool vst2Bundle = EndsWith(name, std::string(".") + Audio::VSTHost::GetVSTPluginExtension());
        const bool vst3Bundle = EndsWith(name, std::string(".") + Audio::VST3Host::GetVST3BundleExtension());
        const bool pluginName = sharedObject || vst2Bundle || vst3Bundle;
        struct stat status
        {
        };
        if (stat(path.c_str(), &status) != 0)
        {
            if (pluginName)
                PassOver(path, std::string("it cannot be looked at: ") + std::strerror(errno));
            return;
        }
        if (S_ISDIR(status.st_mode))
        {
            if (vst2Bundle || vst3Bundle)
            {
                if (vst2Bundle ? kind.vst2Bundles : kind.vst3Bundles)
                    m_candidates.push_back(CCandidate{vst2Bundle ? "vst2" : "vst3", path, {}, "", false, ""});
                else
                    PassOver(path, vst2Bundle ? "a VST 2 bundle in a folder of VST 3 plug-ins"
                                              : "a VST 3 bundle in a folder of VST 2 plug-ins");
            }
            else if (sharedObject)
                PassOver(path, "a folder named as a shared object (.so): only a file is opened as one");
            else if (depth >= kMaxFolderDepth)
                PassOver(path, "it lies more than " + std::to_string(kMaxFolderDepth) + " folders below " + root +
                                   ", deeper than plug-in folders are searched");
            else
                WalkFolder(path, status, kind, depth + 1, root);
            return;
        }
        if (!pluginName)
            return;
        if (!S_ISREG(status.st_mode))
            PassOver(path, "it is neither a file nor a folder");
        else if (sharedObject)
            m_candidates.push_back(CCandidate{kind.sharedObject, path, {}, "", false, ""});
        else
            PassOver(path, std::string("a file named as a bundle (") + (vst3Bundle ? ".vst3" : ".vst") +
                               "), which is a folder");
    }

    std::vector<CCandidate>& m_candidates;
    std::vector<CUnlistedFile>& m_passedOver;
    // The folders walked, with the path first walked to each; the folders holding the one walked.
    std::map<FolderId, std::string> m_walked;
    std::vector<std::pair<FolderId, std::string>> m_ancestors;
};

} // namespace

CScanOptions SystemScanOptions(const std::string& scanner, double timeLimitSeconds)
{
    CScanOptions options;
    options.scanner = scanner;
    options.timeLimitSeconds = timeLimitSeconds;
    options.vst2Folders = GetVST2Folders();
    options.vst3Folders = GetVST3Folders();
    return options;
}

CPluginListing ListPlugins(const CScanOptions& options)
{
    CPluginListing listing;
    listing.vst2Folders = options.vst2Folders;
    listing.vst3Folders = options.vst3Folders;
    std::vector<CCandidate> candidates;
    CFolderWalk walk(candidates, listing.passedOver);
    for (const std::string& folder : options.vst2Folders)
        walk.Walk(folder, CFolderKind{"vst2", true, false});
    for (const std::string& folder : options.vst3Folders)
        walk.Walk(folder, CFolderKind{"vst3", false, true});
    for (const std::string& folder : options.folders)
    {
        listing.vst2Folders.push_back(folder);
        listing.vst3Folders.push_back(folder);
        walk.Walk(folder, CFolderKind{"any", true, true});
    }
    ScanAll(options, candidates);
    // The record's path is the form the plug-in reads against this system's plug-in folders.
    const std::vector<std::string> systemVST2Folders = GetVST2Folders();
    for (CCandidate& candidate : candidates)
    {
        if (!candidate.reason.empty() || candidate.found.empty())
        {
            listing.unusable.push_back(CUnlistedFile{candidate.file,
                                                     candidate.reason.empty() ? "it did not list" : candidate.reason,
                                                     LastLines(candidate.output)});
            continue;
        }
        for (CListedPlugin& plugin : candidate.found)
        {
            const bool vst3 = plugin.kind == "VST 3";
            plugin.type = vst3 ? Audio::VST3Host::GetVST3BundleExtension() : Audio::VSTHost::GetVSTPluginExtension();
            plugin.path =
                vst3 ? Text(Audio::VST3Host::CVST3PluginPropertyValue::ToPortablePath(plugin.file.c_str()))
                     : Text(Audio::VSTHost::CVSTPluginPropertyValue::ToPortablePath(plugin.file.c_str(), systemVST2Folders));
            listing.plugins.push_back(std::move(plugin));
        }
    }
    return listing;
}

int ScanPluginFiles(const std::vector<std::string>& words, int out)
{
    // What the plug-ins print goes with what they write to standard error: the results alone
    // reach `out`.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    for (std::size_t w = 0; w + 1 < words.size(); w += 2)
    {
        const std::string& kind = words[w];
        const std::string& file = words[w + 1];
        const std::string index = std::to_string(w / 2);
        FatalSignal::SetLine("while the plug-in " + file + " was opened to list it");
        WriteLine(STDERR_FILENO, kOutputMarker + index);
        WriteLine(out, "begin\t" + index);
        std::string why;
        bool listed = false;
        const std::string prefix = "plugin\t" + index + "\t";
        if (kind == "vst3")
            listed = ScanVST3(file, out, prefix, why);
        else
        {
            listed = ScanVST2(file, out, prefix, why);
            // A shared object without a VST 2 entry point may be a VST 3 module.
            if (!listed && kind == "any" && why == "no entry point")
            {
                listed = ScanVST3(file, out, prefix, why);
                if (!listed && why == "no factory")
                    why = "no entry point (of a VST 2 plug-in or a VST 3 module)";
            }
        }
        std::fflush(nullptr);
        if (!listed)
            WriteLine(out, "unlisted\t" + index + "\t" + Field(why.empty() ? "it did not list" : why));
        WriteLine(out, "done\t" + index);
    }
    return 0;
}

std::string FormatSlotRecord(const std::string& kind, int slot, const std::string& path,
                             const std::string& id)
{
    const bool vst3 = kind == "VST 3";
    const char* classId = vst3 ? Runtime::TTypeInfo<Audio::VST3Host::CVST3PluginPropertyValue>::TypeId
                               : Runtime::TTypeInfo<Audio::VSTHost::CVSTPluginPropertyValue>::TypeId;
    const std::unique_ptr<char[]> key(Serialization::MakeContentKey(classId));
    const std::string object = "obj" + std::to_string(slot);
    return "<" + object + " isNull=\"0\" type=\"" + classId + "\"><" + key.get() + " type=\"" +
           (vst3 ? Audio::VST3Host::GetVST3BundleExtension() : Audio::VSTHost::GetVSTPluginExtension()) +
           "\" path=\"" + path + "\" pluginID=\"" + id + "\"/></" + object + ">";
}

std::string FormatSlotRecordFields(const CListedPlugin& plugin)
{
    return "type=\"" + plugin.type + "\" path=\"" + plugin.path + "\" pluginID=\"" + plugin.id + "\"";
}

} // namespace Velto::OfflineHost
