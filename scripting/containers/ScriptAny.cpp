#include "scripting/containers/ScriptAny.h"

#include "scripting/budgets/ScriptMemory.h"
#include "scripting/budgets/ScriptNativeCalls.h"
#include "scripting/containers/ScriptRef.h"

#include <angelscript/scriptany.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named: the unity batch of this library holds other files' helpers of the same names.
namespace ScriptAnys
{

// The add-on keeps an any's value in a protected member; a pointer to it, taken where it may be
// named, lets the natives below take the value out before script code runs and put one in after.
class CAnyAccess : public CScriptAny
{
public:
    using Value = valueStruct;
    static Value CScriptAny::*Member() { return &CAnyAccess::value; }

private:
    CAnyAccess() = delete;
};

CAnyAccess::Value& ValueOf(CScriptAny& any)
{
    return any.*CAnyAccess::Member();
}

const CAnyAccess::Value& ValueOf(const CScriptAny& any)
{
    return any.*CAnyAccess::Member();
}

// An any of the add-on's kind that counts a unit of the budget of the engine that made it while it
// lives: its objects are not the script heap's blocks, and each may hold a reference the script
// library counts on what it names (ScriptMemory.h).
class CCountedAny final : public CScriptAny
{
public:
    explicit CCountedAny(asIScriptEngine* engine) : CScriptAny(engine), m_budget(CScriptMemoryScope::Current())
    {
        if (m_budget == nullptr)
            return;
        m_budget->AddRef();
        m_budget->CountUnits(1);
    }

private:
    ~CCountedAny() override
    {
        if (m_budget == nullptr)
            return;
        m_budget->UncountUnits(1);
        m_budget->Release();
    }

    CScriptMemoryBudget* m_budget;
};

CAnyAccess::Value Empty()
{
    CAnyAccess::Value empty;
    std::memset(&empty, 0, sizeof empty);
    return empty;
}

// The anys being read by a native that runs script code, on this thread.
std::vector<const CScriptAny*>& Used()
{
    thread_local std::vector<const CScriptAny*> used;
    return used;
}

class CUse
{
public:
    explicit CUse(const CScriptAny& any) : m_any(any)
    {
        m_any.AddRef();
        Used().push_back(&m_any);
    }
    ~CUse()
    {
        auto& used = Used();
        used.erase(std::find(used.begin(), used.end(), &m_any));
        const CReleaseScope releases;
        m_any.Release();
    }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

private:
    const CScriptAny& m_any;
};

bool MayChange(const CScriptAny& any)
{
    const auto& used = Used();
    if (std::find(used.begin(), used.end(), &any) == used.end())
        return true;
    SetScriptError(kAnyInUse);
    return false;
}

// Releases what a value holds, later.
void Free(asIScriptEngine* engine, CAnyAccess::Value& value)
{
    if ((value.typeId & asTYPEID_MASK_OBJECT) != 0 && value.valueObj != nullptr)
        ReleaseLater(engine, value.valueObj, engine->GetTypeInfoById(value.typeId));
    value = Empty();
}

// A value holding a copy of what `ref` points at: an object is copied (script code), a handle's
// object referenced, a number kept as int64 or double, a bool as it is. False, with the script's
// exception set, when the copy could not be made.
bool Make(asIScriptEngine* engine, const void* ref, int typeId, CAnyAccess::Value& made)
{
    made = Empty();
    if (typeId == asTYPEID_VOID || ref == nullptr)
        return true;
    void* refObject = nullptr;
    asITypeInfo* refType = nullptr;
    if (ReadScriptRef(engine, ref, typeId, refObject, refType))
    {
        if (refObject == nullptr)
            return true;
        return Make(engine, &refObject, refType->GetTypeId() | asTYPEID_OBJHANDLE, made);
    }
    if ((typeId & asTYPEID_MASK_OBJECT) != 0)
    {
        asITypeInfo* type = engine->GetTypeInfoById(typeId);
        void* object = nullptr;
        if ((typeId & asTYPEID_OBJHANDLE) != 0)
        {
            std::memcpy(&object, ref, sizeof object);
            if (object != nullptr)
                engine->AddRefScriptObject(object, type);
        }
        else
        {
            object = engine->CreateScriptObjectCopy(const_cast<void*>(ref), type);
            if (object != nullptr && ScriptFailed())
            {
                ReleaseLater(engine, object, type);
                return false;
            }
            if (object == nullptr)
            {
                SetScriptError("The value could not be copied");
                return false;
            }
        }
        made.typeId = typeId;
        made.valueObj = object;
        return true;
    }
    const int size = engine->GetSizeOfPrimitiveType(typeId);
    if (size <= 0)
        return true;
    if (typeId == asTYPEID_BOOL)
    {
        made.valueInt = 0;
        std::memcpy(&made.valueInt, ref, 1);
        made.typeId = typeId;
        return true;
    }
    if (typeId == asTYPEID_FLOAT || typeId == asTYPEID_DOUBLE)
    {
        if (typeId == asTYPEID_FLOAT)
        {
            float single = 0;
            std::memcpy(&single, ref, sizeof single);
            made.valueFlt = single;
        }
        else
        {
            std::memcpy(&made.valueFlt, ref, sizeof made.valueFlt);
        }
        made.typeId = asTYPEID_DOUBLE;
        return true;
    }
    // An integer or an enumeration, widened with its sign.
    asINT64 integer = 0;
    const bool isUnsigned = typeId >= asTYPEID_UINT8 && typeId <= asTYPEID_UINT64;
    if (size == 1)
        integer = isUnsigned ? static_cast<asINT64>(*static_cast<const asBYTE*>(ref))
                             : static_cast<asINT64>(*static_cast<const asINT8*>(ref));
    else if (size == 2)
    {
        asWORD word = 0;
        std::memcpy(&word, ref, sizeof word);
        integer = isUnsigned ? static_cast<asINT64>(word) : static_cast<asINT64>(static_cast<asINT16>(word));
    }
    else if (size == 4)
    {
        asDWORD dword = 0;
        std::memcpy(&dword, ref, sizeof dword);
        integer =
            isUnsigned ? static_cast<asINT64>(dword) : static_cast<asINT64>(static_cast<std::int32_t>(dword));
    }
    else
        std::memcpy(&integer, ref, sizeof integer);
    made.valueInt = integer;
    made.typeId = asTYPEID_INT64;
    return true;
}

// Puts the made value into the any and releases the one it held, after.
void Put(CScriptAny& any, asIScriptEngine* engine, CAnyAccess::Value& made)
{
    std::swap(ValueOf(any), made);
    Free(engine, made);
}

CScriptAny* Self(asIScriptGeneric* generic)
{
    return static_cast<CScriptAny*>(generic->GetObject());
}

void Store(asIScriptGeneric* generic, const void* ref, int typeId)
{
    CScriptAny* self = Self(generic);
    if (!MayChange(*self))
        return;
    asIScriptEngine* engine = generic->GetEngine();
    const CReleaseScope releases;
    // Kept alive while the copy (script code) runs, which may let go of it.
    self->AddRef();
    CAnyAccess::Value made;
    CNativeNesting nesting;
    if (nesting.Enter() && Make(engine, ref, typeId, made))
    {
        if (MayChange(*self))
            Put(*self, engine, made);
        else
            Free(engine, made);
    }
    self->Release();
}

void StoreAny(asIScriptGeneric* generic)
{
    Store(generic, generic->GetArgAddress(0), generic->GetArgTypeId(0));
}

void StoreInt(asIScriptGeneric* generic)
{
    Store(generic, generic->GetArgAddress(0), asTYPEID_INT64);
}

void StoreDouble(asIScriptGeneric* generic)
{
    Store(generic, generic->GetArgAddress(0), asTYPEID_DOUBLE);
}

void RetrieveAny(asIScriptGeneric* generic)
{
    CScriptAny* self = Self(generic);
    bool found = false;
    {
        // The add-on's retrieve assigns the value out: for an object that is its opAssign, script
        // code, which must not change the value it is reading.
        const CUse use(*self);
        CNativeNesting nesting;
        found = nesting.Enter() && self->Retrieve(generic->GetArgAddress(0), generic->GetArgTypeId(0));
    }
    generic->SetReturnByte(found);
}

void RetrieveInt(asIScriptGeneric* generic)
{
    asINT64 value = 0;
    const bool found = Self(generic)->Retrieve(value);
    if (found)
        std::memcpy(generic->GetArgAddress(0), &value, sizeof value);
    generic->SetReturnByte(found);
}

void RetrieveDouble(asIScriptGeneric* generic)
{
    double value = 0;
    const bool found = Self(generic)->Retrieve(value);
    if (found)
        std::memcpy(generic->GetArgAddress(0), &value, sizeof value);
    generic->SetReturnByte(found);
}

void Assign(asIScriptGeneric* generic)
{
    CScriptAny* self = Self(generic);
    auto* other = static_cast<CScriptAny*>(generic->GetArgObject(0));
    generic->SetReturnAddress(self);
    if (other == nullptr || other == self || !MayChange(*self))
        return;
    asIScriptEngine* engine = generic->GetEngine();
    const CReleaseScope releases;
    self->AddRef();
    CAnyAccess::Value made;
    bool copied = false;
    {
        const CUse use(*other);
        CNativeNesting nesting;
        const CAnyAccess::Value& from = ValueOf(*other);
        const void* ref = (from.typeId & asTYPEID_OBJHANDLE) != 0 ? static_cast<const void*>(&from.valueObj)
                          : (from.typeId & asTYPEID_MASK_OBJECT) != 0
                              ? from.valueObj
                              : static_cast<const void*>(&from.valueInt);
        copied = nesting.Enter() && Make(engine, ref, from.typeId, made);
    }
    if (copied && MayChange(*self))
        Put(*self, engine, made);
    else if (copied)
        Free(engine, made);
    self->Release();
}

void Factory(asIScriptGeneric* generic)
{
    *static_cast<CScriptAny**>(generic->GetAddressOfReturnLocation()) = new CCountedAny(generic->GetEngine());
}

void FactoryWith(asIScriptGeneric* generic, const void* ref, int typeId)
{
    asIScriptEngine* engine = generic->GetEngine();
    CScriptAny* any = new CCountedAny(engine);
    const CReleaseScope releases;
    CAnyAccess::Value made;
    CNativeNesting nesting;
    if (!nesting.Enter() || !Make(engine, ref, typeId, made))
    {
        any->Release();
        any = nullptr;
    }
    else
    {
        Put(*any, engine, made);
    }
    *static_cast<CScriptAny**>(generic->GetAddressOfReturnLocation()) = any;
}

void FactoryAny(asIScriptGeneric* generic)
{
    FactoryWith(generic, generic->GetArgAddress(0), generic->GetArgTypeId(0));
}

void FactoryInt(asIScriptGeneric* generic)
{
    FactoryWith(generic, generic->GetArgAddress(0), asTYPEID_INT64);
}

void FactoryDouble(asIScriptGeneric* generic)
{
    FactoryWith(generic, generic->GetArgAddress(0), asTYPEID_DOUBLE);
}

void AddRef(asIScriptGeneric* generic)
{
    Self(generic)->AddRef();
}

void Release(asIScriptGeneric* generic)
{
    CScriptAny* self = Self(generic);
    const CReleaseScope releases;
    if (self->GetRefCount() == 1)
    {
        // The value goes after the any, in the loop of releases.
        CAnyAccess::Value taken = Empty();
        std::swap(ValueOf(*self), taken);
        asIScriptEngine* engine = generic->GetEngine();
        self->Release();
        Free(engine, taken);
        return;
    }
    self->Release();
}

void GetRefCount(asIScriptGeneric* generic)
{
    generic->SetReturnDWord(static_cast<asDWORD>(Self(generic)->GetRefCount()));
}

void SetGCFlag(asIScriptGeneric* generic)
{
    Self(generic)->SetFlag();
}

void GetGCFlag(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic)->GetFlag());
}

void EnumReferences(asIScriptGeneric* generic)
{
    Self(generic)->EnumReferences(generic->GetEngine());
}

void ReleaseReferences(asIScriptGeneric* generic)
{
    CScriptAny* self = Self(generic);
    const CReleaseScope releases;
    CAnyAccess::Value taken = Empty();
    std::swap(ValueOf(*self), taken);
    Free(generic->GetEngine(), taken);
}

} // namespace ScriptAnys

bool RegisterGuardedAny(asIScriptEngine* engine)
{
    using namespace ScriptAnys;
    CGenericTypeRegistration any(engine, "any", sizeof(CScriptAny), asOBJ_REF | asOBJ_GC);
    any.Behaviour(asBEHAVE_FACTORY, "any@ f()", Factory);
    any.Behaviour(asBEHAVE_FACTORY, "any@ f(?&in) explicit", FactoryAny);
    any.Behaviour(asBEHAVE_FACTORY, "any@ f(const int64&in) explicit", FactoryInt);
    any.Behaviour(asBEHAVE_FACTORY, "any@ f(const double&in) explicit", FactoryDouble);
    any.Behaviour(asBEHAVE_ADDREF, "void f()", AddRef);
    any.Behaviour(asBEHAVE_RELEASE, "void f()", Release);
    any.Method("any &opAssign(any&in)", Assign);
    any.Method("void store(?&in)", StoreAny);
    any.Method("void store(const int64&in)", StoreInt);
    any.Method("void store(const double&in)", StoreDouble);
    any.Method("bool retrieve(?&out)", RetrieveAny);
    any.Method("bool retrieve(int64&out)", RetrieveInt);
    any.Method("bool retrieve(double&out)", RetrieveDouble);
    any.Behaviour(asBEHAVE_GETREFCOUNT, "int f()", GetRefCount);
    any.Behaviour(asBEHAVE_SETGCFLAG, "void f()", SetGCFlag);
    any.Behaviour(asBEHAVE_GETGCFLAG, "bool f()", GetGCFlag);
    any.Behaviour(asBEHAVE_ENUMREFS, "void f(int&in)", EnumReferences);
    any.Behaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", ReleaseReferences);
    return any.Ok();
}

} // namespace Velto::AngelScriptEngine
