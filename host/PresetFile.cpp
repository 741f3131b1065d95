/*
 * Reads a preset from disk into an XML document and works out, for the host's messages, which
 * plug-ins its slot records name and where their files are. ReadPresetFile fills the document that
 * FindPresetGaps and ResolveSlotRecords then only look at. For a VST 2 or VST 3 record,
 * ResolveSlotRecords builds a CPathRules, with which Resolve searches for the file and compares
 * the record's path with the form the plug-in keeps. An Audio Unit record is described by its name
 * and component instead, without a search. No state is held between calls: the plug-in folders are
 * mapped anew whenever they are needed.
 */
#include "host/PresetFile.h"

#include "audio/auhost/AUPluginPropertyValue.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/PluginPath.h"
#include "audio/vst3host/VST3PluginLoader.h"
#include "audio/vst3host/VST3PluginPropertyValue.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "core/Path.h"
#include "core/SystemFolders.h"
#include "core/TypeInfo.h"
#include "core/TypeSerializer.h"
#include "serialization/XmlDataObject.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Velto::OfflineHost
{

namespace
{

// Slots are numbered 0 to 63; ResolveSlotRecords passes over a record numbered outside that range.
constexpr int kSlotCount = 64;
constexpr int kMaxFolders = 16;

// Turns one macOS folder into the folders that stand for it here. The strings MapSystemFolder
// fills in belong to the caller, so each is copied and then freed. The count is cut to
// kMaxFolders, the room in the array, so that a larger answer is not read past its end.
std::vector<std::string> MappedFolders(const char* macFolder)
{
    char* folders[kMaxFolders] = {};
    const int count = System::MapSystemFolder(macFolder, folders, kMaxFolders);
    std::vector<std::string> result;
    for (int i = 0; i < std::min(count, kMaxFolders); ++i)
    {
        result.emplace_back(folders[i]);
        delete[] folders[i];
    }
    return result;
}

// Why the document did not parse, as far as the parser says.
std::string ParseProblem(const std::string& text)
{
    // The text is parsed a second time, only to learn the reason tinyxml2 gives; ReadPresetFile
    // comes here when the preset refused the text without naming a problem of its own.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError result = document.Parse(text.data(), text.size());
    if (result == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED)
        return "its elements nest deeper than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) +
               " levels, more than a preset may";
    if (result == tinyxml2::XML_ERROR_EMPTY_DOCUMENT)
        return "it holds no XML element";
    if (result != tinyxml2::XML_SUCCESS)
        return std::string("it is not well-formed XML (") + document.ErrorStr() + ")";
    // Reached when tinyxml2 itself accepts the text, so the refusal came from the preset's own
    // reading and not from the XML syntax.
    return "its elements hold more attributes than a preset may";
}

// How a kind of plug-in reads the paths of its records.
struct CPathRules
{
    std::vector<std::string> folders;
    std::string bundleExtension;
    // The stored form of a file.
    std::function<std::string(const std::string&)> portable;
};

// Where a plug-in reading the record finds its file, as it looks for it, and the form it keeps.
void Resolve(CSlotRecord& record, const CPathRules& rules)
{
    // The search notes the places it looks at in record.tried, so the caller can name them also
    // when no file is found and the method returns early.
    record.file = Audio::PluginHost::FindPluginFile(record.path.c_str(), rules.folders,
                                                    rules.bundleExtension.c_str(), &record.tried);
    if (record.file.empty())
        return;
    const std::string kept = rules.portable(record.file);
    // Said only of a form the plug-in does not keep: a file name with its extension, a whole path.
    System::CPath stored(record.path.c_str());
    // The record's path is normalized before the comparison, so that a mere difference in how it
    // is written is not reported. A record naming "Echo.vst3" whose kept form is "Echo" gets
    // portable "Echo"; one that already says "Echo" leaves it empty.
    stored.Normalize();
    if (kept != stored.GetString())
        record.portable = kept;
}

CPathRules VST2Rules()
{
    using Audio::VSTHost::CVSTPluginPropertyValue;
    CPathRules rules;
    rules.folders = GetVST2Folders();
    rules.bundleExtension = ".vst";
    // The function stored in the rules outlives this call, so it captures its own copy of the
    // folders and not a reference to a local.
    const std::vector<std::string> folders = rules.folders;
    rules.portable = [folders](const std::string& path)
    { return std::string(CVSTPluginPropertyValue::ToPortablePath(path.c_str(), folders).GetString()); };
    return rules;
}

CPathRules VST3Rules()
{
    using Audio::VST3Host::CVST3PluginPropertyValue;
    CPathRules rules;
    rules.folders = GetVST3Folders();
    rules.bundleExtension = ".vst3";
    rules.portable = [](const std::string& path)
    { return std::string(CVST3PluginPropertyValue::ToPortablePath(path.c_str()).GetString()); };
    return rules;
}

// A four-character code as a person reads it: its characters in single quotes ('aufx') when each
// is a printable ASCII character other than the quote, else its number in decimal.
std::string FourCharCodeText(std::uint32_t code)
{
    // Goes through the bytes from the highest to the lowest: 1635083896 is 0x61756678, whose bytes
    // read 'aufx'. The first byte that cannot be shown drops the text built so far and gives the
    // whole number instead, so 0 comes out as "0".
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c < ' ' || c > '~' || c == '\'')
            return std::to_string(code);
        text += c;
    }
    return text + "'";
}

// What an Audio Unit record names: its plug-in's name and component, as the record holds them.
std::string DescribeAudioUnit(const tinyxml2::XMLElement& content)
{
    const char* name = Serialization::FindXmlAttribute(content, "pluginName");
    std::string text = std::string("\"") + (name != nullptr ? name : "") + "\"";
    const char* const parts[][2] = {
        {"pluginID.type", "type"}, {"pluginID.subType", "subtype"}, {"pluginID.manufacturer", "manufacturer"}};
    std::string codes;
    for (const auto& [key, label] : parts)
    {
        const char* value = Serialization::FindXmlAttribute(content, key);
        std::int64_t number = 0;
        const char* end = value != nullptr ? value + std::strlen(value) : nullptr;
        // The whole attribute has to be a number; an empty one or one with trailing characters is
        // "unreadable". The range takes in a 32-bit code written signed or unsigned: -1 and
        // 4294967295 both end as the same code after the cast.
        const bool read = value != nullptr && std::from_chars(value, end, number).ptr == end && end != value &&
                          number >= INT32_MIN && number <= UINT32_MAX;
        codes += std::string(codes.empty() ? "" : ", ") + label + " " +
                 (read ? FourCharCodeText(static_cast<std::uint32_t>(number)) : "unreadable");
    }
    return text + " (" + codes + ")";
}

} // namespace

std::string GetDefaultPresetPath(const Audio::Plugin::IPackageInfo* packageInfo)
{
    const Core::CCharString folder =
        Audio::Plugin::GetUserPresetsFolderOf(Audio::Plugin::GetUserDataFolderOf(packageInfo).GetString());
    // Without this return the file name would be appended to an empty folder and come out as a
    // path relative to the working directory.
    if (folder.IsEmpty())
        return std::string();
    System::CPath path(folder.GetString());
    path.Append(Audio::Plugin::CAudioPluginInternalsBase::kDefaultPresetFileName);
    return path.GetString();
}

std::vector<std::string> GetVST2Folders()
{
    return MappedFolders(Audio::VSTHost::GetDefaultVSTPluginsFolder());
}

std::vector<std::string> GetVST3Folders()
{
    return MappedFolders(Audio::VST3Host::GetSystemVST3Folder());
}

// The checks run on the opened descriptor, cheapest first, and the text is read only once the file
// is known to be regular, not empty and within the size limit. Each failure goes through `fail`,
// which puts the path in front of the reason.
bool ReadPresetFile(const std::string& path, Serialization::CXmlDataObject& preset, std::string& error)
{
    const auto fail = [&](const std::string& why)
    {
        error = "cannot read the preset " + path + ": " + why;
        return false;
    };
    // Without a writer at its other end, a pipe would hold the open until one came, only for the
    // preset to be refused as no regular file.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return fail(std::strerror(errno));
    // Once fdopen succeeds the stream owns the descriptor and closes it on each later return; only
    // when fdopen fails must it be closed by hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(descriptor, "rb"), &std::fclose);
    if (file == nullptr)
    {
        close(descriptor);
        return fail(std::strerror(errno));
    }
    struct stat status
    {
    };
    // The open descriptor is asked, not the path, so that the file checked is the one read even if
    // the path is given to another file meanwhile.
    if (fstat(descriptor, &status) != 0)
        return fail(std::strerror(errno));
    // A folder opens for reading without an error, so it has to be told apart here.
    if (S_ISDIR(status.st_mode))
        return fail("it is a folder");
    if (!S_ISREG(status.st_mode))
        return fail("it is not a regular file");
    // O_NONBLOCK was wanted for the open alone; it is cleared, with the other flags kept, before
    // the stream reads.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1)
        return fail(std::strerror(errno));
    if (status.st_size == 0)
        return fail("it is empty");
    constexpr std::size_t kMaxBytes = Serialization::CXmlDataObject::kMaxDocumentBytes;
    if (static_cast<std::size_t>(status.st_size) > kMaxBytes)
        return fail("it is larger than " + std::to_string(kMaxBytes >> 20) +
                    " MiB, the most a preset may be");
    // The size comes from fstat; the text is then cut to what was read, so a file that shrank
    // meanwhile leaves no zero bytes at the end for the parser.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (std::ferror(file.get()) != 0)
        return fail(std::strerror(errno));
    // The preset's own reason comes first; the second parse is made only when it gives none.
    if (!preset.Parse(text.data(), text.size()))
        return fail(!preset.GetReadProblem().empty() ? preset.GetReadProblem() : ParseProblem(text));
    return true;
}

// Only the presence of the two attributes is tested, not their values. A preset without an
// <inputParams> element has no gap there, and a document without a root gives an empty list.
std::vector<std::string> FindPresetGaps(const Serialization::CXmlDataObject& preset)
{
    std::vector<std::string> gaps;
    const tinyxml2::XMLElement* root = preset.GetElement();
    if (root == nullptr)
        return gaps;
    if (Serialization::FindXmlAttribute(*root, "version") == nullptr)
        gaps.emplace_back("the preset has no version=\"4\": the plug-in reads no slot record from it");
    const tinyxml2::XMLElement* params = root->FirstChildElement("inputParams");
    if (params != nullptr && Serialization::FindXmlAttribute(*params, "count") == nullptr)
        gaps.emplace_back(
            "the preset's <inputParams> has no count=\"88\": the plug-in reads no parameter from it");
    return gaps;
}

std::vector<CSlotRecord> ResolveSlotRecords(const Serialization::CXmlDataObject& preset)
{
    std::vector<CSlotRecord> records;
    const tinyxml2::XMLElement* root = preset.GetElement();
    const tinyxml2::XMLElement* properties =
        root != nullptr ? root->FirstChildElement("inputCustomProperties") : nullptr;
    if (properties == nullptr)
        return records;
    const std::string vst2 = Runtime::TTypeInfo<Audio::VSTHost::CVSTPluginPropertyValue>::TypeId;
    const std::string vst3 = Runtime::TTypeInfo<Audio::VST3Host::CVST3PluginPropertyValue>::TypeId;
    const std::string audioUnit = Runtime::TTypeInfo<Audio::AUHost::CAUPluginPropertyValue>::TypeId;
    for (const tinyxml2::XMLElement* object = properties->FirstChildElement(); object != nullptr;
         object = object->NextSiblingElement())
    {
        const char* name = object->Name();
        int slot = -1;
        if (std::strncmp(name, "obj", 3) != 0)
            continue;
        // "obj12" gives slot 12. "obj" alone or a number too large for an int leaves slot at -1,
        // "obj3x" stops before the end, and "obj64" is out of range; all of these are passed over.
        const char* digits = name + 3;
        const char* end = digits + std::strlen(digits);
        if (std::from_chars(digits, end, slot).ptr != end || slot < 0 || slot >= kSlotCount)
            continue;
        const char* type = Serialization::FindXmlAttribute(*object, "type");
        const tinyxml2::XMLElement* content = object->FirstChildElement();
        // A null object, or one without a type or content, holds no plug-in to report, so it makes
        // no record.
        if (type == nullptr || content == nullptr || object->BoolAttribute("isNull", false))
            continue;
        // A record whose content is not under its type's key is not read as it stands: the plug-in
        // keeps it unchanged, so it is not rewritten either.
        const std::unique_ptr<char[]> contentKey(Serialization::MakeContentKey(type));
        const bool readable = std::strcmp(content->Name(), "content") == 0 ||
                              (contentKey != nullptr && std::strcmp(content->Name(), contentKey.get()) == 0);
        CSlotRecord record;
        record.slot = slot;
        const char* path = Serialization::FindXmlAttribute(*content, "path");
        record.path = path != nullptr ? path : "";
        // An absent count reads as -1, the same as a count of -1 written out; either count being
        // anything else makes the record routed.
        if (const tinyxml2::XMLElement* map = content->FirstChildElement("ioMap"))
            record.routed = map->IntAttribute("inputsCount", -1) != -1 || map->IntAttribute("outputsCount", -1) != -1;
        if (!readable)
        {
            // The raw type stands as the kind, and no search is made: `file`, `tried` and
            // `portable` stay empty although the path is kept.
            record.kind = type;
        }
        else if (type == vst2)
        {
            record.kind = "VST 2";
            Resolve(record, VST2Rules());
        }
        else if (type == vst3)
        {
            record.kind = "VST 3";
            Resolve(record, VST3Rules());
        }
        else if (type == audioUnit)
        {
            record.kind = "Audio Unit";
            record.component = DescribeAudioUnit(*content);
        }
        else
        {
            record.kind = type;
        }
        records.push_back(std::move(record));
    }
    // Sorting stably keeps the document's order for two records of one slot, as "obj3" and "obj03"
    // both give slot 3.
    std::stable_sort(records.begin(), records.end(),
                     [](const CSlotRecord& a, const CSlotRecord& b) { return a.slot < b.slot; });
    return records;
}

} // namespace Velto::OfflineHost
