/*
 * Small helpers over the classic toolbox. The messaging functions fetch the host callback anew on
 * each call and answer 0 without one. The saver and locker classes take their state in the
 * constructor and give it back in the destructor, so their scope marks how long the change lasts
 * and nested ones unwind in reverse order.
 */
#include "protools/library/util/HostUtilities.h"

#include <cstring>

#include "platform/carbon/MacDebugging.h"
#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacMemory.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/util/DAEError.h"

namespace
{

std::uint64_t Now()
{
    UnsignedWide now;
    Microseconds(&now);
    // Joining both halves gives a 64-bit time, so differences stay right when the low word wraps.
    return (static_cast<std::uint64_t>(now.hi) << 32) | now.lo;
}

} // namespace

bool IsKeyDown(std::uint16_t keyCode)
{
    KeyMap keys;
    GetKeys(keys);
    // The key map holds one bit per key, lowest bit first in each byte: key 55 is bit 7 of byte 6.
    // The range test comes first to keep the index within its 16 bytes.
    return keyCode < 128 && (keys[keyCode >> 3] >> (keyCode & 7) & 1) != 0;
}

bool IsCommandKeyDown()
{
    return IsKeyDown(55);
}

bool IsShiftKeyDown()
{
    return IsKeyDown(56);
}

bool IsOptionKeyDown()
{
    return IsKeyDown(58);
}

bool IsControlKeyDown()
{
    return IsKeyDown(59);
}

void DelayMicroseconds(std::uint32_t microseconds)
{
    const std::uint64_t start = Now();
    while (Now() - start < microseconds)
    {
    }
}

std::int16_t SendHostMessage(const char* text)
{
    const FicHostCallbackProc callback = GetHostCallback();
    if (callback == nullptr)
    {
        return 0;
    }
    // Zero-filled and one byte longer than the limit, so the text stays terminated even when cut.
    // A null text is sent as an empty one.
    char buffer[kMaxHostMessageText + 1] = {};
    if (text != nullptr)
    {
        std::memcpy(buffer, text, strnlen(text, kMaxHostMessageText));
    }
    // The argument is the address of the characters themselves, cast to the callback's parameter
    // type. The buffer lives only until this function returns.
    return callback(kFicMessageText, nullptr, reinterpret_cast<char**>(buffer));
}

std::int16_t SendHostRequest(void* request)
{
    const FicHostCallbackProc callback = GetHostCallback();
    return callback == nullptr ? 0 : callback(kFicMessageRequest, nullptr, static_cast<char**>(request));
}

bool IsValidHandle(Handle handle)
{
    if (handle != nullptr && *handle != nullptr && (reinterpret_cast<std::uintptr_t>(handle) & 1) == 0 &&
        (reinterpret_cast<std::uintptr_t>(*handle) & 1) == 0)
    {
        return true;
    }
    static const char kText[] = ";printf \"IsValidHandle bad handle:%d\" rd0";
    unsigned char message[sizeof kText];
    // DebugStr takes a Pascal string; the length byte uses the room of the dropped terminator, so
    // the array size fits exactly.
    message[0] = static_cast<unsigned char>(sizeof kText - 1);
    std::memcpy(message + 1, kText, sizeof kText - 1);
    DebugStr(message);
    return false;
}

CHandleDisposer::~CHandleDisposer()
{
    if (m_handle != nullptr)
    {
        DisposeHandle(m_handle);
    }
}

CHandleLocker::CHandleLocker(Handle handle) : m_handle(handle)
{
    HLock(m_handle);
}

CHandleLocker::~CHandleLocker()
{
    // Memory Manager locks are not counted: the end of an inner locker also unlocks the handle for
    // an outer one.
    HUnlock(m_handle);
}

CClipSaver::CClipSaver() : m_clip(NewRgn())
{
    if (m_clip == nullptr)
    {
        throw CDAEError(kDAEErrUnexpected);
    }
    GetClip(m_clip);
}

CClipSaver::~CClipSaver()
{
    SetClip(m_clip);
    // SetClip copies the region, so the saved one can be disposed of right afterwards.
    DisposeRgn(m_clip);
}

CGWorldSaver::CGWorldSaver()
{
    GetGWorld(&m_port, &m_device);
}

CGWorldSaver::~CGWorldSaver()
{
    SetGWorld(m_port, m_device);
}

CPixelsLocker::CPixelsLocker(PixMapHandle pixels) : m_pixels(pixels)
{
    if (!LockPixels(m_pixels))
    {
        // Throwing from the constructor means the destructor will not run, so UnlockPixels is
        // paired only with a successful lock.
        throw CDAEError(kDAEErrUnexpected);
    }
}

CPixelsLocker::~CPixelsLocker()
{
    UnlockPixels(m_pixels);
}
