// Every native of the script containers, the string type and the skin's own types called with
// random and extreme arguments, from scripts whose callbacks (constructors, copies, opCmp,
// opEquals, opAssign, sort functions, the change scripts of the skin's objects) change the
// containers and the objects the native is walking: no call ends the process, every run ends, and
// what the scripts held is given back to the budget when their engine goes. In a skin shown in a
// window, the scripts also switch a nested skin to other sources (whose own scripts do the same as
// they load and from their timers) and open message boxes whose buttons run actions, one of them
// the box itself, while the skins' timers and posted reloads come due. Seeded, so a failing run is
// repeated by its seed (printed). TESSELLAR_SCRIPT_NATIVES_FUZZ_SECONDS runs the three tests for
// that long in all, instead of the quick round CTest runs; TESSELLAR_SCRIPT_NATIVES_FUZZ_SEED
// starts from another seed; TESSELLAR_SCRIPT_NATIVES_FUZZ_SHOW prints each script before it runs,
// and TESSELLAR_SCRIPT_NATIVES_FUZZ_REPLAY runs the module and runs of a file instead (the
// settings, then a line "----", then one run a line), to narrow a failure down.

#include "scripting/ScriptingTestSupport.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/ui/GUISkinWidget.h"
#include "gui/CustomWidget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSApplication.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/budgets/ScriptMemory.h"
#include "scripting/containers/ScriptStringType.h"

#include <angelscript.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace ScriptNativesFuzzTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;

// The script's own objects: one class whose every callback may change a container, the
// containers of each kind of element, and functions that act at random when a callback runs.
constexpr const char* kPrelude = R"(
int depth = 0;
uint seed = 1;
int Next() { seed = seed * 1103515245 + 12345; return int((seed >> 8) & 0xffff); }
array<int> ai = {3, 1, 2};
array<double> ad = {0.5, -1, 1e300};
array<string> as = {"b", "a", "c"};
array<E> ae(3);
array<E@> ah = {E(), null, E()};
array<array<int>> aa = {{1}, {2, 3}};
array<dictionaryValue> adv(2);
array<ref> ar(2);
dictionary d = {{"a", 1}, {"b", "x"}};
any an;
ref rf;
dictionaryValue dv;
string s = "abc,def,,ghi";
E@ keep;
void Act(int where) {
  if (((hookMask >> where) & 1) == 0 || depth > maxDepth) return;
  depth++;
  switch ((hookAction + Next()) % 26) {
    case 0: ae.resize(Next() % 4); break;
    case 1: ah.insertLast(E()); break;
    case 2: if (ae.length() > 0) ae.removeAt(0); break;
    case 3: ah.resize(0); break;
    case 4: d.deleteAll(); break;
    case 5: d.set("k" + Next() % 3, @E()); break;
    case 6: an.store(@E()); break;
    case 7: an.store(Next()); break;
    case 8: @rf = E(); break;
    case 9: ae.sortAsc(); break;
    case 10: ai.resize(0); break;
    case 11: dv = Next(); break;
    case 12: adv.resize(Next() % 3); break;
    case 13: @keep = null; break;
    case 14: { E e; int at = ae.find(e); } break;
    case 15: d["k0"] = E(); break;
    case 16: as.removeRange(0, 2); break;
    case 17: aa.resize(0); break;
    case 18: { E e; an.store(e); } break;
    case 19: ar.resize(Next() % 3); break;
    case 20: ah.sortDesc(); break;
    case 21: { E e; E@ h; an.retrieve(e); an.retrieve(@h); } break;
    case 22: d.delete("a"); break;
    case 23: case 24: Hook(where); break;
    default: ah.reverse(); break;
  }
  depth--;
}
class E {
  int v;
  E() { v = Next() % 10; Act(0); }
  E(const E &in o) { v = o.v; Act(1); }
  int opCmp(const E &in o) const { Act(3); return v - o.v; }
  bool opEquals(const E &in o) const { Act(4); return v == o.v; }
  E &opAssign(const E &in o) { v = o.v; Act(5); return this; }
}
bool LessE(const E &in a, const E &in b) { Act(6); return a.v < b.v; }
bool LessH(const E@ &in a, const E@ &in b) { Act(7); return a !is null && b !is null && a.v < b.v; }
bool LessI(const int &in a, const int &in b) { Act(8); return (Next() & 3) == 0 ? a > b : a < b; }
bool LessS(const string &in a, const string &in b) { Act(9); return a < b; }
bool LessD(const double &in a, const double &in b) { Act(10); return a < b; }
)";

// What the callbacks do to the skin's objects, when the scripts run in a skin: set parameters
// (whose change scripts run in turn), texts, curves and surfaces, run an action, change the count
// of a collection. An engine of its own has none of those.
constexpr const char* kEngineHook = "void Hook(int where) {}\n";
constexpr const char* kSkinHook = R"(
Vt::Param@ kept;
void Hook(int where) {
  switch (Next() % 10) {
    case 0: gain = Next() % 11; break;
    case 1: echo += 1; break;
    case 2: title += "x"; break;
    case 3: c1 = twice; break;
    case 4: u1 = u2; break;
    case 5: touch(); break;
    case 6: voices.count = Next() % 6; break;
    case 7: if (voices.count > 1) @kept = voices[1].level; break;
    case 8: if (kept !is null) kept = 0.5; break;
    default: title = title + title; break;
  }
}
void Changed(int where) { Act(12 + where); }
)";

// What the scripts of a skin shown in a window do besides: switch its nested skin to another source
// (another file, a missing one, inline markup whose script does the same), open a message box whose
// button runs an action, or one whose button runs the box again; its timer does so now and then.
constexpr const char* kWindowHook = R"(
void Window(int n) {
  switch (n % 7) {
    case 0: sub.src = "a.xml"; break;
    case 1: sub.src = "b.xml"; break;
    case 2: sub.src = "missing.xml"; break;
    case 3: sub.innerVUIML = "<SKIN><MODEL><SCRIPT src='b.as' requires='sub.src;sub.innerVUIML;gain'/></MODEL></SKIN>"; break;
    case 4: box(); break;
    case 5: loop(); break;
    default: sub.src = ""; break;
  }
}
void Ticked() { if (Next() % 3 == 0) Window(Next()); }
)";

// The skin's objects: parameters whose change scripts call back (not the collection's items: what a
// change script of an item does to its own collection is tested apart), texts, curves, surfaces,
// an action and a collection.
constexpr const char* kSkinObjects = R"~(
<PARAM id="gain" min="0" max="10" exposed="true" on_value_changed_script="Changed(1);"/>
<PARAM id="echo" min="-1000" max="1000" exposed="true" on_value_changed_script="Changed(2);"/>
<STRING id="title" exposed="true"/>
<CURVE id="c1" exposed="true"/>
<CURVE id="c2" exposed="true"/>
<SURFACE id="u1" exposed="true"/>
<SURFACE id="u2" exposed="true"/>
<FORMULA_CURVE id="twice" formula="c1(x) + c1(x)" exposed="true"/>
<ACTION id="touch" type="Script" script="Changed(3);" exposed="true"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" exposed="true"/>
</COLLECTION>
)~";

class CScriptMaker
{
public:
    explicit CScriptMaker(std::uint64_t seed) : m_random(seed) {}

    // The variables the prelude reads, set for this script.
    std::string Settings()
    {
        return "int hookMask = " + std::to_string(Pick(0, 4) == 0 ? 0 : Pick(0, 0x7fff)) +
               ";\nint hookAction = " + std::to_string(Pick(0, 1000)) +
               ";\nint maxDepth = " + std::to_string(Pick(0, 5) == 0 ? 60 : Pick(0, 3)) + ";\n";
    }

    // A run's statements: a few calls, some in loops.
    std::string Run()
    {
        std::string code = "seed = " + std::to_string(Pick(1, 1 << 30)) + "; ";
        const int statements = Pick(1, 12);
        for (int i = 0; i < statements; ++i)
        {
            if (Pick(0, 7) == 0)
                code +=
                    "for (int i = 0; i < " + std::to_string(Pick(1, 50)) + "; i++) { " + Statement() + " } ";
            else
                code += Statement() + " ";
        }
        return code;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <std::size_t N> const char* OneOf(const char* const (&items)[N])
    {
        return items[Pick(0, static_cast<int>(N) - 1)];
    }

    std::string Count()
    {
        static const char* const kCounts[] = {
            "0", "1", "2", "3", "5", "100", "1000", "100000", "4294967295", "2147483648", "uint(Next() % 8)"};
        return OneOf(kCounts);
    }
    std::string Int()
    {
        static const char* const kInts[] = {"0",          "1",           "-1",     "7",
                                            "2147483647", "-2147483648", "Next()", "Next() - 30000"};
        return OneOf(kInts);
    }
    std::string Real()
    {
        static const char* const kReals[] = {
            "0.0",    "-0.0",       "1.5",           "1e300",          "-1e300",
            "1e-320", "sqrt(-1.0)", "1e300 * 1e300", "-1e300 * 1e300", "double(Next())"};
        return OneOf(kReals);
    }
    std::string Text()
    {
        static const char* const kTexts[] = {"\"\"",
                                             "\",\"",
                                             "\"a\"",
                                             "\"abc\"",
                                             "s",
                                             "s + s",
                                             "\"k0\"",
                                             "\"k1\"",
                                             "\"a\\x00b\"",
                                             "\""
                                             "\\xff\\xfe\"",
                                             "formatInt(Next())",
                                             "join(as, \",\")"};
        return OneOf(kTexts);
    }
    std::string Options()
    {
        static const char* const kOptions[] = {"\"\"",  "\"l\"", "\"0\"", "\"+\"", "\" \"",
                                               "\"h\"", "\"H\"", "\"e\"", "\"E\"", "\"l0+ hHeE\""};
        return OneOf(kOptions);
    }
    // What a handle may be set to (some of them refused at run time).
    std::string Handle()
    {
        static const char* const kHandles[] = {"E()", "@E()", "null", "keep", "@keep", "@ah",
                                               "ai",  "d",    "s",    "rf",   "dv"};
        return OneOf(kHandles);
    }
    std::string Key() { return Pick(0, 3) == 0 ? Text() : "\"k" + std::to_string(Pick(0, 3)) + "\""; }
    // A value of any kind, for dictionaries, any, ref and dictionaryValue.
    std::string Value()
    {
        static const char* const kValues[] = {"1",    "2.5",  "true",  "\"text\"", "E()", "@E()",
                                              "null", "keep", "@keep", "ai",       "@ah", "d",
                                              "dv",   "rf",   "an",    "s"};
        return OneOf(kValues);
    }

    std::string ArrayStatement()
    {
        struct SArray
        {
            const char* name;
            const char* type;
            const char* element;
            const char* less;
        };
        static const SArray kArrays[] = {
            {"ai", "int", "Next()", "LessI"},
            {"ad", "double", "sqrt(-1.0)", "LessD"},
            {"as", "string", "s", "LessS"},
            {"ae", "E", "E()", "LessE"},
            {"ah", "E@", "E()", "LessH"},
            {"aa", "array<int>", "ai", nullptr},
            {"adv", "dictionaryValue", "dv", nullptr},
            {"ar", "ref", "rf", nullptr},
        };
        const SArray& a = kArrays[Pick(0, static_cast<int>(std::size(kArrays)) - 1)];
        const std::string x = a.name;
        const std::string type = a.type;
        const std::string element = Pick(0, 3) == 0 && type == "E@" ? "null" : a.element;
        switch (Pick(0, 27))
        {
        case 0:
            return x + ".resize(" + Count() + ");";
        case 1:
            return x + ".reserve(" + Count() + ");";
        case 2:
            return x + ".insertAt(" + Count() + ", " + element + ");";
        case 3:
            return x + ".insertAt(" + Count() + ", " + x + ");";
        case 4:
            return x + ".insertLast(" + element + ");";
        case 5:
            return x + ".removeAt(" + Count() + ");";
        case 6:
            return x + ".removeLast();";
        case 7:
            return x + ".removeRange(" + Count() + ", " + Count() + ");";
        case 8:
            return x + ".sortAsc();";
        case 9:
            return x + ".sortAsc(" + Count() + ", " + Count() + ");";
        case 10:
            return x + ".sortDesc();";
        case 11:
            return x + ".sortDesc(" + Count() + ", " + Count() + ");";
        case 12:
            return x + ".reverse();";
        case 13:
            return "int f = " + x + ".find(" + element + ");";
        case 14:
            return "int f = " + x + ".find(" + Count() + ", " + element + ");";
        case 15:
            return "int f = " + x + ".findByRef(" + element + ");";
        case 16:
            return "int f = " + x + ".findByRef(" + Count() + ", " + element + ");";
        case 17:
            return "array<" + type + "> copy = " + x + "; bool same = copy == " + x + "; " + x + " = copy;";
        case 18:
            return "if (" + x + ".length() > 0) { " + type + " h" + (type == "ref" ? "(" : " = ") + x + "[" +
                   Count() + " % " + x + ".length()]" + (type == "ref" ? ")" : "") + "; }";
        case 19:
            return "bool e = " + x + ".isEmpty(); uint n = " + x + ".length();";
        case 20:
            return a.less != nullptr ? x + ".sort(" + a.less + ", " + Count() + ", " + Count() + ");"
                                     : x + ".sortAsc();";
        case 21:
            return a.less != nullptr ? x + ".sort(" + a.less + ");" : x + ".reverse();";
        case 22:
            return "array<" + type + "> made(" + Count() + ");";
        case 23:
            return "array<" + type + "> filled(" + Count() + ", " + element + ");";
        case 24:
            return "array<" + type + "> listed = {" + element + ", " + element + "};";
        case 25:
            return std::string(type == "ref" || type == "E@" ? "@" : "") + x + "[" + Count() +
                   "] = " + element + ";";
        case 26:
            return "array<" + type + ">@ h = " + x + "; @h = null;";
        default:
            return x + " = " + x + ";";
        }
    }

    std::string ContainerStatement()
    {
        switch (Pick(0, 29))
        {
        case 0:
            return "d.set(" + Key() + ", " + Value() + ");";
        case 1:
            return "d.set(" + Key() + ", int64(" + Int() + "));";
        case 2:
            return "d.set(" + Key() + ", " + Real() + ");";
        case 3:
            return "{ E e; E@ h; int64 i; double r; string t; bool b = d.get(" + Key() + ", e) || d.get(" +
                   Key() + ", @h) || d.get(" + Key() + ", i) || d.get(" + Key() + ", r) || d.get(" + Key() +
                   ", t); }";
        case 4:
            return "bool b = d.exists(" + Key() + ") || d.isEmpty(); uint n = d.getSize();";
        case 5:
            return "d.delete(" + Key() + ");";
        case 6:
            return "d.deleteAll();";
        case 7:
            return "array<string>@ keys = d.getKeys();";
        case 8:
            return "d[" + Key() + "] = " + Value() + ";";
        case 9:
            return "{ int i = int(d[" + Key() + "]); double r = double(d[" + Key() + "]); E@ h = cast<E>(d[" +
                   Key() + "]); string t = string(d[" + Key() + "]); }";
        case 10:
            return "{ dictionary c = d; c = d; d = c; }";
        case 11:
            return "{ dictionary lit = {{\"x\", E()}, {\"y\", 1}, {\"z\", @E()}, {\"w\", null}, {\"v\", s}}; "
                   "d = lit; }";
        case 12:
            return "{ const dictionary@ cd = d; double r = double(cd[" + Key() + "]); }";
        case 13:
            return "dv = " + Value() + ";";
        case 14:
            return "@dv = " + Handle() + ";";
        case 15:
            return "{ int i = int(dv); double r = double(dv); E@ h = cast<E>(dv); dictionaryValue w = dv; w "
                   "= d[" +
                   Key() + "]; }";
        case 16:
            return "an.store(" + Value() + ");";
        case 17:
            return "an.store(int64(" + Int() + ")); an.store(" + Real() + ");";
        case 18:
            return "{ E e; E@ h; int64 i; double r; string t; bool b = an.retrieve(e) || an.retrieve(@h) || "
                   "an.retrieve(i) || an.retrieve(r) || an.retrieve(t); }";
        case 19:
            return "{ any b(" + Value() + "); any c(int64(" + Int() + ")); any e(" + Real() +
                   "); an = b; b = an; }";
        case 20:
            return "@rf = " + Handle() + ";";
        case 21:
            return "{ ref r2(@E()); ref r3(rf); bool same = rf == r2 || rf == keep || rf is null; E@ h = "
                   "cast<E>(rf); }";
        case 22:
            return "{ ref r4(" + Value() + "); @r4 = rf; }";
        case 23:
            return "@keep = E();";
        case 24:
            return "@keep = cast<E>(rf);";
        case 25:
            return "aa.insertLast(ai); aa[0].sortDesc();";
        case 26:
            return "adv.insertLast(dv); adv[0] = " + Value() + ";";
        case 27:
            return "ar.insertLast(rf); @ar[0] = " + Handle() + ";";
        case 28:
            return "{ array<E@> cycle = {E()}; any loop; loop.store(@cycle); }";
        default:
            return "{ dictionary inner; inner[\"self\"] = @inner; d[\"inner\"] = @inner; }";
        }
    }

    std::string StringStatement()
    {
        switch (Pick(0, 25))
        {
        case 0:
            return "array<string>@ parts = " + Text() + ".split(" + Text() + ");";
        case 1:
            return "string j = join(as, " + Text() + ");";
        case 2:
            return "int f = s.findFirst(" + Text() + ", " + Count() + ");";
        case 3:
            return "int f = s.findLast(" + Text() + ", " + Int() + ");";
        case 4:
            return "int f = s.findFirstOf(" + Text() + ", " + Count() + ");";
        case 5:
            return "int f = s.findFirstNotOf(" + Text() + ", " + Count() + ");";
        case 6:
            return "int f = s.findLastOf(" + Text() + ", " + Int() + ");";
        case 7:
            return "int f = s.findLastNotOf(" + Text() + ", " + Int() + ");";
        case 8:
            return "string t = s.substr(" + Count() + ", " + Int() + ");";
        case 9:
            return "s.insert(" + Count() + ", " + Text() + ");";
        case 10:
            return "s.erase(" + Count() + ", " + Int() + ");";
        case 11:
            return "s.resize(uint(Next() % 64));";
        case 12:
            return "s += " + Text() + "; if (s.length() > 4096) s.resize(16);";
        case 13:
            return "string t = formatInt(" + Int() + ", " + Options() + ", uint(Next() % 40));";
        case 14:
            return "string t = formatUInt(uint64(" + Int() + "), " + Options() + ", uint(Next() % 40));";
        case 15:
            return "string t = formatFloat(" + Real() + ", " + Options() + ", uint(Next() % 40), " + Count() +
                   ");";
        case 16:
            return "uint n; int64 i = parseInt(" + Text() + ", " + std::to_string(Pick(0, 20)) + ", n);";
        case 17:
            return "uint n; uint64 i = parseUInt(" + Text() + ", 16, n);";
        case 18:
            return "uint n; double r = parseFloat(" + Text() + ", n);";
        case 19:
            return "if (s.length() > 0) { uint8 c = s[" + Count() + " % s.length()]; s[0] = c; }";
        case 20:
            return "bool b = s == " + Text() + " || s < " + Text() + " || s.isEmpty(); uint n = s.length();";
        case 21:
            return "string t = s + " + Real() + " + " + Int() +
                   " + true + uint64(5); t = 1.5f; t += int64(2);";
        case 22:
            return "as.insertLast(s); as.sortAsc(); int f = as.find(s);";
        case 23:
            return "double r = sqrt(" + Real() + ") + pow(" + Real() + ", " + Real() + ") + abs(" + Real() +
                   ") + floor(" + Real() + ") + rand(" + Real() + ", " + Real() + ");";
        case 24:
            return "print(" + Text() + ");";
        default:
            return "string t = \"\"; t.resize(" + Count() + ");";
        }
    }

    // The engine's own functions, now and then: each text goes to the checking process first.
    std::string EngineStatement()
    {
        switch (Pick(0, 6))
        {
        case 0:
            return "exec(\"ai.sortAsc(); d.deleteAll();\");";
        case 1:
            return "exec(" + Text() + ");";
        case 2:
            return "any@ v = eval(\"ai.length() + 1\"); int64 n; if (v !is null) v.retrieve(n);";
        case 3:
            return "bytecode@ b = compile(\"ah.sortDesc();\"); if (b !is null) { exec(b); exec(b); }";
        case 4:
            return "bytecode@ b = compileEval(\"d.getSize()\"); if (b !is null) { any@ v = eval(b); }";
        case 5:
            return "any@ v = eval(" + Text() + ");";
        default:
            return "exec(\"array<E> t(3); t.sortAsc(); string q = formatFloat(1.5);\");";
        }
    }

    // The skin's objects, through their proxies.
    std::string ModelStatement()
    {
        switch (Pick(0, 15))
        {
        case 0:
            return "gain = " + Real() + ";";
        case 1:
            return "gain += 1; gain++; gain--; gain *= 2; gain /= 3; gain -= 1;";
        case 2:
            return "echo = " + Int() + ";";
        case 3:
            return "double v = gain + echo - gain * echo / 2 + voices[0].level;";
        case 4:
            return "title = " + Text() + ";";
        case 5:
            return "title += title; title += " + Text() + ";";
        case 6:
            return "string u = title + title + \"x\"; Vt::ConstString@ cs = title; u = cs + title;";
        case 7:
            return "c1 = twice; c1 = c2; c2 = c1;";
        case 8:
            return "double y = c1(" + Real() + ") + twice(" + Real() + ") + u1(0.5, " + Real() + ") + u2(1, 1);";
        case 9:
            return "u1 = u2; u2 = u1;";
        case 10:
            return "touch();";
        case 11:
            return "voices.count = " + std::to_string(Pick(0, 9)) + ";";
        case 12:
            return "if (voices.count > 0) voices[" + std::to_string(Pick(0, 9)) + "].level = " + Real() + ";";
        case 13:
            return "Vt::Param@ p = gain; p = 3; Vt::Object@ o = title; Vt::Action@ a = touch; a();";
        case 14:
            return "if (voices.count > 1) @kept = voices[1].level; voices.count = 0; if (kept !is null) kept "
                   "= 1;";
        default:
            return "Hook(" + std::to_string(Pick(0, 12)) + ");";
        }
    }

    // The nested skin and the message boxes of a skin shown in a window.
    std::string WindowStatement()
    {
        switch (Pick(0, 3))
        {
        case 0:
            return "Window(" + std::to_string(Pick(0, 6)) + ");";
        case 1:
            return "Window(Next()); gain = Next() % 11;";
        case 2:
            return "for (int w = 0; w < 3; w++) Window(Next());";
        default:
            return "box(); Window(Next()); loop();";
        }
    }

    // In a block of its own: statements may declare the same names.
    std::string Statement()
    {
        const int kind = Pick(0, m_window ? 58 : m_skin ? 52 : 40);
        if (kind == 0)
            return "{ " + EngineStatement() + " }";
        if (kind > 52)
            return "{ " + WindowStatement() + " }";
        if (kind > 40)
            return "{ " + ModelStatement() + " }";
        return "{ " +
               (kind < 17   ? ArrayStatement()
                : kind < 29 ? ContainerStatement()
                            : StringStatement()) +
               " }";
    }

public:
    void SetSkin(bool skin, bool window)
    {
        m_skin = skin;
        m_window = window;
    }
    int PickSeed() { return Pick(1, 1 << 30); }

private:
    std::mt19937_64 m_random;
    bool m_skin = false;
    bool m_window = false;
};

double FuzzSeconds()
{
    const char* text = std::getenv("TESSELLAR_SCRIPT_NATIVES_FUZZ_SECONDS");
    return text != nullptr ? std::atof(text) : 0.0;
}

std::uint64_t FuzzSeed()
{
    const char* text = std::getenv("TESSELLAR_SCRIPT_NATIVES_FUZZ_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261218;
}

// The scripts of one seed: its module (the prelude with the seed's settings), then a few runs of
// random statements, in an engine of its own or in a skin with every kind of object; then the
// engine goes, and everything its scripts held is given back to the budget.
class CFuzzTarget
{
public:
    virtual ~CFuzzTarget() = default;
    virtual bool Load(const std::string& module, CMemMessageLog& log) = 0;
    virtual CASEngine& Engine() = 0;
    // Between runs: what the run loop does meanwhile.
    virtual void Turn() {}
    // Whether a run the fuzz did not start itself (a nested skin's, a timer's) went beyond the
    // memory budget.
    virtual bool ExceededElsewhere() const { return false; }
};

class CEngineTarget final : public CFuzzTarget
{
public:
    bool Load(const std::string& module, CMemMessageLog& log) override
    {
        if (!m_engine.Create(nullptr) ||
            !m_engine.AddScriptSection("fuzz", (module + kEngineHook).c_str(), &log))
            return false;
        // A module that is not built (its globals' initializers ended on a budget) runs nothing.
        return m_engine.BuildModule(&log);
    }
    CASEngine& Engine() override { return m_engine; }

private:
    CASEngine m_engine;
};

class CSkinTarget final : public CFuzzTarget
{
public:
    explicit CSkinTarget(const std::filesystem::path& folder) : m_file(folder / "fuzz.as")
    {
        m_skin.parser.SetSkinFolders({folder.string()});
    }
    ~CSkinTarget() override { std::filesystem::remove(m_file); }

    bool Load(const std::string& module, CMemMessageLog& log) override
    {
        std::ofstream(m_file, std::ios::binary) << module << kSkinHook;
        const bool loaded =
            m_skin.Load(std::string(kSkinObjects) + "<SCRIPT src=\"" + m_file.string() + "\"/>");
        for (const std::string& text : ScriptingTest::Texts(m_skin.log))
            log.Log(Velto::Core::kSeverityInfo, text.c_str(), 0);
        return loaded && m_skin.Engine() != nullptr;
    }
    CASEngine& Engine() override { return m_skin.Engine()->GetEngine(); }

private:
    std::filesystem::path m_file;
    ScriptingTest::CScriptedSkin m_skin;
};

// A skin shown in a headless window, with the skin target's objects and script, a nested skin of
// one of two files whose scripts switch it (as they load, from a timer) and open message boxes, and
// message boxes of its own; between runs the run loop turns for a few of the timers' periods.
class CWindowTarget final : public CFuzzTarget
{
public:
    CWindowTarget(const std::filesystem::path& folder, int seed) : m_folder(folder)
    {
        Reports().clear();
        // Nested skins get their engines from the program's factory, as in the product.
        m_previousEngines = Velto::AppEngine::CSkinModelFactory::GetApplicationScriptEngineFactory();
        Velto::AppEngine::CSkinModelFactory::SetApplicationScriptEngineFactory(&m_engines);
        m_engines.SetRunLog(&m_problems.log);
        m_skin = std::make_unique<Velto::AppEngine::CGUISkinWidget>();
        m_skin->GetLoader().GetHandler().GetParser().SetSkinFolders({folder.string()});
        for (const char* name : {"a", "b"})
        {
            const std::string box = std::string(name) + "box";
            Write(std::string(name) + ".xml",
                  std::string("<SKIN><MODEL><TIMER id=\"tock\" refresh_time_ms=\"10\"/>") +
                      "<ACTION id=\"" + box + "\" type=\"DisplayMessageBox\" title=\"t\" button0=\"OK\" "
                      "close_button=\"button0\" button0_action_id=\"" + box + "\"/>" +
                      "<SCRIPT src=\"" + name + ".as\" requires=\"sub.src;sub.innerVUIML;gain;" + box + "\"/>" +
                      "<ACTION_TRIGGER event_id=\"tock.elapsed\" script=\"Tick();\"/></MODEL>" +
                      "<BOX color=\"#00FF00\" width=\"10\" height=\"10\"/></SKIN>");
            Write(std::string(name) + ".as",
                  "uint n = " + std::to_string(seed) + (name[0] == 'a' ? "" : " + 7") + ";\n"
                  "uint Next() { n = n * 1103515245 + 12345; return (n >> 8) & 0xffff; }\n"
                  "void Switch(uint w) { switch (w % 6) { case 0: sub.src = \"a.xml\"; break; case 1: sub.src = \"b.xml\"; break;\n"
                  "  case 2: sub.innerVUIML = \"<SKIN><MODEL><SCRIPT src='a.as' requires='sub.src;sub.innerVUIML;gain'/></MODEL></SKIN>\"; break;\n"
                  "  case 3: " + box + "(); break; case 4: gain = Next() % 11; break; default: break; } }\n"
                  "int Start() { if (Next() % 3 == 0) Switch(Next()); return 1; }\nint started = Start();\n"
                  "void Tick() { if (Next() % 4 == 0) Switch(Next()); }\n");
        }
    }
    ~CWindowTarget() override
    {
        m_skin.reset();
        Velto::AppEngine::CSkinModelFactory::SetApplicationScriptEngineFactory(m_previousEngines);
        Velto::AppEngine::SetReportBoxPresenter(m_previous);
        m_pool->drain();
    }

    bool Load(const std::string& module, CMemMessageLog& log) override
    {
        Write("fuzz.as", module + kSkinHook + kWindowHook);
        const std::string path = Write(
            "main.xml", std::string("<SKIN background_color=\"#000000\"><MODEL>") + kSkinObjects +
                            R"(<TIMER id="tick" refresh_time_ms="10"/>
<ACTION id="box" type="DisplayMessageBox" title="t" button0="OK" close_button="button0" button0_action_id="touch"/>
<ACTION id="loop" type="DisplayMessageBox" title="t" button0="OK" close_button="button0" button0_action_id="loop"/>
<EXPOSED_OBJECTS object_ids="sub.src;sub.innerVUIML;box;loop"/>
<SCRIPT src="fuzz.as"/>
<ACTION_TRIGGER event_id="tick.elapsed" script="Ticked();"/>
</MODEL><ROW><BOX color="#FF0000" width="10" height="10"/><VUIML_WIDGET id="sub" src="a.xml"/></ROW></SKIN>)");
        m_window.SetSize(Velto::Core::C2DSize(100, 60 + 22));
        m_window.Create(nullptr);
        m_content.SetSize(Velto::Core::C2DSize(100, 60));
        m_content.Create(m_window);
        m_window.SetVisible(true);
        const bool opened = m_skin->Open(m_content, path.c_str(), true);
        for (const std::string& report : m_reports)
            log.Log(Velto::Core::kSeverityInfo, report.c_str(), 0);
        return opened && Peek() != nullptr;
    }
    bool ExceededElsewhere() const override
    {
        for (const std::string& text : ScriptingTest::Texts(m_problems.log))
            if (text.find(kMemoryBudgetException) != std::string::npos)
                return true;
        for (const std::string& report : m_reports)
            if (report.find(kMemoryBudgetException) != std::string::npos)
                return true;
        return false;
    }
    // A skin that did not load has no engine: the runs go to one of nothing.
    CASEngine& Engine() override { return Peek() != nullptr ? Peek()->GetEngine() : m_none; }
    void Turn() override
    {
        // Real time: the skins' 10 ms timers come due, posted reloads run.
        for (int turn = 0; turn < 3; ++turn)
        {
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
            NSApp->standInRunPending();
        }
    }

private:
    Velto::AppEngineAngelScript::CASAppScriptEngine* Peek()
    {
        return dynamic_cast<Velto::AppEngineAngelScript::CASAppScriptEngine*>(
            m_skin->GetSkinUI().GetSkinModel().PeekScriptEngine());
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
        return (m_folder / name).string();
    }
    static void Record(Velto::AppEngine::EReportBoxStyle, void*, const char* detail, const char*)
    {
        Reports().push_back(detail != nullptr ? detail : "");
    }
    static std::vector<std::string>& Reports()
    {
        static std::vector<std::string> reports;
        return reports;
    }

    std::filesystem::path m_folder;
    // Reports and refused actions are kept, not shown.
    ScriptingTest::CRunLogCapture m_problems;
    std::vector<std::string>& m_reports = Reports();
    Velto::AppEngine::ReportBoxPresenter m_previous = Velto::AppEngine::SetReportBoxPresenter(&Record);
    NSAutoreleasePool* m_pool = new NSAutoreleasePool();
    Velto::AppEngineAngelScript::CASAppScriptEngineFactory m_engines;
    Velto::AppEngine::IAppScriptEngineFactory* m_previousEngines = nullptr;
    Velto::GUI::CFrameWindow m_window;
    Velto::GUI::CCustomWidget m_content{false};
    std::unique_ptr<Velto::AppEngine::CGUISkinWidget> m_skin;
    CASEngine m_none;
};

enum class ETarget
{
    kEngine,
    kSkin,
    kWindow,
};

void Fuzz(ETarget kind, double seconds, int quickSeeds)
{
    const bool inSkin = kind != ETarget::kEngine;
    const std::uint64_t seed = FuzzSeed();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const bool show = std::getenv("TESSELLAR_SCRIPT_NATIVES_FUZZ_SHOW") != nullptr;
    std::string replaySettings;
    std::vector<std::string> replayRuns;
    const char* replay = std::getenv("TESSELLAR_SCRIPT_NATIVES_FUZZ_REPLAY");
    if (replay != nullptr)
    {
        std::ifstream in(replay);
        bool runs = false;
        for (std::string line; std::getline(in, line);)
        {
            if (line == "----")
                runs = true;
            else if (runs)
                replayRuns.push_back(line);
            else
                replaySettings += line + "\n";
        }
    }
    // The skin's script file, in a folder of this test's own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessellar-natives-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int seeds = 0;
    int builtSeeds = 0;
    int runsDone = 0;
    for (std::uint64_t round = 0;; ++round, ++seeds)
    {
        if (replay != nullptr ? seeds >= 1
            : seconds > 0     ? std::chrono::steady_clock::now() >= end
                              : seeds >= quickSeeds)
            break;
        CScriptMaker maker(seed + round);
        maker.SetSkin(inSkin, kind == ETarget::kWindow);
        const std::string module = (replay != nullptr ? replaySettings : maker.Settings()) + kPrelude;
        CMemMessageLog log;
        bool exceeded = false;
        CScriptMemoryBudget* budget = nullptr;
        const auto started = std::chrono::steady_clock::now();
        {
            std::unique_ptr<CFuzzTarget> target;
            if (kind == ETarget::kWindow)
                target = std::make_unique<CWindowTarget>(folder, maker.PickSeed());
            else if (inSkin)
                target = std::make_unique<CSkinTarget>(folder);
            else
                target = std::make_unique<CEngineTarget>();
            if (show)
                std::fprintf(stderr, "seed %llu module:\n%s\n", static_cast<unsigned long long>(seed + round),
                             module.c_str());
            const bool built = target->Load(module, log);
            builtSeeds += built ? 1 : 0;
            if (show)
            {
                std::fprintf(stderr, "  (loaded %d)\n", built);
                for (int i = 0; i < log.GetEntryCount(); ++i)
                    std::fprintf(stderr, "  %s\n", log.GetEntry(i)->GetText());
            }
            CASEngine& engine = target->Engine();
            budget = engine.GetMemoryBudget();
            budget->AddRef();
            budget->SetLimit(std::size_t{16} << 20);
            engine.SetStepBudget(200000);
            const int runs = replay != nullptr ? static_cast<int>(replayRuns.size()) : 8;
            for (int run = 0; built && run < runs; ++run)
            {
                const std::string code =
                    replay != nullptr ? replayRuns[static_cast<std::size_t>(run)] : maker.Run();
                if (show)
                    std::fprintf(stderr, "seed %llu run %d: %s\n",
                                 static_cast<unsigned long long>(seed + round), run, code.c_str());
                engine.ExecuteString(code.c_str(), &log);
                target->Turn();
                ++runsDone;
                for (const std::string& text : ScriptingTest::Texts(log))
                    exceeded = exceeded || text.find(kMemoryBudgetException) != std::string::npos;
                if (show)
                {
                    std::fprintf(stderr, "  (budget %zu)\n", budget->GetUsed());
                    for (int i = 0; i < log.GetEntryCount(); ++i)
                        std::fprintf(stderr, "  %s\n", log.GetEntry(i)->GetText());
                    log.Clear();
                }
                ASSERT_LE(budget->GetUsed(), budget->GetLimit() + (std::size_t{1} << 20))
                    << "seed " << seed + round << "\n"
                    << code;
            }
            exceeded = exceeded || target->ExceededElsewhere();
            // The callbacks rest while the engine goes, with room in the budget: what an engine's end
            // does with the destructors of what a skin left behind is tested apart.
            engine.ExecuteString("hookMask = 0;", &log);
            budget->SetLimit(std::size_t{1} << 40);
            budget->ClearExceeded();
            engine.CollectGarbageFull();
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
                .count();
        EXPECT_LT(took, 60) << "seed " << seed + round;
        // A run that went beyond the budget may leave what the script library itself was refused
        // (its own tables) unaccounted for; any other run gives everything back.
        if (!exceeded)
        {
            EXPECT_EQ(budget->GetUsed(), 0u)
                << "seed " << seed + round << ": what the scripts held was given back";
        }
        budget->Release();
        if (testing::Test::HasFailure())
            break;
    }
    std::filesystem::remove_all(folder);
    testing::Test::RecordProperty("seeds", seeds);
    testing::Test::RecordProperty("built", builtSeeds);
    testing::Test::RecordProperty("runs", runsDone);
    std::fprintf(stderr, "%d seeds from %llu, %d modules built, %d runs\n", seeds,
                 static_cast<unsigned long long>(seed), builtSeeds, runsDone);
    // A module that never builds (no script checker beside the program, say) tests nothing.
    EXPECT_GT(builtSeeds, seeds / 2) << "modules built";
}

// A third of the time asked for each: the containers on their own, in a skin, in a skin shown in
// a window.
TEST(ScriptNativesFuzzTest, RandomCallsWithHostileCallbacksNeitherCrashNorHang)
{
    Fuzz(ETarget::kEngine, FuzzSeconds() / 3, 40);
}

TEST(ScriptNativesFuzzTest, RandomCallsOnTheSkinsObjectsNeitherCrashNorHang)
{
    Fuzz(ETarget::kSkin, FuzzSeconds() / 3, 10);
}

TEST(ScriptNativesFuzzTest, RandomCallsInAShownSkinWithNestedSkinsBoxesAndTimersNeitherCrashNorHang)
{
    Fuzz(ETarget::kWindow, FuzzSeconds() / 3, 6);
}

} // namespace ScriptNativesFuzzTest
