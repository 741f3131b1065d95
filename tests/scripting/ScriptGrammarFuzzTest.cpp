// Generated texts over the whole script grammar (declarations, classes, interfaces, namespaces,
// funcdefs, enums, lambdas, templates, statements and expressions at random depth and length) and
// hostile shapes of it (deep nesting, long names, many locals and parameters, long postfix chains,
// long scopes, lambdas in odd places, NUL and random bytes spliced in), each fed to the product's
// script engine every way a skin feeds it (a module section and its build, an included file, a
// run's statements, exec() and compile() inside a run, the skin engine's sections and commands):
// whatever the text, the engine refuses it, reports it or runs it, and the process goes on.
//
// CTest runs a fixed set of seeds. TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SECONDS=n runs new seeds for n
// seconds; TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SEED=n runs that one seed (its texts are printed with
// TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SHOW); TESSELLAR_SCRIPT_GRAMMAR_FUZZ_FILE=path feeds the text of a
// file, as a module and as statements. Before each text the seed is written to the file "last-seed"
// of the test's folder, which a crash leaves behind with the seed that made it.
//
// TESSELLAR_SCRIPT_GRAMMAR_FUZZ_IN_PROCESS=1 (with ..._SECONDS or ..._SEED) compiles instead each
// text that the engine's own scan lets through (ScriptNesting.h) in this process, as the engine did
// before its texts went to a checking process first, each in a child process of its own, and
// prints the seeds whose compile ended the child: the shapes the checking process guards against.

#include "ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptNesting.h"

#include <angelscript.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ScriptGrammarFuzzTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;
using Velto::AppEngineAngelScript::CASAppScriptEngine;

// The texts of one seed: a module of declarations and a list of statements.
struct STexts
{
    std::string module;
    std::string statements;
};

class CGrammarTextMaker
{
public:
    explicit CGrammarTextMaker(std::uint32_t seed) : m_random(seed) {}

    STexts Make()
    {
        STexts texts;
        // Most texts are ordinary ones of every form; some are hostile shapes with ordinary text
        // around them.
        const int kind = Pick(10);
        m_maxDepth = 1 + Pick(kind < 6 ? 4 : 8);
        m_left = 512 + Pick(kind < 6 ? 4096 : 16384);
        texts.module = Module();
        texts.statements = Statements(2 + Pick(6));
        if (kind >= 7)
        {
            const std::string hostile = Hostile();
            if (Pick(2) == 0)
                texts.module.insert(Boundary(texts.module), "\n" + hostile + "\n");
            else
                texts.statements.insert(Boundary(texts.statements), "\n" + hostile + "\n");
        }
        if (Pick(4) == 0)
            Splice(texts.module);
        if (Pick(4) == 0)
            Splice(texts.statements);
        return texts;
    }

    // The hostile shape of one form, for a seed that asks for it alone.
    std::string Hostile()
    {
        const bool far = Pick(3) == 0;
        const int n = far ? 2000 + Pick(60000) : 20 + Pick(300);
        switch (Pick(12))
        {
        case 0:
            return DeepNesting(n);
        case 1:
            return "int " + LongName(far ? 100000 + Pick(900000) : 200 + Pick(4000)) + " = 1;";
        case 2:
            return ManyLocals(n);
        case 3:
            return ManyParameters(far ? 500 + Pick(5000) : 10 + Pick(200));
        case 4:
            return LongPostfix(n);
        case 5:
            return LongScope(far ? 200 + Pick(5000) : 5 + Pick(60));
        case 6:
            return LambdasInOddPlaces();
        case 7:
            return DeepTemplates(far ? 50 + Pick(5000) : 2 + Pick(12));
        case 8:
            return ManyDeclarations(n);
        case 9:
            return LongLiteral(far);
        case 10:
            return DeepClasses(far ? 200 + Pick(3000) : 3 + Pick(30));
        default:
            return LongExpression(n);
        }
    }

private:
    int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(m_random() % static_cast<std::uint32_t>(n)); }
    bool Spend(std::size_t n)
    {
        if (m_left < static_cast<long>(n))
            return false;
        m_left -= static_cast<long>(n);
        return true;
    }
    bool Deeper(int depth) const { return depth < m_maxDepth && m_left > 0; }

    // A place between two lines, or the end.
    std::size_t Boundary(const std::string& text)
    {
        if (text.empty())
            return 0;
        const std::size_t at = text.find('\n', m_random() % text.size());
        return at == std::string::npos ? text.size() : at + 1;
    }

    template <std::size_t N> const char* OneOf(const char* const (&choices)[N])
    {
        return choices[Pick(static_cast<int>(N))];
    }

    // ---- Names and types

    std::string Name()
    {
        static const char* const kNames[] = {
            "a",     "b",     "x",     "y",    "n",     "f",     "g",    "obj", "value", "_v",
            "A",     "B",     "C",     "I",    "E",     "N",     "s",    "d",   "arr",   "cb",
            "opAdd", "get_p", "set_p", "this", "super", "print", "exec", "any", "ref",   "Vt"};
        std::string name = OneOf(kNames);
        if (Pick(4) == 0)
            name += std::to_string(Pick(10));
        return name;
    }

    std::string LongName(int length)
    {
        std::string name = "n";
        name.reserve(static_cast<std::size_t>(length));
        while (static_cast<int>(name.size()) < length)
            name += static_cast<char>('a' + Pick(26));
        return name;
    }

    std::string PrimitiveType()
    {
        static const char* const kTypes[] = {"int",   "uint",   "int8",   "int16", "int64",
                                             "uint8", "uint16", "uint64", "float", "double",
                                             "bool",  "string", "auto",   "void"};
        return OneOf(kTypes);
    }

    std::string Type(int depth = 0)
    {
        std::string type;
        switch (Deeper(depth) ? Pick(8) : Pick(3))
        {
        case 0:
        case 1:
            type = PrimitiveType();
            break;
        case 2:
            type = Name();
            break;
        case 3:
            type = "array<" + Type(depth + 1) + ">";
            break;
        case 4:
            type = "dictionary";
            break;
        case 5:
            type = Name() + "::" + Name();
            break;
        case 6:
            type = "any";
            break;
        default:
            type = "const " + Type(depth + 1);
            break;
        }
        switch (Pick(6))
        {
        case 0:
            type += "@";
            break;
        case 1:
            type += "[]";
            break;
        case 2:
            type += "@ const";
            break;
        default:
            break;
        }
        return type;
    }

    std::string ParameterList(int count)
    {
        static const char* const kModifiers[] = {"", "", "", " &in", " &out", " &inout", " &", " @", " &in"};
        std::string list;
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                list += ", ";
            list += Pick(8) == 0 ? "?" : Type();
            list += OneOf(kModifiers);
            if (Pick(3) != 0)
                list += " " + Name() + std::to_string(i);
            if (Pick(6) == 0)
                list += " = " + Expression(m_maxDepth - 1);
        }
        if (Pick(10) == 0)
            list += count > 0 ? ", ..." : "...";
        return list;
    }

    // ---- Declarations

    std::string Module()
    {
        std::string text;
        const int count = 1 + Pick(8);
        for (int i = 0; i < count && m_left > 0; ++i)
            text += Declaration(0) + "\n";
        return text;
    }

    std::string Declaration(int depth)
    {
        Spend(16);
        switch (Pick(Deeper(depth) ? 16 : 6))
        {
        case 0:
            return Function(depth);
        case 1:
            return Type() + " " + Name() + (Pick(2) == 0 ? " = " + Expression(depth + 1) : "") + ";";
        case 2:
            return "funcdef " + Type() + " " + Name() + "(" + ParameterList(Pick(4)) + ");";
        case 3:
            return Enum();
        case 4:
            return "typedef " + PrimitiveType() + " " + Name() + ";";
        case 5:
            return "import " + Type() + " " + Name() + "(" + ParameterList(Pick(3)) + ") from \"" + Name() +
                   "\";";
        case 6:
        case 7:
        case 8:
            return Class(depth);
        case 9:
            return Interface(depth);
        case 10:
        case 11:
            return "namespace " + Name() + (Pick(4) == 0 ? "::" + Name() : "") + " { " +
                   Declaration(depth + 1) + " " + Declaration(depth + 1) + " }";
        case 12:
            return "mixin class " + Name() + " { " + Member(depth + 1) + " }";
        case 13:
            return OneOf({"shared ", "external ", "shared abstract ", "final ", "abstract "}) + Class(depth);
        case 14:
            return Preprocessor();
        default:
            return Type() + " " + Name() + " { get { return " + Expression(depth + 1) + "; } set { " +
                   Statement(depth + 1) + " } }";
        }
    }

    std::string Preprocessor()
    {
        static const char* const kLines[] = {"#include \"fuzz.as\"",
                                             "#include \"missing.as\"",
                                             "#include \"../outside.as\"",
                                             "#include \"/etc/passwd\"",
                                             "#if X\nint hidden;\n#endif",
                                             "#pragma anything",
                                             "#define X",
                                             "#include"};
        return std::string("\n") + OneOf(kLines) + "\n";
    }

    std::string Enum()
    {
        std::string text = "enum " + Name() + " { ";
        const int count = Pick(6);
        for (int i = 0; i < count; ++i)
            text += Name() + std::to_string(i) + (Pick(2) == 0 ? " = " + Expression(1) : "") + ", ";
        return text + "}";
    }

    std::string Function(int depth)
    {
        static const char* const kAfter[] = {"",       "",          " const",   " override",
                                             " final", " property", " explicit"};
        std::string head = (Pick(6) == 0 ? "private " : "") + Type() + (Pick(6) == 0 ? "&" : "") + " " +
                           Name() + "(" + ParameterList(Pick(5)) + ")" + OneOf(kAfter);
        if (Pick(8) == 0)
            return head + ";";
        return head + " " + Block(depth + 1);
    }

    std::string Member(int depth)
    {
        switch (Pick(8))
        {
        case 0:
        case 1:
            return Function(depth);
        case 2:
            return OneOf({"", "private ", "protected "}) + Type() + " " + Name() +
                   (Pick(3) == 0 ? " = " + Expression(depth + 1) : "") + ";";
        case 3:
            return Name() + "(" + ParameterList(Pick(3)) + ") " + Block(depth + 1);
        case 4:
            return "~" + Name() + "() " + Block(depth + 1);
        case 5:
            return Type() + " " +
                   OneOf({"opAdd", "opEquals", "opCmp", "opIndex", "opCall", "opAssign", "opImplConv",
                          "opCast", "opNeg", "opPostInc", "opHndlAssign"}) +
                   "(" + ParameterList(Pick(3)) + ") " + Block(depth + 1);
        case 6:
            return Type() + " " + Name() + " { get const { return " + Expression(depth + 1) + "; } set { } }";
        default:
            return Deeper(depth) ? Class(depth + 1) : Function(depth);
        }
    }

    std::string Class(int depth)
    {
        std::string text = "class " + Name();
        if (Pick(3) == 0)
            text += " : " + Name() + (Pick(2) == 0 ? ", " + Name() : "");
        text += " { ";
        const int count = Pick(5);
        for (int i = 0; i < count && m_left > 0; ++i)
            text += Member(depth + 1) + " ";
        return text + "}";
    }

    std::string Interface(int depth)
    {
        std::string text = "interface " + Name() + (Pick(3) == 0 ? " : " + Name() : "") + " { ";
        const int count = Pick(4);
        for (int i = 0; i < count; ++i)
            text += Type() + " " + Name() + "(" + ParameterList(Pick(3)) + ")" +
                    (Pick(3) == 0 ? " const" : "") + "; ";
        if (Deeper(depth) && Pick(4) == 0)
            text += Type() + " " + Name() + " { get; set; } ";
        return text + "}";
    }

    // ---- Statements

    std::string Statements(int count)
    {
        std::string text;
        for (int i = 0; i < count && m_left > 0; ++i)
            text += Statement(0) + "\n";
        return text;
    }

    std::string Block(int depth)
    {
        std::string text = "{ ";
        const int count = Deeper(depth) ? Pick(4) : Pick(2);
        for (int i = 0; i < count && m_left > 0; ++i)
            text += Statement(depth + 1) + " ";
        return text + "}";
    }

    std::string Statement(int depth)
    {
        Spend(8);
        if (!Deeper(depth))
            return Pick(2) == 0 ? Expression(depth) + ";" : Type() + " " + Name() + ";";
        switch (Pick(18))
        {
        case 0:
            return "if (" + Expression(depth + 1) + ") " + Statement(depth + 1) +
                   (Pick(2) == 0 ? " else " + Statement(depth + 1) : "");
        case 1:
            return "for (" + Type() + " " + Name() + " = " + Expression(depth + 1) + "; " +
                   Expression(depth + 1) + "; " + Expression(depth + 1) +
                   (Pick(3) == 0 ? ", " + Expression(depth + 1) : "") + ") " + Statement(depth + 1);
        case 2:
            return "for (;;) " + Statement(depth + 1);
        case 3:
            return "while (" + Expression(depth + 1) + ") " + Statement(depth + 1);
        case 4:
            return "do " + Statement(depth + 1) + " while (" + Expression(depth + 1) + ");";
        case 5:
            return "switch (" + Expression(depth + 1) + ") { case " + Expression(1) + ": " +
                   Statement(depth + 1) + " break; case " + Expression(1) +
                   ": default: " + Statement(depth + 1) + " }";
        case 6:
            return "try " + Block(depth + 1) + " catch " + Block(depth + 1);
        case 7:
            return OneOf({"break;", "continue;", "return;", ";"});
        case 8:
            return "return " + Expression(depth + 1) + ";";
        case 9:
        case 10:
            return Block(depth + 1);
        case 11:
        case 12:
            return Type() + " " + Name() + " = " + Expression(depth + 1) + ";";
        case 13:
            return Type() + " " + Name() + "(" + Arguments(depth + 1) + ");";
        case 14:
            return "const " + Type() + " " + Name() + " = " + Expression(depth + 1) + ", " + Name() + ";";
        default:
            return Expression(depth + 1) + ";";
        }
    }

    // ---- Expressions

    std::string Arguments(int depth)
    {
        std::string text;
        const int count = Pick(4);
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                text += ", ";
            if (Pick(6) == 0)
                text += Name() + ": ";
            text += Expression(depth + 1);
        }
        return text;
    }

    std::string Literal()
    {
        static const char* const kLiterals[] = {"0",
                                                "1",
                                                "-1",
                                                "2147483647",
                                                "4294967296",
                                                "0x7fffffff",
                                                "0b1011",
                                                "0o17",
                                                "1.5",
                                                "1.5f",
                                                "1e308",
                                                "1e-320",
                                                ".5",
                                                "true",
                                                "false",
                                                "null",
                                                "\"s\"",
                                                "'c'",
                                                "\"\\x41\\u00e9\"",
                                                "\"\"\"raw\"\"\"",
                                                "\"a\" \"b\"",
                                                "9223372036854775807",
                                                "0xFFFFFFFFFFFFFFFF",
                                                "1.0e+"};
        return OneOf(kLiterals);
    }

    std::string Lambda(int depth)
    {
        std::string text = "function(";
        const int count = Pick(3);
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ", " : "") + (Pick(2) == 0 ? Type() + " " : std::string()) + Name();
        return text + ") " + Block(depth + 1);
    }

    std::string Expression(int depth)
    {
        Spend(4);
        if (!Deeper(depth))
            return Pick(2) == 0 ? Literal() : Name();
        static const char* const kBinary[] = {
            "+",  "-",  "*",  "/",   "%",  "**", "==", "!=",  "<",   "<=",   ">",   ">=", "&&",
            "||", "^^", "&",  "|",   "^",  "<<", ">>", ">>>", "is",  "!is",  "=",   "+=", "-=",
            "*=", "/=", "%=", "**=", "&=", "|=", "^=", "<<=", ">>=", ">>>=", "and", "or", "xor"};
        static const char* const kUnary[] = {"-", "+", "!", "~", "++", "--", "@", "not "};
        switch (Pick(20))
        {
        case 0:
        case 1:
        case 2:
            return Expression(depth + 1) + " " + OneOf(kBinary) + " " + Expression(depth + 1);
        case 3:
            return OneOf(kUnary) + Expression(depth + 1);
        case 4:
            return Expression(depth + 1) + OneOf({"++", "--"});
        case 5:
            return "(" + Expression(depth + 1) + ")";
        case 6:
            return Expression(depth + 1) + " ? " + Expression(depth + 1) + " : " + Expression(depth + 1);
        case 7:
            return Name() + "(" + Arguments(depth) + ")";
        case 8:
            return Expression(depth + 1) + "." + Name() + (Pick(2) == 0 ? "(" + Arguments(depth) + ")" : "");
        case 9:
            return Expression(depth + 1) + "[" + Expression(depth + 1) + "]";
        case 10:
            return "cast<" + Type() + ">(" + Expression(depth + 1) + ")";
        case 11:
            return Type() + "(" + Arguments(depth) + ")";
        case 12:
            return Lambda(depth);
        case 13:
            return "array<" + Type() + "> = {" + Arguments(depth) + "}";
        case 14:
            return "{" + Arguments(depth) + (Pick(2) == 0 ? ", {" + Arguments(depth) + "}" : "") + "}";
        case 15:
            return "::" + Name() + "::" + Name();
        case 16:
            return Pick(2) == 0 ? std::string(OneOf({"this", "super", "@this"})) : "this." + Name();
        case 17:
            return Name() + "<" + Type() + ">(" + Arguments(depth) + ")";
        default:
            return Literal();
        }
    }

    // ---- Hostile shapes

    std::string DeepNesting(int depth)
    {
        static const char* const kForms[][2] = {{"(", ")"},
                                                {"{ ", " }"},
                                                {"[", "]"},
                                                {"if (true) ", ""},
                                                {"function() { ", " }"},
                                                {"array<", ">"},
                                                {"namespace n { ", " }"},
                                                {"class C { ", " }"},
                                                {"-", ""},
                                                {"!", ""},
                                                {"@", ""},
                                                {"x ? 1 : ", ""},
                                                {"{", "}"},
                                                {"f(", ")"},
                                                {"cast<int>(", ")"},
                                                {"a[", "]"}};
        const int form = Pick(static_cast<int>(std::size(kForms)));
        std::string text;
        text.reserve(static_cast<std::size_t>(depth) * 12 + 16);
        for (int i = 0; i < depth; ++i)
            text += kForms[form][0];
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += kForms[form][1];
        return "int deep = " + text + ";";
    }

    std::string ManyLocals(int count)
    {
        std::string text = "void locals() { int v0 = 0;";
        for (int i = 1; i < count; ++i)
            text += " int v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1;";
        return text + " }";
    }

    std::string ManyParameters(int count)
    {
        std::string declaration = "void many(";
        std::string call = "many(";
        for (int i = 0; i < count; ++i)
        {
            declaration += std::string(i > 0 ? ", " : "") +
                           (i % 3 == 0   ? "double"
                            : i % 3 == 1 ? "const string &in"
                                         : "int &out") +
                           " p" + std::to_string(i);
            call += std::string(i > 0 ? ", " : "") + std::to_string(i);
        }
        return declaration + ") {}\nvoid caller() { " + call + "); }";
    }

    std::string LongPostfix(int count)
    {
        static const char* const kLinks[] = {".a", ".f()", "[0]", "()", ".opIndex(0)", "@", ".length()"};
        const int link = Pick(static_cast<int>(std::size(kLinks)));
        std::string text = "void chain() { x";
        for (int i = 0; i < count; ++i)
            text += Pick(4) == 0 ? OneOf(kLinks) : kLinks[link];
        return text + "; }";
    }

    std::string LongScope(int count)
    {
        std::string scope;
        std::string open;
        std::string close;
        for (int i = 0; i < count; ++i)
        {
            scope += "::s" + std::to_string(i % 7);
            open += "namespace s" + std::to_string(i % 7) + " { ";
            close += "}";
        }
        return open + "int v = 1; " + close + "\nint w = " + scope + "::v;\n" + "namespace" +
               scope.substr(2) + " { int u; }";
    }

    std::string LambdasInOddPlaces()
    {
        static const char* const kPlaces[] = {
            "void f(CB@ cb = function() { }) {}",
            "int x = function() { return 1; } is null ? 1 : 2;",
            "array<CB@> list = { function() {}, function() { function() {}; } };",
            "class L { CB@ cb = function() { }; }",
            "void s() { switch (1) { case function(){} is null ? 1 : 2: break; } }",
            "void t() { array<int> a(1); a[function(){} is null ? 0 : 0] = 1; }",
            "void u() { CB@ c = function() { CB@ d = function() { CB@ e = function() {}; }; }; }",
            "void v() { auto w = cast<CB>(function() {}); }",
            "enum E { A = function() {} is null ? 1 : 2 }",
            "void w() { for (CB@ c = function(){}; c !is null; @c = null) {} }",
            "void y() { return function() { return; }; }",
            "int z = function(a, b) { return a + b; }(1, 2);"};
        return std::string("funcdef void CB();\n") + OneOf(kPlaces);
    }

    std::string DeepTemplates(int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += Pick(4) == 0 ? "dictionary<" : "array<";
        text += "int";
        for (int i = 0; i < depth; ++i)
            text += Pick(8) == 0 ? " >" : ">";
        return text + " t;";
    }

    std::string ManyDeclarations(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            switch (i % 5)
            {
            case 0:
                text += "int g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
                break;
            case 1:
                text += "class K" + std::to_string(i) + " { int m; }\n";
                break;
            case 2:
                text += "funcdef void F" + std::to_string(i) + "();\n";
                break;
            case 3:
                text += "enum E" + std::to_string(i) + " { V }\n";
                break;
            default:
                text += "void h" + std::to_string(i) + "() {}\n";
                break;
            }
        }
        return text;
    }

    std::string LongLiteral(bool far)
    {
        const std::size_t length =
            far ? 1000000 + static_cast<std::size_t>(Pick(3000000)) : 1000 + Pick(10000);
        switch (Pick(4))
        {
        case 0:
            return "string lit = \"" + std::string(length, 'q') + "\";";
        case 1:
            return "string lit = \"\"\"" + std::string(length, '\n') + "\"\"\";";
        case 2:
            return "double lit = " + std::string(length, '9') + ".5;";
        default:
            return "// " + std::string(length, '/') + "\nint after;";
        }
    }

    std::string DeepClasses(int count)
    {
        std::string text = "class K0 { int v; }\n";
        for (int i = 1; i < count; ++i)
            text += "class K" + std::to_string(i) + " : K" + std::to_string(i - 1) + " { K" +
                    std::to_string(i - 1) + "@ p; }\n";
        return text + "K" + std::to_string(count - 1) + " last;";
    }

    std::string LongExpression(int count)
    {
        std::string text = "int sum = 1";
        for (int i = 0; i < count; ++i)
            text += Pick(3) == 0 ? " * 1" : " + 1";
        return text + ";";
    }

    // NUL bytes, bytes of no text encoding, stray quotes and comment openers, or a cut.
    void Splice(std::string& text)
    {
        const int count = 1 + Pick(6);
        for (int i = 0; i < count && !text.empty(); ++i)
        {
            const std::size_t at = m_random() % (text.size() + 1);
            switch (Pick(5))
            {
            case 0:
                text.insert(at, 1, '\0');
                break;
            case 1:
            {
                std::string bytes;
                for (int n = 1 + Pick(8); n > 0; --n)
                    bytes += static_cast<char>(m_random() & 0xff);
                text.insert(at, bytes);
                break;
            }
            case 2:
                text.insert(at, OneOf({"\"", "/*", "'", "\"\"\"", "\\", "#", "@", "::", "=>"}));
                break;
            case 3:
                text.erase(at, 1 + m_random() % 16);
                break;
            default:
                text.resize(at);
                break;
            }
        }
    }

    std::mt19937 m_random;
    int m_maxDepth = 4;
    long m_left = 4096;
};

std::string g_text;

// One seed's texts through every way a skin's scripts reach the engine. The include file sits in
// `folder`.
void FeedEveryWay(const STexts& texts, const std::filesystem::path& folder)
{
    CMemMessageLog log;
    {
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr));
        engine.GetMemoryBudget()->SetLimit(std::size_t{32} << 20);
        engine.SetStepBudget(20000);
        g_text = texts.statements;
        const bool withText = engine.RegisterGlobalProperty("const string fuzzText", &g_text, &log);
        // A module as a skin's section; the statements as a run, as a command and through exec(),
        // compile() and eval() inside a run; the module again as a file with the text whole.
        if (engine.AddScriptSection("fuzz", texts.module.c_str(), &log))
            engine.BuildModule(&log);
        engine.ExecuteString(texts.statements.c_str(), &log);
        delete engine.CompileScript(texts.statements.c_str(), &log, "command", 3);
        if (withText)
            engine.ExecuteString("exec(fuzzText); compile(fuzzText); eval(fuzzText);", &log);
        {
            std::ofstream(folder / "fuzz.as", std::ios::binary) << texts.module;
        }
        engine.StartNewModule("file", &log);
        if (engine.AddScriptFile((folder / "fuzz.as").c_str(), &log))
            engine.BuildModule(&log);
        engine.Release();
    }
    // The skin engine: its module section, a command of the statements.
    CASAppScriptEngine skinEngine;
    if (skinEngine.Initialize())
    {
        skinEngine.GetEngine().SetStepBudget(20000);
        skinEngine.AddScriptCode("fuzz", texts.module.c_str(), &log);
        std::unique_ptr<Velto::Core::ICommand> command(
            skinEngine.AddCommand(texts.statements.c_str(), nullptr, "skin.xml", 1));
        if (skinEngine.Build(&log) && command)
            command->Execute();
        skinEngine.Disconnect();
    }
}

// The texts the engine's scan lets through, compiled here by the script library itself: true
// when the child that compiled them ended normally.
bool CompilesInProcess(const STexts& texts)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        CASEngine engine;
        if (!engine.Create(nullptr))
            ::_exit(0);
        AngelScript::asIScriptEngine* raw = engine.GetEngine();
        SClassGraph classes;
        const SScriptMeasure module =
            MeasureScript(texts.module, kMaxScriptNesting, kMaxTemplateNesting, &classes);
        if (module.problem.line == 0 && module.tokens <= CASEngine::kMaxCompileTokens &&
            FindExcessiveDerivation(classes).line == 0)
        {
            AngelScript::asIScriptModule* built = raw->GetModule("fuzz", AngelScript::asGM_ALWAYS_CREATE);
            built->AddScriptSection("fuzz", texts.module.data(), texts.module.size());
            built->Build();
        }
        const SScriptMeasure statements = MeasureScript(texts.statements);
        if (statements.problem.line == 0 && statements.tokens <= CASEngine::kMaxCompileTokens)
        {
            AngelScript::asIScriptModule* local = raw->GetModule("local", AngelScript::asGM_ALWAYS_CREATE);
            AngelScript::asIScriptFunction* function = nullptr;
            const std::string text = "void _LocalScript_() {\n" + texts.statements + "\n;}";
            if (local->CompileFunction("local", text.c_str(), -1, 0, &function) >= 0 && function != nullptr)
                function->Release();
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the seeds one after the other, noting each in `last-seed` before its texts are fed.
class CFuzzRun : public ScriptingTest::CFuzzFolder
{
public:
    CFuzzRun() : CFuzzFolder("grammar-fuzz") {}

    void Feed(const STexts& texts)
    {
        if (std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_IN_PROCESS") != nullptr)
        {
            std::printf("grammar fuzz: the text %s\n",
                        CompilesInProcess(texts) ? "compiles or is refused" : "ends the compiling process");
            return;
        }
        FeedEveryWay(texts, GetFolder());
    }

    void Seed(std::uint32_t seed)
    {
        NoteSeed(seed);
        CGrammarTextMaker maker(seed);
        const STexts texts = maker.Make();
        if (std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SHOW") != nullptr)
        {
            std::printf("seed %u: module %zu bytes, statements %zu bytes\n", seed, texts.module.size(),
                        texts.statements.size());
            if (texts.module.size() + texts.statements.size() < 20000)
                std::printf("%s\n----\n%s\n", texts.module.c_str(), texts.statements.c_str());
            std::fflush(stdout);
        }
        if (std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_IN_PROCESS") != nullptr)
        {
            if (!CompilesInProcess(texts))
            {
                std::printf("grammar fuzz: seed %u ends the compiling process\n", seed);
                std::fflush(stdout);
            }
            return;
        }
        FeedEveryWay(texts, GetFolder());
    }

};

// Seeds whose texts the script library compiles, or the engine's own scan refuses, in this very
// process (each was run with TESSELLAR_SCRIPT_GRAMMAR_FUZZ_IN_PROCESS): they end no process whether
// or not a checking process compiles the texts first.
// And seeds a long run found: 2797872592 made the script builder throw (ASEngineTest has its text).
constexpr std::uint32_t kSeeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,        11,
                                    12, 13, 14, 15, 16, 17, 18, 19, 20, 2797872592};

TEST(ScriptGrammarFuzz, GeneratedTextsOfTheWholeGrammarNeverEndTheProcess)
{
    // Time stands still: only the texts and the budgets decide what happens.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    CFuzzRun run;
    ASSERT_TRUE(run.IsReady());
    if (const char* file = std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_FILE"))
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run.Feed(STexts{text, text});
        return;
    }
    if (const char* seed = std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SEED"))
    {
        run.Seed(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)));
        return;
    }
    if (const char* seconds = std::getenv("TESSELLAR_SCRIPT_GRAMMAR_FUZZ_SECONDS"))
    {
        ScriptingTest::FeedSeedsFor("grammar fuzz", std::atoi(seconds), run, [&](std::uint32_t seed) { run.Seed(seed); });
        return;
    }
    for (const std::uint32_t seed : kSeeds)
        run.Seed(seed);
}

// Shapes the generator found ending the script library's compiler (an assertion, or a null pointer
// it follows), each a module and statements of its own: the engine refuses or reports them, and the
// process goes on.
TEST(ScriptGrammarFuzz, ShapesThatEndTheCompilerLeaveTheProcessAlive)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    CFuzzRun run;
    ASSERT_TRUE(run.IsReady());
    const char* const shapes[] = {
        "auto[] a;",                        // an array of auto
        "int x = 1 & true;",                // a bitwise operator on an integer and a bool constant
        "const array<int> a = 1;",          // a constant object variable from a constant of another type
        "any@ const h = 1.5f;",             // a constant handle from a constant
        "array<int> l = {true ? 1 : 1.5};", // a conditional of two number types in an initializer list
        "int z = ++null;",                  // null incremented or decremented
        "int w = null[0];",                 // null indexed
    };
    for (const char* shape : shapes)
        run.Feed(STexts{shape, shape});
}

} // namespace ScriptGrammarFuzzTest
