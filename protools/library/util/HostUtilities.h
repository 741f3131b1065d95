#pragma once

// Keys, a busy wait, text and requests for the host, and handle helpers.

#include <cstdint>

#include "platform/carbon/MacTypes.h"
#include "platform/carbon/QuickDraw.h"

bool IsKeyDown(std::uint16_t keyCode);
bool IsCommandKeyDown();
bool IsShiftKeyDown();
bool IsOptionKeyDown();
bool IsControlKeyDown();
// Busy-waits on the microsecond clock.
void DelayMicroseconds(std::uint32_t microseconds);

// Longest text SendHostMessage hands to the host; longer texts are cut.
inline constexpr std::size_t kMaxHostMessageText = 255;
// Message 8 with a copy of the text; 0 without a host callback, else the callback's answer.
std::int16_t SendHostMessage(const char* text);
// Message 9 with the pointer.
std::int16_t SendHostRequest(void* request);

// True when the handle and its master pointer are set and even; else reports through DebugStr.
bool IsValidHandle(Handle handle);

class CHandleDisposer
{
public:
    explicit CHandleDisposer(Handle handle) : m_handle(handle) {}
    ~CHandleDisposer();
    CHandleDisposer(const CHandleDisposer&) = delete;
    CHandleDisposer& operator=(const CHandleDisposer&) = delete;

private:
    Handle m_handle;
};

class CHandleLocker
{
public:
    explicit CHandleLocker(Handle handle);
    ~CHandleLocker();
    CHandleLocker(const CHandleLocker&) = delete;
    CHandleLocker& operator=(const CHandleLocker&) = delete;

private:
    Handle m_handle;
};

// Keeps the current port's clip region and puts it back on leaving; throws -7401 when no region
// can be had.
class CClipSaver
{
public:
    CClipSaver();
    ~CClipSaver();
    CClipSaver(const CClipSaver&) = delete;
    CClipSaver& operator=(const CClipSaver&) = delete;

private:
    RgnHandle m_clip;
};

// Keeps the current port and device and puts them back on leaving.
class CGWorldSaver
{
public:
    CGWorldSaver();
    ~CGWorldSaver();
    CGWorldSaver(const CGWorldSaver&) = delete;
    CGWorldSaver& operator=(const CGWorldSaver&) = delete;

private:
    CGrafPtr m_port = nullptr;
    GDHandle m_device = nullptr;
};

// Holds a pixel map locked; throws -7401 when it cannot be locked.
class CPixelsLocker
{
public:
    explicit CPixelsLocker(PixMapHandle pixels);
    ~CPixelsLocker();
    CPixelsLocker(const CPixelsLocker&) = delete;
    CPixelsLocker& operator=(const CPixelsLocker&) = delete;

private:
    PixMapHandle m_pixels;
};

// A word held until someone takes it.
class COwnedWord
{
public:
    explicit COwnedWord(std::intptr_t word) : m_word(word) {}
    std::intptr_t Take()
    {
        const std::intptr_t word = m_word;
        m_word = 0;
        return word;
    }
    std::intptr_t Get() const { return m_word; }

private:
    std::intptr_t m_word;
};
