#pragma once

// Small skin documents whose directives, each within its own bound, multiply: what the document
// budget of the skin reader is there to refuse. Shared by its tests and its benchmarks.

#include <string>
#include <utility>
#include <vector>

namespace SkinDocuments
{

// `levels` REPEATs of `count` nested in one another around an ITEM.
inline std::string NestedRepeats(int levels, int count)
{
    std::string text = "<SKIN>";
    for (int i = 0; i < levels; ++i)
        text += "<REPEAT count=\"" + std::to_string(count) + "\" index_name=\"i" + std::to_string(i) + "\">";
    text += "<ITEM/>";
    for (int i = 0; i < levels; ++i)
        text += "</REPEAT>";
    return text + "</SKIN>";
}

// T0 holds two ITEMs, every further template two uses of the one before it; the last is used once,
// then comes an ITEM with the text "after".
inline std::string DoublingTemplates(int depth)
{
    std::string text = "<SKIN><TEMPLATE id=\"T0\"><ITEM/><ITEM/></TEMPLATE>";
    for (int i = 1; i < depth; ++i)
    {
        const std::string before = "T" + std::to_string(i - 1);
        text += "<TEMPLATE id=\"T" + std::to_string(i) + "\"><" + before + "/><" + before + "/></TEMPLATE>";
    }
    return text + "<T" + std::to_string(depth - 1) + "/><ITEM text=\"after\"/></SKIN>";
}

// Each variable is its predecessor twice; an ITEM has the last one as its text.
inline std::string DoublingVariables(int depth)
{
    std::string text = "<SKIN><VARIABLE id=\"v0\" value=\"0123456789abcdef\"/>";
    for (int i = 1; i < depth; ++i)
    {
        const std::string before = "$v" + std::to_string(i - 1) + "$";
        text += "<VARIABLE id=\"v" + std::to_string(i) + "\" value=\"" + before + before + "\"/>";
    }
    return text + "<ITEM text=\"$v" + std::to_string(depth - 1) + "$\"/></SKIN>";
}

// The defaults of definition d: w (which every definition gives) and a<d>_0 .. a<d>_<defaults-1>,
// all of the value d.
inline std::string DefinitionDefaults(int d, int defaults, bool withShared = true)
{
    const std::string n = std::to_string(d);
    std::string text = withShared ? " w=\"" + n + "\"" : "";
    for (int a = 0; a < defaults; ++a)
        text += " a" + n + "_" + std::to_string(a) + "=\"" + n + "\"";
    return text;
}

// A DEFINE of D0 (based on ITEM) to D<chain-1>, each based on the one before it.
inline std::string DefinitionChain(int chain, int defaults)
{
    std::string text = "<DEFINE>";
    for (int d = 0; d < chain; ++d)
        text += "<D" + std::to_string(d) + " base_type=\"" + (d == 0 ? std::string("ITEM") : "D" + std::to_string(d - 1)) +
                "\"" + DefinitionDefaults(d, defaults) + "/>";
    return text + "</DEFINE>";
}

// f0.xml holds an ITEM, every further file includes the one before it twice; main.xml includes
// the last one, then has an ITEM with the text "after". Names and texts.
inline std::vector<std::pair<std::string, std::string>> IncludeChain(int depth)
{
    std::vector<std::pair<std::string, std::string>> files{{"f0.xml", "<ITEM/>"}};
    for (int i = 1; i < depth; ++i)
    {
        const std::string before = "f" + std::to_string(i - 1) + ".xml";
        files.emplace_back("f" + std::to_string(i) + ".xml",
                           "<ROW><INCLUDE file=\"" + before + "\"/><INCLUDE file=\"" + before + "\"/></ROW>");
    }
    files.emplace_back("main.xml", "<SKIN><INCLUDE file=\"f" + std::to_string(depth - 1) +
                                       ".xml\"/><ITEM text=\"after\"/></SKIN>");
    return files;
}

} // namespace SkinDocuments
