/*
 * Keeps string-keyed maps for scripts whose entries hold a number, a handle or an object, and
 * binds them to the engine as "dictionary" and "dictionaryValue". A write makes its copy in a new
 * value first, because copying an object may run script code, then swaps the copy into the entry
 * and releases the old content last. A dictionary charges its entries to one memory budget and
 * refuses changes while a native is walking it. Values removed or destroyed are reported to
 * CValueWatch, so that a native still working on one leaves it alone. Registration comes last in
 * the code and needs the string and array types registered before it.
 */
#include "scripting/containers/ScriptDictionary.h"

#include "scripting/containers/ScriptArray.h"
#include "scripting/budgets/ScriptMemory.h"
#include "scripting/budgets/ScriptNativeCalls.h"
#include "scripting/containers/ScriptRef.h"
#include "scripting/containers/ScriptString.h"
#include "scripting/containers/ScriptStringType.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named: the unity batch of this library holds other files' helpers of the same names.
namespace ScriptDictionaries
{

// What one entry costs beside its key's characters: the map's node, the value and the key's
// string object.
constexpr std::size_t kEntryBytes = 96;
constexpr const char* kNoSuchKey = "The dictionary has no such key";
constexpr const char* kValueFailed = "The value could not be copied";

// The same sum is used to charge and to give back, so it may depend on the key alone: a
// 4-character key costs 4 + 1 + 96 = 101 bytes whatever its value is.
std::size_t KeyCost(const std::string& key)
{
    return key.size() + 1 + kEntryBytes;
}

// The types the dictionary's natives look for, kept in the engine's user data.
constexpr asPWORD kTypesKey = 0x56744431;
struct STypes
{
    int valueTypeId = 0;
    asITypeInfo* keys = nullptr; // array<string>
};

// On an engine where nothing was registered this answers an empty record (id 0, null array type),
// so callers need no null check on the result itself but must expect those two values.
const STypes& Types(asIScriptEngine* engine)
{
    static const STypes none;
    const auto* types = static_cast<const STypes*>(engine->GetUserData(kTypesKey));
    return types != nullptr ? *types : none;
}

// Runs as the engine's cleanup callback for this key, which makes the engine's user data the owner
// of the record.
void ForgetTypes(asIScriptEngine* engine)
{
    delete static_cast<STypes*>(engine->GetUserData(kTypesKey));
}

// Clears the two handle bits of a type id, so that "Foo", "Foo@" and "const Foo@" compare equal
// when only the object type matters.
constexpr int kNumberMask = ~(asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST);

// A double as int64 without undefined behaviour: NaN is 0, beyond the range the nearest end.
asINT64 ToInt(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it
    // is sorted out first.
    if (std::isnan(value))
        return 0;
    // The literal is 2^63, one more than the largest int64. The comparison includes it because a
    // double cannot hold 2^63 - 1: the next lower double is 1024 less and converts exactly.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<asINT64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<asINT64>::min();
    return static_cast<asINT64>(value);
}

// Reads a primitive of the type as an integer or a floating-point number; false when it is none
// (an object, or void).
bool ReadNumber(asIScriptEngine* engine, const void* value, int typeId, asINT64& integer, double& real,
                bool& isReal)
{
    // One of the two outputs is written, the one isReal names; the other keeps what the caller put
    // there, which is why callers start both at zero.
    isReal = false;
    // The sample argument only gives the type to read. The bytes go through memcpy because a value
    // in a script's list or stack may be aligned to 4 bytes while its type wants 8.
    const auto read = [value](auto sample)
    {
        decltype(sample) v;
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    switch (typeId)
    {
    case asTYPEID_BOOL:
        integer = read(bool{}) ? 1 : 0;
        return true;
    case asTYPEID_INT8:
        integer = read(asINT8{});
        return true;
    case asTYPEID_INT16:
        integer = read(asINT16{});
        return true;
    case asTYPEID_INT32:
        integer = read(std::int32_t{});
        return true;
    case asTYPEID_INT64:
        integer = read(asINT64{});
        return true;
    case asTYPEID_UINT8:
        integer = read(asBYTE{});
        return true;
    case asTYPEID_UINT16:
        integer = read(asWORD{});
        return true;
    case asTYPEID_UINT32:
        integer = read(asDWORD{});
        return true;
    case asTYPEID_UINT64:
        // The bits are kept, so a value of 2^63 or more becomes negative here and is the same
        // number again when WriteNumber writes it back as a uint64.
        integer = static_cast<asINT64>(read(asQWORD{}));
        return true;
    case asTYPEID_FLOAT:
        real = read(float{});
        isReal = true;
        return true;
    case asTYPEID_DOUBLE:
        real = read(double{});
        isReal = true;
        return true;
    default:
        break;
    }
    // Void has the id 0 and failed lookups are negative; neither is a number. What is left with no
    // object bit is an enumeration, whose id the engine hands out at registration and which can't
    // be a case label.
    if (typeId <= 0 || (typeId & asTYPEID_MASK_OBJECT) != 0)
        return false;
    // An enumeration.
    const int size = engine->GetSizeOfPrimitiveType(typeId);
    // The size decides how many bytes are read: reading four from a one-byte enumeration would
    // take in its neighbours.
    if (size == 1)
        integer = read(asINT8{});
    else if (size == 2)
        integer = read(asINT16{});
    else if (size == 8)
        integer = read(asINT64{});
    else
        integer = read(std::int32_t{});
    return true;
}

// Writes a number as a primitive of the type; false when the type is no primitive.
bool WriteNumber(asIScriptEngine* engine, void* out, int typeId, asINT64 integer, double real, bool isReal)
{
    const auto write = [out](auto v) { std::memcpy(out, &v, sizeof v); };
    // A real goes to a small integer type by way of int64, since casting a double straight to a
    // type that cannot hold it is undefined. 1e10 written as an int32 becomes 10000000000 and then
    // its low 32 bits, 1410065408.
    const asINT64 whole = isReal ? ToInt(real) : integer;
    const double floating = isReal ? real : static_cast<double>(integer);
    switch (typeId)
    {
    case asTYPEID_BOOL:
        // A real is tested itself and not its whole part, so 0.5 is true although it would convert
        // to 0.
        write(isReal ? real != 0.0 : integer != 0);
        return true;
    case asTYPEID_INT8:
    case asTYPEID_UINT8:
        // Signed and unsigned types share a case because the low bits are the same for both: 300
        // is stored as 44, and -1 as 255, which an int8 reads as -1 again.
        write(static_cast<asBYTE>(whole));
        return true;
    case asTYPEID_INT16:
    case asTYPEID_UINT16:
        write(static_cast<asWORD>(whole));
        return true;
    case asTYPEID_INT32:
    case asTYPEID_UINT32:
        write(static_cast<asDWORD>(whole));
        return true;
    case asTYPEID_INT64:
    case asTYPEID_UINT64:
        write(whole);
        return true;
    case asTYPEID_FLOAT:
        write(static_cast<float>(floating));
        return true;
    case asTYPEID_DOUBLE:
        write(floating);
        return true;
    default:
        break;
    }
    if (typeId <= 0 || (typeId & asTYPEID_MASK_OBJECT) != 0)
        return false;
    // An enumeration is written with the same widths ReadNumber reads, so one that went into a
    // dictionary comes out unchanged.
    const int size = engine->GetSizeOfPrimitiveType(typeId);
    if (size == 1)
        write(static_cast<asBYTE>(whole));
    else if (size == 2)
        write(static_cast<asWORD>(whole));
    else if (size == 8)
        write(whole);
    else
        write(static_cast<asDWORD>(whole));
    return true;
}

} // namespace ScriptDictionaries

using namespace ScriptDictionaries;

// ---------------------------------------------------------------------------------------------
// dictionaryValue

// One value: a number (int64 for integers and enumerations, a bool, or a double), a handle (one
// reference) or an object of its own. Only bytes and an int: AngelScript keeps value types on its
// stack 4-byte aligned.
class CScriptDictionaryValue
{
public:
    // The bytes are zeroed so that an empty value never shows an old pointer. Type id 0 with zero
    // bytes is the empty state, the one Free also returns to.
    CScriptDictionaryValue() { std::memset(m_bits, 0, sizeof m_bits); }

    int GetTypeId() const { return m_typeId; }
    bool HoldsObject() const { return (m_typeId & asTYPEID_MASK_OBJECT) != 0; }
    // The pointer is copied out of the bytes because they may not be aligned for one. Null means a
    // number, an empty value or a stored null handle; HoldsObject tells the last from the others.
    void* GetObject() const
    {
        void* object = nullptr;
        if (HoldsObject())
            std::memcpy(&object, m_bits, sizeof object);
        return object;
    }

    // Makes this a copy of the value at `value` (copying an object, referencing a handle's). False,
    // with the script's exception set and this unchanged, when the copy could not be made.
    bool Set(asIScriptEngine* engine, const void* value, int typeId);
    void SetInteger(asINT64 value)
    {
        m_typeId = asTYPEID_INT64;
        std::memcpy(m_bits, &value, sizeof value);
    }
    void SetReal(double value)
    {
        m_typeId = asTYPEID_DOUBLE;
        std::memcpy(m_bits, &value, sizeof value);
    }
    // Copies the value out as the type asks; false when it cannot be had as that type.
    bool Get(asIScriptEngine* engine, void* out, int typeId) const;
    bool ReadNumber(asINT64& integer, double& real, bool& isReal) const;

    // Trades content and ownership without touching a reference count, so no script code can run
    // here. This is what lets a new value be put in place first and the old one be released after.
    void Swap(CScriptDictionaryValue& other)
    {
        std::swap(m_typeId, other.m_typeId);
        unsigned char bits[sizeof m_bits];
        std::memcpy(bits, m_bits, sizeof bits);
        std::memcpy(m_bits, other.m_bits, sizeof bits);
        std::memcpy(other.m_bits, bits, sizeof bits);
    }
    // Empties the value; what it held is released later (ReleaseLater).
    void Free(asIScriptEngine* engine);
    void EnumReferences(asIScriptEngine* engine) const;

private:
    // Holds an int64, a double or a pointer, told apart by m_typeId alone. There is no destructor
    // that releases: whoever drops a value that may hold an object has to call Free first, or its
    // reference is lost.
    unsigned char m_bits[8];
    int m_typeId = 0;
};
static_assert(alignof(CScriptDictionaryValue) <= 4, "kept 4-byte aligned by AngelScript");

// Writes over what the value holds without releasing it, so it is meant for an empty value:
// Replace, Store and Assign each fill a new one and swap it in.
bool CScriptDictionaryValue::Set(asIScriptEngine* engine, const void* value, int typeId)
{
    // The second test matters on an engine without the registration, where valueTypeId is 0: a
    // null, whose type id is also 0, would be read as a dictionaryValue.
    if (typeId == Types(engine).valueTypeId && typeId != 0)
    {
        // A dictionaryValue is taken for what it holds.
        const auto* other = static_cast<const CScriptDictionaryValue*>(value);
        if (other == this)
            return true;
        void* object = other->GetObject();
        // For an object the parameter is the object's own address and for a handle the address of
        // the handle, so the two are passed on differently. Going through Set again makes a copy
        // or takes a reference instead of sharing the pointer.
        if (other->HoldsObject() && (other->m_typeId & asTYPEID_OBJHANDLE) == 0)
            return Set(engine, object, other->m_typeId);
        if (other->HoldsObject())
            return Set(engine, &object, other->m_typeId);
        // A number or an empty value owns nothing, so its bytes can be copied as they are.
        m_typeId = other->m_typeId;
        std::memcpy(m_bits, other->m_bits, sizeof m_bits);
        return true;
    }
    void* refObject = nullptr;
    asITypeInfo* refType = nullptr;
    if (ReadScriptRef(engine, value, typeId, refObject, refType))
    {
        // A ref is taken for the handle it holds.
        if (refObject == nullptr)
        {
            // A null ref leaves an empty value, not a typed null handle. Reading it back as a
            // handle therefore gives null with false, where a stored null handle gives null with
            // true.
            Free(engine);
            return true;
        }
        // The handle bit is added so that the call takes the handle branch below and shares the
        // object instead of copying it.
        return Set(engine, &refObject, refType->GetTypeId() | asTYPEID_OBJHANDLE);
    }
    if ((typeId & asTYPEID_MASK_OBJECT) != 0)
    {
        asITypeInfo* type = engine->GetTypeInfoById(typeId);
        void* object = nullptr;
        if ((typeId & asTYPEID_OBJHANDLE) != 0)
        {
            std::memcpy(&object, value, sizeof object);
            // The value's own reference, given up in Free. A null handle is stored too, with its
            // type id, and takes none.
            if (object != nullptr)
                engine->AddRefScriptObject(object, type);
        }
        else
        {
            if (value == nullptr)
                return false;
            object = engine->CreateScriptObjectCopy(const_cast<void*>(value), type);
            // The engine may hand back an object although its copy code raised an exception. Such
            // a half-copied object is released and not stored, and this value stays as it was.
            if (object != nullptr && ScriptFailed())
            {
                // Made, but its copy failed: the script that asked has the exception.
                ReleaseLater(engine, object, type);
                return false;
            }
            if (object == nullptr)
            {
                SetScriptError(kValueFailed);
                return false;
            }
            ChargeNativeWork(kObjectWork);
        }
        // Written only after the copy or the reference has succeeded, which is what keeps the
        // value unchanged on the failures above.
        m_typeId = typeId;
        std::memcpy(m_bits, &object, sizeof object);
        return true;
    }
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    // The namespace is spelled out because the member function ReadNumber hides the free one
    // inside the class.
    if (typeId == asTYPEID_VOID ||
        !ScriptDictionaries::ReadNumber(engine, value, typeId, integer, real, isReal))
    {
        // Null: an empty value.
        m_typeId = 0;
        std::memset(m_bits, 0, sizeof m_bits);
        return true;
    }
    if (isReal)
        SetReal(real);
    else if (typeId == asTYPEID_BOOL)
    {
        m_typeId = asTYPEID_BOOL;
        // Stored as a full int64 of 0 or 1, since the member ReadNumber reads eight bytes back for
        // a bool just as for an integer.
        std::memcpy(m_bits, &integer, sizeof integer);
    }
    else
        SetInteger(integer);
    return true;
}

// Set narrows numbers to three stored types (int64, double and bool), so no other id needs a case
// here. An empty value or one with an object answers false and leaves both numbers untouched.
bool CScriptDictionaryValue::ReadNumber(asINT64& integer, double& real, bool& isReal) const
{
    isReal = m_typeId == asTYPEID_DOUBLE;
    if (isReal)
        std::memcpy(&real, m_bits, sizeof real);
    else if (m_typeId == asTYPEID_INT64 || m_typeId == asTYPEID_BOOL)
        std::memcpy(&integer, m_bits, sizeof integer);
    else
        return false;
    return true;
}

// Three ways out, chosen by the type asked for: a handle is cast, an object is assigned into the
// caller's, and a number is converted. An integer 3 can be had as a float 3.0, but no object can
// be had as a number or the other way round.
bool CScriptDictionaryValue::Get(asIScriptEngine* engine, void* out, int typeId) const
{
    if (out == nullptr)
        return false;
    if ((typeId & asTYPEID_OBJHANDLE) != 0)
    {
        void* none = nullptr;
        // The handle is set to null before anything can fail, so the script finds null and not
        // stale bytes when the answer is false.
        std::memcpy(out, &none, sizeof none);
        void* object = GetObject();
        if (!HoldsObject())
            return false;
        asITypeInfo* stored = engine->GetTypeInfoById(m_typeId);
        if (object == nullptr)
            return true;
        // A value type's object belongs to this value alone and has no reference count, so no
        // handle may point to it.
        if ((m_typeId & asTYPEID_OBJHANDLE) == 0 && (stored->GetFlags() & asOBJ_VALUE) != 0)
            return false;
        // Held by a reference while a cast may run script code.
        engine->AddRefScriptObject(object, stored);
        void* cast = nullptr;
        engine->RefCastObject(object, stored, engine->GetTypeInfoById(typeId), &cast);
        // When the types are unrelated the cast stays null, so the script's handle is null and the
        // answer false.
        std::memcpy(out, &cast, sizeof cast);
        ReleaseLater(engine, object, stored);
        return cast != nullptr;
    }
    if ((typeId & asTYPEID_MASK_OBJECT) != 0)
    {
        void* object = GetObject();
        // The types must be the same apart from the handle bits: a stored "Foo@" can be read into
        // a Foo, but a different class is refused, even a related one. A number or a null handle
        // has no object and fails here too.
        if (object == nullptr || (m_typeId & kNumberMask) != (typeId & kNumberMask))
            return false;
        asITypeInfo* type = engine->GetTypeInfoById(typeId);
        // The source stays alive while the destination's opAssign (script code) runs, whatever it
        // does to this value: a reference to a reference type's object, a copy of a value type's.
        void* source = object;
        if ((type->GetFlags() & asOBJ_VALUE) != 0)
        {
            // The copy belongs to this call and is handed to ReleaseLater below, on success and
            // failure alike, as is the reference taken in the other branch.
            source = engine->CreateScriptObjectCopy(object, type);
            if (source == nullptr)
                return false;
        }
        else
        {
            engine->AddRefScriptObject(object, type);
        }
        const bool assigned = engine->AssignScriptObject(out, source, type) >= 0;
        ReleaseLater(engine, source, type);
        return assigned;
    }
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    return ReadNumber(integer, real, isReal) && WriteNumber(engine, out, typeId, integer, real, isReal);
}

// The pointer and its type are noted and the value emptied before the release is asked for, so
// code that looks at the value afterwards finds it empty and a second Free does nothing.
void CScriptDictionaryValue::Free(asIScriptEngine* engine)
{
    void* object = GetObject();
    const int typeId = m_typeId;
    m_typeId = 0;
    std::memset(m_bits, 0, sizeof m_bits);
    if (object != nullptr)
        ReleaseLater(engine, object, engine->GetTypeInfoById(typeId));
}

void CScriptDictionaryValue::EnumReferences(asIScriptEngine* engine) const
{
    void* object = GetObject();
    if (object == nullptr)
        return;
    asITypeInfo* type = engine->GetTypeInfoById(m_typeId);
    // A value type's object is not known to the collector by itself, so the references inside it
    // are reported in its place. A handle or a reference type's object is reported directly.
    if ((m_typeId & asTYPEID_OBJHANDLE) == 0 && type != nullptr && (type->GetFlags() & asOBJ_VALUE) != 0)
        engine->ForwardGCEnumReferences(object, type);
    else
        engine->GCEnumCallback(object);
}

namespace ScriptDictionaries
{

// The script behaviours and methods of dictionaryValue. A value is the script's own (a variable,
// a member, an array's element) or a dictionary's entry; either may be destroyed by script code
// that one of its natives runs, which then leaves it alone.

void ValueConstruct(CScriptDictionaryValue* self)
{
    new (self) CScriptDictionaryValue();
}

// The watch is told before anything is freed, so a native that is still replacing this value, as
// in Replace, knows not to touch it again.
void ValueDestruct(asIScriptGeneric* generic)
{
    auto* self = static_cast<CScriptDictionaryValue*>(generic->GetObject());
    CValueWatch::NoteDestroyed(self);
    {
        const CReleaseScope releases;
        self->Free(generic->GetEngine());
    }
    self->~CScriptDictionaryValue();
}

// Replaces the value by a copy of `value`: the copy is made first (script code, for an object),
// the old value released after.
void Replace(asIScriptEngine* engine, CScriptDictionaryValue* self, const void* value, int typeId)
{
    // Declared first so that it ends last, after the new value is in place and the watch is gone.
    const CReleaseScope releases;
    CScriptDictionaryValue made;
    {
        // Example: in d["a"] = x, copying x may run script code that deletes "a" from d. Delete
        // reports the entry to the watches, and the swap into the freed entry is skipped.
        const CValueWatch watch(self);
        CNativeNesting nesting;
        if (!nesting.Enter() || !made.Set(engine, value, typeId))
            return;
        if (watch.IsDestroyed())
        {
            // The copy has no owner now and no destructor would release it.
            made.Free(engine);
            return;
        }
    }
    // After the swap made holds the old content, so code run by its release already sees the new
    // value.
    self->Swap(made);
    made.Free(engine);
}

// The engine comes from the running script's context, as the native gets no engine argument;
// without a context the assignment does nothing.
CScriptDictionaryValue& ValueAssignAny(void* value, int typeId, CScriptDictionaryValue* self)
{
    if (asIScriptContext* context = asGetActiveContext())
        Replace(context->GetEngine(), self, value, typeId);
    return *self;
}

CScriptDictionaryValue& ValueAssignValue(const CScriptDictionaryValue& other, CScriptDictionaryValue* self)
{
    // The type id of dictionaryValue is passed on so that Set unwraps the other value and stores
    // what it holds, never a value within a value.
    if (asIScriptContext* context = asGetActiveContext(); context != nullptr && &other != self)
        Replace(context->GetEngine(), self, &other, Types(context->GetEngine()).valueTypeId);
    return *self;
}

CScriptDictionaryValue& ValueAssignDouble(double value, CScriptDictionaryValue* self)
{
    if (asIScriptContext* context = asGetActiveContext())
        Replace(context->GetEngine(), self, &value, asTYPEID_DOUBLE);
    return *self;
}

CScriptDictionaryValue& ValueAssignInt(asINT64 value, CScriptDictionaryValue* self)
{
    if (asIScriptContext* context = asGetActiveContext())
        Replace(context->GetEngine(), self, &value, asTYPEID_INT64);
    return *self;
}

// Serves both opCast and opConv. The answer of Get is not passed on: a script sees a failed cast
// to a handle as null.
void ValueCast(void* out, int typeId, CScriptDictionaryValue* self)
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr)
        return;
    const CReleaseScope releases;
    CNativeNesting nesting;
    if (nesting.Enter())
        self->Get(context->GetEngine(), out, typeId);
}

// A real is cut towards zero and held within the int64 range, so 2.9 gives 2 and 1e30 the largest
// int64. An empty value or an object gives 0, which a script cannot tell from a stored 0.
asINT64 ValueToInt(CScriptDictionaryValue* self)
{
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    if (!self->ReadNumber(integer, real, isReal))
        return 0;
    return isReal ? ToInt(real) : integer;
}

double ValueToDouble(CScriptDictionaryValue* self)
{
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    if (!self->ReadNumber(integer, real, isReal))
        return 0;
    return isReal ? real : static_cast<double>(integer);
}

void ValueEnumReferences(asIScriptEngine* engine, CScriptDictionaryValue* self)
{
    self->EnumReferences(engine);
}

// Called by the collector to break a cycle, for example a script object whose dictionaryValue
// member holds a handle to that same object. The value stays usable and is empty afterwards.
void ValueReleaseReferences(asIScriptEngine* engine, CScriptDictionaryValue* self)
{
    const CReleaseScope releases;
    self->Free(engine);
}

} // namespace ScriptDictionaries

// ---------------------------------------------------------------------------------------------
// dictionary

class CScriptDictionaryObject
{
public:
    // The memory comes from AngelScript's allocator, so Release has to run the destructor by hand
    // and return it with asFreeMem; a plain delete would not match. The new object starts with one
    // reference, the caller's.
    static CScriptDictionaryObject* Create(asIScriptEngine* engine)
    {
        void* memory = asAllocMem(sizeof(CScriptDictionaryObject));
        if (memory == nullptr)
        {
            SetScriptError(kMemoryBudgetException);
            return nullptr;
        }
        return new (memory) CScriptDictionaryObject(engine);
    }

    void AddRef() const
    {
        // A change of the count shows the collector that the object was touched since it set the
        // flag, so the object is not taken for garbage in that round. Release clears it for the
        // same reason.
        m_gcFlag = false;
        ++m_refs;
    }
    void Release() const
    {
        m_gcFlag = false;
        if (--m_refs > 0)
            return;
        auto* self = const_cast<CScriptDictionaryObject*>(this);
        self->~CScriptDictionaryObject();
        asFreeMem(self);
    }

    // Fills a new dictionary from a list {repeat {string, ?}}; false with the exception set.
    bool Fill(unsigned char* list);

    CScriptDictionaryObject& Assign(const CScriptDictionaryObject& other);
    void Set(const std::string& key, void* value, int typeId);
    bool Get(const std::string& key, void* value, int typeId) const;
    void SetInt(const std::string& key, const void* value);
    bool GetInt(const std::string& key, void* value) const;
    void SetDouble(const std::string& key, const void* value);
    bool GetDouble(const std::string& key, void* value) const;
    bool Exists(const std::string& key) const { return m_map.count(ScriptText(key)) != 0; }
    bool IsEmpty() const { return m_map.empty(); }
    asUINT GetSize() const { return static_cast<asUINT>(m_map.size()); }
    bool Delete(const std::string& key);
    void DeleteAll();
    CScriptArrayObject* GetKeys() const;
    CScriptDictionaryValue* Index(const std::string& key);
    const CScriptDictionaryValue* IndexConst(const std::string& key) const;

    int GetRefCount() const { return m_refs; }
    void SetGCFlag() { m_gcFlag = true; }
    bool GetGCFlag() const { return m_gcFlag; }
    void EnumReferences(asIScriptEngine* engine);
    void ReleaseAllReferences(asIScriptEngine* engine);

private:
    using Map = std::unordered_map<std::string, CScriptDictionaryValue>;

    // A native copying the dictionary: in use (changes refused), held by a reference.
    class CUse
    {
    public:
        // The counters are mutable, so a const dictionary, such as the source of an assignment,
        // can be held as well.
        explicit CUse(const CScriptDictionaryObject& dictionary) : m_dictionary(dictionary)
        {
            m_dictionary.AddRef();
            ++m_dictionary.m_uses;
        }
        ~CUse()
        {
            // The count goes down first, because Release may destroy the dictionary and m_uses
            // with it.
            --m_dictionary.m_uses;
            m_dictionary.Release();
        }
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;

    private:
        const CScriptDictionaryObject& m_dictionary;
    };

    // Brings the units the dictionary counts to its entries as a change leaves them: each entry may
    // hold a reference the script library counts (ScriptMemory.h).
    class CCountEntries
    {
    public:
        // Does its work in the destructor, so the early returns of a function are covered as well
        // as its normal end.
        explicit CCountEntries(CScriptDictionaryObject& dictionary) : m_dictionary(dictionary) {}
        ~CCountEntries() { m_dictionary.CountEntries(); }
        CCountEntries(const CCountEntries&) = delete;
        CCountEntries& operator=(const CCountEntries&) = delete;

    private:
        CScriptDictionaryObject& m_dictionary;
    };

    void CountEntries()
    {
        if (m_budget == nullptr)
            return;
        // Only the difference is reported: with 3 units counted and 5 entries now, 2 are added;
        // with 1 entry left, 2 are taken back. m_units must match what the budget was told, or the
        // units would drift apart from the entries.
        const std::size_t entries = m_map.size();
        if (entries > m_units)
            m_budget->CountUnits(entries - m_units);
        else
            m_budget->UncountUnits(m_units - entries);
        m_units = entries;
    }

    explicit CScriptDictionaryObject(asIScriptEngine* engine) : m_engine(engine)
    {
        // Called in the body, when the members are set, because the collector takes a reference of
        // its own through AddRef.
        engine->NotifyGarbageCollectorOfNewObject(this, engine->GetTypeInfoByName("dictionary"));
    }
    ~CScriptDictionaryObject()
    {
        {
            const CReleaseScope releases;
            // Clear gives back the charges and units through m_budget, so the budget's reference
            // can only be dropped after it.
            Clear();
        }
        if (m_budget != nullptr)
        {
            m_budget->Give(m_charged);
            m_budget->Release();
        }
    }
    CScriptDictionaryObject(const CScriptDictionaryObject&) = delete;
    CScriptDictionaryObject& operator=(const CScriptDictionaryObject&) = delete;

    bool MayChange() const
    {
        if (m_uses == 0)
            return true;
        SetScriptError(kDictionaryInUse);
        return false;
    }
    // Charges the budget of the engine at work (the first charge names it); false, with the
    // script's exception set, when a running script's budget cannot take it.
    bool Charge(std::size_t bytes);
    void Uncharge(std::size_t bytes);
    // Sets the key's value to a copy of `value`, charging a new key.
    void Store(const std::string& key, const void* value, int typeId);
    // Empties the map, releasing its values after.
    void Clear();

    asIScriptEngine* m_engine;
    mutable int m_refs = 1;
    mutable int m_uses = 0;
    mutable bool m_gcFlag = false;
    Map m_map;
    CScriptMemoryBudget* m_budget = nullptr; // one reference once charged
    std::size_t m_charged = 0;
    std::size_t m_units = 0; // counted in m_budget
};

// The budget found at the first charge is kept for the dictionary's life, so what is given back
// goes to the budget that was charged. With no current budget the charge passes unrecorded and the
// next call looks again.
bool CScriptDictionaryObject::Charge(std::size_t bytes)
{
    if (m_budget == nullptr)
    {
        m_budget = CScriptMemoryScope::Current();
        if (m_budget == nullptr)
            return true;
        m_budget->AddRef();
    }
    if (!IsScriptRunning())
    {
        // Without a running script there is nobody to raise an exception in, so the host's own
        // charge is taken without a test.
        m_budget->Charge(bytes);
    }
    else if (!m_budget->TryCharge(bytes))
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException(kMemoryBudgetException);
        return false;
    }
    m_charged += bytes;
    return true;
}

void CScriptDictionaryObject::Uncharge(std::size_t bytes)
{
    if (m_budget == nullptr)
        return;
    // Entries made before a budget was known were never added to m_charged, yet their cost is
    // given back like the others'. With 100 bytes charged and 101 to give, 100 are given, and the
    // unsigned total cannot wrap below zero.
    const std::size_t given = bytes < m_charged ? bytes : m_charged;
    m_budget->Give(given);
    m_charged -= given;
}

void CScriptDictionaryObject::Clear()
{
    const CCountEntries counting(*this);
    Map taken;
    // The map is emptied before any value is freed, so code run by the releases finds an empty
    // dictionary. Swapping moves the nodes without changing their addresses, so the ones reported
    // below are those a watch was given.
    taken.swap(m_map);
    Uncharge(m_charged);
    for (auto& [key, value] : taken)
    {
        CValueWatch::NoteDestroyed(&value);
        value.Free(m_engine);
    }
    ChargeNativeWork(taken.size() * kObjectWork);
}

// Charges a new key, copies the value, then looks the key up again, since the copy's script code
// may have added, removed or replaced it. Nothing found in the map before the copy is used after
// it.
void CScriptDictionaryObject::Store(const std::string& key, const void* value, int typeId)
{
    if (!MayChange())
        return;
    const CReleaseScope releases;
    const CUse keep(*this);
    // Declared after keep so that it ends before it: the entries are counted while the dictionary
    // still has a sure reference.
    const CCountEntries counting(*this);
    // The paths below raise m_uses again before they leave, because the destructor of keep lowers
    // it once more.
    --m_uses; // kept alive, not in use: the copy's script code may change the dictionary
    const bool isNew = m_map.count(key) == 0;
    const std::size_t cost = KeyCost(key);
    if (isNew && !Charge(cost))
    {
        ++m_uses;
        return;
    }
    CScriptDictionaryValue made;
    bool ok = false;
    {
        CNativeNesting nesting;
        ok = nesting.Enter() && made.Set(m_engine, value, typeId);
    }
    ++m_uses;
    if (!ok)
    {
        // A failed copy leaves made empty, so only the charge has to be undone, and an existing
        // entry keeps its old value.
        if (isNew)
            Uncharge(cost);
        return;
    }
    // Adds the key or finds the one there. Example with the new key "ab", which costs 99: if the
    // copy's script code stored "ab" itself, that inner call charged 99 as well, so the outer 99
    // is given back and one entry is paid for once.
    auto [entry, added] = m_map.try_emplace(key);
    if (!added && isNew)
        Uncharge(cost); // the copy's script code put the key in meanwhile
    else if (added && !isNew)
    {
        // ... or took it out: the key is new again.
        if (!Charge(cost))
        {
            // The entry just added is still empty, so it can be erased without a release; the
            // finished copy has to be freed.
            m_map.erase(entry);
            made.Free(m_engine);
            return;
        }
    }
    // The entry holds the new value before the old one, now in made, is handed over for release.
    entry->second.Swap(made);
    made.Free(m_engine);
}

void CScriptDictionaryObject::Set(const std::string& key, void* value, int typeId)
{
    Store(ScriptText(key), value, typeId);
}

// The script passes the int64 by reference, so the value is its address, and the type id given
// here tells Set how to read it.
void CScriptDictionaryObject::SetInt(const std::string& key, const void* value)
{
    Store(ScriptText(key), value, asTYPEID_INT64);
}

void CScriptDictionaryObject::SetDouble(const std::string& key, const void* value)
{
    Store(ScriptText(key), value, asTYPEID_DOUBLE);
}

bool CScriptDictionaryObject::Get(const std::string& key, void* value, int typeId) const
{
    const auto found = m_map.find(ScriptText(key));
    if (found == m_map.end())
        return false;
    // The entry is read before any script code runs; what it holds is kept alive by Get.
    const CReleaseScope releases;
    CNativeNesting nesting;
    return nesting.Enter() && found->second.Get(m_engine, value, typeId);
}

// Any stored number will do, converted when needed: a stored 2.9 is read as 2. On a missing key or
// a value that is no number the script's variable is not written.
bool CScriptDictionaryObject::GetInt(const std::string& key, void* value) const
{
    const auto found = m_map.find(ScriptText(key));
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    if (found == m_map.end() || !found->second.ReadNumber(integer, real, isReal))
        return false;
    const asINT64 result = isReal ? ToInt(real) : integer;
    std::memcpy(value, &result, sizeof result);
    return true;
}

bool CScriptDictionaryObject::GetDouble(const std::string& key, void* value) const
{
    const auto found = m_map.find(ScriptText(key));
    asINT64 integer = 0;
    double real = 0;
    bool isReal = false;
    if (found == m_map.end() || !found->second.ReadNumber(integer, real, isReal))
        return false;
    const double result = isReal ? real : static_cast<double>(integer);
    std::memcpy(value, &result, sizeof result);
    return true;
}

bool CScriptDictionaryObject::Delete(const std::string& keyText)
{
    if (!MayChange())
        return false;
    // A copy of its own, so that the key is still there for KeyCost after the entry is erased.
    const std::string key = ScriptText(keyText);
    const auto found = m_map.find(key);
    if (found == m_map.end())
        return false;
    const CReleaseScope releases;
    const CCountEntries counting(*this);
    CValueWatch::NoteDestroyed(&found->second);
    CScriptDictionaryValue taken;
    // The content is moved out and the entry erased before the release, so script code run by it
    // finds the key already gone.
    taken.Swap(found->second);
    m_map.erase(found);
    Uncharge(KeyCost(key));
    taken.Free(m_engine);
    return true;
}

void CScriptDictionaryObject::DeleteAll()
{
    if (!MayChange())
        return;
    const CReleaseScope releases;
    Clear();
}

// The keys come in the map's own order, which is unspecified and may change when entries are
// added.
CScriptArrayObject* CScriptDictionaryObject::GetKeys() const
{
    CScriptArrayObject* keys = CScriptArrayObject::Create(Types(m_engine).keys);
    if (keys == nullptr || !keys->Resize(static_cast<asUINT>(m_map.size())))
    {
        if (keys != nullptr)
            keys->Release();
        return nullptr;
    }
    // Assigning the keys' texts runs no script code: the map cannot change meanwhile.
    asUINT i = 0;
    for (const auto& entry : m_map)
    {
        // The work grows with the text: a 40-character key counts 40 / 8 + 8 = 13. A refused
        // charge ends the loop early.
        if (!SetScriptStringText(keys->At(i++), entry.first) ||
            !ChargeNativeWork(entry.first.size() / 8 + 8))
            break;
    }
    return keys;
}

// Looking up an unknown key adds it with an empty value, so a mere read through a non-const
// dictionary can grow it. The returned pointer survives later insertions, since the map's nodes do
// not move, and lasts until the entry is removed.
CScriptDictionaryValue* CScriptDictionaryObject::Index(const std::string& keyText)
{
    const std::string key = ScriptText(keyText);
    auto found = m_map.find(key);
    if (found != m_map.end())
        return &found->second;
    // An existing entry is handed out even while the dictionary is in use; only adding one would
    // disturb a native walking the map. Null is returned with the script's exception set.
    if (!MayChange() || !Charge(KeyCost(key)))
        return nullptr;
    CScriptDictionaryValue* added = &m_map.try_emplace(key).first->second;
    CountEntries();
    return added;
}

const CScriptDictionaryValue* CScriptDictionaryObject::IndexConst(const std::string& key) const
{
    const auto found = m_map.find(ScriptText(key));
    if (found == m_map.end())
    {
        SetScriptError(kNoSuchKey);
        return nullptr;
    }
    return &found->second;
}

// Builds a complete second map and swaps it in only when the copies and the charge have succeeded,
// so a failure leaves the dictionary as it was.
CScriptDictionaryObject& CScriptDictionaryObject::Assign(const CScriptDictionaryObject& other)
{
    if (&other == this || !MayChange())
        return *this;
    const CReleaseScope releases;
    const CCountEntries counting(*this);
    std::size_t cost = 0;
    for (const auto& [key, value] : other.m_map)
        cost += KeyCost(key);
    Map copy;
    {
        // Both are in use while the copies are made: the values' copies are script code.
        const CUse use(*this);
        const CUse otherUse(other);
        CNativeNesting nesting;
        if (!nesting.Enter())
            return *this;
        try
        {
            copy.reserve(other.m_map.size());
        }
        catch (const std::bad_alloc&)
        {
            SetScriptError(kMemoryBudgetException);
            return *this;
        }
        for (const auto& [key, value] : other.m_map)
        {
            CScriptDictionaryValue made;
            const int valueTypeId = Types(m_engine).valueTypeId;
            if (IsOverMemory() || !ChargeNativeWork(kObjectWork) ||
                !made.Set(m_engine, &value, valueTypeId))
            {
                SetScriptError(kMemoryBudgetException);
                // The copies made so far are freed by hand, because destroying the map would not
                // release what they hold.
                for (auto& [madeKey, madeValue] : copy)
                    madeValue.Free(m_engine);
                return *this;
            }
            copy.try_emplace(key).first->second.Swap(made);
        }
    }
    // The new entries are charged before the old ones are given back, as both maps exist for that
    // moment. With 300 bytes held and 500 needed the total is 800 for a while and then 500; if
    // that is refused, the old content stays.
    const std::size_t held = m_charged;
    if (!Charge(cost))
    {
        for (auto& [key, value] : copy)
            value.Free(m_engine);
        return *this;
    }
    Uncharge(held);
    m_map.swap(copy);
    // After the swap copy holds the old entries in their old nodes, so watches on them are found
    // by address.
    for (auto& [key, value] : copy)
    {
        CValueWatch::NoteDestroyed(&value);
        value.Free(m_engine);
    }
    return *this;
}

// Reads the whole list before storing anything. The type ids rewritten below are then all in place
// before a Store can fail and end the work early.
bool CScriptDictionaryObject::Fill(unsigned char* list)
{
    // The list: its length, then per entry the key (a string in place), the value's type id and
    // the value: a primitive in 4-byte units, a handle, a reference type's object or null by
    // pointer, a value type's object in place.
    asUINT count = 0;
    std::memcpy(&count, list, sizeof count);
    const int stringTypeId = m_engine->GetStringFactoryReturnTypeId();
    const std::size_t stringSize = m_engine->GetTypeInfoById(stringTypeId)->GetSize();
    struct SEntry
    {
        std::string key;
        const void* value;
        int typeId;
    };
    std::vector<SEntry> entries;
    try
    {
        entries.reserve(count);
    }
    catch (const std::bad_alloc&)
    {
        SetScriptError(kMemoryBudgetException);
        return false;
    }
    unsigned char* at = list + sizeof count;
    for (asUINT i = 0; i < count; ++i)
    {
        // The key lies 4-byte aligned in the list: its string object is read from an aligned copy.
        alignas(std::string) unsigned char raw[sizeof(std::string)];
        std::memcpy(raw, at, sizeof raw);
        // Only read and never destroyed: the list still owns the string, and the entry takes its
        // own copy of the characters.
        const auto* keyObject = reinterpret_cast<const std::string*>(raw);
        SEntry entry{std::string(keyObject->data(), keyObject->size()), nullptr, 0};
        // Each part of the list is rounded up to 4 bytes: a size of 30 moves on by 32, one of 32
        // by 32.
        at += (stringSize + 3) / 4 * 4;
        std::memcpy(&entry.typeId, at, sizeof entry.typeId);
        if (entry.typeId == asTYPEID_VOID)
        {
            // After the factory the engine frees what the list holds, walking it by the type ids: it
            // takes a null for fewer bytes than it gave it, and would free the entries after it at the
            // wrong places. The null's place (zeros, as wide as an int64) is named an int64 for that walk.
            const int asInteger = asTYPEID_INT64;
            // Only the list is changed. The entry keeps the void id it was read with, so Set still
            // makes an empty value of it.
            std::memcpy(at, &asInteger, sizeof asInteger);
        }
        at += sizeof entry.typeId;
        // The width of a handle, of a pointer to a reference type's object and of a null;
        // primitives and value types replace it below.
        std::size_t size = sizeof(void*);
        entry.value = at;
        if (entry.typeId != 0 && (entry.typeId & asTYPEID_MASK_OBJECT) == 0)
        {
            size = static_cast<std::size_t>(m_engine->GetSizeOfPrimitiveType(entry.typeId));
        }
        else if ((entry.typeId & asTYPEID_MASK_OBJECT) != 0 && (entry.typeId & asTYPEID_OBJHANDLE) == 0)
        {
            asITypeInfo* type = m_engine->GetTypeInfoById(entry.typeId);
            if ((type->GetFlags() & asOBJ_VALUE) != 0)
            {
                size = type->GetSize();
            }
            else
            {
                void* object = nullptr;
                std::memcpy(&object, at, sizeof object);
                // Set expects the object's address for an object and the handle's address for a
                // handle, so the pointer is followed here, while a handle's entry keeps pointing
                // into the list.
                entry.value = object;
            }
        }
        at += (size + 3) / 4 * 4;
        entries.push_back(std::move(entry));
    }
    for (const SEntry& entry : entries)
    {
        // A key given twice keeps its last value: {{"a", 1}, {"a", 2}} leaves one entry with 2,
        // charged once. Store returns nothing, so a failure is recognised by the context's state.
        Store(entry.key, entry.value, entry.typeId);
        if (asIScriptContext* context = asGetActiveContext();
            context != nullptr && context->GetState() == asEXECUTION_EXCEPTION)
            return false;
    }
    return true;
}

void CScriptDictionaryObject::EnumReferences(asIScriptEngine* engine)
{
    for (const auto& [key, value] : m_map)
        value.EnumReferences(engine);
}

void CScriptDictionaryObject::ReleaseAllReferences(asIScriptEngine* /*engine*/)
{
    // A native may be walking the map while its script code sets off a collection; clearing it
    // then would take the entries from under that native.
    if (m_uses > 0)
        return;
    const CReleaseScope releases;
    Clear();
}

namespace ScriptDictionaries
{

void Factory(asIScriptGeneric* generic)
{
    *static_cast<CScriptDictionaryObject**>(generic->GetAddressOfReturnLocation()) =
        CScriptDictionaryObject::Create(generic->GetEngine());
}

void ListFactory(asIScriptGeneric* generic)
{
    CScriptDictionaryObject* made = CScriptDictionaryObject::Create(generic->GetEngine());
    auto* list = static_cast<unsigned char*>(generic->GetArgAddress(0));
    // On failure the factory's reference is given up, which also lets go of the entries stored so
    // far, and the script gets null with its exception.
    if (made != nullptr && !made->Fill(list))
    {
        made->Release();
        made = nullptr;
    }
    *static_cast<CScriptDictionaryObject**>(generic->GetAddressOfReturnLocation()) = made;
}

} // namespace ScriptDictionaries

// The order counts: "dictionaryValue" must exist before the dictionary's opIndex names it, and
// "array<string>" before getKeys does.
void RegisterChargedDictionary(asIScriptEngine* engine)
{
    using D = CScriptDictionaryObject;
    using V = CScriptDictionaryValue;
    const auto valueMethod = [engine](const char* declaration, const asSFuncPtr& function)
    { engine->RegisterObjectMethod("dictionaryValue", declaration, function, asCALL_CDECL_OBJLAST); };
    const auto valueBehaviour =
        [engine](asEBehaviours behaviour, const char* declaration, const asSFuncPtr& function)
    {
        engine->RegisterObjectBehaviour("dictionaryValue", behaviour, declaration, function,
                                        asCALL_CDECL_OBJLAST);
    };
    const auto method = [engine](const char* declaration, const asSFuncPtr& function)
    { engine->RegisterObjectMethod("dictionary", declaration, function, asCALL_THISCALL); };
    const auto behaviour =
        [engine](asEBehaviours behaviour, const char* declaration, const asSFuncPtr& function)
    { engine->RegisterObjectBehaviour("dictionary", behaviour, declaration, function, asCALL_THISCALL); };

    // asOBJ_ASHANDLE lets scripts write @d["a"] = @x, which reaches the opHndlAssign methods. The
    // type is collected because a value can hold a handle that closes a cycle.
    engine->RegisterObjectType("dictionaryValue", sizeof(V),
                               asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_GC | asOBJ_APP_CLASS_CD);
    valueBehaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ValueConstruct));
    // Registered with the generic convention because the destructor may run with no script active,
    // where asGetActiveContext gives no engine; the generic interface always has one.
    engine->RegisterObjectBehaviour("dictionaryValue", asBEHAVE_DESTRUCT, "void f()",
                                    asFUNCTION(ValueDestruct), asCALL_GENERIC);
    // The collector's behaviours are declared with int&in, AngelScript's form for passing the
    // engine pointer.
    engine->RegisterObjectBehaviour("dictionaryValue", asBEHAVE_ENUMREFS, "void f(int&in)",
                                    asFUNCTION(ValueEnumReferences), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("dictionaryValue", asBEHAVE_RELEASEREFS, "void f(int&in)",
                                    asFUNCTION(ValueReleaseReferences), asCALL_CDECL_OBJLAST);
    valueMethod("dictionaryValue &opAssign(const dictionaryValue &in)", asFUNCTION(ValueAssignValue));
    valueMethod("dictionaryValue &opHndlAssign(const ?&in)", asFUNCTION(ValueAssignAny));
    valueMethod("dictionaryValue &opHndlAssign(const dictionaryValue &in)", asFUNCTION(ValueAssignValue));
    valueMethod("dictionaryValue &opAssign(const ?&in)", asFUNCTION(ValueAssignAny));
    valueMethod("dictionaryValue &opAssign(double)", asFUNCTION(ValueAssignDouble));
    valueMethod("dictionaryValue &opAssign(int64)", asFUNCTION(ValueAssignInt));
    valueMethod("void opCast(?&out)", asFUNCTION(ValueCast));
    valueMethod("void opConv(?&out)", asFUNCTION(ValueCast));
    valueMethod("int64 opConv()", asFUNCTION(ValueToInt));
    valueMethod("double opConv()", asFUNCTION(ValueToDouble));

    engine->RegisterObjectType("dictionary", sizeof(D), asOBJ_REF | asOBJ_GC);
    engine->RegisterObjectBehaviour("dictionary", asBEHAVE_FACTORY, "dictionary@ f()", asFUNCTION(Factory),
                                    asCALL_GENERIC);
    // The pattern fixes the layout of the buffer Fill walks: a count, then a string, a type id and
    // a value for each entry. A change here needs the same change there.
    engine->RegisterObjectBehaviour("dictionary", asBEHAVE_LIST_FACTORY,
                                    "dictionary @f(int &in) {repeat {string, ?}}", asFUNCTION(ListFactory),
                                    asCALL_GENERIC);
    behaviour(asBEHAVE_ADDREF, "void f()", asMETHOD(D, AddRef));
    behaviour(asBEHAVE_RELEASE, "void f()", asMETHOD(D, Release));
    method("dictionary &opAssign(const dictionary &in)", asMETHOD(D, Assign));
    method("void set(const string &in, const ?&in)", asMETHOD(D, Set));
    method("bool get(const string &in, ?&out) const", asMETHOD(D, Get));
    // The int64 and double forms stand beside the "?" form so that plain numbers match them
    // directly and are converted on the way out.
    method("void set(const string &in, const int64&in)", asMETHOD(D, SetInt));
    method("bool get(const string &in, int64&out) const", asMETHOD(D, GetInt));
    method("void set(const string &in, const double&in)", asMETHOD(D, SetDouble));
    method("bool get(const string &in, double&out) const", asMETHOD(D, GetDouble));
    method("bool exists(const string &in) const", asMETHOD(D, Exists));
    method("bool isEmpty() const", asMETHOD(D, IsEmpty));
    method("uint getSize() const", asMETHOD(D, GetSize));
    method("bool delete(const string &in)", asMETHOD(D, Delete));
    method("void deleteAll()", asMETHOD(D, DeleteAll));
    method("array<string> @getKeys() const", asMETHOD(D, GetKeys));
    method("dictionaryValue &opIndex(const string &in)", asMETHOD(D, Index));
    method("const dictionaryValue &opIndex(const string &in) const", asMETHOD(D, IndexConst));
    behaviour(asBEHAVE_GETREFCOUNT, "int f()", asMETHOD(D, GetRefCount));
    behaviour(asBEHAVE_SETGCFLAG, "void f()", asMETHOD(D, SetGCFlag));
    behaviour(asBEHAVE_GETGCFLAG, "bool f()", asMETHOD(D, GetGCFlag));
    behaviour(asBEHAVE_ENUMREFS, "void f(int&in)", asMETHOD(D, EnumReferences));
    behaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", asMETHOD(D, ReleaseAllReferences));

    // Done once per engine, so a second call neither leaks nor replaces the record. It comes after
    // the registrations because both lookups need the types to exist.
    if (engine->GetUserData(kTypesKey) == nullptr)
    {
        auto* types = new STypes();
        types->valueTypeId = engine->GetTypeIdByDecl("dictionaryValue");
        types->keys = engine->GetTypeInfoByDecl("array<string>");
        engine->SetUserData(types, kTypesKey);
        engine->SetEngineUserDataCleanupCallback(ForgetTypes, kTypesKey);
    }
}

} // namespace Velto::AngelScriptEngine
