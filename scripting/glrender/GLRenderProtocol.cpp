/*
 * Carries length-prefixed messages, and at most one file descriptor with each, over a stream
 * socket, and steps over recorded GL commands without running them. Sending and receiving use
 * non-blocking calls and poll only when the socket is not ready, against one deadline for the
 * whole message, so a peer that trickles bytes cannot extend it. A message is a 32-bit
 * little-endian length followed by that many bytes. SkipArguments and OpName are separate from the
 * socket code: one moves a reader past a command's arguments, the other names the command.
 */
#include "scripting/glrender/GLRenderProtocol.h"

#include "scripting/glrender/GLCommandStream.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Velto::GLStream
{

namespace
{

using Clock = std::chrono::steady_clock;

// What is left of a time-out that started at `start` (negative: none).
int Remaining(int timeoutMs, Clock::time_point start)
{
    // A negative time-out stays negative, which poll takes as waiting without end. Otherwise the
    // result never goes below 0: of 500 ms with 180 spent, 320 are left, and with 700 spent, 0.
    if (timeoutMs < 0)
        return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

bool Wait(int socket, short events, int timeoutMs)
{
    pollfd entry{socket, events, 0};
    for (;;)
    {
        const int ready = ::poll(&entry, 1, timeoutMs);
        // An error or hang-up on the socket counts as ready too; the send or receive that follows
        // then reports it.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Reads into `to` what arrives now; 0 when the stream ended, -1 on an error.
ssize_t ReadSome(int socket, char* to, std::size_t size, int* descriptor)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{to, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
    {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // CMSG_LEN(0) is the header alone, so the rest is descriptors. On 64-bit Linux the padding
        // in CMSG_SPACE leaves room for a second one, hence the loop.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t n = 0; n < count; ++n)
        {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(header) + n * sizeof(int), sizeof(int));
            // The first descriptor is kept for the caller. Further ones, or one nobody asked for,
            // are already open in this process and would leak if they were not closed.
            if (descriptor != nullptr && *descriptor < 0)
                *descriptor = received;
            else
                ::close(received);
        }
    }
    return got;
}

} // namespace

// The descriptor stays the caller's to close. After a false result part of the message may be out,
// so the stream can no longer be used for another one.
bool SendMessage(int socket, std::string_view payload, int descriptor, int timeoutMs)
{
    const auto start = Clock::now();
    std::string bytes;
    bytes.reserve(payload.size() + 4);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int n = 0; n < 4; ++n)
        bytes.push_back(static_cast<char>((length >> (8 * n)) & 0xFF));
    bytes.append(payload);
    std::size_t sent = 0;
    // The descriptor goes with the first bytes sent and must not be attached again when the rest
    // follows. The length prefix means there are bytes to carry it even for an empty payload.
    bool descriptorSent = descriptor < 0;
    while (sent < bytes.size())
    {
        iovec part{bytes.data() + sent, bytes.size() - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (!descriptorSent)
        {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
        }
        const ssize_t wrote = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0)
        {
            sent += static_cast<std::size_t>(wrote);
            descriptorSent = true;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const int left = Remaining(timeoutMs, start);
            if (left == 0 || !Wait(socket, POLLOUT, left))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// A descriptor that arrived before a failure is left in *descriptor, so the caller has to close it
// whatever the result.
EReceiveResult ReceiveMessage(int socket, std::string& payload, int timeoutMs, std::uint32_t maxBytes,
                              int* descriptor)
{
    const auto start = Clock::now();
    if (descriptor != nullptr)
        *descriptor = -1;
    payload.clear();
    char header[4];
    std::size_t got = 0;
    std::uint64_t length = 0;
    bool haveLength = false;
    for (;;)
    {
        // Only the bytes still missing from this message are asked for, so the start of the next
        // one stays in the socket. An empty message ends here, before a zero-sized read could pass
        // for the end of the stream.
        const std::size_t wanted = haveLength ? static_cast<std::size_t>(length) - payload.size() : 4 - got;
        if (haveLength && wanted == 0)
            return EReceiveResult::kMessage;
        char* to = nullptr;
        std::size_t room = 0;
        if (!haveLength)
        {
            to = header + got;
            room = wanted;
        }
        else
        {
            // The room grows as bytes arrive, a megabyte at a time at most.
            const std::size_t step = std::min<std::size_t>(wanted, std::size_t{1} << 20);
            const std::size_t before = payload.size();
            payload.resize(before + step);
            to = payload.data() + before;
            room = step;
        }
        const ssize_t read = ReadSome(socket, to, room, descriptor);
        // Gives back the room that was not filled: 100 bytes grown by 1000 with 300 read end at
        // 1100 - 1000 + 300 = 400.
        if (haveLength)
            payload.resize(payload.size() - room + static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        if (read == 0)
            return EReceiveResult::kClosed;
        if (read < 0)
        {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return EReceiveResult::kClosed;
            const int left = Remaining(timeoutMs, start);
            // With no time left this is a time-out; a failed poll before the deadline, or without
            // one, is reported as closed.
            if (left == 0 || !Wait(socket, POLLIN, left))
                return Remaining(timeoutMs, start) == 0 ? EReceiveResult::kTimedOut : EReceiveResult::kClosed;
            continue;
        }
        if (!haveLength)
        {
            got += static_cast<std::size_t>(read);
            if (got < 4)
                continue;
            length = 0;
            // The unsigned cast keeps bytes above 0x7F from spreading their sign: 2C 01 00 00
            // gives 44 + 256 = 300.
            for (int n = 0; n < 4; ++n)
                length |= static_cast<std::uint64_t>(static_cast<unsigned char>(header[n])) << (8 * n);
            // Refused before any room is made for it. The body stays unread, so the stream cannot
            // go on to another message.
            if (length > maxBytes)
                return EReceiveResult::kTooLarge;
            haveLength = true;
        }
    }
}

void AppendText(std::string& message, std::string_view text)
{
    CGLStreamWriter writer;
    writer.Value(static_cast<std::uint32_t>(text.size()));
    message += writer.GetBytes();
    message.append(text.data(), text.size());
}

namespace
{

template <typename Function>
struct TSkip;

template <typename Result, typename... Parameters>
struct TSkip<Result (*)(Parameters...)>
{
    // The parameter types come from the OpenGL function's own type, and the fold reads them left
    // to right, stopping at the first that fails.
    static bool Arguments(CGLStreamReader& reader)
    {
        bool ok = true;
        ((ok = ok && Skip<Parameters>(reader)), ...);
        return ok;
    }
    template <typename T>
    static bool Skip(CGLStreamReader& reader)
    {
        T value{};
        return reader.Value(value);
    }
};

bool SkipValues(CGLStreamReader& reader, std::size_t count, std::size_t size)
{
    std::string_view skipped;
    return reader.Bytes(count * size, skipped);
}

} // namespace

// Expects the reader just past the op. An unknown op fails, as its length cannot be told.
bool SkipArguments(CGLStreamReader& reader, std::uint16_t op)
{
    switch (op)
    {
#define TESSELLAR_GL_SKIP(name, declaration) \
    case kGLOp_##name: return TSkip<decltype(&name)>::Arguments(reader);
        TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_SKIP)
#undef TESSELLAR_GL_SKIP
    case kGLOpLightfv:
    case kGLOpLightiv:
    case kGLOpMaterialfv:
    // Light or face, parameter name and four values of 4 bytes each, as RecordArray writes them
    // (OpenGLModule.cpp).
    case kGLOpMaterialiv: return SkipValues(reader, 6, 4);
    case kGLOpMultMatrixd:
    case kGLOpLoadMatrixd: return SkipValues(reader, 16, 8);
    case kGLOpScriptBegin:
    case kGLOpScriptEnd: return true;
    case kGLOpDefineList:
    {
        std::uint32_t name = 0;
        std::uint32_t length = 0;
        // The list's content is passed over as plain bytes; the commands in it are not looked at.
        return reader.Value(name) && reader.Value(length) && SkipValues(reader, length, 1);
    }
    case kGLOpDeleteList:
    case kGLOpRaiseError: return SkipValues(reader, 1, 4);
    default: return false;
    }
}

const char* OpName(std::uint16_t op)
{
    static const char* const kNames[] = {
#define TESSELLAR_GL_OP_NAME(name, declaration) #name,
        TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_OP_NAME)
#undef TESSELLAR_GL_OP_NAME
        "glLightfv",   "glLightiv",      "glMaterialfv",  "glMaterialiv", "glMultMatrixd", "glLoadMatrixd",
        "script begin", "script end",    "list content",  "list deleted", "error raised"};
    // Checks the count only; the order of the names has to follow the ops by hand.
    static_assert(std::size(kNames) == kGLOpCount);
    return op < kGLOpCount ? kNames[op] : "?";
}

} // namespace Velto::GLStream
