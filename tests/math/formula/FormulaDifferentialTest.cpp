// Random formulas (tests/fixtures/formulas/formulas.txt, written by generate_formulas.py beside it)
// with values computed by the generator, independently of the compiler. Each formula comes fully
// parenthesised and with only the parentheses its precedence needs; both must give the value.

#include "math/formula/FormulaCompiler.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Math;

struct FormulaLine
{
    int line = 0;
    char kind = 'C';
    std::string full;
    std::string minimal;
    double x = 0.0;
    double y = 0.0;
    double expected = 0.0;
    double scale = 0.0;
};

bool ParseDouble(const std::string& text, double& value)
{
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<FormulaLine> LoadFormulas()
{
    std::vector<FormulaLine> lines;
    std::ifstream file(std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/formulas/formulas.txt");
    std::string text;
    int number = 0;
    while (std::getline(file, text))
    {
        ++number;
        if (text.empty() || text[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream stream(text);
        for (std::string field; std::getline(stream, field, ';');)
            fields.push_back(field);
        FormulaLine line;
        line.line = number;
        if (fields.size() != 7 || fields[0].size() != 1 || !ParseDouble(fields[3], line.x) ||
            !ParseDouble(fields[4], line.y) || !ParseDouble(fields[5], line.expected) ||
            !ParseDouble(fields[6], line.scale))
        {
            ADD_FAILURE() << "malformed fixture line " << number;
            continue;
        }
        line.kind = fields[0][0];
        line.full = fields[1];
        line.minimal = fields[2];
        lines.push_back(line);
    }
    return lines;
}

// Nothing but the compiled tree: NaN when the formula does not compile.
double Evaluate(const FormulaLine& line, const std::string& text)
{
    switch (line.kind)
    {
    case 'C':
    {
        std::unique_ptr<IConstant> constant(BuildConstant(text.c_str()));
        return constant != nullptr ? constant->GetValue() : std::nan("");
    }
    case 'F':
    {
        std::unique_ptr<IFunction> function(BuildFunction(text.c_str(), "x"));
        return function != nullptr ? function->GetValue(line.x) : std::nan("");
    }
    default:
    {
        std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(text.c_str(), "x", "y"));
        return function != nullptr ? function->GetValue(line.x, line.y) : std::nan("");
    }
    }
}

TEST(FormulaDifferential, RandomFormulasMatchTheReference)
{
    const std::vector<FormulaLine> lines = LoadFormulas();
    ASSERT_GE(lines.size(), 600u);
    int checked = 0;
    for (const FormulaLine& line : lines)
    {
        // The generator's values differ from ours only by the last bits of library functions.
        const double tolerance = 1e-12 * (1.0 + line.scale);
        for (const std::string* text : {&line.full, &line.minimal})
        {
            const double value = Evaluate(line, *text);
            EXPECT_NEAR(value, line.expected, tolerance) << "line " << line.line << ": " << *text;
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(lines.size()) * 2);
}

} // namespace
