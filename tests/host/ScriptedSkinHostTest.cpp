// A hostile skin as the product's factory skin, through the program a user runs: scripts that
// nest 50,000 levels deep, in a script file and in text a timer's script builds and hands to
// exec(), are refused with their reasons, a script's run-time exception is reported, and the host
// draws the window and writes the render.

#include "HostTestSettings.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::RunHost;
using HostTest::Says;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The effect bundle with `skin` as its factory skin, beside the scripts: its program linked, its
// resources copied.
void MakeBundleWithSkin(const fs::path& bundles, const std::string& skin,
                        const std::vector<std::pair<std::string, std::string>>& scripts)
{
    const fs::path from = fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm" / "Contents";
    const fs::path to = bundles / "TessellarFx.dpm" / "Contents";
    fs::create_directories(to / "MacOS");
    fs::create_symlink(from / "MacOS" / "TessellarFx", to / "MacOS" / "TessellarFx");
    fs::copy_file(from / "Info.plist", to / "Info.plist");
    fs::copy(from / "Resources", to / "Resources", fs::copy_options::recursive);
    const fs::path skins = to / "Resources" / "TessellarFx data" / "Skins";
    Write(skins / "default.xml", skin);
    for (const auto& [name, text] : scripts)
        Write(skins / name, text);
}

struct SHostile
{
    const char* name;
    std::string skin;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::string> said;
};

// The reported reproducers, each run once from a timer of the skin.
std::string OnTick(int n, const std::string& script)
{
    const std::string flag = "once" + std::to_string(n);
    return "<ACTION_TRIGGER event_id=\"tick.elapsed\" script='if (" + flag + ") { " + flag + " = false; " + script +
           " }'/>";
}

TEST(ScriptedSkinHost, DeepScriptsAreRefusedAndScriptErrorsReportedWithoutACrash)
{
    const std::string head = R"(<SKIN width="240" height="80" background_color="#203040"><MODEL>)";
    const std::string tail = R"(</MODEL><TEXT value="scripted" width="200" height="20"/></SKIN>)";
    const SHostile cases[] = {
        {"a script file 50,000 template arguments deep",
         head + R"(<SCRIPT src="deep.as"/>)" + tail,
         {{"deep.as", "void Main() { " + Repeat("array<", 50000) + "int" + Repeat(">", 50000) + " a; }\n"}},
         {"Error: Script nests template arguments deeper than 8 levels in ", "deep.as(1:68)"}},
        {"texts a timer's script builds and runs",
         head + R"(<SCRIPT src="state.as"/><TIMER id="tick" refresh_time_ms="10"/>)" +
             OnTick(1, R"(string s="int x=0;if(x&lt;0)x=1;";for(int i=0;i&lt;50000;i++)s+="else if(x&lt;0)x=1;";exec(s);)") +
             OnTick(2, R"(string t="void Main(){";for(int i=0;i&lt;50000;i++)t+="array&lt;";exec(t+"int");)") +
             OnTick(3, R"(string u="int x=1";for(int i=0;i&lt;200000;i++)u+="+1";exec(u+";");)") +
             OnTick(4, "array&lt;int&gt; e; e[1] = 0;") + tail,
         {{"state.as", "bool once1 = true, once2 = true, once3 = true, once4 = true;\n"}},
         {"Error: Script nests brackets, blocks or statements deeper than 100 levels",
          "Error: Script nests template arguments deeper than 8 levels", "Error: Script is too large to compile",
          "Exception: Index out of bounds"}},
    };
    for (const SHostile& c : cases)
    {
        CScratch scratch;
        MakeBundleWithSkin(scratch.File("bundles"), c.skin, c.scripts);
        std::string error;
        ASSERT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
        scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));

        const HostTest::CRun run = RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                            "input.wav", "output.wav", "preset.xml"},
                                           scratch.Path());
        const std::string said = run.out + run.err;
        // A skin that reports errors makes the run answer 1; nothing ends it otherwise.
        EXPECT_EQ(run.signal, 0) << c.name << "\n" << said;
        EXPECT_LE(run.status, 1) << c.name << "\n" << said;
        EXPECT_GE(run.status, 0) << c.name << "\n" << said;
        for (const std::string& part : c.said)
            EXPECT_TRUE(Says(said, part)) << c.name << ": " << part << "\n" << said;
        EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
        EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
    }
}

} // namespace
