/*
 * Builds a table of skins that each break one bound or loading rule, paired with the report text
 * expected for it. The table holds functions rather than finished documents, so the texts of many
 * megabytes are built only when a case is run. For each case the caller writes the side files with
 * WriteFiles() into an existing folder, writes the main skin from skin(outside) itself, loads it,
 * and looks up each reason after ForSkin() has put in the main file's name. Small helpers wrap a
 * body into a complete skin and keep the line numbers that some reasons quote.
 */
#pragma once

// Skins that must be refused, each with the reasons its load report gives: written into a skin
// folder as a main skin and the files beside it, and loaded through the skin engine or through
// tessellar-host as a bundle's factory skin. The reasons name files by their name in the folder,
// "@SKIN@" standing for the main skin's.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace RefusedSkins
{

struct SFile
{
    std::string name;
    std::string text;
    // When set, a named pipe is made and text is ignored.
    bool fifo = false;
};

// The reasons are fragments to be searched for in the report, not whole reports, so a changed
// message in the engine needs the same change here.
struct SRefusedSkin
{
    const char* name;
    // The main skin; `outside` is an absolute folder that is none of the skin's.
    std::function<std::string(const std::string& outside)> skin;
    std::function<std::vector<SFile>()> files;
    std::vector<std::string> reasons;
};

// The count must not be negative: the cast would turn it into a huge size for reserve(). Zero
// gives an empty string.
inline std::string Repeat(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

inline const char* Head()
{
    return R"(<SKIN width="240" height="80" background_color="#203040">)";
}

inline std::string Skin(const std::string& body)
{
    return Head() + body + R"(<ROW width="200" height="20"/></SKIN>)";
}

inline std::vector<SFile> NoFiles()
{
    return {};
}

// Each of the nine levels refers ten times to the one below, so l9 stands for 10^9 copies of the
// three letters in l0, about 3 GB, from a document of well under 2 KB.
inline std::string BillionLaughs()
{
    std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE SKIN [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
        document += "<!ENTITY l" + std::to_string(level) + " \"" +
                    Repeat("&l" + std::to_string(level - 1) + ";", 10) + "\">\n";
    return document + "]>\n" + Skin("<ROW id=\"&l9;\"/>");
}

inline std::string LargeEntityUsed99Times()
{
    return "<!DOCTYPE SKIN [<!ENTITY big \"" + std::string(15000000, 'x') + "\">]>\n" +
           Skin("\n" + Repeat("<ROW id=\"&big;\"/>\n", 99));
}

// Four nested skins share one element limit: at 200,000 elements each, two stay below 524,288 and
// the third passes it, though no single one would.
inline std::string FanOut(const std::string& nested)
{
    return Skin(Repeat("<VUIML_WIDGET width=\"10\" height=\"10\" " + nested + "/>", 4));
}

// Sizes are chosen around the limits. "<ROW/>" is 6 bytes, so padding of 16 MiB less 6 makes a
// file of exactly 16,777,216 bytes, which is still accepted; five reads of it come to 83,886,080,
// beyond the total of 67,108,864. The same file with 6 bytes more is refused by itself.
inline std::vector<SRefusedSkin> Cases()
{
    const std::string elements = "the skin goes beyond its limit of 524288 elements";
    return {
        {"XML nested 100,000 deep",
         [](const std::string&) { return Skin(Repeat("<ROW>", 100000) + Repeat("</ROW>", 100000)); },
         NoFiles,
         {"line 1: ROW: elements are nested too deeply (@SKIN@)",
          "more elements are nested too deeply; they are not named one by one"}},
        {"an entity expansion beyond its bound", [](const std::string&) { return BillionLaughs(); }, NoFiles,
         {"entity expansions in the document; this is the limit imposed by the application (@SKIN@)"}},
        {"an include cycle", [](const std::string&) { return Skin(R"(<INCLUDE file="a.xml"/>)"); },
         [] {
             return std::vector<SFile>{{"a.xml", R"(<ROW><INCLUDE file="b.xml"/></ROW>)"},
                                       {"b.xml", "<ROW>\n<INCLUDE file=\"a.xml\"/></ROW>"}};
         },
         {"a.xml: file includes itself (line 2 of b.xml)"}},
        {"an include diamond of 2^27", [](const std::string&) { return Skin(R"(<INCLUDE file="d0.xml"/>)"); },
         [] {
             // Each file includes the next one twice, so 28 small files without a cycle would need
             // 2^27 = 134,217,728 reads of d27.xml alone.
             std::vector<SFile> files;
             for (int i = 0; i < 27; ++i)
                 files.push_back({"d" + std::to_string(i) + ".xml",
                                  "<ROW>" + Repeat("<INCLUDE file=\"d" + std::to_string(i + 1) + ".xml\"/>", 2) + "</ROW>"});
             files.push_back({"d27.xml", "<ROW/>"});
             return files;
         },
         {"the skin goes beyond its limit of 4096 file reads"}},
        {"an entity of 15 MB used 99 times", [](const std::string&) { return LargeEntityUsed99Times(); }, NoFiles,
         {"the skin goes beyond its limit of 16777216 bytes of attribute text",
          "line 5: the document's entities and attribute defaults expand it beyond its limit (@SKIN@)"}},
        {"a nested skin by an absolute path",
         [](const std::string& outside) {
             // The path varies from run to run, so the reason starts only at "/other.xml". The
             // caller puts that file into the outside folder.
             return Skin(R"(<VUIML_WIDGET width="10" height="10" src=")" + outside + R"(/other.xml"/>)");
         },
         NoFiles, {"/other.xml: a nested skin may be loaded only from the skin's own folder or the skin folders"}},
        {"a nested skin that is a FIFO",
         [](const std::string&) { return Skin(R"(<VUIML_WIDGET width="10" height="10" src="pipe.xml"/>)"); },
         [] { return std::vector<SFile>{{"pipe.xml", "", true}}; }, {"pipe.xml: not a regular file"}},
        {"four inline nested skins of 200,000 elements",
         [](const std::string&) {
             // The inner markup is escaped because it travels as an attribute value. Four values
             // of about 2.4 MB as written stay below the attribute text limit, leaving the element
             // limit as the one that is passed.
             return FanOut("innerVUIML=\"&lt;SKIN&gt;" + Repeat("&lt;ROW/&gt;", 200000) + "&lt;/SKIN&gt;\"");
         },
         NoFiles, {elements}},
        {"four nested skin files of 200,000 elements", [](const std::string&) { return FanOut("src=\"sub.xml\""); },
         [] { return std::vector<SFile>{{"sub.xml", "<SKIN>" + Repeat("<ROW/>", 200000) + "</SKIN>"}}; },
         {elements}},
        {"an include of 16 MiB five times",
         [](const std::string&) { return Skin(Repeat(R"(<INCLUDE file="big.xml"/>)", 5)); },
         [] { return std::vector<SFile>{{"big.xml", "<ROW/>" + std::string((16 << 20) - 6, ' ')}}; },
         {"the skin goes beyond its limit of 67108864 bytes read from files"}},
        {"an include larger than 16 MiB", [](const std::string&) { return Skin(R"(<INCLUDE file="big.xml"/>)"); },
         [] { return std::vector<SFile>{{"big.xml", "<ROW/>" + std::string(16 << 20, ' ')}}; },
         {"big.xml: file is larger than 16777216 bytes"}},
    };
}

// The reason as the report gives it for the main skin of that file name.
inline std::string ForSkin(std::string reason, const std::string& skinName)
{
    // Only the first mark is replaced, and a reason without one comes back unchanged.
    const std::string mark = "@SKIN@";
    if (const std::size_t at = reason.find(mark); at != std::string::npos)
        reason.replace(at, mark.size(), skinName);
    return reason;
}

// Writes the case's files into the folder (the main skin is the caller's).
inline bool WriteFiles(const SRefusedSkin& c, const std::filesystem::path& folder)
{
    for (const SFile& file : c.files())
    {
        const std::filesystem::path path = folder / file.name;
        if (file.fifo)
        {
            // mkfifo() fails when the name already exists, so the folder has to be emptied between
            // runs. Nothing is written to the pipe, since opening it for writing would wait for a
            // reader.
            if (::mkfifo(path.c_str(), 0600) != 0)
                return false;
        }
        else
            std::ofstream(path, std::ios::binary) << file.text;
    }
    return true;
}

} // namespace RefusedSkins
