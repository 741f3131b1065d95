#pragma once

// How deep AngelScript's parser and compiler would recurse on a script text, and how large the
// text is, measured before the text reaches them. Both descend recursively into every nested
// construct, so deep text overflows the stack of the thread that compiles; and the compiler's time
// and memory grow with the text (its template types with a power of their nesting). A skin's
// script is a document from anywhere: text beyond these bounds is refused before it is compiled.
//
// The measure is a bound from above on the parser's recursion, taken from the grammar rather than
// from a list of cases. The parser goes one level deeper
//   - at every bracket it enters: "(", "[", "{", and "<" where it may open template arguments
//     (after a name, until a token that no template argument list holds);
//   - at every statement whose body is another statement (if, else, for, while, do, switch, try
//     and catch), until that body ends: an unbraced chain "else if" goes one level deeper a link;
//   - at every assignment and every conditional expression ("?") of an expression, which the
//     grammar nests to the right, until the expression ends (";" or "," or its bracket);
// and nowhere else: operators, unary and postfix operators, member and argument lists are read in
// loops. Every level of those counts one, so the measure never falls below the parser's depth.
// The text is read with AngelScript's own rules for comments and literals.
//
// AngelScript's compiler also fails an assertion, which ends the process, on an anonymous
// function that is an operand ("function() {} is null") or the argument of a parameter of any
// type (a dictionary's value, an any): anonymous functions are taken only as the value assigned
// to a handle ("@f = function() {...};", "cb += function() {...};", "F@ f = function() {...},
// g = ...;").
//
// Any thread.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velto::AngelScriptEngine
{

// Deeper than a real script goes, yet shallow enough for a thread with a small stack.
inline constexpr int kMaxScriptNesting = 100;
// Template arguments inside each other: the compiler's time doubles with every level.
inline constexpr int kMaxTemplateNesting = 8;
// Classes derived from each other: every class holds a copy of what all its bases declare.
inline constexpr int kMaxClassDerivation = 32;
// Global variables and enumeration values whose initial value names something: the compiler
// goes over all of them again for every one that names a value declared after it.
inline constexpr int kMaxNamedInitialValues = 256;

enum class EScriptExcess
{
    kNone,
    kNesting,       // brackets, blocks, statements and expressions
    kTemplates,     // template arguments
    kDerivation,    // classes derived from classes
    kInitialValues, // initial values of globals and enumeration values that name something
    kLambda,        // an anonymous function where the compiler fails on it
};

struct SNestingProblem
{
    int line = 0;   // 1-based; 0 when the text is within the bounds
    int column = 0; // 1-based
    EScriptExcess excess = EScriptExcess::kNone;
};

// The classes of a module and their bases, by name (the last name of a scoped one).
struct SClassGraph
{
    struct SClass
    {
        std::vector<std::string> bases;
        SNestingProblem place; // where it is declared (the first time)
        std::string section;   // the section that declares it, for its user
    };
    std::map<std::string, SClass, std::less<>> classes;
};

struct SScriptMeasure
{
    SNestingProblem problem;         // where the text first goes too deep
    std::size_t tokens = 0;          // what the compiler reads, comments and blanks left out
    int namedInitialValues = 0;      // of global variables and enumeration values
};

// The place where the text first goes deeper than maxDepth (or its template arguments deeper than
// maxTemplateDepth, or it has more named initial values than kMaxNamedInitialValues), and its size.
// With a graph, the text is a section of a module, whose classes are added to the graph; without,
// it is the statements of a function.
SScriptMeasure MeasureScript(std::string_view text, int maxDepth = kMaxScriptNesting,
                             int maxTemplateDepth = kMaxTemplateNesting, SClassGraph* classes = nullptr);

// The place of a class derived from more than maxDepth classes in a row (a class derived from
// itself counts as too deep), or line 0.
SNestingProblem FindExcessiveDerivation(const SClassGraph& classes, int maxDepth = kMaxClassDerivation);

// What the problem is, as a sentence that follows "Script " ("nests template arguments deeper than
// 8 levels").
std::string DescribeScriptExcess(EScriptExcess excess);

// The place where the text first goes too deep, or line 0 when it never does.
inline SNestingProblem FindExcessiveNesting(std::string_view text, int maxDepth = kMaxScriptNesting)
{
    return MeasureScript(text, maxDepth).problem;
}

} // namespace Velto::AngelScriptEngine
