/*
 * Fills a list with fixed-size name records that the list owns, and copies the most suitable one
 * into a buffer supplied by the host.
 */
#include "protools/library/shell/NameList.h"

#include <cstring>
#include <new>

CNameList::~CNameList()
{
    DeleteAll();
}

void AddName(CNameList& list, const char* text)
{
    auto* record = new (std::nothrow) SNameRecord;
    if (record == nullptr)
    {
        return;
    }
    record->text = record->buffer;
    // The bound of 63 leaves the last byte of the buffer for the terminator; a null text is stored
    // as an empty name.
    const std::size_t length = text == nullptr ? 0 : strnlen(text, SNameRecord::kMaxLength);
    if (length != 0)
    {
        std::memcpy(record->buffer, text, length);
    }
    record->buffer[length] = 0;
    try
    {
        list.Add(record);
    }
    catch (...)
    {
        // The list did not take the record, so it is freed here, and the failure stays hidden from
        // the caller.
        delete record;
    }
}

void CopyToNameBuffer(const SNameBuffer& buffer, const char* text)
{
    if (buffer.text == nullptr || buffer.maxLength < 0)
    {
        return;
    }
    const std::size_t length = strnlen(text, static_cast<std::size_t>(buffer.maxLength));
    std::memcpy(buffer.text, text, length);
    buffer.text[length] = 0;
}

std::int32_t ChooseName(const CNameList& list, const SNameBuffer& buffer)
{
    if (buffer.text == nullptr || buffer.maxLength < 0)
    {
        return 0;
    }
    buffer.text[0] = 0;
    std::int32_t length = 0;
    for (auto* node = list.First(); node != nullptr; node = node->next)
    {
        CopyToNameBuffer(buffer, static_cast<const SNameRecord*>(node->element)->text);
        length = static_cast<std::int32_t>(std::strlen(buffer.text));
        // A cut name fills the room exactly, so a length equal to maxLength cannot be told from a
        // cut and the search goes on. With maxLength 4, a four-letter name is passed over for a
        // later one of two letters.
        if (length < buffer.maxLength)
        {
            break;
        }
    }
    return length;
}
