#pragma once

// What the host's render client (GLRenderClient.h) and the render process (GLRenderProgram.h)
// say to each other over one stream socket: messages of a 32-bit length (little-endian) followed
// by that many bytes, the first of which names the message. A message may carry one descriptor
// (a view's shared picture memory). Every length read is checked against what is left, and the
// host reads at most kMaxAnswerBytes of an answer: neither side trusts the other to be sound.
//
// Host to renderer:
//   kView:     view (32), width (32), height (32), with the view's picture memory (a sealed memfd
//              of width x height x 4 bytes): makes or resizes the view's context
//   kDropView: view (32)
//   kMemory:   bytes (64) the renderer may hold beyond what it held when it was ready
//   kFrame:    view (32), final (8), CPU seconds (32), commands (the rest): plays them; a final
//              part is answered with kPicture, any other ends with a query answered by kAnswer
//   kProbe:    call (32): the probe build makes a call its filter refuses (tests only)
// Renderer to host:
//   kReady:    once, when it is set up and filtered
//   kViewMade: view (32), made (8), then vendor, renderer and version (strings), or why not
//   kPicture:  view (32), width (32), height (32): the picture is in the view's memory, top-down
//              rows of premultiplied 0xAARRGGBB words
//   kAnswer:   value (32)
//   kRefusedCall: the number (32) of a system call its filter refused; it ends right after
//
// Any thread; a socket is used by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velto::GLStream
{

enum class EGLMessage : std::uint8_t
{
    kView = 'V',
    kDropView = 'X',
    kMemory = 'M',
    kFrame = 'F',
    kProbe = 'K',
    kReady = 'Y',
    kViewMade = 'v',
    kPicture = 'P',
    kAnswer = 'A',
    kRefusedCall = 'R',
};

// The largest message either side reads: a frame's commands (a stream is bounded far below).
inline constexpr std::uint32_t kMaxMessageBytes = std::uint32_t{512} << 20;
// The largest answer the host reads: three texts of the driver's at most.
inline constexpr std::uint32_t kMaxAnswerBytes = 4096;
inline constexpr std::uint32_t kMaxDriverTextBytes = 256;

// Exit statuses that say why the renderer ended.
inline constexpr int kRenderExitMemory = 80;
inline constexpr int kRenderExitUsage = 81;
inline constexpr int kRenderExitRequest = 82;
inline constexpr int kRenderExitRefusedCall = 83;
inline constexpr int kRenderExitSanitizer = 84;
inline constexpr int kRenderExitNoOpenGL = 85;

// Writes the message whole, with `descriptor` attached when it is not negative, within timeoutMs
// milliseconds (negative: no limit); false when the other side has gone (no SIGPIPE is raised) or
// did not take it in time.
bool SendMessage(int socket, std::string_view payload, int descriptor = -1, int timeoutMs = -1);

enum class EReceiveResult
{
    kMessage,
    kClosed,   // the other side closed the stream, or the read failed
    kTimedOut, // nothing whole arrived in time
    kTooLarge, // the length announced is beyond the bound
};

// Reads one message of at most maxBytes, waiting at most timeoutMs milliseconds for all of it
// (negative: no limit). A descriptor that came with it is put in *descriptor (the caller closes
// it); without `descriptor`, any that came is closed. The room for the message grows as its bytes
// arrive, not as its length announces.
EReceiveResult ReceiveMessage(int socket, std::string& payload, int timeoutMs, std::uint32_t maxBytes,
                              int* descriptor = nullptr);

// A text in a message: a 32-bit length and its bytes.
void AppendText(std::string& message, std::string_view text);

} // namespace Velto::GLStream
