// Generated skins, through the program a user runs, in which script code and formulas running from
// every place a skin runs them (the triggers, actions, callbacks and value-changed scripts of the
// skin, of its collection items and of nested skins, nested skins inside collection items, render
// scripts of 3D views, exec() texts, the buttons of message boxes, links from a parameter to a
// count) remove or replace what a skin can remove while they run: collection items (by a count, a
// nested count, a parameter linked to a count, the sources of a FOREACH), the widgets and 3D views
// inside them, nested skins (a new source or inline text, written by a script, by a link or by the
// nested skin itself), the objects a nested skin imported from its enclosing skin, and the item or
// nested skin the running code itself belongs to. Whatever a skin does, the host ends by itself,
// with no signal and no sanitizer report, its window drawn and its render written.
//
// CTest runs a fixed set of seeds. TESSELLAR_SKIN_REMOVAL_FUZZ_SECONDS=n runs new seeds for n
// seconds in TESSELLAR_SKIN_REMOVAL_FUZZ_JOBS programs at a time (4 by default), from
// TESSELLAR_SKIN_REMOVAL_FUZZ_FIRST (0 by default), and prints its figures at the end;
// TESSELLAR_SKIN_REMOVAL_FUZZ_SEED=n runs that seed, and TESSELLAR_SKIN_REMOVAL_FUZZ_SHOW prints
// the skin of each seed run. A seed that failed is printed with its skin and what the host said.

#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace SkinRemovalFuzzTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::Says;

using Files = std::vector<std::pair<std::string, std::string>>;

struct SGenerated
{
    std::string skin;
    Files files;
};

// One skin of a seed: which parts it has, and what its code does at each place it runs.
class CRemovalSkinMaker
{
public:
    explicit CRemovalSkinMaker(std::uint32_t seed) : m_random(seed) {}

    SGenerated Make()
    {
        m_itemTimer = Chance(2);
        m_itemAction = Chance(2);
        m_itemCallback = Chance(3);
        m_cells = Chance(2);
        m_linked = Chance(2);
        m_animated = m_linked && Chance(3);
        m_stringLink = Chance(3);
        m_sub = Chance(4, 3);
        m_itemSub = Chance(2);
        m_view = Chance(2);
        // A view's surfaces are dear: the skin's budget holds one.
        m_itemView = !m_view && Chance(2);
        m_window = Chance(3);
        m_bands = Chance(2);
        m_callbacks = Chance(2);

        SGenerated out;
        std::string model;
        model += "<SCRIPT src=\"main.as\"/>";
        model += Timer("tick") + "<ACTION_TRIGGER event_id=\"tick.elapsed\" script=\"Main();\"" + Async() + "/>";
        if (Chance(2))
            model += Timer("tock") + "<ACTION_TRIGGER event_id=\"tock.elapsed\" action_id=\"" +
                     std::string(Chance(2) ? "box" : "act") + "\"/>";
        // Nested skins compile their indexing of the items against the items there are as they load.
        m_rows = Pick(1, 5);
        model += "<COLLECTION id=\"rows\" count=\"" + std::to_string(m_rows) + "\" max_count=\"6\" exposed=\"true\">";
        model += "<PARAM id=\"$item_id$.q\" min=\"0\" max=\"1000\" exposed=\"true\"" +
                 std::string(m_itemCallback ? " on_value_changed_script=\"OnQ();\"" : "") + "/>";
        if (m_itemTimer)
            model += "<TIMER id=\"$item_id$.tm\" refresh_time_ms=\"" + std::to_string(Pick(10, 60)) +
                     "\"/><ACTION_TRIGGER event_id=\"$item_id$.tm.elapsed\" script=\"ItemTick(); $item_id$.q = $item_id$.q + 1;\"" +
                     Async() + "/>";
        if (m_itemAction)
            model += "<ACTION id=\"$item_id$.act\" type=\"Script\" script=\"ItemAct();\" exposed=\"true\"/>";
        if (m_cells)
            model += "<COLLECTION id=\"$item_id$.cells\" count=\"2\" max_count=\"4\" item_name=\"cell\" exposed=\"true\">"
                     "<PARAM id=\"$cell$.v\" exposed=\"true\"/></COLLECTION>";
        model += "</COLLECTION>";
        if (m_bands)
            model += "<COLLECTION id=\"bands\" count=\"" + std::to_string(Pick(0, 4)) + "\" max_count=\"6\" exposed=\"true\"/>";
        // A 3D view in an item of its own.
        if (m_itemView)
            model += "<COLLECTION id=\"views\" count=\"" + std::to_string(Pick(0, 1)) + "\" max_count=\"1\" exposed=\"true\"/>";
        model += "<PARAM id=\"n\" type=\"integer\" min=\"0\" max=\"6\" exposed=\"true\"" +
                 std::string(Chance(2) ? " on_value_changed_script=\"OnN();\"" : "") + "/>";
        if (m_linked)
            model += m_animated ? "<PARAM_ANIMATED_LINK from=\"n\" to=\"rows.count\" duration_ms=\"" +
                                      std::to_string(Pick(10, 100)) + "\" refresh_time_ms=\"" + std::to_string(Pick(5, 20)) + "\"/>"
                                : "<PARAM_LINK from=\"n\" to=\"rows.count\"" +
                                      std::string(Chance(2) ? " trigger_condition=\"modify\"" : "") +
                                      std::string(Chance(2) ? " formula=\"6 - x\"" : "") + "/>";
        if (m_sub && m_stringLink)
            model += "<STRING id=\"path\" exposed=\"true\"/><STRING_LINK from=\"path\" to=\"sub.src\" trigger_condition=\"modify\"/>";
        model += "<ACTION id=\"act\" type=\"Script\" script=\"Act();\" exposed=\"true\"/>";
        model += "<ACTION id=\"box\" type=\"DisplayMessageBox\" title=\"t\" message=\"m\" button0=\"OK\" close_button=\"button0\""
                 " button0_action_id=\"" + std::string(Chance(2) ? "act" : "boxed") + "\" exposed=\"true\"/>";
        model += "<ACTION id=\"boxed\" type=\"Script\" script=\"Boxed();\" exposed=\"true\"/>";
        std::string exposed = "tick.elapsed;rows.count;rows.count.value_changed;n";
        if (m_sub)
            exposed += ";sub.src;sub.innerVUIML";
        if (m_view)
            exposed += ";gl.Invalidate";
        if (m_window)
            exposed += ";win.visible";
        model += "<EXPOSED_OBJECTS object_ids=\"" + exposed + "\"/>";

        std::string ui;
        ui += "<FOREACH collection_id=\"rows\"><COLUMN><PARAM_TEXT param_id=\"$rows_item_id$.q\" width=\"30\" height=\"12\"/>";
        // A FOREACH whose source lives in the item it is built in.
        if (m_cells && Chance(2))
            ui += "<FOREACH collection_id=\"$rows_item_id$.cells\"><TEXT value=\"c\" width=\"10\" height=\"8\"/></FOREACH>";
        if (m_itemSub)
            ui += "<VUIML_WIDGET " + std::string(Chance(2) ? "src=\"item.xml\"" : "innerVUIML=\"" + Escape(ItemInline()) + "\"") +
                  " width=\"40\" height=\"16\"/>";
        ui += "</COLUMN></FOREACH>";
        if (m_itemView)
            ui += "<FOREACH collection_id=\"views\"><VIEW_3D width=\"20\" height=\"16\"><GL_OBJECT_3D "
                  "render_script=\"ItemDraw();\"/></VIEW_3D></FOREACH>";
        if (m_bands)
            ui += "<FOREACH id=\"cols\" collection_id=\"rows;bands\"><TEXT value=\"$cols_item_id$\" width=\"20\" height=\"12\"/></FOREACH>";
        if (m_sub)
            ui += "<VUIML_WIDGET id=\"sub\" src=\"" + std::string(Chance(2) ? "a.xml" : "b.xml") + "\" width=\"60\" height=\"20\"/>";
        if (m_view)
            ui += "<VIEW_3D width=\"40\" height=\"30\"><GL_OBJECT_3D id=\"gl\" render_script=\"Draw();\"/></VIEW_3D>";
        if (m_window)
            ui += "<WINDOW id=\"win\" visible=\"false\" width=\"60\" height=\"40\"><FOREACH collection_id=\"rows\">"
                  "<TEXT value=\"w\" width=\"20\" height=\"10\"/></FOREACH></WINDOW>";
        ui += "<TEXT value=\"end\" width=\"40\" height=\"12\"/>";

        // Without a size of its own the window follows what the counts lay out.
        const std::string size = Chance(2) ? "" : " width=\"300\" height=\"120\"";
        const std::string layout = Chance(2) ? "ROW" : "COLUMN";
        // The model thread turns every 10 ms, so that what triggers post runs between the timers.
        out.skin = "<SKIN" + size + " veltoUI.model_thread_refresh_time=\"10\" background_color=\"#203040\"><MODEL>" + model + "</MODEL><" + layout + ">" + ui +
                   "</" + layout + "></SKIN>";
        out.files.emplace_back("main.as", MainScript());
        if (m_sub)
        {
            out.files.emplace_back("a.xml", NestedSkin("a"));
            out.files.emplace_back("b.xml", NestedSkin("b"));
            out.files.emplace_back("a.as", NestedScript(EPlace::kNested));
            out.files.emplace_back("b.as", NestedScript(EPlace::kNested));
        }
        if (m_itemSub)
        {
            out.files.emplace_back("item.xml", ItemSkin());
            out.files.emplace_back("item.as", NestedScript(EPlace::kItemFile));
        }
        return out;
    }

private:
    bool Chance(int in, int of = 1) { return std::uniform_int_distribution<int>(1, in)(m_random) <= of; }
    int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

    // Some triggers run their code later, from the model's thread.
    std::string Async() { return Chance(4) ? " async=\"true\"" : ""; }

    std::string Timer(const char* id)
    {
        return std::string("<TIMER id=\"") + id + "\" refresh_time_ms=\"" + std::to_string(Pick(10, 60)) + "\"/>";
    }

    static std::string Escape(const std::string& text)
    {
        std::string out;
        for (char c : text)
        {
            switch (c)
            {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
            }
        }
        return out;
    }

    // Where generated code runs, and so what it reaches.
    enum class EPlace
    {
        kSkin,       // the skin's own (its triggers, actions, callbacks, render scripts, items)
        kNested,     // the nested skin "sub": the items there were as it loaded, and its own source
        kItemFile,   // a collection item's nested skin from a file: the count only
        kItemInline, // a collection item's inline nested skin: the count and its own item
    };

    // A statement that removes or replaces something of the enclosing skin, or reads what may be
    // gone.
    std::string Removal(EPlace place)
    {
        const int k = Pick(0, 6);
        const std::string ks = std::to_string(k);
        std::vector<std::string> choices = {
            "rows.count = " + ks + ";",
            "rows.count = rows.count > 0 ? 0 : " + ks + ";",
            "rows.count = 0; rows.count = " + ks + ";",
            "for (int j = 0; j < 3; j++) rows.count = j;",
        };
        // Nested skins index only what there was as they loaded (their scripts compile against it).
        const int indexes = place == EPlace::kSkin ? 6 : place == EPlace::kNested ? m_rows : 0;
        if (indexes > 0)
        {
            const std::string is = std::to_string(Pick(0, indexes - 1));
            choices.push_back("if (rows.count > " + is + ") { double v = rows[" + is + "].q; rows[" + is + "].q = v + 1; }");
            choices.push_back("if (rows.count > " + is + ") rows[" + is + "].q = " + ks + ";");
            choices.push_back("rows.count = 0; double w = rows[" + is + "].q;");
        }
        if (place == EPlace::kItemInline)
        {
            choices.push_back("$rows_item_id$.q = $rows_item_id$.q + 1; rows.count = " + ks + "; $rows_item_id$.q = 1;");
            choices.push_back("rows.count = 0; double w = $rows_item_id$.q;");
        }
        if (place == EPlace::kSkin)
        {
            const std::string is = std::to_string(Pick(0, 5));
            choices.push_back("n = " + ks + ";");
            choices.push_back("exec(\"rows.count = " + ks + ";\");");
            choices.push_back("exec(\"rows.count = 0; rows.count = " + ks + ";\");");
            choices.push_back("box();");
            choices.push_back("act();");
            if (m_itemAction)
                choices.push_back("if (rows.count > " + is + ") rows[" + is + "].act();");
            if (m_cells)
                choices.push_back("if (rows.count > " + is + ") rows[" + is + "].cells.count = " + std::to_string(Pick(0, 4)) + ";");
            if (m_bands)
                choices.push_back("bands.count = " + std::to_string(Pick(0, 6)) + ";");
            if (m_itemView)
                choices.push_back("views.count = " + std::to_string(Pick(0, 1)) + ";");
            if (m_view)
                choices.push_back("gl.Invalidate();");
            if (m_window)
                choices.push_back("win.visible = " + std::to_string(Pick(0, 1)) + ";");
        }
        if (place == EPlace::kNested)
        {
            choices.push_back("exec(\"rows.count = " + ks + ";\");");
            choices.push_back("nbox();");
        }
        if (m_sub && (place == EPlace::kSkin || place == EPlace::kNested))
        {
            const char* sources[] = {"a.xml", "b.xml", "missing.xml", ""};
            choices.push_back(std::string("sub.src = \"") + sources[Pick(0, 3)] + "\";");
            choices.push_back("sub.innerVUIML = \"" + InlineSkin() + "\";");
            if (place == EPlace::kSkin && m_stringLink)
                choices.push_back(std::string("path = \"") + sources[Pick(0, 2)] + "\";");
            if (place == EPlace::kSkin)
                choices.push_back("exec(\"sub.src = \\\"" + std::string(sources[Pick(0, 1)]) + "\\\";\");");
        }
        return choices[static_cast<std::size_t>(Pick(0, static_cast<int>(choices.size()) - 1))];
    }

    // The body of a function run from one place: a few removals, bounded in how often it runs.
    std::string Body(EPlace place, const std::string& counter)
    {
        std::string body = "if (++" + counter + " > " + std::to_string(Pick(3, 25)) + ") return;";
        const int statements = Pick(1, 4);
        for (int s = 0; s < statements; ++s)
            body += " " + Removal(place);
        return body;
    }

    std::string Function(const std::string& name, EPlace place)
    {
        const std::string counter = "calls" + name;
        return "int " + counter + " = 0;\nvoid " + name + "() { " + Body(place, counter) + " }\n";
    }

    std::string MainScript()
    {
        std::string text;
        for (const char* name : {"Main", "Act", "Boxed", "OnQ", "OnN", "ItemTick", "ItemAct", "Draw", "ItemDraw", "Tick"})
            text += Function(name, EPlace::kSkin);
        // Callbacks added to events at load: run from the event's delivery.
        if (m_callbacks)
            text += "bool Hook() { tick.elapsed += Tick; rows.count.value_changed += Tick; return true; }\nbool hooked = Hook();\n";
        return text;
    }

    // What code of the place imports from the enclosing skin.
    std::string Requires(EPlace place) const
    {
        std::string names = "rows.count";
        if (place == EPlace::kNested)
        {
            for (int i = 0; i < m_rows; ++i)
                names += ";rows[" + std::to_string(i) + "].q";
            names += ";sub.src;sub.innerVUIML";
        }
        if (place == EPlace::kItemInline)
            names += ";$rows_item_id$.q";
        return names;
    }

    // A nested skin (the enclosing skin's "sub"): its own timer and callback, which reach the
    // enclosing collection and its own source.
    std::string NestedSkin(const char* name)
    {
        return std::string("<SKIN width=\"60\" height=\"20\"><MODEL><SCRIPT src=\"") + name + ".as\" requires=\"" +
               Requires(EPlace::kNested) + "\"/>" + Timer("t") + "<ACTION_TRIGGER event_id=\"t.elapsed\" script=\"Tick(); Poke();\"/>" +
               "<PARAM id=\"p\" min=\"0\" max=\"100\" exposed=\"true\" on_value_changed_script=\"Changed();\"/>" +
               "<ACTION id=\"nact\" type=\"Script\" script=\"Changed();\" exposed=\"true\"/>"
               "<ACTION id=\"nbox\" type=\"DisplayMessageBox\" title=\"t\" message=\"m\" button0=\"OK\" close_button=\"button0\""
               " button0_action_id=\"nact\" exposed=\"true\"/><EXPOSED_OBJECTS object_ids=\"t.elapsed\"/>" +
               "</MODEL><ROW><TEXT value=\"" + name + "\" width=\"30\" height=\"12\"/>" +
               // Widgets of the nested skin that follow the enclosing collection.
               (Chance(2) ? std::string("<FOREACH collection_id=\"rows\"><TEXT value=\"r\" width=\"8\" height=\"8\"/></FOREACH>") : "") +
               "</ROW></SKIN>";
    }

    std::string NestedScript(EPlace place)
    {
        std::string text;
        for (const char* name : {"Tick", "Changed", "Called"})
            text += Function(name, place);
        text += "int ticks = 0;\nvoid Poke() { p = ++ticks % 100; }\n";
        // A callback of the nested skin's own timer, run from its delivery.
        if (place == EPlace::kNested && Chance(2))
            text += "bool Hook() { t.elapsed += Called; return true; }\nbool hooked = Hook();\n";
        return text;
    }

    // The nested skin of each collection item, from a file: it reaches the collection it is an
    // item of.
    std::string ItemSkin()
    {
        return "<SKIN width=\"40\" height=\"16\"><MODEL><SCRIPT src=\"item.as\" requires=\"" + Requires(EPlace::kItemFile) +
               "\"/>" + Timer("t") + "<ACTION_TRIGGER event_id=\"t.elapsed\" script=\"Tick(); Poke();\"/>" +
               "<PARAM id=\"p\" min=\"0\" max=\"100\" exposed=\"true\" on_value_changed_script=\"Changed();\"/>" +
               "</MODEL><TEXT value=\"i\" width=\"20\" height=\"12\"/></SKIN>";
    }

    // The same inline, with its code in the trigger itself: it reaches its own item too.
    std::string ItemInline()
    {
        return "<SKIN width=\"40\" height=\"16\"><MODEL>" + Timer("t") + "<ACTION_TRIGGER event_id=\"t.elapsed\" requires=\"" +
               Requires(EPlace::kItemInline) + "\" script=\"" + Escape(Removal(EPlace::kItemInline)) +
               "\"/></MODEL><TEXT value=\"j\" width=\"20\" height=\"12\"/></SKIN>";
    }

    // Inline markup a script hands a nested skin, as a script string.
    std::string InlineSkin()
    {
        return Chance(2) ? "<SKIN width='40' height='12'><TEXT value='inline' width='40' height='12'/></SKIN>"
                         : "<SKIN width='40' height='12'><MODEL><TIMER id='t' refresh_time_ms='10'/>"
                           "<ACTION_TRIGGER event_id='t.elapsed' requires='rows.count' script='rows.count = " +
                               std::to_string(Pick(0, 6)) + ";'/></MODEL></SKIN>";
    }

    std::mt19937 m_random;
    int m_rows = 1; // items at the start
    bool m_itemTimer = false;
    bool m_itemAction = false;
    bool m_itemCallback = false;
    bool m_cells = false;
    bool m_linked = false;
    bool m_animated = false;
    bool m_stringLink = false;
    bool m_sub = false;
    bool m_itemSub = false;
    bool m_view = false;
    bool m_itemView = false;
    bool m_window = false;
    bool m_bands = false;
    bool m_callbacks = false;
};

struct SOutcome
{
    bool passed = true;
    std::string why;
    double seconds = 0.0;
};

// Runs the host on the seed's skin as the factory skin.
SOutcome RunSeed(std::uint32_t seed, bool show)
{
    const SGenerated skin = CRemovalSkinMaker(seed).Make();
    if (show)
    {
        std::printf("seed %u\n%s\n", seed, skin.skin.c_str());
        for (const auto& [name, text] : skin.files)
            std::printf("--- %s\n%s\n", name.c_str(), text.c_str());
    }
    CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin.skin, skin.files);
    std::string error;
    if (!Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.5), error))
        return SOutcome{false, error, 0.0};
    scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"", ""));
    HostTest::CLaunch launch;
    launch.arguments = {"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"};
    launch.where = scratch.Path();
    const auto started = std::chrono::steady_clock::now();
    HostTest::CHostProcess process;
    if (!process.Start(launch))
        return SOutcome{false, "seed " + std::to_string(seed) + ": the host did not start", 0.0};
    // Generous: a skin that held the host did so for minutes, or for ever.
    constexpr double kLimitSeconds = 120.0;
    const bool ended = process.Wait(kLimitSeconds);
    if (!ended)
        process.Signal(SIGKILL);
    const HostTest::CRun run = process.Result();
    SOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string said = run.out + run.err;
    if (show)
        std::printf("--- the host said\n%s\n", said.c_str());
    std::string why;
    if (!ended)
        why += "it did not end within " + std::to_string(static_cast<int>(kLimitSeconds)) + " s; ";
    else if (run.signal != 0)
        why += "ended by signal " + std::to_string(run.signal) + "; ";
    if (run.status < 0 || run.status > 1)
        why += "exit status " + std::to_string(run.status) + "; ";
    if (Says(said, "AddressSanitizer") || Says(said, "runtime error:") || Says(said, "LeakSanitizer"))
        why += "a sanitizer report; ";
    if (!fs::exists(scratch.File("window.png")))
        why += "no picture; ";
    if (!fs::exists(scratch.File("output.wav")))
        why += "no render; ";
    if (!why.empty())
    {
        outcome.passed = false;
        outcome.why = "seed " + std::to_string(seed) + ": " + why + "\n" + skin.skin + "\n";
        for (const auto& [name, text] : skin.files)
            outcome.why += "--- " + name + "\n" + text + "\n";
        outcome.why += "--- the host said\n" + said.substr(0, 16384);
    }
    return outcome;
}

TEST(SkinRemovalFuzz, WhatRunningCodeRemovesIsNeverDestroyedUnderIt)
{
    const bool show = std::getenv("TESSELLAR_SKIN_REMOVAL_FUZZ_SHOW") != nullptr;
    if (const char* seed = std::getenv("TESSELLAR_SKIN_REMOVAL_FUZZ_SEED"))
    {
        const SOutcome outcome = RunSeed(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)), show);
        EXPECT_TRUE(outcome.passed) << outcome.why;
        return;
    }
    if (const char* seconds = std::getenv("TESSELLAR_SKIN_REMOVAL_FUZZ_SECONDS"))
    {
        const double limit = std::strtod(seconds, nullptr);
        const char* jobsText = std::getenv("TESSELLAR_SKIN_REMOVAL_FUZZ_JOBS");
        const char* firstText = std::getenv("TESSELLAR_SKIN_REMOVAL_FUZZ_FIRST");
        const int jobs = jobsText != nullptr ? std::max(1, std::atoi(jobsText)) : 4;
        std::atomic<std::uint32_t> next{firstText != nullptr ? static_cast<std::uint32_t>(std::strtoul(firstText, nullptr, 10)) : 0};
        std::atomic<int> runs{0};
        std::mutex lock;
        std::vector<std::string> failures;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int j = 0; j < jobs; ++j)
            workers.emplace_back(
                [&]
                {
                    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limit)
                    {
                        const std::uint32_t seed = next++;
                        const SOutcome outcome = RunSeed(seed, show);
                        ++runs;
                        if (!outcome.passed)
                        {
                            const std::lock_guard<std::mutex> guard(lock);
                            failures.push_back(outcome.why);
                            std::printf("FAILED %s\n", outcome.why.c_str());
                            std::fflush(stdout);
                        }
                    }
                });
        for (std::thread& worker : workers)
            worker.join();
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("skin removal fuzz: seeds %s to %u, %d runs in %.0f s with %d jobs, %zu failed\n",
                    firstText != nullptr ? firstText : "0", next.load() - 1, runs.load(), spent, jobs, failures.size());
        EXPECT_TRUE(failures.empty()) << failures.size() << " seeds failed";
        return;
    }
    // Seeds chosen to cover each place and each kind of removal at least once.
    for (const std::uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u})
    {
        const SOutcome outcome = RunSeed(seed, show);
        EXPECT_TRUE(outcome.passed) << outcome.why;
    }
}

} // namespace SkinRemovalFuzzTest
