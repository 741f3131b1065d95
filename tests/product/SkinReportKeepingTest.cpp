// The skin load reports a bundle keeps for its host: what does not fit is left out by whole lines
// (a first line too long to fit at all is cut at a character), and a line says how many went.

#include "product/SkinReportKeeping.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace PluginsFilters::Tests
{
namespace
{

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size())
    {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string LeftOut(std::size_t lines, const char* which)
{
    return "(" + std::to_string(lines) + " " + which + (lines == 1 ? " line left out)" : " lines left out)");
}

// Every room from none to the whole text: what comes back fits, keeps whole lines of the text from
// its start, and names exactly the lines it left out.
TEST(SkinReportCut, KeepsWholeLinesAndCountsTheRest)
{
    const std::vector<std::string> texts = {
        "Error: VUIML Loading Error: There were errors while loading default.xml:\n- error: a\n- error: bb\n"
        "- error: ccc\nWarning: w\n",
        "first\nsecond\nthird without an end",
        "\n\nafter two empty lines\n",
    };
    for (const std::string& text : texts)
    {
        const std::vector<std::string> lines = SplitLines(text);
        for (std::size_t room = 0; room <= text.size() + 1; ++room)
        {
            SCOPED_TRACE(testing::Message() << "room " << room << " of " << testing::PrintToString(text));
            const std::string cut = CutAtLine(text, room);
            ASSERT_LE(cut.size(), room);
            if (text.size() <= room)
            {
                EXPECT_EQ(cut, text);
                continue;
            }
            const std::vector<std::string> kept = SplitLines(cut);
            if (kept.empty())
                continue; // not even room for the note
            ASSERT_EQ(cut.back(), '\n');
            ASSERT_GE(kept.size(), 2u);
            const std::string& first = kept[0];
            if (first != lines[0] && first.size() >= 3 && first.compare(first.size() - 3, 3, "...") == 0)
            {
                // The first line alone did not fit: its start, then the note on the others.
                EXPECT_EQ(kept.size(), 2u);
                EXPECT_EQ(lines[0].compare(0, first.size() - 3, first, 0, first.size() - 3), 0);
                EXPECT_EQ(kept[1], LeftOut(lines.size() - 1, "more"));
                continue;
            }
            const std::size_t whole = kept.size() - 1;
            for (std::size_t i = 0; i < whole; ++i)
                EXPECT_EQ(kept[i], lines[i]) << i;
            EXPECT_EQ(kept.back(), LeftOut(lines.size() - whole, "more"));
        }
    }
}

TEST(SkinReportCut, AFirstLineTooLongIsCutAtACharacter)
{
    // Two bytes a character: no room ends inside one.
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "\xC3\xA9";
    const std::string text = line + "\nnext\nlast\n";
    for (std::size_t room = 30; room < 40; ++room)
    {
        const std::string cut = CutAtLine(text, room);
        ASSERT_LE(cut.size(), room);
        const std::string note = "...\n(2 more lines left out)\n";
        ASSERT_GE(cut.size(), note.size());
        EXPECT_EQ(cut.substr(cut.size() - note.size()), note);
        const std::string start = cut.substr(0, cut.size() - note.size());
        EXPECT_EQ(start.size() % 2, 0u) << room;
        EXPECT_EQ(line.compare(0, start.size(), start), 0);
    }
}

// Each report under its severity, once; a script engine's message names its severity itself; a
// report too long for its room keeps its first lines.
TEST(SkinReportKeeping, ReportsAreKeptOnceUnderTheirSeverityAndALongOneKeepsItsStart)
{
    CKeptSkinReports kept(1000, 100);
    kept.Add("Error", "VUIML Loading Error: refused\n- error: x");
    kept.Add("Error", "VUIML Loading Error: refused\n- error: x");
    kept.Add("Error", "Error: Script not compiled: no time was left in s (1:1)");
    std::string longReport = "VUIML Warning: many\n";
    for (int i = 0; i < 20; ++i)
        longReport += "- warning: w" + std::to_string(i) + "\n";
    kept.Add("Warning", longReport);
    EXPECT_EQ(kept.GetText(), "Error: VUIML Loading Error: refused\n- error: x\n"
                              "Error: Script not compiled: no time was left in s (1:1)\n"
                              "Warning: VUIML Warning: many\n- warning: w0\n- warning: w1\n- warning: w2\n"
                              "(17 more lines left out)\n");
}

// The latest reports stay: the oldest lines go, whole, and the first line says how many.
TEST(SkinReportKeeping, TheOldestLinesGoWholeWhenTheRoomIsFull)
{
    CKeptSkinReports kept(120, 120);
    std::vector<std::string> added;
    for (int i = 0; i < 30; ++i)
    {
        added.push_back("Error: report " + std::to_string(i));
        kept.Add("Error", "report " + std::to_string(i));
        const std::string text = kept.GetText();
        ASSERT_LE(text.size(), 120u);
        const std::vector<std::string> lines = SplitLines(text);
        ASSERT_FALSE(lines.empty());
        const bool cut = lines[0].rfind("(", 0) == 0;
        const std::size_t keptLines = lines.size() - (cut ? 1 : 0);
        ASSERT_LE(keptLines, added.size());
        if (cut)
            EXPECT_EQ(lines[0], LeftOut(added.size() - keptLines, "earlier"));
        else
            EXPECT_EQ(keptLines, added.size());
        for (std::size_t k = 0; k < keptLines; ++k)
            EXPECT_EQ(lines[lines.size() - keptLines + k], added[added.size() - keptLines + k]);
    }
    EXPECT_NE(kept.GetText().find("Error: report 29\n"), std::string::npos);
}

} // namespace
} // namespace PluginsFilters::Tests
