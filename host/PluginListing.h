#pragma once

// The plug-ins a preset can name on this system: every VST 2 and VST 3 plug-in in the plug-in
// folders (or in folders given) and in the folders in them, to kMaxFolderDepth below, with the
// name, the kind, and the exact "path" and "pluginID" a slot record needs. Each folder is read
// once, whatever names or links lead to it; what looks like a plug-in but is not taken as one (a
// folder named *.so, a file named *.vst3, a bundle of the other kind), and every folder passed
// over (too deep, a loop, one read already, unreadable), is named with the reason. The files are opened by scanner processes (the host program run with
// --scan-plugin), each file within a time limit, so that a plug-in that crashes, exits or hangs
// when it is opened, prints, or leaks, costs the listing that file alone: it is listed with why it
// did not list and the last lines it printed, and a new scanner goes on after it.
//
// Threads: the calling thread; it waits for each scanner in turn.

#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CListedPlugin
{
    std::string kind; // "VST 2" or "VST 3"
    std::string name;
    // The slot record's "type", "path" and "pluginID".
    std::string type;
    std::string path;
    std::string id;
    std::string file;
};

// A file in the folders that did not list as a plug-in, and why.
struct CUnlistedFile
{
    std::string file;
    std::string reason;
    // The last lines the plug-in printed while it was scanned (at most a few hundred bytes).
    std::string output;
};

// How many folders below a plug-in folder its plug-ins are looked for.
inline constexpr int kMaxFolderDepth = 8;

struct CPluginListing
{
    // The folders scanned for each kind.
    std::vector<std::string> vst2Folders;
    std::vector<std::string> vst3Folders;
    std::vector<CListedPlugin> plugins;
    std::vector<CUnlistedFile> unusable;
    // What was not opened, and why (no output).
    std::vector<CUnlistedFile> passedOver;
};

struct CScanOptions
{
    // The program run to scan files: `scanner --scan-plugin KIND FILE [KIND FILE...]`.
    std::string scanner;
    // The longest one file's scan may take; the scanner is then killed.
    double timeLimitSeconds = 20.0;
    // Folders scanned as the system's VST 2 and VST 3 folders are: every .so and .vst in the
    // first as VST 2, every .so and .vst3 in the second as VST 3, in them and in their folders.
    std::vector<std::string> vst2Folders;
    std::vector<std::string> vst3Folders;
    // Folders of the user's: .vst3 as VST 3, .vst as VST 2, .so as whichever entry point it has.
    std::vector<std::string> folders;
};

// The system's plug-in folders (those a preset's relative paths are read against).
CScanOptions SystemScanOptions(const std::string& scanner, double timeLimitSeconds);

CPluginListing ListPlugins(const CScanOptions& options);

// The scanner's side: opens each file of `words` (pairs of KIND FILE; KIND "vst2", "vst3", or
// "any" for the entry point the file has) in turn and writes what it lists, in the format
// ListPlugins reads, to the descriptor `out`. Everything printed on standard output meanwhile goes
// to standard error, marked per file. Its exit status.
int ScanPluginFiles(const std::vector<std::string>& words, int out);

// The fields of a slot record that name the plug-in.
std::string FormatSlotRecordFields(const CListedPlugin& plugin);
// A whole slot record of the kind of plug-in ("VST 2" or "VST 3") for slot `slot`, with the path
// and id as given: the element a preset's <inputCustomProperties> holds for the slot.
std::string FormatSlotRecord(const std::string& kind, int slot, const std::string& path,
                             const std::string& id);

} // namespace Velto::OfflineHost
