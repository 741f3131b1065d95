#pragma once

// Copies serializable objects to the system clipboard as XML and pastes them back. Each copy is
// stored under a private format "_TarnwickAudio_-[<scope>]-<suffix>", whose suffix is the format
// name given by the caller, or for a typed copy the object's type id, so that a paste finds only
// data that this system put there and that fits the object at hand. The data is the compact XML of
// a document with the root "ClipboardData": the attribute "DataType" (typed copies only) and the
// child element "Data" holding the object; a NUL byte follows the text.
//
// The clipboard's bytes may come from any application: they are parsed with their length, never
// as a NUL-terminated text, and a block that holds a NUL before its end is refused. A copy whose
// document is larger than a paste parses (CXmlDataObject::kMaxDocumentBytes) fails and leaves the
// clipboard as it was.
//
// Threads: the thread that owns the clipboard (the GUI thread). Build one on the spot per
// operation; it keeps no state.

#include "core/CharString.h"
#include "core/Clipboard.h"
#include "core/DataStream.h"

namespace Velto::Serialization
{

class IObjectClipboard
{
public:
    // Empties the clipboard.
    virtual bool Clear() = 0;
    // A copy with "DataType" = the object's type id; the format's suffix is the format name, or
    // the type id when there is none. Null texts count as absent.
    virtual bool CopyTyped(const ITypeSerializable& object, const char* formatName, const char* scope) = 0;
    // A copy without "DataType"; the suffix is the format name or nothing.
    virtual bool Copy(const ISerialize& object, const char* formatName, const char* scope) = 0;
    // True when one of the clipboard's formats matches (see Paste).
    virtual bool CanPaste(const char* dataType, const char* scope) const = 0;
    // True when PasteNew with the same arguments can create an object.
    virtual bool CanPasteNew(const char* interfaceId, const char* scope) const = 0;
    // Reads the object from the first format that matches: one of ours, of the scope when one is
    // given, and, when a data type is given, whose suffix is that type or a class registered for
    // it. Later formats are not tried. True when the object read itself.
    virtual bool Paste(IDeSerialize& object, const char* dataType, const char* scope) = 0;
    // A new object (as the interface; the caller owns it) of the class named by "DataType" of the
    // first format of the scope whose suffix is the interface id or a class registered for it.
    // Its content is not read. Null when none.
    virtual void* PasteNew(const char* interfaceId, const char* scope) = 0;
    virtual ~IObjectClipboard() = default;
};

class CObjectClipboard : public virtual IObjectClipboard
{
public:
    static constexpr const char* kFormatPrefix = "_TarnwickAudio_-[";

    // The clipboard is borrowed.
    explicit CObjectClipboard(System::IClipboard& clipboard) : m_clipboard(clipboard) {}

    bool Clear() override;
    bool CopyTyped(const ITypeSerializable& object, const char* formatName, const char* scope) override;
    bool Copy(const ISerialize& object, const char* formatName, const char* scope) override;
    bool CanPaste(const char* dataType, const char* scope) const override;
    bool CanPasteNew(const char* interfaceId, const char* scope) const override;
    bool Paste(IDeSerialize& object, const char* dataType, const char* scope) override;
    void* PasteNew(const char* interfaceId, const char* scope) override;

    // Splits a format name of the object clipboard into its scope and suffix; false for any other
    // format.
    static bool ParseFormatName(const char* format, Core::CCharString& scope, Core::CCharString& suffix);

private:
    bool CopyWith(const ISerialize& object, const char* typeId, const char* suffix, const char* scope);
    // The text of the first format that matches, or false.
    bool FindFormat(const char* dataType, const char* scope, Core::CCharString& format) const;
    // Fetches and parses the format's data and reads "DataType" (a new array-new text, or null).
    bool ReadDataType(const char* format, char*& dataType) const;
    // The first format in the scope that holds the interface or a class registered for it.
    bool FindPasteFormat(const char* interfaceId, const char* scope, Core::CCharString& format,
                         Core::CCharString& suffix) const;

    System::IClipboard& m_clipboard;
};

} // namespace Velto::Serialization
