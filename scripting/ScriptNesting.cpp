#include "scripting/ScriptNesting.h"

#include <vector>

namespace Velto::AngelScriptEngine
{

namespace
{

bool IsWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsControlWord(std::string_view word)
{
    return word == "if" || word == "else" || word == "for" || word == "while" || word == "do" || word == "switch";
}

// One open bracket (the outermost entry stands for the text itself) and what is pending in it.
struct SFrame
{
    int statements = 0;  // control statements whose body has not ended
    int expressions = 0; // "?" and assignments of the expression being read
};

class CNestingScanner
{
public:
    CNestingScanner(std::string_view text, int maxDepth) : m_text(text), m_maxDepth(maxDepth) { m_frames.emplace_back(); }

    SNestingProblem Scan()
    {
        while (m_at < m_text.size())
        {
            if (SkipIgnored())
                continue;
            const std::size_t start = m_at;
            const SNestingProblem place{m_line, m_column};
            const char c = m_text[m_at];
            if (IsWordCharacter(c))
            {
                while (m_at < m_text.size() && IsWordCharacter(m_text[m_at]))
                    Advance();
                const std::string_view word = m_text.substr(start, m_at - start);
                EndOfBlockUnlessElse(word == "else");
                if (IsControlWord(word) && !(word == "if" && m_previousWord == "else"))
                    ++m_frames.back().statements;
                m_previousWord = word;
            }
            else
            {
                Punctuation(c);
                m_previousWord = {};
            }
            if (Depth() > m_maxDepth)
                return place;
        }
        return {};
    }

private:
    void Advance()
    {
        if (m_text[m_at] == '\n')
        {
            ++m_line;
            m_column = 1;
        }
        else
        {
            ++m_column;
        }
        ++m_at;
    }

    void AdvanceTo(std::size_t end)
    {
        while (m_at < end && m_at < m_text.size())
            Advance();
    }

    // White space, comments and literals; true when something was skipped.
    bool SkipIgnored()
    {
        const char c = m_text[m_at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
        {
            Advance();
            return true;
        }
        if (c == '/' && m_at + 1 < m_text.size() && (m_text[m_at + 1] == '/' || m_text[m_at + 1] == '*'))
        {
            const bool line = m_text[m_at + 1] == '/';
            const std::size_t end = m_text.find(line ? "\n" : "*/", m_at + 2);
            AdvanceTo(end == std::string_view::npos ? m_text.size() : end + (line ? 1 : 2));
            return true;
        }
        if (c == '"' && m_text.substr(m_at, 3) == "\"\"\"")
        {
            const std::size_t end = m_text.find("\"\"\"", m_at + 3);
            AdvanceTo(end == std::string_view::npos ? m_text.size() : end + 3);
            EndOfBlockUnlessElse(false);
            return true;
        }
        if (c == '"' || c == '\'')
        {
            std::size_t end = m_at + 1;
            while (end < m_text.size() && m_text[end] != c && m_text[end] != '\n')
                end += m_text[end] == '\\' ? 2 : 1;
            AdvanceTo(end + 1);
            EndOfBlockUnlessElse(false);
            return true;
        }
        return false;
    }

    void Punctuation(char c)
    {
        EndOfBlockUnlessElse(false);
        const char next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
        Advance();
        SFrame& frame = m_frames.back();
        switch (c)
        {
        case '(':
        case '[':
        case '{':
            m_frames.emplace_back();
            return;
        case ')':
        case ']':
        case '}':
            if (m_frames.size() > 1)
                m_frames.pop_back();
            // A block ends the statements waiting for it, unless an else carries on.
            m_afterBlock = c == '}';
            return;
        case ';':
            frame.statements = 0;
            frame.expressions = 0;
            return;
        case ',':
            frame.expressions = 0;
            return;
        case '?':
            ++frame.expressions;
            return;
        case '=':
            // "==" is a comparison; "=" and the compound forms ("+=", "<<=") assign.
            if (next == '=')
                Advance();
            else
                ++frame.expressions;
            return;
        case '!':
        case '<':
        case '>':
            // "!=", "<=", ">=" compare; "<<=" and ">>=" assign.
            if ((c == '<' || c == '>') && next == c)
            {
                Advance();
                if (m_at < m_text.size() && m_text[m_at] == '=')
                {
                    Advance();
                    ++frame.expressions;
                }
            }
            else if (next == '=')
            {
                Advance();
            }
            return;
        default:
            if (next == '=' && (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' ||
                                c == '^'))
            {
                Advance();
                ++frame.expressions;
            }
            return;
        }
    }

    void EndOfBlockUnlessElse(bool isElse)
    {
        if (!m_afterBlock)
            return;
        m_afterBlock = false;
        if (!isElse)
        {
            m_frames.back().statements = 0;
            m_frames.back().expressions = 0;
        }
    }

    int Depth() const
    {
        int depth = static_cast<int>(m_frames.size()) - 1;
        for (const SFrame& frame : m_frames)
            depth += frame.statements + frame.expressions;
        return depth;
    }

    std::string_view m_text;
    int m_maxDepth;
    std::size_t m_at = 0;
    int m_line = 1;
    int m_column = 1;
    std::vector<SFrame> m_frames;
    std::string_view m_previousWord;
    bool m_afterBlock = false;
};

} // namespace

SNestingProblem FindExcessiveNesting(std::string_view text, int maxDepth)
{
    return CNestingScanner(text, maxDepth).Scan();
}

} // namespace Velto::AngelScriptEngine
