// The measure a script text gets before it reaches the compiler, on texts: what real scripts write
// is taken, and each bound refuses at the token that goes beyond it; and the classes of a module,
// however its sections declare them.

#include "scripting/checker/ScriptNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace ScriptNestingTest
{

using namespace Velto::AngelScriptEngine;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// "<head>0<separator><head>1...": count numbered items.
std::string Numbered(const std::string& head, int count, const std::string& separator)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? separator : std::string()) + head + std::to_string(i);
    return out;
}

struct STextCase
{
    const char* name;
    std::string text;
    bool module = false; // a section of a module, or the statements of a function
    EScriptExcess excess = EScriptExcess::kNone;
    int line = 0; // where it is refused
    int column = 0;
};

class MeasureTest : public testing::TestWithParam<STextCase>
{
};

TEST_P(MeasureTest, RefusesAtTheTokenBeyondABoundAndTakesWhatScriptsWrite)
{
    const STextCase& c = GetParam();
    SClassGraph classes;
    const SNestingProblem problem =
        MeasureScript(c.text, kMaxScriptNesting, kMaxTemplateNesting, c.module ? &classes : nullptr).problem;
    EXPECT_EQ(problem.excess, c.excess) << DescribeScriptExcess(problem.excess);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.column, c.column);
}

const std::string kTwelveParameters = "funcdef void F(int, int, int, int, int, int, int, int, int, int, int, int);\n";
const std::string kTwelveNames = " F@ f = function(a, b, c, d, e, g, h, i, j, k, l, m) {";

INSTANTIATE_TEST_SUITE_P(
    Texts, MeasureTest,
    testing::Values(
        // What scripts write.
        STextCase{"Comparisons", "if (i < n && j > 0) f(i < n, a, b); for (int i = 0; i < count; i++) t += v[i];"},
        STextCase{"Types", "array<array<string>@> table; dictionary@ d = dictionary(); int[][] grid; const Vt::Param@ p;"},
        STextCase{"Callbacks", "Vt::CallbackFunc@ f = function() { Vt::CallbackFunc@ g = function() { print(\"in\"); }; };"
                               " gain.changed += function() {}; gain.changed -= function() {};"},
        STextCase{"ModuleCallbacks",
                  "void Main() { @later = function() {}; }\n"
                  "class Widget { F@ onClick; void Set() { @onClick = function() {}; @this.onClick = function() {}; } }\n"
                  "F@ later; funcdef void F();",
                  true},
        STextCase{"Declarations",
                  "namespace Ui { class Panel { int x; int p { get { return 1; } set {} } private int q = 2, r; } "
                  "Panel@ Make(const string &in name, int count = 3) { return Panel(); } }",
                  true},
        STextCase{"BracketsInStringsAndComments", "string s = \"(((((\"; // ((((\nint x = 1; /* [[[[ */"},
        STextCase{"VariablesOfBlocksThatEnded", Repeat("{ int x = 1; }", 3000) + Numbered(" int v", 2000, ";") + ";"},
        STextCase{"NestedAnonymousFunctionsOfAFunctionTypeOfTheText",
                  kTwelveParameters + "void Main() {" + Repeat(kTwelveNames, 4) + Repeat("}; ", 4) + "}", true},
        // Beyond the bounds.
        STextCase{"NulByte", std::string("a;\nb;\nxxxx\0 ((((", 16), false, EScriptExcess::kNul, 3, 5},
        STextCase{"NulByteInAComment", std::string("/* \0 */", 7), true, EScriptExcess::kNul, 1, 4},
        STextCase{"LongName", "int x;\nint " + std::string(33, 'n') + ";", false, EScriptExcess::kName, 2, 5},
        STextCase{"LongScopedName", "x = " + Repeat("a::", 16) + "b;", false, EScriptExcess::kScopedName, 1, 53},
        STextCase{"ArrayBracketsBeyondTheTemplateNesting", "int" + Repeat("[]", 9) + " a;", false,
                  EScriptExcess::kTemplates, 1, 21},
        STextCase{"TypeInALongNamespace", "namespace abcdefgh::ijklmn { interface I {} }", true,
                  EScriptExcess::kTypeNamespace, 1, 30},
        STextCase{"ManyIndexArguments", "x = a[" + Numbered("", 13, ",") + "];", false, EScriptExcess::kListItems, 1,
                  32},
        // A "<" read as template arguments until it is not: its commas are still the call's.
        STextCase{"ManyArgumentsAfterAComparison", "f(a < b, " + Numbered("c", 12, ", ") + ");", false,
                  EScriptExcess::kListItems, 1, 53},
        STextCase{"LongMemberChain", "int x = a" + Repeat(".b", 65) + ";", false, EScriptExcess::kPostfix, 1, 138},
        STextCase{"LongCallChain", "f" + Repeat("()", 65) + ";", false, EScriptExcess::kPostfix, 1, 130},
        STextCase{"VariablesOfABlockAndTheBlocksAroundIt",
                  Numbered("int a", 1000, "; ") + "; { " + Numbered("int b", 1001, "; ") + "; }", false,
                  EScriptExcess::kLocals, 1, 19787},
        // A declaration as long as it may print, and one character longer: its text from its first
        // word, and for every word (its first too) the 6 a name may widen by.
        STextCase{"DeclarationAtItsBound", "void f(int a" + std::string(kMaxDeclarationLength - 37, ' ') + ") {}",
                  true},
        STextCase{"DeclarationBeyondItsBound", "void f(int a" + std::string(kMaxDeclarationLength - 36, ' ') + ") {}",
                  true, EScriptExcess::kDeclaration, 1, kMaxDeclarationLength - 23},
        STextCase{"DeclarationOfNestedAnonymousFunctions",
                  kTwelveParameters + "void Main() {" + Repeat(kTwelveNames, 5) + Repeat("}; ", 5) + "}", true,
                  EScriptExcess::kDeclaration, 2, 283},
        // Found at the end of the text: the place of "function".
        STextCase{"AnonymousFunctionAssignedToARefDeclaredLater", "ref@ cb; int y;\n@cb = function() {};", false,
                  EScriptExcess::kLambda, 2, 7},
        STextCase{"AnonymousFunctionOfATypeThatIsNoFunctionType", "class H {}\nH@ h = function() {};", true,
                  EScriptExcess::kLambda, 2, 8},
        // A function type of another namespace, or a class's, is not the type a name of the code finds.
        STextCase{"AnonymousFunctionOfAFunctionTypeOfAnotherNamespace",
                  "namespace x { funcdef void ref(); }\nvoid Main() { ref@ r = function() {}; }", true,
                  EScriptExcess::kLambda, 2, 24},
        STextCase{"AnonymousFunctionOfAClasssFunctionType",
                  "class C { funcdef void ref(); }\nvoid Main() { ref@ r; @r = function() {}; }", true,
                  EScriptExcess::kLambda, 2, 28},
        STextCase{"AnonymousFunctionsOfFunctionTypesOfTheirNamespaces",
                  "namespace x { funcdef void F(); namespace y { void Main() { F@ f = function() {}; } } }\n"
                  "class C { funcdef void G(); } void Main() { x::F@ f = function() {}; C::G@ g = function() {}; }",
                  true},
        STextCase{"AnonymousFunctionAssignedToAPropertyWithASetter",
                  "funcdef void F(); class C { F@ cb; } class D { void set_cb(ref@ r) {} }\n"
                  "void Main() { D d; d.cb = function() {}; }",
                  true, EScriptExcess::kLambda, 2, 27},
        // A class's destructor, wherever its members put it; "~" in its expressions is no destructor.
        STextCase{"BitwiseNotInAClass", "class E { int x = ~1, y = 2 + ~x; int f() { return ~x; } int g = ~f(); }",
                  true},
        STextCase{"Destructor", "class E { int x; ~E() {} }", true, EScriptExcess::kDestructor, 1, 18},
        STextCase{"DestructorAfterAMethod", "class E {\n  void f() {}\n  ~E() {}\n}", true,
                  EScriptExcess::kDestructor, 3, 3},
        STextCase{"PrivateDestructorAfterAComment", "class E { /* ~ */ private ~E() {} }", true,
                  EScriptExcess::kDestructor, 1, 27},
        STextCase{"DestructorOfAMixinInANamespace", "namespace a { mixin class M { ~M() {} } }", true,
                  EScriptExcess::kDestructor, 1, 31},
        STextCase{"DestructorInTheTextOfAFunction", "exec(\"\"); class E {~E() {}}", false,
                  EScriptExcess::kDestructor, 1, 20},
        // The builder leaves out a module's code between "#if WORD" and its "#endif", and reads
        // "#if" only as it is written so.
        STextCase{"DestructorLeftOutByTheBuilder", "#if NEVER\nclass E { ~E() {} }\n#endif\nclass F {}", true},
        STextCase{"DestructorInNestedLeftOutCode",
                  "#if A\n#if B\n#endif\nclass E { ~E() {} } // #endif\nstring s = \"#endif\";\n#endif\nint x;", true},
        STextCase{"DestructorAfterLeftOutCode", "#if NEVER\nint y;\n#endif\nclass E { ~E() {} }", true,
                  EScriptExcess::kDestructor, 4, 11},
        STextCase{"DestructorAfterAHashAndASpace", "# if NEVER\nclass E { ~E() {} }\n#endif", true,
                  EScriptExcess::kDestructor, 2, 11},
        STextCase{"DestructorAfterAnIfOfAComment", "#if /* x */ NEVER\nclass E { ~E() {} }\n#endif", true,
                  EScriptExcess::kDestructor, 2, 11},
        STextCase{"DestructorAfterAnIfOfAKeyword", "#if class\nclass E { ~E() {} }\n#endif", true,
                  EScriptExcess::kDestructor, 2, 11},
        STextCase{"DestructorInAFunctionsTextUnderAnIf", "#if NEVER\nclass E { ~E() {} }\n#endif", false,
                  EScriptExcess::kDestructor, 2, 11}),
    [](const testing::TestParamInfo<STextCase>& info) { return std::string(info.param.name); });

SClassGraph::SClass Class(std::vector<std::string> bases, int members, int line)
{
    SClassGraph::SClass entry;
    entry.bases = std::move(bases);
    entry.members = members;
    entry.place = {line, 1, EScriptExcess::kDerivation};
    return entry;
}

// The classes of a module as its sections declare them: a circle of any length is refused, as a
// chain longer than the bound, and a class with its bases' members beyond the bound of members.
TEST(ClassGraph, CirclesLongChainsAndInheritedMembersAreRefused)
{
    SClassGraph circle;
    circle.classes = {{"A", Class({"B"}, 0, 1)}, {"B", Class({"C"}, 0, 2)}, {"C", Class({"A"}, 0, 3)}};
    EXPECT_EQ(FindExcessiveDerivation(circle).excess, EScriptExcess::kDerivation);
    SClassGraph circleBelow;
    circleBelow.classes = {{"A", Class({"B"}, 0, 1)}, {"B", Class({"C"}, 0, 2)}, {"C", Class({"D"}, 0, 3)},
                           {"D", Class({"B"}, 0, 4)}};
    EXPECT_EQ(FindExcessiveDerivation(circleBelow).excess, EScriptExcess::kDerivation);

    SClassGraph chain;
    for (int i = 0; i <= kMaxClassDerivation; ++i)
        chain.classes["C" + std::to_string(i)] = Class(i > 0 ? std::vector<std::string>{"C" + std::to_string(i - 1)}
                                                             : std::vector<std::string>{},
                                                       1, i + 1);
    EXPECT_EQ(FindExcessiveDerivation(chain).line, 0);
    chain.classes["Last"] = Class({"C" + std::to_string(kMaxClassDerivation)}, 1, 100);
    EXPECT_EQ(FindExcessiveDerivation(chain).line, 100);

    // A diamond counts the members of its shared base twice: a bound from above.
    SClassGraph members;
    members.classes = {{"Base", Class({}, 400, 1)},
                       {"Left", Class({"Base"}, 100, 2)},
                       {"Right", Class({"Base"}, 99, 3)},
                       {"Both", Class({"Left", "Right", "IRegistered"}, 1, 4)}};
    EXPECT_EQ(FindExcessiveDerivation(members).line, 0);
    members.classes["Both"].members = 2;
    const SNestingProblem problem = FindExcessiveDerivation(members);
    EXPECT_EQ(problem.excess, EScriptExcess::kMembers);
    EXPECT_EQ(problem.line, 4);

    // What all the classes of a module hold, and how many they are, whichever sections declare them.
    SClassGraph module;
    for (int i = 0; i < 10; ++i)
        module.classes["C" + std::to_string(i)] = Class(i > 0 ? std::vector<std::string>{"C0"} : std::vector<std::string>{},
                                                        i > 0 ? 0 : kMaxClassMembers, i + 1);
    EXPECT_EQ(FindExcessiveDerivation(module).line, 0);
    module.classes["D"] = Class({}, 1, 11);
    EXPECT_EQ(FindExcessiveDerivation(module).excess, EScriptExcess::kModuleMembers);
    SClassGraph many;
    for (int i = 0; i <= kMaxClasses; ++i)
        many.classes["C" + std::to_string(i)] = Class({}, 0, i + 1);
    EXPECT_EQ(FindExcessiveDerivation(many).excess, EScriptExcess::kClasses);
    many.classes.erase("C0");
    EXPECT_EQ(FindExcessiveDerivation(many).line, 0);
}

} // namespace ScriptNestingTest
