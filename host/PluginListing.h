#pragma once

// The plug-ins a preset can name on this system: every VST 2 and VST 3 plug-in in the plug-in
// folders, with the name, the kind, and the exact "path" and "pluginID" a slot record needs, read
// through the hosting layer's listing (each plug-in is opened to learn its identity).

#include <functional>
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

struct CPluginListing
{
    std::vector<std::string> vst2Folders;
    std::vector<std::string> vst3Folders;
    std::vector<CListedPlugin> plugins;
    // Files in the folders that did not list as plug-ins.
    std::vector<std::string> unusable;
};

// `opening` hears of each file before it is opened (a file that crashes the process is then
// known).
CPluginListing ListPlugins(const std::function<void(const std::string& file)>& opening);

// The fields of a slot record that name the plug-in.
std::string FormatSlotRecordFields(const CListedPlugin& plugin);
// A whole slot record of the kind of plug-in ("VST 2" or "VST 3") for slot `slot`, with the path
// and id as given: the element a preset's <inputCustomProperties> holds for the slot.
std::string FormatSlotRecord(const std::string& kind, int slot, const std::string& path,
                             const std::string& id);

} // namespace Velto::OfflineHost
