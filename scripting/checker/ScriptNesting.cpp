#include "scripting/checker/ScriptNesting.h"

#include "scripting/checker/ScriptTokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace Velto::AngelScriptEngine
{

namespace
{

using namespace ScriptTokens;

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

// A type as written ("F", "a::F", "::F") and the namespace of the code it is written in.
struct SType
{
    std::string written;
    std::string space;
    bool Empty() const { return written.empty(); }
};

// One bracket the parser is in (the outermost frame stands for the text itself) and what is open
// inside it.
struct SFrame
{
    EFrame kind = EFrame::kText;
    char open = 0;               // its bracket
    bool header = false;         // the parentheses of an if, for, while or switch
    bool block = false;          // a block that is a statement of the frame around it
    bool statementStart = true;  // the next token begins a statement
    bool statementEnded = false; // which statements end depends on the next token
    bool declarative = true;     // the text, or a namespace or enumeration in it: no code
    bool classBody = false;      // the members of a class or an interface
    bool parameters = false;     // the parameters of a declaration
    bool lambdaParameters = false; // "function(": an anonymous function's if a block follows
    bool lambdaAssigned = false;   // ... and it is the value of an assignment
    bool lambdaBody = false;       // the block of an anonymous function
    int expressions = 0;         // assignments and "?" of the expression being read
    int namespaceScopes = 0;     // the scopes of "namespace a::b {" beyond the first
    int scope = 0;               // the length of the namespace it is in, 0 for the global one
    std::string space;           // ... its name ("a::b")
    int items = 0;               // the commas of a list, so far
    bool empty = true;           // nothing read inside it yet
    int chain = 0;               // postfix operators in a row, so far
    // A function's: its declaration as it may print, its variables and its anonymous functions.
    int declaration = 0;
    int locals = 0;              // a function's, declared in the blocks open now
    int ownLocals = 0;           // declared in this bracket
    int lambdas = 0;
    int lambdaCost = -1;         // an anonymous function's parameters: what its funcdef prints, if known
    int members = 0;             // a class body's
    std::string className;       // a class body's
    std::string name;            // the parameters': the name in front of them
    // The statement being read at this level, from its first token.
    std::size_t partOffset = 0;
    std::size_t partWords = 0;
    std::size_t partAmpersands = 0;
    bool funcdef = false;        // the statement declares a function type
    bool plainTarget = true;     // only names, ".", "::" and a leading "@" so far
    bool plainBeforeAssignment = false;
    bool declaring = false;      // a declaration: what follows a comma is another name it declares
    SType declaredHandle;        // ... of a handle of this type (none for any other)
    std::vector<SStatement> statements; // statements whose body is being read, innermost last
};

int Digits(int value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// What the compiler adds to a type it prints ("const ", "@", "&inout").
constexpr int kTypeAdditions = 14;
// A type as it may print, when the scan cannot tell which.
constexpr int kAnyType = kMaxScopedNameLength + kTypeAdditions;
// A script's function text is compiled as "<type> _LocalScript_() {...}".
constexpr int kLocalScriptDeclaration = kAnyType + 16;

class CNestingScanner
{
public:
    CNestingScanner(std::string_view text, int maxDepth, int maxTemplateDepth, SClassGraph* classes)
        : m_text(text), m_reader(text), m_maxDepth(maxDepth), m_maxTemplateDepth(maxTemplateDepth), m_classes(classes)
    {
        m_frames.emplace_back();
        m_frames.back().declarative = classes != nullptr;
        if (classes == nullptr)
        {
            m_frames.back().declaration = kLocalScriptDeclaration;
            m_functions.push_back(0);
        }
        for (std::string_view declaration : kRegisteredFuncdefs)
        {
            const std::size_t open = declaration.find('(');
            std::size_t nameStart = declaration.rfind(' ', open);
            nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
            // What it prints for an anonymous function: its return type and parameters.
            m_funcdefs[std::string(declaration.substr(nameStart, open - nameStart))] =
                static_cast<int>(declaration.size() - (open - nameStart));
        }
    }

    SScriptMeasure Scan()
    {
        SScriptMeasure measure;
        SToken token;
        while (m_reader.Next(token))
        {
            // What the script builder leaves out of a module's section the compiler never sees.
            if (m_classes != nullptr && SkipExcludedCode(token))
                continue;
            ++measure.tokens;
            ReadClassDeclaration(token);
            ReadInitialValue(token);
            Read(token);
            measure.namedInitialValues = m_namedInitialValues;
            if (m_badLambda)
                Refuse(token, EScriptExcess::kLambda);
            else if (m_depth > m_maxDepth)
                Refuse(token, EScriptExcess::kNesting);
            else if (m_templateDepth > m_maxTemplateDepth)
                Refuse(token, EScriptExcess::kTemplates);
            else if (m_namedInitialValues > kMaxNamedInitialValues)
                Refuse(token, EScriptExcess::kInitialValues);
            if (m_problem.excess != EScriptExcess::kNone)
            {
                measure.problem = m_problem;
                measure.problemClass = m_problemClass;
                return measure;
            }
            m_previous3 = m_previous2;
            m_previous2 = m_previous;
            m_previous = token;
        }
        measure.problem = CheckLambdaTargets();
        return measure;
    }

private:
    // What a template argument list holds: names, scopes, handles, array brackets and the
    // brackets of nested template arguments.
    static bool MayBeInTemplate(const SToken& token)
    {
        if (token.kind == EToken::kWord)
            return true;
        return token.kind == EToken::kOperator &&
               (Is<"::">(token) || Is<",">(token) || Is<"@">(token) || Is<"[">(token) || Is<"]">(token) ||
                Is<"<">(token) || Is<">">(token) || Is<">>">(token) || Is<">>>">(token));
    }

    // The token after `token` when it follows it with nothing between them.
    static bool NextTouching(CTokenReader& reader, const SToken& token, SToken& next)
    {
        return reader.Next(next) && next.offset == token.offset + token.text.size();
    }

    // The script builder reads "#if WORD" ("#" and "if" touching, blanks alone before the word)
    // in a module's section as the start of code it leaves out, up to and with the "#endif" that
    // ends it ("#if" and "#endif" inside count in pairs), since it defines no word. True, with the
    // reader after that code, when the token starts such a directive.
    bool SkipExcludedCode(const SToken& token)
    {
        if (token.kind != EToken::kOther || token.text != "#")
            return false;
        CTokenReader probe = m_reader;
        SToken keyword;
        SToken word;
        if (!NextTouching(probe, token, keyword) || keyword.text != "if" || !probe.Next(word) ||
            word.kind != EToken::kWord || IsReservedWord(word.text) ||
            !IsBlank(keyword.offset + keyword.text.size(), word.offset))
            return false;
        m_reader = probe;
        int nested = 0;
        SToken inside;
        while (m_reader.Next(inside))
        {
            if (inside.text != "#")
                continue;
            CTokenReader after = m_reader;
            SToken directive;
            if (!NextTouching(after, inside, directive))
                continue;
            m_reader = after;
            if (directive.text == "if")
                ++nested;
            else if (directive.text == "endif" && nested-- == 0)
                break;
        }
        return true;
    }

    // The words AngelScript's tokenizer reads as keywords rather than names, which "#if" does not take.
    static bool IsReservedWord(std::string_view word)
    {
        static constexpr std::string_view kWords[] = {
            "and",   "auto",  "bool",  "break",     "case",   "cast",      "catch",  "class",    "const",
            "continue", "default", "do", "double",  "else",   "enum",      "false",  "float",    "for",
            "funcdef", "if",  "import", "in",       "inout",  "int",       "int16",  "int32",    "int64",
            "int8",  "interface", "is", "mixin",    "namespace", "not",    "null",   "or",       "out",
            "private", "protected", "return", "switch", "true", "try",     "typedef", "uint",    "uint16",
            "uint32", "uint64", "uint8", "void",    "while",  "xor"};
        return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
    }

    // Whether the text between the offsets is blanks only (no comment).
    bool IsBlank(std::size_t from, std::size_t to) const
    {
        for (std::size_t at = from; at < to; ++at)
            if (const char c = m_text[at]; c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        return true;
    }

    // The first problem found is the one reported.
    void Refuse(const SToken& token, EScriptExcess excess, const std::string& name = std::string())
    {
        if (m_problem.excess != EScriptExcess::kNone)
            return;
        m_problem = {token.line, token.column, excess};
        m_problemClass = name;
    }

    SFrame& Top() { return m_frames.back(); }

    // What a name may widen to where it prints: the namespace it is declared in, which is the one
    // of the code it is written in or one around it (or one written before it), and no type is
    // declared in one longer than kMaxTypeNamespace.
    static int Widening(const SFrame& frame)
    {
        return frame.scope > 0 ? std::min(frame.scope, kMaxTypeNamespace) + 2 : 0;
    }

    // What follows the parameters of "function(" and the block of an anonymous function.
    void ReadLambda(const SToken& token)
    {
        if (m_afterLambdaParameters)
        {
            m_afterLambdaParameters = false;
            if (Is<"{">(token))
                m_badLambda = m_badLambda || !m_lambdaAssigned;
        }
        if (m_afterLambdaBody)
        {
            m_afterLambdaBody = false;
            m_badLambda = m_badLambda || !(Is<";">(token) || Is<",">(token));
        }
    }

    // "class Name final : Base, Scope::Other {": the name and its bases.
    void ReadClassDeclaration(const SToken& token)
    {
        if (token.kind == EToken::kWord && (Is<"class">(token) || Is<"interface">(token)))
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
            m_className = std::string(token.text);
            m_class = nullptr;
            if (++m_classCount > kMaxClasses)
                Refuse(token, EScriptExcess::kClasses);
            if (m_classes != nullptr)
            {
                auto [entry, added] = m_classes->classes.try_emplace(m_className);
                if (added)
                    entry->second.place = {token.line, token.column, EScriptExcess::kDerivation};
                m_class = &entry->second;
            }
            m_classPhase = EClassPhase::kAfterName;
            return;
        case EClassPhase::kAfterName:
        case EClassPhase::kBases:
            if (Is<":">(token) || Is<",">(token))
            {
                m_classPhase = EClassPhase::kBases;
                m_baseStarts = true;
            }
            else if (Is<"::">(token))
            {
                m_baseStarts = false;
            }
            else if (token.kind == EToken::kWord && m_classPhase == EClassPhase::kBases)
            {
                // The last name of a scoped base names it.
                if (m_class != nullptr)
                {
                    if (m_baseStarts || m_class->bases.empty())
                        m_class->bases.emplace_back(token.text);
                    else
                        m_class->bases.back() = std::string(token.text);
                }
                m_baseStarts = false;
            }
            else if (token.kind != EToken::kWord)
            {
                m_classBodyNext = Is<"{">(token);
                m_classPhase = EClassPhase::kNone;
            }
            return;
        }
    }

    // The initial value of a global variable or of an enumeration value that names something: the
    // compiler may have to come back to it once for every other.
    void ReadInitialValue(const SToken& token)
    {
        if (token.kind == EToken::kWord && (Is<"namespace">(token) || Is<"enum">(token)))
            m_declarativeBlock = true;
        else if (Is<";">(token))
            m_declarativeBlock = false;
        if (m_initialValueFrame != kNoFrame && token.kind == EToken::kWord)
        {
            ++m_namedInitialValues;
            m_initialValueFrame = kNoFrame;
        }
        else if (m_initialValueFrame == m_frames.size() - 1 && (Is<";">(token) || Is<",">(token)))
        {
            m_initialValueFrame = kNoFrame;
        }
        else if (Is<"=">(token) && Top().declarative && Top().kind != EFrame::kTemplate)
        {
            m_initialValueFrame = m_frames.size() - 1;
        }
    }

    void Read(const SToken& token)
    {
        m_previousClosedTemplate = m_closedTemplate;
        m_closedTemplate = false;
        if (token.kind == EToken::kWord)
        {
            ++m_words;
            if (static_cast<int>(token.text.size()) > kMaxNameLength)
                Refuse(token, EScriptExcess::kName);
        }
        else if (Is<"&">(token))
        {
            ++m_ampersands;
        }
        ReadLambda(token);
        // A "<" that turned out to be a comparison was no template argument list.
        while (Top().kind == EFrame::kTemplate && !MayBeInTemplate(token))
            PopFrame();
        if (!(Is<")">(token) || Is<"]">(token) || Is<"}">(token)))
            Top().empty = false;
        ReadScopedName(token);
        ReadNamespace(token);
        ReadPostfix(token);
        ReadDeclaredName(token);
        ReadScopedText(token);
        if (token.kind == EToken::kWord && Is<"function">(token))
            m_beforeLambda = ReadLambdaTarget(token);
        if (!Is<"{">(token))
            m_lambdaBodyNext = false;
        if (Top().statementEnded && ContinueStatement(token))
            return;
        SFrame& frame = Top();
        const bool statementStart = frame.statementStart;
        frame.statementStart = false;
        if (statementStart || m_partEnded)
            BeginPart(frame, token);
        m_partEnded = false;
        ReadDestructor(frame, token);
        ReadTarget(frame, token);
        if (token.kind == EToken::kWord)
            Word(token, frame);
        else if (token.kind == EToken::kOperator)
            Operator(token, statementStart);
    }

    // "~Name(" where a class's member begins: nothing else a class body holds starts with "~".
    void ReadDestructor(const SFrame& frame, const SToken& token)
    {
        if (frame.classBody && Is<"~">(token) &&
            (Is<"{">(m_previous) || Is<";">(m_previous) || Is<"}">(m_previous) || Is<"private">(m_previous) ||
             Is<"protected">(m_previous)))
            Refuse(token, EScriptExcess::kDestructor, frame.className);
    }

    // A statement, or what follows a comma in one, begins at this token.
    void BeginPart(SFrame& frame, const SToken& token)
    {
        frame.partOffset = token.offset;
        frame.partWords = m_words - (token.kind == EToken::kWord ? 1 : 0);
        frame.partAmpersands = m_ampersands - (Is<"&">(token) ? 1 : 0);
        frame.funcdef = Is<"funcdef">(token);
        frame.plainTarget = true;
        frame.plainBeforeAssignment = false;
        frame.declaring = false;
        frame.declaredHandle = {};
    }

    // Whether what is assigned to at this level is a plain name or member ("@a.b = ").
    void ReadTarget(SFrame& frame, const SToken& token)
    {
        if (Is<"=">(token))
        {
            frame.plainBeforeAssignment = frame.plainTarget;
            frame.plainTarget = false;
        }
        else if (!(token.kind == EToken::kWord || Is<".">(token) || Is<"::">(token) ||
                   (Is<"@">(token) && frame.partOffset == token.offset)))
        {
            frame.plainTarget = false;
        }
    }

    // A scoped name or a type: its names with the namespace each may print with, its scopes, its
    // template arguments and array brackets.
    void ReadScopedName(const SToken& token)
    {
        if (m_runTemplate != kNoFrame && m_frames.size() <= m_runTemplate)
            m_runTemplate = kNoFrame;
        if (m_runBracket && !Is<"]">(token))
            m_run = -1;
        const bool afterName = m_run >= 0 && (m_previous.kind == EToken::kWord || m_previousClosedTemplate ||
                                              Is<"]">(m_previous) || Is<"@">(m_previous));
        int cost = static_cast<int>(token.text.size());
        if (token.kind == EToken::kWord)
        {
            // A name may print with the namespace it is declared in, until it turns out to be a
            // scope or a template.
            cost += Widening(Top());
        }
        else if (Is<"<">(token))
        {
            // "<" and its ">" (which costs nothing); "array<T>" prints as "T[]".
            cost = 2 - m_lastWidening - (Is<"array">(m_previous) ? 5 : 0);
        }
        else if (Is<">">(token) || Is<">>">(token) || Is<">>>">(token))
        {
            cost = 0;
        }
        else if (Is<"::">(token))
        {
            cost -= m_lastWidening;
        }
        bool add = true;
        if (m_runTemplate != kNoFrame)
        {
            // Its template arguments, to their closing ">".
        }
        else if (token.kind == EToken::kWord)
        {
            if (m_run < 0 || !Is<"::">(m_previous))
                StartScopedName();
        }
        else if (Is<"::">(token))
        {
            if (!(m_run >= 0 && (m_previous.kind == EToken::kWord || m_previousClosedTemplate)))
            {
                StartScopedName();
                cost = 2;
            }
        }
        else if (Is<"<">(token) && m_run >= 0 && m_previous.kind == EToken::kWord)
        {
            m_runTemplate = m_frames.size(); // the frame it opens
        }
        else if (Is<"[">(token) && afterName)
        {
            // An array type's "[]", or an index.
            m_runBracket = true;
            return;
        }
        else if (Is<"]">(token) && m_runBracket)
        {
            cost = 2;
            if (++m_runBrackets + m_runTemplates > m_maxTemplateDepth)
                Refuse(token, EScriptExcess::kTemplates);
        }
        else if (!(Is<"@">(token) && afterName))
        {
            add = false;
            m_run = -1;
        }
        m_runBracket = false;
        m_lastWidening = token.kind == EToken::kWord ? Widening(Top()) : 0;
        if (!add)
            return;
        m_run += cost;
        m_runTemplates = std::max(m_runTemplates, m_templateDepth + (m_runTemplate == m_frames.size() ? 1 : 0));
        if (m_run > kMaxScopedNameLength)
            Refuse(token, EScriptExcess::kScopedName);
    }

    void StartScopedName()
    {
        m_run = 0;
        m_runBrackets = 0;
        m_runTemplates = 0;
    }

    // "namespace a::b {": its scopes and the length of its name with the namespace around it.
    void ReadNamespace(const SToken& token)
    {
        if (token.kind == EToken::kWord && Is<"namespace">(token))
        {
            m_namespace = true;
            m_namespaceName.clear();
            m_namespaceScopes = 0;
            return;
        }
        if (!m_namespace)
            return;
        if (token.kind == EToken::kWord)
        {
            m_namespaceName += token.text;
        }
        else if (Is<"::">(token))
        {
            m_namespaceName += "::";
            ++m_namespaceScopes;
        }
        else if (!Is<"{">(token))
        {
            m_namespace = false;
        }
    }

    // Indexes, calls and member accesses in a row, at the level they are read at.
    void ReadPostfix(const SToken& token)
    {
        SFrame& frame = Top();
        const bool afterOperand = (m_previous.kind == EToken::kWord && !m_previous.noType) ||
                                  m_previous.kind == EToken::kLiteral || Is<")">(m_previous) || Is<"]">(m_previous);
        if ((Is<"[">(token) || Is<"(">(token) || Is<".">(token)) && afterOperand)
        {
            if (++frame.chain > kMaxPostfixChain)
                Refuse(token, EScriptExcess::kPostfix);
        }
        else if (!(token.kind == EToken::kWord && Is<".">(m_previous)))
        {
            frame.chain = 0;
        }
    }

    // A name declared at this token, and of which type: "Type name", "Type@ name", "Type<...> name",
    // "Type[] name", "Type &in name", and the names after a comma of a declaration.
    void ReadDeclaredName(const SToken& token)
    {
        if (token.kind != EToken::kWord)
            return;
        if (token.text.starts_with("get_") || token.text.starts_with("set_"))
            m_names[std::string(token.text.substr(4))].other = true; // a property's accessor
        if (token.noType)
            return;
        SFrame& frame = Top();
        const auto isType = [](const SToken& word) { return word.kind == EToken::kWord && !word.noType; };
        bool declared = true;
        SType handle;
        if (isType(m_previous))
            ;
        else if ((Is<"@">(m_previous) && isType(m_previous2)) ||
                 (Is<"const">(m_previous) && Is<"@">(m_previous2) && isType(m_previous3)))
            handle = {m_scoped, frame.space};
        else if (m_previousClosedTemplate || (Is<"]">(m_previous) && Is<"[">(m_previous2)) ||
                 (Is<"@">(m_previous) && (Is<">">(m_previous2) || Is<"]">(m_previous2))) || Is<"&">(m_previous) ||
                 Is<"in">(m_previous) || Is<"out">(m_previous) || Is<"inout">(m_previous))
            ;
        else if (Is<",">(m_previous) && frame.declaring)
            handle = frame.declaredHandle;
        else
            declared = false;
        if (!declared)
            return;
        if (!frame.declaring)
        {
            frame.declaring = true;
            frame.declaredHandle = handle;
        }
        SName& name = m_names[std::string(token.text)];
        if (handle.Empty())
            name.other = true;
        else
            name.handles.push_back(handle);
        m_declared = token.offset;
        m_declaredHandle = handle;
        if (!m_functions.empty() && !frame.classBody && !frame.declarative)
        {
            ++frame.ownLocals;
            if (++m_frames[m_functions.back()].locals > kMaxLocalVariables)
                Refuse(token, EScriptExcess::kLocals);
        }
    }

    // The written name of the last scoped name read: "a::b::F".
    void ReadScopedText(const SToken& token)
    {
        if (token.kind == EToken::kWord)
        {
            if (!Is<"::">(m_previous))
                m_scoped.clear();
            m_scoped += token.text;
        }
        else if (Is<"::">(token))
        {
            if (m_previous.kind != EToken::kWord)
                m_scoped.clear();
            m_scoped += "::";
        }
    }

    // What the function type a type names prints, or -1 when it names none of the text or the
    // engine. The compiler looks a type up in the namespace of the code, then in each one around
    // it: the first that holds the name has it (a function type of the text there, or a class of
    // the text that then fails to compile; a type the engine registers is found only when no
    // namespace of the text before it holds the name, and a function type of the text of the
    // same name in its namespace does not compile).
    int FuncdefCost(const SType& type) const
    {
        if (type.written.starts_with("::"))
        {
            const auto found = m_funcdefs.find(std::string_view(type.written).substr(2));
            return found != m_funcdefs.end() ? found->second : -1;
        }
        std::string_view space = type.space;
        for (;;)
        {
            const std::string candidate = space.empty() ? type.written : std::string(space) + "::" + type.written;
            if (const auto found = m_funcdefs.find(candidate); found != m_funcdefs.end())
                return found->second;
            if (space.empty())
                return -1;
            const std::size_t cut = space.rfind("::");
            space = cut == std::string_view::npos ? std::string_view() : space.substr(0, cut);
        }
    }

    // "= function": whether what it is assigned to is a function handle, as far as the text tells
    // by now; what it tells later is checked at its end.
    bool ReadLambdaTarget(const SToken& token)
    {
        m_lambdaCost = -1;
        if (Is<"+=">(m_previous) || Is<"-=">(m_previous))
            return true;
        if (!Is<"=">(m_previous) || m_previous2.kind != EToken::kWord)
            return false;
        if (m_declared == m_previous2.offset)
        {
            // "F@ f = function": F must be a funcdef.
            if (m_declaredHandle.Empty())
                return false;
            m_lambdaCost = FuncdefCost(m_declaredHandle);
            if (m_lambdaCost < 0)
                m_pendingTargets.push_back({m_declaredHandle.written, m_declaredHandle, token});
            return true;
        }
        if (!Top().plainBeforeAssignment)
            return false;
        // "@a.f = function": every declaration of f a handle of a funcdef.
        const auto found = m_names.find(m_previous2.text);
        if (found != m_names.end() && !found->second.other)
            for (const SType& handle : found->second.handles)
                m_lambdaCost = std::max(m_lambdaCost, FuncdefCost(handle));
        m_pendingTargets.push_back({std::string(m_previous2.text), {}, token});
        return true;
    }

    SNestingProblem CheckLambdaTargets() const
    {
        for (const SPendingTarget& target : m_pendingTargets)
        {
            bool funcdef = false;
            if (!target.type.Empty())
            {
                funcdef = FuncdefCost(target.type) >= 0;
            }
            else if (const auto found = m_names.find(target.name); found != m_names.end())
            {
                funcdef = !found->second.other && !found->second.handles.empty();
                for (const SType& handle : found->second.handles)
                    funcdef = funcdef && FuncdefCost(handle) >= 0;
            }
            if (!funcdef)
                return {target.place.line, target.place.column, EScriptExcess::kLambda};
        }
        return {};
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
                if (open.kind == EStatement::kIf && Is<"else">(token))
                {
                    open.phase = EPhase::kElse;
                    frame.statementStart = true;
                    return true;
                }
                if (open.kind == EStatement::kDo && Is<"while">(token))
                {
                    open.phase = EPhase::kCondition;
                    return true;
                }
                if (open.kind == EStatement::kTry && Is<"catch">(token))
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
        if (frame.scope > kMaxTypeNamespace && (Is<"class">(token) || Is<"interface">(token) || Is<"enum">(token) ||
                                                Is<"funcdef">(token) || Is<"typedef">(token)))
            Refuse(token, EScriptExcess::kTypeNamespace);
        if (Is<"if">(token))
            Open(frame, EStatement::kIf, EPhase::kHeader);
        else if (Is<"while">(token) || Is<"for">(token) || Is<"switch">(token))
            Open(frame, EStatement::kLoop, EPhase::kHeader);
        else if (Is<"do">(token))
            Open(frame, EStatement::kDo, EPhase::kBody);
        else if (Is<"try">(token))
            Open(frame, EStatement::kTry, EPhase::kBody);
        else if (Is<"else">(token) || Is<"catch">(token))
            Open(frame, EStatement::kPlain, EPhase::kBody);
    }

    // The declaration read at this level so far, up to and with the token, as it may print.
    int Declaration(const SFrame& frame, const SToken& last) const
    {
        const int words = static_cast<int>(m_words - frame.partWords);
        const int ampersands = static_cast<int>(m_ampersands - frame.partAmpersands);
        // A name may print widened to its namespace, or as the type a typedef names ("double");
        // "&" prints as "&inout"; a method's name follows its class's.
        return static_cast<int>(last.offset + last.text.size() - frame.partOffset) + words * (6 + Widening(frame)) +
               ampersands * 5 + (frame.classBody ? kMaxNameLength + 2 : 0);
    }

    void CheckDeclaration(int declaration, const SToken& token)
    {
        if (declaration > kMaxDeclarationLength)
            Refuse(token, EScriptExcess::kDeclaration);
    }

    void Operator(const SToken& token, bool statementStart)
    {
        const std::string_view op = token.text;
        SFrame& frame = Top();
        if (Is<"(">(token) || Is<"[">(token) || Is<"{">(token))
        {
            const bool header = Is<"(">(token) && !frame.statements.empty() &&
                                frame.statements.back().phase == EPhase::kHeader &&
                                m_previous.kind == EToken::kWord;
            const bool namespaceBlock = Is<"{">(token) && m_namespace;
            const bool declarative = Is<"{">(token) && m_declarativeBlock && frame.declarative;
            m_declarativeBlock = false;
            const bool classBody = Is<"{">(token) && m_classBodyNext;
            m_classBodyNext = false;
            const bool lambdaParameters = Is<"(">(token) && m_previous.kind == EToken::kWord && m_previous.text == "function";
            const bool lambdaBody = Is<"{">(token) && m_lambdaBodyNext;
            m_lambdaBodyNext = false;
            // A function's body: a block of a declaration (neither a namespace's, an enumeration's
            // or a class's, nor an initial value) or an anonymous function's.
            const bool function = lambdaBody || (Is<"{">(token) && (frame.declarative || frame.classBody) && !declarative &&
                                                 !classBody && !namespaceBlock && frame.expressions == 0);
            int declaration = 0;
            if (lambdaBody)
            {
                // Named "$<the declaration of the function around it>$<its number there>".
                const int around = m_functions.empty() ? kLocalScriptDeclaration : m_frames[m_functions.back()].declaration;
                const int number = m_functions.empty() ? 0 : m_frames[m_functions.back()].lambdas++;
                const int own = m_lambdaCost >= 0 ? m_lambdaCost : kAnyType + 2 + m_lambdaParameters * (kAnyType + 2);
                declaration = around + own + 3 + Digits(number);
            }
            else if (function)
            {
                declaration = Declaration(frame, m_previous);
            }
            if (function)
                CheckDeclaration(declaration, token);
            const bool parameters = Is<"(">(token) && (frame.declarative || frame.classBody) && frame.expressions == 0 &&
                                    m_previous.kind == EToken::kWord;
            const std::string name = parameters ? std::string(m_previous.text) : std::string();
            const int lambdaCost = m_lambdaCost;
            const std::string space = !namespaceBlock  ? frame.space
                                      : frame.space.empty() ? m_namespaceName
                                                            : frame.space + "::" + m_namespaceName;
            const int namespaceScopes = namespaceBlock ? m_namespaceScopes : 0;
            m_namespace = false;
            PushFrame(EFrame::kBracket);
            SFrame& pushed = Top();
            pushed.open = op[0];
            pushed.declarative = declarative;
            pushed.classBody = classBody;
            pushed.className = classBody ? m_className : std::string();
            pushed.declaration = declaration;
            pushed.parameters = parameters;
            pushed.name = name;
            pushed.lambdaParameters = lambdaParameters;
            pushed.lambdaAssigned = lambdaParameters && m_beforeLambda;
            pushed.lambdaCost = lambdaParameters ? lambdaCost : -1;
            pushed.lambdaBody = lambdaBody;
            pushed.header = header;
            pushed.block = Is<"{">(token) && statementStart;
            pushed.statementStart = Is<"{">(token);
            pushed.space = space;
            pushed.scope = static_cast<int>(space.size());
            pushed.namespaceScopes = namespaceScopes;
            m_depth += namespaceScopes;
            if (function)
                m_functions.push_back(m_frames.size() - 1);
        }
        else if (Is<")">(token) || Is<"]">(token) || Is<"}">(token))
        {
            CloseBracket(token);
        }
        else if (Is<"<">(token))
        {
            if (m_previous.kind == EToken::kWord)
                PushFrame(EFrame::kTemplate);
        }
        else if (Is<">">(token) || Is<">>">(token) || Is<">>>">(token))
        {
            for (std::size_t n = op.size(); n > 0 && Top().kind == EFrame::kTemplate; --n)
            {
                PopFrame();
                m_closedTemplate = true;
            }
        }
        else if (Is<";">(token))
        {
            EndExpression(frame);
            frame.statementEnded = true;
            m_partEnded = true;
            CountMember(frame, token);
        }
        else if (Is<",">(token))
        {
            EndExpression(frame);
            CountItem(token);
            CountMember(frame, token);
        }
        else if (Is<":">(token))
        {
            // A case label (no "?" waiting for it) is followed by statements.
            frame.statementStart = frame.expressions == 0;
        }
        else if (Is<"?">(token) || Is<"=">(token) || IsAssignment(op))
        {
            ++frame.expressions;
            ++m_depth;
        }
    }

    // A comma of a list: of the innermost parentheses or brackets (a comma between template
    // arguments may be one of a comparison).
    void CountItem(const SToken& token)
    {
        for (std::size_t n = m_frames.size(); n-- > 0;)
        {
            SFrame& frame = m_frames[n];
            if (frame.kind == EFrame::kTemplate)
                continue;
            if ((frame.open == '(' || frame.open == '[') && ++frame.items >= kMaxListItems)
                Refuse(token, EScriptExcess::kListItems);
            return;
        }
    }

    void CountMember(SFrame& frame, const SToken& token)
    {
        if (frame.classBody && ++frame.members > kMaxClassMembers)
            Refuse(token, EScriptExcess::kMembers);
    }

    void EndExpression(SFrame& frame)
    {
        m_depth -= frame.expressions;
        frame.expressions = 0;
    }

    void PushFrame(EFrame kind)
    {
        Top().empty = false;
        m_frames.emplace_back();
        Top().kind = kind;
        Top().declarative = false;
        Top().scope = m_frames[m_frames.size() - 2].scope;
        Top().space = m_frames[m_frames.size() - 2].space;
        ++m_depth;
        if (kind == EFrame::kTemplate)
            ++m_templateDepth;
    }

    void PopFrame()
    {
        const SFrame& frame = Top();
        m_depth -= 1 + frame.expressions + frame.namespaceScopes + static_cast<int>(frame.statements.size());
        if (frame.kind == EFrame::kTemplate)
            --m_templateDepth;
        // The variables of a block end with it: the compiler uses their places again.
        if (!m_functions.empty() && m_functions.back() == m_frames.size() - 1)
            m_functions.pop_back();
        else if (!m_functions.empty())
            m_frames[m_functions.back()].locals -= frame.ownLocals;
        if (frame.classBody && m_classes != nullptr)
            m_classes->classes[frame.className].members += frame.members;
        m_frames.pop_back();
        if (m_initialValueFrame == m_frames.size())
            m_initialValueFrame = kNoFrame;
        if (m_runTemplate == m_frames.size())
            m_runTemplate = kNoFrame;
    }

    void CloseBracket(const SToken& token)
    {
        // A closing bracket without an opening one leaves the text as it is.
        if (m_frames.size() < 2)
            return;
        const bool header = Top().header;
        const bool block = Top().block;
        const bool brace = Top().open == '{';
        if (Top().lambdaParameters)
        {
            m_afterLambdaParameters = true;
            m_lambdaAssigned = Top().lambdaAssigned;
            m_lambdaBodyNext = true;
            m_lambdaCost = Top().lambdaCost;
            m_lambdaParameters = Top().empty ? 0 : Top().items + 1;
        }
        m_afterLambdaBody = Top().lambdaBody;
        const bool parameters = Top().parameters;
        const std::string name = parameters ? Top().name : std::string();
        PopFrame();
        SFrame& frame = Top();
        if (parameters)
        {
            const int declaration = Declaration(frame, token);
            CheckDeclaration(declaration, token);
            if (frame.funcdef)
            {
                // Named with its namespace, and its class if it is a class's.
                std::string qualified = frame.space;
                if (frame.classBody)
                    qualified += (qualified.empty() ? "" : "::") + frame.className;
                qualified += (qualified.empty() ? "" : "::") + name;
                int& cost = m_funcdefs[qualified];
                cost = std::max(cost, declaration);
            }
        }
        if (header && !frame.statements.empty() && frame.statements.back().phase == EPhase::kHeader)
        {
            frame.statements.back().phase = EPhase::kBody;
            frame.statementStart = true;
        }
        if (block)
            frame.statementEnded = true;
        if (brace && (frame.declarative || frame.classBody))
            m_partEnded = true;
        if (brace && !m_afterLambdaBody)
            CountMember(frame, token);
    }

    enum class EClassPhase : std::uint8_t
    {
        kNone,
        kName,
        kAfterName,
        kBases,
    };
    static constexpr std::size_t kNoFrame = ~std::size_t{0};

    // The declarations of a name in the text: as handles of these types, or as anything else.
    struct SName
    {
        std::vector<SType> handles;
        bool other = false;
    };
    // An anonymous function assigned to a name, or declared as a handle of a type, that the end
    // of the text must show to be a function handle.
    struct SPendingTarget
    {
        std::string name;
        SType type; // when it is declared as a handle of this type
        SToken place;
    };

    std::string_view m_text;
    CTokenReader m_reader;
    int m_maxDepth;
    int m_maxTemplateDepth;
    int m_depth = 0;
    int m_templateDepth = 0;
    std::vector<SFrame> m_frames;
    SToken m_previous;
    SToken m_previous2;
    SToken m_previous3;
    SNestingProblem m_problem;
    std::string m_problemClass;
    SClassGraph* m_classes;
    EClassPhase m_classPhase = EClassPhase::kNone;
    SClassGraph::SClass* m_class = nullptr;
    std::string m_className;
    int m_classCount = 0;
    bool m_classBodyNext = false;         // the "{" of a class's body comes next
    bool m_baseStarts = false;
    bool m_declarativeBlock = false;          // a namespace or an enumeration, until its "{"
    std::size_t m_initialValueFrame = kNoFrame; // the frame of an initial value read now
    int m_namedInitialValues = 0;
    std::size_t m_words = 0;              // read so far
    std::size_t m_ampersands = 0;
    bool m_partEnded = false;             // a statement of a declarative level ended before the token
    bool m_namespace = false;             // "namespace a::b" is read
    std::string m_namespaceName;          // ... its name
    int m_namespaceScopes = 0;            // ... and its "::"
    int m_run = -1;                       // the length of the scoped name or type read now
    int m_lastWidening = 0;               // ... what its last name may widen to
    int m_runBrackets = 0;                // ... its array brackets
    int m_runTemplates = 0;               // ... the depth of its template arguments
    bool m_runBracket = false;            // ... a "[" that may be its array bracket
    std::size_t m_runTemplate = kNoFrame; // ... the frame of its template arguments
    bool m_closedTemplate = false;        // the token closed template arguments with its ">"
    bool m_previousClosedTemplate = false;
    std::vector<std::size_t> m_functions; // the frames of the functions read now, innermost last
    std::map<std::string, int, std::less<>> m_funcdefs; // function types, with what they print
    std::map<std::string, SName, std::less<>> m_names;
    std::vector<SPendingTarget> m_pendingTargets;
    std::size_t m_declared = ~std::size_t{0}; // the offset of the name declared last
    SType m_declaredHandle;                   // ... its handle's type
    std::string m_scoped;                     // the written name of the last scoped name
    bool m_beforeLambda = false;          // "function" came after an assignment to a function handle
    int m_lambdaCost = -1;                // ... what its funcdef prints, if known
    int m_lambdaParameters = 0;
    bool m_afterLambdaParameters = false; // the token after "function(...)"
    bool m_lambdaAssigned = false;
    bool m_lambdaBodyNext = false;
    bool m_afterLambdaBody = false;       // the token after an anonymous function's block
    bool m_badLambda = false;
};

SNestingProblem FindNul(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos)
        return {};
    const std::string_view before = text.substr(0, nul);
    const std::size_t lineStart = before.rfind('\n');
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    const int column = 1 + static_cast<int>(lineStart == std::string_view::npos ? nul : nul - lineStart - 1);
    return {line, column, EScriptExcess::kNul};
}

} // namespace

SScriptMeasure MeasureScript(std::string_view text, int maxDepth, int maxTemplateDepth, SClassGraph* classes)
{
    SScriptMeasure measure;
    measure.problem = FindNul(text);
    if (measure.problem.line != 0)
        return measure;
    measure = CNestingScanner(text, maxDepth, maxTemplateDepth, classes).Scan();
    if (measure.problem.line == 0 && classes != nullptr)
        measure.problem = FindExcessiveDerivation(*classes);
    return measure;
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
        return "uses an anonymous function other than as the value assigned to a function handle";
    case EScriptExcess::kInitialValues:
        return "has more than " + std::to_string(kMaxNamedInitialValues) +
               " global variables and enumeration values whose initial values name something";
    case EScriptExcess::kNul:
        return "contains a NUL byte";
    case EScriptExcess::kName:
        return "has a name longer than " + std::to_string(kMaxNameLength) + " characters";
    case EScriptExcess::kScopedName:
        return "has a scoped name or type longer than " + std::to_string(kMaxScopedNameLength) + " characters";
    case EScriptExcess::kTypeNamespace:
        return "declares a type in a namespace whose name is longer than " + std::to_string(kMaxTypeNamespace) +
               " characters";
    case EScriptExcess::kListItems:
        return "has a list of more than " + std::to_string(kMaxListItems) + " arguments or parameters";
    case EScriptExcess::kDeclaration:
        return "declares a function longer than " + std::to_string(kMaxDeclarationLength) +
               " characters, with its parameters and the functions around it";
    case EScriptExcess::kLocals:
        return "declares more than " + std::to_string(kMaxLocalVariables) + " variables in one function";
    case EScriptExcess::kMembers:
        return "declares more than " + std::to_string(kMaxClassMembers) + " members in one class, with those it inherits";
    case EScriptExcess::kClasses:
        return "declares more than " + std::to_string(kMaxClasses) + " classes";
    case EScriptExcess::kModuleMembers:
        return "declares more than " + std::to_string(kMaxModuleMembers) +
               " members in its classes, each with those it inherits";
    case EScriptExcess::kPostfix:
        return "chains more than " + std::to_string(kMaxPostfixChain) + " indexes, calls or member accesses";
    case EScriptExcess::kDestructor:
        return std::string(kDestructorRefusal);
    default:
        return "nests brackets, blocks or statements deeper than " + std::to_string(kMaxScriptNesting) + " levels";
    }
}

SNestingProblem FindExcessiveDerivation(const SClassGraph& graph, int maxDepth)
{
    // The longest chain of bases below each class, found without recursion: a class is finished
    // once all its bases are. A class met again while it is being finished derives from itself.
    // Its members are its own and all its bases' (a base reached twice counted twice).
    constexpr int kUnknown = -1;
    constexpr int kInProgress = -2;
    struct SState
    {
        int depth = kUnknown;
        long long members = 0;
    };
    if (graph.classes.size() > static_cast<std::size_t>(kMaxClasses))
    {
        const SNestingProblem& place = std::prev(graph.classes.end())->second.place;
        return {place.line, place.column, EScriptExcess::kClasses};
    }
    std::map<std::string_view, SState, std::less<>> states;
    for (const auto& [name, entry] : graph.classes)
        states[name] = {};
    long long moduleMembers = 0;
    for (const auto& [start, startEntry] : graph.classes)
    {
        if (states[start].depth != kUnknown)
            continue;
        std::vector<std::pair<std::string_view, std::size_t>> path{{start, 0}};
        states[start].depth = kInProgress;
        while (!path.empty())
        {
            const std::string_view name = path.back().first;
            std::size_t& next = path.back().second;
            const SClassGraph::SClass& entry = graph.classes.find(name)->second;
            if (next < entry.bases.size())
            {
                const std::string_view base = entry.bases[next++];
                auto found = states.find(base);
                if (found == states.end())
                    continue; // a registered type, or none at all
                if (found->second.depth == kInProgress || static_cast<int>(path.size()) > maxDepth)
                    return entry.place;
                if (found->second.depth == kUnknown)
                {
                    found->second.depth = kInProgress;
                    path.emplace_back(found->first, 0);
                }
                continue;
            }
            int depth = 0;
            long long members = entry.members;
            for (const std::string& base : entry.bases)
            {
                auto found = states.find(base);
                if (found != states.end())
                {
                    depth = std::max(depth, found->second.depth + 1);
                    members = std::min(members + found->second.members, 1LL << 40);
                }
            }
            if (depth > maxDepth)
                return entry.place;
            if (members > kMaxClassMembers)
                return {entry.place.line, entry.place.column, EScriptExcess::kMembers};
            moduleMembers += members;
            if (moduleMembers > kMaxModuleMembers)
                return {entry.place.line, entry.place.column, EScriptExcess::kModuleMembers};
            states[name] = {depth, members};
            path.pop_back();
        }
    }
    return {};
}

} // namespace Velto::AngelScriptEngine
