#pragma once

// What a script engine and its checking process (ScriptChecker.h) say to each other over a stream
// socket, in the frames every contained program's socket carries (FramedSocket.h). A frame is made
// and read with CFrameWriter and CFrameReader: bytes, 32- and 64-bit numbers, and strings of a
// 32-bit length. Every length read is checked against what is left of the frame, and a frame of
// more than kMaxFrameBytes is refused: neither side trusts the other to be sound (the checker may
// die halfway through an answer).
//
// Requests, host to checker:
//   kDefine:  id (64), interface record (string)      an engine's interface under an id
//   kCheck:   id (64), kind (8), line (32), section (string), text (string), memory (64), stack (64)
//             the memory and stack the host's own compile will have (bytes): the check's bounds
// Answers, checker to host:
//   kReady:   sent once when the checker has started: the digest of its compile of the warm-up
//             record (ScriptCheckWarmUp.h), its CPU time so far and its hard limit of CPU time (32, ms)
//   kUnknown: the id of a check was not defined (or no longer kept): define it and ask again
//   kResult:  compiled (8), digest (64), the memory the compile needed (64, bytes), CPU time so
//             far (32, ms), count (32), then per message: severity (32), text (string)
//   kRefusedCall: the compiler made a system call the checker may not make: its number (32); the
//             checker ends right after it
//
// A digest is of what only a real compile yields (the declarations of a module's functions,
// variables and types, and the instructions and local variables of each function): the host's own
// compile of the text must come out the same before what it compiled may run.
//
// Any thread; a socket is used by one thread at a time.

#include "scripting/contained/FramedSocket.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace AngelScript
{
class asIScriptModule;
class asIScriptFunction;
} // namespace AngelScript

namespace Velto::AngelScriptEngine::ScriptCheck
{

using Containment::kMaxFrameBytes;
// An answer carries at most kMaxMessages of the compiler's messages, kMaxMessageBytes of text in
// all, each with a few bytes of framing: the host reads no more than kMaxAnswerBytes of one.
inline constexpr std::uint32_t kMaxMessages = 1000;
inline constexpr std::uint32_t kMaxMessageBytes = std::uint32_t{1} << 20;
inline constexpr std::uint32_t kMaxAnswerBytes = kMaxMessageBytes + 64 * kMaxMessages;

enum class EFrame : std::uint8_t
{
    kDefine = 'D',
    kCheck = 'C',
    kReady = 'Y',
    kUnknown = 'U',
    kResult = 'R',
    kRefusedCall = 'F',
};

enum class ECheckKind : std::uint8_t
{
    kModule = 0,   // the interface's last step is the build of its module: does it build?
    kFunction = 1, // a function compiled in the interface's module, or in a module of its own
};

// Exit statuses of the checker that say why it ended: a limit that stopped it, arguments or a
// request it could not read, a call its filter refused, a fault its sanitizer caught.
inline constexpr int kExitMemory = 90;
inline constexpr int kExitStack = 91;
inline constexpr int kExitUsage = 92;
inline constexpr int kExitRequest = 93;
inline constexpr int kExitRefusedCall = 94;
inline constexpr int kExitSanitizer = 95;

// The CPU time a checker may take in its whole life beyond what it took to be ready: the hard
// limit it sets itself before it filters its calls, which no call it may make can lift. The host
// gives each check a soft limit within it, and replaces a checker before a check could reach it.
inline constexpr std::uint32_t kLifetimeCpuSeconds = 600;

class CFrameWriter
{
public:
    void Byte(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void Number(std::uint32_t value);
    void Number64(std::uint64_t value);
    void String(std::string_view text);
    const std::string& GetBytes() const { return m_bytes; }
    std::string& GetBytes() { return m_bytes; }

private:
    std::string m_bytes;
};

class CFrameReader
{
public:
    explicit CFrameReader(std::string_view bytes) : m_bytes(bytes) {}
    bool Byte(std::uint8_t& value);
    bool Number(std::uint32_t& value);
    bool Number64(std::uint64_t& value);
    bool String(std::string_view& text);
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Frames are written and read as on every contained program's socket.
using Containment::EReadResult;
using Containment::ReadFrame;
using Containment::WriteFrame;

// Digests of a compile: equal in two processes that compiled the same text against the same
// interface.
std::uint64_t DigestModule(AngelScript::asIScriptModule& module);
std::uint64_t DigestFunction(AngelScript::asIScriptFunction& function);
// Two digests as one.
std::uint64_t CombineDigests(std::uint64_t first, std::uint64_t second);

// Text another process wrote, to be shown or logged: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 are shown as \xNN, so that no terminal reads them as commands.
std::string EscapeControls(std::string_view text);

} // namespace Velto::AngelScriptEngine::ScriptCheck
