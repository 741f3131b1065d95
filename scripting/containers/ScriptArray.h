#pragma once

// The script type "array<T>" (also written "T[]"), with the methods, operators, behaviours and
// list factory scripts know from AngelScript's array add-on, written for skins from anywhere:
//
// - Script code an array's native runs (an element's constructor, copy, opAssign, opCmp or
//   opEquals, a sort's comparison) cannot change the array under it: while such code runs the
//   array is in use, and a change to it from script code (a resize, an insert or removal, a sort,
//   a reverse, an assignment, a reserve) ends that script with "Cannot change the array while it
//   is in use". Elements a native removes are released after the array is whole again. The
//   functions sort calls may answer anything: the
//   sort is a merge of element handles that never reads outside the range, and writes the order
//   back only when every comparison finished.
// - Elements are charged to the skin's memory budget (the buffer and the objects come through
//   AngelScript's memory functions, a handle's place counting a unit of the budget's) and the
//   array stops making elements once the budget is exceeded, ending the script with "Script
//   exceeded its memory budget"; the work of a native counts against the run's time budget as it
//   goes (CASEngine::ChargeNativeWork).
//
// Elements: a primitive lies in the buffer; an object or a handle is a pointer to it, which is
// what At answers (the address of the primitive, of the handle, or the object). An object a
// script replaces in a handle element (@a[i] = x) is released there, by the engine.
//
// Threads: the thread that runs the engine.

#include "scripting/budgets/ScriptMemory.h"

#include <angelscript.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velto::AngelScriptEngine
{

class CScriptArrayObject
{
public:
    // An empty array of the template instance ("array<float>"); null when the type is not one.
    static CScriptArrayObject* Create(AngelScript::asITypeInfo* type);

    void AddRef() const;
    void Release() const;

    AngelScript::asITypeInfo* GetArrayObjectType() const { return m_type; }
    int GetElementTypeId() const { return m_subTypeId; }
    AngelScript::asUINT GetSize() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

    // The element's address (see above); null out of range.
    void* At(AngelScript::asUINT index);
    const void* At(AngelScript::asUINT index) const;

    // Appends a copy of the value (given as At gives an element); false, with the script's
    // exception set, when the array is in use or the budget refuses it.
    bool InsertLast(void* value);
    // Changes the length; new elements are zero, null or default-made objects.
    bool Resize(AngelScript::asUINT length);

    // The largest buffer an array may have, whatever the budget.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 31;

    // Script behaviours and methods (registered by RegisterScriptArrayType).
    static CScriptArrayObject* Factory(AngelScript::asITypeInfo* type);
    static CScriptArrayObject* FactoryLength(AngelScript::asITypeInfo* type, AngelScript::asUINT length);
    static CScriptArrayObject* FactoryFilled(AngelScript::asITypeInfo* type, AngelScript::asUINT length,
                                             void* value);
    static CScriptArrayObject* ListFactory(AngelScript::asITypeInfo* type, void* list);
    static bool TemplateCallback(AngelScript::asITypeInfo* type, bool& dontGarbageCollect);

    void* Index(AngelScript::asUINT index);
    CScriptArrayObject& Assign(const CScriptArrayObject& other);
    bool Equals(const CScriptArrayObject& other) const;
    void InsertAt(AngelScript::asUINT index, void* value);
    void InsertArrayAt(AngelScript::asUINT index, const CScriptArrayObject& other);
    void InsertLastValue(void* value);
    void RemoveAt(AngelScript::asUINT index);
    void RemoveLast();
    void RemoveRange(AngelScript::asUINT start, AngelScript::asUINT count);
    void Reserve(AngelScript::asUINT length);
    AngelScript::asUINT LengthValue() const;
    bool IsEmptyValue() const;
    void ResizeValue(AngelScript::asUINT length);
    void SortAsc();
    void SortAscRange(AngelScript::asUINT start, AngelScript::asUINT count);
    void SortDesc();
    void SortDescRange(AngelScript::asUINT start, AngelScript::asUINT count);
    void SortBy(AngelScript::asIScriptFunction* less, AngelScript::asUINT start, AngelScript::asUINT count);
    void Reverse();
    int Find(void* value) const;
    int FindFrom(AngelScript::asUINT start, void* value) const;
    int FindByRef(void* value) const;
    int FindByRefFrom(AngelScript::asUINT start, void* value) const;

    // Garbage collection.
    int GetRefCount() const { return m_refs; }
    void SetGCFlag() { m_gcFlag = true; }
    bool GetGCFlag() const { return m_gcFlag; }
    void EnumReferences(AngelScript::asIScriptEngine* engine);
    void ReleaseAllReferences(AngelScript::asIScriptEngine* engine);

private:
    enum class EKind : std::uint8_t
    {
        kPrimitive, // the value lies in the buffer
        kHandle,    // a handle, null or one reference
        kObject,    // an object of its own (a value type's instance or one reference)
    };
    class CUse;
    struct SCompare;

    explicit CScriptArrayObject(AngelScript::asITypeInfo* type);
    ~CScriptArrayObject();
    CScriptArrayObject(const CScriptArrayObject&) = delete;
    CScriptArrayObject& operator=(const CScriptArrayObject&) = delete;

    AngelScript::asIScriptEngine* Engine() const { return m_type->GetEngine(); }
    unsigned char* Slot(AngelScript::asUINT index) const { return m_data + std::size_t{index} * m_slotSize; }
    void* ObjectAt(AngelScript::asUINT index) const;
    // False, with the script's exception set, when script code of a native is running on the array.
    bool MayChange() const;
    // Room for at least `length` elements; false, with the exception set, when refused.
    bool Grow(AngelScript::asUINT length);
    // One element made into a slot-sized place: a default, or a copy of a value as At gives it.
    bool MakeDefault(unsigned char* slot);
    bool MakeCopy(unsigned char* slot, const void* value);
    // Copies of the first `count` elements of `other` (not of primitives) made into `made`, one
    // slot each, while `other` is in use (their copies are script code): how many were made before
    // one failed, with the script's exception set, or the run's time ran out.
    AngelScript::asUINT CopyElementsOf(const CScriptArrayObject& other, AngelScript::asUINT count,
                                       unsigned char* made);
    // Releases (later) what a slot-sized place holds.
    void Drop(const unsigned char* slot);
    // After a change of the length: a handle array's buffer counts a unit of the memory budget for
    // each element (each holds a reference the script library counts).
    void LengthChanged()
    {
        if (m_kind == EKind::kHandle)
            SetBlockUnits(m_data, 1 + std::size_t{m_length});
    }
    // Takes elements [start, start + count) out of the array, then releases them.
    void Remove(AngelScript::asUINT start, AngelScript::asUINT count);
    bool InsertSlots(AngelScript::asUINT index, const unsigned char* slots, AngelScript::asUINT count);
    void Sort(AngelScript::asUINT start, AngelScript::asUINT count, bool ascending,
              AngelScript::asIScriptFunction* less);
    int Search(AngelScript::asUINT start, void* value, bool byReference) const;
    // -1, 0 or 1 for two elements (as At gives them) by the element type's opCmp or opEquals.
    bool Compare(SCompare& compare, const void* a, const void* b, int& result) const;

    mutable int m_refs = 1;
    mutable int m_uses = 0; // natives running script code on the array
    mutable bool m_gcFlag = false;
    EKind m_kind = EKind::kPrimitive;
    AngelScript::asITypeInfo* m_type;              // one reference
    AngelScript::asITypeInfo* m_subType = nullptr; // the element's object type, if any
    int m_subTypeId;
    AngelScript::asUINT m_slotSize = 0;
    AngelScript::asUINT m_length = 0;
    AngelScript::asUINT m_capacity = 0;
    // The elements. A handle element holds one reference, which the engine moves itself when it
    // assigns the element through opIndex (@a[i] = x): the old object it releases there runs no
    // script code (a script class has no destructor), so nothing can move the elements meanwhile.
    unsigned char* m_data = nullptr; // AngelScript's memory functions
};

// Registers "array<T>" as the engine's default array type.
bool RegisterScriptArrayType(AngelScript::asIScriptEngine* engine);

inline constexpr const char* kArrayInUse = "Cannot change the array while it is in use";

} // namespace Velto::AngelScriptEngine
