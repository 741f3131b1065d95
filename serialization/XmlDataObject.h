#pragma once

// The keyed data-stream model in XML form. CXmlBaseDataObject reads and writes the entries of one
// element; CXmlDataObject owns a whole document (presets, settings, the state chunk, clipboard
// data) and loads, saves and prints it. Three layouts:
//   0 attribute layout  value: attribute named by the key; object: child element named by the key
//   1 element layout    value: child element named by the key, its text the value
//   2 typed layout      value: child element named by the kind ("BOOL", "INTEGER", "INTEGER64",
//                       "FLOAT", "DOUBLE", "STRING", "DATA") with "name" = key; object: "OBJECT"
// Every data object of the system uses the attribute layout.
//
// Value texts are locale-independent: bools "1"/"0", integers in decimal, floats with 11 and
// doubles with 20 significant digits (printf's %.11g / %.20g in the C locale), byte blocks in
// base64. A key that is not an XML name (layouts 0 and 1) or a null text is refused (false); a
// control character that XML cannot carry is written, and read, as U+FFFD, so that every document
// written can be read back and every text read can be written again.
// The parser never loads DTDs or external entities.
//
// Threads: no locks; one thread at a time.

#include "core/DataStream.h"
#include "serialization/XmlDocumentReading.h"
#include "serialization/XmlWideAttributes.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velto::Serialization
{

class CXmlBaseDataObject : public virtual IReadWriteDataStream
{
public:
    enum Layout : int
    {
        kAttributeLayout = 0,
        kElementLayout = 1,
        kTypedElementLayout = 2,
    };

    // A view on an existing element; it owns nothing.
    CXmlBaseDataObject(tinyxml2::XMLElement* element, int layout, const IConstNamedAttributes* context);
    // A copy views the same element and builds its own key index.
    CXmlBaseDataObject(const CXmlBaseDataObject& other);
    CXmlBaseDataObject& operator=(const CXmlBaseDataObject& other);
    ~CXmlBaseDataObject() override;

    bool IsIncremental() const override { return false; }
    bool ReadBool(const char* key, bool& value) const override;
    bool ReadInt(const char* key, std::int32_t& value) const override;
    bool ReadInt64(const char* key, std::int64_t& value) const override;
    bool ReadFloat(const char* key, float& value) const override;
    bool ReadDouble(const char* key, double& value) const override;
    // A new copy of the text; a new empty text when the key holds none.
    bool ReadString(const char* key, char*& text) const override;
    bool ReadData(const char* key, unsigned char*& data, std::int32_t& length) const override;
    bool ReadData(const char* key, unsigned char*& data, std::uint32_t& length) const override;
    bool ReadObject(const char* key, IDeSerialize& object) const override;
    bool ReadDataInto(const char* key, void* buffer, std::uint32_t& length) const override;
    const IConstNamedAttributes* GetContext() const override { return m_context; }

    bool HasValue(const char* key) const;
    bool WriteBool(const char* key, bool value) override;
    bool WriteInt(const char* key, std::int32_t value) override;
    bool WriteInt64(const char* key, std::int64_t value) override;
    bool WriteFloat(const char* key, float value) override;
    bool WriteDouble(const char* key, double value) override;
    bool WriteString(const char* key, const char* text) override;
    bool WriteData(const char* key, const void* data, std::int32_t length) override;
    bool WriteObject(const char* key, const ISerialize& object) override;
    bool RemoveValue(const char* key);
    void Clear();
    // Appends a deep copy of `node` (an element with all its attributes, a text, a comment) to the
    // element; false without an element or when out of memory.
    bool AppendCopy(const tinyxml2::XMLNode& node);

    tinyxml2::XMLElement* GetElement() const { return m_element; }
    int GetLayout() const { return m_layout; }

protected:
    void SetElement(tinyxml2::XMLElement* element);

private:
    class CKeyIndex;

    // Reads look keys up through an index of the element's keys, built at the first read of an
    // element that holds many, so that reading a record costs time linear in its keys. Writes
    // made through this object drop the index; the element must not be edited behind its back
    // between reads.
    const CKeyIndex* Index() const;
    void DropIndex();
    tinyxml2::XMLElement* FindChild(const char* key) const;
    tinyxml2::XMLElement* ScanForChild(const char* key) const;
    const char* FindAttribute(const char* key) const;
    // The text of the key's value, or null when it has none.
    const char* ValueText(const char* key) const;
    bool CanWrite(const char* key) const;
    bool WriteText(const char* key, const char* kindName, const char* text);
    template <class T>
    bool ReadNumber(const char* key, T& value) const;

    tinyxml2::XMLElement* m_element; // borrowed; belongs to a document
    int m_layout;
    const IConstNamedAttributes* m_context; // borrowed
    mutable CKeyIndex* m_index = nullptr;   // owned
    mutable bool m_indexChecked = false;
};

// Owns the document; a base of CXmlDataObject so that the document exists before the view on its
// root element is made.
class CXmlDocHolder
{
public:
    CXmlDocHolder() : m_document(true, tinyxml2::PRESERVE_WHITESPACE), m_wideAttributes(m_document) {}
    CXmlDocHolder(const CXmlDocHolder&) = delete;
    CXmlDocHolder& operator=(const CXmlDocHolder&) = delete;
    virtual ~CXmlDocHolder() = default;

    tinyxml2::XMLDocument& GetDocument() { return m_document; }
    const tinyxml2::XMLDocument& GetDocument() const { return m_document; }

protected:
    tinyxml2::XMLDocument m_document;
    CXmlWideAttributeStore m_wideAttributes; // after the document, which it attaches to
};

class CXmlDataObject : public CXmlDocHolder, public CXmlBaseDataObject
{
public:
    // Files and texts larger than this are refused by LoadFile and Parse.
    static constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;
    // The parser checks each attribute against those before it in its element; documents whose
    // elements together would cost more than this many such checks are refused by LoadFile and
    // Parse. Attributes of an element past its first CXmlWideAttributes::kNativeAttributes are
    // read apart in groups of as many, so a wide element costs checks linear in its attributes.
    static constexpr std::uint64_t kMaxAttributeChecks = std::uint64_t{1} << 28;

    // A new document: the declaration (version "1.0", encoding "UTF-8") and one empty root element.
    explicit CXmlDataObject(const char* rootName, int layout = kAttributeLayout);
    ~CXmlDataObject() override = default;

    // Empties the document and reads the file; true when it parsed and has a root element (of any
    // name), which becomes the data object's element. After a failure there is no element and
    // every read and write answers false. The text is read as XML reads it, also where the XML
    // library alone would not (another encoding, processing instructions, white space text, elements
    // nested too deep, which are left out: see XmlDocumentReading.h).
    bool LoadFile(const char* path);
    bool Parse(const char* text, std::size_t length);
    // What the last load or parse refused the text for before the XML library read it ("" for
    // none: the library's own refusal, or no refusal).
    const std::string& GetReadProblem() const { return m_reading.problem; }
    // The places where the last load or parse left out elements nested too deep (see
    // SXmlReading::depthCuts).
    const std::vector<std::string>& GetDepthCuts() const { return m_reading.depthCuts; }
    // Writes the document, indented by four spaces per level, through a temporary file in the same
    // folder and a rename: a failed save leaves the old file. False without a root element, and for
    // a document larger than kMaxDocumentBytes, which no load would read again. A path that is a
    // symbolic link is saved through: the link stays and the file it leads to is replaced (a link
    // that leads nowhere is refused).
    bool SaveFile(const char* path) const;
    // The document in compact form (no indentation, no line breaks) as a new array-new text.
    bool SaveToString(char*& text) const;
    // The document as SaveFile writes it, for a writer of its own; false as SaveFile fails for it
    // (no root element, larger than kMaxDocumentBytes).
    bool PrintIndented(std::string& text) const;

private:
    bool TakeRoot();

    SXmlReading m_reading;
};

} // namespace Velto::Serialization
