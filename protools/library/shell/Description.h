#pragma once

// How shell objects describe themselves to the host's structure service: a list of words built
// here, packed into the host's description record and sent with the object. Words are
// pointer-sized (FicDescriptionWord), so that the addresses a description carries fit whole.
// Allocation failures and reading past the end throw kShellContainerFailure.

#include <cstdint>
#include <vector>

#include "platform/protools/FicTypes.h"

// The five words that identify a plug-in to the host: manufacturer, product, type, and two words
// that depend on who made the plug-in (an effect instance: the type's extra word and the
// instance ID; a plug-in made by a type: its owner's address). Pointer-sized, since the fifth may
// carry an address; numbers are stored zero-extended from 32 bits.
struct SPlugInIdentity
{
    FicDescriptionWord words[5] = {};

    bool operator==(const SPlugInIdentity&) const = default;
};

class CDescriptionList
{
public:
    CDescriptionList();
    ~CDescriptionList();
    CDescriptionList(const CDescriptionList&) = delete;
    CDescriptionList& operator=(const CDescriptionList&) = delete;

    void AddWord(UInt32 value);
    void AddPointer(const void* pointer);
    template <typename R, typename... A> void AddPointer(R (*function)(A...))
    {
        AddRaw(reinterpret_cast<FicDescriptionWord>(function));
    }
    void AddIdentity(const SPlugInIdentity& identity);
    void AddRaw(FicDescriptionWord word);
    // Appends zero words until the list holds at least byteSize bytes.
    void PadToByteSize(std::size_t byteSize);
    std::size_t GetWordCount() const { return m_words.size(); }

    // A packed record of the words, owned by the list (packing again frees the one before).
    SFicStructureDescription* Pack();

private:
    void FreePacked();

    std::vector<FicDescriptionWord> m_words;
    SFicStructureDescription* m_packed = nullptr;
};

class CDescriptionReader
{
public:
    explicit CDescriptionReader(const SFicStructureDescription& description);

    UInt32 ReadWord();
    void* ReadPointer();
    SPlugInIdentity ReadIdentity();
    bool AtEnd() const { return m_cursor >= m_count; }

private:
    FicDescriptionWord Next();

    const FicDescriptionWord* m_words;
    std::size_t m_count;
    std::size_t m_cursor = 0;
};

// Packs the list and sends it for the object; the service's answer is not needed by the shell.
void SendDescription(void* object, CDescriptionList& list);
// Sends the one-word description.
void SendDescriptionWord(void* object, UInt32 word);
