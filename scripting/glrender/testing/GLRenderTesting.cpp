#include "scripting/glrender/GLRenderTesting.h"

#include "scripting/glrender/GLRenderProtocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdint>
#include <string>

namespace Velto::GLStream
{

namespace
{

std::uint32_t g_onFrame = 0;

void Answer(const std::string& payload)
{
    SendMessage(STDOUT_FILENO, payload);
}

std::string Word(std::uint32_t value)
{
    std::string bytes;
    for (int n = 0; n < 4; ++n)
        bytes.push_back(static_cast<char>((value >> (8 * n)) & 0xFF));
    return bytes;
}

} // namespace

void SetFrameProbeForTesting(std::uint32_t call)
{
    g_onFrame = call;
}

void MakeRenderCallForTesting(std::uint32_t call)
{
    if (call == 0)
        call = g_onFrame;
    switch (call)
    {
    case kProbeOpenFile: ::syscall(SYS_openat, AT_FDCWD, "/etc/passwd", O_RDONLY); break;
    case kProbeOpenSocket: ::syscall(SYS_socket, AF_INET, SOCK_STREAM, 0); break;
    // A process of its own: clone without a thread's flags, as fork makes it.
    case kProbeStartProcess: ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); break;
    case kProbeRunProgram:
    {
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::syscall(SYS_execve, "/bin/true", argv, nullptr);
        break;
    }
    case kProbeFaultAtLowAddress: *reinterpret_cast<volatile int*>(std::uintptr_t{16}) = 1; break;
    case kProbeHang:
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    case kProbeAnswerAnotherPicture: Answer("P" + Word(1) + Word(7) + Word(5)); break;
    case kProbeAnswerBadError: Answer("A" + Word(12345)); break;
    default: break;
    }
}

} // namespace Velto::GLStream
