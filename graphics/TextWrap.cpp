#include "graphics/TextWrap.h"

namespace Velto::Graphics
{

namespace
{

// Whether a line may end before the byte at `at`: not inside a character, nor between a letter and
// a combining mark that belongs to it (U+0300 to U+036F, the marks Latin text is written with).
bool IsBreakable(const std::string& text, std::size_t at)
{
    if (at == 0 || at >= text.size())
        return at > 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if ((byte(at) & 0xC0) == 0x80)
        return false;
    const bool combining = at + 1 < text.size() &&
                           ((byte(at) == 0xCC && byte(at + 1) >= 0x80) || (byte(at) == 0xCD && byte(at + 1) < 0xB0));
    return !combining;
}

// The next place after `at` where a line may end (the text's size at its end).
std::size_t NextBreakable(const std::string& text, std::size_t at)
{
    do
        ++at;
    while (at < text.size() && !IsBreakable(text, at));
    return at;
}

// Where a line of the width that starts at `from` in the word ends: after the last hyphen that
// fits, else after as many characters as fit (one at least, so that every line takes something);
// the word's size when the rest fits. Looked for from `from`, doubling and then halving, so that a
// long word costs a few measures of about a line's length for each line it fills.
std::size_t FittingEnd(const std::string& word, std::size_t from, int width,
                       const std::function<int(const std::string&)>& measure)
{
    // The places where a line may end, as far as looked; ends[fit] fits (or is the first
    // character, which goes whatever its width), ends[over] does not.
    std::vector<std::size_t> ends{NextBreakable(word, from)};
    std::size_t fit = 0;
    std::size_t over = 0;
    const auto fits = [&](std::size_t index) { return measure(word.substr(from, ends[index] - from)) <= width; };
    if (ends[0] >= word.size())
        return word.size();
    for (std::size_t step = 1; over == 0; step *= 2)
    {
        while (ends.size() <= fit + step && ends.back() < word.size())
            ends.push_back(NextBreakable(word, ends.back()));
        const std::size_t next = std::min(fit + step, ends.size() - 1);
        if (next == fit)
            return word.size();
        if (fits(next))
        {
            if (ends[next] >= word.size())
                return word.size();
            fit = next;
        }
        else
            over = next;
    }
    while (over - fit > 1)
    {
        const std::size_t middle = fit + (over - fit) / 2;
        if (fits(middle))
            fit = middle;
        else
            over = middle;
    }
    const std::size_t end = ends[fit];
    for (std::size_t hyphen = end - 1; hyphen > from; --hyphen)
        if (word[hyphen] == '-')
            return hyphen + 1;
    return end;
}

// False once `lines` holds as many as asked for.
bool WrapParagraph(const std::string& paragraph, int width, const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>& lines, std::size_t maxLines)
{
    if (width <= 0)
    {
        lines.push_back(paragraph);
        return lines.size() < maxLines;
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
        if (!line.empty())
        {
            std::string candidate = line + paragraph.substr(position, wordEnd - position);
            if (measure(candidate) <= width)
            {
                line = std::move(candidate);
                position = wordEnd;
                continue;
            }
            lines.push_back(line);
            if (lines.size() >= maxLines)
                return false;
        }
        // On a line of its own, a word wider than the line is broken; its last part goes on with
        // the words after it.
        std::size_t from = 0;
        if (measure(word) > width)
            for (std::size_t end = FittingEnd(word, from, width, measure); end < word.size();
                 end = FittingEnd(word, from, width, measure))
            {
                lines.push_back(word.substr(from, end - from));
                if (lines.size() >= maxLines)
                    return false;
                from = end;
            }
        line = word.substr(from);
        position = wordEnd;
    }
    lines.push_back(line);
    return lines.size() < maxLines;
}

} // namespace

std::vector<std::string> WrapTextLines(const char* text, int width, const std::function<int(const std::string&)>& measure,
                                       std::size_t maxLines)
{
    std::vector<std::string> lines;
    if (text == nullptr || maxLines == 0)
        return lines;
    const std::string all(text);
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = all.find('\n', start);
        std::string paragraph = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        if (!WrapParagraph(paragraph, width, measure, lines, maxLines) || end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace Velto::Graphics
