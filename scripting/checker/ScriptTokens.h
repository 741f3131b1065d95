#pragma once

// A script text cut into tokens as AngelScript's tokenizer cuts it: the same blanks, comments,
// strings and operators, so that what a scan of the text skips as a comment or a literal the
// compiler skips too. The scan of a text's nesting (ScriptNesting.h) reads it through this; the
// reader is all inline, since the scan asks for every token of every text a skin compiles.
//
// Any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace Velto::AngelScriptEngine::ScriptTokens
{

inline bool IsWordStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

inline bool IsWordCharacter(char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// AngelScript's operators, longest first where one begins another.
struct SOperator
{
    const char* text;
    std::size_t size;
};
inline constexpr SOperator kOperators[] = {
    {">>>=", 4}, {"**=", 3}, {"<<=", 3}, {">>=", 3}, {">>>", 3}, {"!is", 3}, {"+=", 2}, {"++", 2}, {"-=", 2},
    {"--", 2},   {"*=", 2},  {"**", 2},  {"/=", 2},  {"%=", 2},  {"==", 2},  {"|=", 2}, {"||", 2}, {"&=", 2},
    {"&&", 2},   {"^=", 2},  {"^^", 2},  {"<=", 2},  {"<<", 2},  {">=", 2},  {">>", 2}, {"::", 2}, {"!=", 2},
    {"+", 1},    {"-", 1},   {"*", 1},   {"/", 1},   {"%", 1},   {"=", 1},   {".", 1},  {"|", 1},  {"&", 1},
    {"^", 1},    {"<", 1},   {">", 1},   {"~", 1},   {";", 1},   {",", 1},   {"{", 1},  {"}", 1},  {"(", 1},
    {")", 1},    {"[", 1},   {"]", 1},   {"?", 1},   {":", 1},   {"!", 1},   {"@", 1}};

// A text packed for comparing in one step: its length and first three characters (all of an
// operator's but ">>>=").
constexpr std::uint32_t Key(const char* text, std::size_t size)
{
    std::uint32_t key = static_cast<std::uint32_t>(size > 255 ? 255 : size) << 24;
    for (std::size_t i = 0; i < 3 && i < size; ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (16 - 8 * i);
    return key;
}

template <std::size_t N>
struct SLiteral
{
    constexpr SLiteral(const char (&literal)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
    char text[N]{};
    static constexpr std::size_t kSize = N - 1;
};

template <SLiteral L>
inline constexpr std::uint32_t kKey = Key(L.text, L.kSize);

inline bool IsAssignment(std::string_view op)
{
    return op.size() >= 2 && op.back() == '=' && op != "==" && op != "!=" && op != "<=" && op != ">=";
}

enum class EToken : std::uint8_t
{
    kWord,     // an identifier or a keyword
    kLiteral,  // a number, a string or a character
    kOperator, // punctuation
    kOther,    // a character the language does not know
};

struct SToken
{
    EToken kind = EToken::kOther;
    std::string_view text;
    int line = 1;
    int column = 1;
    std::size_t offset = 0; // of its first byte in the text
    std::uint32_t key = 0;  // Key(text)
    bool noType = false;    // a word that never names the type of a name after it
};

// Whether the token is this text: the scan asks this of every token many times.
template <SLiteral L>
inline bool Is(const SToken& token)
{
    if (token.key != kKey<L>)
        return false;
    if constexpr (L.kSize <= 3)
        return true;
    else
        return std::memcmp(token.text.data(), L.text, L.kSize) == 0;
}

// The words that may come before a name without being its type.
inline bool IsNoType(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "abstract", "and",      "break",     "case",   "cast",     "catch",     "class",    "const",
        "continue", "default",  "do",        "else",   "enum",     "explicit",  "external", "false",
        "final",    "for",      "from",      "funcdef", "function", "get",      "if",       "import",
        "in",       "inout",    "interface", "is",     "mixin",    "namespace", "not",      "null",
        "or",       "out",      "override",  "private", "property", "protected", "return",  "set",
        "shared",   "super",    "switch",    "this",   "true",     "try",       "typedef",  "while",
        "xor"};
    if (word.size() < 2 || word.size() > 9 || word[0] < 'a' || word[0] > 'x')
        return false;
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Cuts a text into tokens as AngelScript's tokenizer does: the same blanks, comments, strings
// (heredoc strings, and quoted strings that may run over lines until their closing quote) and
// operators, so that what it skips as a comment or a literal the compiler skips too.
class CTokenReader
{
public:
    explicit CTokenReader(std::string_view text) : m_text(text) {}

    bool Next(SToken& token)
    {
        SkipBlanksAndComments();
        if (m_at >= m_text.size())
            return false;
        token.line = m_line;
        token.column = m_column;
        token.offset = m_at;
        const std::size_t start = m_at;
        const char c = m_text[m_at];
        if (IsWordStart(c))
        {
            token.kind = EToken::kWord;
            while (m_at < m_text.size() && IsWordCharacter(m_text[m_at]))
                Advance();
        }
        else if (IsDigit(c) || (c == '.' && m_at + 1 < m_text.size() && IsDigit(m_text[m_at + 1])))
        {
            token.kind = EToken::kLiteral;
            while (m_at < m_text.size() && (IsWordCharacter(m_text[m_at]) || m_text[m_at] == '.'))
                Advance();
        }
        else if (c == '"' || c == '\'')
        {
            token.kind = EToken::kLiteral;
            SkipString();
        }
        else
        {
            token.kind = EToken::kOther;
            std::size_t length = 1;
            const char* at = m_text.data() + m_at;
            const std::size_t left = m_text.size() - m_at;
            for (const SOperator& op : kOperators)
            {
                if (op.text[0] == c && op.size <= left && std::memcmp(op.text, at, op.size) == 0)
                {
                    token.kind = EToken::kOperator;
                    length = op.size;
                    break;
                }
            }
            AdvanceBy(length);
        }
        token.text = m_text.substr(start, m_at - start);
        token.key = Key(token.text.data(), token.text.size());
        token.noType = token.kind == EToken::kWord && IsNoType(token.text);
        return true;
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

    void AdvanceBy(std::size_t count)
    {
        for (; count > 0 && m_at < m_text.size(); --count)
            Advance();
    }

    void SkipBlanksAndComments()
    {
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            const char next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            {
                Advance();
            }
            else if (c == '\xEF' && m_text.substr(m_at, 3) == "\xEF\xBB\xBF")
            {
                AdvanceBy(3);
            }
            else if (c == '/' && next == '/')
            {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    Advance();
            }
            else if (c == '/' && next == '*')
            {
                const std::size_t end = m_text.find("*/", m_at + 2);
                AdvanceBy(end == std::string_view::npos ? m_text.size() - m_at : end + 2 - m_at);
            }
            else
            {
                return;
            }
        }
    }

    void SkipString()
    {
        const std::size_t left = m_text.size() - m_at;
        if (left >= 6 && m_text.substr(m_at, 3) == "\"\"\"")
        {
            const std::size_t end = m_text.find("\"\"\"", m_at + 3);
            AdvanceBy(end == std::string_view::npos ? left : end + 3 - m_at);
            return;
        }
        const char quote = m_text[m_at];
        Advance();
        bool evenSlashes = true;
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            Advance();
            if (c == quote && evenSlashes)
                return;
            evenSlashes = c == '\\' ? !evenSlashes : true;
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_line = 1;
    int m_column = 1;
};

} // namespace Velto::AngelScriptEngine::ScriptTokens
