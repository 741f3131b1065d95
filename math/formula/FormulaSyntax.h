#pragma once

// The syntax tree of a formula, parsed by the lexer and parser generated from Formula.g. Every
// node carries a token type and the token's text and has an ordered list of children:
//   operator (OR ... POW)      left operand, right operand
//   NEGATE, NOT                the operand
//   literal (INTEGER, FLOAT, STRING, DATETIME, BOOLEAN)   none
//   PARAM                      one IDENT node holding the name
//   IDENT                      a call: one node per argument, possibly none
//
// Lexical errors are reported on the standard error stream and the failed characters are dropped;
// they do not make a formula invalid by themselves. Syntax errors are counted; a formula with any
// is invalid. Formula texts are untrusted: nesting deeper than kMaxFormulaNesting parentheses, or
// a text longer than kMaxFormulaLength, is refused before parsing.
//
// The recognizers are costly to make (their token pools alone are hundreds of kilobytes), so each
// thread keeps one set and resets it for every parse; a parsed tree owns its nodes and depends on
// nothing but the text it was parsed from.
//
// Threads: each CFormulaSyntax is used by one thread; separate objects share nothing.

#include <deque>
#include <string>
#include <string_view>

namespace Velto::Math
{

// Token types of the formula language; the generated parser uses the same numbers.
enum EFormulaToken : int
{
    kFormulaParam = 4,
    kFormulaNegate = 5,
    kFormulaString = 6,
    kFormulaOr = 7,
    kFormulaAnd = 8,
    kFormulaEquals = 9,
    kFormulaNotEquals = 10,
    kFormulaLowerThan = 11,
    kFormulaLowerThanEqual = 12,
    kFormulaGreaterThan = 13,
    kFormulaGreaterThanEqual = 14,
    kFormulaPlus = 15,
    kFormulaMinus = 16,
    kFormulaMult = 17,
    kFormulaDiv = 18,
    kFormulaMod = 19,
    kFormulaPow = 20,
    kFormulaNot = 21,
    kFormulaInteger = 22,
    kFormulaFloat = 23,
    kFormulaDateTime = 24,
    kFormulaBoolean = 25,
    kFormulaIdent = 26,
    kFormulaWhiteSpace = 30,
    kFormulaLeftParen = 31,
    kFormulaRightParen = 32,
    kFormulaComma = 33,
};

inline constexpr int kMaxFormulaNesting = 48;
inline constexpr int kMaxFormulaLength = 1 << 14;

// A node of a parsed tree: its token type, its text (a view of the parsed text, or the name of an
// imaginary token) and its children in order.
struct SFormulaNode
{
    int type = 0;
    std::string_view text;
    SFormulaNode* firstChild = nullptr;
    SFormulaNode* lastChild = nullptr;
    SFormulaNode* nextSibling = nullptr;
    int childCount = 0;
};

// A node of a parsed tree; valid while its CFormulaSyntax lives.
using FormulaNode = const SFormulaNode*;

int GetFormulaNodeType(FormulaNode node);
int GetFormulaNodeChildCount(FormulaNode node);
FormulaNode GetFormulaNodeChild(FormulaNode node, int index);
// The token's text as written (the name of a call, the literal); empty for a node without text.
std::string_view GetFormulaNodeText(FormulaNode node);

// A tree as nested lists, for tests and diagnostics: "(+ 1 (PARAM x))".
std::string FormatFormulaTree(FormulaNode node);

class CFormulaSyntax
{
public:
    CFormulaSyntax() = default;
    ~CFormulaSyntax() = default;
    CFormulaSyntax(const CFormulaSyntax&) = delete;
    CFormulaSyntax& operator=(const CFormulaSyntax&) = delete;

    // Parses the text (read in place: the tree's texts point into it, so it must outlive the
    // tree). True when the formula parsed without a syntax error; the root is then available. A
    // null text, a text longer than kMaxFormulaLength or nested deeper than kMaxFormulaNesting
    // answers false and counts as one syntax error.
    bool Parse(const char* text);
    FormulaNode GetRoot() const { return m_root; }
    int GetSyntaxErrorCount() const { return m_syntaxErrors; }

    // Used by the parser while it builds the tree.
    SFormulaNode* AddNode(int type, std::string_view text);
    void MarkBuildFailed() { m_buildFailed = true; }

private:
    std::deque<SFormulaNode> m_nodes;
    FormulaNode m_root = nullptr;
    int m_syntaxErrors = 0;
    bool m_buildFailed = false;
};

} // namespace Velto::Math
