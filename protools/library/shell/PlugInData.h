#pragma once

// Data blocks a plug-in shares with the host. A block's fields are laid out at run time (each
// field descriptor, made right after its structure, asks the structure constructed last for an
// offset); the plug-in keeps a local copy and announces the block; when the host answers with a
// block of its own, every write goes to both copies and every read takes the host's.
//
// Layout: fields follow each other without padding, 4 bytes for int, long and float fields, 8
// for doubles, 1 for bytes, and pointer size for pointer fields (the widened fields of records
// that carry addresses). A new local copy is zeroed, so that fields the owner has not written
// reach the host as 0.
//
// Threads: the host's main thread; the host may read its copy at any time.

#include <cstdint>

#include "platform/protools/FicTypes.h"
#include "protools/library/shell/Set.h"

class CSmartStructure;

class CFieldDescriptor
{
public:
    enum class EWidth
    {
        k32,
        kPointer,
    };

    // Binds to the structure constructed last and takes the next offset of it.
    explicit CFieldDescriptor(EWidth width = EWidth::k32);

    std::int32_t GetOffset() const { return m_offset; }
    CSmartStructure* GetStructure() const { return m_structure; }

private:
    friend class CSmartStructure;

    std::int32_t m_offset = 0;
    CSmartStructure* m_structure = nullptr;
};

class CSmartStructure
{
public:
    // Becomes the structure that the descriptors made next bind to.
    CSmartStructure();
    CSmartStructure(const CSmartStructure&) = delete;
    CSmartStructure& operator=(const CSmartStructure&) = delete;

    // --- virtual operations, in slot order ---
    virtual ~CSmartStructure();
    virtual void AddIntField(std::int32_t* offset);
    virtual void AddLongField(CFieldDescriptor& field);
    virtual void AddFloatField(std::int32_t* offset);
    virtual void AddDoubleField(std::int32_t* offset);
    virtual void AddByteField(std::int32_t* offset);
    virtual SInt32 GetInt(const CFieldDescriptor& field);
    virtual SInt32 GetLong(const CFieldDescriptor& field);
    virtual float GetFloat(const CFieldDescriptor& field);
    virtual double GetDouble(const CFieldDescriptor& field);
    virtual void GetByte(const CFieldDescriptor& field);
    virtual void SetInt(const CFieldDescriptor& field, SInt32 value);
    virtual void SetLong(const CFieldDescriptor& field, SInt32 value);
    virtual void SetFloat(const CFieldDescriptor& field, float value);
    virtual void SetDouble(const CFieldDescriptor& field, double value);
    virtual void SetByte(const CFieldDescriptor& field, UInt8 value);
    // Pointer-sized fields of this build.
    virtual void AddPointerField(CFieldDescriptor& field);
    virtual void* GetPointer(const CFieldDescriptor& field);
    virtual void SetPointer(const CFieldDescriptor& field, void* value);

    std::int32_t GetSize() const { return m_size; }

protected:
    std::int32_t TakeOffset(std::int32_t width);

private:
    CSet<void*> m_members;
    std::int32_t m_size = 0;
};

class CPlugInData : public CSmartStructure
{
public:
    // Registers the block as kind 8.
    CPlugInData();
    ~CPlugInData() override;

    SInt32 GetInt(const CFieldDescriptor& field) override;
    SInt32 GetLong(const CFieldDescriptor& field) override;
    float GetFloat(const CFieldDescriptor& field) override;
    double GetDouble(const CFieldDescriptor& field) override;
    void SetInt(const CFieldDescriptor& field, SInt32 value) override;
    void SetLong(const CFieldDescriptor& field, SInt32 value) override;
    void SetFloat(const CFieldDescriptor& field, float value) override;
    void SetDouble(const CFieldDescriptor& field, double value) override;
    void* GetPointer(const CFieldDescriptor& field) override;
    void SetPointer(const CFieldDescriptor& field, void* value) override;
    virtual SInt32 GetKind();
    // Announces the block: 1, kind, size, the address of the host-copy field. When the host
    // supplied a new block meanwhile, it receives the current values.
    virtual void DescribeData();
    // Copies the local copy over the host's, when both exist.
    virtual void PushToHost();

    void* GetHostCopy() const { return m_hostCopy; }
    // The local copy, made on first use; throws kShellNoStructure (size 0) or kShellOutOfMemory.
    std::uint8_t* GetLocalCopy();

private:
    template <typename T> T Read(const CFieldDescriptor& field);
    template <typename T> void Write(const CFieldDescriptor& field, T value);

    void* m_hostCopy = nullptr;
    std::uint8_t* m_localCopy = nullptr;
    [[maybe_unused]] SInt32 m_reserved = 0;
};

class CPlugInParameters : public CPlugInData
{
public:
    SInt32 GetKind() override { return 1; }
};

class CPlugInStatus : public CPlugInData
{
public:
    SInt32 GetKind() override { return 2; }
};

class CPlugInTempData : public CPlugInData
{
public:
    SInt32 GetKind() override { return 3; }
};

// The adaptor plug-in's instance record (S_RTASP_CustomDataRecord is its layout).
class S_RTASP_CustomDataAdmin : public CPlugInData
{
};
