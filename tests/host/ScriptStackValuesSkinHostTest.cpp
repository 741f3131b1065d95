// The natives that make, read or hand back a string or another value type at a place on the
// script's stack, as the product's factory skin through the program a user runs, from a 20 ms
// timer. AngelScript keeps value types there aligned to 4 bytes only: each case runs with 0 to 3
// words of locals before its own, so that its values sit at places of either alignment. The
// sanitized host ends at once on a misaligned access; here every case finishes, shows that what it
// made came out right by an exception of its own, and the host ends normally.

#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Named: the unity batch of the host tests holds other files' helpers of the same names.
namespace ScriptStackValuesSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::Says;

struct SStackCase
{
    const char* name;
    const char* body; // statements that end with `whole` set when what they made is right
};

// The skin's objects the cases use: two model strings.
const char* const kSkin =
    R"(<SKIN width="240" height="80" background_color="#203040"><MODEL><TIMER id="tick" refresh_time_ms="20"/>)"
    R"(<STRING id="t1" default="ab" exposed="true"/><STRING id="t2" default="cd" exposed="true"/>)"
    R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/></MODEL>)"
    R"(<TEXT value="stack" width="200" height="20"/></SKIN>)";

const SStackCase kCases[] = {
    {"the issue's conversion and sum", "{ int i = 5; } { string s = t1; gs = s + t1; } whole = gs == \"abab\";"},
    {"a model string converted", "string s = t1; whole = s == \"ab\";"},
    {"two model strings added", "string s = t1 + t2; whole = s == \"abcd\";"},
    {"a model string and a string added", "string x = \"e\"; string s = t1 + x; whole = s == \"abe\";"},
    {"a string assigned and added to a model string",
     "string x = \"z\"; t2 = x; t2 += x; string s = t2; t2 = \"cd\"; whole = s == \"zz\";"},
    {"a ref and a dictionary value", "ref r; @r = keep; dictionaryValue v = 5; int64 n = int64(v); v = \"w\";"
                                     "string w = string(v); ref q; @q = r; whole = r is keep && q is keep && n == 5 && w == \"w\";"},
    {"a dictionary's key", "string k = \"key\"; d.set(k, 7); int64 n = 0; d.get(k, n); whole = n == 7 && d.exists(k);"},
};

// Each case at 0 to 3 words of locals before its own; a timer tick checks one case and ends with
// an exception of its own when all its runs came out whole. `lines` gets the line of each one.
std::string Module(std::vector<int>& lines)
{
    std::string module = "string gs;\nclass K {}\nK keep;\ndictionary d;\nint next = 0;\n";
    std::string main = "void Main() {\n  const int c = next++;\n";
    for (std::size_t c = 0; c < std::size(kCases); ++c)
    {
        std::string check = "void Check" + std::to_string(c) + "() {\n  if (";
        for (int words = 0; words < 4; ++words)
        {
            const std::string function = "Case" + std::to_string(c) + "_" + std::to_string(words);
            module += "bool " + function + "() {\n";
            for (int w = 0; w < words; ++w)
                module += "  int pad" + std::to_string(w) + " = " + std::to_string(w) + ";\n";
            module += "  bool whole = false;\n  " + std::string(kCases[c].body) + "\n  return whole;\n}\n";
            check += (words > 0 ? " && " : "") + function + "()";
        }
        module += check + ") {\n";
        lines.push_back(static_cast<int>(std::count(module.begin(), module.end(), '\n')) + 1);
        module += "    array<int> none; none[1] = 0;\n  }\n}\n";
        main += "  if (c == " + std::to_string(c) + ") Check" + std::to_string(c) + "();\n";
    }
    return module + main + "}\n";
}

TEST(ScriptStackValuesSkinHost, ValuesOnTheScriptsStackAreMadeAndReadWhereverTheyLie)
{
    const CScratch scratch;
    std::vector<int> lines;
    const HostTest::CRun run = HostTest::RunWithSkin(scratch, kSkin, {{"main.as", Module(lines)}});
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_FALSE(Says(said, "runtime error")) << said;
    for (std::size_t c = 0; c < std::size(kCases); ++c)
        EXPECT_TRUE(Says(said, "/main.as(" + std::to_string(lines[c]) + ":")) << kCases[c].name << "\n" << said;
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << said;
}

} // namespace ScriptStackValuesSkinHostTest
