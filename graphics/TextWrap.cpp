#include "graphics/TextWrap.h"

namespace Velto::Graphics
{

namespace
{

void WrapParagraph(const std::string& paragraph, int width, const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>& lines)
{
    if (width <= 0)
    {
        lines.push_back(paragraph);
        return;
    }
    std::string line;
    std::size_t position = 0;
    while (position < paragraph.size())
    {
        const std::size_t wordStart = paragraph.find_first_not_of(' ', position);
        if (wordStart == std::string::npos)
            break;
        std::size_t wordEnd = paragraph.find(' ', wordStart);
        if (wordEnd == std::string::npos)
            wordEnd = paragraph.size();
        const std::string word = paragraph.substr(wordStart, wordEnd - wordStart);
        // The spaces before the word stay with it inside a line.
        std::string candidate = line.empty() ? word : line + paragraph.substr(position, wordEnd - position);
        if (!line.empty() && measure(candidate) > width)
        {
            lines.push_back(line);
            candidate = word;
        }
        line = std::move(candidate);
        position = wordEnd;
    }
    lines.push_back(line);
}

} // namespace

std::vector<std::string> WrapTextLines(const char* text, int width, const std::function<int(const std::string&)>& measure)
{
    std::vector<std::string> lines;
    if (text == nullptr)
        return lines;
    const std::string all(text);
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = all.find('\n', start);
        std::string paragraph = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        WrapParagraph(paragraph, width, measure, lines);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace Velto::Graphics
