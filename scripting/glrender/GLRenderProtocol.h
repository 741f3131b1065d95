#pragma once

// What the host's render client (GLRenderClient.h) and the render process (GLRenderProgram.h)
// say to each other over one stream socket, in the frames every contained program's socket
// carries (scripting/contained/FramedSocket.h): the first byte of a message names it. A message may carry
// one descriptor (a view's shared picture memory). Every length read is checked against what is
// left, and the host reads at most kMaxAnswerBytes of an answer: neither side trusts the other to
// be sound.
//
// Host to renderer:
//   kView:     view (32), width (32), height (32), with the view's picture memory (a sealed memfd
//              of width x height x 4 bytes): makes or resizes the view's context
//   kDropView: view (32)
//   kMemory:   bytes (64) the renderer may hold beyond what it held when it was ready, for a
//              renderer that watches its own memory (the host sets the kernel's limit of any other)
//   kFrame:    view (32), final (8), commands (the rest): plays them; a final part is answered
//              with kPicture, any other ends with a query answered by kAnswer
//   kProbe:    the name of a call the probe build makes, one its filter refuses (tests only)
// Renderer to host:
//   kReady:    once, when it is set up and filtered: what it held as its limits were set (64,
//              bytes; 0 when it watches its own memory) and its hard limit of CPU time (32, ms)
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

// The limits a renderer sets itself before it filters its calls, which no call it may make can
// lift: the CPU time of its life beyond what it took to be ready (the host lowers the soft limit
// for each frame, and replaces a renderer before a frame could reach the hard one), and the memory
// it may ever hold beyond what it held then (the host sets the soft limit within it, for the views
// it was charged; kRendererFirstMemory before the first).
inline constexpr std::uint32_t kRendererLifetimeCpuSeconds = 36000;
inline constexpr std::uint64_t kRendererMostMemory = std::uint64_t{8} << 30;
inline constexpr std::uint64_t kRendererFirstMemory = std::uint64_t{64} << 20;

// The renderer's argument that names the size of the first view it will draw ("160x120"), as far
// as the host knows it: its start prepares what a surface of that kind needs.
inline constexpr const char* kFirstViewArgument = "--first-view";

// A text in a message: a 32-bit length and its bytes.
void AppendText(std::string& message, std::string_view text);

} // namespace Velto::GLStream
