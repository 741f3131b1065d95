/*
 * Gathers pointer-sized words in a vector, copies them into a heap record and passes that to the
 * structure service; the reader walks such a record back one word at a time. The list owns its
 * latest packed record, which therefore lasts until the next Pack or the end of the list. The
 * reader owns nothing and keeps a pointer into the record it was given, so that record must
 * outlive it.
 */
#include "protools/library/shell/Description.h"

#include <cstring>
#include <new>

#include "protools/library/hostlibs/StructureService.h"
#include "protools/library/shell/ShellErrors.h"

CDescriptionList::CDescriptionList()
{
    try
    {
        m_words.reserve(16);
    }
    catch (const std::bad_alloc&)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
}

CDescriptionList::~CDescriptionList()
{
    FreePacked();
}

void CDescriptionList::AddRaw(FicDescriptionWord word)
{
    try
    {
        m_words.push_back(word);
    }
    catch (const std::bad_alloc&)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
}

void CDescriptionList::AddWord(UInt32 value)
{
    AddRaw(value);
}

void CDescriptionList::AddPointer(const void* pointer)
{
    AddRaw(reinterpret_cast<FicDescriptionWord>(pointer));
}

void CDescriptionList::AddIdentity(const SPlugInIdentity& identity)
{
    for (FicDescriptionWord word : identity.words)
    {
        AddRaw(word);
    }
}

void CDescriptionList::PadToByteSize(std::size_t byteSize)
{
    // Only whole words are added: with 8-byte words, one word padded to 20 bytes grows to three
    // words, 24 bytes. A list that is already long enough is left alone.
    while (m_words.size() * sizeof(FicDescriptionWord) < byteSize)
    {
        AddRaw(0);
    }
}

void CDescriptionList::FreePacked()
{
    if (m_packed != nullptr)
    {
        // The buffer has to be cast back to its element type for the array delete. fWords points
        // at the same memory and must not be freed as well.
        delete[] static_cast<FicDescriptionWord*>(m_packed->fOwnedBuffer);
        delete m_packed;
        m_packed = nullptr;
    }
}

SFicStructureDescription* CDescriptionList::Pack()
{
    FreePacked();
    auto* packed = new (std::nothrow) SFicStructureDescription{};
    // An empty list still gets a one-word buffer, so fWords is never null, while fByteSize stays
    // 0.
    auto* buffer = new (std::nothrow) FicDescriptionWord[m_words.empty() ? 1 : m_words.size()];
    if (packed == nullptr || buffer == nullptr)
    {
        // Either allocation may have succeeded alone; deleting the null one does nothing.
        delete packed;
        delete[] buffer;
        ThrowShellStatus(kShellContainerFailure);
    }
    if (!m_words.empty())
    {
        std::memcpy(buffer, m_words.data(), m_words.size() * sizeof(FicDescriptionWord));
    }
    packed->fWords = buffer;
    packed->fOwnedBuffer = buffer;
    packed->fByteSize = static_cast<SInt32>(m_words.size() * sizeof(FicDescriptionWord));
    m_packed = packed;
    return packed;
}

// Null words or a negative size read as an empty description, and a trailing part of a word is
// dropped: 20 bytes of 8-byte words give a count of 2.
CDescriptionReader::CDescriptionReader(const SFicStructureDescription& description)
    : m_words(description.fWords),
      m_count(description.fWords == nullptr || description.fByteSize < 0
                  ? 0
                  : static_cast<std::size_t>(description.fByteSize) / sizeof(FicDescriptionWord))
{
}

FicDescriptionWord CDescriptionReader::Next()
{
    if (m_cursor >= m_count)
    {
        ThrowShellStatus(kShellContainerFailure);
    }
    return m_words[m_cursor++];
}

UInt32 CDescriptionReader::ReadWord()
{
    // Keeps the low 32 bits, so a word that carries an address must be read with ReadPointer.
    return static_cast<UInt32>(Next());
}

void* CDescriptionReader::ReadPointer()
{
    return reinterpret_cast<void*>(Next());
}

SPlugInIdentity CDescriptionReader::ReadIdentity()
{
    SPlugInIdentity identity;
    for (FicDescriptionWord& word : identity.words)
    {
        word = Next();
    }
    return identity;
}

void SendDescription(void* object, CDescriptionList& list)
{
    DescribeSmartStructure(object, list.Pack());
}

void SendDescriptionWord(void* object, UInt32 word)
{
    // The list and its packed record live only until this function returns.
    CDescriptionList list;
    list.AddWord(word);
    SendDescription(object, list);
}
