#include "scripting/glrender/GLRenderTesting.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace Velto::GLStream
{

void MakeRenderCallForTesting(std::uint32_t call)
{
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
    default: break;
    }
}

} // namespace Velto::GLStream
