/*
 * Packs numbers and texts into bytes, unpacks them again, and moves whole frames over a stream
 * socket. A frame is a four-byte length, lowest byte first, followed by that many bytes of
 * payload. ReadFrame gets the length through the same CFrameReader that callers use on the
 * payload, and WriteFrame builds it with CFrameWriter. Each frame has one deadline, shared by its
 * header and payload; a negative timeout makes a read wait without limit. After a read or write
 * that failed partway the stream may stand in the middle of a frame, so the connection cannot
 * carry another.
 */
#include "scripting/ScriptCheckProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace Velto::AngelScriptEngine::ScriptCheck
{

void CFrameWriter::Number(std::uint32_t value)
{
    // Shifting fixes the order whatever the machine's own: 0x01020304 goes out as 04 03 02 01, and
    // the reader has to shift the same way.
    for (int shift = 0; shift < 32; shift += 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
}

void CFrameWriter::Number64(std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
}

void CFrameWriter::String(std::string_view text)
{
    Number(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
}

bool CFrameReader::Byte(std::uint8_t& value)
{
    if (m_at >= m_bytes.size())
        return false;
    value = static_cast<std::uint8_t>(m_bytes[m_at++]);
    return true;
}

bool CFrameReader::Number(std::uint32_t& value)
{
    // Compared by what is left, not by m_at + 4. Too few bytes leave both value and the position
    // untouched.
    if (m_bytes.size() - m_at < 4)
        return false;
    value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_bytes[m_at++])) << shift;
    return true;
}

bool CFrameReader::Number64(std::uint64_t& value)
{
    if (m_bytes.size() - m_at < 8)
        return false;
    value = 0;
    for (int shift = 0; shift < 64; shift += 8)
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(m_bytes[m_at++])) << shift;
    return true;
}

bool CFrameReader::String(std::string_view& text)
{
    std::uint32_t length = 0;
    // A length beyond the bytes left is refused before it is used. The position has then already
    // moved past the length, so a reader that failed here is not to be read further.
    if (!Number(length) || m_bytes.size() - m_at < length)
        return false;
    // Not a copy: the view points into the bytes being read and lasts only as long as they do.
    text = m_bytes.substr(m_at, length);
    m_at += length;
    return true;
}

namespace
{

bool WriteAll(int socket, const char* data, std::size_t size, int timeoutMs,
              std::chrono::steady_clock::time_point deadline)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a peer that went away into an error here instead of a SIGPIPE that
        // would end the process. With a time limit the send must not block, or the deadline would
        // not be looked at.
        const ssize_t written = ::send(socket, data, size, MSG_NOSIGNAL | (timeoutMs >= 0 ? MSG_DONTWAIT : 0));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // A peer that does not read holds this side no longer than the time given.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The result is not needed: ready, timed out or interrupted, the next send tells how
            // things stand.
            pollfd entry{socket, POLLOUT, 0};
            ::poll(&entry, 1, static_cast<int>(left.count()));
            continue;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads exactly size bytes before the deadline (none when timeoutMs is negative).
EReadResult ReadAll(int socket, char* data, std::size_t size, int timeoutMs,
                    std::chrono::steady_clock::time_point deadline)
{
    while (size > 0)
    {
        int wait = -1;
        if (timeoutMs >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return EReadResult::kTimedOut;
            wait = static_cast<int>(left.count());
        }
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
        const ssize_t got = ::read(socket, data, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero is the end of the stream: a peer that closes in the middle of a frame counts as
        // closed, not as a short frame.
        if (got <= 0)
            return EReadResult::kClosed;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return EReadResult::kFrame;
}

} // namespace

bool WriteFrame(int socket, std::string_view payload, int timeoutMs)
{
    // Refused before a byte is sent, so the stream still stands between two frames.
    if (payload.size() > kMaxFrameBytes)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    CFrameWriter header;
    header.Number(static_cast<std::uint32_t>(payload.size()));
    return WriteAll(socket, header.GetBytes().data(), header.GetBytes().size(), timeoutMs, deadline) &&
           WriteAll(socket, payload.data(), payload.size(), timeoutMs, deadline);
}

EReadResult ReadFrame(int socket, std::string& payload, int timeoutMs, std::uint32_t maxBytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    char header[4];
    EReadResult result = ReadAll(socket, header, sizeof header, timeoutMs, deadline);
    if (result != EReadResult::kFrame)
        return result;
    std::uint32_t length = 0;
    CFrameReader(std::string_view(header, sizeof header)).Number(length);
    // The payload stays unread in the socket, so the next read would take its bytes for a header.
    if (length > std::min(maxBytes, kMaxFrameBytes))
        return EReadResult::kTooLarge;
    // A peer that announces much and sends little makes this side hold no more than a step.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    payload.clear();
    while (payload.size() < length)
    {
        const std::size_t at = payload.size();
        // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB, each step allocated only once the one
        // before has arrived. A length of 0 skips the loop and gives an empty frame.
        const std::size_t step = std::min<std::size_t>(kStep, length - at);
        payload.resize(at + step);
        result = ReadAll(socket, payload.data() + at, step, timeoutMs, deadline);
        if (result != EReadResult::kFrame)
            return result;
    }
    return EReadResult::kFrame;
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
