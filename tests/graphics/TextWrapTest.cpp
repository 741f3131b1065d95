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
        {"unbreakable word", 50, {"unbreakable", "word"}},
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
