#include "math/formula/FormulaSyntax.h"

#include <FormulaLexer.h>
#include <FormulaParser.h>

#include <cstdio>
#include <cstring>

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

// The stream is named after the formula text, so every report starts with the formula.
const char* StreamName(pANTLR3_EXCEPTION exception)
{
    if (exception != nullptr && exception->streamName != nullptr && exception->streamName->chars != nullptr)
        return reinterpret_cast<const char*>(exception->streamName->chars);
    return "formula";
}

void Report(pANTLR3_BASE_RECOGNIZER recognizer, const char* kind)
{
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (exception == nullptr)
    {
        std::fprintf(stderr, "formula: %s\n", kind);
        return;
    }
    std::fprintf(stderr, "%s(%u:%d): %s\n", StreamName(exception), static_cast<unsigned>(exception->line),
                 static_cast<int>(exception->charPositionInLine), kind);
}

void DisplayLexicalError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* /*tokenNames*/)
{
    Report(recognizer, "lexical error, characters dropped");
}

void DisplaySyntaxError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* /*tokenNames*/)
{
    Report(recognizer, "syntax error");
}

// The parser recurses once per parenthesis level; deeper texts are refused before parsing.
bool IsNestingWithinLimit(pANTLR3_COMMON_TOKEN_STREAM tokens)
{
    pANTLR3_VECTOR list = tokens->getTokens(tokens);
    if (list == nullptr)
        return false;
    int depth = 0;
    for (ANTLR3_UINT32 i = 0; i < list->count; ++i)
    {
        auto* token = static_cast<pANTLR3_COMMON_TOKEN>(list->get(list, i));
        if (token == nullptr)
            continue;
        const ANTLR3_UINT32 type = token->getType(token);
        if (type == LPAREN && ++depth > kMaxFormulaNesting)
            return false;
        if (type == RPAREN && depth > 0)
            --depth;
    }
    return true;
}

} // namespace

int GetFormulaNodeType(FormulaNode node)
{
    return node != nullptr ? static_cast<int>(node->getType(node)) : 0;
}

int GetFormulaNodeChildCount(FormulaNode node)
{
    return node != nullptr ? static_cast<int>(node->getChildCount(node)) : 0;
}

FormulaNode GetFormulaNodeChild(FormulaNode node, int index)
{
    if (node == nullptr || index < 0 || index >= GetFormulaNodeChildCount(node))
        return nullptr;
    return static_cast<FormulaNode>(node->getChild(node, static_cast<ANTLR3_UINT32>(index)));
}

std::string_view GetFormulaNodeText(FormulaNode node)
{
    if (node == nullptr)
        return {};
    pANTLR3_STRING text = node->getText(node);
    if (text == nullptr || text->chars == nullptr)
        return {};
    return std::string_view(reinterpret_cast<const char*>(text->chars), text->len);
}

std::string FormatFormulaTree(FormulaNode node)
{
    if (node == nullptr)
        return "null";
    const int count = GetFormulaNodeChildCount(node);
    std::string result(GetFormulaNodeText(node));
    if (count == 0 && GetFormulaNodeType(node) != kFormulaIdent)
        return result;
    // A call always shows its parentheses, so "f()" differs from the name "f".
    result.insert(0, "(");
    for (int i = 0; i < count; ++i)
    {
        result += ' ';
        result += FormatFormulaTree(GetFormulaNodeChild(node, i));
    }
    result += ')';
    return result;
}

CFormulaSyntax::~CFormulaSyntax()
{
    Free();
}

void CFormulaSyntax::Free()
{
    if (m_parser != nullptr)
        static_cast<pFormulaParser>(m_parser)->free(static_cast<pFormulaParser>(m_parser));
    if (m_tokens != nullptr)
        static_cast<pANTLR3_COMMON_TOKEN_STREAM>(m_tokens)->free(static_cast<pANTLR3_COMMON_TOKEN_STREAM>(m_tokens));
    if (m_lexer != nullptr)
        static_cast<pFormulaLexer>(m_lexer)->free(static_cast<pFormulaLexer>(m_lexer));
    if (m_input != nullptr)
        static_cast<pANTLR3_INPUT_STREAM>(m_input)->close(static_cast<pANTLR3_INPUT_STREAM>(m_input));
    m_parser = m_tokens = m_lexer = m_input = nullptr;
    m_root = nullptr;
    m_syntaxErrors = 0;
}

bool CFormulaSyntax::Parse(const char* text)
{
    Free();
    if (text == nullptr)
        return false;
    // A refused text counts as one syntax error.
    m_syntaxErrors = 1;
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(kMaxFormulaLength))
        return false;

    auto* data = reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text));
    pANTLR3_INPUT_STREAM input =
        antlr3StringStreamNew(data, ANTLR3_ENC_8BIT, static_cast<ANTLR3_UINT32>(length), data);
    if (input == nullptr)
        return false;
    m_input = input;
    pFormulaLexer lexer = FormulaLexerNew(input);
    if (lexer == nullptr)
        return false;
    m_lexer = lexer;
    lexer->pLexer->rec->displayRecognitionError = &DisplayLexicalError;
    pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
    if (tokens == nullptr)
        return false;
    m_tokens = tokens;
    if (!IsNestingWithinLimit(tokens))
        return false;
    pFormulaParser parser = FormulaParserNew(tokens);
    if (parser == nullptr)
        return false;
    m_parser = parser;
    parser->pParser->rec->displayRecognitionError = &DisplaySyntaxError;

    FormulaParser_expression_return result = parser->expression(parser);
    m_syntaxErrors = static_cast<int>(parser->pParser->rec->getNumberOfSyntaxErrors(parser->pParser->rec));
    if (m_syntaxErrors != 0 || result.tree == nullptr)
        return false;
    m_root = result.tree;
    return true;
}

} // namespace Velto::Math
