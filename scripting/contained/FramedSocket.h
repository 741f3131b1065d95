#pragma once

// Frames on the stream socket between the host and a program it does not trust (the script
// checker, ScriptCheckProtocol.h; the renderer of 3D views, glrender/GLRenderProtocol.h): a 32-bit
// length (little-endian), then that many bytes. Neither side trusts the other to be sound: a
// length beyond what the reader takes is refused before anything is read for it, the room for a
// frame grows as its bytes arrive (a peer that announces much and sends little makes the reader
// hold no more than a step), every wait is bounded by the time given, and no write raises SIGPIPE.
// A frame may carry one descriptor (the memory the host shares with a renderer for a picture);
// one that comes where none is asked for is closed.
//
// The calls each side makes are few and fixed, because a contained program's filter admits them
// by their arguments: reads are poll and read, or recvmsg where a descriptor may come; writes are
// send (sendto), or sendmsg where one is attached.
//
// Threads: any; a socket is used by one thread at a time.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Velto::Containment
{

inline constexpr std::uint32_t kMaxFrameBytes = std::uint32_t{512} << 20;

enum class EReadResult
{
    kFrame,
    kClosed,   // the other side closed the stream, or the read failed
    kTimedOut, // nothing whole arrived in time
    kTooLarge, // the length announced is beyond the bound
};

// Writes the frame whole, with `descriptor` attached unless it is negative, within timeoutMs
// milliseconds (negative: no limit); false when the other side has gone or did not take it in time.
bool WriteFrame(int socket, std::string_view payload, int timeoutMs = -1, int descriptor = -1);

// Reads one frame of at most maxBytes (and kMaxFrameBytes), waiting at most timeoutMs
// milliseconds for all of it (negative: no limit). With `descriptor`, one that came with the frame
// is put there (the caller closes it; -1 when none came).
EReadResult ReadFrame(int socket, std::string& payload, int timeoutMs, std::uint32_t maxBytes = kMaxFrameBytes,
                      int* descriptor = nullptr);

// The first frame of a program just started (at most maxBytes, and nothing after it), with the
// process that wrote it as its credentials name it in this process's PID namespace: the socket
// must pass credentials (SO_PASSCRED, set before the program could write). The program, not the
// keeper it runs under.
EReadResult ReadFirstFrame(int socket, std::string& payload, pid_t& writer, int timeoutMs, std::uint32_t maxBytes);

} // namespace Velto::Containment
