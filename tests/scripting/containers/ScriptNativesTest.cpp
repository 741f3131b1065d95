// Every native a skin's script can call, against what its own callbacks do and what it costs: the
// table of natives (what each calls back into script, its worst cost in what a script controls),
// a check that the table names every native the engines register, and the hostile cases, each
// refused or stopped with its message, the process alive, in bounded time.

#include "scripting/ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "datamodel/CaptureObject.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/budgets/ScriptMemory.h"

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>
#include <angelscript/scriptstdstring.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ScriptNativesTest
{

using namespace Velto::AngelScriptEngine;
using namespace AngelScript;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// Renders the logged texts for failure messages. A streamed operand is evaluated only when its
// assertion fails, so a passing test doesn't pay for it, and it shows the log as it stands after
// the checked call.
std::string All(const CMemMessageLog& log)
{
    return testing::PrintToString(Texts(log));
}

// Tells whether some logged text begins with the prefix. Callers can therefore give the stable
// start of a message and leave out its tail: "Exception:" matches whatever exception was logged,
// and "size 0" would match "size 0 left" too. An empty log gives false.
bool Logged(const CMemMessageLog& log, const std::string& prefix)
{
    // rfind with position 0 can only match at the very start, so a long text isn't searched
    // further. A match in the middle, such as a message that quotes the prefix, doesn't count.
    for (const std::string& text : Texts(log))
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The containers' interface

// What scripts see of a type: its behaviours (by kind), factories and methods, by declaration.
std::set<std::string> Interface(asIScriptEngine& engine, const char* name)
{
    // A set makes the comparison independent of the order of registration, which may differ
    // between two engines that present the same interface. Declarations that print alike collapse
    // into one entry.
    std::set<std::string> seen;
    // A plain name such as "array" is found here and gives the template itself.
    asITypeInfo* type = engine.GetTypeInfoByName(name);
    // An instance such as "array<int>" is a declaration rather than a name, so it is looked up,
    // and made if need be, by the second query. There the declarations carry the real element type
    // in place of T.
    if (type == nullptr)
        type = engine.GetTypeInfoByDecl(name);
    // An unknown type gives an empty set, without even the flags entry. A type that just one of
    // the two engines has therefore shows up as a difference, and nothing below dereferences null.
    if (type == nullptr)
        return seen;
    // Only the flags that change how a script may use the type are kept: reference or value,
    // garbage collected, template, handle-like, no handles, scoped. The other bits can depend on
    // how the C++ side implements the type, and two implementations of one interface may differ
    // there.
    seen.insert("flags " +
                std::to_string(type->GetFlags() & (asOBJ_REF | asOBJ_VALUE | asOBJ_GC | asOBJ_TEMPLATE |
                                                   asOBJ_ASHANDLE | asOBJ_NOHANDLE | asOBJ_SCOPED)));
    // Factories have a loop of their own, apart from the behaviours. The declarations include
    // parameter names, since scripts can pass arguments by name and a renamed parameter would be a
    // change of the interface.
    for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
        seen.insert(std::string("factory ") + type->GetFactoryByIndex(i)->GetDeclaration(true, false, true));
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        // An output of the next call. The starting value only keeps it from being read
        // uninitialised.
        asEBehaviours kind = asBEHAVE_CONSTRUCT;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &kind);
        // The kind goes in as its number, because both sides are printed by this same function and
        // only need to agree with each other. The table of natives further down uses words
        // instead, through BehaviourName.
        seen.insert("behaviour " + std::to_string(kind) + " " + function->GetDeclaration(false, false, true));
    }
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
        seen.insert(std::string("method ") + type->GetMethodByIndex(i)->GetDeclaration(false, false, true));
    // Function types declared inside the type, such as the array::less that sort takes. A script's
    // callback has to match this signature, so it belongs to the interface as much as the methods
    // do.
    for (asUINT i = 0; i < type->GetChildFuncdefCount(); ++i)
        seen.insert(std::string("funcdef ") +
                    type->GetChildFuncdef(i)->GetFuncdefSignature()->GetDeclaration(false, false, true));
    return seen;
}

// Message callback for the engine with the add-ons: it drops what that engine reports, since the
// test compares declarations only. Its parameters must stay as they are, because asFUNCTION and
// asCALL_CDECL pass it on without a check of the signature.
void IgnoreMessages(const asSMessageInfo*, void*) {}

// The array, dictionary, dictionaryValue, any and ref types are ours (or, for any, our natives over
// the add-on's objects): scripts see exactly what the add-ons present.
TEST(ScriptNatives, TheContainersPresentTheAddOnsInterface)
{
    // Ours first: it sets the memory functions every engine of the process takes its memory through.
    CASEngine ours;
    ASSERT_TRUE(ours.Create(nullptr));
    // This engine must be made after the one above and released before that one goes out of scope,
    // as its memory comes through the functions the first one set.
    asIScriptEngine* addOns = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    ASSERT_NE(addOns, nullptr);
    addOns->SetMessageCallback(asFUNCTION(IgnoreMessages), nullptr, asCALL_CDECL);
    // The array and the string come before the dictionary, whose list pattern takes strings as
    // keys and whose getKeys returns an array of strings. The second argument makes array the
    // default array type, so that T[] works as in our engine.
    RegisterScriptArray(addOns, true);
    RegisterStdString(addOns);
    RegisterScriptDictionary(addOns);
    RegisterScriptAny(addOns);
    RegisterScriptHandle(addOns);
    // Instances too: what a template's declarations give a handle's element shows only there.
    for (const char* name : {"array", "dictionary", "dictionaryValue", "any", "ref", "array<any@>",
                             "array<int>", "array<string>", "array<array<any@>@>"})
        EXPECT_EQ(Interface(*ours.GetEngine(), name), Interface(*addOns, name)) << name;
    // A type id other than zero means that the T[] syntax is bound to a type. The sets compared
    // above don't show this, as it is a setting of the engine and not of the type.
    EXPECT_EQ(ours.GetEngine()->GetDefaultArrayTypeId() != 0, true);
    // Made by asCreateScriptEngine, so it has to be shut down by hand, while the other engine
    // cleans up in its destructor.
    addOns->ShutDownAndRelease();
}

// ---------------------------------------------------------------------------------------------
// The table of natives

// A native by where it is registered and its declaration as the engine prints it (behaviours by
// their kind): what it may call back into script, and its worst cost in what a script controls
// (n: the elements or entries of the container, m: those of the other operand, k: the bytes of a
// text or a key). "Nested" script code runs inside the native; "after" means once the native's
// own work is done and what it walks is whole again. Every cost above linear is counted against
// the run's time budget inside the call.
struct SNative
{
    // The key of the row. It has to match what RegisteredNatives builds character for character,
    // parameter names, default values and spacing included, as in "count = uint ( - 1 )". Changing
    // a registered declaration means changing this text too.
    const char* native;
    // Words for the reader. The test checks only that there are some, so whoever changes a
    // native's callbacks has to update this by hand.
    const char* callsBack;
    // Likewise checked only for not being empty. The bound is shown by the timing and hostile
    // cases further down where a row has one, not by this text.
    const char* cost;
};

// A word rather than an empty string, because the test of the table rejects an empty cell. That
// way a forgotten cell can't pass for a native that calls nothing back.
constexpr const char* kNone = "nothing";

// The order of the rows is free, since the test reads them into a set, but a native may appear
// only once. The test looks up each registered native here and not the reverse, so the row of a
// native that is taken out of the engine has to be removed by hand.
const SNative kNatives[] = {
    // The engine's functions.
    {"void print(const string&in)", kNone, "O(k)"},
    {"double rand(double min = 0, double max = 1)", kNone, "O(1)"},
    {"bool exec(const string&in)",
     "the text, compiled (checked in the checking process first), as a nested run",
     "compile bounded by 100,000 tokens; the run by the run's budgets; 16 nested runs at most"},
    {"bool exec(const bytecode&in)", "the compiled text, as a nested run", "the run's budgets"},
    {"bytecode@ compile(const string&in)", kNone, "compile bounded by 100,000 tokens and the time left"},
    {"any@ eval(const string&in)", "the expression, compiled, as a nested run", "as exec"},
    {"any@ eval(const bytecode&in)", "the compiled expression, as a nested run", "the run's budgets"},
    {"bytecode@ compileEval(const string&in)", kNone, "as compile"},
    {"bytecode: addref void $beh5()", kNone, "O(1)"},
    {"bytecode: release void $beh6()", kNone, "O(1)"},
    // Numbers as text and back.
    {"string formatInt(int64 val, const string&in options = \"\", uint width = 0)", kNone,
     "O(width), width charged"},
    {"string formatUInt(uint64 val, const string&in options = \"\", uint width = 0)", kNone,
     "O(width), width charged"},
    {"string formatFloat(double val, const string&in options = \"\", uint width = 0, uint precision = 0)",
     kNone, "O(width + 1,100 digits)"},
    {"int64 parseInt(const string&in, uint base = 10, uint&out byteCount = 0)", kNone, "O(k)"},
    {"uint64 parseUInt(const string&in, uint base = 10, uint&out byteCount = 0)", kNone, "O(k)"},
    {"double parseFloat(const string&in, uint&out byteCount = 0)", kNone, "O(k)"},
    {"string join(const string[]&in, const string&in)", kNone, "O(n + total k), reserved once"},
    // The math functions.
    {"float fpFromIEEE(uint)", kNone, "O(1)"},
    {"uint fpToIEEE(float)", kNone, "O(1)"},
    {"double fpFromIEEE(uint64)", kNone, "O(1)"},
    {"uint64 fpToIEEE(double)", kNone, "O(1)"},
    {"bool closeTo(float, float, float = 0.00001f)", kNone, "O(1)"},
    {"bool closeTo(double, double, double = 0.0000000001)", kNone, "O(1)"},
    {"float cos(float)", kNone, "O(1)"},
    {"float sin(float)", kNone, "O(1)"},
    {"float tan(float)", kNone, "O(1)"},
    {"float acos(float)", kNone, "O(1)"},
    {"float asin(float)", kNone, "O(1)"},
    {"float atan(float)", kNone, "O(1)"},
    {"float atan2(float, float)", kNone, "O(1)"},
    {"float cosh(float)", kNone, "O(1)"},
    {"float sinh(float)", kNone, "O(1)"},
    {"float tanh(float)", kNone, "O(1)"},
    {"float log(float)", kNone, "O(1)"},
    {"float log10(float)", kNone, "O(1)"},
    {"float pow(float, float)", kNone, "O(1)"},
    {"float sqrt(float)", kNone, "O(1)"},
    {"float ceil(float)", kNone, "O(1)"},
    {"float abs(float)", kNone, "O(1)"},
    {"float floor(float)", kNone, "O(1)"},
    {"float fraction(float)", kNone, "O(1)"},
    // The array.
    {"array: factory T[]@ array(int&in)", kNone, "O(1)"},
    {"array: factory T[]@ array(int&in, uint length)",
     "the elements' constructors, nested, the array in use; stops at the memory budget", "O(n)"},
    {"array: factory T[]@ array(int&in, uint length, const T&in value)",
     "the value's copy for each element, nested, the array in use", "O(n)"},
    {"array: list factory T[]@ $list(int&in type, int&in list) { repeat T }",
     "the copies of value-type elements, nested", "O(n)"},
    {"array: template callback bool $beh8(int&in, bool&out)", kNone, "O(the element type's behaviours)"},
    {"array: addref void $beh5()", kNone, "O(1)"},
    {"array: release void $beh6()", kNone, "O(n), one release at a time in a loop"},
    {"array: getrefcount int $beh9()", kNone, "O(1)"},
    {"array: setgcflag void $beh10()", kNone, "O(1)"},
    {"array: getgcflag bool $beh11()", kNone, "O(1)"},
    {"array: enumrefs void $beh12(int&in)", kNone, "O(n)"},
    {"array: releaserefs void $beh13(int&in)", kNone, "O(n)"},
    {"array: T& opIndex(uint index)", kNone, "O(1)"},
    {"array: const T& opIndex(uint index) const", kNone, "O(1)"},
    {"array: T[]& opAssign(const T[]&in)",
     "the copies of the other's elements, nested, both arrays in use",
     "O(n + m)"},
    {"array: void insertAt(uint index, const T&in value)", "the value's copy, nested, the array in use",
     "O(n)"},
    {"array: void insertAt(uint index, const T[]&inout arr)",
     "the copies of the other's elements, nested, both arrays in use", "O(n + m)"},
    {"array: void insertLast(const T&in value)", "the value's copy, nested, the array in use",
     "O(n) when it grows"},
    {"array: void removeAt(uint index)", kNone, "O(n)"},
    {"array: void removeLast()", kNone, "O(1)"},
    {"array: void removeRange(uint start, uint count)", kNone, "O(n)"},
    {"array: uint length() const", kNone, "O(1)"},
    {"array: void reserve(uint length)", kNone, "O(n), refused beyond the budget's room"},
    {"array: void resize(uint length)",
     "new elements' constructors, nested, the array in use", "O(n)"},
    {"array: void sortAsc()", "the elements' opCmp, nested, the array in use", "O(n log n) comparisons"},
    {"array: void sortAsc(uint startAt, uint count)", "the elements' opCmp, nested, the array in use",
     "O(n log n) comparisons"},
    {"array: void sortDesc()", "the elements' opCmp, nested, the array in use", "O(n log n) comparisons"},
    {"array: void sortDesc(uint startAt, uint count)", "the elements' opCmp, nested, the array in use",
     "O(n log n) comparisons"},
    {"array: void sort(array::less&in, uint startAt = 0, uint count = uint ( - 1 ))",
     "the function given, nested, the array in use", "O(n log n) calls"},
    {"array: void reverse()", kNone, "O(n)"},
    {"array: int find(const T&in value) const", "the elements' opEquals or opCmp, nested, the array in use",
     "O(n)"},
    {"array: int find(uint startAt, const T&in value) const",
     "the elements' opEquals or opCmp, nested, the array in use", "O(n)"},
    {"array: int findByRef(const T&in value) const", kNone, "O(n)"},
    {"array: int findByRef(uint startAt, const T&in value) const", kNone, "O(n)"},
    {"array: bool opEquals(const T[]&in) const",
     "the elements' opEquals or opCmp, nested, both arrays in use", "O(n)"},
    {"array: bool isEmpty() const", kNone, "O(1)"},
    // The string.
    {"string: construct string()", kNone, "O(1)"},
    {"string: construct string(const string&in)", kNone, "O(k)"},
    {"string: destruct ~string()", kNone, "O(1)"},
    {"string: string& opAssign(const string&in)", kNone, "O(k)"},
    {"string: string& opAddAssign(const string&in)", kNone, "O(k)"},
    {"string: bool opEquals(const string&in) const", kNone, "O(k)"},
    {"string: int opCmp(const string&in) const", kNone, "O(k)"},
    {"string: string opAdd(const string&in) const", kNone, "O(k + k')"},
    {"string: uint length() const", kNone, "O(1)"},
    {"string: void resize(uint)", kNone, "O(k), refused beyond the budget"},
    {"string: bool isEmpty() const", kNone, "O(1)"},
    {"string: uint8& opIndex(uint)", kNone, "O(1)"},
    {"string: const uint8& opIndex(uint) const", kNone, "O(1)"},
    {"string: string& opAssign(double)", kNone, "O(1)"},
    {"string: string& opAddAssign(double)", kNone, "O(k)"},
    {"string: string opAdd(double) const", kNone, "O(k)"},
    {"string: string opAdd_r(double) const", kNone, "O(k)"},
    {"string: string& opAssign(float)", kNone, "O(1)"},
    {"string: string& opAddAssign(float)", kNone, "O(k)"},
    {"string: string opAdd(float) const", kNone, "O(k)"},
    {"string: string opAdd_r(float) const", kNone, "O(k)"},
    {"string: string& opAssign(int64)", kNone, "O(1)"},
    {"string: string& opAddAssign(int64)", kNone, "O(k)"},
    {"string: string opAdd(int64) const", kNone, "O(k)"},
    {"string: string opAdd_r(int64) const", kNone, "O(k)"},
    {"string: string& opAssign(uint64)", kNone, "O(1)"},
    {"string: string& opAddAssign(uint64)", kNone, "O(k)"},
    {"string: string opAdd(uint64) const", kNone, "O(k)"},
    {"string: string opAdd_r(uint64) const", kNone, "O(k)"},
    {"string: string& opAssign(bool)", kNone, "O(1)"},
    {"string: string& opAddAssign(bool)", kNone, "O(k)"},
    {"string: string opAdd(bool) const", kNone, "O(k)"},
    {"string: string opAdd_r(bool) const", kNone, "O(k)"},
    {"string: string substr(uint start = 0, int count = - 1) const", kNone, "O(count)"},
    {"string: int findFirst(const string&in, uint start = 0) const", kNone, "O(k + k'), a two-way search"},
    {"string: int findFirstOf(const string&in, uint start = 0) const", kNone, "O(k + k'), a table of bytes"},
    {"string: int findFirstNotOf(const string&in, uint start = 0) const", kNone,
     "O(k + k'), a table of bytes"},
    {"string: int findLast(const string&in, int start = - 1) const", kNone,
     "O(32 k) for a needle up to 32 bytes, else O(k + k') over both reversed"},
    {"string: int findLastOf(const string&in, int start = - 1) const", kNone, "O(k + k'), a table of bytes"},
    {"string: int findLastNotOf(const string&in, int start = - 1) const", kNone,
     "O(k + k'), a table of bytes"},
    {"string: void insert(uint pos, const string&in other)", kNone, "O(k + k')"},
    {"string: void erase(uint pos, int count = - 1)", kNone, "O(k)"},
    {"string: string[]@ split(const string&in) const", kNone,
     "O(k + parts): the parts counted first, the array made at its length once"},
    // ref.
    {"ref: construct ref()", kNone, "O(1)"},
    {"ref: construct ref(const ref&in)", kNone, "O(1)"},
    {"ref: construct ref(const ?&in)", kNone, "O(1)"},
    {"ref: destruct ~ref()", kNone, "O(1)"},
    {"ref: enumrefs void $beh12(int&in)", kNone, "O(1)"},
    {"ref: releaserefs void $beh13(int&in)", kNone, "O(1)"},
    {"ref: void opCast(?&out)", "a class's cast, nested, the object held meanwhile", "O(1)"},
    {"ref: ref& opHndlAssign(const ref&in)", kNone, "O(1)"},
    {"ref: ref& opHndlAssign(const ?&in)", kNone, "O(1)"},
    {"ref: bool opEquals(const ref&in) const", kNone, "O(1)"},
    {"ref: bool opEquals(const ?&in) const", kNone, "O(1)"},
    // any.
    {"any: factory any@ any()", kNone, "O(1)"},
    {"any: factory any@ any(?&in)", "the value's copy, nested", "the copy's"},
    {"any: factory any@ any(const int64&in)", kNone, "O(1)"},
    {"any: factory any@ any(const double&in)", kNone, "O(1)"},
    {"any: addref void $beh5()", kNone, "O(1)"},
    {"any: release void $beh6()", kNone, "O(1)"},
    {"any: getrefcount int $beh9()", kNone, "O(1)"},
    {"any: setgcflag void $beh10()", kNone, "O(1)"},
    {"any: getgcflag bool $beh11()", kNone, "O(1)"},
    {"any: enumrefs void $beh12(int&in)", kNone, "O(1)"},
    {"any: releaserefs void $beh13(int&in)", kNone, "O(1)"},
    {"any: any& opAssign(any&in)",
     "the other's value's copy, nested, the other in use", "the copy's"},
    {"any: void store(?&in)", "the value's copy, nested", "the copy's"},
    {"any: void store(const int64&in)", kNone, "O(1)"},
    {"any: void store(const double&in)", kNone, "O(1)"},
    {"any: bool retrieve(?&out)", "the destination's opAssign, nested, the any in use", "the assignment's"},
    {"any: bool retrieve(int64&out)", kNone, "O(1)"},
    {"any: bool retrieve(double&out)", kNone, "O(1)"},
    // dictionaryValue.
    {"dictionaryValue: construct dictionaryValue()", kNone, "O(1)"},
    {"dictionaryValue: destruct ~dictionaryValue()", kNone, "O(1)"},
    {"dictionaryValue: enumrefs void $beh12(int&in)", kNone, "O(1)"},
    {"dictionaryValue: releaserefs void $beh13(int&in)", kNone, "O(1)"},
    {"dictionaryValue: dictionaryValue& opAssign(const dictionaryValue&in)",
     "the value's copy, nested (a value it destroys is left alone)",
     "the copy's"},
    {"dictionaryValue: dictionaryValue& opHndlAssign(const ?&in)",
     "the value's copy, nested", "the copy's"},
    {"dictionaryValue: dictionaryValue& opHndlAssign(const dictionaryValue&in)",
     "the value's copy, nested", "the copy's"},
    {"dictionaryValue: dictionaryValue& opAssign(const ?&in)",
     "the value's copy, nested", "the copy's"},
    {"dictionaryValue: dictionaryValue& opAssign(double)", kNone, "O(1)"},
    {"dictionaryValue: dictionaryValue& opAssign(int64)", kNone, "O(1)"},
    {"dictionaryValue: void opCast(?&out)",
     "the destination's opAssign or a class's cast, nested, the value held", "the assignment's"},
    {"dictionaryValue: void opConv(?&out)",
     "the destination's opAssign or a class's cast, nested, the value held", "the assignment's"},
    {"dictionaryValue: int64 opConv()", kNone, "O(1)"},
    {"dictionaryValue: double opConv()", kNone, "O(1)"},
    // dictionary.
    {"dictionary: factory dictionary@ dictionary()", kNone, "O(1)"},
    {"dictionary: list factory dictionary@ $list(int&in) { repeat { string, ? } }",
     "the values' copies, nested", "O(n k)"},
    {"dictionary: addref void $beh5()", kNone, "O(1)"},
    {"dictionary: release void $beh6()", kNone, "O(n), one release at a time in a loop"},
    {"dictionary: getrefcount int $beh9()", kNone, "O(1)"},
    {"dictionary: setgcflag void $beh10()", kNone, "O(1)"},
    {"dictionary: getgcflag bool $beh11()", kNone, "O(1)"},
    {"dictionary: enumrefs void $beh12(int&in)", kNone, "O(n)"},
    {"dictionary: releaserefs void $beh13(int&in)", kNone, "O(n)"},
    {"dictionary: dictionary& opAssign(const dictionary&in)",
     "the other's values' copies, nested, both dictionaries in use",
     "O(n k + m k)"},
    {"dictionary: void set(const string&in, const ?&in)",
     "the value's copy, nested", "O(k)"},
    {"dictionary: bool get(const string&in, ?&out) const",
     "the destination's opAssign or a class's cast, nested, the value held", "O(k)"},
    {"dictionary: void set(const string&in, const int64&in)", kNone, "O(k)"},
    {"dictionary: bool get(const string&in, int64&out) const", kNone, "O(k)"},
    {"dictionary: void set(const string&in, const double&in)", kNone, "O(k)"},
    {"dictionary: bool get(const string&in, double&out) const", kNone, "O(k)"},
    {"dictionary: bool exists(const string&in) const", kNone, "O(k)"},
    {"dictionary: bool isEmpty() const", kNone, "O(1)"},
    {"dictionary: uint getSize() const", kNone, "O(1)"},
    {"dictionary: bool delete(const string&in)", kNone, "O(k)"},
    {"dictionary: void deleteAll()", kNone, "O(n)"},
    {"dictionary: string[]@ getKeys() const", kNone, "O(n k)"},
    {"dictionary: dictionaryValue& opIndex(const string&in)", kNone, "O(k)"},
    {"dictionary: const dictionaryValue& opIndex(const string&in) const", kNone, "O(k)"},
    // The skin's objects: every kind, and the composite classes of each (a first segment with
    // members, a collection's element), which cast to their kind.
    {"Vt::Object: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Object: release void $beh6()",
     "nothing (at the block's last reference, an event's callbacks are let go of)",
     "O(proxies in the block)"},
    {"Vt::Object: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Event: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Event: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Event: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Event: Vt::Event@ opImplCast()", kNone, "O(1)"},
    {"Vt::Event: Vt::Event& opAddAssign(Vt::CallbackFunc@ cb)", kNone,
     "O(callbacks), at most 1,024 kept, charged"},
    {"Vt::Event: Vt::Event& opSubAssign(Vt::CallbackFunc@ cb)", "the removed callback's release, after",
     "O(callbacks)"},
    {"Vt::ConstParam: addref void $beh5()", kNone, "O(1)"},
    {"Vt::ConstParam: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::ConstParam: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstParam: Vt::ConstParam@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstParam: double opImplConv() const", kNone, "O(1)"},
    {"Vt::ConstParam: double opAdd(double) const", kNone, "O(1)"},
    {"Vt::ConstParam: double opSub(double) const", kNone, "O(1)"},
    {"Vt::ConstParam: double opMul(double) const", kNone, "O(1)"},
    {"Vt::ConstParam: double opDiv(double) const", kNone, "O(1)"},
    {"Vt::Param: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Param: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Param: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Param: Vt::ConstParam@ opImplCast()", kNone, "O(1)"},
    {"Vt::Param: Vt::Param@ opImplCast()", kNone, "O(1)"},
    {"Vt::Param: double opImplConv() const", kNone, "O(1)"},
    {"Vt::Param: double opAdd(double) const", kNone, "O(1)"},
    {"Vt::Param: double opSub(double) const", kNone, "O(1)"},
    {"Vt::Param: double opMul(double) const", kNone, "O(1)"},
    {"Vt::Param: double opDiv(double) const", kNone, "O(1)"},
    {"Vt::Param: Vt::Param& opAssign(double)",
     "the parameter's change notification: the skin's change scripts and event callbacks, nested runs",
     "O(1)"},
    {"Vt::Param: Vt::Param& opAssign(bool)", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opPostInc()", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opPostDec()", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opAddAssign(double)", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opSubAssign(double)", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opMulAssign(double)", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::Param: Vt::Param& opDivAssign(double)", "the change notification, as opAssign(double)", "O(1)"},
    {"Vt::ConstCurve: addref void $beh5()", kNone, "O(1)"},
    {"Vt::ConstCurve: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::ConstCurve: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstCurve: Vt::ConstCurve@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstCurve: double opCall(double) const", kNone, "O(the function's parts), bounded"},
    {"Vt::Curve: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Curve: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Curve: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Curve: Vt::ConstCurve@ opImplCast()", kNone, "O(1)"},
    {"Vt::Curve: Vt::Curve@ opImplCast()", kNone, "O(1)"},
    {"Vt::Curve: double opCall(double) const", kNone, "O(the function's parts), bounded"},
    {"Vt::Curve: Vt::Curve& opAssign(const Vt::Curve&in)",
     "the curve's change notification (cloned first), nested runs", "O(256 KiB of the function's parts)"},
    {"Vt::Curve: Vt::Curve& opAssign(const Vt::ConstCurve&in)", "as opAssign(const Vt::Curve&in)",
     "O(256 KiB of the function's parts)"},
    {"Vt::ConstSurface: addref void $beh5()", kNone, "O(1)"},
    {"Vt::ConstSurface: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::ConstSurface: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstSurface: Vt::ConstSurface@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstSurface: double opCall(double, double) const", kNone, "O(the function's parts), bounded"},
    {"Vt::Surface: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Surface: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Surface: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Surface: Vt::ConstSurface@ opImplCast()", kNone, "O(1)"},
    {"Vt::Surface: Vt::Surface@ opImplCast()", kNone, "O(1)"},
    {"Vt::Surface: double opCall(double, double) const", kNone, "O(the function's parts), bounded"},
    {"Vt::Surface: Vt::Surface& opAssign(const Vt::Surface&in)",
     "the surface's change notification (cloned first), nested runs", "O(256 KiB of the function's parts)"},
    {"Vt::Surface: Vt::Surface& opAssign(const Vt::ConstSurface&in)", "as opAssign(const Vt::Surface&in)",
     "O(256 KiB of the function's parts)"},
    {"Vt::ConstString: addref void $beh5()", kNone, "O(1)"},
    {"Vt::ConstString: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::ConstString: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstString: Vt::ConstString@ opImplCast()", kNone, "O(1)"},
    {"Vt::ConstString: string opImplConv() const", kNone, "O(k), charged"},
    {"Vt::ConstString: string opAdd(const Vt::ConstString&in) const", kNone, "O(k + k'), charged"},
    {"Vt::ConstString: string opAdd(const string&in) const", kNone, "O(k + k'), charged"},
    {"Vt::String: addref void $beh5()", kNone, "O(1)"},
    {"Vt::String: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::String: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::String: Vt::ConstString@ opImplCast()", kNone, "O(1)"},
    {"Vt::String: Vt::String@ opImplCast()", kNone, "O(1)"},
    {"Vt::String: string opImplConv() const", kNone, "O(k), charged"},
    {"Vt::String: string opAdd(const Vt::ConstString&in) const", kNone, "O(k + k'), charged"},
    {"Vt::String: string opAdd(const string&in) const", kNone, "O(k + k'), charged"},
    {"Vt::String: Vt::String& opAssign(const string&in)", "the text's change notification, nested runs",
     "O(k), at most 1 MiB kept, charged"},
    {"Vt::String: Vt::String& opAssign(const Vt::ConstString&in)", "as opAssign(const string&in)",
     "O(k), at most 1 MiB kept, charged"},
    {"Vt::String: Vt::String& opAddAssign(const Vt::ConstString&in)", "as opAssign(const string&in)",
     "O(k + k'), at most 1 MiB kept, charged"},
    {"Vt::String: Vt::String& opAddAssign(const string&in)", "as opAssign(const string&in)",
     "O(k + k'), at most 1 MiB kept, charged"},
    {"Vt::Action: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Action: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Action: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Action: Vt::Action@ opImplCast()", kNone, "O(1)"},
    {"Vt::Action: void opCall()", "the action: its script or what it triggers, nested runs (16 deep at most)",
     "the run's budgets"},
    {"Vt::Collection: addref void $beh5()", kNone, "O(1)"},
    {"Vt::Collection: release void $beh6()", "as Vt::Object's", "O(proxies in the block)"},
    {"Vt::Collection: Vt::Object@ opImplCast()", kNone, "O(1)"},
    {"Vt::Collection: Element& opIndex(uint)", kNone, "O(1)"},
    {"Vt::Collection: const Element& opIndex(uint) const", kNone, "O(1)"},
};

// Gives the word that stands before a behaviour's declaration in the table. The words are part of
// the table's keys: changing one here leaves the rows that use it unmatched. The pointers returned
// are string literals and need no release.
const char* BehaviourName(asEBehaviours kind)
{
    switch (kind)
    {
    // Constructors print under the name of their type, so for string this becomes "string:
    // construct string()" and "string: construct string(const string&in)".
    case asBEHAVE_CONSTRUCT:
        return "construct";
    // For value types made from an initialisation list. The reference types array and dictionary
    // report a list factory instead, and no row uses this word.
    case asBEHAVE_LIST_CONSTRUCT:
        return "list construct";
    case asBEHAVE_DESTRUCT:
        return "destruct";
    // The same word that RegisteredNatives puts before what the factory loop yields, so a factory
    // reported either way would give the same row.
    case asBEHAVE_FACTORY:
        return "factory";
    // The list factory rows of array and dictionary come through the behaviours with this word, as
    // the factory loop only ever writes "factory ".
    case asBEHAVE_LIST_FACTORY:
        return "list factory";
    // From here on the declarations carry the engine's internal name with the number of the kind,
    // as in "addref void $beh5()". The word in front is what makes such a row readable.
    case asBEHAVE_ADDREF:
        return "addref";
    case asBEHAVE_RELEASE:
        return "release";
    case asBEHAVE_GET_WEAKREF_FLAG:
        return "weakref flag";
    case asBEHAVE_TEMPLATE_CALLBACK:
        return "template callback";
    // The next five kinds serve the garbage collector. In the table array, any and dictionary have
    // the whole set, as they are counted objects that can be part of a cycle.
    case asBEHAVE_GETREFCOUNT:
        return "getrefcount";
    case asBEHAVE_SETGCFLAG:
        return "setgcflag";
    case asBEHAVE_GETGCFLAG:
        return "getgcflag";
    // ref and dictionaryValue have only this and releaserefs. They are values inside some other
    // object, with no reference count or mark of their own, but the collector still has to see the
    // handles they hold.
    case asBEHAVE_ENUMREFS:
        return "enumrefs";
    case asBEHAVE_RELEASEREFS:
        return "releaserefs";
    // A kind without a word of its own still gets a distinct entry, because its declaration
    // follows this text. It would fail the test of the table as a native without a row, not
    // vanish.
    default:
        return "behaviour";
    }
}

// The skin's composite classes ("_Param_Class3") stand for their kind; a collection's element type
// is the skin's.
std::string Normalized(std::string text)
{
    // Walks the underscores from left to right and shortens the text in place. After a replacement
    // the index points at the first letter of the kind, so the search goes on behind it and a
    // second composite name in the same declaration is handled too.
    for (std::size_t at = text.find("_"); at != std::string::npos; at = text.find("_", at + 1))
    {
        // Starts one past the underscore found, so that the underscore of "_Class" isn't taken for
        // the start of a name and its end at once.
        const std::size_t mark = text.find("_Class", at + 1);
        // A composite name starts the text or follows a namespace or a space. An underscore in the
        // middle of an ordinary identifier is left alone.
        if (mark == std::string::npos || (at > 0 && text[at - 1] != ':' && text[at - 1] != ' '))
            continue;
        // Six is the length of "_Class", so this is where the number should begin.
        std::size_t end = mark + 6;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        // Without digits it isn't a composite class. And if a space, a reference, a handle or a
        // parenthesis lies before the mark, the mark belongs to a later name, and cutting from
        // here would swallow the text between the two.
        if (end == mark + 6 || text.find_first_of(" &@(", at) < mark)
            continue;
        // Keeps what lies between the first underscore and the mark. For "Vt::_Param_Class3" the
        // underscore is at 4, the mark at 10 and the end at 17: "Vt::" and the five characters
        // from 5 give "Vt::Param".
        text = text.substr(0, at) + text.substr(at + 1, mark - at - 1) + text.substr(end);
    }
    return text;
}

// Every native the engine of a skin registers (its global functions, and its types' factories,
// behaviours and methods), as the table names them.
std::set<std::string> RegisteredNatives(asIScriptEngine& engine)
{
    // A set, because several composite classes of one kind become the same name and their natives
    // then fall together into one entry.
    std::set<std::string> natives;
    // Printed with namespaces and parameter names and without a type in front, which is the form
    // of the table's first rows.
    for (asUINT i = 0; i < engine.GetGlobalFunctionCount(); ++i)
        natives.insert(engine.GetGlobalFunctionByIndex(i)->GetDeclaration(true, true, true));
    for (asUINT t = 0; t < engine.GetObjectTypeCount(); ++t)
    {
        asITypeInfo* type = engine.GetObjectTypeByIndex(t);
        // The namespace may come back null, and building a std::string from null is undefined, so
        // null is turned into the empty namespace.
        const std::string space = type->GetNamespace() != nullptr ? type->GetNamespace() : "";
        // The namespace goes in front before normalising. "Vt" and "_Param_Class3" give
        // "Vt::_Param_Class3", whose underscore follows a colon and is therefore recognised. A
        // type without a namespace gets no "::".
        std::string name = Normalized((space.empty() ? "" : space + "::") + type->GetName());
        // Compared after normalising, so composite collection classes count as collections as
        // well.
        const bool collection = name == "Vt::Collection";
        // Puts the type's name and a colon before a declaration and normalises the declaration
        // too, as composite classes also appear there as return or parameter types. The loops
        // below hand it their natives.
        const auto add = [&](const std::string& what)
        {
            // The name has been normalised above already, so only the new part needs it. Its
            // length is used for the offsets below and must be that of the normalised name.
            std::string native = name + ": " + Normalized(what);
            if (collection && native.find("opIndex") != std::string::npos)
            {
                // "Vt::Object& opIndex(uint)": the element type is the skin's.
                const std::size_t amp = native.find("& opIndex");
                // The last space before the ampersand ends the word "const", if there is one, or
                // else is the space after the colon.
                const std::size_t from = native.rfind(' ', amp);
                // Nothing before the declaration itself may be replaced, and that begins two
                // characters, a colon and a space, after the name. "Vt::Collection" has 14
                // characters: "Vt::Object& opIndex(uint)" is replaced from 16, and with "const "
                // in front the last space is at 21 and the replacement starts at 22.
                const std::size_t start =
                    from == std::string::npos || from < name.size() + 2 ? name.size() + 2 : from + 1;
                // Gives "Vt::Collection: Element& opIndex(uint)" or its const form, whatever the
                // skin's collection holds. One pair of rows thus covers collections of differing
                // elements.
                native.replace(start, amp - start, "Element");
            }
            natives.insert(native);
        };
        // The object's name is left out of the declaration here, since the prefix made by the
        // lambda already names the type.
        for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
            add(std::string("factory ") + type->GetFactoryByIndex(i)->GetDeclaration(false, true, true));
        for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
        {
            // Written by the next call, as in Interface above.
            asEBehaviours kind = asBEHAVE_CONSTRUCT;
            asIScriptFunction* function = type->GetBehaviourByIndex(i, &kind);
            add(std::string(BehaviourName(kind)) + " " + function->GetDeclaration(false, true, true));
        }
        for (asUINT i = 0; i < type->GetMethodCount(); ++i)
            add(type->GetMethodByIndex(i)->GetDeclaration(false, true, true));
    }
    return natives;
}

// A skin with every kind of object a script reaches, composite classes and a collection included.
constexpr const char* kEveryKind = R"~(
<PARAM id="gain" min="0" max="10" exposed="true"/>
<STRING id="title" exposed="true"/>
<CURVE id="c" exposed="true"/>
<SURFACE id="s" exposed="true"/>
<FORMULA_CURVE id="twice" formula="c(x) + c(x)" exposed="true"/>
<FORMULA_SURFACE id="both" formula="s(x, y) + s(x, y)" exposed="true"/>
<ACTION id="touch" type="Script" script="gain = gain.min + 1;" requires="gain.min" exposed="true"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" exposed="true"/>
</COLLECTION>
)~";

// The table names every native a skin's script can call: one added later without a row fails here.
TEST(ScriptNatives, TheTableNamesEveryNative)
{
    // A whole skin is loaded rather than a bare engine, because the composite classes are made
    // from the objects a skin declares.
    ScriptingTest::CScriptedSkin skin;
    // Fatal on failure, like the check after it: without a loaded skin and its engine the calls
    // below would go through a null pointer.
    ASSERT_TRUE(skin.Load(kEveryKind)) << All(skin.log);
    ASSERT_NE(skin.Engine(), nullptr);
    std::set<std::string> table;
    for (const SNative& native : kNatives)
    {
        // insert reports false when the text is there already, which catches a row copied and not
        // edited. The checks in the loops don't end the test, so one run lists every bad or
        // missing row.
        EXPECT_TRUE(table.insert(native.native).second) << "twice: " << native.native;
        EXPECT_NE(std::string(native.callsBack), "") << native.native;
        EXPECT_NE(std::string(native.cost), "") << native.native;
    }
    const std::set<std::string> registered = RegisteredNatives(*skin.Engine()->GetEngine().GetEngine());
    for (const std::string& native : registered)
        EXPECT_TRUE(table.count(native) != 0) << "a native without a row: " << native;
    // And the composite classes of the skin did come up (so that their natives were looked at).
    EXPECT_TRUE(registered.count("Vt::Collection: Element& opIndex(uint)") != 0);
    // After normalising, a composite class's cast to its kind reads as a cast of Vt::Param to
    // itself. That makes it the sign that a composite parameter class was registered.
    EXPECT_TRUE(registered.count("Vt::Param: Vt::Param@ opImplCast()") != 0);
    // Goes into the test's report as a property. The number counts distinct entries after
    // normalising, not registrations.
    RecordProperty("natives", static_cast<int>(registered.size()));
}

// A clock that moves a millisecond each time it is read: the time budget of a run then ends after
// about as many readings as it has milliseconds, whatever the machine's speed. A native reads it
// once per so much work counted (CASEngine::ChargeNativeWork).
class CReadingClock final : public Velto::System::ITimeSource
{
public:
    // fetch_add returns the value before the addition, so the step is added again to return the
    // new time. The readings are 1,000,000, 2,000,000 and so on: the hundredth stands at 100
    // milliseconds. Being atomic, it gives readers on different threads different times and
    // doesn't go back.
    std::uint64_t GetAbsoluteTime() const override { return m_now.fetch_add(1'000'000) + 1'000'000; }
    // One to one: a unit of the clock is a nanosecond, which makes the step of a million above one
    // millisecond.
    void GetTimeBase(std::uint32_t& numer, std::uint32_t& denom) const override { numer = denom = 1; }
    bool IsManual() const override { return true; }
    // Wake-ups are neither kept nor run, so the command stays the caller's affair. Code that waits
    // for a wake-up from this clock would wait in vain, so it suits only code that reads the time.
    void AddWakeUp(Velto::Core::ICommand*) override {}
    void RemoveWakeUp(Velto::Core::ICommand*) override {}

private:
    // Mutable because reading the time moves it, while the interface declares the reading const.
    mutable std::atomic<std::uint64_t> m_now{0};
};

// A native whose work grows with what the script gives it counts that work as it goes: the run
// ends with the time budget's message inside the one call, and nothing after it runs.
TEST(ScriptNatives, ALongNativeEndsOnTheTimeBudgetInsideTheCall)
{
    // The first two do their work in comparisons, the third in cutting a text at its zero bytes,
    // the last in running script constructors. The backslash in the split case is doubled so that
    // AngelScript reads the escape; a single one would put a real zero byte into the literal and
    // end the C string there.
    const char* const cases[] = {
        "array<int> g(1000000); g.sortAsc(); print(\"after\");",
        "array<double> g(1000000); g.sortDesc(0, 1000000); print(\"after\");",
        "string t; t.resize(1000000); array<string>@ parts = t.split(\"\\x00\"); print(\"after\");",
        "array<P> objects(1000000); print(\"after\");",
    };
    for (const char* code : cases)
    {
        // A fresh log and engine for each case, so that a message left by one can't satisfy the
        // checks of the next.
        CMemMessageLog log;
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr));
        // 512 MiB, so that a million elements and their objects don't run into the memory budget
        // first, which would end the run with another message than the one expected.
        engine.GetMemoryBudget()->SetLimit(std::size_t{512} << 20);
        // Only the last case uses P, but the module is the same for the four. It has to be built
        // before the text is compiled, as the text looks up P in it.
        ASSERT_TRUE(engine.AddScriptSection("long", "class P { int x; }\n", &log)) << All(log);
        ASSERT_TRUE(engine.BuildModule(&log)) << All(log);
        // Compiled before the small budget and the counting clock are in place, so that only the
        // execution is measured against them.
        std::unique_ptr<IASScript> script(engine.CompileScript(code, &log, "long", 1));
        ASSERT_NE(script, nullptr) << code << All(log);
        // A tenth of a second: about a hundred readings, each after 2^16 units of work counted.
        engine.SetTimeBudget(100);
        // Declared before the scope that refers to it and so destroyed after it: the time source
        // in use is not left pointing at a dead clock.
        CReadingClock clock;
        const Velto::System::CScopedTimeSource scoped(clock);
        // False means that the run was ended and didn't return normally. The checks go on without
        // stopping the test, so the log is examined in either case.
        EXPECT_FALSE(script->Execute(&log)) << code;
        EXPECT_TRUE(Logged(log, "Exception: Script exceeded its time budget")) << code << All(log);
        // The print stands right behind the native. Had the native finished within the budget and
        // the run gone on, this text would be in the log.
        EXPECT_FALSE(Logged(log, "after")) << code;
    }
}

// A chain of actions that run each other nests to the bound of runs exactly: each step within it
// runs, the first beyond it does not, and says why once.
TEST(ScriptNatives, AChainOfActionsRunsToTheBoundOfNestedRunsAndNoFurther)
{
    // Declared before the skin, so that it is in place while the skin loads and runs and is still
    // there when the skin goes.
    const ScriptingTest::CRunLogCapture problems;
    // Eight links more than there can be runs, so the chain is cut by the bound and not by its own
    // end.
    constexpr int kLinks = CASEngine::kMaxRunDepth + 8;
    // The counter's range reaches to 1000, well above the number of links, so that its maximum
    // can't hide steps beyond the bound.
    std::string model = R"(<PARAM id="steps" min="0" max="1000" exposed="true"/>)";
    // Each script counts itself and then calls the next action, the last one only counts. For the
    // first link this gives the script "steps += 1; a1();". The count comes before the call, so a
    // link that ran is counted even if the one after it is refused.
    for (int i = 0; i < kLinks; ++i)
        model += "<ACTION id=\"a" + std::to_string(i) + "\" type=\"Script\" script=\"steps += 1;" +
                 (i + 1 < kLinks ? " a" + std::to_string(i + 1) + "();" : "") + "\" exposed=\"true\"/>";
    ScriptingTest::CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(model)) << All(skin.log);
    // What loading logged is dropped, so that the message looked for below must come from the run.
    skin.log.Clear();
    skin.Run("a0();");
    // The text run here is the first of the runs; the actions are the rest.
    const double steps = skin.Find<Velto::DataModel::ICaptureParam>("steps")->GetValue();
    // With the 16 runs that the table of natives gives as the bound, the text "a0();" is the
    // first, a0 the second and a14 the sixteenth. That makes 15 steps, and a15 is refused before
    // it can count.
    EXPECT_EQ(steps, CASEngine::kMaxRunDepth - 1) << All(problems.log);
    EXPECT_TRUE(Logged(skin.log, "Error: Script not run: scripts that run each other")) << All(skin.log) << All(problems.log);
}

// The skin's own objects call back into script through the model: a parameter's change script
// that changes the parameter again nests as deep as runs may nest and ends there; an action whose
// script runs the action is refused as it starts again, with a reason. The process goes on.
TEST(ScriptNatives, ChangeScriptsThatChangeTheirOwnObjectsEnd)
{
    // Catches what is reported outside the skin's own log. The refusal of the action that starts
    // itself is looked for in this one below.
    const ScriptingTest::CRunLogCapture problems;
    ScriptingTest::CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(R"~(
<PARAM id="echo" min="0" max="1000" exposed="true" on_value_changed_script="echo += 1;"/>
<PARAM id="gain" min="0" max="10" exposed="true"/>
<ACTION id="again" type="Script" script="gain += 1; again();" requires="again;gain" exposed="true"/>
)~")) << All(skin.log);
    ASSERT_NE(skin.Engine(), nullptr);
    // From here on the skin's log holds only what the two runs report, which is what the failure
    // messages below should show.
    skin.log.Clear();
    // The steady clock of the machine and not the engine's time source, as the question is whether
    // the calls really come back.
    const auto started = std::chrono::steady_clock::now();
    // Sets echo to 1, and the change script then adds 1, which is a change again. The nesting
    // limit is what ends this, since the maximum of 1000 is far away.
    skin.Run("echo = 1;");
    // The action adds 1 to gain before it calls itself. The inner call is refused, so the addition
    // happens once.
    skin.Run("again();");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    const double echo = skin.Find<Velto::DataModel::ICaptureParam>("echo")->GetValue();
    // At least 2 shows that the change script ran at all: 1 from the assignment and 1 from the
    // first notification.
    EXPECT_GE(echo, 2.0) << All(skin.log);
    // An upper limit instead of an exact value: the 1 assigned, one step for each run that may
    // nest, and one to spare. With a bound of 16 that is 18.
    EXPECT_LE(echo, 1.0 + CASEngine::kMaxRunDepth + 1) << All(skin.log);
    // Exactly 1: a value of 0 would mean that the action didn't run, and 2 that it got into itself
    // a second time.
    EXPECT_EQ(skin.Find<Velto::DataModel::ICaptureParam>("gain")->GetValue(), 1.0) << All(skin.log);
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(problems.log, "Error: Action 'again' not run: it was started again while it ran"))
        << All(problems.log);
    // Far above what the two runs need, so a loaded machine doesn't fail it, while a chain without
    // an end does.
    EXPECT_LT(seconds, 30);
    // This assignment sets off the same nested chain again and must still report success: a change
    // script stopped at the limit doesn't fail the run that caused it, and the earlier refusals
    // leave the engine usable.
    EXPECT_TRUE(skin.Run("echo = 5; print(\"alive\");")) << All(skin.log);
}

// The searches are linear now; they answer as std::string's do, at every edge: empty needles and
// sets, starts beyond the text and negative ones, needles longer than the text, overlapping
// occurrences, needles beyond 32 bytes searched backwards.
TEST(ScriptNatives, TheSearchesAnswerAsTheStandardOnes)
{
    // A fixed seed, so that a failure can be repeated. The standard leaves the distributions'
    // algorithm open and another library may draw other texts, which does no harm, as the expected
    // answers are computed from the same texts.
    std::mt19937 random(20261218);
    // Makes a text of 0 to longest letters, with a twice as likely as b. So small an alphabet
    // gives many overlapping and nearly complete matches, and the letters need no escaping inside
    // the script's literals.
    const auto text = [&](int longest)
    {
        std::string made(std::uniform_int_distribution<int>(0, longest)(random), 'a');
        for (char& c : made)
            c = "aab"[std::uniform_int_distribution<int>(0, 2)(random)];
        return made;
    };
    // The script and the expected lines grow side by side in one loop. Both must list the six
    // searches in the same order.
    std::string script;
    std::vector<std::string> expected;
    // The script's searches return an int with -1 for not found, so npos is mapped to that before
    // the texts are compared.
    const auto answer = [](std::size_t at)
    { return std::to_string(at == std::string::npos ? -1 : static_cast<int>(at)); };
    // 300 rounds of six searches make the 1,800. The remainders below mix long and short texts and
    // needles in a fixed pattern.
    for (int n = 0; n < 300; ++n)
    {
        // Every third text may have up to 120 letters, the others up to 40, and either may be
        // empty.
        const std::string haystack = text(n % 3 == 0 ? 120 : 40);
        // Every fifth needle is the tail of the text from a third of its length on, so it does
        // occur, and from a long text it passes 32 bytes: 90 letters give a needle of 60. The
        // others are random, mostly up to 4 letters and sometimes up to 60, which can be longer
        // than the text.
        const std::string needle =
            n % 5 == 0 ? haystack.substr(haystack.size() / 3) : text(n % 7 == 0 ? 60 : 4);
        // From -2 to 130, so it also falls before the start and behind the end of the longest
        // text.
        const int start = std::uniform_int_distribution<int>(-2, 130)(random);
        // The forward searches take an unsigned start, so a negative one is made 0 for both sides
        // of the comparison.
        const auto from = static_cast<std::size_t>(start < 0 ? 0 : start);
        // The conversion to an unsigned type wraps: -1 becomes npos and -2 the value just below
        // it. Both lie behind the text, where the standard backward searches begin at its end.
        const auto last = static_cast<std::size_t>(start); // -1 and -2: from the end
        // One print with the round's number and six answers. The number at the front tells which
        // round differs when the comparison at the end fails.
        script += "print(\"" + std::to_string(n) + ":\" + \"" + haystack + "\".findFirst(\"" + needle +
                  "\", " + std::to_string(from) + ") + \",\" + \"" + haystack + "\".findLast(\"" + needle +
                  "\", " + std::to_string(start) + ") + \",\" + \"" + haystack + "\".findFirstOf(\"" +
                  needle + "\", " + std::to_string(from) + ") + \",\" + \"" + haystack +
                  "\".findFirstNotOf(\"" + needle + "\", " + std::to_string(from) + ") + \",\" + \"" +
                  haystack + "\".findLastOf(\"" + needle + "\", " + std::to_string(start) + ") + \",\" + \"" +
                  haystack + "\".findLastNotOf(\"" + needle + "\", " + std::to_string(start) + "));\n";
        // For the text "aab", the needle "ab" and the start -1 the answers are "1,1,0,-1,2,-1":
        // the needle is at 1 from both ends, the set of a and b is met at 0 and last at 2, and no
        // letter lies outside it.
        expected.push_back(std::to_string(n) + ":" + answer(haystack.find(needle, from)) + "," +
                           answer(haystack.rfind(needle, last)) + "," +
                           answer(haystack.find_first_of(needle, from)) + "," +
                           answer(haystack.find_first_not_of(needle, from)) + "," +
                           answer(haystack.find_last_of(needle, last)) + "," +
                           answer(haystack.find_last_not_of(needle, last)));
    }
    // Time stands still and the checker may take its time: compiling and running 1,800 searches
    // take what they take on a loaded machine, and the answers are what this shows.
    Velto::System::CManualTimeSource clock;
    // In force before the engine is made, so that compiling and running both see the time that
    // stands still.
    const Velto::System::CScopedTimeSource scopedClock(clock);
    CMemMessageLog log;
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    // A minute, in milliseconds as elsewhere. It is set before the module is compiled and not just
    // before the run.
    engine.SetTimeBudget(60'000);
    // The searches go into a function of the module, and the text executed later is only the call
    // to it.
    ASSERT_TRUE(engine.AddScriptSection("searches", ("void Main() {\n" + script + "}\n").c_str(), &log))
        << All(log);
    ASSERT_TRUE(engine.BuildModule(&log)) << All(log);
    ASSERT_TRUE(engine.ExecuteString("Main();", &log)) << All(log);
    // The whole log is compared, so a warning, an exception or a line out of order fails it as
    // well as a wrong answer.
    EXPECT_EQ(Texts(log), expected);
}

// ---------------------------------------------------------------------------------------------
// Hostile cases

struct SHostile
{
    // Becomes part of the test's name through the generator at the end, so it may hold only
    // letters, digits and underscores and must be unique among the cases.
    const char* name;
    const char* module;     // with a function Main
    // An empty text is a claim of its own: no exception at all may be logged. A message starting
    // with "Error:" is for modules that are refused before Main can run.
    const char* message;    // a text starting with it is logged; none for ""
    const char* printed;    // what Main prints at its end (the container whole), or ""
    // Zero stands for the default limit, and cases that leave the field out get it. The two cases
    // with a million objects give 24 << 20, that is 25,165,824 bytes or about 24 for each of their
    // 1,050,000 elements, which isn't enough for the elements and their objects.
    std::size_t budget = 0; // the memory budget, when not the default
};

class ScriptNativesHostileTest : public testing::TestWithParam<SHostile>
{
};

TEST_P(ScriptNativesHostileTest, RefusedOrStoppedWithItsMessage)
{
    const SHostile& c = GetParam();
    CMemMessageLog log;
    // Taken before the engine is made, so the time includes compiling and also tearing down what
    // the script left behind.
    const auto started = std::chrono::steady_clock::now();
    // Made here and not by the engine, because its count is read after the engine is gone. The
    // test keeps its own reference until then.
    CScriptMemoryBudget* budget =
        CScriptMemoryBudget::Create(c.budget != 0 ? c.budget : CScriptMemoryBudget::kDefaultLimit);
    {
        // The inner block ends the engine's life before the checks. Freeing a long chain of arrays
        // or collecting the cycles happens there at the latest, so a crash or a hang in it belongs
        // to the case.
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr));
        // Comes before the script is added, so that what the script's code and objects take is
        // counted against this budget.
        engine.SetMemoryBudget(budget);
        // A module refused (a class with a destructor) runs nothing: its message is the case's.
        // What the script left, cycles and chains, goes with the engine, as a skin's does.
        if (engine.AddScriptSection("main", c.module, &log) && engine.BuildModule(&log))
            engine.ExecuteString("Main();", &log);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    // Either the message must be there or no exception may be. A case without a message that fails
    // for some other reason is thus caught even when it prints nothing.
    if (c.message[0] != '\0')
    {
        EXPECT_TRUE(Logged(log, c.message)) << All(log);
    }
    else
    {
        EXPECT_FALSE(Logged(log, "Exception:")) << All(log);
    }
    // Main prints this text last, so finding it shows that the run got through to its end and that
    // the container's contents add up.
    if (c.printed[0] != '\0')
    {
        EXPECT_TRUE(Logged(log, c.printed)) << All(log);
    }
    // Everything the script held was given back with its engine (what the script library itself
    // was refused beyond the budget aside).
    if (!Logged(log, "Exception: Script exceeded its memory budget"))
    {
        // Zero after the engine is gone means that no element, entry or object was lost on the
        // way, not even in the cases stopped in the middle of a sort or a copy.
        EXPECT_EQ(budget->GetUsed(), 0u);
    }
    // Gives up the test's own reference. It has to come after the count is read, since the budget
    // may not outlive it.
    budget->Release();
    // Generous: only a hang, or a cost that grows faster than its input, passes it.
    EXPECT_LT(seconds, 30);
}

// The numbers printed can be worked out. Doubling "a," 17 times gives 131,072 pairs, and the empty
// text after the last comma makes 131,073 parts, of which index 131071 is the last "a". In the
// long search the text has 2^21 letters and the needle 2^20, so the last match starts at
// 1,048,576. The sort with random answers must keep the elements 0 to 999, whose sum is 499,500,
// in whatever order they end up.
const SHostile kHostile[] = {
    {"SortWhoseComparisonEmptiesTheArray", R"(
class E { int v; int opCmp(const E &in o) const { if (g.length() > 0) g.resize(0); return v - o.v; } }
array<E> g;
void Main() { g.resize(3); g[0].v = 3; g[1].v = 2; g[2].v = 1; g.sortAsc(); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"SortCallbackEmptyingTheArray", R"(
array<int> g = {3, 1, 2};
bool Less(const int &in a, const int &in b) { g.resize(0); return a < b; }
void Main() { g.sort(Less); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"RemoveAtInsideOpCmpUnderSortDesc", R"(
class E { int v; int opCmp(const E &in o) const { g.removeAt(0); return v - o.v; } }
array<E> g(5);
void Main() { g.sortDesc(); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"SortOfHandlesWhoseComparisonEmptiesTheArray", R"(
class E { int v; int opCmp(const E &in o) const { g.resize(0); return v - o.v; } }
array<E@> g = {E(), E(), E()};
void Main() { g.sortAsc(); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"SortWhoseComparisonGrowsTheArray", R"(
class E { int v; int opCmp(const E &in o) const { g.insertLast(E()); return v - o.v; } }
array<E> g(4);
void Main() { g.sortAsc(); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"SortWhoseComparisonAnswersAtRandom", R"(
int n = 0;
bool Less(const int &in a, const int &in b) { n = (n * 1103515245 + 12345) & 0x7fffffff; return (n & 1) == 0; }
void Main() { array<int> g(1000); for (uint i = 0; i < g.length(); i++) g[i] = i; g.sort(Less);
  int sum = 0; for (uint i = 0; i < g.length(); i++) sum += g[i]; print("sum " + sum); })",
     "", "sum 499500"},
    {"RemoveRangeWhoseDestructorEmptiesTheArray", R"(
class E { ~E() { g.resize(0); } }
array<E@> g;
void Main() { for (int i = 0; i < 10; i++) g.insertLast(E()); g.removeRange(2, 5); print("left " + g.length()); })",
     "Error: Script class E declares a destructor", ""},
    {"FindInHandlesWhoseOpEqualsEmptiesTheArray", R"(
class E { bool opEquals(const E &in o) const { g.resize(0); return false; } }
array<E@> g;
void Main() { for (int i = 0; i < 10; i++) g.insertLast(E()); E probe; int at = g.find(probe); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"ArraysComparedWhileOneEmpties", R"(
class E { bool opEquals(const E &in o) const { h.resize(0); return true; } }
array<E> g(10), h(10);
void Main() { bool same = g == h; })",
     "Exception: Cannot change the array while it is in use", ""},
    {"AssignmentWhoseCopyEmptiesTheSource", R"(
class E { int v; E &opAssign(const E &in o) { g.resize(0); v = o.v; return this; } }
array<E> g(10);
void Main() { array<E> copy; copy = g; })",
     "Exception: Cannot change the array while it is in use", ""},
    {"ConstructorThatResizesTheArrayBeingResized", R"(
class E { E() { if (g.length() > 0) g.resize(0); } }
array<E> g;
void Main() { g.resize(1); g.resize(100); })",
     "Exception: Cannot change the array while it is in use", ""},
    {"DeleteAllWhoseValuesDestructorDeletesOtherKeys", R"(
class V { string other; ~V() { d.delete(other); d.deleteAll(); } }
dictionary d;
void Main() { for (int i = 0; i < 20; i++) { V v; v.other = "k" + (i + 1); @d["k" + i] = v; }
  d.deleteAll(); print("size " + d.getSize()); })",
     "Error: Script class V declares a destructor", ""},
    {"DeleteWhoseValuesDestructorSetsTheSameKey", R"(
class V { ~V() { d.set("k", 5); } }
dictionary d;
void Main() { @d["k"] = V(); d.delete("k"); print("size " + d.getSize()); })",
     "Error: Script class V declares a destructor", ""},
    {"ValueAssignmentWhoseCopyDeletesItsKey", R"(
class V { V() {} V(const V &in o) { d.deleteAll(); } V &opAssign(const V &in o) { d.deleteAll(); return this; } }
dictionary d;
void Main() { d["k"] = 1; V v; d["k"] = v; print("size " + d.getSize()); })",
     "", "size 0"},
    {"DictionaryCopyWhoseValueCopyChangesTheSource", R"(
class V { V &opAssign(const V &in o) { if (armed) d.deleteAll(); return this; } }
dictionary d; bool armed = false;
void Main() { V v; d["a"] = v; d["b"] = v; armed = true; dictionary copy; copy = d; })",
     "Exception: Cannot change the dictionary while it is in use", ""},
    {"AnyRetrieveWhoseOpAssignStoresIntoTheSameAny", R"(
class V { int x; V &opAssign(const V &in o) { a.store(5); x = o.x; return this; } }
any a;
void Main() { V v; v.x = 3; a.store(v); V got; a.retrieve(got); })",
     "Exception: Cannot change the any while it is in use", ""},
    {"AnyStoreWhoseOldValuesDestructorStoresAgain", R"(
class V { ~V() { a.store(7); } }
any a;
void Main() { a.store(@V()); a.store(3); int64 n = 0; a.retrieve(n); print("held " + n); })",
     "Error: Script class V declares a destructor", ""},
    {"RefToAValueType", R"(
void Main() { string s = "text"; ref r(s); })",
     "Exception: A ref can only hold a handle", ""},
    {"RefWhoseOldObjectsDestructorAssignsTheSameRef", R"(
class V { ~V() { @r = keep; } }
class K {}
ref r; K keep;
void Main() { @r = V(); @r = K(); bool kept = r is keep; print("kept " + kept); })",
     "Error: Script class V declares a destructor", ""},
    {"AssignmentWhoseCopyDropsTheLastHandleToTheArray", R"(
class E { int v; E &opAssign(const E &in o) { @g = null; v = o.v; return this; } }
array<E>@ g = array<E>(3);
void Main() { array<E> source(3); uint n = (g = source).length(); print("done"); })",
     "", "done"},
    {"SortWhoseComparisonDropsTheLastHandleToTheArray", R"(
class E { int v; int opCmp(const E &in o) const { @g = null; return v - o.v; } }
array<E>@ g = array<E>(8);
void Main() { g.sortAsc(); print("done"); })",
     "", "done"},
    {"ChainOfArraysFreedAtOnce", R"(
class N { array<N@> next; }
void Main() { N head; N@ at = head; for (int i = 0; i < 80000; i++) { N n; at.next.insertLast(n); @at = n; } @at = null; print("built"); })",
     "", "built"},
    {"CycleThroughAnArrayCollected", R"(
class N { array<N@> peers; }
void Main() { for (int k = 0; k < 100; k++) { N a; N b; a.peers.insertLast(b); b.peers.insertLast(a); } print("made"); })",
     "", "made"},
    {"CycleThroughAnArrayWhoseDestructorBreaksIt", R"(
class N { array<N@> peers; ~N() { for (uint i = 0; i < peers.length(); i++) if (peers[i] !is null) peers[i].peers.resize(0); } }
void Main() { for (int k = 0; k < 100; k++) { N a; N b; a.peers.insertLast(b); b.peers.insertLast(a); } print("made"); })",
     "Error: Script class N declares a destructor", ""},
    {"MillionObjectsMadeByOneArray", R"(
class P { int x; }
void Main() { array<P> keep(1050000); print("kept " + keep.length()); })",
     "Exception: Script exceeded its memory budget", "", std::size_t{24} << 20},
    {"MillionObjectsMadeByFillingAnArray", R"(
class P { int x; }
void Main() { P p; array<P> keep(1050000, p); })",
     "Exception: Script exceeded its memory budget", "", std::size_t{24} << 20},
    {"NullInADictionaryListBeforeOtherValues", R"(
void Main() { string s = "0123456789abcdefghijklmnop"; dictionary d = {{"w", null}, {"v", s}, {"u", s}};
  print("size " + d.getSize() + " " + string(d["u"]).length()); })",
     "", "size 3 26"},
    {"SplitIntoManyParts", R"(
void Main() { string unit = "a,"; for (int i = 0; i < 17; i++) unit += unit;
  array<string>@ parts = unit.split(","); print("parts " + parts.length() + " " + parts[131071]); })",
     "", "parts 131073 a"},
    {"FindOfALongNeedleInALongerText", R"(
void Main() { string text = "a"; for (int i = 0; i < 21; i++) text += text; string needle = text.substr(0, 1 << 20) + "b";
  print("at " + text.findFirst(needle) + " " + text.findLast(needle) + " " + text.findFirst(needle.substr(0, 1 << 20), 5)
        + " " + text.findLast(needle.substr(0, 1 << 20))); })",
     "", "at -1 -1 5 1048576"},
    {"SearchesForAnyOfALongSet", R"(
void Main() { string text = "a"; for (int i = 0; i < 20; i++) text += text; string set = "b"; for (int i = 0; i < 20; i++) set += set;
  print("at " + text.findFirstOf(set) + " " + text.findLastOf(set) + " " + text.findFirstNotOf(text) + " "
        + text.findLastNotOf(text) + " " + text.findFirstNotOf(set) + " " + text.findLastOf(text, 7)); })",
     "", "at -1 -1 -1 -1 0 7"},
    {"HandlesAssignedThenMovedSortedAndReversed", R"(
class E { int v; int opCmp(const E &in o) const { return v - o.v; } }
array<E@> ah = {E(), E(), E()};
void Main() { @ah[1] = E(); E@ probe = ah[1]; ah.removeAt(0); ah.insertLast(E()); ah.sortAsc(); ah.reverse();
  @ah[0] = null; ah.resize(4); print("held " + ah.length() + " " + (ah[0] is null) + (ah[1] !is null) + (ah[3] is null)); })",
     "", "held 4 truetruetrue"},
    {"HandleAssignedWhileTheOldObjectsDestructorGrowsTheArray", R"(
class E { ~E() { if (armed) { armed = false; ah.reserve(1000); ah.insertLast(E()); } } }
bool armed = false;
array<E@> ah = {E()};
void Main() { armed = true; @ah[0] = E(); uint before = ah.length(); E@ x = ah[0];
  print("length " + before + " " + ah.length()); })",
     "Error: Script class E declares a destructor", ""},
    {"HandleAssignedWhileTheOldObjectsDestructorEmptiesTheArray", R"(
class E { ~E() { if (armed) { armed = false; ah.resize(0); } } }
bool armed = false;
array<E@> ah = {E(), E()};
void Main() { armed = true; @ah[1] = E(); E@ y = ah[1]; ah.resize(3);
  print("null " + (ah[0] is null) + (ah[1] is null) + (ah[2] is null)); })",
     "Error: Script class E declares a destructor", ""},
    {"HandleAssignedWhileTheOldObjectsDestructorMovesTheElements", R"(
class E { int v; int opCmp(const E &in o) const { return v - o.v; } ~E() { if (armed) { armed = false; ah.removeAt(0); } } }
bool armed = false;
array<E@> ah = {E(), E(), E()};
void Main() { armed = true; @ah[1] = E(); E@ probe = ah[1]; uint n = ah.length(); ah.sortAsc(); ah.reverse();
  print("sorted " + n + " " + (ah[0] !is null) + (ah[1] !is null)); })",
     "Error: Script class E declares a destructor", ""},
    {"ReverseWhileTheReplacedObjectsDestructorEmptiesTheArray", R"(
class E { ~E() { if (armed) { armed = false; ah.resize(0); } } }
bool armed = false;
array<E@> ah = {E(), E()};
void Main() { armed = true; @ah[0] = E(); ah.reverse(); print("length " + ah.length()); })",
     "Error: Script class E declares a destructor", ""},
    {"SortWhileTheReplacedObjectsDestructorEmptiesTheArray", R"(
class E { int v; int opCmp(const E &in o) const { return v - o.v; } ~E() { if (armed) { armed = false; ah.resize(1); } } }
bool armed = false;
array<E@> ah = {E(), E(), E(), E()};
void Main() { armed = true; @ah[0] = E(); ah.sortAsc(); print("length " + ah.length() + " " + (ah[0] !is null)); })",
     "Error: Script class E declares a destructor", ""},
    {"LengthWhileTheReplacedObjectsDestructorDropsTheArray", R"(
class E { ~E() { if (armed) { armed = false; @g = null; } } }
bool armed = false;
array<E@>@ g = {E()};
void Main() { armed = true; @g[0] = E(); uint n = g.length(); print("n " + n); })",
     "Error: Script class E declares a destructor", ""},
    {"CyclesThroughAnyRefAndDictionaryCollected", R"(
class N { ref r; dictionary d; any a; }
void Main() { for (int i = 0; i < 50; i++) { any a; array<any@> arr = {a}; a.store(@arr);
  N n; @n.r = n; n.d["self"] = @n; n.a.store(@n); dictionaryValue v = @n; } print("made"); })",
     "", "made"},
    {"ComparisonsNestedWithoutEnd", R"(
class E { int opCmp(const E &in o) const { array<E> t(2); t.sortAsc(); return 0; } }
void Main() { array<E> g(2); g.sortAsc(); })",
     "Exception: ", ""},
};

// Makes one test of each row, named after the row and not after its index, so a single case can be
// picked with a filter and adding a row doesn't rename the others.
INSTANTIATE_TEST_SUITE_P(Natives, ScriptNativesHostileTest, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<SHostile>& info)
                         { return std::string(info.param.name); });

} // namespace ScriptNativesTest
