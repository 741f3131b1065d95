#pragma once

// The preset a user hands the offline host: read with the reason when it cannot be, and its slot
// records looked at as the plug-in will read them (the same search, PluginHost::FindPluginFile),
// so that the host can say where it looked for a missing plug-in. A preset written by hand may name
// a plug-in by its file name with the extension or by an absolute path; the plug-in reads those
// forms as they stand and keeps the portable one (relative to the plug-in folder, no extension).

#include <string>
#include <vector>

namespace Velto::Serialization
{
class CXmlDataObject;
}

namespace Velto::Audio::Plugin
{
class IPackageInfo;
}

namespace Velto::OfflineHost
{

// Reads the preset file into `preset`; false with why not (missing, unreadable, a folder, empty,
// larger than a preset may be, not XML, nested too deep).
bool ReadPresetFile(const std::string& path, Serialization::CXmlDataObject& preset, std::string& error);

// What a preset written by hand lacks that the plug-in needs to read it: the document's "version"
// (without it no slot record is read) and the count of <inputParams> (without it no parameter is).
std::vector<std::string> FindPresetGaps(const Serialization::CXmlDataObject& preset);

// One slot record of a preset and where its plug-in file is.
struct CSlotRecord
{
    int slot = -1;
    // "VST 2", "VST 3", "Audio Unit", or the record's class id for a kind this host does not know.
    std::string kind;
    // As the record names it.
    std::string path;
    // An Audio Unit record names no path but its plug-in's name and component: "Name" (type 'aufx',
    // subtype 'dely', manufacturer 'acme'), as it holds them ("" for the other kinds).
    std::string component;
    // Where the plug-in reading the record finds its file ("" when nowhere).
    std::string file;
    // The places looked at, in order.
    std::vector<std::string> tried;
    // The form the plug-in keeps for the file, where the record names it otherwise ("" when it
    // names it so, or names no file there is).
    std::string portable;
    // The record's <ioMap> routes the plug-in's pins itself; without it the plug-in works on the
    // slot's first channels and the others pass it unchanged.
    bool routed = false;
};

// The preset's slot records in slot order.
std::vector<CSlotRecord> ResolveSlotRecords(const Serialization::CXmlDataObject& preset);

// The user's default preset of a bundle's package, where every new insert of it looks for the
// state it opens with (it need not exist); "" when the system names no documents folder.
std::string GetDefaultPresetPath(const Audio::Plugin::IPackageInfo* packageInfo);

// The plug-in folders of this system that a preset's relative paths are read against, in search
// order, whether they exist or not.
std::vector<std::string> GetVST2Folders();
std::vector<std::string> GetVST3Folders();

} // namespace Velto::OfflineHost
