#include "math/formula/FormulaSyntax.h"

#include "math/formula/FormulaTestHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

using Velto::Math::CFormulaSyntax;
using Velto::Math::FormatFormulaTree;

struct SyntaxCase
{
    const char* text;
    const char* tree; // null: a syntax error
};

std::string Parse(const char* text)
{
    CFormulaSyntax syntax;
    if (!syntax.Parse(text))
        return "error";
    return FormatFormulaTree(syntax.GetRoot());
}

// Trees print as nested lists: an operator with its operands, (PARAM name), (NEGATE x), a call
// with its arguments in parentheses, literals as written.
const SyntaxCase kCases[] = {
    // Precedence and associativity.
    {"2^3^2", "(^ (^ 2 3) 2)"},
    {"-2^2", "(^ (NEGATE 2) 2)"},
    {"-x^2", "(^ (NEGATE (PARAM x)) 2)"},
    {"1-2-3", "(- (- 1 2) 3)"},
    {"a % b / c", "(/ (% (PARAM a) (PARAM b)) (PARAM c))"},
    {"1 + 2 * 3 ^ 4", "(+ 1 (* 2 (^ 3 4)))"},
    {"a < b + c", "(< (PARAM a) (+ (PARAM b) (PARAM c)))"},
    {"a < b < c", "(< (< (PARAM a) (PARAM b)) (PARAM c))"},
    {"a = b < c", "(= (PARAM a) (< (PARAM b) (PARAM c)))"},
    {"a or b and c = d", "(or (PARAM a) (and (PARAM b) (= (PARAM c) (PARAM d))))"},
    {"a||b&&c", "(|| (PARAM a) (&& (PARAM b) (PARAM c)))"},
    {"not a and b", "(and (not (PARAM a)) (PARAM b))"},
    {"!a = b", "(= (! (PARAM a)) (PARAM b))"},
    {"2 * -x + f(a, 3)", "(+ (* 2 (NEGATE (PARAM x))) (f (PARAM a) 3))"},
    {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
    {"((1))", "1"},
    // Unary operators apply to a primary and do not stack.
    {"-(-x)", "(NEGATE (NEGATE (PARAM x)))"},
    {"2 - -3", "(- 2 (NEGATE 3))"},
    {"2 * -x", "(* 2 (NEGATE (PARAM x)))"},
    {"2 ^ -1", "(^ 2 (NEGATE 1))"},
    {"--x", nullptr},
    {"-!x", nullptr},
    {"not -x", nullptr},
    {"- -1", nullptr},
    {"+1", nullptr},
    // Operators in both spellings.
    {"a<>b", "(<> (PARAM a) (PARAM b))"},
    {"a!=b", "(!= (PARAM a) (PARAM b))"},
    {"a<=b", "(<= (PARAM a) (PARAM b))"},
    {"a>=b", "(>= (PARAM a) (PARAM b))"},
    {"a=b", "(= (PARAM a) (PARAM b))"},
    {"a==b", "(== (PARAM a) (PARAM b))"},
    // Names, keywords and literals.
    {"orange", "(PARAM orange)"},
    {"notes", "(PARAM notes)"},
    {"true_x", "(PARAM true_x)"},
    {"true2", "(PARAM true2)"},
    {"and.x", "(PARAM and.x)"},
    {"AND", "(PARAM AND)"},
    {"True", "(PARAM True)"},
    {"gain.db * 2", "(* (PARAM gain.db) 2)"},
    {"$a_1", "(PARAM $a_1)"},
    {"true", "true"},
    {"false or true", "(or false true)"},
    {".5", ".5"},
    {"12.25", "12.25"},
    {"'it\\'s \\u00e9'", "'it\\'s \\u00e9'"},
    {"#2024-01-31 12:00#", "#2024-01-31 12:00#"},
    {"or", nullptr},
    {"and", nullptr},
    {"not", nullptr},
    {"not + 1", nullptr},
    {"1e3", nullptr},
    {"1a", nullptr},
    // Calls.
    {"f()", "(f)"},
    {"f (1)", "(f 1)"},
    {"f(1, 2, 3)", "(f 1 2 3)"},
    {"f(g(x), -1)", "(f (g (PARAM x)) (NEGATE 1))"},
    {"f(,1)", nullptr},
    {"f(1,)", nullptr},
    {"f(1", nullptr},
    // Syntax errors.
    {"", nullptr},
    {"   ", nullptr},
    {"1 2", nullptr},
    {"x y", nullptr},
    {"f (1) 2", nullptr},
    {"(1", nullptr},
    {"1)", nullptr},
    {"1 +", nullptr},
    {"'unterminated", nullptr},
    {"#unterminated", nullptr},
    {"'bad\\q'", nullptr},
    // White space of every kind separates tokens only.
    {"1\t+\n2\r*\f3", "(+ 1 (* 2 3))"},
    // Lexical errors drop the failed characters and go on.
    {"1 + 2@", "(+ 1 2)"},
    {"x .y", "(PARAM x)"},
    {"5.", nullptr},
    {"5.+1", "1"},
    {"a & b", "(PARAM a)"},
    {"a | b + 1", "(+ (PARAM a) 1)"},
    {"a ?+ 1", "(+ (PARAM a) 1)"},
};

class FormulaSyntaxTable : public testing::TestWithParam<SyntaxCase>
{
};

TEST_P(FormulaSyntaxTable, ParsesToTheExpectedTree)
{
    const SyntaxCase& c = GetParam();
    MathFormulaTest::CStderrSilencer quiet;
    EXPECT_EQ(Parse(c.text), c.tree != nullptr ? c.tree : "error") << "formula: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormulaSyntaxTable, testing::ValuesIn(kCases));

TEST(FormulaSyntax, NullTextIsRefused)
{
    CFormulaSyntax syntax;
    EXPECT_FALSE(syntax.Parse(nullptr));
    EXPECT_EQ(syntax.GetRoot(), nullptr);
}

TEST(FormulaSyntax, SyntaxErrorsAreCounted)
{
    MathFormulaTest::CStderrSilencer quiet;
    CFormulaSyntax syntax;
    EXPECT_FALSE(syntax.Parse("1 + (2 3"));
    EXPECT_GT(syntax.GetSyntaxErrorCount(), 0);
    EXPECT_TRUE(syntax.Parse("1 + (2 * 3)"));
    EXPECT_EQ(syntax.GetSyntaxErrorCount(), 0);
}

// Reports name the line and the column (from 1) of the character at fault: the start of a token the
// lexer could not finish, the token the parser did not expect, the end of the text where more was
// wanted.
TEST(FormulaSyntax, ErrorReportsPointAtTheFault)
{
    struct Case
    {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"1 + 2)", "1 + 2): syntax error at line 1, column 6\n"},
        {")", "): syntax error at line 1, column 1\n"},
        {"f(,1)", "f(,1): syntax error at line 1, column 3\n"},
        {"x y", "x y: syntax error at line 1, column 1\n"},
        {"1 + (2", "1 + (2: syntax error at line 1, column 7\n"},
        {"1 +\n  * 2", "1 +\n  * 2: syntax error at line 2, column 3\n"},
        {"1 +\n(2", "1 +\n(2: syntax error at line 2, column 3\n"},
        {"1 + 2 @", "1 + 2 @: lexical error (characters dropped) at line 1, column 7\n"},
        {"@1", "@1: lexical error (characters dropped) at line 1, column 1\n"},
        {"1 +\n 'text", "1 +\n 'text: lexical error (characters dropped) at line 2, column 2\n"
                       "1 +\n 'text: syntax error at line 2, column 7\n"},
    };
    for (const Case& c : cases)
    {
        MathFormulaTest::CStderrCapture capture;
        Parse(c.text);
        EXPECT_EQ(capture.Take(), c.report) << c.text;
    }
}

TEST(FormulaSyntax, NestingIsCapped)
{
    const auto nested = [](int depth)
    {
        return std::string(static_cast<std::size_t>(depth), '(') + "1" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_EQ(Parse(nested(Velto::Math::kMaxFormulaNesting).c_str()), "1");
    CFormulaSyntax syntax;
    EXPECT_FALSE(syntax.Parse(nested(Velto::Math::kMaxFormulaNesting + 1).c_str()));
    EXPECT_GT(syntax.GetSyntaxErrorCount(), 0);
    // Deep nesting through calls and unary minus counts the same.
    std::string calls;
    for (int i = 0; i < 4000; ++i)
        calls += "-f(";
    calls += "1" + std::string(4000, ')');
    EXPECT_FALSE(syntax.Parse(calls.c_str()));
    EXPECT_FALSE(syntax.Parse(std::string(10000, '(').c_str()));
}

TEST(FormulaSyntax, LongTextsAreRefused)
{
    std::string text = "x";
    while (text.size() < static_cast<std::size_t>(Velto::Math::kMaxFormulaLength))
        text += "+x";
    CFormulaSyntax syntax;
    EXPECT_FALSE(syntax.Parse(text.c_str()));
    EXPECT_GT(syntax.GetSyntaxErrorCount(), 0);
    text.resize(static_cast<std::size_t>(Velto::Math::kMaxFormulaLength) - 1);
    EXPECT_TRUE(syntax.Parse(text.c_str()));
}

TEST(FormulaSyntax, LongOperatorChainsParse)
{
    std::string chain = "1";
    for (int i = 0; i < 7000; ++i)
        chain += "+1";
    CFormulaSyntax syntax;
    ASSERT_TRUE(syntax.Parse(chain.c_str()));
    EXPECT_EQ(Velto::Math::GetFormulaNodeType(syntax.GetRoot()), Velto::Math::kFormulaPlus);
}

// Random texts, made mostly of the language's own characters, never crash the recognizers.
TEST(FormulaSyntax, RandomTextsFailCleanly)
{
    MathFormulaTest::CStderrSilencer quiet;
    std::mt19937 random(12345);
    const std::string alphabet = "0123456789.+-*/%^()<>=!&|,'#\\ \tabnortuxyz_$@?\"";
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
        {
            if (random() % 8 == 0)
                text += static_cast<char>(1 + random() % 255);
            else
                text += alphabet[random() % alphabet.size()];
        }
        CFormulaSyntax syntax;
        const bool parsed = syntax.Parse(text.c_str());
        EXPECT_EQ(parsed, syntax.GetRoot() != nullptr) << text;
        EXPECT_EQ(parsed, syntax.GetSyntaxErrorCount() == 0) << text;
    }
}

} // namespace
