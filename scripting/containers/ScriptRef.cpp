/*
 * Registers the script type "ref", a value that can hold a handle to an object of varying type,
 * and lets other native code read one. A ref is a pair of pointers, object and type, and every
 * change to it goes through Set, which counts the references. Constructors and assignments from an
 * arbitrary value first pass it through ObjectOf, which finds the object the value names;
 * comparison and casting read the pair directly. Set hands the old object to ReleaseLater, so each
 * native that calls it opens a CReleaseScope first.
 */
#include "scripting/containers/ScriptRef.h"

#include "scripting/budgets/ScriptNativeCalls.h"

#include <cstring>
#include <new>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named: the unity batch of this library holds other files' helpers of the same names.
namespace ScriptRefs
{

// A handle and its type, as bytes: AngelScript keeps value types on its stack 4-byte aligned.
class CRef
{
public:
    // All zero bytes read back as two null pointers, which is the empty ref.
    CRef() { std::memset(m_bytes, 0, sizeof m_bytes); }

    void* GetObject() const
    {
        void* object = nullptr;
        std::memcpy(&object, m_bytes, sizeof object);
        return object;
    }
    asITypeInfo* GetType() const
    {
        asITypeInfo* type = nullptr;
        std::memcpy(&type, m_bytes + sizeof(void*), sizeof type);
        return type;
    }
    // Holds the object (one reference taken), letting go of the one it held after.
    void Set(void* object, asITypeInfo* type)
    {
        // The new reference is taken before the old one goes, so setting the object already held
        // cannot drop its count to zero. A null object also clears the type: both pointers are set
        // or both are null. A non-null object needs a non-null type.
        if (object != nullptr)
            type->GetEngine()->AddRefScriptObject(object, type);
        else
            type = nullptr;
        void* old = GetObject();
        asITypeInfo* oldType = GetType();
        std::memcpy(m_bytes, &object, sizeof object);
        std::memcpy(m_bytes + sizeof(void*), &type, sizeof type);
        // By now the ref already holds its new pair, so whatever the release sets off no longer
        // finds the old object here.
        if (old != nullptr)
            ReleaseLater(oldType->GetEngine(), old, oldType);
    }

private:
    // The object pointer comes first, the type pointer sizeof(void*) bytes after it.
    unsigned char m_bytes[2 * sizeof(void*)];
};

CRef* Self(asIScriptGeneric* generic)
{
    return static_cast<CRef*>(generic->GetObject());
}

// The object a value of any type names: a handle's object, a reference type's object itself, a
// ref's object, or null (for null). False, with the script's exception set, for anything else.
bool ObjectOf(asIScriptEngine* engine, void* value, int typeId, void*& object, asITypeInfo*& type)
{
    // No reference is taken for the caller. A null handle succeeds with a null object and a
    // non-null type, which Set then clears. After a failure the type may be set too, so only the
    // result tells.
    object = nullptr;
    type = nullptr;
    if (typeId == asTYPEID_VOID)
        return true;
    if (ReadScriptRef(engine, value, typeId, object, type))
        return true;
    if ((typeId & asTYPEID_MASK_OBJECT) != 0)
    {
        type = engine->GetTypeInfoById(typeId);
        if ((typeId & asTYPEID_OBJHANDLE) != 0)
        {
            // For a handle, value is the address of the pointer; for a reference type passed
            // without one, further down, value is the object itself.
            std::memcpy(&object, value, sizeof object);
            return true;
        }
        if (type != nullptr && (type->GetFlags() & asOBJ_REF) != 0)
        {
            object = value;
            return true;
        }
    }
    SetScriptError(kRefNeedsHandle);
    return false;
}

void Construct(asIScriptGeneric* generic)
{
    new (Self(generic)) CRef();
}

void CopyConstruct(asIScriptGeneric* generic)
{
    CRef* self = new (Self(generic)) CRef();
    const auto* other = static_cast<const CRef*>(generic->GetArgObject(0));
    const CReleaseScope releases;
    self->Set(other->GetObject(), other->GetType());
}

void ConstructFrom(asIScriptGeneric* generic)
{
    // Built empty before the argument is looked at, so a refused value still leaves a valid ref to
    // destroy.
    CRef* self = new (Self(generic)) CRef();
    void* object = nullptr;
    asITypeInfo* type = nullptr;
    const CReleaseScope releases;
    if (ObjectOf(generic->GetEngine(), generic->GetArgAddress(0), generic->GetArgTypeId(0), object, type))
        self->Set(object, type);
}

void Destruct(asIScriptGeneric* generic)
{
    CRef* self = Self(generic);
    CValueWatch::NoteDestroyed(self);
    {
        const CReleaseScope releases;
        self->Set(nullptr, nullptr);
    }
    self->~CRef();
}

void AssignRef(asIScriptGeneric* generic)
{
    CRef* self = Self(generic);
    const auto* other = static_cast<const CRef*>(generic->GetArgObject(0));
    {
        const CReleaseScope releases;
        if (other != self)
            self->Set(other->GetObject(), other->GetType());
    }
    generic->SetReturnAddress(self);
}

void AssignAny(asIScriptGeneric* generic)
{
    CRef* self = Self(generic);
    void* object = nullptr;
    asITypeInfo* type = nullptr;
    {
        const CReleaseScope releases;
        if (ObjectOf(generic->GetEngine(), generic->GetArgAddress(0), generic->GetArgTypeId(0), object, type))
            self->Set(object, type);
    }
    generic->SetReturnAddress(self);
}

void EqualsRef(asIScriptGeneric* generic)
{
    const auto* other = static_cast<const CRef*>(generic->GetArgObject(0));
    // Identity, not content: two refs are equal when they hold the same address, and two empty
    // refs are equal.
    generic->SetReturnByte(Self(generic)->GetObject() == other->GetObject());
}

void EqualsAny(asIScriptGeneric* generic)
{
    void* object = nullptr;
    asITypeInfo* type = nullptr;
    const int typeId = generic->GetArgTypeId(0);
    // A value that no ref could hold is simply not equal.
    bool comparable = typeId == asTYPEID_VOID || (typeId & asTYPEID_MASK_OBJECT) != 0;
    // Filters out what ObjectOf would refuse, since a comparison must not raise its exception. An
    // int has no object bit and a plain value type lacks asOBJ_REF, so both just give false.
    if (comparable && (typeId & asTYPEID_OBJHANDLE) == 0 && typeId != asTYPEID_VOID)
    {
        asITypeInfo* valueType = generic->GetEngine()->GetTypeInfoById(typeId);
        comparable = valueType != nullptr && (valueType->GetFlags() & asOBJ_REF) != 0;
    }
    comparable =
        comparable && ObjectOf(generic->GetEngine(), generic->GetArgAddress(0), typeId, object, type);
    generic->SetReturnByte(comparable && Self(generic)->GetObject() == object);
}

void Cast(asIScriptGeneric* generic)
{
    void* out = generic->GetArgAddress(0);
    const int typeId = generic->GetArgTypeId(0);
    if (out == nullptr || (typeId & asTYPEID_OBJHANDLE) == 0)
        return;
    // The output is nulled first, so an empty ref, a refused nesting or a failed cast all give the
    // script a null handle.
    void* none = nullptr;
    std::memcpy(out, &none, sizeof none);
    CRef* self = Self(generic);
    void* object = self->GetObject();
    asITypeInfo* type = self->GetType();
    if (object == nullptr)
        return;
    asIScriptEngine* engine = generic->GetEngine();
    // A cast may run script code that lets go of the ref: the object is held meanwhile.
    const CReleaseScope releases;
    CNativeNesting nesting;
    if (!nesting.Enter())
        return;
    engine->AddRefScriptObject(object, type);
    void* cast = nullptr;
    engine->RefCastObject(object, type, engine->GetTypeInfoById(typeId), &cast);
    // The reference RefCastObject adds on success passes to the script's handle; the one released
    // next is only the temporary hold taken above.
    std::memcpy(out, &cast, sizeof cast);
    ReleaseLater(engine, object, type);
}

// Shows the held object to the garbage collector, so it can find cycles that run through a ref,
// such as an object with a ref member holding itself.
void EnumReferences(asIScriptGeneric* generic)
{
    if (void* object = Self(generic)->GetObject())
        generic->GetEngine()->GCEnumCallback(object);
}

// Called by the collector to break a cycle. The ref stays valid but empty, so Destruct later has
// nothing left to release.
void ReleaseReferences(asIScriptGeneric* generic)
{
    const CReleaseScope releases;
    Self(generic)->Set(nullptr, nullptr);
}

} // namespace ScriptRefs

bool ReadScriptRef(asIScriptEngine* engine, const void* value, int typeId, void*& object, asITypeInfo*& type)
{
    // Succeeds for an empty ref too, with both outputs null. On false the outputs are untouched,
    // and on true the object carries no added reference.
    if (value == nullptr || (typeId & asTYPEID_MASK_OBJECT) == 0 || (typeId & asTYPEID_OBJHANDLE) != 0)
        return false;
    const asITypeInfo* info = engine->GetTypeInfoById(typeId);
    // The bytes are about to be read as a CRef, so name, flag and global namespace must all match;
    // a script class called "ref" lacks asOBJ_ASHANDLE.
    if (info == nullptr || std::strcmp(info->GetName(), "ref") != 0 ||
        (info->GetFlags() & asOBJ_ASHANDLE) == 0 || info->GetNamespace() == nullptr ||
        info->GetNamespace()[0] != '\0')
        return false;
    const auto* ref = static_cast<const ScriptRefs::CRef*>(value);
    object = ref->GetObject();
    type = ref->GetType();
    return true;
}

bool RegisterScriptRef(asIScriptEngine* engine)
{
    using namespace ScriptRefs;
    // asOBJ_ASHANDLE makes scripts use the type with handle syntax, so assignment is opHndlAssign.
    // asOBJ_GC requires the two collector behaviours registered below.
    CGenericTypeRegistration ref(engine, "ref", sizeof(CRef),
                                 asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_GC | asOBJ_APP_CLASS_CDAK);
    ref.Behaviour(asBEHAVE_CONSTRUCT, "void f()", Construct);
    ref.Behaviour(asBEHAVE_CONSTRUCT, "void f(const ref &in)", CopyConstruct);
    ref.Behaviour(asBEHAVE_CONSTRUCT, "void f(const ?&in)", ConstructFrom);
    ref.Behaviour(asBEHAVE_DESTRUCT, "void f()", Destruct);
    ref.Behaviour(asBEHAVE_ENUMREFS, "void f(int&in)", EnumReferences);
    ref.Behaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", ReleaseReferences);
    ref.Method("void opCast(?&out)", Cast);
    ref.Method("ref &opHndlAssign(const ref &in)", AssignRef);
    ref.Method("ref &opHndlAssign(const ?&in)", AssignAny);
    ref.Method("bool opEquals(const ref &in) const", EqualsRef);
    ref.Method("bool opEquals(const ?&in) const", EqualsAny);
    return ref.Ok();
}

} // namespace Velto::AngelScriptEngine
