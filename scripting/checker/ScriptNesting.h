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
//   - at every scope of a namespace declaration ("namespace a::b {" enters two);
// and nowhere else: operators, unary and postfix operators, member and argument lists are read in
// loops. Every level of those counts one, so the measure never falls below the parser's depth.
// The text is read with AngelScript's own rules for comments and literals, all of it: a NUL byte,
// which the compiler reads past, is refused. Of a module's section the scan leaves out what the
// script builder leaves out before the compiler sees it: the code between "#if WORD" and its
// "#endif" (the builder defines no word, so all such code).
//
// AngelScript's compiler also fails an assertion, which ends the process, on an anonymous
// function converted to a value of any type (a dictionary's value, a ref, the argument of a
// parameter of any type) or that is an operand ("function() {} is null"). Anonymous functions are
// taken only as the value assigned to a function handle: declared with a funcdef of the text or
// one the engine registers ("F@ f = function() {...}, g = ...;"), or assigned to a plain name or
// member whose every declaration in the text is such a handle ("@f = function() {...};", "o.f =
// ..."), or added to or taken from an event ("cb += function() {...};").
//
// The compiler formats its messages through a buffer of 1,024 bytes, and one that does not fit
// goes through a second vsnprintf of a consumed va_list, which crashes. What it may print is
// therefore bounded from the text: names, scoped names and types (kMaxNameLength,
// kMaxScopedNameLength), the lists of a call or a declaration (kMaxListItems) and the declaration
// of every function, anonymous ones included (kMaxDeclarationLength); the reckoning is beside
// those bounds. The rest bounds what the compiler spends time on beyond the size of the text: a
// function's local variables, a class's members with those it inherits, and chains of postfix
// operators, each of which costs it time that grows faster than their count.
//
// A class may not declare a destructor: the script library runs one inside its release of the
// object, while the handle being released still names it, and in the collector and at an
// engine's end, none of which a skin's script code may run in. The engine refuses such a class
// once more on the compiled module (where a shared class another module declared shows its own);
// the scan names the place in the text first.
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

// What the compiler prints must stay well under its 1,024 bytes. A type prints as its scoped name
// and template arguments as written (array<T> shortens to T[]), each name perhaps with the
// namespace it is declared in before it, and at most 14 characters the compiler adds ("const ",
// "@", "&inout"). A scoped name or type is measured so, a name in a namespace with the longest
// namespace a type may be declared in: it prints in at most 48 + 14 = 62 characters. A call the
// compiler cannot match prints as "No matching signatures to 'Type::name(T1, ..., T12)'": 27 +
// (62 + 2 + 32) + 1 + 12 x 62 + 11 x 2 + 2 = 892 bytes. A declaration prints as written, default
// values included, a name perhaps widened to its namespace or to the type a typedef names, "&" as
// "&inout", a method's name after its class's; the longest message around one ("All subsequent
// parameters after the first default value must have default values in function '...'") adds 100:
// 768 + 100 = 868. An anonymous function is named after the declaration of the function it is in,
// so its declaration holds that one's.
inline constexpr int kMaxNameLength = 32;
// A scoped name or type as it may print: "a::b::Name", "array<array<Name@>@>@", "int[][]".
inline constexpr int kMaxScopedNameLength = 48;
// The namespaces types may be declared in ("a::b"): functions and variables may be in any.
inline constexpr int kMaxTypeNamespace = 14;
// The arguments of a call or an index, the parameters of a function.
inline constexpr int kMaxListItems = 12;
// A function's declaration as the compiler prints it.
inline constexpr int kMaxDeclarationLength = 768;
// The compiler's time grows with the square of these: a few tens of milliseconds each at the
// bound, where 30,000 took it minutes.
inline constexpr int kMaxLocalVariables = 2000; // the variables of one function in scope at once
inline constexpr int kMaxClassMembers = 1000;   // properties and methods, with those inherited
inline constexpr int kMaxClasses = 1000;        // classes and interfaces of a module
// The members of all classes of a module, each with those it inherits: the compiler goes over
// all the methods a class inherits for each of its own.
inline constexpr int kMaxModuleMembers = 10000;
// Indexes, calls and member accesses in a row ("a[0][0]", "f()()", "a.b.c"): the time the
// compiler takes for a chain of indexes grows with the cube of its length.
inline constexpr int kMaxPostfixChain = 64;

// Why a class with a destructor is refused, after "Script class <name> ".
inline constexpr const char* kDestructorRefusal =
    "declares a destructor, which a script class may not have: no script code runs while an object is released";

// The function types the engine registers, which a script may assign anonymous functions to
// without declaring them, as the engine declares them (with their namespace).
inline constexpr std::string_view kRegisteredFuncdefs[] = {"void Vt::CallbackFunc()"};

enum class EScriptExcess
{
    kNone,
    kNesting,       // brackets, blocks, statements and expressions
    kTemplates,     // template arguments
    kDerivation,    // classes derived from classes
    kInitialValues, // initial values of globals and enumeration values that name something
    kLambda,        // an anonymous function where the compiler fails on it
    kNul,           // a NUL byte
    kName,          // a name longer than kMaxNameLength
    kScopedName,    // a scoped name or a type longer than kMaxScopedNameLength
    kTypeNamespace, // a type declared in a namespace longer than kMaxTypeNamespace
    kListItems,     // more than kMaxListItems arguments or parameters in one list
    kDeclaration,   // a function's declaration longer than kMaxDeclarationLength
    kLocals,        // more than kMaxLocalVariables in one function
    kMembers,       // more than kMaxClassMembers in one class
    kClasses,       // more than kMaxClasses in a module
    kModuleMembers, // more than kMaxModuleMembers in the classes of a module
    kPostfix,       // more than kMaxPostfixChain postfix operators in a row
    kDestructor,    // a class that declares a destructor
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
        int members = 0;       // declared in its body (all its bodies, if it is declared twice)
        SNestingProblem place; // where it is declared (the first time)
        std::string section;   // the section that declares it, for its user
    };
    std::map<std::string, SClass, std::less<>> classes;
};

struct SScriptMeasure
{
    SNestingProblem problem;         // where the text first goes too deep
    std::string problemClass;        // the class whose destructor was refused
    std::size_t tokens = 0;          // what the compiler reads, comments and blanks left out
    int namedInitialValues = 0;      // of global variables and enumeration values
};

// The place where the text first goes deeper than maxDepth (or its template arguments deeper than
// maxTemplateDepth, or it goes beyond any other bound above), and its size. With a graph, the
// text is a section of a module, whose classes are added to the graph (and checked with
// FindExcessiveDerivation); without, it is the statements of a function.
SScriptMeasure MeasureScript(std::string_view text, int maxDepth = kMaxScriptNesting,
                             int maxTemplateDepth = kMaxTemplateNesting, SClassGraph* classes = nullptr);

// The place of a class derived from more than maxDepth classes in a row (a class derived from
// itself, through any number of others, counts as too deep), or of one with more than
// kMaxClassMembers members with those of its bases, or of one beyond kMaxClasses or
// kMaxModuleMembers; or line 0.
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
