#include "math/formula/FormulaSyntax.h"

#include "math/formula/FormulaTreeActions.h"

#include <FormulaLexer.h>
#include <FormulaParser.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

// The builders dispatch on our own names for the token types: keep them in step with the grammar.
static_assert(Velto::Math::kFormulaParam == PARAM && Velto::Math::kFormulaNegate == NEGATE);
static_assert(Velto::Math::kFormulaString == STRING && Velto::Math::kFormulaOr == OR);
static_assert(Velto::Math::kFormulaAnd == AND && Velto::Math::kFormulaEquals == EQUALS);
static_assert(Velto::Math::kFormulaNotEquals == NOTEQUALS && Velto::Math::kFormulaLowerThan == LTH);
static_assert(Velto::Math::kFormulaLowerThanEqual == LTEQ && Velto::Math::kFormulaGreaterThan == GT);
static_assert(Velto::Math::kFormulaGreaterThanEqual == GTEQ && Velto::Math::kFormulaPlus == PLUS);
static_assert(Velto::Math::kFormulaMinus == MINUS && Velto::Math::kFormulaMult == MULT);
static_assert(Velto::Math::kFormulaDiv == DIV && Velto::Math::kFormulaMod == MOD);
static_assert(Velto::Math::kFormulaPow == POW && Velto::Math::kFormulaNot == NOT);
static_assert(Velto::Math::kFormulaInteger == INTEGER && Velto::Math::kFormulaFloat == FLOAT);
static_assert(Velto::Math::kFormulaDateTime == DATETIME && Velto::Math::kFormulaBoolean == BOOLEAN);
static_assert(Velto::Math::kFormulaIdent == IDENT && Velto::Math::kFormulaWhiteSpace == WS);
static_assert(Velto::Math::kFormulaLeftParen == LPAREN && Velto::Math::kFormulaRightParen == RPAREN);
static_assert(Velto::Math::kFormulaComma == COMMA);

namespace Velto::Math
{

namespace
{

// ---------------------------------------------------------------------------------------------
// Error reports

// The formula being parsed on this thread: every report starts with it.
thread_local const char* t_formula = nullptr;

// Where a token starts in the text, the end of the text for the end of the input; -1 for a token
// made up by the parser's recovery.
ANTLR3_MARKER TokenPlace(pANTLR3_COMMON_TOKEN token, ANTLR3_MARKER begin, ANTLR3_MARKER end)
{
    if (token == nullptr)
        return -1;
    if (token->type == ANTLR3_TOKEN_EOF)
        return end;
    return token->start >= begin && token->start <= end ? token->start : -1;
}

// The line and column (both from 1) of what a report is about: the start of the token the lexer
// could not finish, the token the parser did not expect, or the end of the text where the parser
// wanted more. Counted in the text itself: the runtime counts the columns of the first line from
// -1 and gives the end of the input no place at all.
bool FindPlace(pANTLR3_BASE_RECOGNIZER recognizer, const char* text, unsigned& line, unsigned& column)
{
    const pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (exception == nullptr || text == nullptr)
        return false;
    const auto begin = reinterpret_cast<ANTLR3_MARKER>(text);
    const ANTLR3_MARKER end = begin + static_cast<ANTLR3_MARKER>(std::strlen(text));
    ANTLR3_MARKER at = -1;
    if (recognizer->type == ANTLR3_TYPE_LEXER)
    {
        at = recognizer->state->tokenStartCharIndex;
        if (at < begin || at > end)
            at = exception->index;
    }
    else
    {
        at = TokenPlace(static_cast<pANTLR3_COMMON_TOKEN>(exception->token), begin, end);
        // A token the recovery made up has no place: the one the parser stands at has.
        const auto* parser = static_cast<pANTLR3_PARSER>(recognizer->super);
        if (at < 0 && parser != nullptr && parser->tstream != nullptr)
            at = TokenPlace(parser->tstream->_LT(parser->tstream, 1), begin, end);
    }
    if (at < begin || at > end)
        return false;
    const std::string_view before(text, static_cast<std::size_t>(at - begin));
    const std::size_t lineStart = before.rfind('\n');
    line = static_cast<unsigned>(std::count(before.begin(), before.end(), '\n')) + 1;
    column = static_cast<unsigned>(lineStart == std::string_view::npos ? before.size() : before.size() - lineStart - 1) + 1;
    return true;
}

void Report(pANTLR3_BASE_RECOGNIZER recognizer, const char* kind)
{
    const char* formula = t_formula != nullptr ? t_formula : "formula";
    unsigned line = 0;
    unsigned column = 0;
    if (FindPlace(recognizer, t_formula, line, column))
        std::fprintf(stderr, "%s: %s at line %u, column %u\n", formula, kind, line, column);
    else
        std::fprintf(stderr, "%s: %s\n", formula, kind);
}

void DisplayLexicalError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* /*tokenNames*/)
{
    Report(recognizer, "lexical error (characters dropped)");
}

void DisplaySyntaxError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* /*tokenNames*/)
{
    Report(recognizer, "syntax error");
}

// ---------------------------------------------------------------------------------------------
// The recognizers of one thread

// Token pools are reused from parse to parse, but a token slot that was used once keeps the input
// stream of that parse (the runtime sets it only on a slot's first use). Clearing the slots used
// by the last parse makes them take the current input again.
void ScrubTokens(pANTLR3_TOKEN_FACTORY factory)
{
    if (factory == nullptr || factory->pools == nullptr)
        return;
    for (ANTLR3_INT32 pool = 0; pool <= factory->thisPool; ++pool)
    {
        const ANTLR3_UINT32 used = pool < factory->thisPool ? ANTLR3_FACTORY_POOL_SIZE : factory->nextToken;
        std::memset(factory->pools[pool], 0, sizeof(ANTLR3_COMMON_TOKEN) * used);
    }
}

// The runtime keeps every exception of a recognizer until the recognizer is freed.
void FreeExceptions(pANTLR3_BASE_RECOGNIZER recognizer)
{
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    recognizer->state->exception = nullptr;
    if (exception != nullptr)
        exception->freeEx(exception);
}

// The lexer, token stream and parser, made once and reset for every parse. They are made over an
// empty anchor stream that lives as long as they do: the runtime keeps a few pointers to the
// first stream it saw (the string factory of the end-of-input token and the like).
class CRecognizers
{
public:
    // Rebuilt after this many parses, and after a parse that needed more than one token pool, so
    // that whatever a long run or a long formula left behind is given back.
    static constexpr int kMaxParses = 4096;

    CRecognizers()
    {
        static const char kEmpty[] = "";
        auto* empty = reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(kEmpty));
        m_anchor = antlr3StringStreamNew(empty, ANTLR3_ENC_8BIT, 0, empty);
        if (m_anchor == nullptr)
            return;
        m_lexer = FormulaLexerNew(m_anchor);
        if (m_lexer == nullptr)
            return;
        m_lexer->pLexer->rec->displayRecognitionError = &DisplayLexicalError;
        m_tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(m_lexer));
        if (m_tokens == nullptr)
            return;
        m_parser = FormulaParserNew(m_tokens);
        if (m_parser == nullptr)
            return;
        m_parser->pParser->rec->displayRecognitionError = &DisplaySyntaxError;
        m_parser->tree = nullptr;
    }

    ~CRecognizers()
    {
        if (m_parser != nullptr)
            m_parser->free(m_parser);
        if (m_tokens != nullptr)
            m_tokens->free(m_tokens);
        if (m_lexer != nullptr)
            m_lexer->free(m_lexer);
        if (m_anchor != nullptr)
            m_anchor->close(m_anchor);
    }

    CRecognizers(const CRecognizers&) = delete;
    CRecognizers& operator=(const CRecognizers&) = delete;

    bool IsValid() const { return m_parser != nullptr; }
    bool IsWorn() const
    {
        const pANTLR3_TOKEN_FACTORY factory = m_lexer->pLexer->rec->state->tokFactory;
        return m_parses >= kMaxParses || (factory != nullptr && factory->maxPool > 0);
    }

    // Parses the text into the tree; answers the number of syntax errors, or -1 when the text was
    // refused before parsing.
    int Parse(const char* text, std::size_t length, CFormulaSyntax& tree, void*& root)
    {
        ++m_parses;
        root = nullptr;
        auto* data = reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text));
        pANTLR3_INPUT_STREAM input =
            antlr3StringStreamNew(data, ANTLR3_ENC_8BIT, static_cast<ANTLR3_UINT32>(length), data);
        if (input == nullptr)
            return -1;

        pANTLR3_LEXER lexer = m_lexer->pLexer;
        ScrubTokens(lexer->rec->state->tokFactory);
        FreeExceptions(lexer->rec);
        lexer->rec->reset(lexer->rec);
        lexer->setCharStream(lexer, input);
        m_tokens->reset(m_tokens);

        pANTLR3_BASE_RECOGNIZER parser = m_parser->pParser->rec;
        if (pANTLR3_TOKEN_FACTORY factory = parser->state->tokFactory)
        {
            ScrubTokens(factory);
            factory->reset(factory);
            factory->setInputStream(factory, input);
        }
        FreeExceptions(parser);
        parser->reset(parser);

        int errors = -1;
        t_formula = text;
        if (IsNestingWithinLimit())
        {
            m_parser->tree = &tree;
            root = m_parser->expression(m_parser);
            m_parser->tree = nullptr;
            errors = static_cast<int>(parser->getNumberOfSyntaxErrors(parser));
        }
        t_formula = nullptr;
        // The exceptions name the input, which goes now. Pointers to it stay behind in the lexer
        // and the token pools; the next parse replaces them before anything reads them.
        FreeExceptions(lexer->rec);
        FreeExceptions(parser);
        input->close(input);
        return errors;
    }

private:
    // The parser recurses once per parenthesis level; deeper texts are refused before parsing.
    bool IsNestingWithinLimit()
    {
        pANTLR3_VECTOR list = m_tokens->getTokens(m_tokens);
        if (list == nullptr)
            return false;
        int depth = 0;
        for (ANTLR3_UINT32 i = 0; i < list->count; ++i)
        {
            auto* token = static_cast<pANTLR3_COMMON_TOKEN>(list->get(list, i));
            if (token == nullptr)
                continue;
            if (token->type == LPAREN && ++depth > kMaxFormulaNesting)
                return false;
            if (token->type == RPAREN && depth > 0)
                --depth;
        }
        return true;
    }

    pANTLR3_INPUT_STREAM m_anchor = nullptr;
    pFormulaLexer m_lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM m_tokens = nullptr;
    pFormulaParser m_parser = nullptr;
    int m_parses = 0;
};

CRecognizers* GetThreadRecognizers()
{
    thread_local std::unique_ptr<CRecognizers> recognizers;
    if (recognizers != nullptr && recognizers->IsWorn())
        recognizers.reset();
    if (recognizers == nullptr)
    {
        recognizers = std::make_unique<CRecognizers>();
        if (!recognizers->IsValid())
        {
            recognizers.reset();
            return nullptr;
        }
    }
    return recognizers.get();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

int GetFormulaNodeType(FormulaNode node)
{
    return node != nullptr ? node->type : 0;
}

int GetFormulaNodeChildCount(FormulaNode node)
{
    return node != nullptr ? node->childCount : 0;
}

FormulaNode GetFormulaNodeChild(FormulaNode node, int index)
{
    if (node == nullptr || index < 0)
        return nullptr;
    const SFormulaNode* child = node->firstChild;
    for (; child != nullptr && index > 0; --index)
        child = child->nextSibling;
    return child;
}

std::string_view GetFormulaNodeText(FormulaNode node)
{
    return node != nullptr ? node->text : std::string_view();
}

std::string FormatFormulaTree(FormulaNode node)
{
    if (node == nullptr)
        return "null";
    // A call always shows its parentheses, so "f()" differs from the name "f".
    if (node->childCount == 0 && node->type != kFormulaIdent)
        return std::string(node->text);
    // Built front to back by appending only: a text moved along inside its own buffer (an insert
    // at the front) is what GCC 12's optimiser takes for an overlapping copy.
    std::string result;
    result.reserve(node->text.size() + 2);
    result += '(';
    result.append(node->text);
    if (node->type == kFormulaParam && node->childCount == 1)
    {
        result += ' ';
        result.append(node->firstChild->text);
    }
    else
        for (const SFormulaNode* child = node->firstChild; child != nullptr; child = child->nextSibling)
        {
            result += ' ';
            result.append(FormatFormulaTree(child));
        }
    result += ')';
    return result;
}

// ---------------------------------------------------------------------------------------------
// CFormulaSyntax

SFormulaNode* CFormulaSyntax::AddNode(int type, std::string_view text)
{
    SFormulaNode& node = m_nodes.emplace_back();
    node.type = type;
    node.text = text;
    return &node;
}

bool CFormulaSyntax::Parse(const char* text)
{
    m_nodes.clear();
    m_root = nullptr;
    // A refused text counts as one syntax error.
    m_syntaxErrors = 1;
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(kMaxFormulaLength))
        return false;
    CRecognizers* recognizers = GetThreadRecognizers();
    if (recognizers == nullptr)
        return false;

    m_buildFailed = false;
    void* root = nullptr;
    const int errors = recognizers->Parse(text, length, *this, root);
    if (errors < 0)
        return false;
    m_syntaxErrors = errors;
    if (errors != 0 || root == nullptr || m_buildFailed)
    {
        m_syntaxErrors = errors != 0 ? errors : 1;
        return false;
    }
    m_root = static_cast<FormulaNode>(root);
    return true;
}

} // namespace Velto::Math

// ---------------------------------------------------------------------------------------------
// The parser's actions. They run inside the generated C code: nothing may be thrown through it, so
// a failed allocation marks the tree as failed instead.

namespace
{

using Velto::Math::CFormulaSyntax;
using Velto::Math::SFormulaNode;

// The text of a token read from the input; error recovery's made-up tokens have none.
std::string_view TokenText(pANTLR3_COMMON_TOKEN token)
{
    if (token == nullptr || token->textState != ANTLR3_TEXT_NONE || token->type == ANTLR3_TOKEN_EOF)
        return {};
    const auto* start = reinterpret_cast<const char*>(token->start);
    const auto* stop = reinterpret_cast<const char*>(token->stop);
    if (start == nullptr || stop < start)
        return {};
    return std::string_view(start, static_cast<std::size_t>(stop - start) + 1);
}

SFormulaNode* AddTokenNode(void* tree, pANTLR3_COMMON_TOKEN token)
{
    if (tree == nullptr || token == nullptr)
        return nullptr;
    return static_cast<CFormulaSyntax*>(tree)->AddNode(static_cast<int>(token->type), TokenText(token));
}

void Append(SFormulaNode* parent, void* child)
{
    auto* node = static_cast<SFormulaNode*>(child);
    if (parent == nullptr || node == nullptr)
        return;
    if (parent->lastChild != nullptr)
        parent->lastChild->nextSibling = node;
    else
        parent->firstChild = node;
    parent->lastChild = node;
    ++parent->childCount;
}

SFormulaNode* AddImaginaryNode(void* tree, int type, std::string_view text)
{
    if (tree == nullptr)
        return nullptr;
    return static_cast<CFormulaSyntax*>(tree)->AddNode(type, text);
}

template <class F> void* Guard(void* tree, F build) noexcept
{
    try
    {
        return build();
    }
    catch (...)
    {
        if (tree != nullptr)
            static_cast<CFormulaSyntax*>(tree)->MarkBuildFailed();
        return nullptr;
    }
}

} // namespace

extern "C" void* FormulaTreeLeaf(void* tree, pANTLR3_COMMON_TOKEN token)
{
    return Guard(tree, [&]() -> void* { return AddTokenNode(tree, token); });
}

extern "C" void* FormulaTreeParameter(void* tree, pANTLR3_COMMON_TOKEN name)
{
    return Guard(tree,
                 [&]() -> void*
                 {
                     SFormulaNode* node = AddImaginaryNode(tree, PARAM, "PARAM");
                     Append(node, AddTokenNode(tree, name));
                     return node;
                 });
}

extern "C" void* FormulaTreeNegate(void* tree, void* operand)
{
    return Guard(tree,
                 [&]() -> void*
                 {
                     SFormulaNode* node = AddImaginaryNode(tree, NEGATE, "NEGATE");
                     Append(node, operand);
                     return node;
                 });
}

extern "C" void* FormulaTreeUnary(void* tree, pANTLR3_COMMON_TOKEN op, void* operand)
{
    return Guard(tree,
                 [&]() -> void*
                 {
                     SFormulaNode* node = AddTokenNode(tree, op);
                     Append(node, operand);
                     return node;
                 });
}

extern "C" void* FormulaTreeBinary(void* tree, pANTLR3_COMMON_TOKEN op, void* left, void* right)
{
    return Guard(tree,
                 [&]() -> void*
                 {
                     SFormulaNode* node = AddTokenNode(tree, op);
                     Append(node, left);
                     Append(node, right);
                     return node;
                 });
}

extern "C" void FormulaTreeAddChild(void* /*tree*/, void* parent, void* child)
{
    Append(static_cast<SFormulaNode*>(parent), child);
}
