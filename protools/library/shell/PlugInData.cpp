/*
 * Lays out data blocks at run time and moves their field values between a local and a host copy.
 * Constructing a structure makes it the current one; descriptors made next take offsets from it,
 * and the accessors of CPlugInData use those offsets to copy bytes. The local copy is allocated
 * once, at the size reached by then, so the descriptors must exist before the first read or write.
 * DescribeData gives the host the place to store its own block.
 */
#include "protools/library/shell/PlugInData.h"

#include <cstring>
#include <new>

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/Description.h"
#include "protools/library/shell/ShellErrors.h"

// Order matters: if another structure is constructed in between, the field lands in that one.
// Without a current structure the descriptor stays unbound at offset 0.
CFieldDescriptor::CFieldDescriptor(EWidth width)
    : m_structure(static_cast<CSmartStructure*>(GetCurrentSmartStructure()))
{
    if (m_structure == nullptr)
    {
        return;
    }
    if (width == EWidth::kPointer)
    {
        m_structure->AddPointerField(*this);
    }
    else
    {
        m_structure->AddLongField(*this);
    }
}

// --- CSmartStructure ------------------------------------------------------------------------------

CSmartStructure::CSmartStructure()
{
    // Done in the base constructor, so descriptors that are members of a derived class already
    // find their own structure as the current one.
    NoteSmartStructureConstructed(this);
}

CSmartStructure::~CSmartStructure()
{
    m_members.Clear();
}

// The old size is the new field's offset. A long, a pointer and a long get 0, 4 and 12 with 8-byte
// pointers, for a size of 16; such offsets can be unaligned, hence the memcpy in Read and Write.
std::int32_t CSmartStructure::TakeOffset(std::int32_t width)
{
    const std::int32_t offset = m_size;
    m_size += width;
    return offset;
}

void CSmartStructure::AddIntField(std::int32_t* offset)
{
    *offset = TakeOffset(4);
}

void CSmartStructure::AddLongField(CFieldDescriptor& field)
{
    field.m_offset = TakeOffset(4);
}

void CSmartStructure::AddFloatField(std::int32_t* offset)
{
    *offset = TakeOffset(4);
}

void CSmartStructure::AddDoubleField(std::int32_t* offset)
{
    *offset = TakeOffset(8);
}

void CSmartStructure::AddByteField(std::int32_t* offset)
{
    *offset = TakeOffset(1);
}

void CSmartStructure::AddPointerField(CFieldDescriptor& field)
{
    field.m_offset = TakeOffset(static_cast<std::int32_t>(sizeof(void*)));
}

SInt32 CSmartStructure::GetInt(const CFieldDescriptor&)
{
    return 0;
}
SInt32 CSmartStructure::GetLong(const CFieldDescriptor&)
{
    return 0;
}
float CSmartStructure::GetFloat(const CFieldDescriptor&)
{
    return 0.0f;
}
double CSmartStructure::GetDouble(const CFieldDescriptor&)
{
    return 0.0;
}
void* CSmartStructure::GetPointer(const CFieldDescriptor&)
{
    return nullptr;
}
// CPlugInData overrides the other getters and setters, but not GetByte and SetByte.
void CSmartStructure::GetByte(const CFieldDescriptor&) {}
void CSmartStructure::SetInt(const CFieldDescriptor&, SInt32) {}
void CSmartStructure::SetLong(const CFieldDescriptor&, SInt32) {}
void CSmartStructure::SetFloat(const CFieldDescriptor&, float) {}
void CSmartStructure::SetDouble(const CFieldDescriptor&, double) {}
void CSmartStructure::SetByte(const CFieldDescriptor&, UInt8) {}
void CSmartStructure::SetPointer(const CFieldDescriptor&, void*) {}

// --- CPlugInData ----------------------------------------------------------------------------------

CPlugInData::CPlugInData()
{
    RegisterSmartStructure(this, kSmartStructurePlugInData);
}

CPlugInData::~CPlugInData()
{
    UnregisterSmartStructure(this);
    // Only the local copy is owned; the host's block is left alone.
    delete[] m_localCopy;
}

std::uint8_t* CPlugInData::GetLocalCopy()
{
    if (m_localCopy == nullptr)
    {
        if (GetSize() == 0)
        {
            ThrowShellStatus(kShellNoStructure);
        }
        // Zeroed: the host receives this block whole, also the fields nobody wrote yet.
        m_localCopy = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(GetSize())]();
        if (m_localCopy == nullptr)
        {
            ThrowShellStatus(kShellOutOfMemory);
        }
    }
    return m_localCopy;
}

template <typename T> T CPlugInData::Read(const CFieldDescriptor& field)
{
    std::uint8_t* local = GetLocalCopy();
    T value{};
    const std::int32_t offset = field.GetOffset();
    // A field that does not fit whole reads as 0, and Write ignores it: in a block of 12 bytes, a
    // double at offset 8 would end at 16.
    if (offset < 0 || offset + static_cast<std::int32_t>(sizeof(T)) > GetSize())
    {
        return value;
    }
    if (m_hostCopy != nullptr)
    {
        std::memcpy(&value, static_cast<const std::uint8_t*>(m_hostCopy) + offset, sizeof value);
        // Keeps the local copy in step, so that a later PushToHost does not put an older value of
        // this field back.
        std::memcpy(local + offset, &value, sizeof value);
        return value;
    }
    std::memcpy(&value, local + offset, sizeof value);
    return value;
}

template <typename T> void CPlugInData::Write(const CFieldDescriptor& field, T value)
{
    std::uint8_t* local = GetLocalCopy();
    const std::int32_t offset = field.GetOffset();
    if (offset < 0 || offset + static_cast<std::int32_t>(sizeof(T)) > GetSize())
    {
        return;
    }
    if (m_hostCopy != nullptr)
    {
        std::memcpy(static_cast<std::uint8_t*>(m_hostCopy) + offset, &value, sizeof value);
    }
    std::memcpy(local + offset, &value, sizeof value);
}

SInt32 CPlugInData::GetInt(const CFieldDescriptor& field)
{
    return Read<SInt32>(field);
}
SInt32 CPlugInData::GetLong(const CFieldDescriptor& field)
{
    return Read<SInt32>(field);
}
float CPlugInData::GetFloat(const CFieldDescriptor& field)
{
    return Read<float>(field);
}
double CPlugInData::GetDouble(const CFieldDescriptor& field)
{
    return Read<double>(field);
}
void* CPlugInData::GetPointer(const CFieldDescriptor& field)
{
    return Read<void*>(field);
}
void CPlugInData::SetInt(const CFieldDescriptor& field, SInt32 value)
{
    Write(field, value);
}
void CPlugInData::SetLong(const CFieldDescriptor& field, SInt32 value)
{
    Write(field, value);
}
void CPlugInData::SetFloat(const CFieldDescriptor& field, float value)
{
    Write(field, value);
}
void CPlugInData::SetDouble(const CFieldDescriptor& field, double value)
{
    Write(field, value);
}
void CPlugInData::SetPointer(const CFieldDescriptor& field, void* value)
{
    Write(field, value);
}

SInt32 CPlugInData::GetKind()
{
    return 0;
}

void CPlugInData::DescribeData()
{
    // The host can store its block's address in m_hostCopy while the description is sent, and
    // comparing with the earlier value reveals this. An unchanged block needs no push, since Write
    // already updates it.
    void* const before = m_hostCopy;
    CDescriptionList list;
    list.AddWord(1);
    list.AddWord(static_cast<UInt32>(GetKind()));
    list.AddWord(static_cast<UInt32>(GetSize()));
    list.AddPointer(&m_hostCopy);
    SendDescription(this, list);
    if (m_hostCopy != before)
    {
        PushToHost();
    }
}

void CPlugInData::PushToHost()
{
    // Without a local copy no field has been read or written yet, so the host's block keeps its
    // contents.
    if (m_hostCopy != nullptr && m_localCopy != nullptr)
    {
        std::memcpy(m_hostCopy, m_localCopy, static_cast<std::size_t>(GetSize()));
    }
}
