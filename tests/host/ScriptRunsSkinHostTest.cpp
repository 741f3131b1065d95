// Hostile skins as the product's factory skin, through the program a user runs, about when a skin's
// script code may run: a nested skin that changes its own source while its script runs (as it
// loads, or before a message box), what running code removes from under itself (its own
// collection item, an item a nested skin reads, the window a render script draws into), many
// source requests of one run, a skin's timers, posted work and nested skins inside a message box
// its own script or action opened, actions that lead back to themselves, chains and rings of
// scripts that run each other, and skins whose scripts would hold the window run after run. Each
// ends with the skin's message or none, no signal, the window drawn and the render written, in
// seconds.

#include "HostTestSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Other host tests of hostile skins share this program's batches of files: these names are kept apart.
namespace script_runs_skin_host
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::Says;

struct SRunsSkin
{
    const char* name;
    std::string skin;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> said;    // in the host's output
    std::vector<std::string> notSaid; // nowhere in it
    // The render does not wait for the window: a skin that needs the window for a while to show
    // what it does gets a longer input.
    double inputSeconds = 0.5;
};

// The skin's frame around its model (with the attributes given) and its content, with a 20 ms timer.
std::string Skin(const std::string& model, const std::string& content = "", const std::string& modelAttributes = "")
{
    return R"(<SKIN width="240" height="80" background_color="#203040"><MODEL)" + modelAttributes +
           R"(><TIMER id="tick" refresh_time_ms="20"/>)" + model + R"(</MODEL><ROW>)" + content +
           R"(<TEXT value="runs" width="60" height="20"/></ROW></SKIN>)";
}

// A nested skin of its own file, with the id "sub".
const char* const kSubSkin = R"(<VUIML_WIDGET id="sub" src="sub.xml"/>)";

// A message box with one button, which the host closes at once (a window without a user), and
// whose close counts as its button.
std::string Box(const char* id, const char* button = nullptr)
{
    return std::string("<ACTION id=\"") + id + "\" type=\"DisplayMessageBox\" title=\"t\" message=\"m\" button0=\"OK\"" +
           " close_button=\"button0\"" + (button != nullptr ? std::string(" button0_action_id=\"") + button + "\"" : "") +
           "/>";
}

// The exception a script raises to show it got somewhere (the report shows exceptions, not what a
// script prints); a second kind for another place.
const char* const kProofs = "void Proof() { array<int> a; a[1] = 0; }\n"
                            "class P { int v; }\nvoid OtherProof() { P@ p; p.v = 1; }\n";
const char* const kProof = "Exception: Index out of bounds";
// What a script meets of its skin once the skin was removed under it.
const char* const kDead = "Exception: Dead object access";
const char* const kOtherProof = "Exception: Null pointer access";

// The skin a nested skin is switched to: its global raises the proof as it loads.
const std::pair<std::string, std::string> kOther{
    "other.xml", R"(<SKIN width="100" height="20"><MODEL><SCRIPT src="other.as"/></MODEL><TEXT value="other" width="100" height="20"/></SKIN>)"};
const std::pair<std::string, std::string> kOtherScript{"other.as", std::string(kProofs) + "int loaded = Load();\n"
                                                                   "int Load() { Proof(); return 1; }\n"};

double WindowWorkMs(const std::string& said)
{
    std::smatch match;
    static const std::regex work("the window's work took ([0-9.]+) ms");
    return std::regex_search(said, match, work) ? std::stod(match[1]) : -1.0;
}

double FirstFrameMs(const std::string& said)
{
    std::smatch match;
    static const std::regex frame("first frame ([0-9.]+) ms after the host opened it");
    return std::regex_search(said, match, frame) ? std::stod(match[1]) : -1.0;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the host on the case's skin as the factory skin; answers what it said.
std::string RunSkin(const SRunsSkin& c)
{
    SCOPED_TRACE(c.name);
    CScratch scratch;
    const auto started = std::chrono::steady_clock::now();
    const HostTest::CRun run = HostTest::RunWithSkin(scratch, c.skin, c.files, c.inputSeconds);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_GE(run.status, 0) << said;
    EXPECT_LE(run.status, 1) << said;
    for (const std::string& part : c.said)
        EXPECT_TRUE(Says(said, part)) << part << "\n" << said;
    for (const std::string& part : c.notSaid)
        EXPECT_FALSE(Says(said, part)) << part << "\n" << said;
    EXPECT_FALSE(Says(said, "AddressSanitizer")) << said;
    EXPECT_TRUE(fs::exists(scratch.File("window.png")));
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << said;
    // Generous: what these skins did held the host for minutes, or ended it.
    EXPECT_LT(seconds, 90);
    return said;
}

// A nested skin whose own script changes its source while it runs: the reload destroyed the engine
// running the script (as the nested skin loaded, its global's initialiser), or a message box the
// script opened then let the posted reload run inside the script. The new source loads once the
// script has returned (its global's proof shows it did), and nothing is pulled from under a run.
TEST(ScriptRunsSkinHost, NothingARunStandsOnGoesBeforeItReturns)
{
    const std::string inline_ = "<SKIN width=\\\"100\\\" height=\\\"20\\\"><MODEL><SCRIPT src=\\\"other.as\\\"/></MODEL></SKIN>";
    const auto sub = [](const std::string& model, const std::string& script)
    {
        return std::vector<std::pair<std::string, std::string>>{
            {"sub.xml", R"(<SKIN width="100" height="20"><MODEL>)" + model +
                            R"(</MODEL><TEXT value="sub" width="100" height="20"/></SKIN>)"},
            {"sub.as", script},
            kOther,
            kOtherScript};
    };
    const std::string onTick = R"(<TIMER id="tock" refresh_time_ms="20"/><ACTION_TRIGGER event_id="tock.elapsed" script="Main();"/>)";
    const std::string once = "bool done = false;\nvoid Main() { if (done) return; done = true; ";
    const SRunsSkin cases[] = {
        {"a nested skin's global initialiser sets its own src as it loads", Skin("", kSubSkin),
         sub(R"(<SCRIPT src="sub.as" requires="sub.src"/>)",
             "bool Init() { sub.src = \"other.xml\"; return true; }\nbool initialised = Init();\n"),
         {"other.as(", kProof},
         {}},
        {"a nested skin's global initialiser sets its own innerVUIML as it loads", Skin("", kSubSkin),
         sub(R"(<SCRIPT src="sub.as" requires="sub.innerVUIML"/>)",
             "bool Init() { sub.innerVUIML = \"" + inline_ + "\"; return true; }\nbool initialised = Init();\n"),
         {"innerVUIML", kProof},
         {}},
        {"a nested skin's timer sets its own src, then opens a message box", Skin("", kSubSkin),
         sub(Box("box") + R"(<SCRIPT src="sub.as" requires="sub.src;box"/>)" + onTick,
             once + "sub.src = \"other.xml\"; box(); }\n"),
         {"other.as(", kProof},
         {}},
        {"a nested skin's timer sets its own innerVUIML, then opens a message box", Skin("", kSubSkin),
         sub(Box("box") + R"(<SCRIPT src="sub.as" requires="sub.innerVUIML;box"/>)" + onTick,
             once + "sub.innerVUIML = \"" + inline_ + "\"; box(); }\n"),
         {"innerVUIML", kProof},
         {}},
        {"a collection item's script empties its collection, then opens a message box",
         Skin(Box("box") + R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" exposed="true"/>
  <ACTION id="$item_id$.clear" type="Script" script="voices.count = 0; for (int i = 0; i &lt; 8; i++) { Wait(); box(); } $item_id$.level = 1;" requires="box" exposed="true"/>
</COLLECTION>)"),
         {{"main.as", std::string(kProofs) + "int ticks = 0;\nvoid Wait() { for (int i = 0; i < 2000000; i++) {} }\n"
                                             "void Main() { if (++ticks > 3) return; "
                                             "if (voices.count == 0) voices.count = 3; else voices[1].clear(); }\n"}},
         {},
         {}},
    };
    for (const SRunsSkin& c : cases)
        RunSkin(c);
}

// A message box (or another modal run) that a skin's script or action opens turns the run loop
// inside that script: the skin's own timers, its posted work and the timers of its nested skins
// and collection items fired there, on the state the script was in the middle of changing. They wait for the script to
// return now: a trigger that finds the skin inside its own box raises the proof; one that finds it
// outside, once, raises the other proof. Actions that lead back to themselves through message
// boxes (no script at all) recursed until the stack ended; they are refused with a reason.
TEST(ScriptRunsSkinHost, ASkinsOwnWorkWaitsForTheModalRunsOfItsScripts)
{
    // Before each box the script takes a while, so that the skin's timers are due as the box opens
    // (a box without a user closes at once, after one turn of the loop).
    const std::string inBox = std::string(kProofs) +
                              "bool inBox = false;\nbool told = false;\nint boxes = 0;\n"
                              "void Wait() { for (int i = 0; i < 2000000; i++) {} }\n"
                              "void Watch() { if (inBox) Proof(); else if (!told && boxes > 0) { told = true; OtherProof(); } }\n";
    const std::string boxOnce =
        "void Main() { if (boxes >= 3) return; boxes++; poke = poke + 1; inBox = true; Wait(); box(); inBox = false; }\n";
    const std::string model = Box("box") + R"(<PARAM id="poke" min="0" max="100" exposed="true"/>)"
                                           R"(<PARAM id="inside" min="0" max="1" exposed="true"/>)"
                                           R"(<SCRIPT src="main.as" requires="box;poke;inside"/>)"
                                           R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)";
    const SRunsSkin cases[] = {
        {"the skin's timer inside its script's message box",
         Skin(model + R"(<TIMER id="watch" refresh_time_ms="10"/><ACTION_TRIGGER event_id="watch.elapsed" script="Watch();"/>)"),
         {{"main.as", inBox + boxOnce}},
         {kOtherProof},
         {kProof}},
        // The skin's model thread runs what its triggers post; here it turns at every tick.
        {"work the script posted before its message box",
         Skin(model + R"(<ACTION_TRIGGER event_id="poke.value_changed" async="true" script="Watch();"/>)", "",
              R"( veltoUI.model_thread_refresh_time="10")"),
         {{"main.as", inBox + boxOnce}},
         {kOtherProof},
         {kProof}},
        {"a nested skin's timer inside the skin's message box",
         Skin(model, kSubSkin),
         {{"main.as", inBox + "void Main() { if (boxes >= 3) return; boxes++; inside = 1; Wait(); box(); inside = 0; }\n"},
          {"sub.xml", R"(<SKIN width="100" height="20"><MODEL><SCRIPT src="sub.as" requires="inside"/><TIMER id="tock" refresh_time_ms="10"/>)"
                      R"(<ACTION_TRIGGER event_id="tock.elapsed" script="Watch();"/></MODEL></SKIN>)"},
          {"sub.as", std::string(kProofs) + "bool told = false;\nvoid Watch() { if (inside == 1) Proof(); "
                                            "else if (!told) { told = true; OtherProof(); } }\n"}},
         {kOtherProof},
         {kProof}},
        {"a collection item's timer inside the skin's message box",
         Skin(model + R"(<COLLECTION id="voices" count="2" max_count="4" exposed="true">
  <TIMER id="$item_id$.tock" refresh_time_ms="10"/>
  <ACTION_TRIGGER event_id="$item_id$.tock.elapsed" script="if (inside == 1) Proof();" requires="inside"/>
</COLLECTION>)"),
         {{"main.as", inBox + "void Main() { if (boxes >= 3) return; boxes++; inside = 1; Wait(); box(); inside = 0; "
                              "if (boxes == 3) OtherProof(); }\n"}},
         {kOtherProof},
         {kProof},
         3.0},
        {"a 3D view drawn inside the skin's message box",
         Skin(Box("box") + R"(<SCRIPT src="main.as" requires="box;gl.Invalidate"/>)"
                           R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)",
              R"(<VIEW_3D width="40" height="30"><GL_OBJECT_3D id="gl" render_script="Watch();"/></VIEW_3D>)"),
         {{"main.as", inBox + "void Main() { if (boxes >= 3) return; boxes++; inBox = true; gl.Invalidate(); box(); inBox = false; "
                              "gl.Invalidate(); }\n"}},
         {kOtherProof},
         {kProof}},
        {"a message box whose button runs the box again, from a timer",
         Skin(Box("box", "box") + R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="box"/>)"),
         {},
         {"Error: Action 'box' not run: it was started again while it ran"},
         {}},
        {"two message boxes whose buttons run each other, from a timer",
         Skin(Box("first", "second") + Box("second", "first") + R"(<ACTION_TRIGGER event_id="tick.elapsed" action_id="first"/>)"),
         {},
         {"Error: Action 'first' not run: it was started again while it ran"},
         {}},
        {"a script action that runs itself",
         Skin(R"(<ACTION id="again" type="Script" script="count += 1; again();" requires="again;count"/>)"
              R"(<PARAM id="count" min="0" max="1000" exposed="true"/><ACTION_TRIGGER event_id="tick.elapsed" action_id="again"/>)"),
         {},
         {"Error: Action 'again' not run: it was started again while it ran"},
         {}},
    };
    for (const SRunsSkin& c : cases)
    {
        const std::string said = RunSkin(c);
        // Said once, however often a timer starts the chain again.
        EXPECT_LE(Count(said, "not run: it was started again"), 1u) << c.name << "\n" << said;
    }
}

// Skins whose scripts each keep within their own budgets but together held the window: twenty
// timers each spending its budget (a render of 3 s took 56 s), fifty triggers of one timer, the
// timers of sixteen collection items, nested skins each spending the budget as it loads, nested
// skins that switch to each other at every load (a load a script asks for is the skin's work), a
// script that fills its memory and spends its time by turns. The skin's scripts together get half of the
// window's time over four seconds (two seconds before the first frame): past it all of them stop
// with one reason, and the window's work (the processor time its thread spent while the render
// played) stays a few seconds, however loaded the machine.
TEST(ScriptRunsSkinHost, ASkinsScriptsTogetherTakeAShareOfTheWindow)
{
    const std::string spin = "int n = 0;\nvoid Spin() { while (true) { n++; } }\n";
    std::string timers;
    for (int i = 0; i < 20; ++i)
        timers += "<TIMER id=\"t" + std::to_string(i) + "\" refresh_time_ms=\"20\"/><ACTION_TRIGGER event_id=\"t" +
                  std::to_string(i) + ".elapsed\" script=\"Spin();\"/>";
    std::string triggers;
    for (int i = 0; i < 50; ++i)
        triggers += R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Spin();"/>)";
    std::string nested;
    std::vector<std::pair<std::string, std::string>> nestedFiles = {
        {"spin.as", "int n = 0;\nint Spin() { while (true) { n++; } return n; }\nint spun = Spin();\n"}};
    for (int i = 0; i < 16; ++i)
    {
        const std::string name = "sub" + std::to_string(i) + ".xml";
        nested += "<VUIML_WIDGET id=\"sub" + std::to_string(i) + "\" src=\"" + name + "\"/>";
        nestedFiles.emplace_back(name, R"(<SKIN width="4" height="4"><MODEL><SCRIPT src="spin.as"/></MODEL></SKIN>)");
    }
    const std::string stopped = "Error: Script stopped: the skin took more than 2000 ms of the window's time";
    const std::string stoppedLoading = "Error: Script stopped: the skin's scripts took more than 2000 ms of the window's time";
    struct SShare
    {
        SRunsSkin skin;
        bool beforeFirstFrame;
    };
    const SShare cases[] = {
        {{"twenty timers each spending its budget", Skin(R"(<SCRIPT src="main.as"/>)" + timers), {{"main.as", spin}},
          {stopped + " in 4000 ms"}, {}},
         false},
        {{"fifty triggers of one timer", Skin(R"(<SCRIPT src="main.as"/>)" + triggers), {{"main.as", spin}},
          {stopped + " in 4000 ms"}, {}},
         false},
        {{"the timers of sixteen collection items",
          Skin(R"(<COLLECTION id="items" count="16" max_count="16" exposed="true">
  <TIMER id="$item_id$.tock" refresh_time_ms="20"/>
  <ACTION_TRIGGER event_id="$item_id$.tock.elapsed" script="int n = 0; while (true) { n++; }"/>
</COLLECTION>)"),
          {},
          {stopped + " in 4000 ms"},
          {}},
         false},
        {{"sixteen nested skins each spending its budget as it loads", Skin("", nested), nestedFiles,
          {stoppedLoading + " before its first frame"}, {}},
         true},
        {{"two nested skins whose globals switch to each other as they load", Skin("", kSubSkin),
          {{"sub.xml", R"(<SKIN width="4" height="4"><MODEL><SCRIPT src="sub.as" requires="sub.src"/></MODEL></SKIN>)"},
           {"sub.as", "bool Switch() { sub.src = \"other.xml\"; return true; }\nbool switched = Switch();\n"},
           {"other.xml", R"(<SKIN width="4" height="4"><MODEL><SCRIPT src="other.as" requires="sub.src"/></MODEL></SKIN>)"},
           {"other.as", "bool Switch() { sub.src = \"sub.xml\"; return true; }\nbool switched = Switch();\n"}},
          {stopped + " in 4000 ms"},
          {}},
         false},
        {{"a script that fills its memory and spends its time by turns",
          Skin(R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)"),
          {{"main.as", "int run = 0;\nvoid Main() { if (++run % 2 == 1) { array<int> big(40000000); } "
                       "else { int n = 0; while (true) { n++; } } }\n"}},
          {"Error: Script stopped: "},
          {}},
         false},
    };
    for (const SShare& c : cases)
    {
        const std::string said = RunSkin(c.skin);
        EXPECT_LE(Count(said, "Error: Script stopped: "), 1u) << c.skin.name << "\n" << said;
        // Processor time, not the wall clock: a loaded machine gives the thread less of it, not more.
        if (c.beforeFirstFrame)
            EXPECT_LT(FirstFrameMs(said), 20000.0) << c.skin.name << "\n" << said;
        else
            EXPECT_LT(WindowWorkMs(said), 10000.0) << c.skin.name << "\n" << said;
    }
}

// What a skin's code removes while it runs, from the code's own place: the nested skin of a
// collection item that empties its own collection (from its trigger's inline script, a script
// action, its script file three calls down, a value-changed script, exec(), a parameter linked to
// the count), which destroyed the nested skin's engine inside its own run (or spun for ever in
// exec()); a nested skin that reads an item of the enclosing skin while the items are built again,
// which read the destroyed item; a 3D view's render script that grows the window and opens a message
// box, whose draw then went on into the window's freed pixels. The script that removed its own
// skin meets it dead at its next statement, the skin goes on (the enclosing skin's proof comes once
// the removals have run), and a nested skin sees the item built again.
TEST(ScriptRunsSkinHost, WhatRunningCodeRemovesGoesOnlyOnceNothingRunsFromIt)
{
    // The enclosing skin: a collection whose items each hold a nested skin, a parameter linked to
    // the count, and a timer that builds the items again and gives its proof after a while.
    const auto items = [](const std::string& sub)
    {
        return std::vector<std::pair<std::string, std::string>>{
            {"main.as", std::string(kProofs) + "int ticks = 0;\n"
                                               "void Main() { if (rows.count == 0) rows.count = 2; if (++ticks == 5) Proof(); }\n"},
            {"item.xml", R"(<SKIN width="40" height="16"><MODEL>)" + sub + R"(</MODEL><TEXT value="i" width="40" height="16"/></SKIN>)"},
            {"item.as", "void Empty() { Down(); }\nvoid Down() { Further(); }\nvoid Further() { rows.count = 0; rows.count = 0; }\n"}};
    };
    const std::string enclosing =
        R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)"
        R"(<COLLECTION id="rows" count="2" max_count="4" exposed="true"><PARAM id="$item_id$.q" exposed="true"/></COLLECTION>)"
        R"(<PARAM id="n" type="integer" min="0" max="4" default="2" exposed="true"/><PARAM_LINK from="n" to="rows.count" trigger_condition="modify"/>)";
    const std::string foreach = R"(<FOREACH collection_id="rows"><VUIML_WIDGET src="item.xml" width="40" height="16"/></FOREACH>)";
    const std::string tock = R"(<TIMER id="tock" refresh_time_ms="20"/>)";
    const SRunsSkin cases[] = {
        {"an item's nested skin empties the collection from its trigger's script", Skin(enclosing, foreach),
         items(tock + R"(<ACTION_TRIGGER event_id="tock.elapsed" requires="rows.count" script="rows.count = 0; rows.count = 0;"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"... from a script action", Skin(enclosing, foreach),
         items(tock + R"(<ACTION id="empty" type="Script" requires="rows.count" script="rows.count = 0; rows.count = 0;"/>)"
                      R"(<ACTION_TRIGGER event_id="tock.elapsed" action_id="empty"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"... from its script file, three calls down", Skin(enclosing, foreach),
         items(tock + R"(<SCRIPT src="item.as" requires="rows.count"/><ACTION_TRIGGER event_id="tock.elapsed" script="Empty();"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"... from a value-changed script", Skin(enclosing, foreach),
         items(tock + R"(<PARAM id="p" min="0" max="1000" on_value_changed_script="rows.count = 0; rows.count = 0;" requires="rows.count"/>)"
                      R"(<ACTION_TRIGGER event_id="tock.elapsed" requires="p;rows.count" script="p = p + 1;"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"... from exec()", Skin(enclosing, foreach),
         items(tock + R"(<ACTION_TRIGGER event_id="tock.elapsed" requires="rows.count" script="exec(&quot;rows.count = 0;&quot;); rows.count = 0;"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"... through the parameter linked to the count", Skin(enclosing, foreach),
         items(tock + R"(<ACTION_TRIGGER event_id="tock.elapsed" requires="n" script="n = 0; n = 0;"/>)"),
         {kProof, kDead}, {}, 2.0},
        {"a nested skin reads an enclosing item while the items are built again",
         Skin(R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)"
              R"(<COLLECTION id="rows" count="6" max_count="8" exposed="true"><PARAM id="$item_id$.q" max="10" exposed="true"/></COLLECTION>)",
              kSubSkin),
         {{"main.as", "void Main() { rows.count = 0; rows.count = 6; rows[5].q = 7; }\n"},
          {"sub.xml", R"(<SKIN width="100" height="20"><MODEL><SCRIPT src="sub.as" requires="rows[5].q"/>)"
                      R"(<TIMER id="tock" refresh_time_ms="7"/><ACTION_TRIGGER event_id="tock.elapsed" script="Read();"/></MODEL></SKIN>)"},
          {"sub.as", std::string(kProofs) + "void Read() { double v = rows[5].q; if (v == 7) Proof(); rows[5].q = v + 1; }\n"}},
         {kProof}, {}},
        {"a render script grows the window, then opens a message box",
         R"(<SKIN background_color="#203040"><MODEL>)" + Box("box") +
             R"(<COLLECTION id="rows" count="1" max_count="8" exposed="true"/></MODEL><COLUMN>)"
             R"(<VIEW_3D width="160" height="120"><GL_OBJECT_3D render_script="rows.count = rows.count + 1; box();"/></VIEW_3D>)"
             R"(<FOREACH collection_id="rows"><TEXT value="row" width="300" height="40"/></FOREACH></COLUMN></SKIN>)",
         {}, {}, {}},
    };
    for (const SRunsSkin& c : cases)
        RunSkin(c);
}

// Source requests of one run, however many, are one load of the last source once the run has
// returned (ten thousand were ten thousand loads: minutes of the window's time); the sources asked
// for between are never loaded.
TEST(ScriptRunsSkinHost, ManySourceRequestsOfARunAreOneLoad)
{
    const auto skin = [](int requests)
    {
        return SRunsSkin{
            "a run that changes a nested skin's source many times",
            Skin(R"(<SCRIPT src="main.as" requires="sub.src"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)",
                 R"(<VUIML_WIDGET id="sub" src="plain.xml"/>)"),
            {{"main.as", "bool done = false;\nvoid Main() { if (done) return; done = true; for (int i = 0; i < " +
                             std::to_string(requests) + "; i++) sub.src = i % 2 == 0 ? \"last.xml\" : \"between.xml\"; }\n"},
             {"plain.xml", R"(<SKIN width="100" height="20"/>)"},
             {"last.xml", R"(<SKIN width="100" height="20"><MODEL><SCRIPT src="last.as"/></MODEL></SKIN>)"},
             {"last.as", std::string(kProofs) + "int loaded = Load();\nint Load() { Proof(); return 1; }\n"},
             {"between.xml", R"(<SKIN width="100" height="20"><MODEL><SCRIPT src="between.as"/></MODEL></SKIN>)"},
             {"between.as", std::string(kProofs) + "int loaded = Load();\nint Load() { OtherProof(); return 1; }\n"}},
            {kProof},
            {kOtherProof}};
    };
    const double one = WindowWorkMs(RunSkin(skin(1)));
    ASSERT_GT(one, 0.0);
    const double many = WindowWorkMs(RunSkin(skin(10001)));
    EXPECT_GT(many, 0.0);
    EXPECT_LT(many, 2.0 * one + 5000.0) << "ms of the window's work, against " << one << " for one request";
}

// A chain of scripts that run each other (actions, value-changed scripts) is not cut before its
// sixteenth step, a ring of actions of any length is refused, and where runs nest too deep for
// the thread, the run refused says why (it was cut at 16 without a word, and a ring of 16 or more
// actions was never refused as one).
TEST(ScriptRunsSkinHost, ChainsOfScriptsRunWholeAndRingsOfAnyLengthAreRefused)
{
    const auto actions = [](int count, bool ring)
    {
        std::string model = R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)"
                            R"(<PARAM id="steps" min="0" max="100000" exposed="true"/>)";
        for (int i = 0; i < count; ++i)
        {
            const std::string next = i + 1 < count ? "a" + std::to_string(i + 1) + "();" : ring ? "a0();" : "Proof();";
            model += "<ACTION id=\"a" + std::to_string(i) + "\" type=\"Script\" script=\"steps += 1; " + next + "\" exposed=\"true\"/>";
        }
        return model;
    };
    std::string callbacks = R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)";
    for (int i = 0; i < 16; ++i)
        callbacks += "<PARAM id=\"p" + std::to_string(i) + "\" max=\"10\" exposed=\"true\" on_value_changed_script=\"" +
                     (i + 1 < 16 ? "p" + std::to_string(i + 1) + " = 1;" : std::string("Proof();")) + "\"/>";
    const std::string once = std::string(kProofs) + "bool done = false;\nvoid Main() { if (done) return; done = true; ";
    const std::string startActions = once + "a0(); }\n";
    const std::string ringRefused = "Error: Action 'a0' not run: it was started again while it ran";
    const std::string tooDeep = "Error: Script not run: scripts that run each other (actions, value changes, callbacks, "
                                "exec() and eval()) nest more than 64 deep";
    const SRunsSkin cases[] = {
        {"a chain of sixteen actions", Skin(actions(16, false)), {{"main.as", startActions}}, {kProof}, {tooDeep}},
        {"a chain of sixteen value-changed scripts", Skin(callbacks), {{"main.as", once + "p0 = 1; }\n"}}, {kProof}, {tooDeep}},
        {"a ring of twenty actions", Skin(actions(20, true)), {{"main.as", startActions}}, {ringRefused}, {tooDeep}},
        {"a ring of a hundred actions", Skin(actions(100, true)), {{"main.as", startActions}}, {tooDeep}, {}},
        {"exec() inside exec() without end", Skin(R"(<SCRIPT src="main.as"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)"),
         {{"main.as", "int depth = 0;\nvoid Again() { depth++; exec(\"Again();\"); }\n"
                      "bool done = false;\nvoid Main() { if (done) return; done = true; Again(); }\n"}},
         {"Error: exec() or eval() not run: texts run by exec() and eval() nest more than 16 deep in "}, {}},
    };
    for (const SRunsSkin& c : cases)
    {
        const std::string said = RunSkin(c);
        EXPECT_LE(Count(said, "not run: "), 1u) << c.name << "\n" << said;
    }
}

// Skins that held the window without a stop: one whose work (its callbacks' runs each leaving
// garbage for the collector, collection changes, nested skins reloaded, a message box) escaped
// its share, found by fuzzing, which kept the window busy for over a minute of a render; one whose
// scripts held half of the window for as long as the render ran, which a render waited for. The
// render no longer waits for the window, and over a render long enough for them to spend their
// share, each is stopped with its reason, the window's work within a few seconds.
TEST(ScriptRunsSkinHost, SkinsThatHeldTheWindowWithoutEndAreStoppedWithAReason)
{
    const SRunsSkin cases[] = {
        {"callbacks whose runs each leave garbage, collections, nested skins and a message box (found by fuzzing)",
         R"case(<SKIN><MODEL><SCRIPT src="s.as"/><PARAM id="p0" min="-1e308" max="1e308" exposed="true" on_value_changed_script="OnP();"/><PARAM id="p1" exposed="true"/><PARAM id="p2" max="100" exposed="true"/><PARAM id="p3" max="1000000" exposed="true"/><PARAM id="b" type="boolean" exposed="true"/><PARAM id="e" type="integer" min="0" max="3" enum_values="a;b;c;d" exposed="true"/><STRING id="t0" exposed="true"/><STRING id="t1" exposed="true"/><CURVE id="c0" exposed="true"/><CURVE id="c1" exposed="true"/><FORMULA_CURVE id="fc" formula="c0(x)*p1+p2" exposed="true"/><CURVE_FROM_PARAM_OVER_TIME id="hist" param_id="p1" duration_ms="2000" refresh_time_ms="10" exposed="true"/><SURFACE id="s0" exposed="true"/><FORMULA_SURFACE id="fs" formula="s0(x,y)+c0(x)" exposed="true"/><ACTION id="act" type="Script" script="Act();" exposed="true"/><ACTION id="box" type="DisplayMessageBox" title="t" message="m" button0="ok" button0_action_id="act" close_button="button0" exposed="true"/><COLLECTION id="rows" count="2" max_count="16" exposed="true"><PARAM id="$item_id$.q" exposed="true" on_value_changed_script="Item();"/><STRING id="$item_id$.t" exposed="true"/><TIMER id="$item_id$.tm" refresh_time_ms="30"/><ACTION_TRIGGER script="Item();" event_id="$item_id$.tm.elapsed"/><EXPOSED_OBJECTS object_ids="$item_id$.q.value_changed"/><COLLECTION id="$item_id$.cells" count="2" max_count="8" item_name="cell" exposed="true"><PARAM id="$cell$.v" exposed="true"/></COLLECTION></COLLECTION><TIMER id="tick" refresh_time_ms="20"/><TIMER id="tick2" refresh_time_ms="7"/><ACTION_TRIGGER script="Main();" event_id="tick.elapsed"/><EXPOSED_OBJECTS object_ids="tick.elapsed;tick2.elapsed;p0.value_changed;p2.value_changed;t0.value_changed;rows.count.value_changed;sub.src;sub.innerVUIML;win.visible"/></MODEL><ROW><FOREACH collection_id="rows"><COLUMN><PARAM_TEXT param_id="$rows_item_id$.q" width="20" height="10"/></COLUMN></FOREACH></ROW><CURVE_GRAPH curve_id="c0" width="40" height="20"/><CURVE_GRAPH curve_id="fc" width="40" height="20"/><VIEW_3D width="30" height="30"><GL_OBJECT_3D render_script="Draw();"/></VIEW_3D><VUIML_WIDGET id="sub" src="inner.xml" width="40" height="12"/><WINDOW id="win" visible="false" width="40" height="40"><TEXT value="w" width="20" height="10"/></WINDOW><TEXT value="after" width="40" height="20"/></SKIN>)case",
         {{"inner.as", R"case(int k = 0;
void ITick() { k++; if (k > 50) return; t0 = "from-sub"; { string s = t0; t0 = s + "x"; } p1 = p1 + 0.1; }
)case"},
          {"inner.xml", R"case(<SKIN><MODEL><SCRIPT src="inner.as"/><EXPOSED_OBJECTS object_ids="p1;t0;sub.src;sub.innerVUIML"/><PARAM id="iq" exposed="true"/><TIMER id="it" refresh_time_ms="20"/><ACTION_TRIGGER script="ITick();" event_id="it.elapsed"/></MODEL><TEXT value="inner" width="30" height="10"/></SKIN>)case"},
          {"inner2.xml", R"case(<SKIN><MODEL><SCRIPT src="inner.as"/><EXPOSED_OBJECTS object_ids="p1;t0;sub.src;sub.innerVUIML"/><PARAM id="iq" exposed="true"/><TIMER id="it" refresh_time_ms="20"/><ACTION_TRIGGER script="ITick();" event_id="it.elapsed"/></MODEL><TEXT value="inner2" width="30" height="10"/></SKIN>)case"},
          {"s.as", R"case(int n__ = 0;
string BIG;
void MakeBig() { if (BIG.length() == 0) BIG.resize(10); }
double NAN = fpFromIEEE(uint64(0x7ff8000000000000)); double INF = 1e308 * 10;
array<int> ga = {3, 1, 2}; array<K@> gk; dictionary gd; any@ gany; ref gref; string gs = "abc"; K@ gobj; Vt::Object@ go; bytecode@ gb;
class K { int v; K@ next; void D() { { double v = double(ga.length()); v = v / NAN; } } int opCmp(const K &in o) const {  return v - o.v; } bool opEquals(const K &in o) const {  return v == o.v; } K& opAssign(const K &in o) {  v = o.v; return this; } void M() {  } }
int R(int n) { if (n <= 0) return 0;  return R(n - 1) + 1; }
bool Less(const int &in a, const int &in b) { sub.innerVUIML = ""; return a < b; }
bool LessK(const K@ &in a, const K@ &in b) { { string s = t1; gs = s + t1; } return a is null ? false : b is null ? true : a.v < b.v; }
void F0() { { uint cnt; double v = parseFloat(gs, cnt); int64 w = parseInt(gs, 37, cnt); } { array<K> vv(3); vv.sortAsc(); int i = vv.find(K()); } }
void F1() { rows.count = 2147483647; }
void F2() { { string s = "'"; t1 = s + t1; } gk.sort(LessK); { Vt::Object@ o = c0; @go = o; } { double v = rows[uint(p0)].cells[16].v; v = v / 0.25; } }
void F3() { { uint cnt; double v = parseFloat(gs, cnt); int64 w = parseInt(gs, 10, cnt); } for (int i = 0; i < 3; i++) { { array<string>@ parts = gs.split(""); gs = join(parts, "xy"); } } if (gobj !is null) { @gobj.next = K(); @gobj.next.next = gobj; } }
void Cb0() { { K k; k.v = 3; gk.insertLast(k); } rows[0].t = BIG; }
void Cb1() { for (int i = 0; i < 3; i++) { rows[4294967295].q = s0(2, 100); } { array<int>@ h = ga; ga.resize(0); h.insertLast(1); } p3 = p3 + 1; }
void Cb2() {  }
void OnP() { try { for (int i = 0; i < 3; i++) { p2 += 2147483647; } { array<K> vv(3); vv.sortAsc(); int i = vv.find(K()); } } catch { { array<K> vv(50); vv.sortAsc(); int i = vv.find(K()); } } gd.set("b", 2); tick.elapsed += Cb0; }
void Act() { tick2.elapsed += Cb0; win.visible = 0; { Vt::Object@ o = rows; @go = o; } }
void Draw() {  }
void Item() { F1(); print(gs); if (rand() > 7) { p3 -= 4294967295; } else { sub.innerVUIML = ""; } box(); }
void Main() { MakeBig(); n__++; if (n__ > 1) return; tick2.elapsed -= Cb0; F3(); if (rows[15].q > 2) { gk.removeLast(); } else { gk.insertAt(0, K()); } }
)case"}},
         {"Error: Script stopped: "},
         {},
         30.0},
        {"scripts that would hold half of the window for the whole render",
         R"case(<SKIN><MODEL><SCRIPT src="s.as"/><PARAM id="p0" min="-1e308" max="1e308" exposed="true" on_value_changed_script="OnP();"/><PARAM id="p1" exposed="true"/><PARAM id="p2" max="100" exposed="true"/><PARAM id="p3" max="1000000" exposed="true"/><PARAM id="b" type="boolean" exposed="true"/><PARAM id="e" type="integer" min="0" max="3" enum_values="a;b;c;d" exposed="true"/><STRING id="t0" exposed="true"/><STRING id="t1" exposed="true"/><CURVE id="c0" exposed="true"/><CURVE id="c1" exposed="true"/><FORMULA_CURVE id="fc" formula="c0(x)*p1+p2" exposed="true"/><CURVE_FROM_PARAM_OVER_TIME id="hist" param_id="p1" duration_ms="2000" refresh_time_ms="10" exposed="true"/><SURFACE id="s0" exposed="true"/><FORMULA_SURFACE id="fs" formula="s0(x,y)+c0(x)" exposed="true"/><ACTION id="act" type="Script" script="Act();" exposed="true"/><ACTION id="box" type="DisplayMessageBox" title="t" message="m" button0="ok" button0_action_id="act" close_button="button0" exposed="true"/><COLLECTION id="rows" count="2" max_count="16" exposed="true"><PARAM id="$item_id$.q" exposed="true" on_value_changed_script="Item();"/><STRING id="$item_id$.t" exposed="true"/><TIMER id="$item_id$.tm" refresh_time_ms="30"/><ACTION_TRIGGER script="Item();" event_id="$item_id$.tm.elapsed"/><EXPOSED_OBJECTS object_ids="$item_id$.q.value_changed"/><COLLECTION id="$item_id$.cells" count="2" max_count="8" item_name="cell" exposed="true"><PARAM id="$cell$.v" exposed="true"/></COLLECTION></COLLECTION><TIMER id="tick" refresh_time_ms="20"/><TIMER id="tick2" refresh_time_ms="7"/><ACTION_TRIGGER script="Main();" event_id="tick.elapsed"/><EXPOSED_OBJECTS object_ids="tick.elapsed;tick2.elapsed;p0.value_changed;p2.value_changed;t0.value_changed;rows.count.value_changed;sub.src;sub.innerVUIML;win.visible"/></MODEL><ROW><FOREACH collection_id="rows"><COLUMN><PARAM_TEXT param_id="$rows_item_id$.q" width="20" height="10"/></COLUMN></FOREACH></ROW><CURVE_GRAPH curve_id="c0" width="40" height="20"/><CURVE_GRAPH curve_id="fc" width="40" height="20"/><VUIML_WIDGET id="sub" src="inner.xml" width="40" height="12"/><WINDOW id="win" visible="false" width="40" height="40"><TEXT value="w" width="20" height="10"/></WINDOW><TEXT value="after" width="40" height="20"/></SKIN>)case",
         {{"inner.as", R"case(int k = 0;
void ITick() { k++; if (k > 50) return; sub.src = "inner2.xml"; }
)case"},
          {"inner.xml", R"case(<SKIN><MODEL><SCRIPT src="inner.as"/><EXPOSED_OBJECTS object_ids="p1;t0;sub.src;sub.innerVUIML"/><PARAM id="iq" exposed="true"/><TIMER id="it" refresh_time_ms="20"/><ACTION_TRIGGER script="ITick();" event_id="it.elapsed"/></MODEL><TEXT value="inner" width="30" height="10"/></SKIN>)case"},
          {"inner2.xml", R"case(<SKIN><MODEL><SCRIPT src="inner.as"/><EXPOSED_OBJECTS object_ids="p1;t0;sub.src;sub.innerVUIML"/><PARAM id="iq" exposed="true"/><TIMER id="it" refresh_time_ms="20"/><ACTION_TRIGGER script="ITick();" event_id="it.elapsed"/></MODEL><TEXT value="inner2" width="30" height="10"/></SKIN>)case"},
          {"s.as", R"case(int n__ = 0;
string BIG;
void MakeBig() { if (BIG.length() == 0) BIG.resize(1000); }
double NAN = fpFromIEEE(uint64(0x7ff8000000000000)); double INF = 1e308 * 10;
array<int> ga = {3, 1, 2}; array<K@> gk; dictionary gd; any@ gany; ref gref; string gs = "abc"; K@ gobj; Vt::Object@ go; bytecode@ gb;
class K { int v; K@ next; void D() { @go = rows[15]; } int opCmp(const K &in o) const { ga.resize(100); return v - o.v; } bool opEquals(const K &in o) const {  return v == o.v; } K& opAssign(const K &in o) {  v = o.v; return this; } void M() {  } }
int R(int n) { if (n <= 0) return 0; { string s = rows[uint(p0)].t; } return R(n - 1) + 1; }
bool Less(const int &in a, const int &in b) {  return a < b; }
bool LessK(const K@ &in a, const K@ &in b) { gs.resize(gs.length() * 2 + 1); return a is null ? false : b is null ? true : a.v < b.v; }
void F0() { @gobj = K(); { double v = c0(100) + c1(1e-320); v = v / NAN; } try { gk.removeLast(); gk.removeLast(); } catch { { uint cnt; double v = parseFloat(gs, cnt); int64 w = parseInt(gs, 36, cnt); } } }
void F1() { gd.set("c", @K()); { array<int>@ h = ga; ga.resize(0); h.insertLast(1); } R(100); F2(); }
void F2() { @gb = compile("{ uint cnt; double v = parseFloat(gs, cnt); int64 w = parseInt(gs, 0, cnt); }"); if (gb !is null) exec(gb); print(gs); R(1999); b = e * 0.25 + p0; }
void F3() { F0(); { Vt::Object@ o = act; @go = o; } t1 = BIG; { string s = rows[2].t; } }
void Cb0() { for (int i = 0; i < 10; i++) { { dictionary d2 = gd; gd = d2; gd["k"] = @gd; } } }
void Cb1() { win.visible = 0; for (int i = 0; i < 100; i++) { @gany = any(gs); } p3 = p3 + 1; }
void Cb2() { gk.insertAt(0, K()); if (double(ga.length()) > -1) { rows.count = 4294967295; } else { { string s = rows[16].t; } } box(); }
void OnP() { c1 = hist; }
void Act() { { array<string>@ parts = gs.split("a"); gs = join(parts, gs); } tick2.elapsed += Cb1; sub.src = "inner.xml"; }
void Draw() { { string s = rows[1].t; } p0 = fc(-1e308); }
void Item() { box(); }
void Main() { MakeBig(); n__++; if (n__ > 3) return; gany.store(@gd); }
)case"}},
         {"Error: Script stopped: "},
         {},
         30.0},
    };
    for (const SRunsSkin& c : cases)
    {
        const std::string said = RunSkin(c);
        EXPECT_LT(WindowWorkMs(said), 10000.0) << c.name << "\n" << said;
    }
}

// Twenty thousand nested skins written in the skin itself, no script: each is a skin of its own to
// build, and the first frame waited for all of them (2,000 took 12 s in a Release build and two
// minutes under a sanitizer). The load goes no further once the skin's work took four seconds of
// the window, said with the reason, and the skins it falls back on get four seconds each.
TEST(ScriptRunsSkinHost, ALoadOfThousandsOfNestedSkinsIsBoundedInTime)
{
    std::string nested;
    for (int i = 0; i < 20000; ++i)
        nested += R"(<VUIML_WIDGET innerVUIML="&lt;SKIN width=&quot;4&quot; height=&quot;4&quot;&gt;&lt;TEXT )"
                  R"(value=&quot;x&quot; width=&quot;4&quot; height=&quot;4&quot;/&gt;&lt;/SKIN&gt;"/>)";
    CScratch scratch;
    const auto started = std::chrono::steady_clock::now();
    const HostTest::CRun run =
        HostTest::RunWithSkin(scratch, R"(<SKIN width="200" height="60"><ROW>)" + nested + "</ROW></SKIN>", {});
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said;
    EXPECT_EQ(run.status, 1) << said;
    EXPECT_TRUE(Says(said, "the skin goes beyond its limit of 4000 ms of the window's time to load")) << said;
    EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << said;
    EXPECT_LT(seconds, 60);
}

// A label handed megabytes (here in the skin itself, where a file may hold 16 MB) was measured
// whole before the first frame: seconds and a gigabyte for ten megabytes. Only its start is laid
// out now, so it shows about as soon as a short one, measured beside it on the same machine.
TEST(ScriptRunsSkinHost, ALabelOfMegabytesShowsAboutAsSoonAsAShortOne)
{
    const auto label = [](const std::string& value)
    { return SRunsSkin{"a label", Skin("", "<TEXT value=\"" + value + "\" width=\"120\" height=\"20\"/>"), {}, {}, {}}; };
    std::string megabytes;
    for (int i = 0; i < 1024 * 1024; ++i)
        megabytes += "w\xC3\xA9rds ";
    const double reference = FirstFrameMs(RunSkin(label("words")));
    ASSERT_GT(reference, 0.0);
    const double shown = FirstFrameMs(RunSkin(label(megabytes)));
    EXPECT_GT(shown, 0.0);
    EXPECT_LT(shown, 3.0 * reference + 2000.0) << "ms to the first frame, against " << reference << " for a short label";
}

} // namespace script_runs_skin_host
} // namespace
