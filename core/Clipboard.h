#pragma once

// The system clipboard: byte blocks stored under named formats on the Cocoa pasteboard.
// Used from the GUI thread; adds no locking of its own.

#include "core/CharString.h"
#include "core/ConstBuffer.h"
#include "core/Iterator.h"

class NSArray;
class NSData;
class NSObject;
class NSPasteboard;

namespace Velto::System
{

class IClipboard
{
public:
    // Empties the clipboard.
    virtual bool Clear() = 0;
    // Stores a copy of the bytes under the format, adding the format to those the clipboard holds
    // (the others stay: Clear first to hold this data only).
    virtual bool SetData(const void* bytes, int size, const char* format) = 0;
    virtual bool HasFormat(const char* format) const = 0;
    // Grows whenever the content is replaced; -1 without a clipboard.
    virtual int GetChangeCount() const = 0;
    // A new buffer with a copy of the format's bytes, deleted by the caller; null when absent.
    virtual Core::IConstBuffer* GetData(const char* format) const = 0;
    // A new iterator over the format names, deleted by the caller; null without a clipboard.
    virtual Containers::IConstValueIterator<const char*>* GetFormats() const = 0;
    virtual ~IClipboard() = default;
};

class CClipboard : public virtual IClipboard
{
public:
    // Over the given pasteboard, or the general one for null. Anything that is not a pasteboard
    // makes a clipboard that fails every operation.
    explicit CClipboard(NSObject* pasteboard = nullptr);
    ~CClipboard() override;
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    bool Clear() override;
    bool SetData(const void* bytes, int size, const char* format) override;
    bool HasFormat(const char* format) const override;
    int GetChangeCount() const override;
    Core::IConstBuffer* GetData(const char* format) const override;
    Containers::IConstValueIterator<const char*>* GetFormats() const override;

private:
    NSPasteboard* Pasteboard() const;

    NSObject* m_pPasteboard; // retained
};

// The bytes of one pasteboard item.
class CNSDataBuffer : public Core::IConstBuffer
{
public:
    explicit CNSDataBuffer(NSData* data);
    ~CNSDataBuffer() override;
    CNSDataBuffer(const CNSDataBuffer&) = delete;
    CNSDataBuffer& operator=(const CNSDataBuffer&) = delete;

    const void* GetData() const override;
    int GetSize() const override;

private:
    NSData* m_pData; // retained, may be null
};

// The format names the pasteboard held when the iterator was made.
class COSXClipboardFormatsIter : public Containers::IConstValueIterator<const char*>
{
public:
    explicit COSXClipboardFormatsIter(NSArray* types);
    ~COSXClipboardFormatsIter() override;
    COSXClipboardFormatsIter(const COSXClipboardFormatsIter&) = delete;
    COSXClipboardFormatsIter& operator=(const COSXClipboardFormatsIter&) = delete;

    bool IsEnd() const override;
    void GoToEnd() override;
    void GoToFirst() override;
    void GoToNext() override;
    const char* GetValue() const override;

private:
    void TakeName();

    NSArray* m_pTypes; // retained
    Core::CCharString m_name;
    int m_nIndex = -1;
};

// The process-wide clipboard over the general pasteboard, made on first use.
IClipboard& GetSystemClipboard();

// The name of a format private to this system: "_TarnwickAudio_-[" key "]-" value.
void MakeClipboardFormatName(const char* value, const char* key, Core::CCharString& name);

} // namespace Velto::System
