#pragma once

// The instance's own settings chunk "Tarnwick Audio Plugin State" (id: the manufacturer code): a
// 56-byte header that the library and the host fill, then the plug-in core's whole state as the
// compact XML print of a "Preset" document and its terminating NUL. Size = text length + 57.
//
// The size request makes the text and keeps it, so that the GetChunk that follows writes exactly
// the text whose size was announced, and never more bytes than that size. A chunk handed back by
// the host is untrusted: it is read only within its announced size, and one whose text does not
// end with its NUL exactly at its last byte, does not parse or is not a state the core accepts
// changes nothing.
//
// Threads: the host's main thread; the state lock makes the size request and GetChunk safe
// against each other from two threads.

#include "core/CharString.h"
#include "core/CriticalSection.h"

#include <cstdint>

struct SFicPlugInChunk;

namespace Velto::Serialization
{
class IWriteDataStream;
class IReadDataStream;
} // namespace Velto::Serialization

namespace VeltoExt::RTASPlugin
{

// The state the chunk carries (the plug-in core's preset state).
class IRTASStateSource
{
public:
    virtual bool SerializeState(Velto::Serialization::IWriteDataStream& stream) const = 0;
    // False when the document is refused; nothing has changed then.
    virtual bool DeSerializeState(const Velto::Serialization::IReadDataStream& stream) = 0;
    virtual ~IRTASStateSource() = default;
};

class CRTASStateChunk
{
public:
    static constexpr const char* kChunkName = "Tarnwick Audio Plugin State";
    static constexpr const char* kRootName = "Preset";
    static constexpr std::int32_t kHeaderSize = 56;
    // The state could not be written, or a chunk was refused: nothing was written or restored.
    static constexpr std::int32_t kErrNoState = -7401;
    static constexpr std::int32_t kErrRefused = -7106;

    CRTASStateChunk(std::uint32_t chunkID, IRTASStateSource& source);

    std::uint32_t GetID() const { return m_chunkID; }
    // 0 with the size (text + 57); kErrNoState with size 0 when the state cannot be written.
    std::int32_t GetChunkSize(std::int32_t* size);
    // Writes the size field, and the text with its NUL from byte 56. The room is the size last
    // announced by GetChunkSize, else the size the host wrote into the record; kErrNoState when
    // there is no text, kErrRefused when it does not fit the room (nothing written then).
    std::int32_t GetChunk(SFicPlugInChunk* chunk);
    // 0 when the state was restored; kErrRefused (nothing changed) otherwise.
    std::int32_t SetChunk(const SFicPlugInChunk* chunk);
    // Clears *equal unless the chunk holds exactly the current state.
    void CompareChunk(const SFicPlugInChunk* chunk, std::uint8_t* equal);

    // The state text now; false when it cannot be written.
    bool MakeStateText(Velto::Core::CCharString& text) const;

private:
    // The chunk's text within its announced size, or null when the record is not one of ours.
    static const char* TextOf(const SFicPlugInChunk* chunk, std::size_t& length);

    std::uint32_t m_chunkID;
    IRTASStateSource& m_source;
    Velto::System::CCriticalSection m_lock;
    Velto::Core::CCharString m_cachedText; // guarded by m_lock
    std::int32_t m_announcedSize = 0;      // guarded by m_lock; 0: none
};

} // namespace VeltoExt::RTASPlugin
