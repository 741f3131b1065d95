/*
 * Holds the elements of a script array<T> in one block of equal slots: a primitive lies in its
 * slot, while handles and objects are kept as a pointer the array owns a reference to. A native
 * that changes the array first asks MayChange, builds new elements outside the array or past its
 * length, and then moves their bytes into place. While script code such as a constructor or
 * comparison runs, a CUse marks the array as in use, so indexes and slot addresses found earlier
 * stay valid. Elements that leave go through Drop to a scope of releases, once the array is whole
 * without them. Growth, copying and comparing are charged as native work and checked against the
 * memory budget, and a failure is set as a script exception. RegisterScriptArrayType at the end
 * ties these natives to their script declarations.
 */
#include "scripting/containers/ScriptArray.h"

#include "scripting/budgets/ScriptMemory.h"
#include "scripting/budgets/ScriptNativeCalls.h"
#include "scripting/containers/ScriptStringType.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named: the unity batch of this library holds other files' helpers of the same names.
namespace ScriptArrays
{

constexpr const char* kOutOfBounds = "Index out of bounds";
constexpr const char* kTooLarge = "Too large array size";
constexpr const char* kNoComparison = "The element type has no opCmp or opEquals";
constexpr const char* kElementFailed = "Array element could not be made";
constexpr const char* kOutOfMemory = "Out of memory";

// Copies the bytes out instead of dereferencing a cast pointer, so the value may lie at any
// alignment in a slot or in an initializer list.
template <class T> T Read(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void* ReadPointer(const void* at)
{
    return Read<void*>(at);
}

template <class T> int Order(const void* a, const void* b)
{
    const T x = Read<T>(a);
    const T y = Read<T>(b);
    return x < y ? -1 : y < x ? 1 : 0;
}

// -1, 0 or 1 for two primitives of the type; a NaN is neither less nor greater than anything.
int ComparePrimitives(int typeId, asUINT size, const void* a, const void* b)
{
    switch (typeId)
    {
    case asTYPEID_BOOL:
        return Order<bool>(a, b);
    case asTYPEID_INT8:
        return Order<asINT8>(a, b);
    case asTYPEID_INT16:
        return Order<asINT16>(a, b);
    case asTYPEID_INT32:
        return Order<std::int32_t>(a, b);
    case asTYPEID_INT64:
        return Order<asINT64>(a, b);
    case asTYPEID_UINT8:
        return Order<asBYTE>(a, b);
    case asTYPEID_UINT16:
        return Order<asWORD>(a, b);
    case asTYPEID_UINT32:
        return Order<asDWORD>(a, b);
    case asTYPEID_UINT64:
        return Order<asQWORD>(a, b);
    case asTYPEID_FLOAT:
        return Order<float>(a, b);
    case asTYPEID_DOUBLE:
        return Order<double>(a, b);
    default:
        // An enumeration: a signed number of its size.
        return size == 1   ? Order<asINT8>(a, b)
               : size == 2 ? Order<asINT16>(a, b)
               : size == 8 ? Order<asINT64>(a, b)
                           : Order<std::int32_t>(a, b);
    }
}

bool IsFloat(int typeId)
{
    return typeId == asTYPEID_FLOAT || typeId == asTYPEID_DOUBLE;
}

// Sorts by merging: every step reads inside [0, n) whatever the comparison answers, so a script's
// comparison that contradicts itself makes some order, never a read outside the range. `before`
// answers whether its first argument goes before its second; false from it stops the sort.
template <class T, class Before> bool MergeSort(std::vector<T>& items, Before&& before)
{
    const std::size_t n = items.size();
    std::vector<T> merged(n);
    // Runs of `width` items are already in order when a pass starts, and the pass joins them in
    // pairs. With n = 5 the widths are 1, 2 and 4: pairs first, then a run of four beside a single
    // item, then all five.
    for (std::size_t width = 1; width < n; width *= 2)
    {
        for (std::size_t low = 0; low < n; low += 2 * width)
        {
            // Both ends are clamped to n, so the last run may be short or have no partner. With n
            // = 5, width = 2 and low = 4, middle and high are both 5: the right run is empty and
            // the one item is just copied over.
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::size_t left = low;
            std::size_t right = middle;
            std::size_t out = low;
            while (left < middle && right < high)
            {
                bool rightFirst = false;
                // The question is whether the right item goes before the left one. On a tie the
                // answer is no and the left item is taken, so equal items keep their order.
                if (!before(items[right], items[left], rightFirst))
                    return false;
                merged[out++] = rightFirst ? items[right++] : items[left++];
            }
            while (left < middle)
                merged[out++] = items[left++];
            while (right < high)
                merged[out++] = items[right++];
        }
        // The pass wrote into the other buffer, so the two change roles. When a comparison stops
        // the sort midway, `items` still holds the order of the last full pass, and the callers
        // throw it away.
        items.swap(merged);
    }
    return true;
}

// The comparison method of an object type: opCmp answering int, or opEquals answering bool, with
// one parameter of the type (a reference, a handle or a value).
asIScriptFunction* FindComparison(asITypeInfo* type, const char* name, int returnTypeId, bool& byReference)
{
    if (type == nullptr)
        return nullptr;
    // The handle bit is masked off here and on the parameter below, so a method that takes the
    // type by handle matches as well as one that takes it by reference or value.
    const int objectTypeId = type->GetTypeId() & ~asTYPEID_OBJHANDLE;
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
    {
        asIScriptFunction* method = type->GetMethodByIndex(i);
        if (std::strcmp(method->GetName(), name) != 0 || method->GetReturnTypeId() != returnTypeId ||
            method->GetParamCount() != 1)
            continue;
        int paramTypeId = 0;
        asDWORD flags = 0;
        // asTM_INOUTREF contains the out bit, so this refuses plain & parameters as well as &out.
        // What is left is &in, a handle or a value.
        if (method->GetParam(0, &paramTypeId, &flags) < 0 ||
            (paramTypeId & ~asTYPEID_OBJHANDLE) != objectTypeId || (flags & asTM_OUTREF) != 0)
            continue;
        // Compare needs this to pass the argument: an &in parameter is set by address, a handle or
        // a value as an object.
        byReference = (flags & asTM_INREF) != 0;
        return method;
    }
    return nullptr;
}

// Whether the object type has a constructor or a factory without parameters.
bool HasDefault(asITypeInfo* type)
{
    if ((type->GetFlags() & asOBJ_REF) != 0)
    {
        for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
            if (type->GetFactoryByIndex(i)->GetParamCount() == 0)
                return true;
        return false;
    }
    // A plain-data value type can be made without a registered constructor, so its behaviours need
    // not be looked through.
    if ((type->GetFlags() & asOBJ_POD) != 0)
        return true;
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        asEBehaviours behaviour = asBEHAVE_CONSTRUCT;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        if (behaviour == asBEHAVE_CONSTRUCT && function->GetParamCount() == 0)
            return true;
    }
    return false;
}

} // namespace ScriptArrays

using namespace ScriptArrays;

// A native running script code on the array: it is in use (changes are refused) until Done, and
// one reference is held until the native returns.
class CScriptArrayObject::CUse
{
public:
    explicit CUse(const CScriptArrayObject& array) : m_array(array)
    {
        // The counters are changed through a const reference because read-only natives such as
        // find and opEquals run script code too. m_uses is a count and not a flag, so several
        // natives can hold the same array at once.
        m_array.AddRef();
        ++m_array.m_uses;
    }
    ~CUse()
    {
        // The count goes down before the reference is let go: Release may destroy the array, and
        // m_uses is part of it.
        Done();
        m_array.Release();
    }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

    void Done()
    {
        // Done may be called before the destructor runs; m_done keeps the second call from taking
        // the count down twice.
        if (!m_done)
            --m_array.m_uses;
        m_done = true;
    }

private:
    const CScriptArrayObject& m_array;
    bool m_done = false;
};

// How two elements compare: the element type's opCmp (or opEquals, for equality only), run in
// one nested state for all the comparisons of a native.
struct CScriptArrayObject::SCompare
{
    asIScriptFunction* opCmp = nullptr;
    asIScriptFunction* opEquals = nullptr;
    bool byReference = false;
    // Borrowed: it points at a CScriptCallbacks on the stack of the native that compares, and must
    // be set before Compare is called.
    CScriptCallbacks* calls = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Life cycle

CScriptArrayObject::CScriptArrayObject(asITypeInfo* type) : m_type(type), m_subTypeId(type->GetSubTypeId())
{
    // The array keeps its type alive, and gives this reference back as the last step of its
    // destructor.
    m_type->AddRef();
    asIScriptEngine* engine = type->GetEngine();
    if ((m_subTypeId & asTYPEID_MASK_OBJECT) != 0)
    {
        m_subType = type->GetSubType();
        m_kind = (m_subTypeId & asTYPEID_OBJHANDLE) != 0 ? EKind::kHandle : EKind::kObject;
        // A slot holds the pointer whatever the size of the object, so inserting, removing and
        // sorting move pointers and never the objects themselves.
        m_slotSize = sizeof(void*);
    }
    else
    {
        const int size = engine->GetSizeOfPrimitiveType(m_subTypeId);
        // The fallback of 1 keeps the slot size above zero, since Grow divides by it.
        m_slotSize = size > 0 ? static_cast<asUINT>(size) : 1;
    }
    if ((type->GetFlags() & asOBJ_GC) != 0)
        engine->NotifyGarbageCollectorOfNewObject(this, type);
}

CScriptArrayObject::~CScriptArrayObject()
{
    {
        // Nothing can reach the array any more: its elements go in the loop of releases.
        const CReleaseScope releases;
        // No MayChange here: with the last reference gone, no CUse can be open, as each one holds
        // a reference of its own.
        Remove(0, m_length);
        asFreeMem(m_data);
        m_data = nullptr;
    }
    // Comes after the elements are gone, because Drop still needs the subtype and the engine.
    m_type->Release();
}

CScriptArrayObject* CScriptArrayObject::Create(asITypeInfo* type)
{
    if (type == nullptr || (type->GetFlags() & asOBJ_TEMPLATE) == 0)
        return nullptr;
    // Memory from asAllocMem and a placement new go together with the explicit destructor call and
    // asFreeMem in Release. A plain delete would not match.
    void* memory = asAllocMem(sizeof(CScriptArrayObject));
    if (memory == nullptr)
    {
        SetScriptError(kOutOfMemory);
        return nullptr;
    }
    return new (memory) CScriptArrayObject(type);
}

void CScriptArrayObject::AddRef() const
{
    // The collector sets this flag and looks at it again later. Clearing it at each change of the
    // count tells the collector that the array was touched in between and may still be reachable.
    m_gcFlag = false;
    ++m_refs;
}

void CScriptArrayObject::Release() const
{
    m_gcFlag = false;
    if (--m_refs > 0)
        return;
    // Release is const so that handles to const arrays can let go as well; the last one has to
    // cast that away to destroy the array.
    auto* self = const_cast<CScriptArrayObject*>(this);
    self->~CScriptArrayObject();
    asFreeMem(self);
}

// ---------------------------------------------------------------------------------------------
// Elements

void* CScriptArrayObject::ObjectAt(asUINT index) const
{
    // The address script code expects for a T&: for an object the object itself, for a primitive
    // or a handle the slot. A handle's address therefore needs one more read to reach the object,
    // which Compare and Search do.
    return m_kind == EKind::kObject ? ReadPointer(Slot(index)) : Slot(index);
}

void* CScriptArrayObject::At(asUINT index)
{
    // Outside the range this answers null and sets no script exception, unlike Index.
    return index < m_length ? ObjectAt(index) : nullptr;
}

const void* CScriptArrayObject::At(asUINT index) const
{
    return index < m_length ? ObjectAt(index) : nullptr;
}

bool CScriptArrayObject::MayChange() const
{
    if (m_uses == 0)
        return true;
    SetScriptError(kArrayInUse);
    return false;
}

bool CScriptArrayObject::Grow(asUINT length)
{
    // Capacity never shrinks: Remove and Resize to a smaller length keep the block for later use.
    if (length <= m_capacity)
        return true;
    const std::size_t maxLength = kMaxBytes / m_slotSize;
    if (CScriptMemoryBudget* budget = CScriptMemoryScope::Current(); budget != nullptr && IsScriptRunning())
    {
        // What the budget cannot hold now is refused as the budget's before anything is asked for.
        const std::size_t limit = budget->GetLimit();
        const std::size_t used = budget->GetUsed();
        // Only the room beyond the present capacity counts as new. With 4-byte slots, a capacity
        // of 4 and a wanted length of 10 this is 6 * 4 = 24 bytes.
        const std::size_t grown = (std::size_t{length} - m_capacity) * m_slotSize;
        // A handle element counts a unit: it holds a reference the script library counts.
        const std::size_t units = m_kind == EKind::kHandle ? std::size_t{length} - m_length : 0;
        // The order of the tests matters: `used > limit` has to be ruled out before `limit -
        // used`, which is unsigned and would wrap to a huge number.
        if (std::size_t{length} * m_slotSize > limit || used > limit || grown > limit - used ||
            !budget->MayHoldUnits(budget->GetLiveUnits() + units))
        {
            budget->MarkExceeded();
            SetScriptError(kMemoryBudgetException);
            return false;
        }
    }
    // Tested after the budget, so a script under a budget that asks for far too much gets the
    // memory exception and not this one.
    if (length > maxLength)
    {
        SetScriptError(kTooLarge);
        return false;
    }
    // Half again as much room, when the budget has it: a refused block would end the run.
    std::size_t capacity =
        std::max<std::size_t>(length, std::min<std::size_t>(m_capacity + m_capacity / 2 + 4, maxLength));
    // Spare room is given up when it would take more than half of what the budget has left. From
    // capacity 10 to length 11 the first choice is 10 + 5 + 4 = 19; with 4-byte slots that is 36
    // bytes more, so with 60 bytes left (half is 30) the capacity becomes just 11.
    if (const CScriptMemoryBudget* budget = CScriptMemoryScope::Current())
    {
        const std::size_t limit = budget->GetLimit();
        const std::size_t used = budget->GetUsed();
        const std::size_t room = used < limit ? limit - used : 0;
        if ((capacity - m_capacity) * m_slotSize > room / 2)
            capacity = length;
    }
    // A new block is filled before the old one is freed, so a refused allocation leaves the array
    // as it was.
    auto* data = static_cast<unsigned char*>(asAllocMem(capacity * m_slotSize));
    if (data == nullptr)
    {
        SetScriptError(kOutOfMemory);
        return false;
    }
    // An array that never grew may have no block to copy from, so the copy is skipped at length 0.
    if (m_length > 0)
        std::memcpy(data, m_data, std::size_t{m_length} * m_slotSize);
    // Free slots stay cleared.
    if (m_kind == EKind::kHandle)
        std::memset(data + std::size_t{m_length} * m_slotSize, 0, (capacity - m_length) * m_slotSize);
    // Addresses into the old block end here. References to primitive and handle elements pointed
    // into it; those to objects did not, since the objects stay where they are.
    asFreeMem(m_data);
    m_data = data;
    m_capacity = static_cast<asUINT>(capacity);
    LengthChanged();
    // Work is charged at one unit for 8 bytes moved, plus one: 1000 elements of 4 bytes cost 4000
    // / 8 + 1 = 501. The answer is not used, because the move is already done.
    ChargeNativeWork(std::size_t{m_length} * m_slotSize / 8 + 1);
    return true;
}

bool CScriptArrayObject::MakeDefault(unsigned char* slot)
{
    if (m_kind != EKind::kObject)
    {
        // Zero bytes are the default of both kinds: 0 for a primitive, null for a handle.
        std::memset(slot, 0, m_slotSize);
        return true;
    }
    void* object = Engine()->CreateScriptObject(m_subType);
    // The pointer is written even when it is null. That does no harm, as the callers count the
    // slot into m_length only after success.
    std::memcpy(slot, &object, sizeof object);
    if (object != nullptr && ScriptFailed())
    {
        // Made, but its constructor failed: the script that asked has the exception.
        Drop(slot);
        return false;
    }
    return object != nullptr;
}

// Fills a slot with an element of its own. `value` is what ObjectAt gives: the address of the
// number, of the handle, or of the object. On false the slot holds nothing the caller has to drop.
bool CScriptArrayObject::MakeCopy(unsigned char* slot, const void* value)
{
    switch (m_kind)
    {
    case EKind::kPrimitive:
        std::memcpy(slot, value, m_slotSize);
        return true;
    case EKind::kHandle:
    {
        void* object = ReadPointer(value);
        // Copying a handle shares the object: the new slot needs a reference of its own. A null
        // handle is a valid element and needs none.
        if (object != nullptr)
            Engine()->AddRefScriptObject(object, m_subType);
        std::memcpy(slot, &object, sizeof object);
        return true;
    }
    case EKind::kObject:
    default:
    {
        void* object = value != nullptr
                           ? Engine()->CreateScriptObjectCopy(const_cast<void*>(value), m_subType)
                           : nullptr;
        std::memcpy(slot, &object, sizeof object);
        // A copy can come back although script code failed while making it. It is dropped here, so
        // the caller never sees a half-made element.
        if (object != nullptr && ScriptFailed())
        {
            Drop(slot);
            return false;
        }
        return object != nullptr;
    }
    }
}

void CScriptArrayObject::Drop(const unsigned char* slot)
{
    // The slot itself is not cleared. The caller must overwrite it or put it out of reach, or the
    // same reference would be released twice.
    if (m_kind != EKind::kPrimitive)
        ReleaseLater(Engine(), ReadPointer(slot), m_subType);
}

// Does not ask MayChange, so callers reached from script do that first. Assign relies on this: it
// calls Remove while its own CUse is open.
void CScriptArrayObject::Remove(asUINT start, asUINT count)
{
    if (count == 0 || start >= m_length)
        return;
    // A count past the end is cut to what is there: with length 5, start 3 and count 10, two
    // elements go. The test above has already ruled out a start at or past the end, so the
    // subtraction cannot wrap.
    count = std::min(count, m_length - start);
    const CReleaseScope releases;
    // The removed elements are released once the array is whole without them, in the loop of
    // releases: what they free in turn is freed there, not deeper on the stack.
    for (asUINT i = 0; i < count; ++i)
        Drop(Slot(start + i));
    const asUINT after = m_length - start - count;
    // The tail moves down over the gap and may overlap it, so memmove is needed. With length 5,
    // start 1 and count 2, the two slots from 3 on move to 1.
    if (after > 0)
        std::memmove(Slot(start), Slot(start + count), std::size_t{after} * m_slotSize);
    m_length -= count;
    LengthChanged();
    // Free slots stay cleared.
    if (m_kind == EKind::kHandle)
        std::memset(Slot(m_length), 0, std::size_t{count} * m_slotSize);
    ChargeNativeWork(std::size_t{after} * m_slotSize / 8 + count);
}

// Takes over the references in `slots` when it answers true. On false they are still the caller's,
// who has to drop them. `index` must not be above m_length; the callers check that.
bool CScriptArrayObject::InsertSlots(asUINT index, const unsigned char* slots, asUINT count)
{
    // Added in 64 bits, as the sum of two 32-bit lengths could wrap to a small number and pass
    // Grow.
    if (std::uint64_t{m_length} + count > 0xFFFFFFFFu)
    {
        SetScriptError(kTooLarge);
        return false;
    }
    if (!Grow(m_length + count))
        return false;
    const asUINT after = m_length - index;
    // Opens the gap first. With length 5, index 2 and count 3, slots 2 to 4 move to 5 to 7, and
    // the new bytes then go to 2 to 4.
    if (after > 0)
        std::memmove(Slot(index + count), Slot(index), std::size_t{after} * m_slotSize);
    std::memcpy(Slot(index), slots, std::size_t{count} * m_slotSize);
    m_length += count;
    LengthChanged();
    ChargeNativeWork((std::size_t{after} + count) * m_slotSize / 8 + 1);
    return true;
}

bool CScriptArrayObject::Resize(asUINT length)
{
    if (!MayChange())
        return false;
    if (length <= m_length)
    {
        Remove(length, m_length - length);
        return true;
    }
    // All the room is made before the first constructor runs. Nothing can grow the array while it
    // is in use, so the slots filled below stay where they are.
    if (!Grow(length))
        return false;
    if (m_kind != EKind::kObject)
    {
        // New slots are cleared already for handles (see Grow); primitives are zero too.
        std::memset(Slot(m_length), 0, std::size_t{length - m_length} * m_slotSize);
        ChargeNativeWork(std::size_t{length - m_length} * m_slotSize / 8 + 1);
        m_length = length;
        LengthChanged();
        return true;
    }
    // Each object's constructor is script code: the array is in use while they run, and stops
    // making objects once the memory budget is exceeded or the run ends.
    CNativeNesting nesting;
    if (!nesting.Enter())
        return false;
    const CUse use(*this);
    while (m_length < length)
    {
        if (IsOverMemory())
        {
            SetScriptError(kMemoryBudgetException);
            return false;
        }
        if (!ChargeNativeWork(kObjectWork))
            return false;
        if (!MakeDefault(Slot(m_length)))
        {
            SetScriptError(kElementFailed);
            return false;
        }
        // Counted only once the object is whole, so a failure leaves a valid, shorter array.
        // Growing from 2 to 5, a constructor that fails for index 3 leaves a length of 3.
        ++m_length;
        LengthChanged();
    }
    return true;
}

bool CScriptArrayObject::InsertLast(void* value)
{
    if (!MayChange())
        return false;
    // InsertAt answers nothing, so success is read from the length having grown by one.
    const asUINT before = m_length;
    InsertAt(m_length, value);
    return m_length == before + 1;
}

// ---------------------------------------------------------------------------------------------
// Factories

CScriptArrayObject* CScriptArrayObject::Factory(asITypeInfo* type)
{
    return Create(type);
}

CScriptArrayObject* CScriptArrayObject::FactoryLength(asITypeInfo* type, asUINT length)
{
    CScriptArrayObject* array = Create(type);
    // A failed resize may have left some elements; this Release destroys the array together with
    // them, and the script gets null with the exception already set.
    if (array != nullptr && !array->Resize(length))
    {
        array->Release();
        return nullptr;
    }
    return array;
}

CScriptArrayObject* CScriptArrayObject::FactoryFilled(asITypeInfo* type, asUINT length, void* value)
{
    CScriptArrayObject* array = Create(type);
    if (array == nullptr)
        return nullptr;
    bool made = array->Grow(length);
    if (made)
    {
        CNativeNesting nesting;
        // Only copying an object can run script code, so primitives and handles need no nested
        // state.
        made = array->m_kind != EKind::kObject || nesting.Enter();
        const CUse use(*array);
        for (asUINT i = 0; made && i < length; ++i)
        {
            if (array->m_kind == EKind::kObject && IsOverMemory())
            {
                SetScriptError(kMemoryBudgetException);
                made = false;
            }
            else if (!ChargeNativeWork(array->m_kind == EKind::kPrimitive ? 1 : kObjectWork))
            {
                made = false;
            }
            else if (!array->MakeCopy(array->Slot(i), value))
            {
                SetScriptError(kElementFailed);
                made = false;
            }
            else
            {
                // The collector already knows a collectable array from its constructor, and it may
                // look at it while a copy runs. Raising the length after the slot is filled keeps
                // unfinished slots out of its sight.
                ++array->m_length;
                array->LengthChanged();
            }
        }
    }
    if (!made)
    {
        // The CUse of the inner block has let go by now, so this Release can destroy the array,
        // which drops the elements made so far.
        array->Release();
        return nullptr;
    }
    return array;
}

CScriptArrayObject* CScriptArrayObject::ListFactory(asITypeInfo* type, void* list)
{
    CScriptArrayObject* array = Create(type);
    // Without a list the new array is returned empty.
    if (array == nullptr || list == nullptr)
        return array;
    // The list: its length, then the elements side by side: primitives by their size, handles and
    // objects of reference types by pointer, objects of value types in place (AngelScript frees
    // them all after this returns; what the array keeps, it copies or takes a reference to).
    const auto* bytes = static_cast<const unsigned char*>(list);
    const asUINT length = Read<asUINT>(bytes);
    const unsigned char* element = bytes + sizeof(asUINT);
    const bool inPlace = array->m_kind == EKind::kObject && (array->m_subType->GetFlags() & asOBJ_VALUE) != 0;
    // The step through the list can differ from the array's own slot size: a value type of 24
    // bytes is read every 24 bytes, although the array keeps only a pointer to its copy.
    const std::size_t stride = inPlace ? array->m_subType->GetSize() : array->m_slotSize;
    bool made = array->Grow(length);
    if (made && array->m_kind == EKind::kPrimitive)
    {
        // Primitives lie in the list just as in the block, so a single copy does and no script
        // code runs.
        std::memcpy(array->m_data, element, std::size_t{length} * stride);
        array->m_length = length;
        array->LengthChanged();
        ChargeNativeWork(std::size_t{length} * stride / 8 + 1);
    }
    else if (made)
    {
        CNativeNesting nesting;
        made = nesting.Enter();
        const CUse use(*array);
        for (asUINT i = 0; made && i < length; ++i, element += stride)
        {
            unsigned char* slot = array->Slot(i);
            if (IsOverMemory())
            {
                SetScriptError(kMemoryBudgetException);
                made = false;
            }
            else if (!ChargeNativeWork(kObjectWork))
            {
                made = false;
            }
            else if (inPlace || array->m_kind == EKind::kHandle)
            {
                // `element` is already the address MakeCopy wants: of the object itself for a
                // value type in place, of the pointer for a handle.
                made = array->MakeCopy(slot, element);
            }
            else
            {
                // A reference type's object: the list's reference is AngelScript's, one more is ours.
                void* object = ReadPointer(element);
                if (object != nullptr)
                    array->Engine()->AddRefScriptObject(object, array->m_subType);
                std::memcpy(slot, &object, sizeof object);
                // A null is refused here, as an element kept as an object must exist; only handle
                // arrays may hold null.
                made = object != nullptr;
            }
            if (made)
            {
                ++array->m_length;
                array->LengthChanged();
            }
            else
            {
                SetScriptError(kElementFailed);
            }
        }
    }
    if (!made)
    {
        array->Release();
        return nullptr;
    }
    return array;
}

bool CScriptArrayObject::TemplateCallback(asITypeInfo* type, bool& dontGarbageCollect)
{
    const int typeId = type->GetSubTypeId();
    if (typeId == asTYPEID_VOID)
        return false;
    // Primitives hold no references and cannot be part of a cycle, so the collector is spared such
    // arrays. The cases below take this back where a cycle is possible.
    dontGarbageCollect = true;
    if ((typeId & asTYPEID_MASK_OBJECT) == 0)
        return true;
    asITypeInfo* subType = type->GetSubType();
    const asDWORD flags = subType->GetFlags();
    // The subtype is still the placeholder T and not a real type. Nothing can be checked yet, so
    // the garbage collected form is kept.
    if ((flags & asOBJ_TEMPLATE_SUBTYPE) != 0)
    {
        dontGarbageCollect = false;
        return true;
    }
    if ((typeId & asTYPEID_OBJHANDLE) == 0)
    {
        if ((flags & asOBJ_SCOPED) != 0)
        {
            type->GetEngine()->WriteMessage("array", 0, 0, asMSGTYPE_ERROR,
                                            "The subtype cannot be kept in an array");
            return false;
        }
        // Resize makes new elements with MakeDefault, so a subtype without a default is refused
        // when the array type is first used and not later at run time.
        if (!HasDefault(subType))
        {
            type->GetEngine()->WriteMessage("array", 0, 0, asMSGTYPE_ERROR,
                                            (flags & asOBJ_REF) != 0
                                                ? "The subtype has no default factory"
                                                : "The subtype has no default constructor");
            return false;
        }
        // An array of objects can be part of a cycle just when its elements can hold references
        // that the collector follows.
        dontGarbageCollect = (flags & asOBJ_GC) == 0;
        return true;
    }
    // A handle may name an object of a class derived from its type, which may hold the array.
    const bool mayDerive = (flags & asOBJ_SCRIPT_OBJECT) != 0 && (flags & asOBJ_NOINHERIT) == 0;
    // A handle to a function counts too, since a delegate keeps its object alive. A handle to a
    // final class that is not collectable itself leaves the array out of collection.
    dontGarbageCollect = (flags & asOBJ_GC) == 0 && !mayDerive && (flags & asOBJ_FUNCDEF) == 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Methods

void* CScriptArrayObject::Index(asUINT index)
{
    if (index >= m_length)
    {
        SetScriptError(kOutOfBounds);
        // The null goes back together with the exception, which ends the script before it could
        // use the reference.
        return nullptr;
    }
    return ObjectAt(index);
}

CScriptArrayObject& CScriptArrayObject::Assign(const CScriptArrayObject& other)
{
    // Assigning an array to itself changes nothing. This must be caught before any element is
    // touched, because the old elements are released further on.
    if (&other == this || other.m_type != m_type || !MayChange())
        return *this;
    const asUINT count = other.m_length;
    if (m_kind == EKind::kPrimitive)
    {
        // No script code runs for primitives, so they are copied straight over. If Grow refuses,
        // the old contents stay.
        if (Grow(count))
        {
            if (count > 0)
                std::memcpy(m_data, other.m_data, std::size_t{count} * m_slotSize);
            m_length = count;
            LengthChanged();
            ChargeNativeWork(std::size_t{count} * m_slotSize / 8 + 1);
        }
        return *this;
    }
    // The copies are made first (script code for objects, while both arrays are in use), then
    // take the old elements' place; those are released once the array holds the copies and is no
    // longer in use.
    const CReleaseScope releases;
    // Declared after the scope of releases, so it is destroyed before it: the array is free again
    // when the old elements' destructors run.
    const CUse use(*this);
    std::vector<unsigned char> made;
    try
    {
        made.resize(std::size_t{count} * m_slotSize);
    }
    catch (const std::bad_alloc&)
    {
        SetScriptError(kOutOfMemory);
        return *this;
    }
    const asUINT done = CopyElementsOf(other, count, made.data());
    const bool complete = done == count;
    // Grow comes before Remove, so a refusal still finds the old elements in place. After Remove
    // the length is 0 and the slots can be overwritten without losing a reference.
    if (complete && Grow(count))
    {
        Remove(0, m_length);
        if (count > 0)
            std::memcpy(m_data, made.data(), made.size());
        m_length = count;
        LengthChanged();
        return *this;
    }
    // Gives back the copies that found no place. If 3 of 5 were made, those three are dropped and
    // the array keeps its old elements.
    for (asUINT i = 0; i < done; ++i)
        Drop(&made[std::size_t{i} * m_slotSize]);
    return *this;
}

void CScriptArrayObject::InsertAt(asUINT index, void* value)
{
    if (!MayChange())
        return;
    if (index > m_length)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    const CReleaseScope releases;
    unsigned char made[sizeof(void*)] = {};
    {
        CNativeNesting nesting;
        if (m_kind == EKind::kObject && !nesting.Enter())
            return;
        // A copy constructor may try to change this array. It is refused, so the index checked
        // above is still valid when the slot goes in.
        const CUse use(*this);
        if (m_kind == EKind::kObject && IsOverMemory())
        {
            SetScriptError(kMemoryBudgetException);
            return;
        }
        // The copy is made before InsertSlots moves anything, because `value` may point into this
        // very array, as in a.insertLast(a[0]), and Grow would free the block under it.
        if (!MakeCopy(made, value))
        {
            SetScriptError(kElementFailed);
            return;
        }
    }
    if (!InsertSlots(index, made, 1))
        Drop(made);
}

void CScriptArrayObject::InsertLastValue(void* value)
{
    InsertAt(m_length, value);
}

// Fills `made` from the front and answers how many slots are done. The caller owns those
// references, and compares the answer with `count` to see whether all were made.
asUINT CScriptArrayObject::CopyElementsOf(const CScriptArrayObject& other, asUINT count, unsigned char* made)
{
    CNativeNesting nesting;
    if (m_kind == EKind::kObject && !nesting.Enter())
        return 0;
    // Keeps `other` alive and unchanged while copying runs script code, so `count`, taken from its
    // length earlier, stays right.
    const CUse otherUse(other);
    asUINT done = 0;
    for (; done < count; ++done)
    {
        if (m_kind == EKind::kObject && IsOverMemory())
        {
            SetScriptError(kMemoryBudgetException);
            break;
        }
        if (!ChargeNativeWork(kObjectWork))
            break;
        if (!MakeCopy(&made[std::size_t{done} * m_slotSize], other.ObjectAt(done)))
        {
            SetScriptError(kElementFailed);
            break;
        }
    }
    return done;
}

void CScriptArrayObject::InsertArrayAt(asUINT index, const CScriptArrayObject& other)
{
    if (!MayChange())
        return;
    if (index > m_length)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    // An array of another type or an empty one is passed over without an exception.
    if (other.m_type != m_type || other.m_length == 0)
        return;
    const asUINT count = other.m_length;
    const CReleaseScope releases;
    std::vector<unsigned char> made;
    try
    {
        made.resize(std::size_t{count} * m_slotSize);
    }
    catch (const std::bad_alloc&)
    {
        SetScriptError(kOutOfMemory);
        return;
    }
    asUINT done = 0;
    if (m_kind == EKind::kPrimitive)
    {
        // Goes through a buffer of its own, as `other` may be this array. Inserting [1, 2] into
        // itself at 1 reads both numbers before the shift and gives [1, 1, 2, 2].
        std::memcpy(made.data(), other.m_data, made.size());
        done = count;
    }
    else
    {
        const CUse use(*this);
        done = CopyElementsOf(other, count, made.data());
    }
    if (done == count && InsertSlots(index, made.data(), count))
        return;
    for (asUINT i = 0; i < done; ++i)
        Drop(&made[std::size_t{i} * m_slotSize]);
}

void CScriptArrayObject::RemoveAt(asUINT index)
{
    if (!MayChange())
        return;
    if (index >= m_length)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    Remove(index, 1);
}

void CScriptArrayObject::RemoveLast()
{
    if (!MayChange())
        return;
    if (m_length == 0)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    Remove(m_length - 1, 1);
}

void CScriptArrayObject::RemoveRange(asUINT start, asUINT count)
{
    if (!MayChange())
        return;
    // A start equal to the length is allowed and removes nothing. With length 4, a start of 4 is
    // fine and 5 is out of bounds.
    if (start > m_length)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    Remove(start, count);
}

void CScriptArrayObject::Reserve(asUINT length)
{
    if (MayChange())
        Grow(length);
}

void CScriptArrayObject::ResizeValue(asUINT length)
{
    // The answer is dropped since the script declaration returns void; a failure reaches the
    // script as the exception Resize has set.
    Resize(length);
}

asUINT CScriptArrayObject::LengthValue() const
{
    return m_length;
}

bool CScriptArrayObject::IsEmptyValue() const
{
    return m_length == 0;
}

void CScriptArrayObject::SortAsc()
{
    Sort(0, m_length, true, nullptr);
}

void CScriptArrayObject::SortAscRange(asUINT start, asUINT count)
{
    Sort(start, count, true, nullptr);
}

void CScriptArrayObject::SortDesc()
{
    Sort(0, m_length, false, nullptr);
}

void CScriptArrayObject::SortDescRange(asUINT start, asUINT count)
{
    Sort(start, count, false, nullptr);
}

void CScriptArrayObject::SortBy(asIScriptFunction* less, asUINT start, asUINT count)
{
    if (less == nullptr)
    {
        SetScriptError("Null pointer access");
        return;
    }
    // The `true` has no effect here: with `less` given, Sort takes its answer alone and does not
    // look at `ascending`.
    Sort(start, count, true, less);
}

void CScriptArrayObject::Sort(asUINT start, asUINT count, bool ascending, asIScriptFunction* less)
{
    if (!MayChange())
        return;
    if (start > m_length)
    {
        SetScriptError(kOutOfBounds);
        return;
    }
    // This is also what makes the script default of uint(-1) mean "to the end": with length 6 and
    // start 2 it becomes 4.
    count = std::min(count, m_length - start);
    if (count < 2)
        return;
    // Held to the end: a comparison may let go of the array. The sort orders the elements'
    // places, read afresh at each comparison (a comparison may assign an element).
    const CUse use(*this);
    std::vector<asUINT> order;
    try
    {
        order.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        SetScriptError(kOutOfMemory);
        return;
    }
    for (asUINT i = 0; i < count; ++i)
        order[i] = start + i;
    // A merge sort takes about n log n comparisons; the natives' share is charged as it goes.
    if (m_kind == EKind::kPrimitive && less == nullptr)
    {
        const asUINT size = m_slotSize;
        const int typeId = m_subTypeId;
        std::uint64_t compared = 0;
        const bool sorted = MergeSort(order,
                                      [&](asUINT a, asUINT b, bool& first)
                                      {
                                          const int result =
                                              ComparePrimitives(typeId, size, Slot(a), Slot(b));
                                          // Descending turns the test around and not the finished
                                          // order, so elements that compare equal keep their
                                          // places relative to each other in both directions.
                                          first = ascending ? result < 0 : result > 0;
                                          // Work is charged in batches of 1024 comparisons, at 4
                                          // units for each. When the charge is refused, the false
                                          // ends the sort.
                                          if ((++compared & 1023) == 0)
                                              return ChargeNativeWork(1024 * 4);
                                          return true;
                                      });
        if (!sorted)
            order.clear();
    }
    else
    {
        SCompare compare;
        if (less == nullptr)
        {
            // Only opCmp will do here: opEquals cannot tell which of two elements goes first.
            compare.opCmp = FindComparison(m_subType, "opCmp", asTYPEID_INT32, compare.byReference);
            if (compare.opCmp == nullptr)
            {
                SetScriptError(kNoComparison);
                return;
            }
        }
        CScriptCallbacks calls(Engine());
        compare.calls = &calls;
        const bool sorted =
            MergeSort(order,
                      [&](asUINT a, asUINT b, bool& first)
                      {
                          if (less != nullptr)
                          {
                              // The steps of a call must keep this order: prepare, set both
                              // arguments, run, and only then read the answer. A failure at one of
                              // them stops the sort.
                              asIScriptContext* context = calls.Prepare(less, nullptr);
                              if (context == nullptr || context->SetArgAddress(0, ObjectAt(a)) < 0 ||
                                  context->SetArgAddress(1, ObjectAt(b)) < 0 || !calls.Run())
                                  return false;
                              first = context->GetReturnByte() != 0;
                              return true;
                          }
                          int result = 0;
                          if (!Compare(compare, ObjectAt(a), ObjectAt(b), result))
                              return false;
                          first = ascending ? result < 0 : result > 0;
                          return true;
                      });
        if (!sorted)
            order.clear();
    }
    if (order.size() != count)
        return;
    // The new order: the places' contents moved as found (the array kept its length meanwhile).
    std::vector<unsigned char> slots(std::size_t{count} * m_slotSize);
    // The slots are gathered in a side buffer before any is written, as writing in place would
    // overwrite some still to be read. With start 2 and order 4, 2, 3, slots 2 to 4 receive what
    // lay in 4, 2 and 3. References only change places, so no count changes.
    for (asUINT i = 0; i < count; ++i)
        std::memcpy(&slots[std::size_t{i} * m_slotSize], Slot(order[i]), m_slotSize);
    std::memcpy(Slot(start), slots.data(), slots.size());
}

// Answers false when the call could not be made or did not finish; `result` then means nothing.
// Otherwise `result` is -1, 0 or 1, with opCmp called on the first element and the second as its
// argument.
bool CScriptArrayObject::Compare(SCompare& compare, const void* a, const void* b, int& result) const
{
    const void* first = m_kind == EKind::kHandle ? ReadPointer(a) : a;
    const void* second = m_kind == EKind::kHandle ? ReadPointer(b) : b;
    if (first == nullptr || second == nullptr)
    {
        // A null handle goes before any object.
        result = first == second ? 0 : first == nullptr ? -1 : 1;
        return true;
    }
    asIScriptFunction* function = compare.opCmp != nullptr ? compare.opCmp : compare.opEquals;
    asIScriptContext* context = compare.calls->Prepare(function, const_cast<void*>(first));
    if (context == nullptr)
        return false;
    const int set = compare.byReference ? context->SetArgAddress(0, const_cast<void*>(second))
                                        : context->SetArgObject(0, const_cast<void*>(second));
    if (set < 0 || !compare.calls->Run())
        return false;
    if (compare.opCmp != nullptr)
    {
        // The return value is read as an unsigned word and cast back to signed, so a script's -1
        // is negative again. A result such as -7 or 12 is brought down to -1 or 1.
        const int value = static_cast<int>(context->GetReturnDWord());
        result = value < 0 ? -1 : value > 0 ? 1 : 0;
    }
    else
    {
        // opEquals gives 0 for equal and 1 for different, which says nothing about order. It suits
        // Search and Equals but not Sort.
        result = context->GetReturnByte() != 0 ? 0 : 1;
    }
    return true;
}

void CScriptArrayObject::Reverse()
{
    if (!MayChange())
        return;
    // Also keeps the `m_length - 1` below from wrapping when the array is empty.
    if (m_length < 2)
        return;
    // Large enough for any slot: a pointer or an 8-byte number, whichever is wider on the
    // platform.
    unsigned char swap[sizeof(double) > sizeof(void*) ? sizeof(double) : sizeof(void*)];
    // The two ends walk towards each other. With length 5, slots 0 and 4 and then 1 and 3 change
    // places, and the middle one stays.
    for (asUINT low = 0, high = m_length - 1; low < high; ++low, --high)
    {
        std::memcpy(swap, Slot(low), m_slotSize);
        std::memcpy(Slot(low), Slot(high), m_slotSize);
        std::memcpy(Slot(high), swap, m_slotSize);
    }
    ChargeNativeWork(m_length);
}

int CScriptArrayObject::Search(asUINT start, void* value, bool byReference) const
{
    // A start past the end is not an error here: it answers -1, like a value that was not found.
    if (start >= m_length || value == nullptr)
        return -1;
    if (byReference)
    {
        // By reference means the same object and not an equal one, so no script code runs. Handles
        // are read through first; the addresses of the two handles themselves would differ even
        // when they name the same object.
        const void* wanted = m_kind == EKind::kHandle ? ReadPointer(value) : value;
        for (asUINT i = start; i < m_length; ++i)
        {
            const void* element = m_kind == EKind::kHandle ? ReadPointer(Slot(i)) : ObjectAt(i);
            if (element == wanted)
                return i;
        }
        ChargeNativeWork(m_length - start);
        return -1;
    }
    if (m_kind == EKind::kPrimitive)
    {
        for (asUINT i = start; i < m_length; ++i)
        {
            if (ComparePrimitives(m_subTypeId, m_slotSize, Slot(i), value) == 0 &&
                (!IsFloat(m_subTypeId) || ComparePrimitives(m_subTypeId, m_slotSize, value, Slot(i)) == 0))
                return static_cast<int>(i);
            // Charges the search in batches of 4096 elements, counted from `start`. A refused
            // charge ends it with -1.
            if (((i - start) & 4095) == 4095 && !ChargeNativeWork(4096 * 2))
                return -1;
        }
        return -1;
    }
    SCompare compare;
    compare.opEquals = FindComparison(m_subType, "opEquals", asTYPEID_BOOL, compare.byReference);
    // opCmp is the second choice; an answer of 0 from it counts as equal.
    if (compare.opEquals == nullptr)
        compare.opCmp = FindComparison(m_subType, "opCmp", asTYPEID_INT32, compare.byReference);
    if (compare.opEquals == nullptr && compare.opCmp == nullptr)
    {
        SetScriptError(kNoComparison);
        return -1;
    }
    // Although find is const, the comparison it calls is script code that could try to change the
    // array. While it is in use the length and the slots stay as the loop expects.
    const CUse use(*this);
    CScriptCallbacks calls(Engine());
    compare.calls = &calls;
    for (asUINT i = start; i < m_length; ++i)
    {
        int result = 0;
        if (!Compare(compare, ObjectAt(i), value, result))
            return -1;
        if (result == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int CScriptArrayObject::Find(void* value) const
{
    return Search(0, value, false);
}

int CScriptArrayObject::FindFrom(asUINT start, void* value) const
{
    return Search(start, value, false);
}

int CScriptArrayObject::FindByRef(void* value) const
{
    return Search(0, value, true);
}

int CScriptArrayObject::FindByRefFrom(asUINT start, void* value) const
{
    return Search(start, value, true);
}

bool CScriptArrayObject::Equals(const CScriptArrayObject& other) const
{
    if (other.m_type != m_type || other.m_length != m_length)
        return false;
    // The same array is equal to itself without asking its elements, even when their type has no
    // comparison.
    if (&other == this)
        return true;
    if (m_kind == EKind::kPrimitive)
    {
        for (asUINT i = 0; i < m_length; ++i)
            if (ComparePrimitives(m_subTypeId, m_slotSize, Slot(i), other.Slot(i)) != 0 ||
                (IsFloat(m_subTypeId) &&
                 ComparePrimitives(m_subTypeId, m_slotSize, other.Slot(i), Slot(i)) != 0))
                return false;
        ChargeNativeWork(m_length);
        return true;
    }
    SCompare compare;
    compare.opEquals = FindComparison(m_subType, "opEquals", asTYPEID_BOOL, compare.byReference);
    if (compare.opEquals == nullptr)
        compare.opCmp = FindComparison(m_subType, "opCmp", asTYPEID_INT32, compare.byReference);
    // Tested before the loop, so two separate empty arrays of such a type raise the exception too.
    if (compare.opEquals == nullptr && compare.opCmp == nullptr)
    {
        SetScriptError(kNoComparison);
        return false;
    }
    const CUse use(*this);
    // Both arrays need holding: the script code called for one element could otherwise resize
    // either of them, and the loop relies on their lengths being equal.
    const CUse otherUse(other);
    CScriptCallbacks calls(Engine());
    compare.calls = &calls;
    for (asUINT i = 0; i < m_length; ++i)
    {
        int result = 0;
        // A comparison that failed and one that found a difference both answer false here.
        if (!Compare(compare, ObjectAt(i), other.ObjectAt(i), result) || result != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Garbage collection

void CScriptArrayObject::EnumReferences(asIScriptEngine* engine)
{
    if (m_kind == EKind::kPrimitive)
        return;
    const bool valueType = (m_subType->GetFlags() & asOBJ_VALUE) != 0;
    for (asUINT i = 0; i < m_length; ++i)
    {
        void* object = ReadPointer(Slot(i));
        // A value type's object has no reference count for the collector to follow, so it is asked
        // for the references it holds itself. Handles and reference types are reported directly.
        if (object != nullptr && valueType)
            engine->ForwardGCEnumReferences(object, m_subType);
        else if (object != nullptr)
            engine->GCEnumCallback(object);
    }
}

void CScriptArrayObject::ReleaseAllReferences(asIScriptEngine* /*engine*/)
{
    // The collector breaks a cycle the array is part of; it never does so with a native at work on
    // the array, which keeps it alive.
    if (m_uses == 0)
        Remove(0, m_length);
}

// ---------------------------------------------------------------------------------------------
// Registration

bool RegisterScriptArrayType(asIScriptEngine* engine)
{
    using A = CScriptArrayObject;
    const auto ok = [](int r) { return r >= 0; };
    bool r = ok(engine->RegisterObjectType("array<class T>", 0, asOBJ_REF | asOBJ_GC | asOBJ_TEMPLATE));
    // Both helpers test `r` first, so after one failed registration the rest are skipped and the
    // function answers false.
    const auto behaviour =
        [&](asEBehaviours kind, const char* declaration, const asSFuncPtr& function, asDWORD call)
    { r = r && ok(engine->RegisterObjectBehaviour("array<T>", kind, declaration, function, call)); };
    const auto method = [&](const char* declaration, const asSFuncPtr& function)
    { r = r && ok(engine->RegisterObjectMethod("array<T>", declaration, function, asCALL_THISCALL)); };
    // The int&in that opens the template callback and the factories is the array's type
    // information, passed by the engine and not by the script.
    behaviour(asBEHAVE_TEMPLATE_CALLBACK, "bool f(int&in, bool&out)", asFUNCTION(A::TemplateCallback),
              asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY, "array<T>@ f(int&in)", asFUNCTION(A::Factory), asCALL_CDECL);
    // Marked explicit so that a plain uint is not silently turned into an array where one is
    // expected.
    behaviour(asBEHAVE_FACTORY, "array<T>@ f(int&in, uint length) explicit", asFUNCTION(A::FactoryLength),
              asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY, "array<T>@ f(int&in, uint length, const T &in value)",
              asFUNCTION(A::FactoryFilled), asCALL_CDECL);
    // The pattern {repeat T} decides the layout of the buffer ListFactory reads: a count, then the
    // elements. The two must be changed together.
    behaviour(asBEHAVE_LIST_FACTORY, "array<T>@ f(int&in type, int&in list) {repeat T}",
              asFUNCTION(A::ListFactory), asCALL_CDECL);
    behaviour(asBEHAVE_ADDREF, "void f()", asMETHOD(A, AddRef), asCALL_THISCALL);
    behaviour(asBEHAVE_RELEASE, "void f()", asMETHOD(A, Release), asCALL_THISCALL);
    method("T &opIndex(uint index)", asMETHOD(A, Index));
    // One native serves both forms; the const in this declaration is what keeps script code from
    // writing through a const array.
    method("const T &opIndex(uint index) const", asMETHOD(A, Index));
    method("array<T> &opAssign(const array<T>&in)", asMETHOD(A, Assign));
    method("void insertAt(uint index, const T&in value)", asMETHOD(A, InsertAt));
    method("void insertAt(uint index, const array<T>& arr)", asMETHOD(A, InsertArrayAt));
    method("void insertLast(const T&in value)", asMETHOD(A, InsertLastValue));
    method("void removeAt(uint index)", asMETHOD(A, RemoveAt));
    method("void removeLast()", asMETHOD(A, RemoveLast));
    method("void removeRange(uint start, uint count)", asMETHOD(A, RemoveRange));
    method("uint length() const", asMETHOD(A, LengthValue));
    method("void reserve(uint length)", asMETHOD(A, Reserve));
    method("void resize(uint length)", asMETHOD(A, ResizeValue));
    method("void sortAsc()", asMETHOD(A, SortAsc));
    method("void sortAsc(uint startAt, uint count)", asMETHOD(A, SortAscRange));
    method("void sortDesc()", asMETHOD(A, SortDesc));
    method("void sortDesc(uint startAt, uint count)", asMETHOD(A, SortDescRange));
    method("void reverse()", asMETHOD(A, Reverse));
    method("int find(const T&in if_handle_then_const value) const", asMETHOD(A, Find));
    method("int find(uint startAt, const T&in if_handle_then_const value) const", asMETHOD(A, FindFrom));
    method("int findByRef(const T&in if_handle_then_const value) const", asMETHOD(A, FindByRef));
    method("int findByRef(uint startAt, const T&in if_handle_then_const value) const",
           asMETHOD(A, FindByRefFrom));
    method("bool opEquals(const array<T>&in) const", asMETHOD(A, Equals));
    method("bool isEmpty() const", asMETHOD(A, IsEmptyValue));
    // The function type must be registered before `sort`, whose declaration names it.
    r = r &&
        ok(engine->RegisterFuncdef(
            "bool array<T>::less(const T&in if_handle_then_const a, const T&in if_handle_then_const b)"));
    method("void sort(const less&in, uint startAt = 0, uint count = uint(-1))", asMETHOD(A, SortBy));
    // These five behaviours are what the engine requires of a type registered with asOBJ_GC. The
    // collector uses them to count, mark and break cycles that run through arrays.
    behaviour(asBEHAVE_GETREFCOUNT, "int f()", asMETHOD(A, GetRefCount), asCALL_THISCALL);
    behaviour(asBEHAVE_SETGCFLAG, "void f()", asMETHOD(A, SetGCFlag), asCALL_THISCALL);
    behaviour(asBEHAVE_GETGCFLAG, "bool f()", asMETHOD(A, GetGCFlag), asCALL_THISCALL);
    behaviour(asBEHAVE_ENUMREFS, "void f(int&in)", asMETHOD(A, EnumReferences), asCALL_THISCALL);
    behaviour(asBEHAVE_RELEASEREFS, "void f(int&in)", asMETHOD(A, ReleaseAllReferences), asCALL_THISCALL);
    // Makes T[] another way to write array<T> in scripts; the type has to be registered by then.
    r = r && ok(engine->RegisterDefaultArrayType("array<T>"));
    return r;
}

} // namespace Velto::AngelScriptEngine
