// Hostile skins as the product's factory skin, through the program a user runs, each script run
// from a 20 ms timer: comparisons and copies that change the array or dictionary a
// native is walking, and texts whose splits and searches took the host minutes. Each ends with the
// script's message in the report, no signal, the window drawn and the render written, the host
// ended in seconds. A script that the natives now let finish reports what it found by an exception
// of its own, raised only when the container came out whole (the report shows exceptions, not
// what a script prints).

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Other host tests of hostile skins share this program's batches of files: these names are kept apart.
namespace script_natives_skin_host
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;

struct SNativesSkin
{
    const char* name;
    std::string module;            // the skin's script file: Case1() ... CaseN()
    int cases;                     // how many CaseN the timer runs, one per tick
    std::vector<std::string> said; // in the host's output
    int proofs;                    // how many of the cases report a whole container by Proof()
};

// The skin: the script file, a 20 ms timer, and one trigger per case, each run once.
std::string Skin(int cases)
{
    std::string skin = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>)"
                       R"(<SCRIPT src="natives.as"/><TIMER id="tick" refresh_time_ms="20"/>)";
    for (int n = 1; n <= cases; ++n)
    {
        const std::string flag = "once" + std::to_string(n);
        skin += "<ACTION_TRIGGER event_id=\"tick.elapsed\" script='if (" + flag + ") { " + flag +
                " = false; Case" + std::to_string(n) + "(); }'/>";
    }
    return skin + R"(</MODEL><TEXT value="natives" width="200" height="20"/></SKIN>)";
}

// The cases' flags, and the exception a case raises when what it checked came out whole: one line
// for each case, as the report says a message once for each place.
std::string Prelude(int cases)
{
    std::string prelude = "void Proof(int n, bool whole) {\n  if (!whole) return;\n  array<int> proof;\n";
    for (int n = 1; n <= cases; ++n)
        prelude += "  if (n == " + std::to_string(n) + ") proof[1] = 0;\n";
    prelude += "}\n";
    for (int n = 1; n <= cases; ++n)
        prelude += "bool once" + std::to_string(n) + " = true;\n";
    return prelude;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void RunSkin(const SNativesSkin& c)
{
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), Skin(c.cases),
                                 {{"natives.as", Prelude(c.cases) + c.module}});
    std::string error;
    ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error))
        << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    const auto started = std::chrono::steady_clock::now();
    const HostTest::CRun run = RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                        "input.wav", "output.wav", "preset.xml"},
                                       scratch.Path());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << c.name << "\n" << said;
    EXPECT_GE(run.status, 0) << c.name << "\n" << said;
    EXPECT_LE(run.status, 1) << c.name << "\n" << said;
    for (const std::string& part : c.said)
        EXPECT_TRUE(Says(said, part)) << c.name << ": " << part << "\n" << said;
    EXPECT_EQ(Count(said, "Exception: Index out of bounds in "), static_cast<std::size_t>(c.proofs))
        << c.name << "\n"
        << said;
    EXPECT_FALSE(Says(said, "FatalSignal")) << c.name << "\n" << said;
    EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
    // Generous: the quadratic texts took minutes, a crash ends it at once.
    EXPECT_LT(seconds, 60) << c.name;
}

// A sort whose comparison changes the array, and its variants: the change is refused with its
// message, where it was tried.
TEST(ScriptNativesSkinHost, ASortWhoseComparisonChangesTheArrayIsStoppedWithAMessage)
{
    RunSkin(
        {"comparisons that change the array",
         R"(class E { int v; int opCmp(const E &in o) const { if (g.length() > 0) g.resize(0); return v - o.v; } }
array<E> g;
void Case1() { g.resize(3); g[0].v = 3; g[1].v = 2; g[2].v = 1; g.sortAsc(); }
array<int> h = {3, 1, 2};
bool Less(const int &in a, const int &in b) { h.resize(0); return a < b; }
void Case2() { h.sort(Less); }
class R { int v; int opCmp(const R &in o) const { if (r.length() > 0) r.removeAt(0); return v - o.v; } }
array<R> r(5);
void Case3() { r.sortDesc(); }
class H { int v; int opCmp(const H &in o) const { k.resize(0); return v - o.v; } }
array<H@> k = {H(), H(), H()};
void Case4() { k.sortAsc(); }
class G { int v; int opCmp(const G &in o) const { m.insertLast(G()); return v - o.v; } }
array<G> m(4);
void Case5() { m.sortAsc(); }
)",
         5,
         {"Exception: Cannot change the array while it is in use in "},
         0});
}

// Callbacks that are not comparisons: a value's copy deleting every key while the dictionary
// assigns it, an element's opAssign emptying the array it is assigned into, an opEquals clearing
// the array of handles it is searched in. (A destructor, which once could too, is refused.)
TEST(ScriptNativesSkinHost, CopiesAndOpEqualsThatChangeTheirContainerAreSafe)
{
    RunSkin({"copies and opEquals that change their container",
             R"(class V { V() {} V(const V &in o) { d.deleteAll(); } V &opAssign(const V &in o) { d.deleteAll(); return this; } }
dictionary d;
void Case1() { d["k"] = 1; V v; d["k"] = v; Proof(1, d.getSize() == 0); }
class D { D &opAssign(const D &in o) { a.resize(0); return this; } }
array<D> a(10);
void Case2() { array<D> other(10); a = other; }
class Q { bool opEquals(const Q &in o) const { q.resize(0); return false; } }
array<Q@> q;
void Case3() { for (int i = 0; i < 10; i++) q.insertLast(Q()); Q probe; int at = q.find(probe); }
)",
             3,
             {"Exception: Cannot change the array while it is in use in "},
             1});
}

// Texts whose splits and searches were quadratic: two million characters in 131,072 parts, a
// needle of a megabyte in a text of two, the searches of any byte of a set of a megabyte.
TEST(ScriptNativesSkinHost, SplitsAndSearchesOfLongTextsEndInTime)
{
    RunSkin({"long splits and searches",
             R"(void Case1() { string unit = "a,"; for (int i = 0; i < 17; i++) unit += unit;
  array<string>@ parts = unit.split(","); Proof(1, parts.length() == 131073 && parts[131072] == ""); }
void Case2() { string text = "a"; for (int i = 0; i < 21; i++) text += text; string needle = text.substr(0, 1 << 20) + "b";
  Proof(2, text.findFirst(needle) == -1 && text.findLast(needle) == -1 && text.findFirst(needle.substr(0, 1 << 20), 5) == 5); }
void Case3() { string text = "a"; for (int i = 0; i < 20; i++) text += text; string set = "b"; for (int i = 0; i < 20; i++) set += set;
  Proof(3, text.findFirstOf(set) == -1 && text.findFirstNotOf(text) == -1 && text.findLastOf(set) == -1); }
)",
             3,
             {},
             3});
}

} // namespace script_natives_skin_host
} // namespace
