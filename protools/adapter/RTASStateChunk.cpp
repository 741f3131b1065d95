/*
 * Carries the plug-in's state to and from the host as printed XML, with one size limit for both
 * directions. GetChunkSize prints the state and keeps text and size; GetChunk uses up both, so one
 * announcement serves one write. SetChunk and CompareChunk read a record only through TextOf,
 * which checks its shape first.
 */
#include "protools/adapter/RTASStateChunk.h"

#include "platform/protools/FicTypes.h"
#include "serialization/XmlDataObject.h"

#include <cstring>
#include <memory>

namespace VeltoExt::RTASPlugin
{

namespace
{

// The header, the text's NUL and the largest document the parser reads.
constexpr std::size_t kLargestChunk =
    static_cast<std::size_t>(CRTASStateChunk::kHeaderSize) + 1 + Velto::Serialization::CXmlDataObject::kMaxDocumentBytes;

class CLockGuard
{
public:
    explicit CLockGuard(Velto::System::CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockGuard() { m_lock.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    Velto::System::CCriticalSection& m_lock;
};

// A text of 100 characters gives 100 + 56 + 1 = 157 bytes.
std::int32_t ChunkSizeOf(const Velto::Core::CCharString& text)
{
    return text.GetLength() + CRTASStateChunk::kHeaderSize + 1;
}

} // namespace

CRTASStateChunk::CRTASStateChunk(std::uint32_t chunkID, IRTASStateSource& source)
    : m_chunkID(chunkID), m_source(source)
{
}

// Fails when the source refuses, when printing fails or when the text is longer than TextOf would
// accept back. The text argument is left alone on failure.
bool CRTASStateChunk::MakeStateText(Velto::Core::CCharString& text) const
{
    Velto::Serialization::CXmlDataObject document(kRootName);
    if (!m_source.SerializeState(document))
        return false;
    char* printed = nullptr;
    if (!document.SaveToString(printed))
    {
        delete[] printed;
        return false;
    }
    // A text the chunk's size field cannot carry is no state the host could keep.
    if (printed == nullptr || std::strlen(printed) > kLargestChunk - kHeaderSize - 1)
    {
        delete[] printed;
        return false;
    }
    // The string takes over the printed buffer, so this is the one path that does not delete it.
    text.Adopt(printed);
    return true;
}

// The old announcement is dropped before printing, so a failure leaves no stale text or size for
// GetChunk. Printing itself runs with the lock released.
std::int32_t CRTASStateChunk::GetChunkSize(std::int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    {
        CLockGuard guard(m_lock);
        m_cachedText = "";
        m_announcedSize = 0;
    }
    Velto::Core::CCharString text;
    if (!MakeStateText(text))
        return kErrNoState;
    CLockGuard guard(m_lock);
    m_cachedText = text;
    m_announcedSize = ChunkSizeOf(text);
    if (size != nullptr)
        *size = m_announcedSize;
    return 0;
}

std::int32_t CRTASStateChunk::GetChunk(SFicPlugInChunk* chunk)
{
    if (chunk == nullptr)
        return kErrRefused;
    CLockGuard guard(m_lock);
    // Without a size request the host's record tells how much room it has.
    const std::int32_t room = m_announcedSize > 0 ? m_announcedSize : chunk->fSize;
    // The kept text is taken even if the write is then refused. A further GetChunk prints the
    // state afresh and goes by the record's own size: with room for 200 bytes, a text of 150
    // characters needs 207 and is refused.
    Velto::Core::CCharString text = m_cachedText;
    m_cachedText = "";
    m_announcedSize = 0;
    if (text.GetLength() == 0 && !MakeStateText(text))
        return kErrNoState;
    const std::int32_t size = ChunkSizeOf(text);
    if (size > room)
        return kErrRefused;
    chunk->fSize = size;
    std::memcpy(reinterpret_cast<char*>(chunk) + kHeaderSize, text.GetString(),
                static_cast<std::size_t>(text.GetLength()) + 1);
    return 0;
}

// The size is signed, so the lower bound is tested before the cast. A size of 157 leaves 101 bytes
// of text area: the first NUL must be at offset 100, and the length is 100.
const char* CRTASStateChunk::TextOf(const SFicPlugInChunk* chunk, std::size_t& length)
{
    length = 0;
    if (chunk == nullptr || chunk->fSize <= kHeaderSize || static_cast<std::size_t>(chunk->fSize) > kLargestChunk)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(chunk) + kHeaderSize;
    const std::size_t room = static_cast<std::size_t>(chunk->fSize - kHeaderSize);
    // Ours end with the text's NUL at the last byte: a record cut short or carrying bytes after
    // its text is not one we wrote.
    const void* nul = std::memchr(text, '\0', room);
    if (nul == nullptr || static_cast<const char*>(nul) != text + room - 1)
        return nullptr;
    length = room - 1;
    return text;
}

// The text is parsed into a separate document first, so the source is not touched by one that does
// not parse.
std::int32_t CRTASStateChunk::SetChunk(const SFicPlugInChunk* chunk)
{
    std::size_t length = 0;
    const char* text = TextOf(chunk, length);
    if (text == nullptr)
        return kErrRefused;
    Velto::Serialization::CXmlDataObject document(kRootName);
    if (!document.Parse(text, length) || !m_source.DeSerializeState(document))
        return kErrRefused;
    return 0;
}

// A flag that is already 0 skips the printing. The comparison is byte by byte against a fresh
// print, not the kept text.
void CRTASStateChunk::CompareChunk(const SFicPlugInChunk* chunk, std::uint8_t* equal)
{
    if (equal == nullptr || *equal == 0)
        return;
    *equal = 0;
    std::size_t length = 0;
    const char* text = TextOf(chunk, length);
    Velto::Core::CCharString current;
    if (text == nullptr || !MakeStateText(current))
        return;
    *equal = static_cast<std::size_t>(current.GetLength()) == length &&
             std::memcmp(current.GetString(), text, length) == 0;
}

} // namespace VeltoExt::RTASPlugin
