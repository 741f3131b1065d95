/*
 * Moves serialized objects to and from the system clipboard as small XML documents, using the
 * clipboard format's name to say what each one holds. Both kinds of copy go through CopyWith,
 * which builds the format name and the whole document before it touches the clipboard. On the way
 * back, a search over the format names picks the first one that parses and fits the request, and
 * only then is that format's data fetched and parsed. Copying and pasting must agree on the root
 * name, the keys and the attribute layout. The borrowed clipboard is the only state, so each call
 * searches afresh.
 */
#include "serialization/ObjectClipboard.h"

#include "core/ConstBuffer.h"
#include "core/ObjectsFactory.h"
#include "serialization/XmlDataObject.h"

#include <climits>
#include <cstring>
#include <memory>

namespace Velto::Serialization
{

namespace
{

constexpr const char* kRootName = "ClipboardData";
constexpr const char* kDataTypeKey = "DataType";
constexpr const char* kDataKey = "Data";

// Folds an empty text into null, so that callers have a single case of "absent" to test.
const char* OrNull(const char* text)
{
    return text != nullptr && *text != '\0' ? text : nullptr;
}

// Parses clipboard bytes as an XML document. The bytes come from whichever application filled the
// clipboard: they are bounded by their length, one final NUL is allowed, any other NUL refused.
bool ParseClipboardData(const Core::IConstBuffer* buffer, CXmlDataObject& xml)
{
    if (buffer == nullptr)
        return false;
    const auto* bytes = static_cast<const char*>(buffer->GetData());
    const int size = buffer->GetSize();
    if (bytes == nullptr || size <= 0)
        return false;
    auto length = static_cast<std::size_t>(size);
    // Drops the NUL that CopyWith stores after the text: a block holding "<a/>" and a NUL has size
    // 5 and is parsed with length 4.
    if (bytes[length - 1] == '\0')
        --length;
    // The length is 0 here when the block was a single NUL.
    if (length == 0 || std::memchr(bytes, '\0', length) != nullptr)
        return false;
    return xml.Parse(bytes, length);
}

// A null scope accepts every format, while an empty one accepts only formats whose scope is empty.
// CopyWith writes a null scope as an empty one, so such copies are found either way.
bool ScopeMatches(const Core::CCharString& formatScope, const char* scope)
{
    return scope == nullptr || formatScope == scope;
}

} // namespace

// The outputs are written only on success; after a false they still hold whatever the caller had
// in them.
bool CObjectClipboard::ParseFormatName(const char* format, Core::CCharString& scope,
                                       Core::CCharString& suffix)
{
    if (format == nullptr)
        return false;
    const std::size_t prefixLength = std::strlen(kFormatPrefix);
    if (std::strncmp(format, kFormatPrefix, prefixLength) != 0)
        return false;
    const char* scopeStart = format + prefixLength;
    // The first "]-" ends the scope, so a suffix may contain that pair but a scope must not.
    const char* end = std::strstr(scopeStart, "]-");
    if (end == nullptr)
        return false;
    Core::CCharString text(format);
    // For "_TarnwickAudio_-[gui]-Patch" the scope starts at 17 and "]-" stands at 20, so the
    // bounds passed are 17 and 19, the first and last characters of "gui".
    text.GetSubString(static_cast<int>(scopeStart - format), static_cast<int>(end - format) - 1, scope);
    suffix = end + 2;
    return true;
}

bool CObjectClipboard::Clear()
{
    return m_clipboard.Clear();
}

bool CObjectClipboard::CopyWith(const ISerialize& object, const char* typeId, const char* suffix,
                                const char* scope)
{
    Core::CCharString format;
    System::MakeClipboardFormatName(suffix != nullptr ? suffix : "", scope != nullptr ? scope : "", format);

    CXmlDataObject xml(kRootName, CXmlBaseDataObject::kAttributeLayout);
    if (typeId != nullptr && !xml.WriteString(kDataTypeKey, typeId))
        return false;
    if (!xml.WriteObject(kDataKey, object))
        return false;
    char* text = nullptr;
    if (!xml.SaveToString(text) || text == nullptr)
        return false;
    const std::unique_ptr<char[]> owned(text);
    const std::size_t length = std::strlen(text) + 1; // the NUL goes with the text
    // A document no paste would read again is not put there in place of what the clipboard holds.
    if (length - 1 > CXmlDataObject::kMaxDocumentBytes || length > static_cast<std::size_t>(INT_MAX))
        return false;
    // The cast cannot overflow, as the length was held to INT_MAX above.
    return m_clipboard.SetData(text, static_cast<int>(length), format.GetString());
}

bool CObjectClipboard::CopyTyped(const ITypeSerializable& object, const char* formatName, const char* scope)
{
    const char* typeId = OrNull(object.GetTypeId());
    if (typeId == nullptr)
        return false; // could never be pasted as a new object
    // With type id "Synth", an empty format name gives the suffix "Synth"; the name "Patch" gives
    // the suffix "Patch", while "DataType" stays "Synth".
    const char* suffix = OrNull(formatName) != nullptr ? formatName : typeId;
    return CopyWith(object, typeId, suffix, scope);
}

bool CObjectClipboard::Copy(const ISerialize& object, const char* formatName, const char* scope)
{
    return CopyWith(object, nullptr, OrNull(formatName), scope);
}

bool CObjectClipboard::FindFormat(const char* dataType, const char* scope, Core::CCharString& format) const
{
    const std::unique_ptr<Containers::IConstValueIterator<const char*>> formats(m_clipboard.GetFormats());
    if (formats == nullptr)
        return false;
    Core::CCharString formatScope;
    Core::CCharString suffix;
    for (formats->GoToFirst(); !formats->IsEnd(); formats->GoToNext())
    {
        const char* name = formats->GetValue();
        if (!ParseFormatName(name, formatScope, suffix) || !ScopeMatches(formatScope, scope))
            continue;
        // A null data type takes every suffix. The plain comparison lets a format name match that
        // is no registered class.
        if (dataType != nullptr && !(suffix == dataType) &&
            !Runtime::IsFactoryRegistered(suffix.GetString(), dataType))
            continue;
        format = name;
        return true;
    }
    return false;
}

// Judges by format names alone, without fetching data, so Paste can still fail after a true.
bool CObjectClipboard::CanPaste(const char* dataType, const char* scope) const
{
    Core::CCharString format;
    return FindFormat(dataType, scope, format);
}

bool CObjectClipboard::Paste(IDeSerialize& object, const char* dataType, const char* scope)
{
    Core::CCharString format;
    if (!FindFormat(dataType, scope, format))
        return false;
    const std::unique_ptr<Core::IConstBuffer> data(m_clipboard.GetData(format.GetString()));
    CXmlDataObject xml(kRootName, CXmlBaseDataObject::kAttributeLayout);
    // Also covers a clipboard that returned no data, since the parser refuses a null buffer.
    if (!ParseClipboardData(data.get(), xml))
        return false;
    return xml.ReadObject(kDataKey, object);
}

bool CObjectClipboard::ReadDataType(const char* format, char*& dataType) const
{
    const std::unique_ptr<Core::IConstBuffer> data(m_clipboard.GetData(format));
    CXmlDataObject xml(kRootName, CXmlBaseDataObject::kAttributeLayout);
    if (!ParseClipboardData(data.get(), xml))
        return false;
    return xml.ReadString(kDataTypeKey, dataType);
}

// Each format parsed on the way overwrites the suffix, so it belongs to the format found only
// after a true.
bool CObjectClipboard::FindPasteFormat(const char* interfaceId, const char* scope, Core::CCharString& format,
                                       Core::CCharString& suffix) const
{
    if (interfaceId == nullptr)
        return false;
    const std::unique_ptr<Containers::IConstValueIterator<const char*>> formats(m_clipboard.GetFormats());
    if (formats == nullptr)
        return false;
    Core::CCharString formatScope;
    for (formats->GoToFirst(); !formats->IsEnd(); formats->GoToNext())
    {
        const char* name = formats->GetValue();
        if (!ParseFormatName(name, formatScope, suffix) || !ScopeMatches(formatScope, scope))
            continue;
        if (suffix == interfaceId || Runtime::IsFactoryRegistered(suffix.GetString(), interfaceId))
        {
            format = name;
            return true;
        }
    }
    return false;
}

bool CObjectClipboard::CanPasteNew(const char* interfaceId, const char* scope) const
{
    Core::CCharString format;
    Core::CCharString suffix;
    if (!FindPasteFormat(interfaceId, scope, format, suffix))
        return false;
    if (Runtime::IsFactoryRegistered(suffix.GetString(), interfaceId))
        return true;
    // Reached only when the suffix is the interface id itself and not a class registered for it;
    // the class then has to come from the data.
    char* dataType = nullptr;
    const bool read = ReadDataType(format.GetString(), dataType);
    const std::unique_ptr<char[]> owned(dataType);
    return read && dataType != nullptr && Runtime::IsFactoryRegistered(dataType, interfaceId);
}

void* CObjectClipboard::PasteNew(const char* interfaceId, const char* scope)
{
    Core::CCharString format;
    Core::CCharString suffix;
    if (!FindPasteFormat(interfaceId, scope, format, suffix))
        return nullptr;
    char* dataType = nullptr;
    const bool read = ReadDataType(format.GetString(), dataType);
    // Takes ownership before the result is tested, so the text is freed on the early return too.
    const std::unique_ptr<char[]> owned(dataType);
    if (!read || dataType == nullptr)
        return nullptr;
    // The class comes from "DataType" and not from the suffix, which may be just the interface id.
    return Runtime::CreateObject(dataType, interfaceId);
}

} // namespace Velto::Serialization
