// Generated script programs that compile and run, as a skin's module run from a timer: classes
// with handles to each other (in namespaces, shared, mixed in, derived from each other), globals of
// them, and runs that make objects and cycles, assign handles everywhere a handle lies (globals,
// members, array elements, dictionary values, an any, a ref), work the containers' natives (with
// comparisons that change the array being sorted), hand texts to exec(), eval() and compile(), and
// call back through function handles and delegates. Some programs carry a destructor in one of its
// forms (a class's, a mixin's, a shared class's, a class in a namespace, a base class's, a private
// one, one in an included file, one in a text handed to exec() or compile()). Every text goes
// through the engine as the product's does, checked by the checking process first: a program with a
// destructor is refused with its reason, every other one builds and runs, nothing ends the
// process, and once the engine is gone everything the scripts held (bytes and units) is given back.
//
// CTest runs a fixed set of seeds. TESSELLAR_SCRIPT_PROGRAM_FUZZ_SECONDS=n runs new seeds for n
// seconds; TESSELLAR_SCRIPT_PROGRAM_FUZZ_SEED=n runs that one seed (its program is printed with
// TESSELLAR_SCRIPT_PROGRAM_FUZZ_SHOW). Before each program its seed is written to the file
// "last-seed" of the test's folder, which a crash leaves behind with the seed that made it.

#include "ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptChecker.h"
#include "scripting/budgets/ScriptMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ScriptProgramFuzzTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::AnyStartsWith;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// Where a program carries a destructor, if it does.
enum class EDestructor
{
    kNone,
    kClass,
    kMixin,
    kShared,
    kNamespace,
    kBase,
    kPrivate,
    kInclude,
    kExec,
    kCompile,
};

struct SProgram
{
    std::string module;
    std::string include; // the file the module includes
    EDestructor destructor = EDestructor::kNone;
};

class CProgramMaker
{
public:
    explicit CProgramMaker(std::uint32_t seed) : m_random(seed) {}

    SProgram Make()
    {
        SProgram program;
        program.destructor = Pick(5) == 0 ? static_cast<EDestructor>(1 + Pick(9)) : EDestructor::kNone;
        m_destructor = program.destructor;
        MakeClasses();
        std::string text = "int ticks = 0;\nbool armed = false;\nfuncdef void CB();\narray<CB@> callbacks;\n"
                           "dictionary values;\nany held;\nref named;\n";
        for (int m = 0; m < m_mixins; ++m)
            text += "mixin class M" + std::to_string(m) + " { int mixed" + std::to_string(m) + "; void Mix" +
                    std::to_string(m) + "() { mixed" + std::to_string(m) + "++; }" +
                    (m == 0 && m_destructor == EDestructor::kMixin ? " ~M0() { mixed0 = 0; }" : "") + " }\n";
        for (std::size_t c = 0; c < m_classes.size(); ++c)
            text += ClassText(static_cast<int>(c));
        for (std::size_t c = 0; c < m_classes.size(); ++c)
        {
            if (m_classes[c].shared)
                continue;
            const std::string name = Qualified(static_cast<int>(c));
            const std::string n = std::to_string(c);
            text += name + "@ one" + n + ";\narray<" + name + "@> many" + n + ";\narray<" + name + "> owned" + n +
                    ";\n";
        }
        for (int f = 0; f < 3; ++f)
            text += "void Call" + std::to_string(f) + "() { " + Statement(2) + " }\n";
        text += "void Main() {\n  ticks++;\n";
        // Objects to hang handles on, most of the time.
        for (std::size_t c = 0; c < m_classes.size(); ++c)
            if (!m_classes[c].shared && Pick(4) != 0)
                text += "  if (one" + std::to_string(c) + " is null) @one" + std::to_string(c) + " = " +
                        Qualified(static_cast<int>(c)) + "();\n";
        // First: what follows may end the run with an exception.
        if (m_destructor == EDestructor::kExec)
            text += "  exec(\"class D { int x; ~D() { x = 1; } }\");\n";
        if (m_destructor == EDestructor::kCompile)
            text += "  bytecode@ made = compile(\"class D { ~D() {} } \");\n";
        const int statements = 4 + Pick(14);
        for (int s = 0; s < statements; ++s)
            text += "  " + Statement(0) + "\n";
        text += "}\n";
        if (m_destructor == EDestructor::kInclude)
        {
            program.include = "class Included { int x; ~Included() { x = 0; } }\n";
            text = "#include \"included.as\"\n" + text;
        }
        program.module = text;
        return program;
    }

private:
    struct SMember
    {
        enum class EKind
        {
            kHandle,
            kHandles,
            kInt,
            kText,
        };
        EKind kind;
        int target; // the class a handle or handles name
        std::string name;
    };
    struct SClass
    {
        std::string space;
        bool shared = false;
        int base = -1;
        int mixin = -1;
        bool compares = false;
        std::vector<SMember> members;
    };

    int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }
    template <std::size_t N> const char* OneOf(const char* const (&choices)[N])
    {
        return choices[Pick(static_cast<int>(N))];
    }

    std::string Qualified(int c) const
    {
        const SClass& k = m_classes[static_cast<std::size_t>(c)];
        return (k.space.empty() ? "" : k.space + "::") + "C" + std::to_string(c);
    }

    // Whether a handle of class `from` converts to one of class `to`: the same or derived from it.
    bool Converts(int from, int to) const
    {
        for (int c = from; c >= 0; c = m_classes[static_cast<std::size_t>(c)].base)
            if (c == to)
                return true;
        return false;
    }

    void MakeClasses()
    {
        const int count = 2 + Pick(5);
        m_mixins = Pick(3);
        if (m_destructor == EDestructor::kMixin)
            m_mixins = std::max(m_mixins, 1);
        for (int c = 0; c < count; ++c)
        {
            SClass k;
            k.shared = c > 0 && Pick(5) == 0;
            static const char* const kSpaces[] = {"", "", "", "ui", "ui::inner"};
            k.space = k.shared ? "" : OneOf(kSpaces);
            // A base of the same kind: shared code names shared classes only.
            if (c > 0 && Pick(3) == 0)
            {
                const int base = Pick(c);
                if (m_classes[static_cast<std::size_t>(base)].shared == k.shared)
                    k.base = base;
            }
            if (!k.shared && m_mixins > 0 && Pick(2) == 0)
                k.mixin = Pick(m_mixins);
            k.compares = Pick(2) == 0;
            m_classes.push_back(k);
        }
        if (m_destructor == EDestructor::kShared)
        {
            SClass k;
            k.shared = true;
            m_classes.push_back(k);
        }
        if (m_destructor == EDestructor::kBase)
        {
            SClass derived;
            derived.base = 0;
            m_classes.push_back(derived);
        }
        if (m_destructor == EDestructor::kMixin)
            m_classes[0].mixin = 0;
        // Members once every class is known: handles may name any class, shared code shared ones.
        for (std::size_t c = 0; c < m_classes.size(); ++c)
        {
            SClass& k = m_classes[c];
            const int members = 1 + Pick(4);
            for (int m = 0; m < members; ++m)
            {
                SMember member;
                member.kind = static_cast<SMember::EKind>(Pick(4));
                member.target = Pick(static_cast<int>(m_classes.size()));
                if (k.shared && !m_classes[static_cast<std::size_t>(member.target)].shared)
                    member.kind = SMember::EKind::kInt;
                member.name = "m" + std::to_string(c) + "_" + std::to_string(m);
                k.members.push_back(member);
            }
        }
    }

    std::string ClassText(int c)
    {
        const SClass& k = m_classes[static_cast<std::size_t>(c)];
        const std::string n = std::to_string(c);
        std::string text = k.space.empty() ? "" : "namespace " + k.space + " { ";
        text += std::string(k.shared ? "shared " : "") + "class C" + n;
        std::vector<std::string> bases;
        if (k.base >= 0)
            bases.push_back(Qualified(k.base));
        if (k.mixin >= 0)
            bases.push_back("M" + std::to_string(k.mixin));
        for (std::size_t b = 0; b < bases.size(); ++b)
            text += (b == 0 ? " : " : ", ") + bases[b];
        text += " {\n";
        if (k.base < 0)
            text += "  int count;\n";
        std::string touch = "count++;";
        for (const SMember& m : k.members)
        {
            const std::string target = Qualified(m.target);
            switch (m.kind)
            {
            case SMember::EKind::kHandle:
                text += "  " + target + "@ " + m.name + ";\n";
                touch += " if (" + m.name + " !is null) " + m.name + ".count++;";
                break;
            case SMember::EKind::kHandles:
                text += "  array<" + target + "@> " + m.name + ";\n";
                touch += " if (" + m.name + ".length() > 0 && " + m.name + "[0] !is null) " + m.name + "[0].count++;";
                break;
            case SMember::EKind::kInt:
                text += "  int " + m.name + " = " + std::to_string(Pick(100)) + ";\n";
                break;
            default:
                text += "  string " + m.name + " = \"t" + n + "\";\n";
                break;
            }
        }
        text += "  void Touch" + n + "() { " + touch + " }\n";
        if (k.compares)
        {
            // A comparison that may change the array being sorted or searched, once armed.
            const int changed = k.shared || Pick(2) != 0 ? -1 : Global();
            const std::string change = changed >= 0 ? "if (armed) many" + std::to_string(changed) + ".resize(0); " : "";
            const std::string self = "C" + n;
            text += "  int opCmp(const " + self + " &in o) const { " + change + "return count - o.count; }\n";
            text += "  bool opEquals(const " + self + " &in o) const { return count == o.count; }\n";
        }
        const bool last = c == static_cast<int>(m_classes.size()) - 1;
        if ((m_destructor == EDestructor::kClass && c == 0) || (m_destructor == EDestructor::kShared && last) ||
            (m_destructor == EDestructor::kBase && c == 0))
            text += "  ~C" + n + "() { count = 0; }\n";
        if (m_destructor == EDestructor::kPrivate && c == 0)
            text += "  private ~C" + n + "() {}\n";
        text += "}\n";
        if (!k.space.empty())
            text += "}\n";
        if (m_destructor == EDestructor::kNamespace && c == 0)
            text += "namespace other { class Kept { int x; ~Kept() { x = 0; } } }\n";
        return text;
    }

    // A non-shared class, or -1.
    int Global()
    {
        std::vector<int> globals;
        for (std::size_t c = 0; c < m_classes.size(); ++c)
            if (!m_classes[c].shared)
                globals.push_back(static_cast<int>(c));
        return globals.empty() ? -1 : globals[static_cast<std::size_t>(Pick(static_cast<int>(globals.size())))];
    }

    // An expression that gives a handle of class `c` (of it or of a class derived from it).
    std::string HandleOf(int c)
    {
        std::vector<std::string> choices = {Qualified(c) + "()", "null"};
        for (std::size_t g = 0; g < m_classes.size(); ++g)
            if (!m_classes[g].shared && Converts(static_cast<int>(g), c))
            {
                choices.push_back("one" + std::to_string(g));
                choices.push_back("(many" + std::to_string(g) + ".length() > 0 ? many" + std::to_string(g) +
                                  "[0] : null)");
            }
        return choices[static_cast<std::size_t>(Pick(static_cast<int>(choices.size())))];
    }

    std::string Escaped(const std::string& text)
    {
        std::string out;
        for (const char ch : text)
        {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        return out;
    }

    std::string Statement(int depth)
    {
        const int c = Global();
        if (c < 0)
            return "ticks++;";
        const std::string n = std::to_string(c);
        const std::string one = "one" + n;
        const std::string many = "many" + n;
        const std::string owned = "owned" + n;
        const SClass& k = m_classes[static_cast<std::size_t>(c)];
        const std::string type = Qualified(c);
        switch (Pick(depth < 2 ? 30 : 26))
        {
        case 0:
            return "@" + one + " = " + HandleOf(c) + ";";
        case 1:
        {
            // A member handle of the object, or one of a member array.
            for (const SMember& m : k.members)
            {
                if (m.kind == SMember::EKind::kHandle && Pick(2) == 0)
                    return "if (" + one + " !is null) @" + one + "." + m.name + " = " + HandleOf(m.target) + ";";
                if (m.kind == SMember::EKind::kHandles && Pick(2) == 0)
                    return "if (" + one + " !is null) " + one + "." + m.name + ".insertLast(" + HandleOf(m.target) +
                           ");";
            }
            return "if (" + one + " !is null) " + one + ".Touch" + n + "();";
        }
        case 2:
            return many + ".insertLast(" + HandleOf(c) + ");";
        case 3:
            return "if (" + many + ".length() > 0) " + many + ".removeLast();";
        case 4:
            return many + ".resize(" + std::to_string(Pick(40)) + ");";
        case 5:
            return many + ".reverse();";
        case 6:
        {
            const std::string at = std::to_string(Pick(4));
            return "if (" + many + ".length() > " + at + ") @" + many + "[" + at + "] = " + HandleOf(c) + ";";
        }
        case 7:
            return k.compares ? many + ".sortAsc();" : many + ".removeRange(0, " + std::to_string(Pick(5)) + ");";
        case 8:
            return k.compares ? "{ " + type + " probe; int at = " + many + ".find(probe); }"
                              : "{ int at = " + many + ".findByRef(" + one + "); }";
        case 9:
            return owned + ".resize(" + std::to_string(Pick(30)) + ");";
        case 10:
            return "if (" + owned + ".length() > 0) { " + owned + "[0].count++; " + owned + ".insertLast(" + owned +
                   "[0]); }";
        case 11:
            return k.compares ? owned + ".sortDesc();" : "{ array<" + type + "> copy = " + owned + "; }";
        case 12:
            return "values.set(\"k\" + (ticks % 4), @" + HandleOf(c) + ");";
        case 13:
            return "{ " + type + "@ got; if (values.get(\"k\" + (ticks % 4), @got) && got !is null) got.count++; }";
        case 14:
            return OneOf({"values.delete(\"k1\");", "values.deleteAll();", "values[\"n\"] = ticks;",
                          "{ dictionary copy = values; }", "{ array<string>@ keys = values.getKeys(); }"});
        case 15:
            return "held.store(@" + HandleOf(c) + ");";
        case 16:
            return "{ " + type + "@ got; held.retrieve(@got); if (got !is null) got.Touch" + n + "(); }";
        case 17:
            return "@named = " + HandleOf(c) + ";";
        case 18:
            return "{ " + type + "@ got = cast<" + type + ">(named); if (got !is null) got.count++; }";
        case 19:
        {
            // A cycle through the object's own handle, when it has one of its own class.
            for (const SMember& m : k.members)
                if (m.kind == SMember::EKind::kHandle && Converts(c, m.target))
                    return "{ " + type + " a; @a." + m.name + " = a; }";
            return "{ " + type + " a; " + type + "@ b = a; @" + one + " = b; }";
        }
        case 20:
            return "armed = !armed;";
        case 21:
            return "callbacks.insertLast(Call" + std::to_string(Pick(3)) + ");";
        case 22:
            return "if (" + one + " !is null) callbacks.insertLast(CB(" + one + ".Touch" + n + "));";
        case 23:
            return "if (callbacks.length() > 8) callbacks.resize(0);";
        case 24:
            return "{ any@ v = eval(\"ticks + " + std::to_string(Pick(9)) + "\"); }";
        case 25:
            return "values.set(\"any\", held);";
        // Deeper statements, not inside the texts and callbacks they make.
        case 26:
            return "for (int i = 0; i < " + std::to_string(1 + Pick(60)) + "; i++) { " + Statement(depth + 1) +
                   " " + Statement(depth + 1) + " }";
        case 27:
            return "exec(\"" + Escaped(Statement(2)) + "\");";
        case 28:
            return "{ bytecode@ b = compile(\"" + Escaped(Statement(2)) + "\"); if (b !is null) exec(b); }";
        default:
            return "for (uint i = 0; i < callbacks.length(); i++) if (callbacks[i] !is null) callbacks[i]();";
        }
    }

    std::mt19937 m_random;
    EDestructor m_destructor = EDestructor::kNone;
    std::vector<SClass> m_classes;
    int m_mixins = 0;
};

class CFuzzRun : public ScriptingTest::CFuzzFolder
{
public:
    CFuzzRun() : CFuzzFolder("program-fuzz") {}

    // One seed's program, built and run from a "timer" of four ticks, then the engine's end.
    void Seed(std::uint32_t seed)
    {
        NoteSeed(seed);
        const SProgram program = CProgramMaker(seed).Make();
        if (std::getenv("TESSELLAR_SCRIPT_PROGRAM_FUZZ_SHOW") != nullptr)
        {
            std::printf("seed %u:\n%s\n----\n", seed, program.module.c_str());
            std::fflush(stdout);
        }
        std::ofstream(GetFolder() / "main.as", std::ios::binary) << program.module;
        std::ofstream(GetFolder() / "included.as", std::ios::binary) << program.include;
        CMemMessageLog log;
        CScriptMemoryBudget* budget = CScriptMemoryBudget::Create();
        {
            CASEngine engine;
            ASSERT_TRUE(engine.Create(nullptr));
            engine.SetMemoryBudget(budget);
            engine.SetStepBudget(2'000'000);
            // The checking process may take its time on a loaded machine (its time is the budget's).
            engine.SetTimeBudget(60'000);
            const bool built =
                engine.AddScriptFile((GetFolder() / "main.as").c_str(), &log) && engine.BuildModule(&log);
            const bool inModule = program.destructor != EDestructor::kNone &&
                                  program.destructor != EDestructor::kExec &&
                                  program.destructor != EDestructor::kCompile;
            EXPECT_EQ(built, !inModule) << "seed " << seed << "\n" << testing::PrintToString(Texts(log));
            for (int tick = 0; built && tick < 4; ++tick)
                engine.ExecuteString("Main();", &log);
            EXPECT_EQ(Refused(log), program.destructor != EDestructor::kNone)
                << "seed " << seed << "\n" << testing::PrintToString(Texts(log));
        }
        EXPECT_EQ(budget->GetUsed(), 0u) << "seed " << seed;
        EXPECT_EQ(budget->GetLiveUnits(), 0u) << "seed " << seed;
        budget->Release();
    }

private:
    static bool Refused(const CMemMessageLog& log)
    {
        for (const std::string& text : Texts(log))
            if (text.find("declares a destructor") != std::string::npos)
                return true;
        return false;
    }
};

constexpr std::uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(ScriptProgramFuzz, GeneratedProgramsRunOrAreRefusedAndGiveBackWhatTheyHeld)
{
    // Time stands still: only the programs and the budgets decide what happens.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    // A checker that other tests' texts crashed holds its next start back for a while.
    CScriptChecker::Get().Reset();
    CFuzzRun run;
    ASSERT_TRUE(run.IsReady());
    if (const char* seed = std::getenv("TESSELLAR_SCRIPT_PROGRAM_FUZZ_SEED"))
    {
        run.Seed(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)));
        return;
    }
    if (const char* seconds = std::getenv("TESSELLAR_SCRIPT_PROGRAM_FUZZ_SECONDS"))
    {
        ScriptingTest::FeedSeedsFor("program fuzz", std::atoi(seconds), run, [&](std::uint32_t seed) { run.Seed(seed); });
        return;
    }
    for (const std::uint32_t seed : kSeeds)
        run.Seed(seed);
}

} // namespace ScriptProgramFuzzTest
