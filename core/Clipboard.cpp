/*
 * Puts byte blocks on a Cocoa pasteboard under named formats and reads them back. The clipboard
 * object retains whatever object it is given, and each operation first asks for it as a pasteboard
 * and fails when that gives null. Reads return heap objects that retain the Cocoa data or type
 * array themselves, so they stay usable after the call's autorelease pool is gone and after the
 * clipboard object is destroyed. The format iterator walks the array it was given and keeps its
 * own copy of the current name.
 */
#include "core/Clipboard.h"

#include <climits>

#include "core/AutoreleasePool.h"
#include "core/ObjectOfClass.h"
#include "platform/cocoa/NSPasteboard.h"

namespace Velto::System
{

namespace
{

NSString* TypeName(const char* format)
{
    return NSString::stringWithUTF8String(format);
}

} // namespace

CClipboard::CClipboard(NSObject* pasteboard)
    : m_pPasteboard(pasteboard != nullptr ? pasteboard : NSPasteboard::generalPasteboard())
{
    m_pPasteboard->retain();
}

CClipboard::~CClipboard()
{
    m_pPasteboard->release();
}

NSPasteboard* CClipboard::Pasteboard() const
{
    return static_cast<NSPasteboard*>(
        GUI::OSXGUIUtils::ObjectOfClass(m_pPasteboard, NSPasteboard::classObject()));
}

bool CClipboard::Clear()
{
    NSPasteboard* pasteboard = Pasteboard();
    if (pasteboard == nullptr)
    {
        return false;
    }
    GUI::CAutoreleasePool pool;
    // Declaring an empty type list drops the previous contents along with their types.
    pasteboard->declareTypes(NSArray::array(), nullptr);
    return true;
}

bool CClipboard::SetData(const void* bytes, int size, const char* format)
{
    NSPasteboard* pasteboard = Pasteboard();
    // Null bytes are accepted with size 0, which stores an empty block under the format.
    if (pasteboard == nullptr || format == nullptr || size < 0 || (bytes == nullptr && size > 0))
    {
        return false;
    }
    GUI::CAutoreleasePool pool;
    NSString* type = TypeName(format);
    if (type == nullptr)
    {
        return false;
    }
    // A type must be declared before data can be set for it. addTypes keeps the formats already
    // there, where declareTypes would discard them.
    if (!pasteboard->types()->containsObject(type))
    {
        pasteboard->addTypes(NSArray::arrayWithObject(type), nullptr);
    }
    return pasteboard->setData(NSData::dataWithBytes(bytes, static_cast<NSUInteger>(size)), type);
}

bool CClipboard::HasFormat(const char* format) const
{
    NSPasteboard* pasteboard = Pasteboard();
    if (pasteboard == nullptr || format == nullptr)
    {
        return false;
    }
    GUI::CAutoreleasePool pool;
    NSString* type = TypeName(format);
    return type != nullptr && pasteboard->types()->containsObject(type);
}

int CClipboard::GetChangeCount() const
{
    NSPasteboard* pasteboard = Pasteboard();
    if (pasteboard == nullptr)
    {
        return -1;
    }
    return static_cast<int>(pasteboard->changeCount());
}

Core::IConstBuffer* CClipboard::GetData(const char* format) const
{
    NSPasteboard* pasteboard = Pasteboard();
    if (pasteboard == nullptr || format == nullptr)
    {
        return nullptr;
    }
    GUI::CAutoreleasePool pool;
    NSString* type = TypeName(format);
    NSData* data = type != nullptr ? pasteboard->dataForType(type) : nullptr;
    // The buffer retains the data in its constructor, which runs before the pool is drained on
    // return.
    return data != nullptr ? new CNSDataBuffer(data) : nullptr;
}

Containers::IConstValueIterator<const char*>* CClipboard::GetFormats() const
{
    NSPasteboard* pasteboard = Pasteboard();
    if (pasteboard == nullptr)
    {
        return nullptr;
    }
    GUI::CAutoreleasePool pool;
    return new COSXClipboardFormatsIter(pasteboard->types());
}

CNSDataBuffer::CNSDataBuffer(NSData* data) : m_pData(data)
{
    if (m_pData != nullptr)
    {
        m_pData->retain();
    }
}

CNSDataBuffer::~CNSDataBuffer()
{
    if (m_pData != nullptr)
    {
        m_pData->release();
    }
}

const void* CNSDataBuffer::GetData() const
{
    return m_pData != nullptr ? m_pData->bytes() : nullptr;
}

int CNSDataBuffer::GetSize() const
{
    // The clipboard is read from other applications: a block too large for the interface's
    // size counts as empty rather than as a wrong size.
    if (m_pData == nullptr || m_pData->length() > static_cast<NSUInteger>(INT_MAX))
    {
        return 0;
    }
    return static_cast<int>(m_pData->length());
}

COSXClipboardFormatsIter::COSXClipboardFormatsIter(NSArray* types) : m_pTypes(types)
{
    if (m_pTypes != nullptr)
    {
        m_pTypes->retain();
    }
}

COSXClipboardFormatsIter::~COSXClipboardFormatsIter()
{
    if (m_pTypes != nullptr)
    {
        m_pTypes->release();
    }
}

bool COSXClipboardFormatsIter::IsEnd() const
{
    return m_nIndex == -1;
}

void COSXClipboardFormatsIter::GoToEnd()
{
    m_nIndex = -1;
}

void COSXClipboardFormatsIter::GoToFirst()
{
    m_nIndex = 0;
    TakeName();
}

void COSXClipboardFormatsIter::GoToNext()
{
    // Without this check the increment would turn -1 into 0 and restart a finished walk.
    if (m_nIndex == -1)
    {
        return;
    }
    ++m_nIndex;
    TakeName();
}

// Loads the name at the current index, or ends the walk when the index is past the array. With two
// types, indexes 0 and 1 load names and 2 becomes -1, so an empty or null array ends at GoToFirst.
void COSXClipboardFormatsIter::TakeName()
{
    const NSUInteger count = m_pTypes != nullptr ? m_pTypes->count() : 0;
    if (m_nIndex < 0 || static_cast<NSUInteger>(m_nIndex) >= count)
    {
        m_nIndex = -1;
        m_name.Clear(false);
        return;
    }
    NSObject* entry = m_pTypes->objectAtIndex(static_cast<NSUInteger>(m_nIndex));
    auto* name = static_cast<NSString*>(GUI::OSXGUIUtils::ObjectOfClass(entry, NSString::classObject()));
    // An entry that is not a string yields an empty name but does not end the walk.
    m_name = name != nullptr ? name->UTF8String() : "";
}

const char* COSXClipboardFormatsIter::GetValue() const
{
    return m_name.GetString();
}

IClipboard& GetSystemClipboard()
{
    static CClipboard clipboard(nullptr);
    return clipboard;
}

// Key "Bank" and value "Preset" give "_TarnwickAudio_-[Bank]-Preset". Neither text may point into
// name, because the first assignment overwrites it before they are read.
void MakeClipboardFormatName(const char* value, const char* key, Core::CCharString& name)
{
    name = "_TarnwickAudio_-[";
    name.Append(key);
    name.Append("]-");
    name.Append(value);
}

} // namespace Velto::System
