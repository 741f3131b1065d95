// The load report of a preset's own skin, as tessellar-host --gui-png tells it: once, in the run's
// report (the bundle printed every line to the standard error stream as well); the reasons of a
// factory skin that was refused, which leaves the insert without a view; a refusal that came many
// times told once with its count, and a report too long for the run's report cut after a line,
// saying how many lines were left out.

#include "HostTestSettings.h"
#include "appengine/ui/RefusedSkinCases.h"
#include "host/SoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace HostSkinReportTests
{

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(HostSkinReport, TheLoadReportIsPrintedOnce)
{
    HostTest::CScratch scratch;
    std::string error;
    ASSERT_TRUE(
        Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.05), error))
        << error;
    const std::string skin = scratch.Write("own.xml", R"(<SKIN background_color="#203040" margin="4">
  <TEXT value="Own" width="12px" height="20"/></SKIN>)");
    scratch.Write("preset.xml",
                  "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
                  "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
                      skin + "\" changedSincePresetLoaded=\"0\"/></Preset>");
    const HostTest::CRun run = HostTest::RunHost(
        {"--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"}, scratch.Path());
    const std::string warning = "TEXT: width=\"12px\": the text after the number is passed over.";
    EXPECT_TRUE(HostTest::Says(run.out, "skin: Warning: ")) << run.out;
    EXPECT_EQ(Occurrences(run.out + run.err, warning), 1) << "out:\n" << run.out << "\nerr:\n" << run.err;
}


TEST(HostSkinReport, ARefusedFactorySkinIsReportedWithItsReasons)
{
    for (const RefusedSkins::SRefusedSkin& c : RefusedSkins::Cases())
    {
        SCOPED_TRACE(c.name);
        HostTest::CScratch scratch;
        std::filesystem::create_directories(scratch.File("outside"));
        scratch.Write("outside/other.xml", "<SKIN/>");
        const std::filesystem::path skins = HostTest::MakeBundleWithSkin(scratch.File("bundles"), c.skin(scratch.File("outside")));
        ASSERT_TRUE(RefusedSkins::WriteFiles(c, skins));
        std::string error;
        ASSERT_TRUE(
            Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.05), error))
            << error;
        scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"", ""));
        const HostTest::CRun run = HostTest::RunHost({"--bundles", scratch.File("bundles"), "--gui-png", "window.png",
                                                     "input.wav", "output.wav", "preset.xml"},
                                                    scratch.Path());
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.signal, 0) << said.substr(0, 4000);
        EXPECT_EQ(run.status, 1) << said.substr(0, 4000);
        for (const std::string& reason : c.reasons)
        {
            const std::string expected = RefusedSkins::ForSkin(reason, "default.xml");
            // Half a million elements take a slow build (a sanitizer's) longer to read than a load
            // may take (the in-process refusal tests, on a clock that does not move, see the
            // element limit itself): refused for its time, the report says so.
            const bool forItsTime = reason.find(" elements") != std::string::npos &&
                                    HostTest::Says(said, "the skin goes beyond its limit of 4000 ms of the window's time");
            EXPECT_TRUE(HostTest::Says(said, expected) || forItsTime) << expected << "\n" << said.substr(0, 4000);
        }
    }
}

// The lines of the text from the first that holds `from` on.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& from)
{
    std::vector<std::string> lines;
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        return lines;
    at = text.rfind('\n', at);
    at = at == std::string::npos ? 0 : at + 1;
    while (at < text.size())
    {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

struct SReportRun
{
    HostTest::CRun run;
    std::string said;
};

SReportRun RunWithFactorySkin(const std::string& skin, const std::vector<std::pair<std::string, std::string>>& files)
{
    HostTest::CScratch scratch;
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin, files);
    std::string error;
    EXPECT_TRUE(
        Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), HostTest::Ramp(2, 0.05), error))
        << error;
    scratch.Write("preset.xml", HostTest::MakePreset("p1=\"1\" p2=\"1\"", ""));
    SReportRun result;
    result.run = HostTest::RunHost(
        {"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav", "preset.xml"},
        scratch.Path());
    result.said = result.run.out + result.run.err;
    return result;
}

// A skin whose load failed (an element of it failed, which ends the load "Fatal error: skin
// loading failed") fails the run as a refused one does, after its picture and its report; an error
// of an element that went on (a name that does not exist) is the report's, and the run ends well.
TEST(HostSkinReport, ASkinWhoseLoadFailedFailsTheRunAndAnErrorThatWentOnDoesNot)
{
    struct SCase
    {
        const char* name;
        const char* body;
        int status;
        const char* said;
    };
    const SCase cases[] = {
        {"a script without src", "<SCRIPT/>", 1, "- error: SCRIPT: missing mandatory src attribute."},
        {"a script whose file is missing", R"(<SCRIPT src="gone.as"/>)", 1, "gone.as'"},
        {"a value text of no object", R"(<PARAM_TEXT param_id="nowhere" width="20" height="20"/>)", 0,
         "- error: nowhere: Unknown identifier (object does not exist)."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SReportRun r = RunWithFactorySkin(RefusedSkins::Skin(c.body), {});
        EXPECT_EQ(r.run.signal, 0) << r.said.substr(0, 4000);
        EXPECT_EQ(r.run.status, c.status) << r.said.substr(0, 4000);
        EXPECT_TRUE(HostTest::Says(r.run.out, "gui: the insert's window, 240 x 80")) << r.run.out;
        EXPECT_TRUE(HostTest::Says(r.run.out, c.said)) << r.run.out;
        EXPECT_EQ(HostTest::Says(r.run.out, "- error: Fatal error: skin loading failed"), c.status == 1) << r.run.out;
        EXPECT_EQ(HostTest::Says(r.run.err, "tessellar-host: the skin of the insert's window failed to load (its "
                                            "report says why): the picture shows what was made of it"),
                  c.status == 1)
            << r.run.err;
    }
}

TEST(HostSkinReport, ARefusalThatCameManyTimesIsOneLineWithItsCount)
{
    std::string includes;
    for (int i = 0; i < 276; ++i)
        includes += "<INCLUDE file=\"part.xml\"/>\n";
    const SReportRun r = RunWithFactorySkin(RefusedSkins::Skin(includes), {{"part.xml", "<SKIN><ROW/></SKIN>"}});
    EXPECT_EQ(r.run.signal, 0) << r.said.substr(0, 4000);
    const std::string refusal = "Invalid file: 'SKIN' is reserved for root element";
    EXPECT_EQ(Occurrences(r.said, refusal), 1) << r.said.substr(0, 4000);
    EXPECT_TRUE(HostTest::Says(r.said, "- error: " + refusal + " (276 times)\n")) << r.said.substr(0, 4000);
}

TEST(HostSkinReport, AReportTooLongIsCutAfterALineSayingHowManyLinesWereLeftOut)
{
    constexpr int kActions = 2000;
    std::string actions;
    for (int i = 0; i < kActions; ++i)
        actions += "<ACTION type=\"T" + std::to_string(10000 + i) + "\" id=\"a" + std::to_string(i) + "\"/>\n";
    const SReportRun r = RunWithFactorySkin(RefusedSkins::Skin("<MODEL>\n" + actions + "</MODEL>"), {});
    EXPECT_EQ(r.run.signal, 0) << r.said.substr(0, 4000);
    const std::vector<std::string> lines = LinesFrom(r.said, "There were errors while loading default.xml:");
    ASSERT_FALSE(lines.empty()) << r.said.substr(0, 4000);
    EXPECT_TRUE(HostTest::Says(lines[0], "skin: Error: VUIML Loading Error: There were errors while loading default.xml:"))
        << lines[0];
    // Whole lines, in the order of the actions, the first named by its line; then the note.
    int named = 0;
    std::size_t note = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        if (lines[i].rfind("- error: T", 0) != 0)
        {
            note = i;
            break;
        }
        const std::string expected = "- error: T" + std::to_string(10000 + named) + ": unkown action type (line " +
                                     std::to_string(named + 2) + " of default.xml)";
        ASSERT_EQ(lines[i], expected);
        ++named;
    }
    EXPECT_GT(named, 10);
    EXPECT_LT(named, kActions);
    ASSERT_LT(note, lines.size()) << "no note on the lines left out";
    EXPECT_TRUE(std::regex_match(lines[note], std::regex(R"(\(\d+ more lines left out\))"))) << lines[note];
}

} // namespace HostSkinReportTests
