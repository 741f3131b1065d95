#include <gtest/gtest.h>

#include "graphics/TextWrap.h"

#include <string>
#include <vector>

using Velto::Graphics::WrapTextLines;

TEST(TextWrap, LinesBreakAtLineFeedsAndBetweenWordsThatDoNotFit)
{
    // Every character 10 pixels wide.
    const auto measure = [](const std::string& line) { return static_cast<int>(line.size()) * 10; };
    struct Case
    {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 0, {"one two three"}},
        {"one two three", 70, {"one two", "three"}},
        {"one two three", 69, {"one", "two", "three"}},
        {"one  two", 80, {"one  two"}},
        {"one  two", 40, {"one", "two"}},
        // A word wider than a line is broken where it fills one, after a hyphen where one fits;
        // its last part goes on with the next word.
        {"unbreakable word", 50, {"unbre", "akabl", "e", "word"}},
        {"unbreakable a", 50, {"unbre", "akabl", "e a"}},
        {"abc-abcabc-abc", 70, {"abc-", "abcabc-", "abc"}},
        {"abc-abcabc-abc", 110, {"abc-abcabc-", "abc"}},
        {"-abcdefgh", 50, {"-abcd", "efgh"}},
        {"abcd", 5, {"a", "b", "c", "d"}},
        {"a\nb c\r\n\nd", 0, {"a", "b c", "", "d"}},
        {"a\nb c", 10, {"a", "b", "c"}},
        {"", 50, {""}},
        {"   ", 50, {""}},
        {" lead", 100, {"lead"}},
        {"trail ", 100, {"trail"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapTextLines(c.text, c.width, measure), c.lines) << '"' << c.text << "\" at " << c.width;
    EXPECT_TRUE(WrapTextLines(nullptr, 10, measure).empty());
}

// A word is broken between characters: never inside one's bytes, nor between a letter and the
// combining mark that follows it.
TEST(TextWrap, AWordIsBrokenBetweenCharactersOnly)
{
    // Every character 10 pixels wide, a combining mark none, as a line of text measures them.
    const auto measure = [](const std::string& line)
    {
        int width = 0;
        for (std::size_t i = 0; i < line.size(); ++i)
        {
            const auto byte = static_cast<unsigned char>(line[i]);
            const bool mark = byte == 0xCC && i + 1 < line.size();
            if ((byte & 0xC0) != 0x80 && !mark)
                width += 10;
        }
        return width;
    };
    // "é" twice as two bytes, then "e" with a combining acute accent (U+0301).
    const std::string word = "\xC3\xA9\xC3\xA9" "e\xCC\x81x";
    EXPECT_EQ(WrapTextLines(word.c_str(), 20, measure),
              (std::vector<std::string>{"\xC3\xA9\xC3\xA9", "e\xCC\x81x"}));
    EXPECT_EQ(WrapTextLines(word.c_str(), 10, measure),
              (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9", "e\xCC\x81", "x"}));
}

// A box asks for one line more than it shows: a long text costs the lines it needs, whatever its
// length, and the last line made tells that more follow.
TEST(TextWrap, NoMoreLinesThanAskedForAreMade)
{
    int measures = 0;
    const auto measure = [&](const std::string& line)
    {
        ++measures;
        return static_cast<int>(line.size()) * 10;
    };
    const std::string word(1 << 20, 'x');
    EXPECT_EQ(WrapTextLines(word.c_str(), 50, measure, 3),
              (std::vector<std::string>{"xxxxx", "xxxxx", "xxxxx"}));
    EXPECT_LT(measures, 40) << "a long word is measured from its start, a line at a time";
    EXPECT_EQ(WrapTextLines("a b c d\ne f", 10, measure, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(WrapTextLines("a", 10, measure, 0).empty());
}
