/*
 * Wraps the add-on's dictionary operations in generic-call functions, so that those that add or
 * remove keys can adjust a charge kept beside the object. The charges sit in one map for the
 * process, from a dictionary's address to its budget and byte count, guarded by g_lock: Take
 * raises a record, Give lowers it and Forget ends it. Setting, indexing and assigning must Take
 * before the add-on stores a key, and the last Release must Forget before the object dies, because
 * a record is found by address alone. RegisterChargedDictionary binds the functions to an engine.
 */
#include "scripting/ScriptDictionary.h"

#include "scripting/ScriptMemory.h"
#include "scripting/ScriptString.h"
#include "scripting/ScriptStringType.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named: the unity batch of this library holds other files' helpers of the same names.
namespace ChargedDictionary
{

// What one entry costs beside its key's characters: the map's node, the value and the key's
// string object.
constexpr std::size_t kEntryBytes = 96;

// A key of 10 characters costs 10 + 1 + 96 = 107 bytes. Taking a key in and deleting it must use
// the same sum, or the charge would drift from the keys held.
std::size_t KeyCost(const std::string& key)
{
    return key.size() + 1 + kEntryBytes;
}

// What each live dictionary has been charged, and to which budget.
struct SCharge
{
    CScriptMemoryBudget* budget = nullptr; // one reference
    // The cost of the keys charged so far. Keys that went in while no budget was current are not
    // part of it.
    std::size_t bytes = 0;
};

// Guards the map and its records, since dictionaries used on different threads share them.
std::mutex g_lock;
std::unordered_map<const CScriptDictionary*, SCharge>& Charges()
{
    // Never deleted, so a dictionary released during static destruction still finds the map.
    static auto* charges = new std::unordered_map<const CScriptDictionary*, SCharge>();
    return *charges;
}

// Charges the dictionary's budget (the running engine's, the first time); false, with the script's
// exception set, when the budget cannot take it while a script runs.
bool Take(const CScriptDictionary* dictionary, std::size_t bytes)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Makes an empty record on the first charge. A later charge finds the budget already set and
    // stays with it, whichever budget is current by then.
    SCharge& charge = Charges()[dictionary];
    if (charge.budget == nullptr)
    {
        charge.budget = CScriptMemoryScope::Current();
        if (charge.budget == nullptr)
        {
            // A record without a budget must not stay in the map: Give and Forget use the pointer
            // without testing it. The keys then go in uncharged.
            Charges().erase(dictionary);
            return true;
        }
        charge.budget->AddRef();
    }
    // With no script running there is no script to end, so the charge is made even when it passes
    // the limit.
    if (!IsScriptRunning())
    {
        charge.budget->Charge(bytes);
    }
    else if (!charge.budget->TryCharge(bytes))
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException(kMemoryBudgetException);
        // The record keeps its budget and its old byte count, so a refusal changes nothing that
        // Give or Forget will later return.
        return false;
    }
    charge.bytes += bytes;
    return true;
}

// Lowers the charge by at most what the record holds. If 107 bytes are charged and a key costing
// 150 leaves, one that went in without a budget, only 107 go back and the count ends at 0.
void Give(const CScriptDictionary* dictionary, std::size_t bytes)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = Charges().find(dictionary);
    if (found == Charges().end())
        return;
    const std::size_t given = bytes < found->second.bytes ? bytes : found->second.bytes;
    found->second.budget->Give(given);
    found->second.bytes -= given;
}

// Returns the whole remaining charge and the reference to the budget. A dictionary that was never
// charged has no record, and nothing happens.
void Forget(const CScriptDictionary* dictionary)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = Charges().find(dictionary);
    if (found == Charges().end())
        return;
    // The bytes go back before the reference does, since Release may delete the budget.
    found->second.budget->Give(found->second.bytes);
    found->second.budget->Release();
    Charges().erase(found);
}

std::size_t Held(const CScriptDictionary* dictionary)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = Charges().find(dictionary);
    return found != Charges().end() ? found->second.bytes : 0;
}

// Counts the keys as the dictionary holds them, so a key written twice in an initialization list
// costs once.
std::size_t AllKeysCost(const CScriptDictionary& dictionary)
{
    std::size_t bytes = 0;
    for (auto entry = dictionary.begin(); entry != dictionary.end(); entry++)
        bytes += KeyCost(entry.GetKey());
    return bytes;
}

CScriptDictionary* Self(asIScriptGeneric* generic)
{
    return static_cast<CScriptDictionary*>(generic->GetObject());
}

// AngelScript keeps 8-byte values on its script stack at 4-byte alignment, so an argument's (or
// an out reference's) bytes are copied rather than read through a typed pointer.
template <class T>
T ReadArg(asIScriptGeneric* generic, int index)
{
    // Works for trivially copyable types only, such as the asINT64 and double used here.
    T value{};
    std::memcpy(&value, generic->GetArgAddress(index), sizeof value);
    return value;
}

template <class T>
void WriteArg(asIScriptGeneric* generic, int index, const T& value)
{
    std::memcpy(generic->GetArgAddress(index), &value, sizeof value);
}

// The key is argument 0 in each method that calls this. Charging, storing and deleting work on
// this one form of it, so their costs agree.
std::string Key(asIScriptGeneric* generic)
{
    return ScriptText(*static_cast<const std::string*>(generic->GetArgAddress(0)));
}

// A key the dictionary does not hold yet is charged before it goes in.
bool TakeNewKey(CScriptDictionary* self, const std::string& key)
{
    // Overwriting a value under a key already held costs nothing. On false the script's exception
    // is set and the caller must not insert.
    return self->Exists(key) || Take(self, KeyCost(key));
}

// An empty dictionary is not charged; its record is made when the first key goes in.
void Factory(asIScriptGeneric* generic)
{
    *static_cast<CScriptDictionary**>(generic->GetAddressOfReturnLocation()) =
        CScriptDictionary::Create(generic->GetEngine());
}

void ListFactory(asIScriptGeneric* generic)
{
    // The list is built first and charged as a whole afterwards, because its keys can be counted
    // only once they are in the dictionary.
    CScriptDictionary* made = CScriptDictionary::Create(static_cast<asBYTE*>(generic->GetArgAddress(0)));
    if (!Take(made, AllKeysCost(*made)))
    {
        // The refused Take has left a record with no bytes but with a reference to the budget. It
        // must go before the object does; the script gets null along with its exception.
        Forget(made);
        made->Release();
        made = nullptr;
    }
    *static_cast<CScriptDictionary**>(generic->GetAddressOfReturnLocation()) = made;
}

void AddRef(asIScriptGeneric* generic)
{
    Self(generic)->AddRef();
}

void Release(asIScriptGeneric* generic)
{
    CScriptDictionary* self = Self(generic);
    // This is the last reference, so the object dies in the Release below. Forgetting afterwards
    // would be too late: a new dictionary could get the same address and inherit the record.
    if (self->GetRefCount() == 1)
        Forget(self);
    self->Release();
}

void Assign(asIScriptGeneric* generic)
{
    CScriptDictionary* self = Self(generic);
    const auto* other = static_cast<const CScriptDictionary*>(generic->GetArgObject(0));
    // Assigning a dictionary to itself changes no key, so it is neither charged nor copied.
    if (other != self)
    {
        // Read before Take, which adds to the same record.
        const std::size_t held = Held(self);
        // The new keys are charged while the old ones still are. With 300 bytes held and 500
        // coming in, the record rises to 800 and then falls to 500, so the budget needs room for
        // the full 500. On refusal the old contents and their charge of 300 stand.
        if (!Take(self, AllKeysCost(*other)))
        {
            generic->SetReturnAddress(self);
            return;
        }
        Give(self, held);
        *self = *other;
    }
    generic->SetReturnAddress(self);
}

void SetAny(asIScriptGeneric* generic)
{
    // The key is copied once, so that the cost charged and the key stored come from the same text.
    const std::string key = Key(generic);
    if (TakeNewKey(Self(generic), key))
        Self(generic)->Set(key, generic->GetArgAddress(1), generic->GetArgTypeId(1));
}

void SetInt(asIScriptGeneric* generic)
{
    const std::string key = Key(generic);
    if (TakeNewKey(Self(generic), key))
        Self(generic)->Set(key, ReadArg<asINT64>(generic, 1));
}

void SetDouble(asIScriptGeneric* generic)
{
    const std::string key = Key(generic);
    if (TakeNewKey(Self(generic), key))
        Self(generic)->Set(key, ReadArg<double>(generic, 1));
}

void GetAny(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic)->Get(Key(generic), generic->GetArgAddress(1), generic->GetArgTypeId(1)));
}

void GetInt(asIScriptGeneric* generic)
{
    // Starts from the bytes already in the script's variable, so that writing the value back
    // changes nothing when Get stores nothing.
    asINT64 value = ReadArg<asINT64>(generic, 1);
    const bool found = Self(generic)->Get(Key(generic), value);
    WriteArg(generic, 1, value);
    generic->SetReturnByte(found);
}

void GetDouble(asIScriptGeneric* generic)
{
    double value = ReadArg<double>(generic, 1);
    const bool found = Self(generic)->Get(Key(generic), value);
    WriteArg(generic, 1, value);
    generic->SetReturnByte(found);
}

void Exists(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic)->Exists(Key(generic)));
}

void IsEmpty(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic)->IsEmpty());
}

void GetSize(asIScriptGeneric* generic)
{
    generic->SetReturnDWord(Self(generic)->GetSize());
}

void Delete(asIScriptGeneric* generic)
{
    const std::string key = Key(generic);
    const bool deleted = Self(generic)->Delete(key);
    // Only a key that was there gives its cost back; deleting an absent one must not lower the
    // charge of the others.
    if (deleted)
        Give(Self(generic), KeyCost(key));
    generic->SetReturnByte(deleted);
}

void DeleteAll(asIScriptGeneric* generic)
{
    // Returns the charge but keeps the record, so keys added later go to the same budget.
    Give(Self(generic), Held(Self(generic)));
    Self(generic)->DeleteAll();
}

void GetKeys(asIScriptGeneric* generic)
{
    *static_cast<CScriptArray**>(generic->GetAddressOfReturnLocation()) = Self(generic)->GetKeys();
}

void Index(asIScriptGeneric* generic)
{
    const std::string key = Key(generic);
    // Indexing inserts a missing key, so it is charged as a set is. When the budget refuses, the
    // address is null and the exception already set ends the script.
    CScriptDictValue* value = TakeNewKey(Self(generic), key) ? (*Self(generic))[key] : nullptr;
    generic->SetReturnAddress(value);
}

void ConstIndex(asIScriptGeneric* generic)
{
    const CScriptDictionary* self = Self(generic);
    // The const operator cannot insert, so nothing is charged. The cast is there only because
    // SetReturnAddress takes a pointer to non-const.
    generic->SetReturnAddress(const_cast<CScriptDictValue*>((*self)[Key(generic)]));
}

void GetRefCount(asIScriptGeneric* generic)
{
    generic->SetReturnDWord(static_cast<asDWORD>(Self(generic)->GetRefCount()));
}

void SetGCFlag(asIScriptGeneric* generic)
{
    Self(generic)->SetGCFlag();
}

void GetGCFlag(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic)->GetGCFlag());
}

void EnumReferences(asIScriptGeneric* generic)
{
    Self(generic)->EnumReferences(generic->GetEngine());
}

void ReleaseAllReferences(asIScriptGeneric* generic)
{
    // The collector calls this to break cycles. The charge stays on the record until the last
    // Release forgets it.
    Self(generic)->ReleaseAllReferences(generic->GetEngine());
}

// dictionaryValue, as the add-on has it.

CScriptDictValue* Value(asIScriptGeneric* generic)
{
    return static_cast<CScriptDictValue*>(generic->GetObject());
}

void ValueConstruct(asIScriptGeneric* generic)
{
    // The engine supplies the memory, so the value is constructed in place, and ValueDestruct ends
    // it without freeing that memory.
    new (generic->GetObject()) CScriptDictValue();
}

void ValueDestruct(asIScriptGeneric* generic)
{
    // What the value holds is freed first, with the engine at hand, because the destructor is not
    // given one.
    Value(generic)->FreeValue(generic->GetEngine());
    Value(generic)->~CScriptDictValue();
}

void ValueEnumReferences(asIScriptGeneric* generic)
{
    Value(generic)->EnumReferences(generic->GetEngine());
}

void ValueFreeValue(asIScriptGeneric* generic)
{
    Value(generic)->FreeValue(generic->GetEngine());
}

void ValueCopy(asIScriptGeneric* generic)
{
    Value(generic)->Set(generic->GetEngine(), *static_cast<CScriptDictValue*>(generic->GetArgAddress(0)));
    generic->SetReturnAddress(Value(generic));
}

void ValueAssignAny(asIScriptGeneric* generic)
{
    Value(generic)->Set(generic->GetEngine(), generic->GetArgAddress(0), generic->GetArgTypeId(0));
    generic->SetReturnAddress(Value(generic));
}

void ValueAssignDouble(asIScriptGeneric* generic)
{
    Value(generic)->Set(generic->GetEngine(), generic->GetArgDouble(0));
    generic->SetReturnAddress(Value(generic));
}

void ValueAssignInt(asIScriptGeneric* generic)
{
    Value(generic)->Set(generic->GetEngine(), static_cast<asINT64>(generic->GetArgQWord(0)));
    generic->SetReturnAddress(Value(generic));
}

// Serves both opCast and opConv: the type id of the out argument tells the value what to convert
// to.
void ValueCast(asIScriptGeneric* generic)
{
    Value(generic)->Get(generic->GetEngine(), generic->GetArgAddress(0), generic->GetArgTypeId(0));
}

void ValueToInt(asIScriptGeneric* generic)
{
    // The result stays 0 when the value cannot be read as an integer.
    asINT64 value = 0;
    Value(generic)->Get(generic->GetEngine(), value);
    *static_cast<asINT64*>(generic->GetAddressOfReturnLocation()) = value;
}

void ValueToDouble(asIScriptGeneric* generic)
{
    double value = 0;
    Value(generic)->Get(generic->GetEngine(), value);
    *static_cast<double*>(generic->GetAddressOfReturnLocation()) = value;
}

// The add-on's dictionaries find their types in a record its own registration leaves in the
// engine's user data, under this key and in this layout (AngelScript 2.35's add-on).
constexpr asPWORD kDictionaryTypesKey = 1003;
struct SDictionaryTypes
{
    // The order of these three members is fixed by the add-on, which reads the record by its
    // layout.
    asITypeInfo* dictionary;
    asITypeInfo* keys;
    asITypeInfo* key;
};

// Frees the record only; the types it points to belong to the engine.
void ForgetDictionaryTypes(asIScriptEngine* engine)
{
    delete static_cast<SDictionaryTypes*>(engine->GetUserData(kDictionaryTypesKey));
}

} // namespace ChargedDictionary

void RegisterChargedDictionary(asIScriptEngine* engine)
{
    using namespace ChargedDictionary;
    const auto value = [engine](const char* declaration, asGENFUNC_t function)
    { engine->RegisterObjectMethod("dictionaryValue", declaration, asFUNCTION(function), asCALL_GENERIC); };
    const auto valueBehaviour = [engine](asEBehaviours behaviour, const char* declaration, asGENFUNC_t function)
    { engine->RegisterObjectBehaviour("dictionaryValue", behaviour, declaration, asFUNCTION(function), asCALL_GENERIC); };
    const auto method = [engine](const char* declaration, asGENFUNC_t function)
    { engine->RegisterObjectMethod("dictionary", declaration, asFUNCTION(function), asCALL_GENERIC); };
    const auto behaviour = [engine](asEBehaviours behaviour, const char* declaration, asGENFUNC_t function)
    { engine->RegisterObjectBehaviour("dictionary", behaviour, declaration, asFUNCTION(function), asCALL_GENERIC); };

    // Registered before "dictionary", whose index operators name it in their declarations. As a
    // garbage-collected value type it needs the two reference behaviours below, through which the
    // collector reaches what a value holds.
    engine->RegisterObjectType("dictionaryValue", sizeof(CScriptDictValue),
                               asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_GC | asOBJ_APP_CLASS_CD);
    valueBehaviour(asBEHAVE_CONSTRUCT, "void f()", ValueConstruct);
    valueBehaviour(asBEHAVE_DESTRUCT, "void f()", ValueDestruct);
    valueBehaviour(asBEHAVE_ENUMREFS, "void f(int&in)", ValueEnumReferences);
    valueBehaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", ValueFreeValue);
    value("dictionaryValue &opAssign(const dictionaryValue &in)", ValueCopy);
    value("dictionaryValue &opHndlAssign(const ?&in)", ValueAssignAny);
    value("dictionaryValue &opHndlAssign(const dictionaryValue &in)", ValueCopy);
    value("dictionaryValue &opAssign(const ?&in)", ValueAssignAny);
    value("dictionaryValue &opAssign(double)", ValueAssignDouble);
    value("dictionaryValue &opAssign(int64)", ValueAssignInt);
    value("void opCast(?&out)", ValueCast);
    value("void opConv(?&out)", ValueCast);
    value("int64 opConv()", ValueToInt);
    value("double opConv()", ValueToDouble);

    engine->RegisterObjectType("dictionary", sizeof(CScriptDictionary), asOBJ_REF | asOBJ_GC);
    behaviour(asBEHAVE_FACTORY, "dictionary@ f()", Factory);
    // The pattern takes pairs of a string key and a value of any type, such as {{"a", 1}, {"b",
    // 2.5}}.
    behaviour(asBEHAVE_LIST_FACTORY, "dictionary @f(int &in) {repeat {string, ?}}", ListFactory);
    behaviour(asBEHAVE_ADDREF, "void f()", AddRef);
    behaviour(asBEHAVE_RELEASE, "void f()", Release);
    method("dictionary &opAssign(const dictionary &in)", Assign);
    method("void set(const string &in, const ?&in)", SetAny);
    method("bool get(const string &in, ?&out) const", GetAny);
    method("void set(const string &in, const int64&in)", SetInt);
    method("bool get(const string &in, int64&out) const", GetInt);
    method("void set(const string &in, const double&in)", SetDouble);
    method("bool get(const string &in, double&out) const", GetDouble);
    method("bool exists(const string &in) const", Exists);
    method("bool isEmpty() const", IsEmpty);
    method("uint getSize() const", GetSize);
    method("bool delete(const string &in)", Delete);
    method("void deleteAll()", DeleteAll);
    method("array<string> @getKeys() const", GetKeys);
    method("dictionaryValue &opIndex(const string &in)", Index);
    method("const dictionaryValue &opIndex(const string &in) const", ConstIndex);
    behaviour(asBEHAVE_GETREFCOUNT, "int f()", GetRefCount);
    behaviour(asBEHAVE_SETGCFLAG, "void f()", SetGCFlag);
    behaviour(asBEHAVE_GETGCFLAG, "bool f()", GetGCFlag);
    behaviour(asBEHAVE_ENUMREFS, "void f(int&in)", EnumReferences);
    behaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", ReleaseAllReferences);

    // A record already there is kept, so it is neither leaked nor replaced. The lookups come after
    // the registrations above, since the dictionary type must exist to be found.
    if (engine->GetUserData(kDictionaryTypesKey) == nullptr)
    {
        engine->SetUserData(new SDictionaryTypes{engine->GetTypeInfoByName("dictionary"),
                                                 engine->GetTypeInfoByDecl("array<string>"),
                                                 engine->GetTypeInfoByDecl("string")},
                            kDictionaryTypesKey);
        // The engine runs this callback when it is destroyed, which ties the record's life to the
        // engine's.
        engine->SetEngineUserDataCleanupCallback(ForgetDictionaryTypes, kDictionaryTypesKey);
    }
}

} // namespace Velto::AngelScriptEngine
