#include "scripting/ScriptNesting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Velto::AngelScriptEngine
{

namespace
{

bool IsWordStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsWordCharacter(char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// AngelScript's operators, longest first where one begins another.
constexpr std::array<std::string_view, 52> kOperators = {
    ">>>=", "**=", "<<=", ">>=", ">>>", "!is", "+=", "++", "-=", "--", "*=", "**", "/=", "%=", "==", "|=", "||",
    "&=",   "&&",  "^=",  "^^",  "<=",  "<<",  ">=", ">>", "::", "!=", "+",  "-",  "*",  "/",  "%",  "=",  ".",
    "|",    "&",   "^",   "<",   ">",   "~",   ";",  ",",  "{",  "}",  "(",  ")",  "[",  "]",  "?",  ":",  "!",
    "@"};

bool IsAssignment(std::string_view op)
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
};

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
            for (std::string_view op : kOperators)
            {
                if (m_text.substr(m_at, op.size()) == op)
                {
                    token.kind = EToken::kOperator;
                    length = op.size();
                    break;
                }
            }
            AdvanceBy(length);
        }
        token.text = m_text.substr(start, m_at - start);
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
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            {
                Advance();
            }
            else if (m_text.substr(m_at, 3) == "\xEF\xBB\xBF")
            {
                AdvanceBy(3);
            }
            else if (m_text.substr(m_at, 2) == "//")
            {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    Advance();
            }
            else if (m_text.substr(m_at, 2) == "/*")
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

enum class EStatement : std::uint8_t
{
    kIf,
    kLoop, // while, for, switch: a header in parentheses, then the body
    kDo,
    kTry,
    kPlain, // an else or a catch that follows nothing
};

enum class EPhase : std::uint8_t
{
    kHeader,    // its parentheses are still to come or open
    kBody,      // its (first) statement is being read
    kElse,      // an if's else statement, a try's catch block
    kCondition, // a do's while (...)
};

struct SStatement
{
    EStatement kind;
    EPhase phase;
};

enum class EFrame : std::uint8_t
{
    kText,
    kBracket, // "(", "[" or "{"
    kTemplate,
};

// One bracket the parser is in (the outermost frame stands for the text itself) and what is open
// inside it.
struct SFrame
{
    EFrame kind = EFrame::kText;
    bool header = false;         // the parentheses of an if, for, while or switch
    bool block = false;          // a block that is a statement of the frame around it
    bool statementStart = true;  // the next token begins a statement
    bool statementEnded = false; // which statements end depends on the next token
    bool declarative = true;     // the text, or a namespace or enumeration in it: no code
    bool lambdaParameters = false; // "function(": an anonymous function's if a block follows
    bool lambdaAssigned = false;   // ... and it is the value of an assignment
    bool lambdaBody = false;       // the block of an anonymous function
    int expressions = 0;         // assignments and "?" of the expression being read
    std::vector<SStatement> statements; // statements whose body is being read, innermost last
};

class CNestingScanner
{
public:
    CNestingScanner(std::string_view text, int maxDepth, int maxTemplateDepth, SClassGraph* classes)
        : m_reader(text), m_maxDepth(maxDepth), m_maxTemplateDepth(maxTemplateDepth), m_classes(classes)
    {
        m_frames.emplace_back();
        m_frames.back().declarative = classes != nullptr;
    }

    SScriptMeasure Scan()
    {
        SScriptMeasure measure;
        SToken token;
        while (m_reader.Next(token))
        {
            ++measure.tokens;
            ReadClassDeclaration(token);
            ReadInitialValue(token);
            Read(token);
            measure.namedInitialValues = m_namedInitialValues;
            const EScriptExcess excess = m_badLambda                                 ? EScriptExcess::kLambda
                                         : m_depth > m_maxDepth                      ? EScriptExcess::kNesting
                                         : m_templateDepth > m_maxTemplateDepth      ? EScriptExcess::kTemplates
                                         : m_namedInitialValues > kMaxNamedInitialValues ? EScriptExcess::kInitialValues
                                                                                      : EScriptExcess::kNone;
            if (excess != EScriptExcess::kNone)
            {
                measure.problem = {token.line, token.column, excess};
                return measure;
            }
            m_previous = token;
        }
        return measure;
    }

private:
    static bool Is(const SToken& token, std::string_view text) { return token.text == text; }

    // What a template argument list holds: names, scopes, handles, array brackets and the
    // brackets of nested template arguments.
    static bool MayBeInTemplate(const SToken& token)
    {
        if (token.kind == EToken::kWord)
            return true;
        if (token.kind != EToken::kOperator)
            return false;
        for (std::string_view op : {"::", ",", "@", "[", "]", "<", ">", ">>", ">>>"})
            if (token.text == op)
                return true;
        return false;
    }

    SFrame& Top() { return m_frames.back(); }

    // What follows the parameters of "function(" and the block of an anonymous function.
    void ReadLambda(const SToken& token)
    {
        if (m_afterLambdaParameters)
        {
            m_afterLambdaParameters = false;
            if (Is(token, "{"))
                m_badLambda = m_badLambda || !m_lambdaAssigned;
        }
        if (m_afterLambdaBody)
        {
            m_afterLambdaBody = false;
            m_badLambda = m_badLambda || !(Is(token, ";") || Is(token, ","));
        }
    }

    // "class Name final : Base, Scope::Other {": the name and its bases.
    void ReadClassDeclaration(const SToken& token)
    {
        if (m_classes == nullptr)
            return;
        if (token.kind == EToken::kWord && (Is(token, "class") || Is(token, "interface")))
        {
            m_classPhase = EClassPhase::kName;
            return;
        }
        switch (m_classPhase)
        {
        case EClassPhase::kNone:
            return;
        case EClassPhase::kName:
            if (token.kind != EToken::kWord)
            {
                m_classPhase = EClassPhase::kNone;
                return;
            }
            {
                auto [entry, added] = m_classes->classes.try_emplace(std::string(token.text));
                if (added)
                    entry->second.place = {token.line, token.column, EScriptExcess::kDerivation};
                m_class = &entry->second;
            }
            m_classPhase = EClassPhase::kAfterName;
            return;
        case EClassPhase::kAfterName:
        case EClassPhase::kBases:
            if (Is(token, ":") || Is(token, ","))
            {
                m_classPhase = EClassPhase::kBases;
                m_baseStarts = true;
            }
            else if (Is(token, "::"))
            {
                m_baseStarts = false;
            }
            else if (token.kind == EToken::kWord && m_classPhase == EClassPhase::kBases)
            {
                // The last name of a scoped base names it.
                if (m_baseStarts || m_class->bases.empty())
                    m_class->bases.emplace_back(token.text);
                else
                    m_class->bases.back() = std::string(token.text);
                m_baseStarts = false;
            }
            else if (token.kind != EToken::kWord)
            {
                m_classPhase = EClassPhase::kNone;
            }
            return;
        }
    }

    // The initial value of a global variable or of an enumeration value that names something: the
    // compiler may have to come back to it once for every other.
    void ReadInitialValue(const SToken& token)
    {
        if (token.kind == EToken::kWord && (Is(token, "namespace") || Is(token, "enum")))
            m_declarativeBlock = true;
        else if (Is(token, ";"))
            m_declarativeBlock = false;
        if (m_initialValueFrame != kNoFrame && token.kind == EToken::kWord)
        {
            ++m_namedInitialValues;
            m_initialValueFrame = kNoFrame;
        }
        else if (m_initialValueFrame == m_frames.size() - 1 && (Is(token, ";") || Is(token, ",")))
        {
            m_initialValueFrame = kNoFrame;
        }
        else if (Is(token, "=") && Top().declarative && Top().kind != EFrame::kTemplate)
        {
            m_initialValueFrame = m_frames.size() - 1;
        }
    }

    void Read(const SToken& token)
    {
        ReadLambda(token);
        // A "<" that turned out to be a comparison was no template argument list.
        while (Top().kind == EFrame::kTemplate && !MayBeInTemplate(token))
            PopFrame();
        if (token.kind == EToken::kWord && Is(token, "function"))
            m_beforeLambda = m_previous.kind == EToken::kOperator &&
                             (Is(m_previous, "=") || Is(m_previous, "+=") || Is(m_previous, "-="));
        if (!Is(token, "{"))
            m_lambdaBodyNext = false;
        if (Top().statementEnded && ContinueStatement(token))
            return;
        SFrame& frame = Top();
        const bool statementStart = frame.statementStart;
        frame.statementStart = false;
        if (token.kind == EToken::kWord)
            Word(token, frame);
        else if (token.kind == EToken::kOperator)
            Operator(token, statementStart);
    }

    // The statement before the token has ended; so have the statements whose body it was,
    // unless the token carries one of them on (an else, a do's while, a catch).
    bool ContinueStatement(const SToken& token)
    {
        SFrame& frame = Top();
        frame.statementEnded = false;
        while (!frame.statements.empty())
        {
            SStatement& open = frame.statements.back();
            if (open.phase == EPhase::kBody)
            {
                if (open.kind == EStatement::kIf && Is(token, "else"))
                {
                    open.phase = EPhase::kElse;
                    frame.statementStart = true;
                    return true;
                }
                if (open.kind == EStatement::kDo && Is(token, "while"))
                {
                    open.phase = EPhase::kCondition;
                    return true;
                }
                if (open.kind == EStatement::kTry && Is(token, "catch"))
                {
                    open.phase = EPhase::kElse;
                    frame.statementStart = true;
                    return true;
                }
            }
            frame.statements.pop_back();
            --m_depth;
        }
        frame.statementStart = true;
        return false;
    }

    void Open(SFrame& frame, EStatement kind, EPhase phase)
    {
        frame.statements.push_back({kind, phase});
        ++m_depth;
        frame.statementStart = phase == EPhase::kBody;
    }

    void Word(const SToken& token, SFrame& frame)
    {
        if (Is(token, "if"))
            Open(frame, EStatement::kIf, EPhase::kHeader);
        else if (Is(token, "while") || Is(token, "for") || Is(token, "switch"))
            Open(frame, EStatement::kLoop, EPhase::kHeader);
        else if (Is(token, "do"))
            Open(frame, EStatement::kDo, EPhase::kBody);
        else if (Is(token, "try"))
            Open(frame, EStatement::kTry, EPhase::kBody);
        else if (Is(token, "else") || Is(token, "catch"))
            Open(frame, EStatement::kPlain, EPhase::kBody);
    }

    void Operator(const SToken& token, bool statementStart)
    {
        const std::string_view op = token.text;
        SFrame& frame = Top();
        if (op == "(" || op == "[" || op == "{")
        {
            const bool header = op == "(" && !frame.statements.empty() &&
                                frame.statements.back().phase == EPhase::kHeader &&
                                m_previous.kind == EToken::kWord;
            const bool declarative = op == "{" && m_declarativeBlock && frame.declarative;
            m_declarativeBlock = false;
            const bool lambdaParameters = op == "(" && m_previous.kind == EToken::kWord && m_previous.text == "function";
            const bool lambdaBody = op == "{" && m_lambdaBodyNext;
            m_lambdaBodyNext = false;
            PushFrame(EFrame::kBracket);
            Top().declarative = declarative;
            Top().lambdaParameters = lambdaParameters;
            Top().lambdaAssigned = lambdaParameters && m_beforeLambda;
            Top().lambdaBody = lambdaBody;
            Top().header = header;
            Top().block = op == "{" && statementStart;
            Top().statementStart = op == "{";
        }
        else if (op == ")" || op == "]" || op == "}")
        {
            CloseBracket();
        }
        else if (op == "<")
        {
            if (m_previous.kind == EToken::kWord)
                PushFrame(EFrame::kTemplate);
        }
        else if (op == ">" || op == ">>" || op == ">>>")
        {
            for (std::size_t n = op.size(); n > 0 && Top().kind == EFrame::kTemplate; --n)
                PopFrame();
        }
        else if (op == ";")
        {
            EndExpression(frame);
            frame.statementEnded = true;
        }
        else if (op == ",")
        {
            EndExpression(frame);
        }
        else if (op == ":")
        {
            // A case label (no "?" waiting for it) is followed by statements.
            frame.statementStart = frame.expressions == 0;
        }
        else if (op == "?" || op == "=" || IsAssignment(op))
        {
            ++frame.expressions;
            ++m_depth;
        }
    }

    void EndExpression(SFrame& frame)
    {
        m_depth -= frame.expressions;
        frame.expressions = 0;
    }

    void PushFrame(EFrame kind)
    {
        m_frames.emplace_back();
        Top().kind = kind;
        Top().declarative = false;
        ++m_depth;
        if (kind == EFrame::kTemplate)
            ++m_templateDepth;
    }

    void PopFrame()
    {
        const SFrame& frame = Top();
        m_depth -= 1 + frame.expressions + static_cast<int>(frame.statements.size());
        if (frame.kind == EFrame::kTemplate)
            --m_templateDepth;
        m_frames.pop_back();
        if (m_initialValueFrame == m_frames.size())
            m_initialValueFrame = kNoFrame;
    }

    void CloseBracket()
    {
        // A closing bracket without an opening one leaves the text as it is.
        if (m_frames.size() < 2)
            return;
        const bool header = Top().header;
        const bool block = Top().block;
        if (Top().lambdaParameters)
        {
            m_afterLambdaParameters = true;
            m_lambdaAssigned = Top().lambdaAssigned;
            m_lambdaBodyNext = true;
        }
        m_afterLambdaBody = Top().lambdaBody;
        PopFrame();
        SFrame& frame = Top();
        if (header && !frame.statements.empty() && frame.statements.back().phase == EPhase::kHeader)
        {
            frame.statements.back().phase = EPhase::kBody;
            frame.statementStart = true;
        }
        if (block)
            frame.statementEnded = true;
    }

    enum class EClassPhase : std::uint8_t
    {
        kNone,
        kName,
        kAfterName,
        kBases,
    };
    static constexpr std::size_t kNoFrame = ~std::size_t{0};

    CTokenReader m_reader;
    int m_maxDepth;
    int m_maxTemplateDepth;
    int m_depth = 0;
    int m_templateDepth = 0;
    std::vector<SFrame> m_frames;
    SToken m_previous;
    SClassGraph* m_classes;
    EClassPhase m_classPhase = EClassPhase::kNone;
    SClassGraph::SClass* m_class = nullptr;
    bool m_baseStarts = false;
    bool m_declarativeBlock = false;          // a namespace or an enumeration, until its "{"
    std::size_t m_initialValueFrame = kNoFrame; // the frame of an initial value read now
    int m_namedInitialValues = 0;
    bool m_beforeLambda = false;          // "function" came after an assignment
    bool m_afterLambdaParameters = false; // the token after "function(...)"
    bool m_lambdaAssigned = false;
    bool m_lambdaBodyNext = false;
    bool m_afterLambdaBody = false;       // the token after an anonymous function's block
    bool m_badLambda = false;
};

} // namespace

SScriptMeasure MeasureScript(std::string_view text, int maxDepth, int maxTemplateDepth, SClassGraph* classes)
{
    return CNestingScanner(text, maxDepth, maxTemplateDepth, classes).Scan();
}

std::string DescribeScriptExcess(EScriptExcess excess)
{
    switch (excess)
    {
    case EScriptExcess::kTemplates:
        return "nests template arguments deeper than " + std::to_string(kMaxTemplateNesting) + " levels";
    case EScriptExcess::kDerivation:
        return "derives classes from each other deeper than " + std::to_string(kMaxClassDerivation) + " levels";
    case EScriptExcess::kLambda:
        return "uses an anonymous function other than as the value assigned to a handle";
    case EScriptExcess::kInitialValues:
        return "has more than " + std::to_string(kMaxNamedInitialValues) +
               " global variables and enumeration values whose initial values name something";
    default:
        return "nests brackets, blocks or statements deeper than " + std::to_string(kMaxScriptNesting) + " levels";
    }
}

SNestingProblem FindExcessiveDerivation(const SClassGraph& graph, int maxDepth)
{
    // The longest chain of bases below each class, found without recursion: a class is finished
    // once all its bases are. A class met again while it is being finished derives from itself.
    constexpr int kUnknown = -1;
    constexpr int kInProgress = -2;
    std::map<std::string_view, int, std::less<>> depths;
    for (const auto& [name, entry] : graph.classes)
        depths[name] = kUnknown;
    for (const auto& [start, startEntry] : graph.classes)
    {
        if (depths[start] != kUnknown)
            continue;
        std::vector<std::pair<std::string_view, std::size_t>> path{{start, 0}};
        depths[start] = kInProgress;
        while (!path.empty())
        {
            auto& [name, next] = path.back();
            const SClassGraph::SClass& entry = graph.classes.find(name)->second;
            if (next < entry.bases.size())
            {
                const std::string_view base = entry.bases[next++];
                auto found = depths.find(base);
                if (found == depths.end())
                    continue; // a registered type, or none at all
                if (found->second == kInProgress || static_cast<int>(path.size()) > maxDepth)
                    return entry.place;
                if (found->second == kUnknown)
                {
                    found->second = kInProgress;
                    path.emplace_back(found->first, 0);
                }
                continue;
            }
            int depth = 0;
            for (const std::string& base : entry.bases)
            {
                auto found = depths.find(base);
                if (found != depths.end())
                    depth = std::max(depth, found->second + 1);
            }
            if (depth > maxDepth)
                return entry.place;
            depths[name] = depth;
            path.pop_back();
        }
    }
    return {};
}

} // namespace Velto::AngelScriptEngine
