// Script classes that declare a destructor, as the product's factory skin through the program a
// user runs, their scripts run from a 20 ms timer: a destructor would run script code inside the
// library's release of its object (where it can take a new handle to the object being freed), in
// the collector and at the insert's close. However the class comes to the compiler (a section, an
// include, a mixin, a shared class, a namespace, a base class, a text handed to exec() or
// compile()), it is refused with its reason and place, and the host lives on.

#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Named: the unity batch of the host tests holds other files' helpers of the same names.
namespace ScriptDestructorSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::Says;

struct SDestructorSkin
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // main.as first
    std::vector<std::string> said;                          // in the host's output
    bool skinShows;                                         // the module itself is sound
};

// The skin: main.as, and its Main() run from a 20 ms timer.
const char* const kSkin =
    R"(<SKIN width="240" height="80" background_color="#203040"><MODEL><TIMER id="tick" refresh_time_ms="20"/>)"
    R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/></MODEL>)"
    R"(<TEXT value="scripted" width="200" height="20"/></SKIN>)";

// A destructor's body that takes a new handle to the object being destroyed, and the script that
// then uses it once the object is freed.
const std::string kTakesItBack = "if (keep !is null) { @other = keep; @keep = null; }";
const std::string kResurrecting = "E@ keep; E@ other;\nvoid Main() { @keep = E(); @keep = null; other.f(); }\n";

void RunSkin(const SDestructorSkin& c)
{
    SCOPED_TRACE(c.name);
    const CScratch scratch;
    const HostTest::CRun run = HostTest::RunWithSkin(scratch, kSkin, c.files);
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said;
    // A skin whose scripts are refused shows nothing: --gui-png ends as it does for any skin that
    // failed to load.
    EXPECT_EQ(run.status, c.skinShows ? 0 : 1) << said;
    EXPECT_EQ(Says(said, "Fatal error: skin loading failed"), !c.skinShows) << said;
    for (const std::string& part : c.said)
        EXPECT_TRUE(Says(said, part)) << part << "\n" << said;
    EXPECT_FALSE(Says(said, "FatalSignal")) << said;
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << said;
}

TEST(ScriptDestructorSkinHost, AClassWithADestructorIsRefusedHoweverItReachesTheCompiler)
{
    const std::string refused = "declares a destructor, which a script class may not have";
    const SDestructorSkin cases[] = {
        {"the destructor that brings its object back",
         {{"main.as", "class E { ~E() { " + kTakesItBack + " } void f() {} }\n" + kResurrecting}},
         {"Error: Script class E " + refused, "main.as(1:11)"},
         false},
        {"a destructor in a mixin",
         {{"main.as", "mixin class M { ~M() { " + kTakesItBack + " } }\nclass E : M { void f() {} }\n" + kResurrecting}},
         {"Script class M " + refused, "main.as(1:17)"},
         false},
        {"a shared class",
         {{"main.as", "shared class E {\n  int x;\n  ~E() { x = 1; }\n  void f() {}\n}\n" + kResurrecting}},
         {"Script class E " + refused, "main.as(3:3)"},
         false},
        {"a class in a namespace",
         {{"main.as", "namespace ui { class E { ~E() { if (::keep !is null) { @::other = ::keep; @::keep = null; } } "
                      "void f() {} } }\n"
                      "ui::E@ keep; ui::E@ other;\nvoid Main() { @keep = ui::E(); @keep = null; other.f(); }\n"}},
         {"Script class E " + refused, "main.as(1:26)"},
         false},
        {"an include",
         {{"main.as", "#include \"kept.as\"\n" + kResurrecting},
          {"kept.as", "class E {\n  void f() {}\n  ~E() { " + kTakesItBack + " }\n}\n"}},
         {"Script class E " + refused, "kept.as(3:3)"},
         false},
        {"a base class",
         {{"main.as", "class B { ~B() { " + kTakesItBack + " } }\nclass E : B { void f() {} }\n" + kResurrecting}},
         {"Script class B " + refused, "main.as(1:11)"},
         false},
        // The builder leaves out what stands between "#if WORD" and its "#endif" (it defines no word).
        {"code after a part the builder leaves out",
         {{"main.as", "#if NEVER\nvoid Unused() {}\n#endif\nclass E {\n  ~E() { " + kTakesItBack + " }\n  void f() {}\n}\n" +
                          kResurrecting}},
         {"Script class E " + refused, "main.as(5:3)"},
         false},
        {"a destructor in a part the builder leaves out",
         {{"main.as", "#if NEVER\nclass E { ~E() { print('x'); } }\n#endif\nbool done = false;\n"
                      "void Main() { if (done) return; done = true; array<int> shown; shown[1] = 0; }\n"}},
         {"Exception: Index out of bounds in "},
         true},
        // The module is sound: its script hands the classes over at run time, and is told no.
        {"texts handed to exec() and compile()",
         {{"main.as", "bool done = false;\nvoid Main() {\n  if (done) return;\n  done = true;\n"
                      "  bool ran = exec(\"class E { ~E() { print('x'); } }\");\n"
                      "  bytecode@ made = compile(\"class F { int x; ~F() {} }\");\n"
                      "  if (!ran && made is null) { array<int> refusedBoth; refusedBoth[1] = 0; }\n}\n"}},
         {"Script class E " + refused, "Script class F " + refused, "Exception: Index out of bounds in "},
         true},
    };
    for (const SDestructorSkin& c : cases)
        RunSkin(c);
}

} // namespace ScriptDestructorSkinHostTest
