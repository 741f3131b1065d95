/*
 * Moves length-prefixed frames over a stream socket against a single deadline for the whole frame,
 * however many partial sends, reads and interruptions it takes. WriteFrame passes the four-byte
 * header and then the payload to WriteAll, which loops over SendSome; ReadFrame mirrors this with
 * ReadAll over ReadSome. ReadFirstFrame has a loop of its own, since it also gathers the sender's
 * credentials and looks for bytes after the frame. Nothing is kept between calls, so one that
 * fails partway leaves the stream in the middle of a frame and the next call would take payload
 * bytes for a length.
 */
#include "scripting/contained/FramedSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace Velto::Containment
{

namespace
{

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, for a poll: -1 without a limit, 0 once it has passed.
int Left(int timeoutMs, Clock::time_point deadline)
{
    if (timeoutMs < 0)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than a whole millisecond left rounds down to 0 and counts as passed. A wait cut to 1 <<
    // 30 ms only wakes the caller's loop early, which then asks again.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

void PutLength(char (&header)[4], std::uint32_t length)
{
    // Lowest byte first whatever the machine's own order: 300 (0x12c) becomes 2c 01 00 00.
    for (int n = 0; n < 4; ++n)
        header[n] = static_cast<char>((length >> (8 * n)) & 0xff);
}

std::uint32_t GetLength(const char* header)
{
    std::uint32_t length = 0;
    // The cast to unsigned char comes first because a plain char of 0x80 or more may be negative,
    // and widening it would set all the higher bits of the length.
    for (int n = 0; n < 4; ++n)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[n])) << (8 * n);
    return length;
}

// One send of what is left: with the descriptor attached when there is one to send.
ssize_t SendSome(int socket, const char* data, std::size_t size, int flags, int descriptor)
{
    if (descriptor < 0)
        return ::send(socket, data, size, flags);
    iovec part{const_cast<char*>(data), size};
    // The alignment lets the buffer be used as a cmsghdr. CMSG_SPACE counts the padding after the
    // data, while cmsg_len below takes CMSG_LEN, which does not.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return ::sendmsg(socket, &message, flags);
}

bool WriteAll(int socket, const char* data, std::size_t size, int timeoutMs, Clock::time_point deadline,
              int descriptor)
{
    // With a time limit the send must not block, so that waiting happens in the poll below, where
    // the deadline bounds it; without one the send itself may block.
    const int flags = MSG_NOSIGNAL | (timeoutMs >= 0 ? MSG_DONTWAIT : 0);
    while (size > 0)
    {
        const ssize_t written = SendSome(socket, data, size, flags, descriptor);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // A peer that does not read holds this side no longer than the time given.
            const int left = Left(timeoutMs, deadline);
            if (left == 0)
                return false;
            // The poll's result is not needed: after a timeout, an interruption or a hang-up the
            // next send or the next look at the deadline decides.
            pollfd entry{socket, POLLOUT, 0};
            ::poll(&entry, 1, left);
            continue;
        }
        // The descriptor went with the first bytes taken.
        descriptor = -1;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads what has arrived into `to`: 0 at the stream's end, negative on an error (errno). A
// descriptor that came with it goes to *descriptor when that is not null and still -1; any other
// is closed.
ssize_t ReadSome(int socket, char* to, std::size_t size, int* descriptor)
{
    if (descriptor == nullptr)
        return ::read(socket, to, size);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{to, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The descriptor is close-on-exec from the moment it arrives, so no program started by another
    // thread inherits it. Not waiting here keeps a false wake-up of the poll from blocking past
    // the deadline.
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got < 0)
        return got;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
    {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // More than one can arrive despite the room for a single int: on a 64-bit system the
        // padding makes it 24 bytes, of which the header takes 16, leaving 8 / 4 = 2 descriptors.
        // Each must be kept or closed, or it would leak.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t n = 0; n < count; ++n)
        {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(header) + n * sizeof(int), sizeof(int));
            if (*descriptor < 0)
                *descriptor = received;
            else
                ::close(received);
        }
    }
    return got;
}

// Reads exactly `size` bytes before the deadline (none when timeoutMs is negative).
EReadResult ReadAll(int socket, char* data, std::size_t size, int timeoutMs, Clock::time_point deadline,
                    int* descriptor)
{
    while (size > 0)
    {
        const int wait = Left(timeoutMs, deadline);
        if (wait == 0)
            return EReadResult::kTimedOut;
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return EReadResult::kClosed;
        }
        if (ready == 0)
            continue; // the deadline is looked at again above
        const ssize_t got = ReadSome(socket, data, size, descriptor);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // An end of stream counts as closed even when part of the bytes has already come.
        if (got <= 0)
            return EReadResult::kClosed;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return EReadResult::kFrame;
}

// A negative timeout gives the present moment, which Left never looks at in that case.
Clock::time_point Deadline(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

} // namespace

bool WriteFrame(int socket, std::string_view payload, int timeoutMs, int descriptor)
{
    if (payload.size() > kMaxFrameBytes)
        return false;
    const Clock::time_point deadline = Deadline(timeoutMs);
    char header[4];
    PutLength(header, static_cast<std::uint32_t>(payload.size()));
    // The descriptor goes with the header, which is never empty; an empty payload makes no send at
    // all and could not carry it.
    return WriteAll(socket, header, sizeof header, timeoutMs, deadline, descriptor) &&
           WriteAll(socket, payload.data(), payload.size(), timeoutMs, deadline, -1);
}

EReadResult ReadFrame(int socket, std::string& payload, int timeoutMs, std::uint32_t maxBytes, int* descriptor)
{
    // ReadSome keeps a descriptor only while this is -1. One that came before a timeout or a close
    // stays here, so the caller has it to close whatever the result.
    if (descriptor != nullptr)
        *descriptor = -1;
    payload.clear();
    const Clock::time_point deadline = Deadline(timeoutMs);
    char header[4];
    EReadResult result = ReadAll(socket, header, sizeof header, timeoutMs, deadline, descriptor);
    if (result != EReadResult::kFrame)
        return result;
    const std::uint32_t length = GetLength(header);
    if (length > std::min(maxBytes, kMaxFrameBytes))
        return EReadResult::kTooLarge;
    // Steps of 1 MiB: a frame of 2.5 MiB grows the payload to 1, 2 and then 2.5 MiB, each step
    // filled before the next. After a failure the payload still holds the unfinished step.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    while (payload.size() < length)
    {
        const std::size_t at = payload.size();
        const std::size_t step = std::min<std::size_t>(kStep, length - at);
        payload.resize(at + step);
        result = ReadAll(socket, payload.data() + at, step, timeoutMs, deadline, descriptor);
        if (result != EReadResult::kFrame)
            return result;
    }
    return EReadResult::kFrame;
}

EReadResult ReadFirstFrame(int socket, std::string& payload, pid_t& writer, int timeoutMs, std::uint32_t maxBytes)
{
    const Clock::time_point deadline = Deadline(timeoutMs);
    writer = 0;
    std::string bytes;
    for (;;)
    {
        if (bytes.size() >= 4)
        {
            const std::uint32_t length = GetLength(bytes.data());
            if (length > maxBytes)
                return EReadResult::kTooLarge;
            if (bytes.size() >= 4 + std::size_t{length})
            {
                payload = bytes.substr(4, length);
                // With a length of 10, 14 bytes are a whole frame, and a fifteenth already read
                // makes it kTooLarge, though the payload has been set by then.
                return bytes.size() == 4 + std::size_t{length} ? EReadResult::kFrame : EReadResult::kTooLarge;
            }
        }
        const int left = Left(timeoutMs, deadline);
        if (left == 0)
            return EReadResult::kTimedOut;
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno != EINTR)
            return EReadResult::kClosed;
        if (ready <= 0)
            continue;
        char data[256];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        // The longest frame takes maxBytes + 4 bytes; asking for up to 4 more lets bytes that
        // follow it show up. With maxBytes 16, a read takes up to 24 where a frame ends by 20.
        iovec vector{data, std::min<std::size_t>(sizeof data, std::size_t{maxBytes} + 8)};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return EReadResult::kClosed;
        // Once a nonzero process id is found, credentials on later pieces do not replace it;
        // writer stays 0 when none came.
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part))
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS && writer == 0)
            {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
                writer = credentials.pid;
            }
            else if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS)
            {
                // Descriptors the program sent with it are not taken.
                const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t n = 0; n < count; ++n)
                {
                    int received = -1;
                    std::memcpy(&received, CMSG_DATA(part) + n * sizeof(int), sizeof(int));
                    ::close(received);
                }
            }
        bytes.append(data, static_cast<std::size_t>(got));
        // Checked after each read, so what is held never exceeds the bound by more than one read.
        if (bytes.size() > std::size_t{maxBytes} + 4)
            return EReadResult::kTooLarge;
    }
}

} // namespace Velto::Containment
