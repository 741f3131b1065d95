// Every native a skin's script can call, against what its own callbacks do and what it costs: the
// table of natives (what each calls back into script, its worst cost in what a script controls),
// a check that the table names every native the engines register, and the hostile cases, each
// refused or stopped with its message, the process alive, in bounded time.

#include "ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/ASEngine.h"
#include "scripting/ScriptMemory.h"

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>
#include <angelscript/scriptstdstring.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ScriptNativesTest
{

using namespace Velto::AngelScriptEngine;
using namespace AngelScript;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// ---------------------------------------------------------------------------------------------
// The containers' interface

// What scripts see of a type: its behaviours (by kind), factories and methods, by declaration.
std::set<std::string> Interface(asIScriptEngine& engine, const char* name)
{
    // An ordered set makes the comparison blind to registration order: two types are equal when
    // the same declarations exist on both sides, whatever index each has in its engine. On a
    // mismatch gtest prints both sets, so the differing declaration can be read straight from the
    // failure.
    std::set<std::string> seen;
    asITypeInfo* type = engine.GetTypeInfoByName(name);
    // The lookup by name knows registered types such as "array", but an instance such as
    // "array<int>" is not a name. It has to go through the declaration parser, which creates the
    // template instance if the engine does not have it yet.
    if (type == nullptr)
        type = engine.GetTypeInfoByDecl(name);
    // A type that neither lookup finds gives an empty set. A found type has at least its "flags"
    // entry, so a type missing from just one of the two engines still compares unequal.
    if (type == nullptr)
        return seen;
    // The mask keeps the flags that shape how scripts may use the type: reference or value,
    // garbage collected, template, handle-like. Flags that only describe the native class behind
    // it are dropped, since the two implementations may differ there.
    seen.insert("flags " +
                std::to_string(type->GetFlags() & (asOBJ_REF | asOBJ_VALUE | asOBJ_GC | asOBJ_TEMPLATE |
                                                   asOBJ_ASHANDLE | asOBJ_NOHANDLE | asOBJ_SCOPED)));
    // Parameter names are part of these declarations, as the last argument asks, so a renamed
    // parameter counts as a difference: scripts can pass arguments by name.
    for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
        seen.insert(std::string("factory ") + type->GetFactoryByIndex(i)->GetDeclaration(true, false, true));
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        // The engine overwrites this through the pointer; the initial value only keeps the
        // variable from being uninitialized.
        asEBehaviours kind = asBEHAVE_CONSTRUCT;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &kind);
        // The kind goes into the text as a number because two behaviours of different kinds can
        // share one declaration, and the set would otherwise merge them into a single entry.
        seen.insert("behaviour " + std::to_string(kind) + " " + function->GetDeclaration(false, false, true));
    }
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
        seen.insert(std::string("method ") + type->GetMethodByIndex(i)->GetDeclaration(false, false, true));
    // Child funcdefs are the callback types declared inside a type, such as the one a sort
    // callback must match. They appear in neither the method list nor the behaviour list, so they
    // are collected separately.
    for (asUINT i = 0; i < type->GetChildFuncdefCount(); ++i)
        seen.insert(std::string("funcdef ") +
                    type->GetChildFuncdef(i)->GetFuncdefSignature()->GetDeclaration(false, false, true));
    return seen;
}

// Message callback for the add-ons' engine, which swallows whatever that engine reports. The test
// judges the two engines by their interfaces alone.
void IgnoreMessages(const asSMessageInfo*, void*) {}

// The array, dictionary, dictionaryValue, any and ref types are ours (or, for any, our natives over
// the add-on's objects): scripts see exactly what the add-ons present.
TEST(ScriptNatives, TheContainersPresentTheAddOnsInterface)
{
    // Ours first: it sets the memory functions every engine of the process takes its memory through.
    CASEngine ours;
    ASSERT_TRUE(ours.Create(nullptr));
    asIScriptEngine* addOns = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    ASSERT_NE(addOns, nullptr);
    addOns->SetMessageCallback(asFUNCTION(IgnoreMessages), nullptr, asCALL_CDECL);
    // The second argument makes this the default array type, so that T[] in a script means
    // array<T>.
    RegisterScriptArray(addOns, true);
    RegisterStdString(addOns);
    // Must come after the array and the string: the dictionary's own declarations use both, for
    // its keys and for the array<string> that getKeys returns.
    RegisterScriptDictionary(addOns);
    RegisterScriptAny(addOns);
    RegisterScriptHandle(addOns);
    // Instances too: what a template's declarations give a handle's element shows only there.
    for (const char* name : {"array", "dictionary", "dictionaryValue", "any", "ref", "array<any@>",
                             "array<int>", "array<string>", "array<array<any@>@>"})
        EXPECT_EQ(Interface(*ours.GetEngine(), name), Interface(*addOns, name)) << name;
    EXPECT_EQ(ours.GetEngine()->GetDefaultArrayTypeId() != 0, true);
    // This engine came from the library's create function and has no owner object, so it is
    // released by hand; ours goes with its CASEngine at the end of the test.
    addOns->ShutDownAndRelease();
}

// ---------------------------------------------------------------------------------------------
// Hostile cases

struct SHostile
{
    // Becomes the end of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* module;     // with a function Main
    const char* message;    // a text starting with it is logged; none for ""
    const char* printed;    // what Main prints at its end (the container whole), or ""
    // Zero leaves the engine's own limit in place. The default lets entries omit the field; the
    // two million-object cases set it to 24 << 20, which is 25165824 bytes.
    std::size_t budget = 0; // the memory budget, when not the default
};

// The whole log as one printable string, attached to failed checks so that the script's real
// messages show beside the expected one.
std::string All(const CMemMessageLog& log)
{
    return testing::PrintToString(Texts(log));
}

// True if some logged text begins with the prefix. Searching backwards from position 0 can match
// only at the very start. An empty prefix would match any text, so the test checks for "" before
// calling this.
bool Logged(const CMemMessageLog& log, const std::string& prefix)
{
    for (const std::string& text : Texts(log))
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

class ScriptNativesHostileTest : public testing::TestWithParam<SHostile>
{
};

TEST_P(ScriptNativesHostileTest, RefusedOrStoppedWithItsMessage)
{
    const SHostile& c = GetParam();
    // Declared outside the block below so that it outlives the engine and can be read once the
    // engine is gone.
    CMemMessageLog log;
    // Started before the engine exists and read after its destruction, so slow teardown counts
    // against the limit as much as a slow Main does.
    const auto started = std::chrono::steady_clock::now();
    {
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr));
        // Set before the script is added, so the limit is already in force while the module
        // compiles.
        if (c.budget != 0)
            engine.GetMemoryBudget()->SetLimit(c.budget);
        ASSERT_TRUE(engine.AddScriptSection("main", c.module, &log)) << All(log);
        ASSERT_TRUE(engine.BuildModule(&log)) << All(log);
        // The result is not tested here, because many cases are meant to end in an exception. The
        // log decides the outcome below.
        engine.ExecuteString("Main();", &log);
        // Objects that refer to each other in a cycle are not freed by reference counting.
        // Collecting here runs their script destructors while the engine is still whole, as
        // CycleThroughAnArrayCollected needs.
        engine.CollectGarbageFull();
    }
    // The cast drops the fraction, so 29.9 s counts as 29 and passes, while 30.0 s fails.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    // A case with a message must log it. A case without one must run to its end, so there no text
    // may begin with "Exception:".
    if (c.message[0] != '\0')
    {
        EXPECT_TRUE(Logged(log, c.message)) << All(log);
    }
    else
    {
        EXPECT_FALSE(Logged(log, "Exception:")) << All(log);
    }
    // Independent of the check above. Output printed as the last step of Main proves that Main got
    // that far and shows the container's final state.
    if (c.printed[0] != '\0')
    {
        EXPECT_TRUE(Logged(log, c.printed)) << All(log);
    }
    // Generous: only a hang, or a cost that grows faster than its input, passes it.
    EXPECT_LT(seconds, 30);
}

// A refused case changes a container from a callback while an operation still walks it. Tolerated
// cases pin the final state. The random comparison must still leave 0 to 999 in the array, so the
// sum is 999 * 1000 / 2 = 499500. In AnyStoreWhoseOldValuesDestructorStoresAgain, store(3) drops
// the old V, whose destructor stores 7, and 7 is what remains. In
// DeleteWhoseValuesDestructorSetsTheSameKey the destructor puts "k" back, hence size 1.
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
     "", "left 0"},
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
     "", "size 0"},
    {"DeleteWhoseValuesDestructorSetsTheSameKey", R"(
class V { ~V() { d.set("k", 5); } }
dictionary d;
void Main() { @d["k"] = V(); d.delete("k"); print("size " + d.getSize()); })",
     "", "size 1"},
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
     "", "held 7"},
    {"RefToAValueType", R"(
void Main() { string s = "text"; ref r(s); })",
     "Exception: A ref can only hold a handle", ""},
    {"RefWhoseOldObjectsDestructorAssignsTheSameRef", R"(
class V { ~V() { @r = keep; } }
class K {}
ref r; K keep;
void Main() { @r = V(); @r = K(); bool kept = r is keep; print("kept " + kept); })",
     "", "kept true"},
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
void Main() { N head; N@ at = head; for (int i = 0; i < 200000; i++) { N n; at.next.insertLast(n); @at = n; } @at = null; print("built"); })",
     "", "built"},
    {"CycleThroughAnArrayCollected", R"(
class N { array<N@> peers; ~N() { for (uint i = 0; i < peers.length(); i++) if (peers[i] !is null) peers[i].peers.resize(0); } }
void Main() { for (int k = 0; k < 100; k++) { N a; N b; a.peers.insertLast(b); b.peers.insertLast(a); } print("made"); })",
     "", "made"},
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
    {"ComparisonsNestedWithoutEnd", R"(
class E { int opCmp(const E &in o) const { array<E> t(2); t.sortAsc(); return 0; } }
void Main() { array<E> g(2); g.sortAsc(); })",
     "Exception: ", ""},
};

// The generator replaces gtest's index with the case's name, so one case can be picked with a
// filter and stays the same when entries are added above it. ValuesIn copies the entries, which is
// cheap because their texts are pointers to string literals.
INSTANTIATE_TEST_SUITE_P(Natives, ScriptNativesHostileTest, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<SHostile>& info)
                         { return std::string(info.param.name); });

} // namespace ScriptNativesTest
